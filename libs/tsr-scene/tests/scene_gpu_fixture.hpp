// The headless app the scene's drawing tests share: lavapipe with
// validation, steady 1/60 s frames, no window, the 3D renderer; image
// targets to draw into and read back, and a started show drawn into one.
// Tests add the plugins they need and call `require_device` after them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "ecs/plugins.hpp"
#include "gpu/gpu.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/animate.hpp"
#include "tsr_scene/scene.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace scene_test {

class SceneGpu : public test_support::RenderAppTest {
 public:
  void SetUp() override {
    add_headless_gpu_with_steady_frames();
    app.add_plugins(render3d::Render3dPlugin{});
  }
  // The show as the host wires it: assets under `root`, the slides, the
  // presentation and the scene, animated after the presentation's systems.
  void add_show(const std::filesystem::path& root) {
    using deck_runtime::present::PresentSystems;
    app.add_plugins(render3d::AssetServerPlugin(root));
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    app.add_plugins(deck_runtime::present::PresentPlugin(false));
    app.world().init_resource<tsr_design::motion::Motion>();
    app.add_plugins(tsr_scene::ScenePlugin{});
    app.add_systems(
        ecs::Update,
        ecs::system("tsr_scene::animate", tsr_scene::animate).after(PresentSystems::set()));
  }
  // Reads the target back (saved as `name`.png beside the tests' files).
  test_support::Picture read(const gpu::Texture& t, const std::string& name) {
    return pic(RenderAppTest::read(t, name));
  }
  // Once the scene and the presentation are in the world, as the engine
  // bridge leaves them: the presentation's camera (into `camera`) draws into
  // `t` over `clear`, and frames run until the show does.
  void present_into(const gpu::Texture& t, gpu::Color clear, ecs::Entity& camera) {
    using deck_runtime::present::Presentation;
    app.update();
    for (auto [e, m] :
         app.world().query<ecs::Entity, const deck_runtime::present::PresentCamera>()) {
      (void)m;
      camera = e;
    }
    ASSERT_FALSE(camera.is_null());
    auto c = app.world().get_mut<window::Camera>(camera);
    c->get().target = window::RenderTarget::texture(t);
    c->get().clear_color = window::ClearColorConfig::custom(clear);
    for (int frames = 1; !app.world().get_resource<Presentation>()->is_running() && frames < 300;
         ++frames)
      app.update();
    ASSERT_TRUE(app.world().get_resource<Presentation>()->is_running());
  }
};

}  // namespace scene_test
