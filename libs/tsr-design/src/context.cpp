// Context menus.
#include "tsr_design/context.hpp"

#include <algorithm>

#include "tsr_design/popover.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tsr_design::context {

// The secondary button always counts; the primary button counts only while either Control key is
// down. Without a `KeyCodeInput` resource a primary press is never a context press.
bool is_context_press(const ecs::World& world, ui::PointerButton button) {
  if (button == ui::PointerButton::Secondary) return true;
  if (button != ui::PointerButton::Primary) return false;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys && (keys->pressed(window::KeyCode::ControlLeft) || keys->pressed(window::KeyCode::ControlRight));
}

// The flag goes up before the popover check, so `keep_focus` acts even on a press that an open
// popover keeps from opening a menu.
void note_press(ecs::Trigger<ui::Pointer<ui::Press>>& trigger, ecs::World& world) {
  if (!is_context_press(world, trigger->event.button)) return;
  world.init_resource<ContextPressing>().value = true;
  // A release in the same frame as the press is dispatched before
  // `context_presses` runs: the press must already click nothing then.
  if (const auto* s = world.get_resource<popover::PopoverState>(); s && (s->has_popover() || s->held("popover-close")))
    return;
  if (auto* pressed = world.get_resource<ui::PressedNodes>())
    if (auto* record = pressed->get(trigger->pointer_id, trigger->event.button)) record->nodes.clear();
}

// Stops a focus request from bubbling further while a context press is flagged.
void keep_focus(ecs::Trigger<ui::AcquireFocus>& trigger, ecs::World& world) {
  if (const auto* p = world.get_resource<ContextPressing>(); p && p->value) trigger.propagate(false);
}

void context_presses(ecs::World& world, ecs::Local<ecs::MessageCursor<ui::Pointer<ui::Press>>> cursor) {
  // Lowered before the early return below, so that focus requests pass again even when no press
  // was read.
  world.init_resource<ContextPressing>().value = false;
  std::vector<ui::Pointer<ui::Press>> presses;
  if (auto* q = world.messages<ui::Pointer<ui::Press>>())
    cursor->read(*q, [&](const ui::Pointer<ui::Press>& p) { presses.push_back(p); });
  if (presses.empty()) return;
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primaries.push_back(e);
  std::vector<ui::PointerId> clicked;
  for (const auto& p : presses) {
    if (!is_context_press(world, p.event.button)) continue;
    if (const auto* s = world.get_resource<popover::PopoverState>(); s && (s->has_popover() || s->held("popover-close")))
      continue;
    const ecs::Entity at = p.pointer_location.target;
    // A window as target passes only if it is the one primary window; a target that is no window
    // passes only when no primary window exists.
    if (world.is_alive(at) && world.has<window::Window>(at)) {
      if (primaries.size() != 1 || primaries[0] != at) continue;
    } else if (!primaries.empty()) {
      continue;
    }
    // Releasing the button then clicks and drags nothing.
    if (auto pressed = world.resource_mut<ui::PressedNodes>())
      if (auto* record = (*pressed)->get(p.pointer_id, p.event.button)) record->nodes.clear();
    // One click per pointer and run: if a pointer sent two context presses, both records are
    // cleared but only the first opens a menu.
    if (std::ranges::find(clicked, p.pointer_id) != clicked.end()) continue;
    clicked.push_back(p.pointer_id);
    if (auto s = world.resource_mut<popover::PopoverState>()) (*s)->hold("context-press", true);
    world.write_message(ContextClick{p.hit, {p.pointer_location.position.x, p.pointer_location.position.y}});
  }
}

void open_context_menus(ecs::World& world, ecs::Local<ecs::MessageCursor<ContextClick>> cursor) {
  std::vector<ContextClick> clicks;
  if (auto* q = world.messages<ContextClick>()) cursor->read(*q, [&](const ContextClick& c) { clicks.push_back(c); });
  for (const ContextClick& c : clicks) {
    // Climbs from the clicked entity to the nearest `ContextMenu`. An empty menu opens nothing yet
    // still ends the climb, so it shields its node from the menus of ancestors.
    for (std::optional<ecs::Entity> e = c.target; e && world.is_alive(*e); e = world.parent(*e))
      if (const auto* menu = world.get<ContextMenu>(*e)) {
        if (!menu->items.empty()) world.write_message(popover::OpenMenuAt{menu->items, c.position, std::nullopt});
        break;
      }
  }
}

}  // namespace tsr_design::context
