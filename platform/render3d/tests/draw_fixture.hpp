// The drawing tests' fixture: a headless app on lavapipe with the
// validation layer, texture targets, cameras, assets and read-back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace render3d_test {

using namespace render3d;
using ecs::Entity;
using test_support::region;

inline double encode(double linear) {
  linear = std::clamp(linear, 0.0, 1.0);
  return 255.0 * (linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

class DrawFixture : public ::testing::Test {
 public:
  void SetUp() override {
    test_support::use_lavapipe();
    setenv("GPU_VALIDATION", "1", 1);
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(window::HeadlessGpuPlugin{});
    app.add_plugins(Render3dPlugin{});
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
  gpu::Texture target(std::uint32_t w, std::uint32_t h,
                      gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb) {
    gpu::TextureDescriptor d;
    d.label = "render3d test target";
    d.size = {w, h, 1};
    d.format = format;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
              gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    EXPECT_TRUE(t) << t.error().message;
    return *t;
  }
  Entity camera(const gpu::Texture& t, Projection projection, Transform at,
                gpu::Color clear = {0, 0, 0, 1}, Camera3d settings = {}) {
    window::Camera c{window::RenderTarget::texture(t)};
    c.clear_color = window::ClearColorConfig::custom(clear);
    return app.world().spawn(c, settings, projection, at);
  }
  Entity ortho_camera(const gpu::Texture& t, float height, gpu::Color clear = {0, 0, 0, 1},
                      Camera3d settings = {}) {
    return camera(t, Projection{OrthographicProjection{height, 1, 0, 100}},
                  Transform::from_xyz(0, 0, 10), clear, settings);
  }
  Handle<Mesh> mesh(Mesh m) { return app.world().get_resource<Assets<Mesh>>()->add(std::move(m)); }
  Handle<StandardMaterial> material(StandardMaterial m) {
    return app.world().get_resource<Assets<StandardMaterial>>()->add(std::move(m));
  }
  Handle<Image> image(Image i) {
    return app.world().get_resource<Assets<Image>>()->add(std::move(i));
  }
  static StandardMaterial unlit(Color c, AlphaMode mode = {}) {
    StandardMaterial m;
    m.base_color = c;
    m.unlit = true;
    m.alpha_mode = mode;
    return m;
  }
  Entity object(Handle<Mesh> m, Handle<StandardMaterial> mat, Transform t) {
    return app.world().spawn(Mesh3d{m}, MeshMaterial3d{mat}, t);
  }
  // The picture stays alive with the fixture, so `pic(read(...))` (whose
  // span points into it) is safe.
  const window::Image& read(const gpu::Texture& t, const std::string& name) {
    auto bytes = gpu::read_texture(device->device, device->queue, t);
    EXPECT_TRUE(bytes) << bytes.error().message;
    window::Image& image = shots.emplace_back(
        window::Image{t.width(), t.height(), bytes ? *bytes : std::vector<std::uint8_t>{}});
    (void)window::save_png(image, ::testing::TempDir() + name + ".png");
    return image;
  }
  static test_support::Picture pic(const window::Image& i) { return {i.width, i.height, i.rgba}; }
  std::uint64_t draws() { return ecs::render_app(app)->world().get_resource<RenderStats>()->draws; }
  RenderStats stats() { return *ecs::render_app(app)->world().get_resource<RenderStats>(); }

  ecs::App app;
  const window::RenderDevice* device = nullptr;
  std::deque<window::Image> shots;
};

}  // namespace render3d_test
