// Every keyboard shortcut of the application as one ordered table, and the
// matcher that turns key presses into `Command` messages when no text
// field, editor or popover has a better claim on the key. Menus, tooltips
// and the palette take their chord labels from the same table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/keyboard.hpp"
#include "window/input.hpp"

namespace tessarine::actions::shortcuts {

using tsr_app_commands::command::Command;

// When the matcher may fire a row.
enum class ShortcutGroup : std::uint8_t {
  Global = 0,         // always
  OutsideEditor = 1,  // unless the text editor or the find field owns the keyboard
  OutsideFields = 2,  // unless an input field holds the focus
  History = 3,        // unless an input field holds the focus (it reverts its own typing)
  Editing = 4,        // never: labels, native key equivalents and replayed chords
};

// One table row, copied out of the table by value.
struct Shortcut {
  Command command;
  bool cmd = false;    // Command; Control on other platforms
  bool shift = false;
  bool alt = false;
  bool ctrl = false;   // the Control key on macOS; never set in the other table
  window::KeyCode key = window::KeyCode::Unidentified;
  ShortcutGroup group = ShortcutGroup::Global;

  // "⇧⌘S" on macOS, "Ctrl+Shift+S" elsewhere.
  std::string label(bool is_mac) const;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The table of the platform (73 rows on macOS, 70 elsewhere), built fresh.
std::vector<Shortcut> table(bool is_mac);
// The first row whose command (payload included) equals `command`.
std::optional<Shortcut> shortcut_of(const Command& command, bool is_mac);
// The macOS and other-platform names of a key; "?" for keys the table
// does not use.
std::pair<std::string, std::string> key_name(window::KeyCode key);

// Who owns the keyboard this frame.
struct KeyOwnership {
  bool editor_owns_keys = false;
  bool arrow_routing = false;
  bool field_focus = false;
  bool caret_in_task_or_toggle = false;
  friend bool operator==(const KeyOwnership&, const KeyOwnership&) = default;
};

// The ownership facts read from the world.
KeyOwnership key_ownership(const ecs::World& world);

// The command one key press fires, if any. `super_held`: a Super (Meta)
// key is down, which on Linux fills no modifier bit.
std::optional<Command> match(const std::vector<Shortcut>& rows, const KeyOwnership& owner,
                             const tsr_design::keyboard::KeyedEvent& press, bool is_mac,
                             bool super_held);

// The matcher's system-local state: its cursor and the table, built on the
// first run.
struct MatcherState {
  ecs::MessageCursor<window::KeyboardInput> cursor;
  std::optional<std::vector<Shortcut>> rows;
};

// The matcher system: first of the command chain in the Commands phase.
void shortcuts(ecs::World& world, ecs::Local<MatcherState> state);

}  // namespace tessarine::actions::shortcuts
