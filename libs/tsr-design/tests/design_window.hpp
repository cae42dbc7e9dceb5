// What the windowed design tests share: an app with the design plugin in a
// real SDL window under Xvfb, the primary window's native id for xdotool,
// the fixture that holds them, and the page the form tests lay out on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "test_support/display.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/picking.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"
#include "window_app.hpp"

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
  test_support::add_ui_window(*app, title, width, height);
  app->add_plugins(ui::PickingPlugin{});
  if (extra) extra(*app);
  app->add_plugins(tsr_design::TsrDesignPlugin{});
  return test_support::require_presenting_device(*app);
}

// The primary window's entity into `primary` and its native id as text;
// empty when the window has none.
inline std::string primary_window_id(ecs::World& w, ecs::Entity& primary) {
  for (ecs::Entity e : w.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primary = e;
  const auto id = window::native_id(w, primary);
  return id ? std::to_string(*id) : std::string();
}

// A design window for one test, closed with its device's validation checked.
class DesignWindowTest : public test_support::UiWindowTest {
 protected:
  // As `open_design_window`: false when the test was skipped or failed.
  bool open(const std::string& title, float width, float height,
            const std::function<void(ecs::App&)>& extra = {}) {
    return open_design_window(xvfb, app, title, width, height, extra);
  }
  // The primary window into `primary` and `wid`. False, and the test
  // failed, when it has no native id; the caller's SetUp then returns.
  bool find_window() {
    wid = primary_window_id(app->world(), primary);
    if (wid.empty()) {
      [] { FAIL() << "the primary window has no native id"; }();
      return false;
    }
    return true;
  }
  void TearDown() override { ui_test::close_app(app); }
};

// The form tests' page: a UI camera, the page padded by 20 px, and a column
// panel `width` wide at its top left, where the form goes.
inline ecs::Entity spawn_form_panel(ecs::World& w, float width) {
  w.spawn(window::Camera{}, ui::IsDefaultUiCamera{});
  ui::Node page_node;
  page_node.width = ui::Val::percent(100);
  page_node.height = ui::Val::percent(100);
  page_node.padding = ui::UiRect::all(ui::Val::px(20));
  const ecs::Entity page = w.spawn(page_node, tsr_design::tokens::Bg{2});
  ui::Node panel_node;
  panel_node.width = ui::Val::px(width);
  panel_node.flex_direction = ui::FlexDirection::Column;
  panel_node.align_self = ui::Align::FlexStart;
  return w.spawn(panel_node, tsr_design::tokens::Bg{4}, ecs::ChildOf{page});
}

}  // namespace design_test
