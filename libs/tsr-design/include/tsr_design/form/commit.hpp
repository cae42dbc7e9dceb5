// Field commit: typed text becomes an edit of the form's object only on
// Return, an arrow step, the undo keys, focus loss or when another part of
// the application asks for the pending edit; nothing is sent while typing.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/props/value.hpp"
#include "ui/editable.hpp"
#include "window/input.hpp"

namespace tsr_design::form {

// The text fields Tab has just left after applying their keystrokes; form
// rebuilding commits them, `commit_fields` leaves them alone and empties
// the list at the end of each run.
struct TabBlurs {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::TabBlurs";
  std::vector<ecs::Entity> fields{};
  bool contains(ecs::Entity e) const;
};

// What committing `text` sends: nothing (outer none), or the value, which
// is itself absent for an emptied text field.
using FieldResult = std::optional<std::optional<tsr_model::props::PropValue>>;
FieldResult field_edit(const FieldCtl& field, std::string_view text, const spec::FormValues& values);

// Puts the field back to the text of its shown value, dropping its queued
// keystrokes.
void reset_field(ecs::World& world, ecs::Entity entity);
// Commits one field with `scope`: one `FormEdit`, or a reset when there is
// nothing to send. Nothing for an entity that is no form text field.
void commit_field(ecs::World& world, std::optional<spec::FormScope> scope, ecs::Entity entity);

// Whether an open menu popover with items (or the "popover-key" hold)
// takes the keyboard this frame.
bool popover_owns_keys(const ecs::World& world);

struct CommitState {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::CommitState";
  ecs::MessageCursor<window::KeyboardInput> keys{};
  std::optional<ecs::Entity> field{};
  std::optional<spec::FormScope> scope{};
};
// The system: Return, arrow steps, the undo keys, Escape and focus loss.
void commit_fields(ecs::World& world, ecs::Local<CommitState> state);

// The edit the focused field's text would make, without changing anything.
struct PendingField {
  const ecs::World& world;
  std::optional<spec::FormEdit> edit() const;
  std::optional<ecs::Entity> focused() const;
};
// Takes the focused field's pending edit out of it: resets the field and
// clears the focus.
std::optional<spec::FormEdit> take_focused_edit(ecs::World& world);

}  // namespace tsr_design::form
