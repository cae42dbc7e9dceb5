// The shortcut table, its labels and the matcher in a headless world: key
// messages go in, the commands the matcher writes come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "tessarine/engine/presenting.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace {

using namespace tessarine::actions::shortcuts;
using shell_test::ShellApp;
using Kind = Command::Kind;
using window::KeyCode;

// The counts pin both tables, so adding or removing a row means updating this test: 70 rows with
// the Ctrl labels and 73 with the macOS labels. The flag that picks the table is also the one
// passed to `shortcut_of` and `label`, and the two must agree for a row to read correctly.
TEST(ShortcutTable, RowsAndLabels) {
  EXPECT_EQ(table(false).size(), 70u);
  EXPECT_EQ(table(true).size(), 73u);
  struct Case {
    Command command;
    const char* other;
    const char* mac;
  };
  // Each row gives one command with its label in both tables. An empty macOS label stands for a
  // command without a row there: MainMenu has F10 in the first table and nothing in the second.
  const Case cases[] = {
      {Kind::OpenPalette, "Ctrl+Shift+P", "\u21E7\u2318P"},
      {Kind::PlayCurrent, "Ctrl+P", "\u2325\u2318\u21A9"},
      {Kind::ZoomOut, "Ctrl+-", "\u2318\u2212"},
      {Kind::ZoomIn, "Ctrl+=", "\u2318="},
      {Kind::H1, "Ctrl+Alt+Shift+1", "\u2303\u23251"},
      {Kind::MainMenu, "F10", ""},
      {Kind::SaveAs, "Ctrl+Shift+S", "\u21E7\u2318S"},
      {Command::Order(tsr_model::arrange::ZMove::Front), "Ctrl+Alt+Shift+Up", "\u2325\u21E7\u2318\u2191"},
      {Command::ShowPane(tsr_document_session::Pane::Slide), "Ctrl+2", "\u23182"},
      {Kind::PresentStep, "Ctrl+Enter", "\u2318\u21A9"},
  };
  for (const auto& c : cases) {
    const auto other = shortcut_of(c.command, false);
    ASSERT_TRUE(other) << c.other;
    EXPECT_EQ(other->label(false), c.other);
    const auto mac = shortcut_of(c.command, true);
    // A missing macOS row becomes an empty string here, so one comparison covers both the labelled
    // commands and the absent one.
    EXPECT_EQ(mac ? mac->label(true) : std::string(), c.mac) << c.other;
  }
  // Order commands compare by their payload too. If lookup looked only at the kind, the Front row
  // could be answered with the Forward row.
  EXPECT_FALSE(shortcut_of(Command::Order(tsr_model::arrange::ZMove::Front), false)->command ==
               Command::Order(tsr_model::arrange::ZMove::Forward));
  EXPECT_FALSE(shortcut_of(Kind::Underline, false)) << "a command without a row";
  // Both minus keys read the same on macOS.
  const auto rows = table(true);
  // These indices are positions in the table, so a row inserted or removed ahead of them moves the
  // pair and this line has to follow.
  EXPECT_EQ(rows[56].label(true), rows[57].label(true));
  // Built by hand because no table row uses KeyH. A key the name table lacks reads as "?", which
  // gives "Ctrl+?" with the modifier still spelled out.
  Shortcut unused{Kind::None, true, false, false, false, KeyCode::KeyH, ShortcutGroup::Global};
  EXPECT_EQ(unused.label(false), "Ctrl+?");
  EXPECT_EQ(key_name(KeyCode::Digit8), (std::pair<std::string, std::string>{"?", "?"}));
  EXPECT_EQ(key_name(KeyCode::KeyU).second, "?");
  EXPECT_EQ(key_name(KeyCode::KeyK).second, "K");
}

// Presses the keys in order and releases them in reverse; the commands
// the frame produced.
std::vector<Command> chord(ShellApp& a, std::vector<KeyCode> keys, bool repeat = false) {
  // The cursor is new for each call, so the read that follows it moves past earlier messages, and
  // only commands from this chord's press frame are returned.
  ecs::MessageCursor<Command> cursor;
  // Skip what is already queued.
  cursor.read(*a.world().messages<Command>(), [](const Command&) {});
  // All presses go into a single frame, modifiers first as the caller lists them. The matcher
  // therefore has to apply messages in order within the frame: Ctrl, Shift, then S gives SaveAs.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    window::KeyboardInput e;
    e.key_code = keys[i];
    // Only the last key carries the repeat flag; the modifiers before it count as ordinary
    // presses.
    e.repeat = repeat && i + 1 == keys.size();
    a.world().write_message(e);
  }
  a.step();
  std::vector<Command> out;
  cursor.read(*a.world().messages<Command>(), [&](const Command& c) { out.push_back(c); });
  // Releasing takes a second frame, after the commands have been collected. Without it the
  // modifiers would stay held and the next chord on the same app would match with extra ones.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    window::KeyboardInput e;
    e.key_code = *it;
    e.state = window::ButtonState::Released;
    a.world().write_message(e);
  }
  a.step();
  return out;
}

std::vector<Command> one(Kind k) { return {Command(k)}; }

// One app serves all the chords, which works because `chord` releases its keys each time.
// Modifiers must match exactly: Ctrl+Z is Undo, and adding Shift makes it Redo.
TEST(ShortcutMatcher, ExactModifiersFirstRowAndRepeats) {
  ShellApp a;
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::ShiftLeft, KeyCode::KeyS}), one(Kind::SaveAs));
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::KeyD}), one(Kind::Duplicate));
  EXPECT_TRUE(chord(a, {KeyCode::ControlLeft, KeyCode::KeyD}, true).empty()) << "a repeat fires nothing";
  EXPECT_TRUE(chord(a, {KeyCode::MetaLeft, KeyCode::KeyS}).empty()) << "Super is no modifier of the table";
  EXPECT_TRUE(chord(a, {KeyCode::ControlLeft, KeyCode::KeyC}).empty()) << "Editing rows never fire";
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::KeyZ}), one(Kind::Undo));
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::ShiftLeft, KeyCode::KeyZ}), one(Kind::Redo));
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::Digit3}), one(Kind::ProjectSettings));
}

TEST(ShortcutMatcher, APresentationBlocksEveryKey) {
  ShellApp a;
  // The resource's presence alone is what blocks the matcher; its contents are left at their
  // defaults.
  a.world().insert_resource(tessarine::engine::Presenting{});
  EXPECT_TRUE(chord(a, {KeyCode::F5}).empty());
  EXPECT_TRUE(chord(a, {KeyCode::ControlLeft, KeyCode::KeyS}).empty());
  (void)a.world().remove_resource<tessarine::engine::Presenting>();
  // A frame without the resource and without new keys comes before the next press. Had the matcher
  // left the blocked messages unread, F5 and Ctrl+S would fire now or with the next chord.
  a.step();
  EXPECT_EQ(chord(a, {KeyCode::F5}), one(Kind::Present)) << "the blocked presses are not seen later";
}

TEST(ShortcutMatcher, OwnershipTable) {
  // Matching on the facts alone, as a table of cases.
  const auto rows = table(false);
  using tsr_design::keyboard::KeyedEvent;
  using tsr_design::keyboard::Modifiers;
  // The modifiers travel with the event as a bit mask, so no modifier key has to be pressed and
  // `match` can be called without a world.
  const auto press = [](KeyCode k, std::uint8_t bits) {
    window::KeyboardInput e;
    e.key_code = k;
    return KeyedEvent{e, Modifiers{bits}};
  };
  // The masks are combined with OR: `ctrl | shift` is 0x44 and `ctrl | shift | alt` is 0x54.
  constexpr std::uint8_t ctrl = 0x40, shift = 0x04, alt = 0x10;
  KeyOwnership editor{.editor_owns_keys = true, .arrow_routing = true, .field_focus = false};
  KeyOwnership field{.editor_owns_keys = false, .arrow_routing = true, .field_focus = true};
  // Copied from the editor's ownership with one flag more, so the two Ctrl+Enter rows differ only
  // in where the caret is.
  KeyOwnership task = editor;
  task.caret_in_task_or_toggle = true;
  KeyOwnership stage{.arrow_routing = true};
  struct Case {
    const char* name;
    KeyOwnership owner;
    KeyCode key;
    std::uint8_t bits;
    bool super_held;
    std::optional<Command> want;
  };
  // Ownership decides per key, not for the keyboard as a whole. A focused field stops Ctrl+N yet
  // lets Ctrl+Shift+N through, and Ctrl+P is stopped wherever arrow routing is on unless Super is
  // held. An empty `want` covers both a stopped key and a key without a row, such as Ctrl+H.
  const Case cases[] = {
      {"editor stops F2", editor, KeyCode::F2, 0, false, std::nullopt},
      {"editor stops Ctrl+D", editor, KeyCode::KeyD, ctrl, false, std::nullopt},
      {"editor keeps Ctrl+F", editor, KeyCode::KeyF, ctrl, false, Command(Kind::Find)},
      {"field stops Ctrl+F", field, KeyCode::KeyF, ctrl, false, std::nullopt},
      {"field stops Ctrl+P", field, KeyCode::KeyP, ctrl, false, std::nullopt},
      {"field stops Ctrl+N", field, KeyCode::KeyN, ctrl, false, std::nullopt},
      {"field keeps Ctrl+Shift+N", field, KeyCode::KeyN, ctrl | shift, false, Command(Kind::NewSlide)},
      {"field keeps Ctrl+Alt+P", field, KeyCode::KeyP, ctrl | alt, false, Command(Kind::PlayStart)},
      {"field keeps Ctrl+S", field, KeyCode::KeyS, ctrl, false, Command(Kind::Save)},
      {"focused stage stops Ctrl+P", stage, KeyCode::KeyP, ctrl, false, std::nullopt},
      {"Super held: Ctrl+P is no arrow", stage, KeyCode::KeyP, ctrl, true, Command(Kind::PlayCurrent)},
      {"nothing focused: Ctrl+P plays", {}, KeyCode::KeyP, ctrl, false, Command(Kind::PlayCurrent)},
      {"nothing focused: Ctrl+N", {}, KeyCode::KeyN, ctrl, false, Command(Kind::NewDocument)},
      {"task caret stops Ctrl+Enter", task, KeyCode::Enter, ctrl, false, std::nullopt},
      {"paragraph caret keeps Ctrl+Enter", editor, KeyCode::Enter, ctrl, false, Command(Kind::PresentStep)},
      {"Ctrl+Alt+Shift+3 is Text", {}, KeyCode::Digit3, ctrl | shift | alt, false, Command(Kind::Text)},
      {"no row", {}, KeyCode::KeyH, ctrl, false, std::nullopt},
      {"editor keeps Ctrl+Z for the history", editor, KeyCode::KeyZ, ctrl, false, Command(Kind::Undo)},
      {"focused stage keeps Ctrl+Z", stage, KeyCode::KeyZ, ctrl, false, Command(Kind::Undo)},
      {"focused stage keeps Ctrl+Shift+Z", stage, KeyCode::KeyZ, ctrl | shift, false, Command(Kind::Redo)},
      {"nothing focused: Ctrl+Z", {}, KeyCode::KeyZ, ctrl, false, Command(Kind::Undo)},
      {"field stops Ctrl+Z", field, KeyCode::KeyZ, ctrl, false, std::nullopt},
      {"field stops Ctrl+Shift+Z", field, KeyCode::KeyZ, ctrl | shift, false, std::nullopt},
      {"Ctrl+3 opens Project Settings", {}, KeyCode::Digit3, ctrl, false, Command(Kind::ProjectSettings)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(match(rows, c.owner, press(c.key, c.bits), false, c.super_held), c.want) << c.name;
}

// Ties the facts of the ownership table to the world they are read from: first that an unfocused
// world gives the default ownership, then that focus on an editable text entity gives the field's.
TEST(ShortcutMatcher, AFocusedFieldIsReadFromTheWorld) {
  ShellApp a;
  EXPECT_EQ(key_ownership(a.world()), KeyOwnership{});
  const ecs::Entity field = a.world().spawn(ui::EditableText{});
  ui::InputFocus focus;
  focus.set(field);
  a.world().insert_resource(focus);
  const KeyOwnership o = key_ownership(a.world());
  EXPECT_TRUE(o.field_focus && o.arrow_routing && !o.editor_owns_keys);
  // The same focus has to reach the matcher in a running frame, so the field's rows are repeated
  // as real chords: Ctrl+F and Ctrl+P stopped, Ctrl+Shift+N passed.
  EXPECT_TRUE(chord(a, {KeyCode::ControlLeft, KeyCode::KeyF}).empty());
  EXPECT_TRUE(chord(a, {KeyCode::ControlLeft, KeyCode::KeyP}).empty());
  EXPECT_EQ(chord(a, {KeyCode::ControlLeft, KeyCode::ShiftLeft, KeyCode::KeyN}), one(Kind::NewSlide));
}

}  // namespace
