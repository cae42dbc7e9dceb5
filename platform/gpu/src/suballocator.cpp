#include "suballocator.hpp"

#include <iterator>

namespace gpu::detail {

Suballocator::Suballocator(std::uint64_t capacity) : capacity_(capacity) {
  if (capacity > 0) add_free(0, capacity);
}

void Suballocator::add_free(std::uint64_t offset, std::uint64_t size) {
  free_.emplace(offset, size);
  by_size_.emplace(size, offset);
}

void Suballocator::remove_free(std::map<std::uint64_t, std::uint64_t>::iterator range) {
  by_size_.erase({range->second, range->first});
  free_.erase(range);
}

std::optional<std::uint64_t> Suballocator::allocate(std::uint64_t size, std::uint64_t alignment) {
  if (size == 0) size = 1;
  if (alignment == 0) alignment = 1;
  const auto fits = [&](std::uint64_t start, std::uint64_t length) -> std::optional<std::uint64_t> {
    const std::uint64_t end = start + length;
    const std::uint64_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned < start || aligned > end || end - aligned < size) return std::nullopt;
    return aligned;
  };
  // A range of at least size + alignment - 1 bytes holds the aligned range
  // wherever it starts; smaller ones from `size` up may hold it, depending on
  // their offset. A few of those are tried first, smallest first, so the fit
  // stays close to the best one without walking every misaligned hole; all
  // of them only when no range is sure to hold it.
  const std::uint64_t sure = size + (alignment - 1) < size ? size : size + (alignment - 1);
  auto candidate = by_size_.end();
  std::uint64_t placed = 0;
  const auto search = [&](auto from, std::uint64_t below, std::size_t tries) {
    for (auto it = from; it != by_size_.end() && it->first < below && tries > 0; ++it, --tries) {
      if (const auto aligned = fits(it->second, it->first)) {
        candidate = it;
        placed = *aligned;
        return;
      }
    }
  };
  constexpr std::size_t kMaybeTries = 8;
  constexpr auto kAll = static_cast<std::size_t>(-1);
  const auto maybe = by_size_.lower_bound({size, 0});
  search(maybe, sure, kMaybeTries);
  if (candidate == by_size_.end()) search(by_size_.lower_bound({sure, 0}), kAll, kAll);
  if (candidate == by_size_.end()) search(maybe, sure, kAll);
  if (candidate == by_size_.end()) return std::nullopt;
  const std::uint64_t start = candidate->second;
  const std::uint64_t end = start + candidate->first;
  remove_free(free_.find(start));
  if (placed > start) add_free(start, placed - start);
  if (placed + size < end) add_free(placed + size, end - (placed + size));
  allocated_.emplace(placed, size);
  used_ += size;
  return placed;
}

void Suballocator::free(std::uint64_t offset) {
  auto found = allocated_.find(offset);
  if (found == allocated_.end()) return;
  std::uint64_t start = offset;
  std::uint64_t size = found->second;
  used_ -= size;
  allocated_.erase(found);
  // Merge with the free neighbours on both sides.
  auto next = free_.lower_bound(start);
  if (next != free_.end() && next->first == start + size) {
    size += next->second;
    const auto after = std::next(next);
    remove_free(next);
    next = after;
  }
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      size += prev->second;
      remove_free(prev);
    }
  }
  add_free(start, size);
}

}  // namespace gpu::detail
