// The drawing tests' fixture: a headless app on lavapipe with the
// validation layer, texture targets, cameras, assets and read-back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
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

class DrawFixture : public test_support::RenderAppTest {
 public:
  void SetUp() override {
    add_headless_gpu();
    app.add_plugins(Render3dPlugin{});
    require_device();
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
  std::uint64_t draws() { return ecs::render_app(app)->world().get_resource<RenderStats>()->draws; }
  RenderStats stats() { return *ecs::render_app(app)->world().get_resource<RenderStats>(); }
};

}  // namespace render3d_test
