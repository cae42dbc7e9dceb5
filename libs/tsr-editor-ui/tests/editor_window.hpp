// What the windowed editor tests share: an app with the design and editor
// plugins in a real SDL window under Xvfb, with a UI camera and time moved
// only by hand.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"
#include "test_support/display.hpp"
#include "test_support/ui_window.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace editor_test {

// Starts the display and opens `app` with a window of `title` and logical
// size `width` x `height`. False when the test was skipped or failed (no
// presenting Vulkan device); the caller's SetUp then returns.
inline bool open_editor_window(test_support::Xvfb& xvfb, std::optional<ecs::App>& app, const std::string& title,
                               float width, float height) {
  if (!test_support::start_sdl_display(xvfb, 1280, 1024)) return false;
  app.emplace();
  test_support::add_ui_window(*app, title, width, height);
  app->add_plugins(tsr_design::TsrDesignPlugin{});
  app->add_plugins(tsr_editor_ui::EditorUiPlugin{});
  if (!test_support::require_presenting_device(*app)) return false;
  app->world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::nanoseconds(0)));
  app->world().spawn(window::Camera{}, ui::IsDefaultUiCamera{});
  return true;
}

// A colour as 8-bit RGBA, opaque, for region checks.
inline std::array<int, 4> rgba(ui::Color c) {
  return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f), 255};
}

}  // namespace editor_test
