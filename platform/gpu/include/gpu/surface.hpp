// Surfaces and swapchains. The windowing layer implements SurfaceSource (it
// knows how to make a Vulkan surface for its window); the GPU layer owns the
// swapchain behind Surface: configure, take the current texture, draw into
// it, present. The present mode can change between frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"

namespace gpu {

class SurfaceSource {
 public:
  virtual ~SurfaceSource() = default;
  // Instance extensions the window system needs (pass them in
  // InstanceDescriptor::surface_extensions).
  virtual std::vector<std::string> required_instance_extensions() const = 0;
  // Makes a surface for the window on the given VkInstance (passed as an
  // opaque pointer) and returns the VkSurfaceKHR handle's bits.
  virtual std::expected<std::uint64_t, std::string> create_vulkan_surface(void* vk_instance) = 0;
  // Drawable size in pixels.
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
};

struct SurfaceConfiguration {
  std::uint32_t usage = TextureUsage::RenderAttachment;
  TextureFormat format = TextureFormat::Bgra8UnormSrgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PresentMode present_mode = PresentMode::Fifo;
  std::uint32_t desired_maximum_frame_latency = 2;
};

struct SurfaceCapabilities {
  std::vector<TextureFormat> formats{};
  std::vector<PresentMode> present_modes{};
  std::uint32_t usages = 0;
};

enum class SurfaceStatus : std::uint8_t { Good, Suboptimal, Timeout, Outdated, Lost };

struct SurfaceTexture {
  Texture texture{};
  SurfaceStatus status = SurfaceStatus::Good;
};

class Surface {
 public:
  SurfaceCapabilities get_capabilities(const Adapter& adapter) const;
  Result<void> configure(const Device& device, const SurfaceConfiguration& configuration);
  // Takes effect at the next get_current_texture.
  void set_present_mode(PresentMode mode);
  std::optional<SurfaceConfiguration> configuration() const;
  Result<SurfaceTexture> get_current_texture();
  Result<void> present();

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

}  // namespace gpu
