/*
 * Hands out pieces of Vulkan device memory, many resources to a block, so that few requests reach
 * vkAllocateMemory. A request first picks a memory type, then looks for room in a matching shared
 * block, and only then makes a new block. Freeing returns the piece to its block and may release
 * the block too. The block list and the placement state inside the blocks are shared, so
 * allocating, freeing and the two statistics hold the same mutex. A returned allocation points at
 * its block, so it must not be used after the allocator is gone.
 */
#include <algorithm>

#include "internal.hpp"

namespace gpu {

namespace {
constexpr std::uint64_t kBlockSize = 64ull << 20;
// Above this a resource gets its own block, so big targets do not pin a
// mostly empty shared block.
constexpr std::uint64_t kDedicatedAbove = 16ull << 20;
}  // namespace

// Allocations carry raw pointers to their block. The allocator therefore keeps each one behind a
// unique_ptr, so its address stays the same when the vector of blocks grows or loses another
// entry.
struct MemoryBlock {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint32_t type = 0;
  bool linear = false;
  bool dedicated = false;
  std::uint8_t* mapped = nullptr;
  Suballocator placement;
  explicit MemoryBlock(std::uint64_t size) : placement(size) {}
};

MemoryAllocator::MemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                 std::uint64_t granularity)
    : device_(device), properties_(properties), granularity_(std::max<std::uint64_t>(granularity, 1)) {}

MemoryAllocator::~MemoryAllocator() {
  for (auto& block : blocks_) vkFreeMemory(device_, block->memory, nullptr);
}

Result<Allocation> MemoryAllocator::allocate(const VkMemoryRequirements& requirements, MemoryUse use,
                                             bool linear) {
  VkMemoryPropertyFlags required = 0;
  VkMemoryPropertyFlags preferred = 0;
  switch (use) {
    case MemoryUse::DeviceLocal: preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case MemoryUse::Upload:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      break;
    case MemoryUse::Readback:
      required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
      preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
      break;
  }
  int chosen = -1;
  // The first pass wants the required and preferred flags together, the second only the required
  // ones, so a missing preference never fails the request. DeviceLocal requires nothing, so its
  // second pass takes the first type that memoryTypeBits allows.
  for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
    const VkMemoryPropertyFlags want = pass == 0 ? (required | preferred) : required;
    for (std::uint32_t i = 0; i < properties_.memoryTypeCount; ++i) {
      if ((requirements.memoryTypeBits & (1u << i)) == 0) continue;
      if ((properties_.memoryTypes[i].propertyFlags & want) != want) continue;
      chosen = static_cast<int>(i);
      break;
    }
  }
  if (chosen < 0) return std::unexpected(Error{ErrorType::OutOfMemory, "no memory type fits the resource"});
  const auto type = static_cast<std::uint32_t>(chosen);
  const bool host_visible = (properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
  // The suballocator needs a power of two, and of two such values the larger is a multiple of the
  // smaller: alignment 256 with granularity 1024 gives 1024, which suits both.
  const std::uint64_t alignment = std::max<std::uint64_t>(requirements.alignment, granularity_);

  std::lock_guard lock(mutex_);
  auto place = [&](MemoryBlock& block) -> std::optional<Allocation> {
    auto offset = block.placement.allocate(requirements.size, alignment);
    if (!offset) return std::nullopt;
    return Allocation{block.memory, *offset, requirements.size,
                      block.mapped ? block.mapped + *offset : nullptr, &block};
  };
  const bool dedicated = requirements.size > kDedicatedAbove;
  if (!dedicated) {
    for (auto& block : blocks_) {
      // Linear and non-linear resources are kept in separate blocks, so the two kinds never become
      // neighbours in one memory object.
      if (block->dedicated || block->type != type || block->linear != linear) continue;
      if (auto found = place(*block)) return *found;
    }
  }
  const std::uint64_t size = dedicated ? requirements.size : kBlockSize;
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = size;
  info.memoryTypeIndex = type;
  auto block = std::make_unique<MemoryBlock>(size);
  block->type = type;
  block->linear = linear;
  block->dedicated = dedicated;
  if (VkResult r = vkAllocateMemory(device_, &info, nullptr, &block->memory); r != VK_SUCCESS) {
    return std::unexpected(vk_error("allocating device memory", r));
  }
  // Vulkan does not let a memory object be mapped twice at once, so the whole block is mapped here
  // and each allocation gets a pointer into that mapping.
  if (host_visible) {
    void* mapped = nullptr;
    if (VkResult r = vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &mapped); r != VK_SUCCESS) {
      // The block is not in blocks_ yet, so the destructor would not release this memory.
      vkFreeMemory(device_, block->memory, nullptr);
      return std::unexpected(vk_error("mapping device memory", r));
    }
    block->mapped = static_cast<std::uint8_t*>(mapped);
  }
  auto found = place(*block);
  blocks_.push_back(std::move(block));
  if (!found) return std::unexpected(Error{ErrorType::OutOfMemory, "resource larger than a memory block"});
  return *found;
}

void MemoryAllocator::free(const Allocation& allocation) {
  if (allocation.block == nullptr) return;
  std::lock_guard lock(mutex_);
  MemoryBlock* block = allocation.block;
  block->placement.free(allocation.offset);
  if (!block->placement.empty()) return;
  // Keep one empty shared block per type for the next allocation; give
  // dedicated and surplus blocks back at once.
  const bool spare_exists = std::any_of(blocks_.begin(), blocks_.end(), [&](const auto& other) {
    return other.get() != block && !other->dedicated && other->type == block->type &&
           other->linear == block->linear && other->placement.empty();
  });
  // With shared blocks A and B of one kind, emptying A keeps it while B is in use; emptying B
  // afterwards finds A spare and releases B.
  if (!block->dedicated && !spare_exists) return;
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [&](const auto& b) { return b.get() == block; });
  if (it == blocks_.end()) return;
  // Freeing the memory also unmaps it, so no vkUnmapMemory is needed.
  vkFreeMemory(device_, block->memory, nullptr);
  blocks_.erase(it);
}

std::uint64_t MemoryAllocator::block_count() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

std::uint64_t MemoryAllocator::allocated_bytes() const {
  std::lock_guard lock(mutex_);
  std::uint64_t total = 0;
  for (const auto& block : blocks_) total += block->placement.used();
  return total;
}

}  // namespace gpu
