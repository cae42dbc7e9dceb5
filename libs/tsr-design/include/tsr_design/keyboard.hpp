// Keys as the interface reads them: every key event of a frame paired with
// the modifiers held at that very moment, a focused-input dispatcher that
// shows observers those modifiers, and the editing keys that text fields
// get on top of the text widget's own (paragraph moves, scrolling without
// moving the caret, and on macOS the Emacs-style Control letters with the
// kill buffer).
//
// The key profile (`window::KeyProfile`) decides how physical keys fill
// `Modifiers`: on Linux Control fills the Command bits and Alt the Option
// bits, so the Control-letter table and `control_arrow` never fire there;
// on macOS each key has its own pair of bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tsr_design::keyboard {

// One bit per physical modifier key: 0/1 left/right Control, 2/3 Shift,
// 4/5 Option (Alt), 6/7 Command.
struct Modifiers {
  std::uint8_t bits = 0;

  bool control() const { return (bits & 0x03) != 0; }
  bool shift() const { return (bits & 0x0C) != 0; }
  bool alt() const { return (bits & 0x30) != 0; }
  bool command() const { return bits > 63; }
  // Neither Option nor Command held; Control and Shift allowed.
  bool allows_list_navigation() const { return !alt() && !command(); }

  // The bit a physical key fills under the profile, none for other keys.
  static std::optional<std::uint8_t> bit_of(window::KeyCode code, bool is_mac);
  // The eight modifier keys held in `keys`.
  static Modifiers held(const window::KeyCodeInput& keys, bool is_mac);
  // Sets or clears the bit of the event's key when it is a modifier.
  void record(const window::KeyboardInput& event, bool pressed, bool is_mac);
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One key event with the modifiers in force when it happened.
struct KeyedEvent {
  window::KeyboardInput event;
  Modifiers modifiers;
};

// Pairs a frame's key events (arrival order) with their modifiers, working
// back from the modifiers held at the end of the frame (`now`).
std::vector<KeyedEvent> key_events(const std::vector<window::KeyboardInput>& events, Modifiers now, bool is_mac);
// The same, presses only (auto-repeats included).
std::vector<KeyedEvent> key_presses(const std::vector<window::KeyboardInput>& events, Modifiers now, bool is_mac);

// Whether the profile of the world is macOS (`window::KeyProfile`).
bool is_mac(const ecs::World& world);
// The modifiers held now under the world's profile.
Modifiers held(const ecs::World& world);

// The key presses of this frame for a reader with its own cursor.
std::vector<KeyedEvent> read_presses(ecs::World& world, ecs::MessageCursor<window::KeyboardInput>& cursor);

// Whether the event is that letter: by a one-letter logical key, by the
// control character Control and the letter produce, else by the physical key.
bool matches_letter(const window::KeyboardInput& event, char letter, window::KeyCode code);

// Control-P as ArrowUp and Control-N as ArrowDown when Control alone is held.
std::optional<window::Key> control_arrow(Modifiers modifiers, const window::KeyboardInput& event);

// Delivers each key event of the frame to the focused entity (bubbling),
// with the pressed-key states set to that event's modifiers for the time
// of its delivery and put back afterwards. Scheduled in place of the UI
// layer's keyboard dispatch.
void dispatch_keyboard_input(ecs::World& world);

// The text last killed; each kill replaces it, yanking leaves it.
struct TextKillBuffer {
  static constexpr const char* ecs_type_name = "tsr_design::keyboard::TextKillBuffer";
  std::string text;
};

// The editing commands the text widget has no edit of its own for.
enum class MacEdit : std::uint8_t {
  ParagraphBackward = 0,
  ParagraphForward = 1,
  CenterCaret = 2,
  KillToParagraphEnd = 3,
  OpenLine = 4,
  Transpose = 5,
};

// Brings the field up to date with its queued edits, then performs `kind`
// on it directly (kinds 0 and 1 extend the selection with `extend`).
// Waits (does nothing) while a paste still needs the clipboard or an input
// method composes.
void apply_mac_edit(ecs::World& world, ecs::Entity field, MacEdit kind, bool extend);

// Applies the field's queued edits now (every typed character accepted),
// so that its text is complete; false while a paste waits for the
// clipboard (it and what follows stay queued).
bool apply_queued_edits(ecs::World& world, ecs::Entity field);
// Drops the field's queued edits, typed text and pastes alike.
void drop_queued_edits(ecs::World& world, ecs::Entity field);

// The key observer of one text field: the profile's editing keys.
void text_shortcuts(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world);
// Global observer on new text fields: attaches `text_shortcuts`.
void install_text_shortcuts(ecs::Trigger<ecs::OnAdd<ui::EditableText>>& trigger, ecs::World& world);

// What a key observer did about the text widget's own edit for a key it
// took: drop it, or replace it; applied once the widget queued its edits.
struct EngineEditFixups {
  static constexpr const char* ecs_type_name = "tsr_design::keyboard::EngineEditFixups";
  struct Fixup {
    ecs::Entity field;
    ui::TextEdit expected;
    std::optional<ui::TextEdit> replacement;
    // Scroll the field to its top (-1) or bottom (+1) when the edit is found.
    int scroll = 0;
  };
  std::vector<Fixup> fixups;
};
// PreUpdate, right after the widget queues its key edits.
void fix_engine_edits(ecs::World& world);

}  // namespace tsr_design::keyboard
