#include "test_support/render_app.hpp"

#include <cstdlib>
#include <vector>

#include "ecs/plugins.hpp"
#include "ecs/render.hpp"
#include "ecs/time.hpp"
#include "gpu/readback.hpp"
#include "test_support/gpu.hpp"
#include "test_support/xvfb.hpp"
#include "window/window.hpp"

namespace test_support {

void RenderAppTest::add_headless_gpu() {
  use_lavapipe();
  setenv("GPU_VALIDATION", "1", 1);
  app.add_plugins(ecs::RenderPlugin{});
  app.add_plugins(window::WindowPlugin::without_primary_window());
  app.add_plugins(window::HeadlessGpuPlugin{});
}

void RenderAppTest::add_headless_gpu_with_steady_frames() {
  app.add_plugins(ecs::TimePlugin{});
  app.world().insert_resource(ecs::TimeUpdateStrategy::steady_frames());
  add_headless_gpu();
  app.add_plugins(ecs::FrameCountPlugin{});
}

bool RenderAppTest::require_device() {
  device = app.world().get_resource<window::RenderDevice>();
  // The assertions return from the lambdas; the test stops when SetUp does.
  if (!device) {
    [] {
      if (under_ci()) FAIL() << "no Vulkan device";
      GTEST_SKIP() << "no Vulkan device";
    }();
    return false;
  }
  if (!device->instance.validation_enabled()) {
    [] { FAIL() << "the device's validation layer is off"; }();
    return false;
  }
  return true;
}

void RenderAppTest::TearDown() {
  if (!device) return;
  auto instance = device->instance;
  (void)device->device.poll(gpu::Maintain::Wait);
  expect_no_validation_messages(instance);
}

gpu::Texture RenderAppTest::target(std::uint32_t width, std::uint32_t height,
                                   gpu::TextureFormat format) {
  gpu::TextureDescriptor d;
  d.label = "test target";
  d.size = {width, height, 1};
  d.format = format;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
            gpu::TextureUsage::TextureBinding;
  auto t = device->device.create_texture(d);
  EXPECT_TRUE(t) << t.error().message;
  return *t;
}

window::Image RenderAppTest::pixels(const gpu::Texture& texture) {
  auto bytes = gpu::read_texture(device->device, device->queue, texture);
  EXPECT_TRUE(bytes) << bytes.error().message;
  return {texture.width(), texture.height(), bytes ? *bytes : std::vector<std::uint8_t>{}};
}

const window::Image& RenderAppTest::read(const gpu::Texture& texture, const std::string& name) {
  const window::Image& image = shots.emplace_back(pixels(texture));
  (void)window::save_png(image, ::testing::TempDir() + name + ".png");
  return image;
}

}  // namespace test_support
