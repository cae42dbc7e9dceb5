// Painting offscreen: a camera drawing into a texture, read back and checked
// by region statistics, with the validation layer on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gpu/readback.hpp"
#include "probe_scene.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace ui;

class Offscreen : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::use_lavapipe();
    setenv("GPU_VALIDATION", "1", 1);
    app.add_plugins(ecs::RenderPlugin{});
    window::WindowPlugin wp;
    wp.primary_window.reset();
    app.add_plugins(wp);
    app.add_plugins(window::HeadlessGpuPlugin{});
    app.add_plugins(UiPlugin{});
    device = app.world().get_resource<window::RenderDevice>();
    if (!device) {
      if (test_support::under_ci()) FAIL() << "no Vulkan device";
      GTEST_SKIP() << "no Vulkan device";
    }
    ASSERT_TRUE(device->instance.validation_enabled());
  }
  void TearDown() override {
    if (!device) return;
    auto instance = device->instance;
    (void)device->device.poll(gpu::Maintain::Wait);
    for (const auto& m : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << m;
  }
  gpu::Texture target(std::uint32_t w, std::uint32_t h) {
    gpu::TextureDescriptor d;
    d.label = "ui target";
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc | gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  window::Image read(const gpu::Texture& t) {
    auto bytes = gpu::read_texture(device->device, device->queue, t);
    EXPECT_TRUE(bytes) << bytes.error().message;
    return {t.width(), t.height(), bytes ? *bytes : std::vector<std::uint8_t>{}};
  }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
};

TEST_F(Offscreen, ProbeSceneDrawsIntoATextureTarget) {
  const gpu::Texture t = target(1000, 640);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t)}, IsDefaultUiCamera{});
  probe::build(app.world());
  app.update();
  app.update();
  const window::Image image = read(t);
  ASSERT_EQ(image.rgba.size(), 1000u * 640 * 4);
  (void)window::save_png(image, ::testing::TempDir() + "ui_probe_offscreen.png");
  probe::check(image);
}

TEST_F(Offscreen, ScreenshotOfATextureTargetAndScaleTwo) {
  const gpu::Texture t = target(400, 200);
  app.world().spawn(window::Camera{window::RenderTarget::texture(t, 2.0f)});
  const ecs::Entity box = app.world().spawn(probe::absolute(10, 10, Val::px(50), Val::px(20)),
                                            BackgroundColor{Color::srgb_u8(10, 20, 30)});
  std::optional<window::Image> shot;
  const ecs::Entity s = app.world().spawn(window::Screenshot::texture(t));
  app.world().observe(s, [&](ecs::Trigger<window::ScreenshotCaptured>& tr) { shot = tr->image; });
  app.update();
  app.update();
  ASSERT_TRUE(shot) << "captured";
  EXPECT_FALSE(app.world().is_alive(s)) << "the screenshot entity goes once captured";
  EXPECT_EQ(app.world().get<ComputedNode>(box)->size, (Vec2{100, 40}));
  const test_support::Picture pic{shot->width, shot->height, shot->rgba};
  EXPECT_TRUE(test_support::region(pic, 21, 21, 119, 59).all_near({10, 20, 30, 255}, 0))
      << test_support::region(pic, 21, 21, 119, 59).describe();
  EXPECT_TRUE(test_support::at(pic, 121, 30).all_near({43, 44, 47, 255}, 1)) << "the default clear colour";
  const auto path = ::testing::TempDir() + "ui_scale2.png";
  ASSERT_TRUE(window::save_png(*shot, path));
  auto back = window::load_png(path);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->rgba, shot->rgba);
}

}  // namespace
