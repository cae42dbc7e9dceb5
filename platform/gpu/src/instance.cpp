// Instance, adapters, formats and limits, device creation.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.hpp"

namespace gpu {

// Brings up Vulkan in stages, from instance to adapter to logical device, and translates the
// library's own formats, limits and errors to and from Vulkan's. Instance::create builds a shared
// InstanceCore, request_adapter picks one physical device and one queue family and stores both
// with the chosen depth formats, and request_device checks the caller's wishes against that
// adapter before creating anything. Each adapter holds the instance core, whose debug messenger
// collects messages under a mutex until take_validation_messages drains them. Failures travel as
// Error values, and vk_error classifies those that come from a VkResult. open_headless runs the
// whole chain without a surface.
const char* vk_result_name(VkResult result) {
  switch (result) {
    case VK_SUCCESS: return "success";
    case VK_NOT_READY: return "not ready";
    case VK_TIMEOUT: return "timeout";
    case VK_SUBOPTIMAL_KHR: return "suboptimal";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
    case VK_ERROR_DEVICE_LOST: return "device lost";
    case VK_ERROR_MEMORY_MAP_FAILED: return "memory map failed";
    case VK_ERROR_LAYER_NOT_PRESENT: return "layer not present";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "extension not present";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "feature not present";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "incompatible driver";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
    case VK_ERROR_SURFACE_LOST_KHR: return "surface lost";
    case VK_ERROR_OUT_OF_DATE_KHR: return "out of date";
    default: return "vulkan error";
  }
}

// Sorts the result into memory, lost device or unsupported, and whatever is not listed stays
// Internal, so VK_ERROR_INITIALIZATION_FAILED is Internal. The text joins the caller's action and
// the result name, for example "creating the Vulkan device: device lost".
Error vk_error(std::string_view what, VkResult result) {
  ErrorType type = ErrorType::Internal;
  if (result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
    type = ErrorType::OutOfMemory;
  } else if (result == VK_ERROR_DEVICE_LOST) {
    type = ErrorType::DeviceLost;
  } else if (result == VK_ERROR_FEATURE_NOT_PRESENT || result == VK_ERROR_FORMAT_NOT_SUPPORTED ||
             result == VK_ERROR_EXTENSION_NOT_PRESENT || result == VK_ERROR_LAYER_NOT_PRESENT ||
             result == VK_ERROR_INCOMPATIBLE_DRIVER) {
    type = ErrorType::Unsupported;
  }
  return Error{type, std::string(what) + ": " + vk_result_name(result)};
}

// ---------------------------------------------------------------- formats

std::string_view format_name(TextureFormat format) {
  // There is no default label, so compilers that check enum switches can warn when a new format is
  // added without a name here.
  switch (format) {
    case TextureFormat::R8Unorm: return "r8unorm";
    case TextureFormat::Rg8Unorm: return "rg8unorm";
    case TextureFormat::Rgba8Unorm: return "rgba8unorm";
    case TextureFormat::Rgba8UnormSrgb: return "rgba8unorm-srgb";
    case TextureFormat::Bgra8Unorm: return "bgra8unorm";
    case TextureFormat::Bgra8UnormSrgb: return "bgra8unorm-srgb";
    case TextureFormat::R16Float: return "r16float";
    case TextureFormat::Rg16Float: return "rg16float";
    case TextureFormat::Rgba16Float: return "rgba16float";
    case TextureFormat::R32Float: return "r32float";
    case TextureFormat::Rg32Float: return "rg32float";
    case TextureFormat::Rgba32Float: return "rgba32float";
    case TextureFormat::R32Uint: return "r32uint";
    case TextureFormat::Depth16Unorm: return "depth16unorm";
    case TextureFormat::Depth24Plus: return "depth24plus";
    case TextureFormat::Depth24PlusStencil8: return "depth24plus-stencil8";
    case TextureFormat::Depth32Float: return "depth32float";
  }
  // Reached only for a value outside the listed enumerators, such as a bad cast.
  return "unknown";
}

// The combined depth and stencil format counts as depth too. get_texture_format_features relies on
// this to test the depth-stencil attachment bit instead of the colour one.
bool is_depth_format(TextureFormat format) {
  return format == TextureFormat::Depth16Unorm || format == TextureFormat::Depth24Plus ||
         format == TextureFormat::Depth24PlusStencil8 || format == TextureFormat::Depth32Float;
}

// Gives the size of one texel in bytes, or nullopt where the size is not fixed by the format
// alone. Callers must handle the empty case before doing any row or buffer arithmetic.
std::optional<std::uint32_t> bytes_per_texel(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return 1;
    case TextureFormat::Rg8Unorm:
    case TextureFormat::R16Float:
    case TextureFormat::Depth16Unorm: return 2;
    case TextureFormat::Rgba16Float:
    case TextureFormat::Rg32Float: return 8;
    case TextureFormat::Rgba32Float: return 16;
    // These two map to a Vulkan format chosen per adapter in request_adapter, so no single size
    // holds everywhere.
    case TextureFormat::Depth24Plus:
    case TextureFormat::Depth24PlusStencil8: return std::nullopt;
    // Covers the four-byte formats, such as Rgba8Unorm, Rg16Float, R32Uint and Depth32Float. A new
    // format of another size needs its own case, because it would otherwise be reported as 4
    // without a warning.
    default: return 4;
  }
}

// Needs an adapter because the two Depth24 formats have no fixed Vulkan counterpart. The adapter
// must have come through request_adapter, which fills in depth24 and depth24_stencil8.
VkFormat vk_format(const Adapter::Impl& adapter, TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Unorm: return VK_FORMAT_R8_UNORM;
    case TextureFormat::Rg8Unorm: return VK_FORMAT_R8G8_UNORM;
    case TextureFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case TextureFormat::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
    case TextureFormat::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case TextureFormat::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
    case TextureFormat::R16Float: return VK_FORMAT_R16_SFLOAT;
    case TextureFormat::Rg16Float: return VK_FORMAT_R16G16_SFLOAT;
    case TextureFormat::Rgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case TextureFormat::R32Float: return VK_FORMAT_R32_SFLOAT;
    case TextureFormat::Rg32Float: return VK_FORMAT_R32G32_SFLOAT;
    case TextureFormat::Rgba32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case TextureFormat::R32Uint: return VK_FORMAT_R32_UINT;
    case TextureFormat::Depth16Unorm: return VK_FORMAT_D16_UNORM;
    // May be a 32-bit float format on hardware without 24-bit depth, so code must not assume a
    // 24-bit layout.
    case TextureFormat::Depth24Plus: return adapter.depth24;
    case TextureFormat::Depth24PlusStencil8: return adapter.depth24_stencil8;
    case TextureFormat::Depth32Float: return VK_FORMAT_D32_SFLOAT;
  }
  return VK_FORMAT_UNDEFINED;
}

// True when these limits are at least as permissive as w in every field compared. A new field in
// Limits has to be added here as well, or request_device will accept requests for it unchecked.
bool Limits::satisfies(const Limits& w) const {
  // Maximums must be at least the wanted value, while the two offset alignments run the other way,
  // since a smaller alignment is less strict. An adapter with alignment 64 meets a wish for 256,
  // because every multiple of 256 is also a multiple of 64, but an adapter with 256 fails a wish
  // for 64.
  return max_texture_dimension_1d >= w.max_texture_dimension_1d &&
         max_texture_dimension_2d >= w.max_texture_dimension_2d &&
         max_texture_dimension_3d >= w.max_texture_dimension_3d &&
         max_texture_array_layers >= w.max_texture_array_layers && max_bind_groups >= w.max_bind_groups &&
         max_dynamic_uniform_buffers_per_pipeline_layout >= w.max_dynamic_uniform_buffers_per_pipeline_layout &&
         max_dynamic_storage_buffers_per_pipeline_layout >= w.max_dynamic_storage_buffers_per_pipeline_layout &&
         max_sampled_textures_per_shader_stage >= w.max_sampled_textures_per_shader_stage &&
         max_samplers_per_shader_stage >= w.max_samplers_per_shader_stage &&
         max_storage_buffers_per_shader_stage >= w.max_storage_buffers_per_shader_stage &&
         max_storage_textures_per_shader_stage >= w.max_storage_textures_per_shader_stage &&
         max_uniform_buffers_per_shader_stage >= w.max_uniform_buffers_per_shader_stage &&
         max_uniform_buffer_binding_size >= w.max_uniform_buffer_binding_size &&
         max_storage_buffer_binding_size >= w.max_storage_buffer_binding_size &&
         min_uniform_buffer_offset_alignment <= w.min_uniform_buffer_offset_alignment &&
         min_storage_buffer_offset_alignment <= w.min_storage_buffer_offset_alignment &&
         max_vertex_buffers >= w.max_vertex_buffers && max_buffer_size >= w.max_buffer_size &&
         max_vertex_attributes >= w.max_vertex_attributes &&
         max_vertex_buffer_array_stride >= w.max_vertex_buffer_array_stride &&
         max_color_attachments >= w.max_color_attachments &&
         max_compute_workgroup_storage_size >= w.max_compute_workgroup_storage_size &&
         max_compute_invocations_per_workgroup >= w.max_compute_invocations_per_workgroup &&
         max_compute_workgroup_size_x >= w.max_compute_workgroup_size_x &&
         max_compute_workgroup_size_y >= w.max_compute_workgroup_size_y &&
         max_compute_workgroup_size_z >= w.max_compute_workgroup_size_z &&
         max_compute_workgroups_per_dimension >= w.max_compute_workgroups_per_dimension;
}

BlendState BlendState::premultiplied_alpha_blending() {
  // The source factor is One because the colour has already been multiplied by its alpha. With
  // alpha 0.5, a premultiplied source of 0.5 over a destination of 0.2 gives 0.5 + 0.2 * 0.5 =
  // 0.6. Using SrcAlpha here would apply alpha twice and darken the edges.
  const BlendComponent over{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
  return BlendState{over, over};
}

// ---------------------------------------------------------------- instance

InstanceCore::~InstanceCore() {
  // The messenger is a child of the instance, so it has to go first. Its handle stays null when
  // validation is off, and the function pointer is null when the debug extension was not enabled.
  if (messenger != VK_NULL_HANDLE && destroy_messenger) destroy_messenger(instance, messenger, nullptr);
  // Destroying the instance can still call on_debug_message through the messenger chained at
  // creation. That works because the mutex and message list are members, which outlive the
  // destructor body.
  if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

namespace {

// Runs inside whichever Vulkan call triggered the message, on that call's thread. It keeps
// validation messages of the subscribed severities and errors of every type, and drops the rest,
// so a performance warning without the validation bit is not stored.
VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                VkDebugUtilsMessageTypeFlagsEXT types,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                void* user) {
  const bool validation = (types & VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT) != 0;
  const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
  if (!validation && !error) return VK_FALSE;
  // This is the raw pointer set as pUserData in Instance::create. It stays valid because the core
  // lives on the heap and removes the messenger in its own destructor.
  auto* core = static_cast<InstanceCore*>(user);
  // Vulkan calls on several threads can report at once, and take_validation_messages may be
  // swapping the list out at the same moment.
  std::lock_guard lock(core->messages_mutex);
  core->messages.emplace_back(data && data->pMessage ? data->pMessage : "(no text)");
  // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would ask the layer to
  // abort it.
  return VK_FALSE;
}

// Uses Vulkan's two-call pattern: the first call yields the count, the second fills an array of
// that size. With no layers the array is empty and the answer is false.
bool has_instance_layer(const char* name) {
  std::uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  return std::any_of(layers.begin(), layers.end(), [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

// The null layer name limits the search to extensions offered by the Vulkan implementation and
// implicitly enabled layers, not those supplied by an explicitly requested layer.
bool has_instance_extension(const char* name) {
  std::uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> exts(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, exts.data());
  return std::any_of(exts.begin(), exts.end(),
                     [&](const auto& e) { return std::strcmp(e.extensionName, name) == 0; });
}

std::string hex(std::uint32_t value) {
  char text[16];
  // Pads to at least four digits, so 0x1f becomes "0x001f". Larger values are not cut: the longest
  // result is "0x" plus eight digits and the terminator, 11 bytes of the 16.
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

}  // namespace

InstanceDescriptor InstanceDescriptor::from_env() {
  InstanceDescriptor descriptor;
  const char* value = std::getenv("GPU_VALIDATION");
  // Unset, empty and exactly "0" mean off, and anything else means on, including "false" or "00".
  // The null test must come first, because the other two read the string.
  descriptor.validation = value != nullptr && std::strcmp(value, "0") != 0 && *value != '\0';
  return descriptor;
}

// Builds the core step by step and hands it out only once the instance exists. On an early return
// the shared pointer drops the partly filled core.
Result<Instance> Instance::create(const InstanceDescriptor& descriptor) {
  constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
  auto core = std::make_shared<InstanceCore>();
  std::vector<const char*> layers;
  if (descriptor.validation) {
    // Validation that was asked for but is not installed is an error rather than a silent
    // downgrade, so a caller never believes it is being checked when it is not.
    if (!has_instance_layer(kValidationLayer)) {
      return std::unexpected(Error{ErrorType::Unsupported, "the Khronos validation layer is not installed"});
    }
    layers.push_back(kValidationLayer);
    core->validation = true;
  }
  std::vector<const char*> extensions;
  for (const auto& e : descriptor.surface_extensions) {
    // Only the pointer is stored, so the descriptor's strings must stay alive and unmodified until
    // vkCreateInstance has returned.
    extensions.push_back(e.c_str());
    // Remembered for request_device, which enables the swapchain extension only when the instance
    // has surface support.
    if (e == VK_KHR_SURFACE_EXTENSION_NAME) core->surfaces = true;
  }
  // Debug utils is optional and is enabled even without validation, so that objects can still be
  // given names. Requesting it where it is unavailable would make instance creation fail.
  if (has_instance_extension(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    core->debug_utils = true;
  }
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pEngineName = "gpu";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
  info.ppEnabledLayerNames = layers.data();
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();

  VkDebugUtilsMessengerCreateInfoEXT messenger{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
  messenger.messageSeverity =
      VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  messenger.pfnUserCallback = on_debug_message;
  messenger.pUserData = core.get();
  // A messenger object needs an existing instance, so it cannot report on vkCreateInstance or
  // vkDestroyInstance. Chaining the same settings here fills that gap.
  if (core->debug_utils && core->validation) info.pNext = &messenger;  // also covers create/destroy

  if (VkResult r = vkCreateInstance(&info, nullptr, &core->instance); r != VK_SUCCESS) {
    return std::unexpected(vk_error("creating the Vulkan instance", r));
  }
  // Extension functions are not guaranteed to be exported by the loader, so they are looked up by
  // name, which is possible only now that the instance exists.
  if (core->debug_utils) {
    core->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(core->instance, "vkSetDebugUtilsObjectNameEXT"));
    core->destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(core->instance, "vkDestroyDebugUtilsMessengerEXT"));
    auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(core->instance, "vkCreateDebugUtilsMessengerEXT"));
    // Without validation no messenger is created, and core->messenger keeps its null handle, which
    // the destructor tests.
    if (core->validation && create_messenger) {
      create_messenger(core->instance, &messenger, nullptr, &core->messenger);
    }
  }
  Instance instance;
  instance.impl = std::make_shared<Impl>(Impl{core});
  return instance;
}

bool Instance::validation_enabled() const { return impl->core->validation; }

// Hands over the collected messages and leaves an empty list, so each message is returned once.
// The method is const, yet it drains state shared by all copies of this Instance, so two readers
// would split the messages between them.
std::vector<std::string> Instance::take_validation_messages() const {
  std::lock_guard lock(impl->core->messages_mutex);
  return std::exchange(impl->core->messages, {});
}

namespace {

// True only if all wanted bits are present for optimal tiling; linear tiling is not considered.
bool format_supports(VkPhysicalDevice physical, VkFormat format, VkFormatFeatureFlags wanted) {
  VkFormatProperties props{};
  vkGetPhysicalDeviceFormatProperties(physical, format, &props);
  return (props.optimalTilingFeatures & wanted) == wanted;
}

}  // namespace

// Filters out devices that cannot be used, completes an Adapter::Impl for each one left and keeps
// the highest ranked. A null compatible_surface skips the presentation test.
Result<Adapter> Instance::request_adapter(const RequestAdapterOptions& options) const {
  std::uint32_t count = 0;
  if (VkResult r = vkEnumeratePhysicalDevices(impl->core->instance, &count, nullptr); r != VK_SUCCESS) {
    return std::unexpected(vk_error("enumerating GPUs", r));
  }
  std::vector<VkPhysicalDevice> physicals(count);
  vkEnumeratePhysicalDevices(impl->core->instance, &count, physicals.data());
  if (physicals.empty()) return std::unexpected(Error{ErrorType::Unsupported, "no Vulkan device found"});

  // Higher wins. With an integrated and a discrete GPU, LowPower scores them 4 and 3 so the
  // integrated one is taken, and any other preference scores them 3 and 4. Virtual and CPU devices
  // come after both unless a fallback is forced.
  auto rank = [&](const VkPhysicalDeviceProperties& p) {
    switch (p.deviceType) {
      case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return options.power_preference == PowerPreference::LowPower ? 3 : 4;
      case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return options.power_preference == PowerPreference::LowPower ? 4 : 3;
      case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
      case VK_PHYSICAL_DEVICE_TYPE_CPU: return options.force_fallback_adapter ? 5 : 1;
      default: return 0;
    }
  };
  std::shared_ptr<Adapter::Impl> best;
  // Starts below the lowest rank, 0, so a device of an unrecognised type can still be chosen when
  // nothing better exists.
  int best_rank = -1;
  std::string reason = "no Vulkan 1.3 device with a graphics and compute queue";
  for (VkPhysicalDevice physical : physicals) {
    auto adapter = std::make_shared<Adapter::Impl>();
    // Sharing the core keeps the VkInstance alive for as long as the adapter, even if the caller
    // drops its Instance.
    adapter->instance = impl->core;
    adapter->physical = physical;
    vkGetPhysicalDeviceProperties(physical, &adapter->properties);
    vkGetPhysicalDeviceMemoryProperties(physical, &adapter->memory);
    // The version packs major, minor and patch from high to low bits, so plain comparison works:
    // 1.2.200 is rejected and 1.3.0 or any later patch passes.
    if (adapter->properties.apiVersion < VK_API_VERSION_1_3) continue;
    // Forcing the fallback is a hard filter, not a preference. Without a CPU device the request
    // fails instead of returning a real GPU.
    if (options.force_fallback_adapter && adapter->properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) continue;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
    std::vector<VkQueueFamilyProperties> props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, props.data());
    bool found = false;
    // One family has to do everything, since request_device creates a single queue. The first
    // family with both graphics and compute, and support for the surface if one was given, is
    // taken.
    for (std::uint32_t i = 0; i < families && !found; ++i) {
      const VkQueueFlags want = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
      if ((props[i].queueFlags & want) != want) continue;
      if (options.compatible_surface != nullptr) {
        if (!surface_supports(*options.compatible_surface, physical, i)) continue;
      }
      adapter->queue_family = i;
      found = true;
    }
    if (!found) continue;
    const VkFormatFeatureFlags depth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // Vulkan requires depth attachment support for at least one of these two formats, so the
    // fallback needs no query of its own. The same holds for the pair with stencil below.
    adapter->depth24 = format_supports(physical, VK_FORMAT_X8_D24_UNORM_PACK32, depth) ? VK_FORMAT_X8_D24_UNORM_PACK32
                                                                                       : VK_FORMAT_D32_SFLOAT;
    adapter->depth24_stencil8 = format_supports(physical, VK_FORMAT_D24_UNORM_S8_UINT, depth)
                                    ? VK_FORMAT_D24_UNORM_S8_UINT
                                    : VK_FORMAT_D32_SFLOAT_S8_UINT;
    // The strict comparison keeps the earlier device on a tie, so two discrete GPUs resolve to the
    // one the driver lists first.
    if (rank(adapter->properties) > best_rank) {
      best_rank = rank(adapter->properties);
      best = adapter;
    }
  }
  if (!best) return std::unexpected(Error{ErrorType::Unsupported, reason});
  Adapter adapter;
  adapter.impl = best;
  return adapter;
}

// ---------------------------------------------------------------- adapter

AdapterInfo Adapter::get_info() const {
  AdapterInfo info;
  const auto& p = impl->properties;
  info.name = p.deviceName;
  info.vendor = hex(p.vendorID);
  info.device = hex(p.deviceID);
  switch (p.deviceType) {
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: info.device_type = DeviceType::IntegratedGpu; break;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: info.device_type = DeviceType::DiscreteGpu; break;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: info.device_type = DeviceType::VirtualGpu; break;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: info.device_type = DeviceType::Cpu; break;
    default: info.device_type = DeviceType::Other; break;
  }
  // Driver name and details are not in the basic properties cached by request_adapter, so they are
  // fetched through a chained structure. It has been core since Vulkan 1.2, and older devices were
  // already filtered out.
  VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
  VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  props2.pNext = &driver;
  vkGetPhysicalDeviceProperties2(impl->physical, &props2);
  info.driver = driver.driverName;
  info.driver_info = driver.driverInfo;
  return info;
}

// Translates the cached Vulkan limits into the library's terms, tightening some where one number
// must cover several Vulkan rules. It also queries the driver for the maintenance properties on
// every call.
Limits Adapter::limits() const {
  const VkPhysicalDeviceLimits& v = impl->properties.limits;
  Limits l;
  l.max_texture_dimension_1d = v.maxImageDimension1D;
  // A 2D texture may also be used as a render target, so the framebuffer width caps it. An image
  // limit of 32768 with a framebuffer width of 16384 gives 16384.
  l.max_texture_dimension_2d = std::min(v.maxImageDimension2D, v.maxFramebufferWidth);
  l.max_texture_dimension_3d = v.maxImageDimension3D;
  l.max_texture_array_layers = v.maxImageArrayLayers;
  // Caps the reported count at 8: a device offering 32 descriptor sets reports 8, and one offering
  // 4 reports 4.
  l.max_bind_groups = std::min<std::uint32_t>(v.maxBoundDescriptorSets, 8);
  l.max_dynamic_uniform_buffers_per_pipeline_layout = v.maxDescriptorSetUniformBuffersDynamic;
  l.max_dynamic_storage_buffers_per_pipeline_layout = v.maxDescriptorSetStorageBuffersDynamic;
  l.max_sampled_textures_per_shader_stage = v.maxPerStageDescriptorSampledImages;
  l.max_samplers_per_shader_stage = v.maxPerStageDescriptorSamplers;
  l.max_storage_buffers_per_shader_stage = v.maxPerStageDescriptorStorageBuffers;
  l.max_storage_textures_per_shader_stage = v.maxPerStageDescriptorStorageImages;
  l.max_uniform_buffers_per_shader_stage = v.maxPerStageDescriptorUniformBuffers;
  l.max_uniform_buffer_binding_size = v.maxUniformBufferRange;
  l.max_storage_buffer_binding_size = v.maxStorageBufferRange;
  // Vulkan stores alignments as 64-bit sizes, hence the narrowing casts here and on the next line.
  l.min_uniform_buffer_offset_alignment = static_cast<std::uint32_t>(v.minUniformBufferOffsetAlignment);
  l.min_storage_buffer_offset_alignment = static_cast<std::uint32_t>(v.minStorageBufferOffsetAlignment);
  l.max_vertex_buffers = v.maxVertexInputBindings;
  l.max_vertex_attributes = v.maxVertexInputAttributes;
  l.max_vertex_buffer_array_stride = v.maxVertexInputBindingStride;
  l.max_color_attachments = v.maxColorAttachments;
  l.max_compute_workgroup_storage_size = v.maxComputeSharedMemorySize;
  l.max_compute_invocations_per_workgroup = v.maxComputeWorkGroupInvocations;
  l.max_compute_workgroup_size_x = v.maxComputeWorkGroupSize[0];
  l.max_compute_workgroup_size_y = v.maxComputeWorkGroupSize[1];
  l.max_compute_workgroup_size_z = v.maxComputeWorkGroupSize[2];
  // A single number stands for all three axes, so the smallest has to be used. Counts of 65535,
  // 65535 and 1024 give 1024.
  l.max_compute_workgroups_per_dimension =
      std::min({v.maxComputeWorkGroupCount[0], v.maxComputeWorkGroupCount[1], v.maxComputeWorkGroupCount[2]});
  VkPhysicalDeviceMaintenance3Properties m3{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
  VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  props2.pNext = &m3;
  vkGetPhysicalDeviceProperties2(impl->physical, &props2);
  // The largest single memory allocation is used as the bound on buffer size.
  l.max_buffer_size = m3.maxMemoryAllocationSize;
  return l;
}

std::uint32_t Adapter::max_texture_dimension_2d() const { return limits().max_texture_dimension_2d; }

// A feature without a case counts as missing, which makes request_device refuse it. Supporting a
// new one means adding it here.
bool Adapter::has_feature(Feature feature) const {
  switch (feature) {
    case Feature::TextureAdapterSpecificFormatFeatures: return true;  // Vulkan reports formats per device
  }
  return false;
}

TextureFormatFeatures Adapter::get_texture_format_features(TextureFormat format) const {
  TextureFormatFeatures out;
  // For the Depth24 formats this is the format picked for this adapter, so everything below
  // describes what will really be used.
  const VkFormat vk = vk_format(*impl, format);
  VkFormatProperties props{};
  vkGetPhysicalDeviceFormatProperties(impl->physical, vk, &props);
  const VkFormatFeatureFlags f = props.optimalTilingFeatures;
  if (f & VK_FORMAT_FEATURE_TRANSFER_SRC_BIT) out.allowed_usages |= TextureUsage::CopySrc;
  if (f & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) out.allowed_usages |= TextureUsage::CopyDst;
  if (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) out.allowed_usages |= TextureUsage::TextureBinding;
  if (f & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) out.allowed_usages |= TextureUsage::StorageBinding;
  const bool depth = is_depth_format(format);
  const VkFormatFeatureFlags attachment =
      depth ? VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
  if (f & attachment) out.allowed_usages |= TextureUsage::RenderAttachment;
  out.filterable = (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) != 0;
  out.blendable = (f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT) != 0;
  if (f & attachment) {
    // The format flags say only whether attachment use is possible. Sample counts depend on type,
    // tiling and usage, so they take a separate query with the matching usage bit.
    VkImageFormatProperties image{};
    const VkImageUsageFlags usage =
        depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (vkGetPhysicalDeviceImageFormatProperties(impl->physical, vk, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                 usage, 0, &image) == VK_SUCCESS) {
      out.sample_counts = image.sampleCounts;
    }
    // The counts form a bitmask in which bit 0 is one sample. A mask of 5 means 1 and 4 samples;
    // clearing bit 0 leaves 4, so resolve is reported. A mask of 1 leaves nothing, and depth
    // formats are excluded.
    out.multisample_resolve = !depth && (out.sample_counts & ~1u) != 0;
  } else {
    // A format that cannot be an attachment is reported as single-sampled only.
    out.sample_counts = 1;
  }
  return out;
}

// ---------------------------------------------------------------- device

Result<Device> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  if (!limits().satisfies(descriptor.required_limits)) {
    return std::unexpected(Error{ErrorType::Unsupported, "the adapter does not reach the requested limits"});
  }
  for (Feature f : descriptor.required_features) {
    if (!has_feature(f)) return std::unexpected(Error{ErrorType::Unsupported, "the adapter lacks a requested feature"});
  }
  auto core = std::make_shared<DeviceCore>();
  core->instance = impl->instance;
  core->adapter = impl;
  core->label = descriptor.label;
  // The device records the limits that were requested, not the larger ones the adapter may offer.
  core->limits = descriptor.required_limits;
  core->features = descriptor.required_features;

  VkPhysicalDeviceFeatures available{};
  vkGetPhysicalDeviceFeatures(impl->physical, &available);
  VkPhysicalDeviceFeatures enabled{};
  // Each optional feature is copied from what the hardware reports, because enabling an
  // unsupported one makes vkCreateDevice fail. Features not copied stay off even if available, so
  // a shader or pipeline needing another one requires a new line here.
  enabled.samplerAnisotropy = available.samplerAnisotropy;
  enabled.independentBlend = available.independentBlend;
  enabled.fragmentStoresAndAtomics = available.fragmentStoresAndAtomics;
  enabled.depthBiasClamp = available.depthBiasClamp;
  enabled.shaderStorageImageWriteWithoutFormat = available.shaderStorageImageWriteWithoutFormat;
  enabled.imageCubeArray = available.imageCubeArray;
  VkPhysicalDeviceVulkan13Features available13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceFeatures2 features2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  features2.pNext = &available13;
  vkGetPhysicalDeviceFeatures2(impl->physical, &features2);
  // Unlike the optional features above, this one is mandatory, so its absence ends the request
  // with a clear error.
  if (!available13.dynamicRendering) {
    return std::unexpected(Error{ErrorType::Unsupported, "the adapter lacks dynamic rendering"});
  }
  // A fresh structure rather than available13, which would switch on every 1.3 feature the driver
  // reports.
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  v13.dynamicRendering = VK_TRUE;
  // Compilers targeting Vulkan 1.3 size workgroups with LocalSizeId.
  v13.maintenance4 = available13.maintenance4;

  // Vulkan reads this through a pointer, so it has to live until vkCreateDevice returns.
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = impl->queue_family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  std::uint32_t ext_count = 0;
  vkEnumerateDeviceExtensionProperties(impl->physical, nullptr, &ext_count, nullptr);
  std::vector<VkExtensionProperties> exts(ext_count);
  vkEnumerateDeviceExtensionProperties(impl->physical, nullptr, &ext_count, exts.data());
  std::vector<const char*> extensions;
  // Two conditions apply: the instance must have been created with surface support, which the
  // swapchain extension depends on, and the device must offer the extension. If either fails the
  // device is still created, but without swapchains.
  if (impl->instance->surfaces && std::any_of(exts.begin(), exts.end(),
                  [](const auto& e) { return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0; })) {
    extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
  }
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  info.pNext = &v13;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  // Passing the 1.0 features here alongside the chained 1.3 structure is allowed because the chain
  // holds no VkPhysicalDeviceFeatures2; adding one would require this pointer to be null.
  info.pEnabledFeatures = &enabled;
  info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  if (VkResult r = vkCreateDevice(impl->physical, &info, nullptr, &core->device); r != VK_SUCCESS) {
    return std::unexpected(vk_error("creating the Vulkan device", r));
  }
  // Index 0 is the only valid one, since a single queue was requested from this family.
  vkGetDeviceQueue(core->device, impl->queue_family, 0, &core->queue);
  // Needs the created device, so it cannot move above vkCreateDevice.
  core->allocator = std::make_unique<MemoryAllocator>(core->device, impl->memory,
                                                      impl->properties.limits.bufferImageGranularity);
  core->set_name(reinterpret_cast<std::uint64_t>(core->device), VK_OBJECT_TYPE_DEVICE, descriptor.label);
  Device device;
  device.core = core;
  // Copies of the returned Device share this one owner object as well as the core.
  device.owner = std::make_shared<DeviceOwner>(DeviceOwner{core});
  return device;
}

// Runs the three stages in order and stops at the first failure, keeping the original error type
// so callers can still tell Unsupported from OutOfMemory. Instance and adapter failures share a
// prefix, as in "requesting GPU adapter failed: no Vulkan device found".
Result<Headless> open_headless(const InstanceDescriptor& instance_descriptor, std::string_view device_label) {
  auto instance = Instance::create(instance_descriptor);
  if (!instance) return std::unexpected(Error{instance.error().type, "requesting GPU adapter failed: " + instance.error().message});
  auto adapter = instance->request_adapter({PowerPreference::HighPerformance, false, nullptr});
  if (!adapter) return std::unexpected(Error{adapter.error().type, "requesting GPU adapter failed: " + adapter.error().message});
  // Limits and features keep the descriptor's defaults; only the label is set.
  DeviceDescriptor descriptor;
  descriptor.label = std::string(device_label);
  auto device = adapter->request_device(descriptor);
  if (!device) return std::unexpected(Error{device.error().type, "requesting GPU device failed: " + device.error().message});
  Queue queue = device->queue();
  return Headless{*instance, *adapter, *device, queue};
}

}  // namespace gpu
