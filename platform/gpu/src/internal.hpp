// The Vulkan side of the GPU layer: the state behind every public handle.
// Only the layer's own .cpp files include this.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gpu/gpu.hpp"
#include "gpu/surface.hpp"
#include "suballocator.hpp"

namespace gpu {
using detail::Suballocator;
}

namespace gpu {

Error vk_error(std::string_view what, VkResult result);
const char* vk_result_name(VkResult result);

struct InstanceCore {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  bool debug_utils = false;
  bool validation = false;
  bool surfaces = false;  // VK_KHR_surface enabled, so devices may make swapchains
  PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
  PFN_vkDestroyDebugUtilsMessengerEXT destroy_messenger = nullptr;
  std::mutex messages_mutex;
  std::vector<std::string> messages;

  ~InstanceCore();
};

struct Instance::Impl {
  std::shared_ptr<InstanceCore> core;
};

struct Adapter::Impl {
  std::shared_ptr<InstanceCore> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory{};
  std::uint32_t queue_family = 0;
  VkFormat depth24 = VK_FORMAT_D32_SFLOAT;
  VkFormat depth24_stencil8 = VK_FORMAT_D32_SFLOAT_S8_UINT;
};

VkFormat vk_format(const Adapter::Impl& adapter, TextureFormat format);

// ---------------------------------------------------------------- memory

enum class MemoryUse : std::uint8_t { DeviceLocal, Upload, Readback };

struct MemoryBlock;

struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint8_t* mapped = nullptr;  // host address of `offset`, when mappable
  MemoryBlock* block = nullptr;
};

// Device memory in large blocks per memory type, placed by Suballocator;
// very large resources get a block of their own.
class MemoryAllocator {
 public:
  MemoryAllocator(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                  std::uint64_t granularity);
  ~MemoryAllocator();
  Result<Allocation> allocate(const VkMemoryRequirements& requirements, MemoryUse use, bool linear);
  void free(const Allocation& allocation);
  std::uint64_t block_count() const;
  std::uint64_t allocated_bytes() const;

 private:
  VkDevice device_;
  VkPhysicalDeviceMemoryProperties properties_;
  std::uint64_t granularity_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

// ---------------------------------------------------------------- device

struct MapRequest {
  std::shared_ptr<Buffer::Impl> buffer;
  SubmissionIndex after = 0;
  MapCallback callback;
};

struct Submission {
  SubmissionIndex index = 0;
  VkFence fence = VK_NULL_HANDLE;
  std::vector<VkCommandPool> pools;
  std::vector<std::shared_ptr<void>> keep_alive;
};

struct DeviceCore;

// The largest staging buffer a queue write makes: a larger write is staged
// a chunk at a time, each chunk submitted and waited for, so it never holds
// a second copy of all its data.
inline constexpr std::uint64_t kStagingChunkBytes = 16ull << 20;

// Held by Device and Queue handles: when the last goes, the queue is drained
// so that what submissions keep alive is released.
struct DeviceOwner {
  std::shared_ptr<DeviceCore> core;
  ~DeviceOwner();
};

struct DeviceCore {
  std::shared_ptr<InstanceCore> instance;
  std::shared_ptr<Adapter::Impl> adapter;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  std::string label;
  Limits limits;
  std::vector<Feature> features;
  std::unique_ptr<MemoryAllocator> allocator;

  std::atomic<std::uint64_t> live_buffers{0};
  std::atomic<std::uint64_t> live_textures{0};
  std::atomic<std::uint64_t> descriptor_pools_created{0};
  // The largest staging buffer a queue write made so far.
  std::atomic<std::uint64_t> largest_staging{0};
  // Submissions and queue writes that may have changed an owned texture's
  // contents (gpu::texture_writes).
  std::atomic<std::uint64_t> texture_writes{0};
  // Submissions with a compute pass, which may write any storage texture it
  // was given.
  std::atomic<std::uint64_t> storage_writes{0};

  // Everything below is guarded by `mutex`: the queue, the pending writes
  // recorded before the next submit, the submissions in flight.
  std::mutex mutex;
  VkCommandPool pending_pool = VK_NULL_HANDLE;
  VkCommandBuffer pending_cmd = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<void>> pending_keep_alive;
  std::vector<VkSemaphore> pending_waits;
  std::deque<Submission> in_flight;
  std::vector<VkFence> free_fences;
  std::vector<MapRequest> map_requests;
  std::vector<std::pair<SubmissionIndex, std::function<void()>>> done_callbacks;
  SubmissionIndex last_submitted = 0;
  SubmissionIndex last_completed = 0;
  std::optional<Error> lost;  // a failed submit; reported by every later poll

  ~DeviceCore();

  void set_name(std::uint64_t handle, VkObjectType type, const std::string& label) const;
  // The command buffer for work that runs before the next submit (layout
  // set-up, queue writes). Needs `mutex` held.
  Result<VkCommandBuffer> pending_commands_locked();
  // Submits `cmds` after the pending writes. Needs `mutex` held.
  Result<SubmissionIndex> submit_locked(std::vector<VkCommandBuffer> cmds, Submission work,
                                        std::vector<VkSemaphore> signal = {});
  // Collects finished submissions; what they kept alive and the callbacks
  // that are due are moved into the out parameters, to be released and run
  // with the lock dropped (releasing a handle may destroy an object).
  Result<void> retire_locked(bool wait, std::vector<std::shared_ptr<void>>& released,
                             std::vector<std::function<void()>>& due);
  // Runs retire and the callbacks; the public poll.
  Result<bool> poll(bool wait);
};

// Records a barrier that orders everything before it against everything
// after it. The layer keeps images in the general layout and separates
// commands with such barriers: coarse, but always correct.
void full_barrier(VkCommandBuffer cmd, VkPipelineStageFlags dst_stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                  VkAccessFlags dst_access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
void image_to_general(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from);

// ---------------------------------------------------------------- objects

struct Buffer::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkBuffer buffer = VK_NULL_HANDLE;
  Allocation memory;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  MapState map_state = MapState::Unmapped;  // guarded by core->mutex
  ~Impl();
};

struct Texture::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkImage image = VK_NULL_HANDLE;
  Allocation memory;
  bool owned = true;  // swapchain images belong to their swapchain
  // Submissions and queue writes that drew or copied into this texture
  // (compute passes aside: `DeviceCore::storage_writes`).
  std::atomic<std::uint64_t> writes{0};
  TextureDescriptor descriptor;
  VkFormat vk_format = VK_FORMAT_UNDEFINED;
  VkImageAspectFlags aspect = 0;
  ~Impl();
};

struct TextureView::Impl {
  std::shared_ptr<Texture::Impl> texture;
  std::string label;
  VkImageView view = VK_NULL_HANDLE;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t base_mip = 0;
  std::uint32_t base_layer = 0;
  std::uint32_t layer_count = 1;
  ~Impl();
};

struct Sampler::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkSampler sampler = VK_NULL_HANDLE;
  ~Impl();
};

struct ShaderModule::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkShaderModule module = VK_NULL_HANDLE;
  std::vector<std::string> entry_points;
  bool has_entry_point(const std::string& name) const;
  ~Impl();
};

struct BindGroupLayout::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  std::vector<BindGroupLayoutEntry> entries;
  ~Impl();
};

// Whether bind groups made for one layout may be used where the other is
// expected (the same entries, as Vulkan's compatibility rules require).
bool compatible(const BindGroupLayout::Impl& a, const BindGroupLayout::Impl& b);

struct BindGroup::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  std::shared_ptr<BindGroupLayout::Impl> layout;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  std::uint32_t dynamic_count = 0;
  std::vector<std::shared_ptr<void>> resources;
  ~Impl();
};

struct PipelineLayout::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<BindGroupLayout::Impl>> groups;
  ~Impl();
};

struct RenderPipeline::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::shared_ptr<PipelineLayout::Impl> layout;
  ~Impl();
};

struct ComputePipeline::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkPipeline pipeline = VK_NULL_HANDLE;
  std::shared_ptr<PipelineLayout::Impl> layout;
  ~Impl();
};

struct CommandBuffer::Impl {
  std::shared_ptr<DeviceCore> core;
  std::string label;
  VkCommandPool pool = VK_NULL_HANDLE;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  std::vector<std::shared_ptr<void>> keep_alive;
  std::vector<MapRequest> maps_on_submit;
  bool submitted = false;
  bool writes_textures = false;
  bool writes_storage = false;
  std::vector<std::shared_ptr<Texture::Impl>> written;
  ~Impl();
};

bool surface_supports(const Surface& surface, VkPhysicalDevice physical, std::uint32_t family);

// Creates a texture handle for an image the layer does not own.
Texture wrap_image(std::shared_ptr<DeviceCore> core, VkImage image, const TextureDescriptor& descriptor);

}  // namespace gpu
