// The headless app the scene's drawing tests share: lavapipe with
// validation, steady 1/60 s frames, no window, the 3D renderer; image
// targets to draw into and read back. Tests add the plugins they need and
// call `require_device` after them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "ecs/app.hpp"
#include "ecs/plugins.hpp"
#include "gpu/gpu.hpp"
#include "render3d/plugin.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace scene_test {

class SceneGpu : public ::testing::Test {
 public:
  void SetUp() override {
    test_support::use_lavapipe();
    setenv("GPU_VALIDATION", "1", 1);
    app.add_plugins(ecs::TimePlugin{});
    app.world().insert_resource(ecs::TimeUpdateStrategy::steady_frames());
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(window::HeadlessGpuPlugin{});
    app.add_plugins(ecs::FrameCountPlugin{});
    app.add_plugins(render3d::Render3dPlugin{});
  }
  void TearDown() override {
    if (!device) return;
    auto instance = device->instance;
    (void)device->device.poll(gpu::Maintain::Wait);
    for (const auto& m : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }
  // After the plugins: the device, else the test is skipped (fails under CI).
  void require_device() {
    device = app.world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device";
      GTEST_SKIP() << "no Vulkan device";
    }
  }
  gpu::Texture target(std::uint32_t width, std::uint32_t height) {
    gpu::TextureDescriptor d;
    d.label = "scene test target";
    d.size = {width, height, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  // Reads the target back (saved as `name`.png beside the tests' files).
  test_support::Picture read(const gpu::Texture& t, const std::string& name) {
    auto bytes = gpu::read_texture(device->device, device->queue, t);
    EXPECT_TRUE(bytes) << bytes.error().message;
    // Kept for the test's life: the picture only views its pixels.
    const window::Image& image =
        shots.emplace_back(window::Image{t.width(), t.height(), bytes ? *bytes : std::vector<std::uint8_t>{}});
    (void)window::save_png(image, ::testing::TempDir() + name + ".png");
    return {image.width, image.height, image.rgba};
  }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
  std::deque<window::Image> shots;
};

}  // namespace scene_test
