#include "ui/focus.hpp"

#include "ui/picking.hpp"
#include "window/window.hpp"

namespace ui {

ecs::Entity focus_target(ecs::World& world, ecs::Entity event_window) {
  if (auto* focus = world.get_resource<InputFocus>(); focus && focus->entity) {
    if (world.is_alive(*focus->entity)) return *focus->entity;
    focus->clear();
  }
  if (const auto primary = window::resolve(world, window::WindowRef::primary_window())) return *primary;
  return event_window;
}

void acquire_focus_on_press(ecs::World& world, ecs::Entity node, ecs::Entity window) {
  if (!world.is_alive(node)) return;
  if (!world.trigger_targets(AcquireFocus{window}, node)) return;  // an observer kept the focus
  if (!world.is_alive(node)) return;
  // A press on the window itself (no node there) leaves nothing focused.
  if (world.has<window::Window>(node))
    world.init_resource<InputFocus>().clear();
  else
    world.init_resource<InputFocus>().set(node);
}

namespace {

struct DispatchCursors {
  static constexpr const char* ecs_type_name = "ui::FocusedInputCursors";
  ecs::MessageCursor<window::KeyboardInput> keys;
  ecs::MessageCursor<window::MouseWheel> wheel;
};

}  // namespace

void dispatch_keyboard_input(ecs::World& world) {
  auto& c = world.init_resource<DispatchCursors>();
  auto cursor = c.keys;
  dispatch_focused_input<window::KeyboardInput>(world, cursor);
  world.init_resource<DispatchCursors>().keys = cursor;
}

void dispatch_mouse_wheel(ecs::World& world) {
  auto& c = world.init_resource<DispatchCursors>();
  auto cursor = c.wheel;
  dispatch_focused_input<window::MouseWheel>(world, cursor);
  world.init_resource<DispatchCursors>().wheel = cursor;
}

void InputFocusPlugin::build(ecs::App& app) {
  app.init_resource<InputFocus>();
  app.configure_sets(ecs::PreUpdate, ecs::SetConfigs(InputFocusSystems::dispatch()).after(PickingSystems::last()));
}

void InputDispatchPlugin::build(ecs::App& app) {
  app.init_resource<InputFocus>();
  app.configure_sets(ecs::PreUpdate, ecs::SetConfigs(InputFocusSystems::dispatch()).after(PickingSystems::last()));
  app.add_systems(ecs::PreUpdate, ecs::chain(ecs::system("ui::dispatch_keyboard_input", dispatch_keyboard_input),
                                             ecs::system("ui::dispatch_mouse_wheel", dispatch_mouse_wheel))
                                      .in_set(InputFocusSystems::dispatch()));
}

}  // namespace ui
