// The collection controls: the list (numbered read-only entries that
// reorder by dragging), the stack (collapsible item cards with their own
// rows, menus and remove buttons), the add button that opens a picker of
// grouped choices, and the curve preview. They change no values: every
// change leaves as an action, a nested row's edit, a picker or menu
// request, a `Reordered` message or a change of the form's fold state.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_design::form::controls::collections {

void spawn_list(ecs::World& world, ecs::Entity parent, std::uint64_t reorder, std::span<const spec::ListItem> items,
                spec::FormTypography typography, const std::optional<spec::EmptyAction>& empty);
void spawn_stack(ecs::World& world, ecs::Entity parent, const field::FieldId& key, const spec::StackSpec& stack,
                 const spec::FoldState& folds, spec::FormTypography typography);
ecs::Entity spawn_add_picker(ecs::World& world, ecs::Entity parent, const spec::AddPicker& add,
                             spec::FormTypography typography);
void spawn_curve(ecs::World& world, ecs::Entity parent, std::span<const float> points);

// A stack item's fold key: the prefix (else the row's key), "/" and its id.
std::string fold_key(const field::FieldId& key, const spec::StackSpec& stack, const spec::StackItem& item);
// Where a curve value sits, px from the top of the 56 px graph.
float curve_y(float v);
// Where sample i of n sits, px from the left of the 168 px graph.
float curve_x(std::size_t i, std::size_t n);

}  // namespace tsr_design::form::controls::collections
