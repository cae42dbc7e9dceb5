// The smallest program that shows a Vulkan frame in an SDL2 window: opens
// the window, makes an instance, surface, device and swapchain, clears one
// image and presents it, then writes "bare: first frame presented" to
// standard error and waits to be stopped. The start-up benchmark measures
// the program against it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Names the failed step on standard error and returns 1, so main can report and leave with an exit
// status in one statement.
int fail(const char* what) {
  std::fprintf(stderr, "bare: %s failed\n", what);
  return 1;
}

}  // namespace

// Each object is made from the ones before it, so the creation order is fixed. Exactly one frame
// is recorded and submitted; after that the program only waits for events, then tears everything
// down in reverse.
int main() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
  // SDL_WINDOW_VULKAN is required for the SDL calls below that list instance extensions and create
  // the surface.
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 800,
                                        SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  if (window == nullptr) return fail("SDL_CreateWindow");

  // Asked twice: the first call, given a null array, only reports the count, and the second fills
  // an array of that size. The Vulkan queries below follow the same pattern.
  unsigned count = 0;
  SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr);
  std::vector<const char*> extensions(count);
  SDL_Vulkan_GetInstanceExtensions(window, &count, extensions.data());
  VkApplicationInfo app{};
  app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instance_info{};
  instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  instance_info.pApplicationInfo = &app;
  instance_info.enabledExtensionCount = count;
  instance_info.ppEnabledExtensionNames = extensions.data();
  VkInstance instance = VK_NULL_HANDLE;
  if (vkCreateInstance(&instance_info, nullptr, &instance) != VK_SUCCESS) return fail("vkCreateInstance");
  // The surface comes before the device because the queue family is chosen by whether it can
  // present to this surface.
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) return fail("SDL_Vulkan_CreateSurface");

  std::uint32_t devices = 0;
  vkEnumeratePhysicalDevices(instance, &devices, nullptr);
  if (devices == 0) return fail("vkEnumeratePhysicalDevices");
  std::vector<VkPhysicalDevice> physical(devices);
  vkEnumeratePhysicalDevices(instance, &devices, physical.data());
  // Takes the first device listed, without comparing them; the check for zero devices above makes
  // this index valid.
  const VkPhysicalDevice gpu = physical[0];
  std::uint32_t families = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(gpu, &families, nullptr);
  // The loop stops at the first family that can present. If none of, say, 3 families can, it ends
  // with family at 3, equal to the count, which is the failure test below.
  std::uint32_t family = 0;
  for (; family < families; ++family) {
    VkBool32 presents = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(gpu, family, surface, &presents);
    if (presents) break;
  }
  if (family == families) return fail("finding a queue that presents");

  // The queue info stores only a pointer to this value, so it must live until vkCreateDevice has
  // returned.
  const float priority = 1.0F;
  VkDeviceQueueCreateInfo queue_info{};
  queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue_info.queueFamilyIndex = family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  // Swapchains are a device extension: without enabling it here, vkCreateSwapchainKHR could not be
  // used on this device.
  const char* swapchain_extension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
  VkDeviceCreateInfo device_info{};
  device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  device_info.enabledExtensionCount = 1;
  device_info.ppEnabledExtensionNames = &swapchain_extension;
  VkDevice device = VK_NULL_HANDLE;
  if (vkCreateDevice(gpu, &device_info, nullptr, &device) != VK_SUCCESS) return fail("vkCreateDevice");
  VkQueue queue = VK_NULL_HANDLE;
  vkGetDeviceQueue(device, family, 0, &queue);

  VkSurfaceCapabilitiesKHR caps{};
  vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &caps);
  std::uint32_t formats = 0;
  vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &formats, nullptr);
  std::vector<VkSurfaceFormatKHR> format_list(formats);
  vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &formats, format_list.data());
  // Must come before the swapchain info is filled, which reads the first list entry.
  if (formats == 0) return fail("vkGetPhysicalDeviceSurfaceFormatsKHR");
  VkSwapchainCreateInfoKHR swap_info{};
  swap_info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  swap_info.surface = surface;
  // The minimum is enough, as only one image is ever acquired.
  swap_info.minImageCount = caps.minImageCount;
  swap_info.imageFormat = format_list[0].format;
  swap_info.imageColorSpace = format_list[0].colorSpace;
  // A width of 0xFFFFFFFF means the surface has no size of its own and takes the swapchain's, so
  // the window's 1280 by 800 is used. Otherwise the extent has to follow the surface.
  swap_info.imageExtent = caps.currentExtent.width == 0xFFFFFFFF ? VkExtent2D{1280, 800} : caps.currentExtent;
  swap_info.imageArrayLayers = 1;
  // The image is filled by a clear command, which is a transfer, so no colour attachment usage,
  // image view or render pass is needed.
  swap_info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  swap_info.preTransform = caps.currentTransform;
  swap_info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  // FIFO is the one present mode that every implementation with swapchains must support, so it is
  // used without a query.
  swap_info.presentMode = VK_PRESENT_MODE_FIFO_KHR;
  swap_info.clipped = VK_TRUE;
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  if (vkCreateSwapchainKHR(device, &swap_info, nullptr, &swapchain) != VK_SUCCESS) return fail("vkCreateSwapchainKHR");
  std::uint32_t images = 0;
  vkGetSwapchainImagesKHR(device, swapchain, &images, nullptr);
  std::vector<VkImage> image_list(images);
  vkGetSwapchainImagesKHR(device, swapchain, &images, image_list.data());

  VkCommandPoolCreateInfo pool_info{};

  pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // Command buffers from this pool may only be submitted to queues of this family, the one the
  // device's queue came from.
  pool_info.queueFamilyIndex = family;
  VkCommandPool pool = VK_NULL_HANDLE;
  vkCreateCommandPool(device, &pool_info, nullptr, &pool);
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  vkAllocateCommandBuffers(device, &alloc, &commands);
  VkSemaphoreCreateInfo semaphore_info{};
  semaphore_info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
  // acquired makes the clear wait until the image is available, and drawn makes the present wait
  // until the clear is done.
  VkSemaphore acquired = VK_NULL_HANDLE, drawn = VK_NULL_HANDLE;
  vkCreateSemaphore(device, &semaphore_info, nullptr, &acquired);
  vkCreateSemaphore(device, &semaphore_info, nullptr, &drawn);

  std::uint32_t index = 0;
  // Waits without a time limit for an image, and index tells which one was given. Only VK_SUCCESS
  // passes, so a suboptimal swapchain also ends the program here.
  if (vkAcquireNextImageKHR(device, swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index) != VK_SUCCESS)
    return fail("vkAcquireNextImageKHR");
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  vkBeginCommandBuffer(commands, &begin);
  // Colour aspect, one mip level from 0 and one array layer from 0: the whole of a swapchain
  // image. Both barriers and the clear share it.
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageMemoryBarrier to_clear{};
  to_clear.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  to_clear.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  // UNDEFINED lets the old contents be thrown away, which costs nothing here because the clear
  // overwrites every pixel.
  to_clear.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  to_clear.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  to_clear.image = image_list[index];
  to_clear.subresourceRange = range;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &to_clear);
  const VkClearColorValue colour{{0.2F, 0.3F, 0.4F, 1.0F}};
  vkCmdClearColorImage(commands, image_list[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &colour, 1, &range);
  // Copies the first barrier to keep its image and range, then changes only the access masks and
  // layouts. An image must be in PRESENT_SRC layout when it is presented.
  VkImageMemoryBarrier to_present = to_clear;
  to_present.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  // No later access needs naming, because the semaphore the present waits on makes the clear's
  // writes visible to it.
  to_present.dstAccessMask = 0;
  to_present.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  to_present.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr,
                       0, nullptr, 1, &to_present);
  vkEndCommandBuffer(commands);
  // Holds back only the transfer stage, which is where the clear runs, until the acquire semaphore
  // is signalled.
  const VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &acquired;
  submit.pWaitDstStageMask = &wait_stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &drawn;
  // No fence is passed: the command buffer is never recorded again, and the wait for an idle
  // device before teardown covers its completion.
  if (vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) return fail("vkQueueSubmit");
  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &drawn;
  present.swapchainCount = 1;
  present.pSwapchains = &swapchain;
  present.pImageIndices = &index;
  if (vkQueuePresentKHR(queue, &present) != VK_SUCCESS) return fail("vkQueuePresentKHR");
  // Printed once the present has been accepted by the queue, which may be slightly before the
  // image is on screen. The flush makes sure a waiting reader gets the line at once.
  std::fprintf(stderr, "bare: first frame presented\n");
  std::fflush(stderr);

  // Shown until the benchmark stops it.
  for (;;) {
    // SDL_WaitEvent sleeps between events, so the idle window uses next to no CPU. Events other
    // than SDL_QUIT are dropped and nothing is redrawn.
    SDL_Event event;
    if (SDL_WaitEvent(&event) && event.type == SDL_QUIT) break;
  }
  // The semaphores and command buffer may still be in use by the GPU, and destroying them then is
  // not allowed.
  vkDeviceWaitIdle(device);
  vkDestroySemaphore(device, drawn, nullptr);
  vkDestroySemaphore(device, acquired, nullptr);
  // Destroying the pool also frees the command buffer allocated from it.
  vkDestroyCommandPool(device, pool, nullptr);
  // The swapchain owns its images, so they are not destroyed one by one. It has to go before the
  // device that made it and the surface it presents to.
  vkDestroySwapchainKHR(device, swapchain, nullptr);
  vkDestroyDevice(device, nullptr);
  vkDestroySurfaceKHR(instance, surface, nullptr);
  vkDestroyInstance(instance, nullptr);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
