// A headless app on lavapipe with the validation layer for the runtime's GPU
// tests: `start` adds the window and GPU plugins, then the test's own; each
// test reads its targets back and checks them by region statistics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "gpu/readback.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace deck_runtime_test {

class GpuApp : public ::testing::Test {
 protected:
  // Skips the test (fails it under CI) when there is no Vulkan device.
  void start(const std::function<void(ecs::App&)>& plugins) {
    test_support::use_lavapipe();
    setenv("GPU_VALIDATION", "1", 1);
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(window::HeadlessGpuPlugin{});
    app.add_plugins(ecs::FrameCountPlugin{});
    plugins(app);
    device = app.world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device";
      GTEST_SKIP() << "no Vulkan device";
    }
  }
  void TearDown() override {
    if (!device) return;
    auto instance = device->instance;
    (void)device->device.poll(gpu::Maintain::Wait);
    for (const auto& m : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }
  gpu::Texture target(std::uint32_t w, std::uint32_t h, const char* label = "runtime test target") {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
              gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  // The texture's pixels, also saved as `name`.png in the test's folder.
  window::Image read(const gpu::Texture& t, const std::string& name) {
    auto bytes = gpu::read_texture(device->device, device->queue, t);
    EXPECT_TRUE(bytes) << bytes.error().message;
    window::Image image{t.width(), t.height(), bytes ? *bytes : std::vector<std::uint8_t>{}};
    (void)window::save_png(image, ::testing::TempDir() + name + ".png");
    return image;
  }
  static test_support::Picture pic(const window::Image& i) { return {i.width, i.height, i.rgba}; }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
};

}  // namespace deck_runtime_test
