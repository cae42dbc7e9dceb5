#pragma once
// The link bar: its row of nodes, its message, the keys of its URL field
// and what it shows for a selection.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_editor_ui/table.hpp"

namespace tessarine::editor::link {

enum class LinkEdit : std::uint8_t { Apply, Remove, Cancel };
std::ostream& operator<<(std::ostream& os, LinkEdit edit);

// What a key on the URL field sends: Enter applies and Escape cancels
// (both stop there, so the editor never sees them); releases, keys during
// an input-method composition and every other key send nothing.
std::optional<LinkEdit> field_key(std::string_view logical_key, bool pressed, bool composing);

// The URL the field opens with: the link covering the whole selection when
// it lies in one block, else empty.
std::string covering_url(const tsr_blocks::Editor& editor);
// Whether some link overlaps the selection (the Remove button's state).
bool overlaps_link(const tsr_blocks::Editor& editor);

// The URL an Apply stores: the field's text trimmed; none when nothing is
// left (the bar then says "Enter a link URL" and stays open).
std::optional<std::string> applied_url(std::string_view field_text);
inline constexpr const char* kEmptyUrlStatus = "Enter a link URL";

// What the bar edits: a range, the URL of the link covering it, and
// whether any link touches it.
struct Target {
  tsr_blocks::Position start, end;
  std::optional<std::string> url;
  bool touches = false;
  friend bool operator==(const Target&, const Target&) = default;
};
// The selection, or without one the link under the caret (its end
// included); none with neither.
std::optional<Target> target(const tsr_blocks::Editor& editor);

// The bar's edit under way: its target, and the session, revision and
// caret it was opened at (any change closes the bar); for a table cell
// being edited, the view and the cell's selection then (the target lies
// in the cell's own text).
struct Editing {
  Target target;
  std::optional<std::pair<ecs::Entity, tsr_editor_ui::table::CellSelection>> cell;
  std::uint64_t session = 0;
  std::uint64_t revision = 0;
  tsr_blocks::Position caret;
};
struct EditState {
  std::optional<Editing> editing;
  ecs::MessageCursor<LinkEdit> edits;
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
};
// Opens the bar on an `InlineLink` command, applies, removes or cancels on
// its buttons and keys, and closes it when the text moves on.
void edit(ecs::World& world, ecs::Local<EditState> state);

// On the bar's row: the nodes the bar's system fills, focuses and enables.
struct LinkBar {
  static constexpr const char* ecs_type_name = "tessarine::editor::link::LinkBar";
  ecs::Entity field{};
  ecs::Entity remove{};
};

// Spawns the bar's row under `parent`, hidden (display none): the "URL"
// label, the URL field in its box, then "Remove", "Cancel" and "Apply".
// Enter and Escape on the field send `Apply` and `Cancel` and go no
// further. Returns the row.
ecs::Entity mount(ecs::World& world, ecs::Entity parent);

}  // namespace tessarine::editor::link
