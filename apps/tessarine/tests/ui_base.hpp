// What every world test of the window's parts starts from: the design
// system and the UI schedule without the system font lookup, and the
// window's primary window.
#pragma once

#include <optional>

#include "ecs/app.hpp"
#include "ecs/plugins.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace ui_base {

inline void add_ui(ecs::App& app) {
  app.world().insert_resource(tsr_design::tokens::SystemUiLookup{
      [] { return std::optional<tsr_design::tokens::SystemUiFamily>(); }});
  app.add_plugins(ecs::TimePlugin{});
  app.add_plugins(window::InputPlugin{});
  tsr_app_commands::command::add_messages(app);
  app.add_plugins(tsr_design::TsrDesignPlugin{});
  app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
}

// A primary window `width` × 800 logical pixels, at `scale` when not 1.
inline ecs::Entity spawn_primary(ecs::App& app, float width, float scale = 1) {
  window::Window w;
  w.resolution = window::WindowResolution::logical(width, 800);
  if (scale != 1) w.resolution.set_scale_factor_override(scale);
  return app.world().spawn(w, window::PrimaryWindow{});
}

}  // namespace ui_base
