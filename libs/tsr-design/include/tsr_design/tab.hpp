// Tab order between text fields: Tab and Shift-Tab move the focus through
// the editable text fields of the nearest Tab scope (a popover panel, else
// a form), in tree order, wrapping at both ends. The field left is brought
// up to date and listed for commit; the field reached gets its text
// selected and is scrolled into view after layout.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/field.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tsr_design::tab {

// The root of a Tab scope; popover panels carry it.
struct TabScope {
  static constexpr std::string_view ecs_type_name = "tsr_design::tab::TabScope";
};
// A field carrying it, or inside a node carrying it, keeps Tab: multi-line
// fields type a tab character.
struct TabIndent {
  static constexpr std::string_view ecs_type_name = "tsr_design::tab::TabIndent";
};
// On the field Tab focused, until it has been scrolled into view.
struct RevealTabField {
  static constexpr std::string_view ecs_type_name = "tsr_design::tab::RevealTabField";
};

// The order rules over one world.
struct TabFields {
  ecs::World& world;
  // The nearest ancestor (the entity excluded) with `TabScope`, else the
  // nearest with a `Form`.
  std::optional<ecs::Entity> scope(ecs::Entity e) const;
  bool indents(ecs::Entity e) const;
  // A writable text field that is shown and enabled with all its ancestors
  // (a slider's entry field may itself have display none).
  bool editable(ecs::Entity e) const;
  // The Tab stops of the entity's scope, in tree order.
  std::vector<ecs::Entity> order(ecs::Entity e) const;
  // The first field of `root` (none: outside every form) bound to `key`.
  std::optional<ecs::Entity> rebuilt_field(std::optional<ecs::Entity> root, const form::field::FieldId& key) const;

 private:
  bool shown_and_enabled(ecs::Entity e, bool self) const;
};

// The key observer every text input gets.
void on_tab(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world);
// PostUpdate after layout: scrolls the field Tab reached into view.
void reveal_tab_field(ecs::World& world);
std::vector<ecs::Entity> tab_order(ecs::World& world, ecs::Entity e);

}  // namespace tsr_design::tab
