#include "suballocator.hpp"

#include <iterator>

namespace gpu::detail {

Suballocator::Suballocator(std::uint64_t capacity) : capacity_(capacity) {
  if (capacity > 0) add_free(0, capacity);
}

void Suballocator::add_free(std::uint64_t offset, std::uint64_t size) {
  const auto by_size = by_size_.emplace(size, offset).first;
  free_.emplace(offset, Range{size, by_size});
}

void Suballocator::remove_free(FreeRanges::iterator range) {
  by_size_.erase(range->second.by_size);
  free_.erase(range);
}

void Suballocator::reshape_free(FreeRanges::iterator range, std::uint64_t offset, std::uint64_t size) {
  auto by_size = by_size_.extract(range->second.by_size);
  by_size.value() = {size, offset};
  range->second.by_size = by_size_.insert(std::move(by_size)).position;
  range->second.size = size;
  if (range->first == offset) return;
  // The range stays between the same neighbours, so its old successor is
  // the place to put it back.
  const auto hint = std::next(range);
  auto node = free_.extract(range);
  node.key() = offset;
  free_.insert(hint, std::move(node));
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
  if (candidate == by_size_.end())
    search(maybe == by_size_.end() || maybe->first >= sure ? maybe : by_size_.lower_bound({sure, 0}), kAll, kAll);
  if (candidate == by_size_.end()) search(maybe, sure, kAll);
  if (candidate == by_size_.end()) return std::nullopt;
  const std::uint64_t start = candidate->second;
  const std::uint64_t end = start + candidate->first;
  const auto range = free_.find(start);
  // What is left of the range keeps its nodes: the piece before the placed
  // bytes, else the piece after them.
  if (placed > start) {
    reshape_free(range, start, placed - start);
    if (placed + size < end) add_free(placed + size, end - (placed + size));
  } else if (placed + size < end) {
    reshape_free(range, placed + size, end - (placed + size));
  } else {
    remove_free(range);
  }
  allocated_.emplace(placed, size);
  used_ += size;
  return placed;
}

void Suballocator::free(std::uint64_t offset) {
  auto found = allocated_.find(offset);
  if (found == allocated_.end()) return;
  const std::uint64_t start = offset;
  const std::uint64_t size = found->second;
  used_ -= size;
  allocated_.erase(found);
  // Merge with the free neighbours on both sides, growing one of them in
  // place.
  const auto next = free_.lower_bound(start);
  const bool joins_next = next != free_.end() && next->first == start + size;
  const auto prev = next != free_.begin() ? std::prev(next) : free_.end();
  const bool joins_prev = prev != free_.end() && prev->first + prev->second.size == start;
  if (joins_prev) {
    std::uint64_t grown = prev->second.size + size;
    if (joins_next) {
      grown += next->second.size;
      remove_free(next);
    }
    reshape_free(prev, prev->first, grown);
  } else if (joins_next) {
    reshape_free(next, start, size + next->second.size);
  } else {
    add_free(start, size);
  }
}

}  // namespace gpu::detail
