#include "suballocator.hpp"

namespace gpu::detail {

Suballocator::Suballocator(std::uint64_t capacity) : capacity_(capacity) {
  if (capacity > 0) free_.emplace(0, capacity);
}

std::optional<std::uint64_t> Suballocator::allocate(std::uint64_t size, std::uint64_t alignment) {
  if (size == 0) size = 1;
  if (alignment == 0) alignment = 1;
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    const std::uint64_t start = it->first;
    const std::uint64_t end = start + it->second;
    const std::uint64_t aligned = (start + alignment - 1) & ~(alignment - 1);
    if (aligned < start || aligned > end || end - aligned < size) continue;
    free_.erase(it);
    if (aligned > start) free_.emplace(start, aligned - start);
    if (aligned + size < end) free_.emplace(aligned + size, end - (aligned + size));
    allocated_.emplace(aligned, size);
    used_ += size;
    return aligned;
  }
  return std::nullopt;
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
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      size += prev->second;
      free_.erase(prev);
    }
  }
  free_.emplace(start, size);
}

}  // namespace gpu::detail
