/*
 * Turns key presses into application commands through one table of chords per platform. On each
 * run, `shortcuts` reads the new presses, asks `key_ownership` who has the keyboard, and hands
 * both to `match`, which finds the chord's row and lets the row's group decide whether the command
 * goes out as a message. The same table serves menus and tooltips: `shortcut_of` finds a command's
 * row, and `Shortcut::label` spells it with `key_name`. Row order matters, because both lookups
 * stop at the first hit.
 */
#include "tessarine/actions/shortcuts.hpp"

#include <array>

#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_editor_ui/editor_ui.hpp"
#include "tsr_editor_ui/find.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace tessarine::actions::shortcuts {

namespace {

using window::KeyCode;
using Kind = Command::Kind;
using G = ShortcutGroup;
namespace wt = tsr_app_commands::walkthrough;
using Code = wt::CodeCommand;

// Modifier sets of the rows: Command, Shift, Option (Alt), Control.
struct Mods {
  // The constants below fill these fields by position, so `{true, false, true, false}` means
  // Command with Option. All four are bools, so swapping two fields would still compile and
  // silently change the chords.
  bool cmd = false, shift = false, alt = false, ctrl = false;
};
constexpr Mods kNone{};
constexpr Mods kCmd{true, false, false, false};
constexpr Mods kCmdShift{true, true, false, false};
constexpr Mods kCmdAlt{true, false, true, false};
constexpr Mods kCmdShiftAlt{true, true, true, false};

// Spreads the modifier set into the flat `Shortcut` by position. The four flags must stay in the
// order cmd, shift, alt, ctrl that `Shortcut` declares; the compiler cannot catch a mix-up between
// them.
Shortcut row(Command command, Mods m, KeyCode key, G group) {
  return Shortcut{command, m.cmd, m.shift, m.alt, m.ctrl, key, group};
}

}  // namespace

// Builds the rows of one platform. No chord occurs twice within either table, which `match` relies
// on because it takes the first row that fits. A new row therefore needs a chord that is free on
// both platforms, unless it is added in one branch only, and a key that `key_name` can spell.
std::vector<Shortcut> table(bool is_mac) {
  using tsr_model::arrange::ZMove;
  using tsr_document_session::Pane;
  using tsr_app_commands::payloads::CommentAction;
  using tsr_model::walkthrough::MarkKind;
  std::vector<Shortcut> t;
  // Sized for the Mac, the longer table: 61 shared rows, one for PlayCurrent, 5 of its own and 6
  // block kinds make 73. Elsewhere there are 2 own rows, so 70 in total.
  t.reserve(73);
  const auto add = [&](Command c, Mods m, KeyCode k, G g) { t.push_back(row(c, m, k, g)); };
  add(Kind::NewDocument, kCmd, KeyCode::KeyN, G::Global);
  add(Kind::Load, kCmd, KeyCode::KeyO, G::Global);
  add(Kind::Save, kCmd, KeyCode::KeyS, G::Global);
  add(Kind::SaveAs, kCmdShift, KeyCode::KeyS, G::Global);
  add(Kind::Quit, kCmd, KeyCode::KeyQ, G::Global);
  add(Kind::ExportSheet, kCmd, KeyCode::KeyE, G::Global);
  add(Kind::ProjectSettings, kCmd, KeyCode::Digit3, G::Global);
  add(Kind::Settings, kCmd, KeyCode::Comma, G::Global);
  add(Kind::Undo, kCmd, KeyCode::KeyZ, G::History);
  add(Kind::Redo, kCmdShift, KeyCode::KeyZ, G::History);
  // Rows of the Editing group, here and at Bold and Italic, are in the table for their labels.
  // `match` returns nothing for them, so moving one to another group would make this matcher start
  // sending its command.
  add(Kind::Cut, kCmd, KeyCode::KeyX, G::Editing);
  add(Kind::Copy, kCmd, KeyCode::KeyC, G::Editing);
  add(Kind::Paste, kCmd, KeyCode::KeyV, G::Editing);
  add(Kind::SelectAll, kCmd, KeyCode::KeyA, G::Editing);
  add(Kind::Find, kCmd, KeyCode::KeyF, G::OutsideFields);
  add(Kind::FindReplace, kCmdAlt, KeyCode::KeyF, G::OutsideFields);
  add(Kind::Duplicate, kCmd, KeyCode::KeyD, G::OutsideEditor);
  add(Kind::Vim, kNone, KeyCode::F2, G::OutsideFields);
  add(Kind::Bold, kCmd, KeyCode::KeyB, G::Editing);
  add(Kind::Italic, kCmd, KeyCode::KeyI, G::Editing);
  add(Kind::NewSlide, kCmdShift, KeyCode::KeyN, G::Global);
  add(Command::Comment(CommentAction::Kind::Add), kCmdShift, KeyCode::KeyM, G::OutsideFields);
  add(Kind::Group, kCmd, KeyCode::KeyG, G::OutsideEditor);
  add(Kind::Ungroup, kCmdShift, KeyCode::KeyG, G::OutsideEditor);
  add(Command::Order(ZMove::Front), kCmdShiftAlt, KeyCode::ArrowUp, G::OutsideEditor);
  add(Command::Order(ZMove::Forward), kCmdAlt, KeyCode::ArrowUp, G::OutsideEditor);
  add(Command::Order(ZMove::Backward), kCmdAlt, KeyCode::ArrowDown, G::OutsideEditor);
  add(Command::Order(ZMove::Back), kCmdShiftAlt, KeyCode::ArrowDown, G::OutsideEditor);
  add(Command::Lock(std::nullopt), kCmd, KeyCode::KeyL, G::OutsideEditor);
  add(Kind::CopyStyle, kCmdAlt, KeyCode::KeyC, G::OutsideFields);
  add(Kind::PasteStyle, kCmdAlt, KeyCode::KeyV, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::Introduce), kCmdAlt, KeyCode::KeyI, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::IntroduceNew), kCmdShiftAlt, KeyCode::KeyI, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::Snapshot), kCmdAlt, KeyCode::KeyS, G::OutsideFields);
  add(Command::Walkthrough(Code::Mark(MarkKind::Highlight)), kCmdAlt, KeyCode::KeyE, G::OutsideFields);
  add(Command::Walkthrough(Code::Mark(MarkKind::Label)), kCmdAlt, KeyCode::KeyL, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::Connect), kCmdAlt, KeyCode::KeyA, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::Focus), kCmdAlt, KeyCode::KeyT, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::ExpandSelection), kCmdAlt, KeyCode::KeyW, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::NextState), kCmdAlt, KeyCode::BracketRight, G::OutsideFields);
  add(Command::Walkthrough(Code::Kind::PrevState), kCmdAlt, KeyCode::BracketLeft, G::OutsideFields);
  // Command+P belongs to Print on the Mac, so PlayCurrent takes Command+Option+Enter there.
  // Elsewhere Print has no row and the P chord is free.
  if (is_mac) {
    add(Kind::PlayCurrent, kCmdAlt, KeyCode::Enter, G::Global);
  } else {
    add(Kind::PlayCurrent, kCmd, KeyCode::KeyP, G::Global);
  }
  add(Kind::PlayStart, kCmdAlt, KeyCode::KeyP, G::Global);
  add(Kind::Present, kNone, KeyCode::F5, G::Global);
  add(Kind::PresentStep, kCmd, KeyCode::Enter, G::OutsideFields);
  add(Kind::ToggleNav, kCmdAlt, KeyCode::Digit1, G::Global);
  add(Kind::ToggleInspector, kCmdAlt, KeyCode::Digit0, G::Global);
  add(Kind::InspectorSearch, kCmdShift, KeyCode::KeyF, G::Global);
  add(Kind::ToggleNotes, kCmdAlt, KeyCode::KeyN, G::Global);
  add(Kind::Keyframes, kCmdAlt, KeyCode::KeyY, G::Global);
  add(Kind::LightTable, kCmd, KeyCode::Digit4, G::Global);
  add(Kind::ToggleRulers, kCmd, KeyCode::KeyR, G::OutsideEditor);
  add(Command::ShowPane(Pane::Element), kCmd, KeyCode::Digit1, G::Global);
  add(Command::ShowPane(Pane::Slide), kCmd, KeyCode::Digit2, G::Global);
  // Two rows lead to ZoomIn, and both work as chords. `shortcut_of` returns the first, so menus
  // show the main keyboard's key and not the numpad's; ZoomOut below follows the same order.
  add(Kind::ZoomIn, kCmd, KeyCode::Equal, G::Global);
  add(Kind::ZoomIn, kCmd, KeyCode::NumpadAdd, G::Global);
  add(Kind::ZoomOut, kCmd, KeyCode::Minus, G::Global);
  add(Kind::ZoomOut, kCmd, KeyCode::NumpadSubtract, G::Global);
  add(Kind::ZoomFit, kCmd, KeyCode::Digit0, G::Global);
  // Command+Shift+P stands before Command+K so that it is the chord displayed for the palette.
  add(Kind::OpenPalette, kCmdShift, KeyCode::KeyP, G::Global);
  add(Kind::OpenPalette, kCmd, KeyCode::KeyK, G::Global);
  add(Kind::CloseFocusedWindow, kCmd, KeyCode::KeyW, G::Global);

  // The six block kinds pair Digit1..Digit6 with these commands in order.
  constexpr std::array<Kind, 6> kBlocks = {Kind::H1, Kind::H2, Kind::Text, Kind::List, Kind::Quote, Kind::Code};
  constexpr std::array<KeyCode, 6> kDigits = {KeyCode::Digit1, KeyCode::Digit2, KeyCode::Digit3,
                                              KeyCode::Digit4, KeyCode::Digit5, KeyCode::Digit6};
  using tsr_app_commands::payloads::TabCommand;
  // The Control flag appears in Mac rows only. Elsewhere `match` compares with Control as false,
  // so a row that set it there could not be reached.
  if (is_mac) {
    constexpr Mods kCtrl{false, false, false, true};
    add(Kind::Print, kCmd, KeyCode::KeyP, G::Global);
    add(Kind::CloseTabbedWindow, kCmdShift, KeyCode::KeyW, G::Global);
    add(Command::WindowTab(TabCommand::Previous), Mods{false, true, false, true}, KeyCode::Tab, G::Global);
    add(Command::WindowTab(TabCommand::Next), kCtrl, KeyCode::Tab, G::Global);
    add(Kind::ToggleFullScreen, Mods{true, false, false, true}, KeyCode::KeyF, G::Global);
    // Control+Option with a digit: index 0 pairs H1 with Digit1, index 5 pairs Code with Digit6.
    // The two arrays must keep the same length and order.
    for (std::size_t i = 0; i < kBlocks.size(); ++i)
      add(kBlocks[i], Mods{false, false, true, true}, kDigits[i], G::Global);
  } else {
    add(Kind::MainMenu, kNone, KeyCode::F10, G::Global);
    add(Kind::ToggleFullScreen, kNone, KeyCode::F11, G::Global);
    for (std::size_t i = 0; i < kBlocks.size(); ++i) add(kBlocks[i], kCmdShiftAlt, kDigits[i], G::Global);
  }
  return t;
}

// Finds a command's first row by a linear search and returns a copy, or nothing when the command
// has no shortcut on that platform. ToggleFullScreen, for instance, gives Control+Command+F on the
// Mac and F11 elsewhere.
std::optional<Shortcut> shortcut_of(const Command& command, bool is_mac) {
  // Menus and tooltips ask for their shortcuts every frame; the table is
  // the same for the whole run.
  static const std::vector<Shortcut> mac = table(true), other = table(false);
  for (const Shortcut& s : is_mac ? mac : other)
    if (s.command == command) return s;
  return std::nullopt;
}

// Returns the key's name twice: first as Mac labels show it, second for the other platforms. It
// covers the keys used in `table`, not the whole keyboard.
std::pair<std::string, std::string> key_name(KeyCode key) {
  const auto both = [](const char* n) { return std::pair<std::string, std::string>{n, n}; };
  const int k = static_cast<int>(key);
  // Relies on Digit0 to Digit6 having consecutive values: Digit3 lies 3 above Digit0 and gives '0'
  // + 3, the character "3".
  if (k >= static_cast<int>(KeyCode::Digit0) && k <= static_cast<int>(KeyCode::Digit6)) {
    const std::string d(1, static_cast<char>('0' + (k - static_cast<int>(KeyCode::Digit0))));
    return {d, d};
  }
  // The letters work the same way from KeyA. H, J and U have no row in `table`; they are left out
  // here and fall through to the question mark.
  if (k >= static_cast<int>(KeyCode::KeyA) && k <= static_cast<int>(KeyCode::KeyZ) && key != KeyCode::KeyH &&
      key != KeyCode::KeyJ && key != KeyCode::KeyU) {
    const std::string l(1, static_cast<char>('A' + (k - static_cast<int>(KeyCode::KeyA))));
    return {l, l};
  }
  switch (key) {
    case KeyCode::BracketLeft: return both("[");
    case KeyCode::BracketRight: return both("]");
    case KeyCode::Comma: return both(",");
    case KeyCode::Equal: return both("=");
    // Both minus keys share a name. The Mac gets the true minus sign U+2212, the other platforms
    // the plain hyphen.
    case KeyCode::Minus:
    case KeyCode::NumpadSubtract: return {"\u2212", "-"};
    case KeyCode::NumpadAdd: return both("+");
    case KeyCode::Enter: return {"\u21A9", "Enter"};
    case KeyCode::Tab: return both("Tab");
    case KeyCode::ArrowUp: return {"\u2191", "Up"};
    case KeyCode::ArrowDown: return {"\u2193", "Down"};
    case KeyCode::F2: return both("F2");
    case KeyCode::F5: return both("F5");
    case KeyCode::F10: return both("F10");
    case KeyCode::F11: return both("F11");
    // Reached by a key without a name. A label that ends in a question mark means that a row was
    // added for a key this function does not know.
    default: return both("?");
  }
}

// Spells the chord for display. The row that brings an element to the front reads as the symbols
// for Option, Shift, Command and an up arrow on the Mac, and as "Ctrl+Alt+Shift+Up" elsewhere.
std::string Shortcut::label(bool is_mac) const {
  const auto names = key_name(key);
  if (is_mac) {
    std::string out;
    if (ctrl) out += "\u2303";
    if (alt) out += "\u2325";
    if (shift) out += "\u21E7";
    if (cmd) out += "\u2318";
    return out + names.first;
  }
  std::string out;
  const auto part = [&](const char* word) {
    out += word;
    out += '+';
  };
  // Off the Mac the Command flag stands for the Control key, so both flags print one "Ctrl" and a
  // row with both would not show it twice.
  if (cmd || ctrl) part("Ctrl");
  if (alt) part("Alt");
  if (shift) part("Shift");
  return out + names.second;
}

// Works out who has the keyboard, from the most specific claim to the least; the first branch that
// fits decides. `field_focus` and `editor_owns_keys` hold back groups of rows in `match`, while
// `arrow_routing` makes it leave the arrow-like Control chords alone.
KeyOwnership key_ownership(const ecs::World& world) {
  KeyOwnership o;
  const auto* focus = world.get_resource<ui::InputFocus>();
  const std::optional<ecs::Entity> focused = focus ? focus->get() : std::nullopt;
  // The find field and text fields claim keys, and so does the block
  // editor's active view while its host has the keyboard.
  const auto* active = world.get_resource<editor::host::ActiveEditor>();
  const auto* host = active && active->view ? world.get<tsr_editor_ui::EditorHost>(*active->view) : nullptr;
  // The find field counts both as a field and as part of the editor, so it holds back the
  // OutsideEditor and the OutsideFields rows together. It must be tested before the plain text
  // field, whose branch leaves `editor_owns_keys` unset.
  if (focused && world.get<tsr_editor_ui::find::FindField>(*focused)) {
    o.editor_owns_keys = o.field_focus = o.arrow_routing = true;
  } else if (focused && world.get<ui::EditableText>(*focused)) {
    o.field_focus = o.arrow_routing = true;
  } else if (!focused && host && host->accepts_input) {
    // The editor has the keyboard only while no entity holds the focus. `field_focus` stays false
    // here, so OutsideFields rows such as Find still work while a block is being edited.
    o.editor_owns_keys = o.arrow_routing = true;
  } else {
    // Any focused entity counts from here on, even one that takes no text, and holds back the
    // OutsideFields and History rows.
    o.field_focus = focused.has_value();
    const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
    const auto* chrome = world.get_resource<layout::Chrome>();
    // A popover that moves vertically, or the light table, wants the arrow chords even when
    // something else has the focus, so this test must come before the one that turns routing off.
    if ((popovers && popovers->navigates_vertically()) || (chrome && chrome->light_table)) {
      o.arrow_routing = true;
    } else if (focused || (popovers && popovers->is_open())) {
      o.arrow_routing = false;
    } else {
      // With no focus and no open popover, the arrow chords belong to the stage if it is focused.
      // A missing stage counts as not focused.
      const auto* stage = world.get_resource<stage::Stage>();
      o.arrow_routing = stage && stage->focused;
    }
  }
  return o;
}

// Decides what one press does: a command, or nothing. It changes no state and takes the platform
// and the ownership as arguments, so the same inputs give the same answer.
std::optional<Command> match(const std::vector<Shortcut>& rows, const KeyOwnership& owner,
                             const tsr_design::keyboard::KeyedEvent& press, bool is_mac, bool super_held) {
  const auto& m = press.modifiers;
  const window::KeyboardInput& event = press.event;
  // Acts on the way down and ignores auto-repeat, so holding Command+Z undoes one step.
  if (event.state != window::ButtonState::Pressed || event.repeat) return std::nullopt;
  // This comes before the table lookup because the chords have rows of their own. Without it,
  // Control+N in a text field on Linux would create a new document instead of moving down.
  if (owner.arrow_routing) {
    if (tsr_design::keyboard::control_arrow(m, event)) return std::nullopt;
    // On Linux Control fills the Command bits, so `control_arrow` never
    // reads Control+P or Control+N; the physical keys decide here.
    if (!is_mac && (event.key_code == KeyCode::KeyP || event.key_code == KeyCode::KeyN) && m.command() &&
        !m.shift() && !m.alt() && !super_held) {
      return std::nullopt;
    }
  }
  const bool cmd = m.command();
  // Reported as false off the Mac, since there Control already counts as Command; otherwise
  // Control+S would match no row.
  const bool ctrl = is_mac && m.control();
  const Shortcut* found = nullptr;
  for (const Shortcut& s : rows) {
    // The modifiers must be equal, not just contained: Command+Shift+S finds SaveAs and cannot
    // fall back to Save.
    if (s.key == event.key_code && s.cmd == cmd && s.shift == m.shift() && s.alt == m.alt() && s.ctrl == ctrl) {
      found = &s;
      break;
    }
  }
  if (!found) return std::nullopt;
  const Kind k = found->command.kind();
  if (owner.caret_in_task_or_toggle && k == Kind::PresentStep) return std::nullopt;
  // Vim is an OutsideFields row, and the block editor leaves `field_focus` false, so the group
  // alone would let F2 through while the editor has the keys.
  if (owner.editor_owns_keys && k == Kind::Vim) return std::nullopt;
  switch (found->group) {
    case G::Global: return found->command;
    case G::OutsideEditor: return owner.editor_owns_keys ? std::nullopt : std::optional(found->command);
    case G::OutsideFields: return owner.field_focus ? std::nullopt : std::optional(found->command);
    // Undo and Redo reach the document's history from the stage and the
    // editor alike, as the menu's items do; only a focused field keeps the
    // chord, to revert its own typing.
    case G::History: return owner.field_focus ? std::nullopt : std::optional(found->command);
    case G::Editing: return std::nullopt;
  }
  return std::nullopt;
}

// The system that runs the matcher. Commands leave as messages, so nothing that a press triggers
// has happened yet when the next press of the batch is matched.
void shortcuts(ecs::World& world, ecs::Local<MatcherState> state) {
  const auto presses = tsr_design::keyboard::read_presses(world, state->cursor);
  // Reading the presses above marks them read even when a presentation
  // runs, so they are never seen later either.
  if (world.get_resource<engine::Presenting>()) return;
  const bool is_mac = tsr_design::keyboard::is_mac(world);
  // Built on the first run outside a presentation and kept in the system's own state, since the
  // platform does not change.
  if (!state->rows) state->rows = table(is_mac);
  // Taken once for the whole batch: a press that will move the focus does not change the ownership
  // for the presses after it.
  const KeyOwnership owner = key_ownership(world);
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  // Lets `match` tell Super from Control on Linux. With Super held, P and N skip the arrow check
  // and go on to the table.
  const bool super_held =
      !is_mac && keys && (keys->pressed(KeyCode::MetaLeft) || keys->pressed(KeyCode::MetaRight));
  for (const auto& press : presses) {
    if (auto command = match(*state->rows, owner, press, is_mac, super_held)) world.write_message(*command);
  }
}

}  // namespace tessarine::actions::shortcuts
