// What windowed UI tests share: the app in a real SDL window under Xvfb,
// then frames at a pace the window manager keeps up with, time moved by
// hand, the real pointer through xdotool, and node boxes for geometry and
// region checks. Header-only, so that only the tests that include it need
// the UI and window layers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "ecs/ecs.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace test_support {

// The render world, time, a primary window of `title` at logical size
// `width` x `height` as a real SDL window, and the UI. The test's own
// plugins follow, then `require_presenting_device`.
inline void add_ui_window(ecs::App& app, const std::string& title, float width, float height) {
  app.add_plugins(ecs::RenderPlugin{});
  app.add_plugins(ecs::TimePlugin{});
  window::Window desc;
  desc.title = title;
  desc.resolution = window::WindowResolution::logical(width, height);
  window::WindowPlugin wp;
  wp.primary_window = desc;
  app.add_plugins(wp);
  app.add_plugins(window::SdlWindowPlugin{});
  app.add_plugins(ui::UiPlugin{});
}

// False, with the running test skipped (failed under CI), when the app has
// no Vulkan device that presents; the caller then returns.
inline bool require_presenting_device(ecs::App& app) {
  if (app.world().get_resource<window::RenderDevice>()) return true;
  [] {
    if (under_ci()) FAIL() << "no Vulkan device that presents";
    GTEST_SKIP() << "no Vulkan device that presents";
  }();
  return false;
}

class UiWindowTest : public ::testing::Test {
 protected:
  // Runs after every frame that `frames` and `advance` run: where a test
  // that owns data reads the messages the UI sent.
  virtual void after_frame() {}

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      app->update();
      after_frame();
    }
  }
  // Time stands still until `advance`, so delays and animations are exact.
  void freeze() {
    app->world().insert_resource(
        ecs::TimeUpdateStrategy::manual_duration(std::chrono::nanoseconds(0)));
  }
  // One frame that advances time by `d`, then time stands still again.
  void advance(std::chrono::nanoseconds d) {
    app->world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(d));
    app->update();
    after_frame();
    freeze();
  }

  // xdotool with `args` on the display; "ok" and a newline when it
  // succeeded, else empty.
  std::string xdo(const std::string& args) {
    return run_with_display(xvfb.display(), "xdotool " + args + " && echo ok");
  }
  // A click at `p` in the primary window `wid`, then frames to react.
  void click_at(ui::Vec2 p, int button = 1) {
    ASSERT_NE(xdo("mousemove --window " + wid + " " + std::to_string(int(p.x)) + " " +
                  std::to_string(int(p.y)) + " click " + std::to_string(button)),
              "");
    frames(4);
  }

  // A node's laid-out box in logical pixels of the window.
  ui::Rect box(ecs::Entity e) {
    const auto& cn = *app->world().get<ui::ComputedNode>(e);
    return ui::Rect::from_center_size(app->world().get<ui::UiGlobalTransform>(e)->translation(),
                                      cn.size);
  }
  static Picture picture(const window::Image& i) { return {i.width, i.height, i.rgba}; }
  // The pixels of a box, `inset` pixels in from its edges.
  static RegionStats region(const Picture& p, ui::Rect r, float inset = 0) {
    return test_support::region(p, int(r.min.x + inset), int(r.min.y + inset), int(r.max.x - inset),
                                int(r.max.y - inset));
  }

  Xvfb xvfb;
  std::optional<ecs::App> app;
  ecs::Entity primary{};
  std::string wid;  // the primary window's native id, for xdotool
};

}  // namespace test_support
