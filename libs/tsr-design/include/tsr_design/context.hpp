// Context menus: a node carrying `ContextMenu` (or lying inside one) opens
// its menu at the pointer on a secondary click or a primary click with a
// Control key held. That press is no ordinary click: it moves no focus,
// clicks and drags nothing on release, and holds "context-press" for the
// frame so that other panels leave it alone.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/menu.hpp"
#include "ui/focus.hpp"
#include "ui/picking.hpp"

namespace tsr_design::context {

// An empty list hides the menus of the node's ancestors too.
struct ContextMenu {
  static constexpr std::string_view ecs_type_name = "tsr_design::context::ContextMenu";
  std::vector<popover::MenuItem> items{};
};
struct ContextClick {
  static constexpr std::string_view ecs_type_name = "tsr_design::context::ContextClick";
  ecs::Entity target{};
  std::array<float, 2> position{};
  friend bool operator==(const ContextClick&, const ContextClick&) = default;
};
// True while this frame's pointer dispatch handles a context press.
struct ContextPressing {
  static constexpr std::string_view ecs_type_name = "tsr_design::context::ContextPressing";
  bool value = false;
};

// Whether a press of `button` is a context press with the keys held now.
bool is_context_press(const ecs::World& world, ui::PointerButton button);

void note_press(ecs::Trigger<ui::Pointer<ui::Press>>& trigger, ecs::World& world);
void keep_focus(ecs::Trigger<ui::AcquireFocus>& trigger, ecs::World& world);
void context_presses(ecs::World& world, ecs::Local<ecs::MessageCursor<ui::Pointer<ui::Press>>> cursor);
void open_context_menus(ecs::World& world, ecs::Local<ecs::MessageCursor<ContextClick>> cursor);

}  // namespace tsr_design::context
