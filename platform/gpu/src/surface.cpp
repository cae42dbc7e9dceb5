// Surfaces and swapchains. An acquired image is moved to the general layout
// by the pending writes of the next submit, which also waits for the
// acquire; present moves it to the present layout in a submit of its own
// that signals the image's present semaphore.
#include <algorithm>
#include <cstring>

#include "internal.hpp"

namespace gpu {

// The state behind a surface handle. The instance and the native surface last for its whole life,
// while the device, configuration and swapchain come with configure and may be replaced. Textures
// and present semaphores are indexed by swapchain image, whereas acquires is a ring that
// next_acquire walks through.
struct Surface::Impl {
  std::shared_ptr<InstanceCore> instance;
  std::shared_ptr<SurfaceSource> source;
  VkSurfaceKHR surface = VK_NULL_HANDLE;

  std::shared_ptr<DeviceCore> core;
  std::optional<SurfaceConfiguration> config;
  // A mode asked for through set_present_mode; it waits here until the next get_current_texture
  // rebuilds the swapchain with it.
  std::optional<PresentMode> requested_mode;
  // Set when a present reports that the swapchain no longer fits the surface, and cleared by a
  // successful build.
  bool needs_rebuild = false;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  std::vector<Texture> textures;
  std::vector<VkSemaphore> present_semaphores;
  // A semaphore for one acquire, with the index of the submission that waits on it. It may be used
  // again only when that submission has completed; 0 means it has not been used yet.
  struct Acquire {
    VkSemaphore semaphore = VK_NULL_HANDLE;
    SubmissionIndex waited_by = 0;
  };
  std::vector<Acquire> acquires;
  std::size_t next_acquire = 0;
  // The image acquired but not yet presented. It allows one texture at a time and tells present
  // which image to show.
  std::optional<std::uint32_t> current;

  // Releases everything that belongs to the swapchain but keeps core and config, so build can run
  // again afterwards. Before the first configure there is no device and nothing to do.
  void destroy_swapchain() {
    if (!core) return;
    {
      // Vulkan requires access to a queue to be synchronised by the caller, and waiting for idle
      // counts as such access. The semaphores and images below may still be in use until the wait
      // returns.
      std::lock_guard lock(core->mutex);
      vkQueueWaitIdle(core->queue);
    }
    (void)core->poll(true);
    textures.clear();
    for (VkSemaphore s : present_semaphores) vkDestroySemaphore(core->device, s, nullptr);
    for (auto& a : acquires) vkDestroySemaphore(core->device, a.semaphore, nullptr);
    present_semaphores.clear();
    acquires.clear();
    if (swapchain != VK_NULL_HANDLE) vkDestroySwapchainKHR(core->device, swapchain, nullptr);
    swapchain = VK_NULL_HANDLE;
    current.reset();
  }

  ~Impl() {
    // Order matters: Vulkan requires the swapchain to be gone before its surface is destroyed, and
    // the surface needs a living instance, which the member still holds at this point.
    destroy_swapchain();
    core.reset();
    if (surface != VK_NULL_HANDLE) vkDestroySurfaceKHR(instance->instance, surface, nullptr);
  }

  Result<void> build();
};

namespace {

// Formats without a counterpart here give none, and get_capabilities then leaves them out of its
// list.
std::optional<TextureFormat> from_vk_format(VkFormat format) {
  switch (format) {
    case VK_FORMAT_B8G8R8A8_UNORM: return TextureFormat::Bgra8Unorm;
    case VK_FORMAT_B8G8R8A8_SRGB: return TextureFormat::Bgra8UnormSrgb;
    case VK_FORMAT_R8G8B8A8_UNORM: return TextureFormat::Rgba8Unorm;
    case VK_FORMAT_R8G8B8A8_SRGB: return TextureFormat::Rgba8UnormSrgb;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return TextureFormat::Rgba16Float;
    default: return std::nullopt;
  }
}

std::optional<PresentMode> from_vk_mode(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::Fifo;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::FifoRelaxed;
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
    default: return std::nullopt;
  }
}

// The usual Vulkan pair of calls: the first asks for the number of modes, the second fills a
// vector of that size.
std::vector<VkPresentModeKHR> vk_modes(VkPhysicalDevice physical, VkSurfaceKHR surface) {
  std::uint32_t count = 0;
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, nullptr);
  std::vector<VkPresentModeKHR> modes(count);
  vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &count, modes.data());
  return modes;
}

// The Vulkan mode for a WebGPU mode, none when the surface lacks it. The
// automatic modes always resolve (FIFO is always there).
std::optional<VkPresentModeKHR> choose_mode(PresentMode mode, const std::vector<VkPresentModeKHR>& available) {
  auto has = [&](VkPresentModeKHR m) { return std::find(available.begin(), available.end(), m) != available.end(); };
  switch (mode) {
    case PresentMode::AutoVsync:
    case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
    // Mailbox comes first because it avoids waiting without tearing. If a surface offers only FIFO
    // and immediate, AutoNoVsync gives immediate, while an explicit Mailbox request gives none.
    case PresentMode::AutoNoVsync:
      if (has(VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
      if (has(VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
      return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::FifoRelaxed:
      return has(VK_PRESENT_MODE_FIFO_RELAXED_KHR) ? std::optional(VK_PRESENT_MODE_FIFO_RELAXED_KHR) : std::nullopt;
    case PresentMode::Immediate:
      return has(VK_PRESENT_MODE_IMMEDIATE_KHR) ? std::optional(VK_PRESENT_MODE_IMMEDIATE_KHR) : std::nullopt;
    case PresentMode::Mailbox:
      return has(VK_PRESENT_MODE_MAILBOX_KHR) ? std::optional(VK_PRESENT_MODE_MAILBOX_KHR) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Tells whether a queue family of this physical device can present to the surface. An empty
// surface handle counts as unsupported.
bool surface_supports(const Surface& surface, VkPhysicalDevice physical, std::uint32_t family) {
  VkBool32 supported = VK_FALSE;
  if (!surface.impl) return false;
  vkGetPhysicalDeviceSurfaceSupportKHR(physical, family, surface.impl->surface, &supported);
  return supported == VK_TRUE;
}

Result<Surface> Instance::create_surface(std::shared_ptr<SurfaceSource> source) const {
  if (!source) return std::unexpected(Error{ErrorType::Validation, "create_surface without a window"});
  auto made = source->create_vulkan_surface(static_cast<void*>(impl->core->instance));
  if (!made) return std::unexpected(Error{ErrorType::Unsupported, "creating a surface: " + made.error()});
  auto surface = std::make_shared<Surface::Impl>();
  surface->instance = impl->core;
  surface->source = std::move(source);
  // Depending on the platform a VkSurfaceKHR is a pointer or a 64-bit integer. Copying the bytes
  // works for both, provided the sizes agree.
  static_assert(sizeof(VkSurfaceKHR) == sizeof(std::uint64_t));
  std::memcpy(&surface->surface, &*made, sizeof(std::uint64_t));
  Surface out;
  out.impl = surface;
  return out;
}

SurfaceCapabilities Surface::get_capabilities(const Adapter& adapter) const {
  SurfaceCapabilities caps;
  VkPhysicalDevice physical = adapter.impl->physical;
  std::uint32_t count = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, impl->surface, &count, nullptr);
  std::vector<VkSurfaceFormatKHR> formats(count);
  vkGetPhysicalDeviceSurfaceFormatsKHR(physical, impl->surface, &count, formats.data());
  for (const auto& f : formats) {
    // build always asks for this colour space, so a format offered only with another one could not
    // be used.
    if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
    if (auto format = from_vk_format(f.format)) caps.formats.push_back(*format);
  }
  for (VkPresentModeKHR m : vk_modes(physical, impl->surface)) {
    if (auto mode = from_vk_mode(m)) caps.present_modes.push_back(*mode);
  }
  VkSurfaceCapabilitiesKHR vk{};
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, impl->surface, &vk);
  if (vk.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) caps.usages |= TextureUsage::RenderAttachment;
  if (vk.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) caps.usages |= TextureUsage::CopySrc;
  if (vk.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT) caps.usages |= TextureUsage::CopyDst;
  if (vk.supportedUsageFlags & VK_IMAGE_USAGE_SAMPLED_BIT) caps.usages |= TextureUsage::TextureBinding;
  return caps;
}

// Makes a swapchain from config and the surface's present state, then replaces the old one.
// Failures up to and including vkCreateSwapchainKHR return before the old images and semaphores
// are touched. It needs core and config to be set.
Result<void> Surface::Impl::build() {
  const auto& c = *config;
  VkPhysicalDevice physical = core->adapter->physical;
  VkSurfaceCapabilitiesKHR caps{};
  if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps); r != VK_SUCCESS) {
    return std::unexpected(vk_error("surface capabilities", r));
  }
  auto mode = choose_mode(c.present_mode, vk_modes(physical, surface));
  if (!mode) return std::unexpected(Error{ErrorType::Unsupported, "the surface does not offer this present mode"});
  VkExtent2D extent = caps.currentExtent;
  // This special width means that the surface takes its size from the swapchain. Only then is the
  // configured size used, clamped to the allowed range; otherwise the surface dictates the extent
  // and the configured size is ignored.
  if (extent.width == 0xFFFFFFFFu) {
    extent.width = std::clamp(c.width, caps.minImageExtent.width, caps.maxImageExtent.width);
    extent.height = std::clamp(c.height, caps.minImageExtent.height, caps.maxImageExtent.height);
  }
  if (extent.width == 0 || extent.height == 0) return std::unexpected(Error{ErrorType::Validation, "surface of size 0"});
  // One image more than the wanted latency, within the surface's limits. A minimum of 2 and a
  // latency of 2 give 3 images. A maxImageCount of 0 means there is no upper limit, so it must not
  // be used in the min.
  std::uint32_t images = std::max(caps.minImageCount, c.desired_maximum_frame_latency + 1);
  if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);
  VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (c.usage & TextureUsage::CopySrc) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (c.usage & TextureUsage::CopyDst) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (c.usage & TextureUsage::TextureBinding) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // Opaque is preferred; if the surface lacks it, the lowest supported bit is taken, as Vulkan
  // accepts only a mode the surface lists.
  if (!(caps.supportedCompositeAlpha & alpha)) {
    for (std::uint32_t bit = 1; bit <= VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR; bit <<= 1) {
      if (caps.supportedCompositeAlpha & bit) {
        alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(bit);
        break;
      }
    }
  }
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = surface;
  info.minImageCount = images;
  info.imageFormat = vk_format(*core->adapter, c.format);
  info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = usage;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = alpha;
  info.presentMode = *mode;
  info.clipped = VK_TRUE;
  VkSwapchainKHR old = swapchain;
  // Passing the old swapchain lets the driver reuse its resources. It is retired by this call but
  // still has to be destroyed.
  info.oldSwapchain = old;
  VkSwapchainKHR made = VK_NULL_HANDLE;
  if (VkResult r = vkCreateSwapchainKHR(core->device, &info, nullptr, &made); r != VK_SUCCESS) {
    return std::unexpected(vk_error("creating the swapchain", r));
  }
  destroy_swapchain();  // the old one, now retired
  // Assigned only after the cleanup, which destroys whatever handle the member holds and then sets
  // it to null.
  swapchain = made;
  std::uint32_t count = 0;
  vkGetSwapchainImagesKHR(core->device, swapchain, &count, nullptr);
  std::vector<VkImage> vk_images(count);
  vkGetSwapchainImagesKHR(core->device, swapchain, &count, vk_images.data());
  VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  // Present semaphores go by image, because the index is known when presenting. Acquiring the same
  // image again shows that its earlier present is over, so its semaphore can be signalled anew.
  for (std::uint32_t i = 0; i < count; ++i) {
    TextureDescriptor d;
    d.label = "surface texture";
    d.size = {extent.width, extent.height, 1};
    d.format = c.format;
    d.usage = c.usage | TextureUsage::RenderAttachment;
    textures.push_back(wrap_image(core, vk_images[i], d));
    VkSemaphore present = VK_NULL_HANDLE;
    vkCreateSemaphore(core->device, &semaphore_info, nullptr, &present);
    present_semaphores.push_back(present);
  }
  // The index of an image is not known before it is acquired, so these semaphores form a ring
  // instead. The loop makes one more than there are images: 3 images give 4 semaphores, used in
  // the order 0, 1, 2, 3, 0.
  for (std::uint32_t i = 0; i <= count; ++i) {
    Acquire a;
    vkCreateSemaphore(core->device, &semaphore_info, nullptr, &a.semaphore);
    acquires.push_back(a);
  }
  next_acquire = 0;
  needs_rebuild = false;
  return {};
}

Result<void> Surface::configure(const Device& device, const SurfaceConfiguration& configuration) {
  if (!device.core) return std::unexpected(Error{ErrorType::Validation, "configure without a device"});
  // When the device changes, the old swapchain must go while core is still the device that made
  // it. That also leaves no handle for build to pass as the old swapchain of a different device.
  // With the same device it stays, so build can pass it on.
  if (impl->core && impl->core != device.core) impl->destroy_swapchain();
  impl->core = device.core;
  impl->config = configuration;
  // The new configuration carries its own present mode, so a request made before it no longer
  // applies.
  impl->requested_mode.reset();
  return impl->build();
}

void Surface::set_present_mode(PresentMode mode) { impl->requested_mode = mode; }

std::optional<SurfaceConfiguration> Surface::configuration() const { return impl->config; }

// Applies a waiting mode change or rebuild, acquires the next image and queues its move to the
// general layout. A timeout or an outdated or lost surface comes back as a status with an empty
// texture, not as an error.
Result<SurfaceTexture> Surface::get_current_texture() {
  if (!impl->config || !impl->core) return std::unexpected(Error{ErrorType::Validation, "surface not configured"});
  if (impl->current) return std::unexpected(Error{ErrorType::Validation, "the current texture was not presented"});
  if (impl->requested_mode && *impl->requested_mode != impl->config->present_mode) {
    const PresentMode previous = impl->config->present_mode;
    impl->config->present_mode = *impl->requested_mode;
    impl->requested_mode.reset();
    if (auto built = impl->build(); !built) {
      // The new mode failed, so the swapchain is built again with the former one. The caller still
      // gets the first error, but the request is already cleared, so the next call carries on in
      // the former mode.
      impl->config->present_mode = previous;
      if (auto again = impl->build(); !again) return std::unexpected(again.error());
      return std::unexpected(built.error());
    }
  }
  if (impl->needs_rebuild) {
    if (auto built = impl->build(); !built) return std::unexpected(built.error());
  }
  auto& core = *impl->core;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto& acquire = impl->acquires[impl->next_acquire];
    // The index is compared under the lock, but the blocking poll runs after the lock's scope has
    // ended. The loop then checks again, as one poll need not reach the wanted submission.
    while (true) {  // the semaphore is free once the submit that waited on it is done
      {
        std::lock_guard lock(core.mutex);
        if (acquire.waited_by <= core.last_completed) break;
      }
      if (auto polled = core.poll(true); !polled) return std::unexpected(polled.error());
    }
    std::uint32_t index = 0;
    // The timeout is in nanoseconds, so this waits for at most one second.
    VkResult r = vkAcquireNextImageKHR(core.device, impl->swapchain, 1'000'000'000ull, acquire.semaphore,
                                       VK_NULL_HANDLE, &index);
    // The first out-of-date result triggers one rebuild and a second try. The rebuild replaces the
    // semaphores and resets next_acquire, which is why the acquire reference is taken anew in each
    // round. A second such result is reported as Outdated.
    if (r == VK_ERROR_OUT_OF_DATE_KHR && attempt == 0) {
      if (auto built = impl->build(); !built) return std::unexpected(built.error());
      continue;
    }
    if (r == VK_TIMEOUT || r == VK_NOT_READY) return SurfaceTexture{{}, SurfaceStatus::Timeout};
    if (r == VK_ERROR_OUT_OF_DATE_KHR) return SurfaceTexture{{}, SurfaceStatus::Outdated};
    if (r == VK_ERROR_SURFACE_LOST_KHR) return SurfaceTexture{{}, SurfaceStatus::Lost};
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return std::unexpected(vk_error("acquiring a surface texture", r));
    {
      std::lock_guard lock(core.mutex);
      auto cmd = core.pending_commands_locked();
      if (!cmd) return std::unexpected(cmd.error());
      // Starting from the undefined layout discards what the image held, so the caller cannot
      // count on the previous frame's pixels.
      image_to_general(*cmd, impl->textures[index].impl->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED);
      core.pending_waits.push_back(acquire.semaphore);
      // The wait has been added to the pending ones, so the next submission will carry it out and
      // gets the next index: after submission 7 this stores 8.
      acquire.waited_by = core.last_submitted + 1;
    }
    // The ring advances only after a successful acquire. A timed-out one signals nothing, so the
    // same semaphore can be tried again.
    impl->next_acquire = (impl->next_acquire + 1) % impl->acquires.size();
    impl->current = index;
    return SurfaceTexture{impl->textures[index], r == VK_SUBOPTIMAL_KHR ? SurfaceStatus::Suboptimal : SurfaceStatus::Good};
  }
  return SurfaceTexture{{}, SurfaceStatus::Outdated};
}

// Moves the current image to the present layout, submits that with the image's semaphore as the
// signal, and queues a present that waits for it. The lock is held across both queue calls, so no
// other user of this mutex gets in between.
Result<void> Surface::present() {
  if (!impl->current) return std::unexpected(Error{ErrorType::Validation, "present without a current texture"});
  const std::uint32_t index = *impl->current;
  impl->current.reset();
  auto& core = *impl->core;
  VkResult r = VK_SUCCESS;
  {
    std::lock_guard lock(core.mutex);
    auto cmd = core.pending_commands_locked();
    if (!cmd) return std::unexpected(cmd.error());
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    // No later access on this queue needs to see the writes; the semaphore makes them available to
    // the presentation engine, so the destination mask stays empty.
    barrier.dstAccessMask = 0;
    barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = impl->textures[index].impl->image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(*cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                         0, nullptr, 1, &barrier);
    auto submitted = core.submit_locked({}, {}, {impl->present_semaphores[index]});
    if (!submitted) return std::unexpected(submitted.error());
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &impl->present_semaphores[index];
    info.swapchainCount = 1;
    info.pSwapchains = &impl->swapchain;
    info.pImageIndices = &index;
    r = vkQueuePresentKHR(core.queue, &info);
  }
  // An outdated or suboptimal swapchain is not an error for the caller. The rebuild waits until
  // the next get_current_texture, when no image is held.
  if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) {
    impl->needs_rebuild = true;
    return {};
  }
  if (r != VK_SUCCESS) return std::unexpected(vk_error("presenting", r));
  return {};
}

}  // namespace gpu
