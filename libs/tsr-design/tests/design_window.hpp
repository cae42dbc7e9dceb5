// What the windowed design tests share: an app with the design plugin in a
// real SDL window under Xvfb, and the primary window's native id for
// xdotool.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "test_support/display.hpp"
#include "tsr_design/plugin.hpp"
#include "ui/picking.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace design_test {

// Starts the display and opens `app` with a window of `title` and logical
// size `width` x `height`. `extra` adds plugins between picking and the
// design plugin. False when the test was skipped or failed (no xdotool, no
// presenting Vulkan device); the caller's SetUp then returns.
inline bool open_design_window(test_support::Xvfb& xvfb, std::optional<ecs::App>& app, const std::string& title,
                               float width, float height, const std::function<void(ecs::App&)>& extra = {}) {
  if (!test_support::start_sdl_display(xvfb, 1024, 768)) return false;
  if (test_support::run_with_display(xvfb.display(), "command -v xdotool").empty()) {
    [&] {
      if (test_support::under_ci()) FAIL() << "xdotool is not installed";
      GTEST_SKIP() << "xdotool is not installed";
    }();
    return false;
  }
  app.emplace();
  app->add_plugins(ecs::RenderPlugin{});
  app->add_plugins(ecs::TimePlugin{});
  window::Window desc;
  desc.title = title;
  desc.resolution = window::WindowResolution::logical(width, height);
  window::WindowPlugin wp;
  wp.primary_window = desc;
  app->add_plugins(wp);
  app->add_plugins(window::SdlWindowPlugin{});
  app->add_plugins(ui::UiPlugin{});
  app->add_plugins(ui::PickingPlugin{});
  if (extra) extra(*app);
  app->add_plugins(tsr_design::TsrDesignPlugin{});
  if (!app->world().get_resource<window::RenderDevice>()) {
    [&] {
      if (test_support::under_ci()) FAIL() << "no Vulkan device that presents";
      GTEST_SKIP() << "no Vulkan device that presents";
    }();
    return false;
  }
  return true;
}

// The primary window's entity into `primary` and its native id as text;
// empty when the window has none.
inline std::string primary_window_id(ecs::World& w, ecs::Entity& primary) {
  for (ecs::Entity e : w.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
  const auto id = window::native_id(w, primary);
  return id ? std::to_string(*id) : std::string();
}

}  // namespace design_test
