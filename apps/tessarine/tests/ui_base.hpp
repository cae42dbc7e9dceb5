// What every world test of the window's parts starts from: the design
// system and the UI schedule without the system font lookup, and the
// window's primary window.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// One key pressed and released on the window, as the window system reports
// a tap: the release carries no text.
inline void tap_key(ecs::World& world, ecs::Entity window_entity, window::KeyCode code, window::Key logical,
                    std::optional<std::string> text = std::nullopt) {
  window::KeyboardInput press;
  press.key_code = code;
  press.logical_key = std::move(logical);
  press.text = std::move(text);
  press.window = window_entity;
  world.write_message(press);
  press.state = window::ButtonState::Released;
  press.text.reset();
  world.write_message(press);
}

// The entities that carry the marker M.
template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.template query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}
// The one entity that carries M; a failure, and null, when there is not
// exactly one.
template <class M>
ecs::Entity single(ecs::World& world) {
  const auto all = marked<M>(world);
  EXPECT_EQ(all.size(), 1U);
  return all.empty() ? ecs::Entity::null() : all.front();
}

}  // namespace ui_base
