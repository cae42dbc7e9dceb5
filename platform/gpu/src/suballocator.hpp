// Placement of allocations inside one block of device memory: best fit over
// the free ranges kept by size, neighbours merged on free through a second
// index by offset. Both indexes are ordered trees, so placing and freeing
// cost a logarithm of the number of free ranges, not a walk over them.
// Knows nothing of Vulkan, so it can be tested alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace gpu::detail {

class Suballocator {
 public:
  explicit Suballocator(std::uint64_t capacity);
  // The indexes' nodes live in the allocator's own pool, so it stays put.
  Suballocator(const Suballocator&) = delete;
  Suballocator& operator=(const Suballocator&) = delete;

  // Offset of a new range of `size` bytes aligned to `alignment` (a power of
  // two), or none when no free range fits. The smallest free range that
  // holds the aligned range is used, the lowest offset among equal sizes.
  std::optional<std::uint64_t> allocate(std::uint64_t size, std::uint64_t alignment);
  // Returns the range that `allocate` placed at `offset`; unknown offsets
  // are ignored.
  void free(std::uint64_t offset);

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t used() const { return used_; }
  bool empty() const { return allocated_.empty(); }
  std::size_t free_range_count() const { return free_.size(); }

 private:
  using BySize = std::pmr::set<std::pair<std::uint64_t, std::uint64_t>>;  // (size, offset)
  struct Range {
    std::uint64_t size = 0;
    BySize::iterator by_size;  // its entry in `by_size_`, so it is never searched for
  };
  using FreeRanges = std::pmr::map<std::uint64_t, Range>;  // by offset
  void add_free(std::uint64_t offset, std::uint64_t size);
  void remove_free(FreeRanges::iterator range);
  // Moves a free range to a new offset and size, reusing its nodes.
  void reshape_free(FreeRanges::iterator range, std::uint64_t offset, std::uint64_t size);

  std::uint64_t capacity_;
  std::uint64_t used_ = 0;
  // Both indexes take their nodes from one pool: a block's free list stays
  // close together in memory, which keeps a deep tree's walks in cache.
  std::unique_ptr<std::pmr::unsynchronized_pool_resource> pool_ =
      std::make_unique<std::pmr::unsynchronized_pool_resource>();
  FreeRanges free_{pool_.get()};
  BySize by_size_{pool_.get()};
  std::unordered_map<std::uint64_t, std::uint64_t> allocated_;  // offset -> size
};

}  // namespace gpu::detail
