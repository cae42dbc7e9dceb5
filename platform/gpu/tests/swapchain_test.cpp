// Presents to an SDL2 window through the surface interface, on an Xvfb
// display the test starts itself (the shared fixture).
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/surface.hpp"
#include "gpu_test_support.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace {

using namespace gpu;

// The windowing side: an SDL2 window that can make a Vulkan surface.
class SdlWindow : public SurfaceSource {
 public:
  explicit SdlWindow(SDL_Window* window) : window_(window) {}
  std::vector<std::string> required_instance_extensions() const override {
    unsigned count = 0;
    SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr);
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data());
    return {names.begin(), names.end()};
  }
  std::expected<std::uint64_t, std::string> create_vulkan_surface(void* instance) override {
    VkSurfaceKHR surface{};
    if (!SDL_Vulkan_CreateSurface(window_, static_cast<VkInstance>(instance), &surface)) {
      return std::unexpected(std::string(SDL_GetError()));
    }
    static_assert(sizeof surface == sizeof(std::uint64_t));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &surface, sizeof bits);
    return bits;
  }
  std::uint32_t width() const override {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    return static_cast<std::uint32_t>(w);
  }
  std::uint32_t height() const override {
    int w = 0, h = 0;
    SDL_Vulkan_GetDrawableSize(window_, &w, &h);
    return static_cast<std::uint32_t>(h);
  }

 private:
  SDL_Window* window_;
};

TEST(Swapchain, PresentsSixtyFramesToAnSdlWindow) {
  test_support::Xvfb xvfb;
  if (!test_support::start_sdl_display(xvfb, 640, 480)) return;
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("gpu swapchain", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    auto source = std::make_shared<SdlWindow>(window);
    InstanceDescriptor descriptor;
    descriptor.validation = true;
    descriptor.surface_extensions = source->required_instance_extensions();
    auto instance = Instance::create(descriptor);
    ASSERT_TRUE(instance) << instance.error().message;
    auto surface = instance->create_surface(source);
    ASSERT_TRUE(surface) << surface.error().message;
    auto adapter = instance->request_adapter({PowerPreference::HighPerformance, false, &*surface});
    if (!adapter) {
      if (test_support::under_ci()) FAIL() << adapter.error().message;
      GTEST_SKIP() << "no Vulkan device can present: " << adapter.error().message;
    }
    auto device = adapter->request_device({"window"});
    ASSERT_TRUE(device) << device.error().message;
    const SurfaceCapabilities caps = surface->get_capabilities(*adapter);
    ASSERT_FALSE(caps.formats.empty());
    ASSERT_FALSE(caps.present_modes.empty());
    SurfaceConfiguration config;
    config.format = caps.formats.front();
    config.width = source->width();
    config.height = source->height();
    config.present_mode = PresentMode::Fifo;
    ASSERT_TRUE(surface->configure(*device, config));

    int presented = 0;
    for (int frame = 0; frame < 60; ++frame) {
      if (frame == 30) surface->set_present_mode(PresentMode::AutoNoVsync);  // switched while running
      auto current = surface->get_current_texture();
      ASSERT_TRUE(current) << current.error().message;
      ASSERT_TRUE(current->status == SurfaceStatus::Good || current->status == SurfaceStatus::Suboptimal);
      auto view = current->texture.create_view();
      ASSERT_TRUE(view) << view.error().message;
      CommandEncoder encoder = device->create_command_encoder({"frame"});
      const double t = frame / 60.0;
      encoder.begin_render_pass({"frame", {{*view, {}, LoadOp::Clear, StoreOp::Store, {t, 0.2, 1 - t, 1}}}, {}}).end();
      auto commands = encoder.finish();
      ASSERT_TRUE(commands) << commands.error().message;
      device->queue().submit({*commands});
      ASSERT_TRUE(surface->present());
      ++presented;
      SDL_PumpEvents();
    }
    EXPECT_EQ(presented, 60);
    EXPECT_EQ(surface->configuration()->present_mode, PresentMode::AutoNoVsync);
    ASSERT_TRUE(device->poll(Maintain::Wait));
    auto instance_handle = *instance;
    surface.value() = Surface{};
    device.value() = Device{};
    adapter.value() = Adapter{};
    for (const auto& message : instance_handle.take_validation_messages()) ADD_FAILURE() << "validation: " << message;
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
