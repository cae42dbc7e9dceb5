// The device's queue timeline (pending writes, submissions, retirement) and
// the resources: buffers, textures, views, samplers, shader modules, bind
// groups and their layouts.
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace gpu {

namespace {

// Gives validation messages a common prefix: `quoted("buffer", "vertices")` yields `buffer
// "vertices"`. An empty label still prints its quotes, so the kind of resource stays readable.
std::string quoted(std::string_view kind, const std::string& label) {
  return std::string(kind) + " \"" + label + "\"";
}

Error validation(std::string message) { return Error{ErrorType::Validation, std::move(message)}; }

}  // namespace

// ---------------------------------------------------------------- barriers

void full_barrier(VkCommandBuffer cmd, VkPipelineStageFlags dst_stage, VkAccessFlags dst_access) {
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  // Only writes need to be made available. Earlier reads are covered by the execution dependency
  // that ALL_COMMANDS sets up on the source side.
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = dst_access;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, dst_stage, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// Moves a whole image into GENERAL, the one layout that bind groups later assume. Passing
// `VK_IMAGE_LAYOUT_UNDEFINED` as `from` lets the driver discard the old contents, which suits a
// new image but would lose the data of one already written.
void image_to_general(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from) {
  VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.oldLayout = from;
  barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
  // Ignored on both sides means no ownership transfer between queue families takes place; the
  // barrier only changes layout and orders access.
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  // The REMAINING constants cover the mips and layers from 0 to the end, so the image does not end
  // up with mixed layouts.
  barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr,
                       0, nullptr, 1, &barrier);
}

// ---------------------------------------------------------------- core

DeviceOwner::~DeviceOwner() {
  if (core) (void)core->poll(true);
}

// Teardown runs from dependents to the device: command pools, then kept resources, then fences,
// then the allocator, and the device last. Vulkan requires child objects to be gone before
// `vkDestroyDevice`. A core whose device was not created has nothing to undo.
DeviceCore::~DeviceCore() {
  if (device == VK_NULL_HANDLE) return;
  // Command pools and fences must not be destroyed while the GPU still uses them, so the wait has
  // to come first.
  vkDeviceWaitIdle(device);
  for (auto& work : in_flight) {
    for (VkCommandPool pool : work.pools) vkDestroyCommandPool(device, pool, nullptr);
    // Fences still in flight join the free list so that the single loop below destroys both kinds.
    free_fences.push_back(work.fence);
  }
  // Dropping the submissions releases whatever they kept alive. This has to precede
  // `allocator.reset()`, since resource destructors hand their memory back to the allocator.
  in_flight.clear();
  if (pending_pool != VK_NULL_HANDLE) vkDestroyCommandPool(device, pending_pool, nullptr);
  for (VkFence fence : free_fences) vkDestroyFence(device, fence, nullptr);
  allocator.reset();
  vkDestroyDevice(device, nullptr);
}

// Names an object for debugging tools. It does nothing when the instance has no naming function,
// the label is empty or the handle is null, so callers can call it unconditionally.
void DeviceCore::set_name(std::uint64_t handle, VkObjectType type, const std::string& name) const {
  if (!instance->set_object_name || name.empty() || handle == 0) return;
  VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
  info.objectType = type;
  info.objectHandle = handle;
  info.pObjectName = name.c_str();
  instance->set_object_name(device, &info);
}

// Returns the command buffer that collects work recorded between submissions, opening it on first
// use. Later calls return the same one until `submit_locked` closes it and clears `pending_cmd`.
// The caller must hold `mutex`, as the suffix says, because the pending fields are shared by the
// whole device.
Result<VkCommandBuffer> DeviceCore::pending_commands_locked() {
  if (pending_cmd != VK_NULL_HANDLE) return pending_cmd;
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // The pool serves a single submission and is then destroyed as a whole, which frees its command
  // buffer too. There is no per-buffer reset.
  pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool_info.queueFamilyIndex = adapter->queue_family;
  if (VkResult r = vkCreateCommandPool(device, &pool_info, nullptr, &pending_pool); r != VK_SUCCESS) {
    return std::unexpected(vk_error("creating a command pool", r));
  }
  VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  alloc.commandPool = pending_pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  if (VkResult r = vkAllocateCommandBuffers(device, &alloc, &cmd); r != VK_SUCCESS) {
    // The pool is rolled back so that `pending_pool` and `pending_cmd` are either both set or both
    // null. Otherwise the next call would overwrite the pool handle and leak it.
    vkDestroyCommandPool(device, pending_pool, nullptr);
    pending_pool = VK_NULL_HANDLE;
    return std::unexpected(vk_error("allocating a command buffer", r));
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &begin);
  // The opening barrier places what gets recorded here after the writes of earlier submissions.
  full_barrier(cmd);
  // Published only once recording has begun, because a non-null `pending_cmd` tells other code
  // that there is an open command buffer to use or submit.
  pending_cmd = cmd;
  return cmd;
}

// Sends the pending commands followed by `cmds` as one submission, and gives it the next index.
// `work` is taken by value with its pools: on failure they are destroyed here, so the caller must
// not free them again. The caller holds `mutex`.
Result<SubmissionIndex> DeviceCore::submit_locked(std::vector<VkCommandBuffer> cmds, Submission work,
                                                  std::vector<VkSemaphore> signal) {
  if (pending_cmd != VK_NULL_HANDLE) {
    vkEndCommandBuffer(pending_cmd);
    // Pending work goes to the front because the caller's commands may depend on it, for example
    // on the layout transition of a texture created just before.
    cmds.insert(cmds.begin(), pending_cmd);
    work.pools.push_back(pending_pool);
    // The kept resources move with the commands that use them, so they live until this
    // submission's fence has signalled.
    for (auto& keep : pending_keep_alive) work.keep_alive.push_back(std::move(keep));
    pending_keep_alive.clear();
    pending_cmd = VK_NULL_HANDLE;
    pending_pool = VK_NULL_HANDLE;
  }
  // Fences are recycled. One is created only when the free list is empty, so their number follows
  // the largest count of submissions in flight at once.
  if (free_fences.empty()) {
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence = VK_NULL_HANDLE;
    if (VkResult r = vkCreateFence(device, &fence_info, nullptr, &fence); r != VK_SUCCESS) {
      for (VkCommandPool pool : work.pools) vkDestroyCommandPool(device, pool, nullptr);
      return std::unexpected(vk_error("creating a fence", r));
    }
    free_fences.push_back(fence);
  }
  work.fence = free_fences.back();
  free_fences.pop_back();
  // Vulkan reads one wait stage per semaphore, so this array must be as long as `pending_waits`.
  std::vector<VkPipelineStageFlags> wait_stages(pending_waits.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
  VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  info.waitSemaphoreCount = static_cast<std::uint32_t>(pending_waits.size());
  info.pWaitSemaphores = pending_waits.data();
  info.pWaitDstStageMask = wait_stages.data();
  info.commandBufferCount = static_cast<std::uint32_t>(cmds.size());
  info.pCommandBuffers = cmds.data();
  info.signalSemaphoreCount = static_cast<std::uint32_t>(signal.size());
  info.pSignalSemaphores = signal.data();
  VkResult r = vkQueueSubmit(queue, 1, &info, work.fence);
  // The waits belong to this one submission. Left in the list, they would be waited on again by
  // the next submission, with no new signal to satisfy them.
  pending_waits.clear();
  if (r != VK_SUCCESS) {
    for (VkCommandPool pool : work.pools) vkDestroyCommandPool(device, pool, nullptr);
    // The fence was not submitted, so it is still unsignalled and can go back for reuse.
    free_fences.push_back(work.fence);
    return std::unexpected(vk_error("submitting to the queue", r));
  }
  // The index advances only after a successful submit, so the numbers have no gaps. `map_async`
  // relies on this when it predicts that pending work will get `last_submitted + 1`.
  work.index = ++last_submitted;
  in_flight.push_back(std::move(work));
  return last_submitted;
}

// Collects finished submissions and the callbacks they unblock. It runs under `mutex` and
// therefore destroys no kept resource and calls no callback itself: both go into `released` and
// `due`, which `poll` deals with after unlocking. With `wait`, it first blocks until the
// submissions in flight are done.
Result<void> DeviceCore::retire_locked(bool wait, std::vector<std::shared_ptr<void>>& released,
                                       std::vector<std::function<void()>>& due) {
  if (wait && !in_flight.empty()) {
    std::vector<VkFence> fences;
    for (const auto& work : in_flight) fences.push_back(work.fence);
    VkResult r = vkWaitForFences(device, static_cast<std::uint32_t>(fences.size()), fences.data(), VK_TRUE,
                                 UINT64_MAX);
    if (r != VK_SUCCESS) return std::unexpected(vk_error("poll", r));
  }
  // Submissions sit in the deque in index order, so the scan stops at the first unfinished one.
  // That keeps `last_completed` a true lower bound: if 5 is done and 6 is not, it stays at 5 even
  // if 7 were done already.
  while (!in_flight.empty()) {
    Submission& work = in_flight.front();
    VkResult r = vkGetFenceStatus(device, work.fence);
    if (r == VK_NOT_READY) break;
    if (r != VK_SUCCESS) return std::unexpected(vk_error("poll", r));
    // The fence must be reset before it joins the free list, since `vkQueueSubmit` needs an
    // unsignalled fence.
    vkResetFences(device, 1, &work.fence);
    free_fences.push_back(work.fence);
    for (VkCommandPool pool : work.pools) vkDestroyCommandPool(device, pool, nullptr);
    for (auto& keep : work.keep_alive) released.push_back(std::move(keep));
    last_completed = work.index;
    in_flight.pop_front();
  }
  // With nothing in flight, whatever was submitted has finished. A map request made on an idle
  // queue waits for `last_submitted` and so completes in this same pass.
  if (in_flight.empty()) last_completed = last_submitted;
  for (auto it = map_requests.begin(); it != map_requests.end();) {
    // A request is ready once the submission it waits for has retired. With `last_completed` at 5,
    // a request for 5 completes and one for 6 stays in the list.
    if (it->after > last_completed) {
      ++it;
      continue;
    }
    // The state changes before the callback runs, so the callback can already call
    // `get_mapped_range`.
    it->buffer->map_state = MapState::Mapped;
    // The request may hold the last reference to the buffer. Handing it to `released` postpones a
    // possible destructor until the lock is gone.
    released.push_back(std::move(it->buffer));
    due.push_back([callback = std::move(it->callback)] {
      if (callback) callback({});
    });
    it = map_requests.erase(it);
  }
  for (auto it = done_callbacks.begin(); it != done_callbacks.end();) {
    if (it->first > last_completed) {
      ++it;
      continue;
    }
    due.push_back(std::move(it->second));
    it = done_callbacks.erase(it);
  }
  return {};
}

// Retires finished work, then releases resources and runs callbacks, and returns whether the queue
// is idle. The lock covers only the bookkeeping in the inner block. Map and completion callbacks
// run on the thread that calls this function.
Result<bool> DeviceCore::poll(bool wait) {
  std::vector<std::shared_ptr<void>> released;
  std::vector<std::function<void()>> due;
  bool idle = false;
  Result<void> result;
  {
    std::lock_guard lock(mutex);
    // Pending commands have no fence yet. A waiting poll submits them first, otherwise a mapping
    // that waits for the next submission would not be finished by the wait.
    if (wait && pending_cmd != VK_NULL_HANDLE) {
      if (auto submitted = submit_locked({}, {}); !submitted) return std::unexpected(submitted.error());
    }
    result = retire_locked(wait, released, due);
    // A lost device is reported even when retirement succeeded, but the callbacks gathered so far
    // still run before the error is returned.
    if (result && lost) result = std::unexpected(*lost);
    idle = in_flight.empty();
  }
  // This happens after unlocking because callbacks may use buffer methods such as `map_state` or
  // `unmap`, which take the same mutex.
  released.clear();
  for (auto& callback : due) callback();
  if (!result) return std::unexpected(result.error());
  return idle;
}

// ---------------------------------------------------------------- device

const std::string& Device::label() const { return core->label; }
Queue Device::queue() const { return Queue{core, owner}; }
const Limits& Device::limits() const { return core->limits; }
bool Device::has_feature(Feature feature) const {
  return std::find(core->features.begin(), core->features.end(), feature) != core->features.end();
}
// Borrows the adapter's own `get_info` through a temporary handle, so the lookup is not duplicated
// here.
AdapterInfo Device::adapter_info() const {
  Adapter adapter;
  adapter.impl = core->adapter;
  return adapter.get_info();
}
Result<bool> Device::poll(Maintain maintain) const { return core->poll(maintain == Maintain::Wait); }

// Gathers the figures one after another, with only the submission count read under the lock. While
// other threads work, the numbers may therefore belong to slightly different moments.
DeviceStats Device::stats() const {
  DeviceStats stats;
  stats.buffers = core->live_buffers.load();
  stats.textures = core->live_textures.load();
  stats.descriptor_pools_created = core->descriptor_pools_created.load(std::memory_order_relaxed);
  {
    std::lock_guard lock(core->mutex);
    stats.pending_submissions = core->in_flight.size();
  }
  stats.memory_blocks = core->allocator->block_count();
  stats.allocated_bytes = core->allocator->allocated_bytes();
  return stats;
}

// Asks about the Vulkan format this adapter uses for `format`, so the answer can differ between
// adapters. `create_sampler` uses it to choose the filter of comparison samplers.
bool Device::supports_linear_depth_comparison(TextureFormat format) const {
  VkFormatProperties props{};
  vkGetPhysicalDeviceFormatProperties(core->adapter->physical, vk_format(*core->adapter, format), &props);
  return (props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
}

// ---------------------------------------------------------------- buffers

Buffer::Impl::~Impl() {
  if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(core->device, buffer, nullptr);
  core->allocator->free(memory);
  core->live_buffers--;
}

namespace {

// Creates a buffer and binds memory to it as one step: if the allocation fails, the buffer is
// destroyed again and the caller owns nothing. On success the caller owns both parts of the pair.
Result<std::pair<VkBuffer, Allocation>> make_vk_buffer(DeviceCore& core, std::uint64_t size, VkBufferUsageFlags usage,
                                                       MemoryUse use) {
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  // Vulkan rejects a buffer of size zero. A request for 0 bytes gets 4 here, while `Buffer::size`
  // still reports the requested 0.
  info.size = std::max<std::uint64_t>(size, 4);
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (VkResult r = vkCreateBuffer(core.device, &info, nullptr, &buffer); r != VK_SUCCESS) {
    return std::unexpected(vk_error("creating a buffer", r));
  }
  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(core.device, buffer, &requirements);
  auto memory = core.allocator->allocate(requirements, use, true);
  if (!memory) {
    vkDestroyBuffer(core.device, buffer, nullptr);
    return std::unexpected(memory.error());
  }
  vkBindBufferMemory(core.device, buffer, memory->memory, memory->offset);
  return std::pair{buffer, *memory};
}

}  // namespace

Result<Buffer> Device::create_buffer(const BufferDescriptor& d) const {
  const std::string name = quoted("buffer", d.label);
  if (d.size > core->limits.max_buffer_size) return std::unexpected(validation(name + ": larger than the device allows"));
  if (d.mapped_at_creation && d.size % 4 != 0) {
    return std::unexpected(validation(name + ": mapped at creation needs a size that is a multiple of 4"));
  }
  // The mask removes the two allowed bits and rejects whatever is left: MapRead with CopyDst
  // passes, MapRead with Storage fails.
  if ((d.usage & BufferUsage::MapRead) && (d.usage & ~(BufferUsage::MapRead | BufferUsage::CopyDst))) {
    return std::unexpected(validation(name + ": map-read buffers may only be copy destinations"));
  }
  VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;  // queue writes and clears
  if (d.usage & BufferUsage::CopySrc) usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
  if (d.usage & BufferUsage::Index) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  if (d.usage & BufferUsage::Vertex) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (d.usage & BufferUsage::Uniform) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  if (d.usage & BufferUsage::Storage) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  if (d.usage & BufferUsage::Indirect) usage |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  // MapRead takes priority. Otherwise a buffer mapped at creation gets upload memory even without
  // MapWrite, because the CPU has to reach it, and it keeps that memory for its lifetime. The rest
  // go to device-local memory.
  const MemoryUse use = (d.usage & BufferUsage::MapRead)                          ? MemoryUse::Readback
                        : (d.usage & BufferUsage::MapWrite) || d.mapped_at_creation ? MemoryUse::Upload
                                                                                    : MemoryUse::DeviceLocal;
  auto made = make_vk_buffer(*core, d.size, usage, use);
  if (!made) return std::unexpected(Error{made.error().type, name + ": " + made.error().message});
  auto impl = std::make_shared<Buffer::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->buffer = made->first;
  impl->memory = made->second;
  impl->size = d.size;
  impl->usage = d.usage;
  impl->map_state = d.mapped_at_creation ? MapState::Mapped : MapState::Unmapped;
  core->live_buffers++;
  // New memory has undefined contents, so a buffer handed out already mapped is zeroed before the
  // caller can read it.
  if (d.mapped_at_creation && impl->memory.mapped) std::memset(impl->memory.mapped, 0, d.size);
  core->set_name(reinterpret_cast<std::uint64_t>(impl->buffer), VK_OBJECT_TYPE_BUFFER, d.label);
  Buffer buffer;
  buffer.impl = impl;
  return buffer;
}

const std::string& Buffer::label() const { return impl->label; }
std::uint64_t Buffer::size() const { return impl->size; }
std::uint32_t Buffer::usage() const { return impl->usage; }
// Takes the lock because `retire_locked` can change the state from whichever thread is polling.
MapState Buffer::map_state() const {
  std::lock_guard lock(impl->core->mutex);
  return impl->map_state;
}

// Queues a mapping that completes in a later `poll`, once the GPU work submitted or recorded so
// far is done. A rejected request is reported through the callback before this function returns.
// At most one request per buffer is open, because only an unmapped buffer is accepted.
void Buffer::map_async(MapMode mode, std::uint64_t offset, std::uint64_t size, MapCallback callback) const {
  const std::uint32_t needed = mode == MapMode::Read ? BufferUsage::MapRead : BufferUsage::MapWrite;
  std::optional<Error> error;
  {
    std::lock_guard lock(impl->core->mutex);
    if ((impl->usage & needed) == 0) {
      error = validation(quoted("buffer", impl->label) + ": not usable for this map mode");
    } else if (impl->map_state != MapState::Unmapped) {
      error = validation(quoted("buffer", impl->label) + ": already mapped or being mapped");
    } else if (offset > impl->size || size > impl->size - offset) {
      error = validation(quoted("buffer", impl->label) + ": map range outside the buffer");
    } else {
      impl->map_state = MapState::Pending;
      // Queue writes not yet submitted belong to the next submission.
      const SubmissionIndex after = impl->core->last_submitted + (impl->core->pending_cmd != VK_NULL_HANDLE ? 1 : 0);
      // The request shares ownership of the buffer, so it can still complete after the caller has
      // dropped its handle.
      impl->core->map_requests.push_back(MapRequest{impl, after, std::move(callback)});
      return;
    }
  }
  // Called outside the lock, so that the callback may use the buffer again.
  if (callback) callback(std::unexpected(*error));
}

namespace {

// Checks the state and range for both `get_mapped_range` variants, which differ only in constness.
// The pointer is returned after the lock is released, so it may be used only until the buffer is
// unmapped.
Result<std::pair<std::uint8_t*, std::uint64_t>> mapped_span(const Buffer::Impl& impl, std::uint64_t offset,
                                                            std::optional<std::uint64_t> size) {
  std::lock_guard lock(impl.core->mutex);
  if (impl.map_state != MapState::Mapped || impl.memory.mapped == nullptr) {
    return std::unexpected(validation("mapped range: " + quoted("buffer", impl.label) + " is not mapped"));
  }
  // Without a size the range runs to the end: offset 64 in a 256-byte buffer gives 192. The `min`
  // keeps an offset of 300 from wrapping; it yields length 0, and the next check rejects the
  // offset itself.
  const std::uint64_t length = size.value_or(impl.size - std::min(offset, impl.size));
  if (offset > impl.size || length > impl.size - offset) {
    return std::unexpected(validation("mapped range: outside " + quoted("buffer", impl.label)));
  }
  return std::pair{impl.memory.mapped + offset, length};
}

}  // namespace

Result<std::span<const std::uint8_t>> Buffer::get_mapped_range(std::uint64_t offset,
                                                               std::optional<std::uint64_t> size) const {
  auto span = mapped_span(*impl, offset, size);
  if (!span) return std::unexpected(span.error());
  return std::span<const std::uint8_t>(span->first, span->second);
}

Result<std::span<std::uint8_t>> Buffer::get_mapped_range_mut(std::uint64_t offset,
                                                             std::optional<std::uint64_t> size) const {
  auto span = mapped_span(*impl, offset, size);
  if (!span) return std::unexpected(span.error());
  return std::span<std::uint8_t>(span->first, span->second);
}

// Ends a mapping or cancels one that is still waiting. Removing the request matters, because
// `retire_locked` would otherwise set the buffer to Mapped later on. The cancelled callback
// receives an error, and receives it after the lock is released.
void Buffer::unmap() const {
  MapCallback aborted;
  {
    std::lock_guard lock(impl->core->mutex);
    auto& requests = impl->core->map_requests;
    auto it = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.buffer == impl; });
    if (it != requests.end()) {
      aborted = std::move(it->callback);
      requests.erase(it);
    }
    impl->map_state = MapState::Unmapped;
  }
  if (aborted) aborted(std::unexpected(validation(quoted("buffer", impl->label) + ": unmapped before the mapping completed")));
}

// ---------------------------------------------------------------- textures

Texture::Impl::~Impl() {
  if (owned && image != VK_NULL_HANDLE) {
    vkDestroyImage(core->device, image, nullptr);
    core->allocator->free(memory);
  }
  core->live_textures--;
}

namespace {

VkImageAspectFlags aspect_of(TextureFormat format) {
  switch (format) {
    case TextureFormat::Depth16Unorm:
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth32Float: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case TextureFormat::Depth24PlusStencil8: return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

// Translates usage bits. RenderAttachment is the one that depends on the format, as Vulkan has
// separate attachment bits for depth and colour.
VkImageUsageFlags vk_image_usage(std::uint32_t usage, TextureFormat format) {
  VkImageUsageFlags out = 0;
  if (usage & TextureUsage::CopySrc) out |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (usage & TextureUsage::CopyDst) out |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (usage & TextureUsage::TextureBinding) out |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (usage & TextureUsage::StorageBinding) out |= VK_IMAGE_USAGE_STORAGE_BIT;
  if (usage & TextureUsage::RenderAttachment) {
    out |= is_depth_format(format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  }
  return out;
}

}  // namespace

// Puts an existing image behind the `Texture` interface without taking ownership. No transition is
// recorded, unlike in `create_texture`, so bringing the image into the GENERAL layout is up to the
// caller.
Texture wrap_image(std::shared_ptr<DeviceCore> core, VkImage image, const TextureDescriptor& descriptor) {
  auto impl = std::make_shared<Texture::Impl>();
  impl->core = core;
  impl->label = descriptor.label;
  impl->image = image;
  impl->owned = false;
  impl->descriptor = descriptor;
  impl->vk_format = vk_format(*core->adapter, descriptor.format);
  impl->aspect = aspect_of(descriptor.format);
  core->live_textures++;
  Texture texture;
  texture.impl = impl;
  return texture;
}

// Validates the descriptor, creates the image, binds its memory and records its first layout
// transition. Once `impl` holds the image, an early return cleans up through its destructor. The
// transition takes effect with the next submission, not on return.
Result<Texture> Device::create_texture(const TextureDescriptor& d) const {
  const std::string name = quoted("texture", d.label);
  const Extent3d& s = d.size;
  if (s.width == 0 || s.height == 0 || s.depth_or_array_layers == 0) {
    return std::unexpected(validation(name + ": empty size"));
  }
  const std::uint32_t largest = d.dimension == TextureDimension::D1   ? core->limits.max_texture_dimension_1d
                                : d.dimension == TextureDimension::D3 ? core->limits.max_texture_dimension_3d
                                                                      : core->limits.max_texture_dimension_2d;
  if (s.width > largest || s.height > largest ||
      (d.dimension == TextureDimension::D3 && s.depth_or_array_layers > largest)) {
    return std::unexpected(validation(name + ": " + std::to_string(s.width) + "x" + std::to_string(s.height) +
                                      " exceeds the largest side " + std::to_string(largest)));
  }
  if (d.sample_count != 1 && d.sample_count != 4) return std::unexpected(validation(name + ": sample count must be 1 or 4"));
  if (d.sample_count > 1 && (d.mip_level_count != 1 || (d.usage & TextureUsage::StorageBinding))) {
    return std::unexpected(validation(name + ": multisampled textures have one mip level and no storage use"));
  }
  // A full mip chain halves the longer side down to 1. For 300x200 the loop stops at 9, because
  // 300 >> 8 is 1 and 300 >> 9 is 0, so up to 9 levels are accepted.
  const std::uint32_t side = std::max(s.width, s.height);
  std::uint32_t max_mips = 1;
  while ((side >> max_mips) > 0) ++max_mips;
  if (d.mip_level_count == 0 || d.mip_level_count > max_mips) return std::unexpected(validation(name + ": bad mip level count"));
  if (d.usage == 0) return std::unexpected(validation(name + ": no usage"));

  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  const VkFormat format = vk_format(*core->adapter, d.format);
  info.imageType = d.dimension == TextureDimension::D1   ? VK_IMAGE_TYPE_1D
                   : d.dimension == TextureDimension::D3 ? VK_IMAGE_TYPE_3D
                                                         : VK_IMAGE_TYPE_2D;
  info.format = format;
  // `depth_or_array_layers` has two meanings: for a 3D texture it becomes the depth with one array
  // layer, otherwise it is the layer count with a depth of 1.
  info.extent = {s.width, d.dimension == TextureDimension::D1 ? 1 : s.height,
                 d.dimension == TextureDimension::D3 ? s.depth_or_array_layers : 1};
  info.mipLevels = d.mip_level_count;
  info.arrayLayers = d.dimension == TextureDimension::D3 ? 1 : s.depth_or_array_layers;
  // The cast works because Vulkan's sample flags have the value of the count they stand for, and
  // only 1 and 4 get past the check above.
  info.samples = static_cast<VkSampleCountFlagBits>(d.sample_count);
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = vk_image_usage(d.usage, d.format);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // The list starts with the texture's own format. Only when a different one joins it is the image
  // made mutable, since mutability can cost the driver optimisations such as compression.
  std::vector<VkFormat> view_formats{format};
  for (TextureFormat f : d.view_formats) {
    if (f != d.format) view_formats.push_back(vk_format(*core->adapter, f));
  }
  VkImageFormatListCreateInfo list{VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO};
  if (view_formats.size() > 1) {
    info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    list.viewFormatCount = static_cast<std::uint32_t>(view_formats.size());
    list.pViewFormats = view_formats.data();
    info.pNext = &list;
    // A storage texture may have an sRGB twin that is not itself storable.
    if (info.usage & VK_IMAGE_USAGE_STORAGE_BIT) info.flags |= VK_IMAGE_CREATE_EXTENDED_USAGE_BIT;
  }
  // Cube views need this flag at image creation, long before a view asks for one, so each image
  // that meets Vulkan's conditions gets it: square, 2D, single-sampled, with at least 6 layers.
  if (d.dimension == TextureDimension::D2 && s.width == s.height && info.arrayLayers >= 6 && d.sample_count == 1) {
    info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
  }
  // This query turns an unsupported combination into an error value before `vkCreateImage` sees
  // it. The sample count is not an input of the query, so it is compared with the returned mask.
  VkImageFormatProperties supported{};
  if (vkGetPhysicalDeviceImageFormatProperties(core->adapter->physical, format, info.imageType, info.tiling, info.usage,
                                               info.flags, &supported) != VK_SUCCESS ||
      (supported.sampleCounts & info.samples) == 0) {
    return std::unexpected(Error{ErrorType::Unsupported, name + ": " + std::string(format_name(d.format)) +
                                                             " does not support this usage or sample count"});
  }
  auto impl = std::make_shared<Texture::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->descriptor = d;
  impl->vk_format = format;
  impl->aspect = aspect_of(d.format);
  if (VkResult r = vkCreateImage(core->device, &info, nullptr, &impl->image); r != VK_SUCCESS) {
    // A failed call leaves the handle undefined, so it is set to null for the destructor to skip.
    impl->image = VK_NULL_HANDLE;
    core->live_textures++;  // balanced by the destructor
    return std::unexpected(vk_error(name, r));
  }
  core->live_textures++;
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(core->device, impl->image, &requirements);
  auto memory = core->allocator->allocate(requirements, MemoryUse::DeviceLocal, false);
  if (!memory) return std::unexpected(Error{memory.error().type, name + ": " + memory.error().message});
  impl->memory = *memory;
  vkBindImageMemory(core->device, impl->image, memory->memory, memory->offset);
  core->set_name(reinterpret_cast<std::uint64_t>(impl->image), VK_OBJECT_TYPE_IMAGE, d.label);
  {
    std::lock_guard lock(core->mutex);
    auto cmd = core->pending_commands_locked();
    if (!cmd) return std::unexpected(cmd.error());
    // `submit_locked` puts the pending commands first, so the image is already in GENERAL when the
    // caller's first command buffer touches it.
    image_to_general(*cmd, impl->image, impl->aspect, VK_IMAGE_LAYOUT_UNDEFINED);
    core->pending_keep_alive.push_back(impl);  // the transition refers to the image
  }
  Texture texture;
  texture.impl = impl;
  return texture;
}

const std::string& Texture::label() const { return impl->label; }
Extent3d Texture::size() const { return impl->descriptor.size; }
TextureFormat Texture::format() const { return impl->descriptor.format; }
std::uint32_t Texture::usage() const { return impl->descriptor.usage; }
std::uint32_t Texture::mip_level_count() const { return impl->descriptor.mip_level_count; }
std::uint32_t Texture::sample_count() const { return impl->descriptor.sample_count; }

// Holding `texture` keeps the image alive for as long as the view exists, and gives access to the
// device needed to destroy it.
TextureView::Impl::~Impl() {
  if (view != VK_NULL_HANDLE) vkDestroyImageView(texture->core->device, view, nullptr);
}

// Fills unset fields from the texture, checks the range and narrows the usage to what the view's
// format permits. A format other than the texture's must have been listed in `view_formats` at
// creation, because the image was made mutable only for those.
Result<TextureView> Texture::create_view(const TextureViewDescriptor& d) const {
  const auto& core = impl->core;
  const TextureDescriptor& t = impl->descriptor;
  const std::string name = quoted("texture view", d.label.empty() ? impl->label : d.label);
  const TextureFormat format = d.format.value_or(t.format);
  if (format != t.format && std::find(t.view_formats.begin(), t.view_formats.end(), format) == t.view_formats.end()) {
    return std::unexpected(validation(name + ": " + std::string(format_name(format)) + " is not among the view formats"));
  }
  // Slices of a 3D texture are not array layers, so such a texture counts as one layer and accepts
  // only base layer 0.
  const std::uint32_t layers = t.dimension == TextureDimension::D3 ? 1 : t.size.depth_or_array_layers;
  TextureViewDimension dimension = d.dimension.value_or(
      t.dimension == TextureDimension::D1   ? TextureViewDimension::D1
      : t.dimension == TextureDimension::D3 ? TextureViewDimension::D3
      : layers == 1                         ? TextureViewDimension::D2
                                            : TextureViewDimension::D2Array);
  // Checking the bases first keeps the subtractions for the default counts below from wrapping.
  if (d.base_mip_level >= t.mip_level_count || d.base_array_layer >= layers) {
    return std::unexpected(validation(name + ": subresource outside the texture"));
  }
  // By default a view reaches the last mip: base 2 of 5 levels gives 3.
  const std::uint32_t mips = d.mip_level_count.value_or(t.mip_level_count - d.base_mip_level);
  // The default count follows the view's dimension: one layer for D1, D2 and D3, six for a cube,
  // and the remaining layers for array kinds. An array view from layer 4 of 12 covers 8.
  const std::uint32_t layer_count = d.array_layer_count.value_or(
      dimension == TextureViewDimension::D2 || dimension == TextureViewDimension::D1 ||
              dimension == TextureViewDimension::D3
          ? 1
      : dimension == TextureViewDimension::Cube ? 6
                                                : layers - d.base_array_layer);
  if (mips == 0 || d.base_mip_level + mips > t.mip_level_count || layer_count == 0 ||
      d.base_array_layer + layer_count > layers) {
    return std::unexpected(validation(name + ": subresource outside the texture"));
  }
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = impl->image;
  switch (dimension) {
    case TextureViewDimension::D1: info.viewType = VK_IMAGE_VIEW_TYPE_1D; break;
    case TextureViewDimension::D2: info.viewType = VK_IMAGE_VIEW_TYPE_2D; break;
    case TextureViewDimension::D2Array: info.viewType = VK_IMAGE_VIEW_TYPE_2D_ARRAY; break;
    case TextureViewDimension::Cube: info.viewType = VK_IMAGE_VIEW_TYPE_CUBE; break;
    case TextureViewDimension::CubeArray: info.viewType = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY; break;
    case TextureViewDimension::D3: info.viewType = VK_IMAGE_VIEW_TYPE_3D; break;
  }
  info.format = vk_format(*core->adapter, format);
  VkImageAspectFlags aspect = impl->aspect;
  // A combined depth-stencil texture has both aspects, but a shader can sample only one of them
  // through a view. These overrides select it.
  if (d.aspect == TextureAspect::DepthOnly) aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
  if (d.aspect == TextureAspect::StencilOnly) aspect = VK_IMAGE_ASPECT_STENCIL_BIT;
  info.subresourceRange = {aspect, d.base_mip_level, mips, d.base_array_layer, layer_count};
  // A view in another format may only be used in ways that format allows
  // (an sRGB view of a storage texture is never a storage view).
  VkFormatProperties props{};
  vkGetPhysicalDeviceFormatProperties(core->adapter->physical, info.format, &props);
  VkImageViewUsageCreateInfo usage{VK_STRUCTURE_TYPE_IMAGE_VIEW_USAGE_CREATE_INFO};
  usage.usage = vk_image_usage(t.usage, t.format);
  // A view inherits the image's usage unless told otherwise, and storage use with a format that
  // cannot store would be invalid. A texture with sampled and storage use seen through its sRGB
  // format thus keeps only the sampled use; a storage-only texture is left with none and is
  // refused.
  if (!(props.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)) usage.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
  if (usage.usage == 0) return std::unexpected(validation(name + ": the view format allows none of the texture's uses"));
  info.pNext = &usage;
  auto view = std::make_shared<TextureView::Impl>();
  view->texture = impl;
  view->label = d.label.empty() ? impl->label : d.label;
  view->format = format;
  view->base_mip = d.base_mip_level;
  view->base_layer = d.base_array_layer;
  view->layer_count = layer_count;
  if (VkResult r = vkCreateImageView(core->device, &info, nullptr, &view->view); r != VK_SUCCESS) {
    view->view = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(view->view), VK_OBJECT_TYPE_IMAGE_VIEW, view->label);
  TextureView out;
  out.impl = view;
  return out;
}

const std::string& TextureView::label() const { return impl->label; }
TextureFormat TextureView::format() const { return impl->format; }
Texture TextureView::texture() const {
  Texture texture;
  texture.impl = impl->texture;
  return texture;
}

// ---------------------------------------------------------------- samplers

Sampler::Impl::~Impl() { vkDestroySampler(core->device, sampler, nullptr); }

namespace {

VkSamplerAddressMode vk_address(AddressMode mode) {
  switch (mode) {
    case AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  }
}

}  // namespace

// A plain cast, so the numeric values of `CompareFunction` must match those of `VkCompareOp`.
// Reordering the enum would silently change depth tests and comparison samplers.
VkCompareOp vk_compare(CompareFunction f) { return static_cast<VkCompareOp>(static_cast<int>(f)); }

Result<Sampler> Device::create_sampler(const SamplerDescriptor& d) const {
  if (d.lod_min_clamp < 0 || d.lod_max_clamp < d.lod_min_clamp) {
    return std::unexpected(validation(quoted("sampler", d.label) + ": bad LOD clamp"));
  }
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = d.mag_filter == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.minFilter = d.min_filter == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = vk_address(d.address_mode_u);
  info.addressModeV = vk_address(d.address_mode_v);
  info.addressModeW = vk_address(d.address_mode_w);
  info.minLod = d.lod_min_clamp;
  info.maxLod = d.lod_max_clamp;
  VkPhysicalDeviceFeatures features{};
  vkGetPhysicalDeviceFeatures(core->adapter->physical, &features);
  if (d.max_anisotropy > 1 && features.samplerAnisotropy) {
    info.anisotropyEnable = VK_TRUE;
    // The request is capped at the hardware limit: asking for 16 where the limit is 8 gives 8.
    info.maxAnisotropy = std::min<float>(d.max_anisotropy, core->adapter->properties.limits.maxSamplerAnisotropy);
  }
  if (d.compare) {
    info.compareEnable = VK_TRUE;
    info.compareOp = vk_compare(*d.compare);
    // Drivers without linear filtering of depth get nearest comparisons
    // rather than a sampler that is invalid with every depth texture.
    if (!supports_linear_depth_comparison(TextureFormat::Depth32Float) ||
        !supports_linear_depth_comparison(TextureFormat::Depth24Plus)) {
      info.magFilter = info.minFilter = VK_FILTER_NEAREST;
    }
  }
  info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  auto impl = std::make_shared<Sampler::Impl>();
  impl->core = core;
  impl->label = d.label;
  if (VkResult r = vkCreateSampler(core->device, &info, nullptr, &impl->sampler); r != VK_SUCCESS) {
    impl->sampler = VK_NULL_HANDLE;
    return std::unexpected(vk_error(quoted("sampler", d.label), r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->sampler), VK_OBJECT_TYPE_SAMPLER, d.label);
  Sampler sampler;
  sampler.impl = impl;
  return sampler;
}

const std::string& Sampler::label() const { return impl->label; }

// ---------------------------------------------------------------- shaders

ShaderModule::Impl::~Impl() { vkDestroyShaderModule(core->device, module, nullptr); }

bool ShaderModule::Impl::has_entry_point(const std::string& name) const {
  return std::find(entry_points.begin(), entry_points.end(), name) != entry_points.end();
}

namespace {

// Names of the module's OpEntryPoint instructions, so a pipeline naming a
// missing entry fails as a value instead of inside the driver.
std::vector<std::string> entry_points_of(std::span<const std::uint32_t> words) {
  constexpr std::uint32_t kOpEntryPoint = 15;
  std::vector<std::string> names;
  // A SPIR-V module opens with a five-word header. After it, each instruction's first word holds
  // its length in words in the upper half and its opcode in the lower half, so adding the length
  // leads to the next instruction.
  for (std::size_t i = 5; i < words.size();) {
    const std::uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
    // A zero length would loop forever, and one beyond the end would read outside the span, so the
    // walk stops at either.
    if (count == 0 || i + count > words.size()) break;
    if (opcode == kOpEntryPoint && count > 3) {
      // The name follows the opcode word, the execution model and the function id. The words after
      // the name list interface variables, so `strnlen` finds its end: "main" with no variables
      // makes an instruction of 5 words and a search limit of 8 bytes.
      const char* text = reinterpret_cast<const char*>(&words[i + 3]);
      names.emplace_back(text, strnlen(text, (count - 3) * 4));
    }
    i += count;
  }
  return names;
}

}  // namespace

// Validates the words, records the entry point names and only then creates the module. A malformed
// module comes back as a validation error carrying the validator's messages joined by "; ".
Result<ShaderModule> Device::create_shader_module(const ShaderModuleDescriptor& d) const {
  const std::string name = quoted("shader module", d.label);
  if (d.spirv.empty()) return std::unexpected(validation(name + ": invalid SPIR-V: no words"));
  // The driver's behaviour on malformed SPIR-V is undefined, so nothing
  // reaches it unvalidated.
  std::string messages;
  bool valid = false;
  try {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_3);
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
      if (!messages.empty()) messages += "; ";
      messages += message;
    });
    // Naming every id for messages is most of a validation's time, so the
    // names are worked out only to explain a module that failed.
    spvtools::ValidatorOptions options;
    options.SetFriendlyNames(false);
    valid = tools.Validate(d.spirv.data(), d.spirv.size(), options);
    if (!valid) {
      // The second run reports the same problems again with readable names, so the first run's
      // messages are dropped to avoid listing them twice.
      messages.clear();
      options.SetFriendlyNames(true);
      tools.Validate(d.spirv.data(), d.spirv.size(), options);
    }
  } catch (...) {
    return std::unexpected(Error{ErrorType::Internal, name + ": SPIR-V validation failed to run"});
  }
  if (!valid) return std::unexpected(validation(name + ": invalid SPIR-V: " + (messages.empty() ? "rejected" : messages)));
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants the size in bytes, while `spirv` counts 32-bit words.
  info.codeSize = d.spirv.size() * sizeof(std::uint32_t);
  info.pCode = d.spirv.data();
  auto impl = std::make_shared<ShaderModule::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->entry_points = entry_points_of(d.spirv);
  if (VkResult r = vkCreateShaderModule(core->device, &info, nullptr, &impl->module); r != VK_SUCCESS) {
    impl->module = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->module), VK_OBJECT_TYPE_SHADER_MODULE, d.label);
  ShaderModule module;
  module.impl = impl;
  return module;
}

const std::string& ShaderModule::label() const { return impl->label; }

// ---------------------------------------------------------------- binding

BindGroupLayout::Impl::~Impl() { vkDestroyDescriptorSetLayout(core->device, layout, nullptr); }
// Each group has a pool of its own, so destroying the pool also frees its one descriptor set.
BindGroup::Impl::~Impl() { vkDestroyDescriptorPool(core->device, pool, nullptr); }
PipelineLayout::Impl::~Impl() { vkDestroyPipelineLayout(core->device, layout, nullptr); }

namespace {

VkShaderStageFlags vk_stages(std::uint32_t visibility) {
  VkShaderStageFlags out = 0;
  if (visibility & ShaderStage::Vertex) out |= VK_SHADER_STAGE_VERTEX_BIT;
  if (visibility & ShaderStage::Fragment) out |= VK_SHADER_STAGE_FRAGMENT_BIT;
  if (visibility & ShaderStage::Compute) out |= VK_SHADER_STAGE_COMPUTE_BIT;
  return out;
}

// Derives the descriptor type from whichever of the four options is set. None or several give
// `nullopt`. Since `create_bind_group_layout` rejects those entries, code working on a finished
// layout may dereference the result without checking.
std::optional<VkDescriptorType> descriptor_type(const BindGroupLayoutEntry& e) {
  const int kinds = e.buffer.has_value() + e.sampler.has_value() + e.texture.has_value() + e.storage_texture.has_value();
  if (kinds != 1) return std::nullopt;
  if (e.buffer) {
    const bool uniform = e.buffer->type == BufferBindingType::Uniform;
    if (e.buffer->has_dynamic_offset) {
      return uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC;
    }
    return uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
  }
  if (e.sampler) return VK_DESCRIPTOR_TYPE_SAMPLER;
  if (e.texture) return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

}  // namespace

Result<BindGroupLayout> Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) const {
  const std::string name = quoted("bind group layout", d.label);
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const auto& e : d.entries) {
    auto type = descriptor_type(e);
    if (!type) return std::unexpected(validation(name + ": binding " + std::to_string(e.binding) + " needs exactly one kind"));
    // The bindings gathered so far are searched because Vulkan does not allow a binding number to
    // appear twice in a set layout.
    for (const auto& other : bindings) {
      if (other.binding == e.binding) return std::unexpected(validation(name + ": binding " + std::to_string(e.binding) + " twice"));
    }
    VkDescriptorSetLayoutBinding b{};
    b.binding = e.binding;
    b.descriptorType = *type;
    b.descriptorCount = 1;
    b.stageFlags = vk_stages(e.visibility);
    bindings.push_back(b);
  }
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = static_cast<std::uint32_t>(bindings.size());
  info.pBindings = bindings.data();
  auto impl = std::make_shared<BindGroupLayout::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->entries = d.entries;
  // Vulkan accepts bindings in any order, but `compatible` compares entries position by position
  // and depends on this sort.
  std::sort(impl->entries.begin(), impl->entries.end(), [](const auto& a, const auto& b) { return a.binding < b.binding; });
  if (VkResult r = vkCreateDescriptorSetLayout(core->device, &info, nullptr, &impl->layout); r != VK_SUCCESS) {
    impl->layout = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->layout), VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT, d.label);
  BindGroupLayout layout;
  layout.impl = impl;
  return layout;
}

const std::string& BindGroupLayout::label() const { return impl->label; }

// Two separately created layouts count as interchangeable when they agree on binding numbers,
// visibility and descriptor types. Since entries are stored sorted, the order in which the callers
// listed them makes no difference.
bool compatible(const BindGroupLayout::Impl& a, const BindGroupLayout::Impl& b) {
  if (&a == &b) return true;
  if (a.entries.size() != b.entries.size()) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    const auto &x = a.entries[i], &y = b.entries[i];
    if (x.binding != y.binding || x.visibility != y.visibility || descriptor_type(x) != descriptor_type(y)) return false;
  }
  return true;
}

// Builds a descriptor set in a pool of exactly the needed size and fills it from the entries. The
// group shares ownership of the layout and of each bound resource, so callers may drop their own
// handles while the group is in use.
Result<BindGroup> Device::create_bind_group(const BindGroupDescriptor& d) const {
  const std::string name = quoted("bind group", d.label);
  if (!d.layout.impl) return std::unexpected(validation(name + ": no layout"));
  const auto& layout = *d.layout.impl;
  // Equal counts, together with the search for each layout binding below, make the match one to
  // one. For a layout with bindings 0 and 1, entries 0 and 0 pass here but fail later because 1 is
  // missing.
  if (d.entries.size() != layout.entries.size()) {
    return std::unexpected(validation(name + ": " + std::to_string(d.entries.size()) + " entries for a layout of " +
                                      std::to_string(layout.entries.size())));
  }
  auto impl = std::make_shared<BindGroup::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->layout = d.layout.impl;

  std::vector<VkDescriptorPoolSize> sizes;
  for (const auto& e : layout.entries) {
    const VkDescriptorType type = *descriptor_type(e);
    // Adds up descriptors by type: two uniform buffers and a sampler become one size entry with
    // count 2 and another with count 1.
    auto it = std::find_if(sizes.begin(), sizes.end(), [&](const auto& s) { return s.type == type; });
    if (it == sizes.end()) {
      sizes.push_back({type, 1});
    } else {
      it->descriptorCount++;
    }
  }
  VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool_info.maxSets = 1;
  pool_info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
  pool_info.pPoolSizes = sizes.data();
  // A layout without entries is legal but gives no sizes. One unused sampler slot keeps the pool
  // description from being empty.
  if (sizes.empty()) {
    static const VkDescriptorPoolSize placeholder{VK_DESCRIPTOR_TYPE_SAMPLER, 1};
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &placeholder;
  }
  if (VkResult r = vkCreateDescriptorPool(core->device, &pool_info, nullptr, &impl->pool); r != VK_SUCCESS) {
    impl->pool = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->descriptor_pools_created.fetch_add(1, std::memory_order_relaxed);
  VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  alloc.descriptorPool = impl->pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &layout.layout;
  if (VkResult r = vkAllocateDescriptorSets(core->device, &alloc, &impl->set); r != VK_SUCCESS) {
    // The pool already belongs to `impl`, so its destructor cleans up on this and the later error
    // returns.
    return std::unexpected(vk_error(name, r));
  }
  // Both arrays get their full size up front. The writes store pointers into them that are read
  // only after the loop, so growing them on the way would leave those pointers dangling.
  std::vector<VkDescriptorBufferInfo> buffers(layout.entries.size());
  std::vector<VkDescriptorImageInfo> images(layout.entries.size());
  std::vector<VkWriteDescriptorSet> writes;
  for (std::size_t i = 0; i < layout.entries.size(); ++i) {
    const auto& le = layout.entries[i];
    auto found = std::find_if(d.entries.begin(), d.entries.end(), [&](const auto& e) { return e.binding == le.binding; });
    const std::string where = name + ": binding " + std::to_string(le.binding);
    if (found == d.entries.end()) return std::unexpected(validation(where + " missing"));
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = impl->set;
    w.dstBinding = le.binding;
    w.descriptorCount = 1;
    w.descriptorType = *descriptor_type(le);
    if (le.buffer) {
      if (!found->buffer || !found->buffer->buffer.impl) return std::unexpected(validation(where + " needs a buffer"));
      const auto& b = *found->buffer;
      // Without a size the binding runs to the end of the buffer: offset 256 of 1024 gives 768. An
      // offset past the end gives 0, which is refused below.
      const std::uint64_t size = b.size.value_or(b.buffer.size() - std::min(b.offset, b.buffer.size()));
      if (b.offset + size > b.buffer.size() || size < le.buffer->min_binding_size || size == 0) {
        return std::unexpected(validation(where + ": buffer range does not fit"));
      }
      buffers[i] = {b.buffer.impl->buffer, b.offset, size};
      w.pBufferInfo = &buffers[i];
      // Counts the offsets that have to be supplied when the group is bound, one for each dynamic
      // buffer.
      if (le.buffer->has_dynamic_offset) impl->dynamic_count++;
      impl->resources.push_back(b.buffer.impl);
    } else if (le.sampler) {
      if (!found->sampler || !found->sampler->impl) return std::unexpected(validation(where + " needs a sampler"));
      images[i].sampler = found->sampler->impl->sampler;
      w.pImageInfo = &images[i];
      impl->resources.push_back(found->sampler->impl);
    } else {
      if (!found->texture_view || !found->texture_view->impl) return std::unexpected(validation(where + " needs a texture view"));
      images[i].imageView = found->texture_view->impl->view;
      // This has to name the layout the image is really in, which is the GENERAL set up when the
      // texture was created.
      images[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
      w.pImageInfo = &images[i];
      impl->resources.push_back(found->texture_view->impl);
    }
    writes.push_back(w);
  }
  vkUpdateDescriptorSets(core->device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
  core->set_name(reinterpret_cast<std::uint64_t>(impl->set), VK_OBJECT_TYPE_DESCRIPTOR_SET, d.label);
  BindGroup group;
  group.impl = impl;
  return group;
}

const std::string& BindGroup::label() const { return impl->label; }

// The position in `bind_group_layouts` becomes the set number in shaders, so the order matters and
// an empty slot is an error. The group layouts are kept in `groups`, so they live as long as the
// pipeline layout.
Result<PipelineLayout> Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) const {
  const std::string name = quoted("pipeline layout", d.label);
  if (d.bind_group_layouts.size() > core->limits.max_bind_groups) {
    return std::unexpected(validation(name + ": more bind groups than the device allows"));
  }
  auto impl = std::make_shared<PipelineLayout::Impl>();
  impl->core = core;
  impl->label = d.label;
  std::vector<VkDescriptorSetLayout> sets;
  for (const auto& l : d.bind_group_layouts) {
    if (!l.impl) return std::unexpected(validation(name + ": missing bind group layout"));
    sets.push_back(l.impl->layout);
    impl->groups.push_back(l.impl);
  }
  VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  info.setLayoutCount = static_cast<std::uint32_t>(sets.size());
  info.pSetLayouts = sets.data();
  if (VkResult r = vkCreatePipelineLayout(core->device, &info, nullptr, &impl->layout); r != VK_SUCCESS) {
    impl->layout = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->layout), VK_OBJECT_TYPE_PIPELINE_LAYOUT, d.label);
  PipelineLayout layout;
  layout.impl = impl;
  return layout;
}

const std::string& PipelineLayout::label() const { return impl->label; }

// Makes sure `buffer` holds at least `size` bytes. Growing replaces the buffer and copies nothing,
// so the caller has to write its contents again and rebuild bind groups that refer to the old one.
// If creation fails, `buffer` and `capacity` stay as they were.
Result<void> ensure_buffer(const Device& device, Buffer& buffer, std::uint64_t& capacity, std::uint64_t size,
                           std::uint32_t usage, const char* label) {
  if (size <= capacity) return {};
  // Doubling keeps reallocations rare as the need grows. From 4096 a request for 10000 tries 8192
  // and settles on 16384; from an empty start a request for 100 gets 4096.
  std::uint64_t want = std::max<std::uint64_t>(capacity * 2, 4096);
  while (want < size) want *= 2;
  auto made = device.create_buffer({label, want, usage | BufferUsage::CopyDst, false});
  if (!made) return std::unexpected(made.error());
  buffer = *made;
  capacity = want;
  return {};
}

}  // namespace gpu
