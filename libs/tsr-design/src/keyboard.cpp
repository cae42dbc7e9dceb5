/*
 * Turns raw keyboard messages into per-event modifier states and delivers each key to the focused
 * entity, where observers on editable fields act on it. The dispatcher works out the modifiers
 * behind every event, shows them in the world's key resources while that event's observers run,
 * then restores the saved state. The field observers edit text directly, queue edits, or note a
 * fixup for the edit the text widget queues for the same key. Those fixups take effect only when
 * fix_engine_edits runs after the widget has queued its edits and before they are applied. Direct
 * edits first flush the field's queue, so they see the text earlier keys produced.
 */
#include "tsr_design/keyboard.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <memory>

#include "tsr_design/popover.hpp"
#include "tsr_design/tab.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/clipboard.hpp"
#include "window/window.hpp"

namespace tsr_design::keyboard {

using window::KeyCode;

// Gives each modifier key its own bit, left and right apart, so releasing one Shift while the
// other is down still leaves Shift held. Bits 6 and 7 are the command pair: Meta on a Mac, Control
// elsewhere. Bits 0 and 1 are filled only by a Mac's Control keys. Any other key, and Meta outside
// a Mac, has no bit.
std::optional<std::uint8_t> Modifiers::bit_of(KeyCode code, bool is_mac) {
  switch (code) {
    case KeyCode::ShiftLeft: return 2;
    case KeyCode::ShiftRight: return 3;
    case KeyCode::AltLeft: return 4;
    case KeyCode::AltRight: return 5;
    // Linux's command key is Control; its Super keys are the desktop's.
    case KeyCode::ControlLeft: return is_mac ? 0 : 6;
    case KeyCode::ControlRight: return is_mac ? 1 : 7;
    case KeyCode::MetaLeft: return is_mac ? std::optional<std::uint8_t>(6) : std::nullopt;
    case KeyCode::MetaRight: return is_mac ? std::optional<std::uint8_t>(7) : std::nullopt;
    default: return std::nullopt;
  }
}

namespace {

// The keys that bit_of can map. Their order carries no meaning, since the bit always comes from
// bit_of, but a modifier absent from this list would be neither read by held nor shown by
// show_modifiers.
constexpr std::array<KeyCode, 8> kModifierKeys = {KeyCode::ControlLeft, KeyCode::ControlRight, KeyCode::ShiftLeft,
                                                   KeyCode::ShiftRight,  KeyCode::AltLeft,      KeyCode::AltRight,
                                                   KeyCode::MetaLeft,    KeyCode::MetaRight};

void set_bit(Modifiers& m, std::uint8_t bit, bool on) {
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  m.bits = on ? static_cast<std::uint8_t>(m.bits | mask) : static_cast<std::uint8_t>(m.bits & ~mask);
}

}  // namespace

// Builds the state from the keys that are down at this moment, so it reflects the end of the input
// read so far and not the moment of a particular event; key_events recovers the latter.
Modifiers Modifiers::held(const window::KeyCodeInput& keys, bool is_mac) {
  Modifiers m;
  for (KeyCode k : kModifierKeys)
    if (const auto bit = bit_of(k, is_mac); bit && keys.pressed(k)) set_bit(m, *bit, true);
  return m;
}

// Applies one event to the state. Keys without a bit leave it unchanged, so callers can pass every
// event through without filtering.
void Modifiers::record(const window::KeyboardInput& event, bool pressed, bool is_mac) {
  if (const auto bit = bit_of(event.key_code, is_mac)) set_bit(*this, *bit, pressed);
}

// Pairs each event with the modifiers in force just after it. `now` must be the state after the
// last event. With Shift down, A down, Shift up in one frame, `now` is empty; the rewind sets
// Shift, then clears it again, and the replay gives A the Shift bit although Shift is already up.
std::vector<KeyedEvent> key_events(const std::vector<window::KeyboardInput>& events, Modifiers now, bool is_mac) {
  // The state at the start of the frame: undo each event's own bit, newest first.
  Modifiers m = now;
  // Repeats are skipped because they changed nothing: undoing a repeated Shift press would clear a
  // bit that was already set before it.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (!it->repeat) m.record(*it, it->state != window::ButtonState::Pressed, is_mac);
  std::vector<KeyedEvent> out;
  out.reserve(events.size());
  for (const window::KeyboardInput& e : events) {
    m.record(e, e.state == window::ButtonState::Pressed, is_mac);
    out.push_back({e, m});
  }
  return out;
}

// Releases are filtered out only after key_events has run, because a modifier's release is needed
// to work out the state of the presses before it.
std::vector<KeyedEvent> key_presses(const std::vector<window::KeyboardInput>& events, Modifiers now, bool is_mac) {
  std::vector<KeyedEvent> all = key_events(events, now, is_mac);
  std::erase_if(all, [](const KeyedEvent& k) { return k.event.state != window::ButtonState::Pressed; });
  return all;
}

// Without a KeyProfile resource the answer is false, and the keys follow the Linux mapping.
bool is_mac(const ecs::World& world) {
  const auto* p = world.get_resource<window::KeyProfile>();
  return p && p->is_mac;
}

Modifiers held(const ecs::World& world) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys ? Modifiers::held(*keys, is_mac(world)) : Modifiers{};
}

// Reads what is new to the caller's cursor and pairs it with the current modifiers. The rewind in
// key_events is only right if KeyCodeInput already includes all of these events.
std::vector<KeyedEvent> read_presses(ecs::World& world, ecs::MessageCursor<window::KeyboardInput>& cursor) {
  std::vector<window::KeyboardInput> events;
  if (auto* q = world.messages<window::KeyboardInput>())
    cursor.read(*q, [&](const window::KeyboardInput& e) { events.push_back(e); });
  return key_presses(events, held(world), is_mac(world));
}

// Prefers the letter the layout produces and falls back to the physical key only when the logical
// key is not a single Latin letter or a control code. A layout that types "x" on the P key
// therefore does not match 'p', while a Cyrillic layout still does by position. `letter` must be
// lowercase.
bool matches_letter(const window::KeyboardInput& event, char letter, KeyCode code) {
  const window::Key& k = event.logical_key;
  if (k.kind == window::Key::Kind::Character && k.value.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(k.value[0]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return (c | 0x20) == static_cast<unsigned char>(letter);
    // Control may turn a letter into its control code: Ctrl+P arrives as 0x10, and 0x10 | 0x60 is
    // 0x70, which is 'p'.
    if (c >= 1 && c <= 26) return (c | 0x60) == static_cast<unsigned char>(letter);
  }
  return event.key_code == code;
}

// Translates Control+P and Control+N into the arrow keys they stand for. The mask demands that no
// bit besides the two Control bits is set, so adding Shift, Alt or Command yields nothing. Linux
// Control sits in bits 6 and 7 and is turned away as well.
std::optional<window::Key> control_arrow(Modifiers modifiers, const window::KeyboardInput& event) {
  if (!modifiers.control() || (modifiers.bits & ~0x03) != 0) return std::nullopt;
  if (matches_letter(event, 'p', KeyCode::KeyP)) return window::Key::named("ArrowUp");
  if (matches_letter(event, 'n', KeyCode::KeyN)) return window::Key::named("ArrowDown");
  return std::nullopt;
}

// ------------------------------------------------------------ dispatcher

namespace {

// Kept as a resource so that each dispatch continues where the previous one stopped and no message
// is delivered twice.
struct DispatchCursor {
  static constexpr const char* ecs_type_name = "tsr_design::keyboard::DispatchCursor";
  ecs::MessageCursor<window::KeyboardInput> keys;
};

// Shows the pressed-key states the modifiers of one event.
void show_modifiers(ecs::World& world, Modifiers m, bool mac) {
  auto* codes = world.get_resource<window::KeyCodeInput>();
  auto* keys = world.get_resource<window::KeyInput>();
  const auto bit = [&](int b) { return (m.bits >> b & 1) != 0; };
  if (codes) {
    // Keys without a bit on this platform are left as they are, so Meta keeps its real state on
    // Linux.
    for (KeyCode k : kModifierKeys)
      if (const auto b = Modifiers::bit_of(k, mac)) codes->set(k, bit(*b));
  }
  if (keys) {
    const bool command = bit(6) || bit(7);
    keys->set(window::Key::named("Shift"), m.shift());
    keys->set(window::Key::named("Alt"), m.alt());
    // The named keys follow the platform's labels: on Linux the command bits are the Control key,
    // while on a Mac they are Super and Control has bits of its own.
    keys->set(window::Key::named("Control"), mac ? m.control() : command);
    if (mac) keys->set(window::Key::named("Super"), command);
  }
}

}  // namespace

// Triggers a FocusedInput for each new event on the entity that has focus in the event's window.
// Observers that call held(world) see the modifiers of their own event, not those at the end of
// the frame, because the key resources are rewritten before every trigger.
void dispatch_keyboard_input(ecs::World& world) {
  auto& cursor = world.init_resource<DispatchCursor>();
  std::vector<window::KeyboardInput> events;
  if (auto* q = world.messages<window::KeyboardInput>())
    cursor.keys.read(*q, [&](const window::KeyboardInput& e) { events.push_back(e); });
  if (events.empty()) return;
  const bool mac = is_mac(world);
  const std::vector<KeyedEvent> keyed = key_events(events, held(world), mac);
  std::optional<window::KeyCodeInput> saved_codes;
  std::optional<window::KeyInput> saved_keys;
  // Copies are taken before the first trigger, since show_modifiers overwrites both resources in
  // place.
  if (const auto* c = world.get_resource<window::KeyCodeInput>()) saved_codes = *c;
  if (const auto* k = world.get_resource<window::KeyInput>()) saved_keys = *k;
  for (const KeyedEvent& k : keyed) {
    // The target is looked up anew for each event, so focus moved by one key's observers can count
    // for the next key. Events with no living target are skipped.
    const ecs::Entity target = ui::focus_target(world, k.event.window);
    if (target.is_null() || !world.is_alive(target)) continue;
    show_modifiers(world, k.modifiers, mac);
    world.trigger_targets(ui::FocusedInput<window::KeyboardInput>{k.event, k.event.window}, target);
  }
  // Puts back the state from before the loop for whatever reads these resources later. Changes
  // that observers made to them during the loop are discarded too.
  if (saved_codes) world.insert_resource(std::move(*saved_codes));
  if (saved_keys) world.insert_resource(std::move(*saved_keys));
}

// ------------------------------------------------------------ mac edits

namespace {

// Every carriage return and line feed as one space.
std::string single_line(std::string s) {
  std::ranges::replace(s, '\r', ' ');
  std::ranges::replace(s, '\n', ' ');
  return s;
}

// Counts code points by skipping UTF-8 continuation bytes, which have the form 10xxxxxx, so a
// two-byte "é" counts as one.
std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::ranges::count_if(s, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Steps to the byte offset of the next code point, passing over continuation bytes. At or beyond
// the end it returns the text's size, so the result can be used as a search start.
std::uint32_t next_char(const std::string& s, std::uint32_t i) {
  if (i >= s.size()) return static_cast<std::uint32_t>(s.size());
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Grapheme boundaries around `at`: the previous two and the next one.
struct Clusters {
  std::optional<std::uint32_t> before2, before1, after1;
};
// Uses ICU's character iterator on the UTF-8 text itself, so the positions are byte offsets that
// fit substr directly. For "abc" with `at` 2 it gives before2 0, before1 1 and after1 3. Positions
// past either end stay empty, and so do all three if ICU fails to set up.
Clusters clusters_around(const std::string& text, std::uint32_t at) {
  Clusters c;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) {
    if (ut) utext_close(ut);
    return c;
  }
  it->setText(ut, status);
  if (at > 0) {
    const std::int32_t p1 = it->preceding(static_cast<std::int32_t>(at));
    if (p1 != icu::BreakIterator::DONE) {
      c.before1 = static_cast<std::uint32_t>(p1);
      if (p1 > 0) {
        const std::int32_t p2 = it->preceding(p1);
        if (p2 != icu::BreakIterator::DONE) c.before2 = static_cast<std::uint32_t>(p2);
      }
    }
  }
  if (at < text.size()) {
    const std::int32_t n = it->following(static_cast<std::int32_t>(at));
    if (n != icu::BreakIterator::DONE) c.after1 = static_cast<std::uint32_t>(n);
  }
  utext_close(ut);
  return c;
}

bool has_lf(std::string_view s) { return s.find('\n') != std::string_view::npos; }

// Applies the field's queued edits now; false when a paste still waits for
// the clipboard (it and what follows stay queued).
bool flush_pending(ecs::World& world, ecs::Entity field, ui::EditableText& f) {
  auto* edits = world.get_resource<ui::TextEdits>();
  if (!edits) return true;
  const auto* info = world.get<ui::TextLayoutInfo>(field);
  const auto* cn = world.get<ui::ComputedNode>(field);
  const float page = cn ? std::max(cn->size.y - cn->padding.top - cn->padding.bottom - cn->border.top - cn->border.bottom, 0.0f) : 0;
  std::vector<std::pair<ecs::Entity, ui::TextEdit>> keep;
  bool waiting = false;
  for (auto& [e, edit] : edits->queue) {
    // Once a paste is waiting, later edits of this field must wait behind it; applying them first
    // would change the order in which the user typed.
    if (e != field || waiting) {
      keep.emplace_back(e, std::move(edit));
      continue;
    }
    if (edit.kind == ui::TextEdit::Kind::Paste && edit.text.empty()) {
      waiting = true;
      keep.emplace_back(e, std::move(edit));
      continue;
    }
    // The clipboard is written before the edit is applied, because a cut removes the selected
    // text.
    if ((edit.kind == ui::TextEdit::Kind::Copy || edit.kind == ui::TextEdit::Kind::Cut) && f.has_selection()) {
      if (auto* clipboard = world.get_resource<window::Clipboard>()) {
        const auto [a, b] = f.selection();
        (void)clipboard->write(f.text.substr(a, b - a));
      }
    }
    ui::TextEdit applied = edit;
    if (!f.multiline && (applied.kind == ui::TextEdit::Kind::Insert || applied.kind == ui::TextEdit::Kind::Paste))
      applied.text = single_line(std::move(applied.text));
    (void)ui::apply_edit(f, applied, info, page);
  }
  edits->queue = std::move(keep);
  return !waiting;
}

// The content box of a field, physical px.
ui::Vec2 view_size(const ui::ComputedNode& cn) {
  return {std::max(cn.size.x - cn.border.left - cn.border.right - cn.padding.left - cn.padding.right, 0.0f),
          std::max(cn.size.y - cn.border.top - cn.border.bottom - cn.padding.top - cn.padding.bottom, 0.0f)};
}

// Scrolls so that the caret lies in the middle of the view, as far as the content allows. With a
// view 100 high, content 300 high and the caret at 280, the wanted offset of 230 is clamped to
// 200. The sums are in physical pixels; the final factor converts to the units ScrollPosition
// holds.
void center_caret(ecs::World& world, ecs::Entity field, const ui::EditableText& f) {
  const auto* cn = world.get<ui::ComputedNode>(field);
  const auto* info = world.get<ui::TextLayoutInfo>(field);
  if (!cn || !info) return;
  const ui::Vec2 view = view_size(*cn);
  const ui::Vec2 centre = f.caret.center();
  const ui::Vec2 range = (info->size - view).max({0, 0});
  const ui::Vec2 offset{std::clamp(centre.x - view.x / 2, 0.0f, range.x), std::clamp(centre.y - view.y / 2, 0.0f, range.y)};
  world.insert(field, ui::ScrollPosition{offset * cn->inverse_scale_factor});
}

}  // namespace

// Edits a copy and writes it back only if the text, cursor or anchor differs, so a queue without
// effect sends no TextEditChange. Returns false while a paste is still waiting, and true if the
// entity has no EditableText.
bool apply_queued_edits(ecs::World& world, ecs::Entity field) {
  auto m = world.get_mut<ui::EditableText>(field);
  if (!m) return true;
  ui::EditableText f = m->read();
  const bool ready = flush_pending(world, field, f);
  const ui::EditableText& before = *world.get<ui::EditableText>(field);
  if (f.text != before.text || f.cursor != before.cursor || f.anchor != before.anchor) {
    auto w = world.get_mut<ui::EditableText>(field);
    (*w)->text = f.text;
    (*w)->cursor = f.cursor;
    (*w)->anchor = f.anchor;
    world.write_message(ui::TextEditChange{field, f.text, f.cursor, f.anchor});
  }
  return ready;
}

void drop_queued_edits(ecs::World& world, ecs::Entity field) {
  if (auto* edits = world.get_resource<ui::TextEdits>())
    std::erase_if(edits->queue, [&](const auto& entry) { return entry.first == field; });
}

// Performs one edit at once on a copy of the field, after flushing what was queued before it.
// `extend` matters only to the paragraph moves, where it leaves the anchor in place so that the
// selection grows.
void apply_mac_edit(ecs::World& world, ecs::Entity field, MacEdit kind, bool extend) {
  auto m = world.get_mut<ui::EditableText>(field);
  if (!m) return;
  ui::EditableText f = m->read();
  // Taken before the flush, so that commit reports the flushed edits and this one as a single
  // change.
  const ui::EditableText before = f;
  const bool ready = flush_pending(world, field, f);
  const auto commit = [&] {
    if (f.text == before.text && f.cursor == before.cursor && f.anchor == before.anchor) return;
    auto w = world.get_mut<ui::EditableText>(field);
    (*w)->text = f.text;
    (*w)->cursor = f.cursor;
    (*w)->anchor = f.anchor;
    world.write_message(ui::TextEditChange{field, f.text, f.cursor, f.anchor});
  };
  // With a paste still waiting or an input method composing, the requested edit is not carried
  // out, but edits that were already flushed left the queue and must still be written back.
  if (!ready || !f.preedit.empty()) {
    commit();
    return;
  }
  const bool read_only = f.mode != ui::EditMode::ReadWrite;
  const std::uint32_t size = static_cast<std::uint32_t>(f.text.size());
  switch (kind) {
    case MacEdit::KillToParagraphEnd: {
      if (read_only) break;
      std::uint32_t a = f.selection().first, b = f.selection().second;
      // With no selection the kill runs up to the line feed, or takes the line feed itself when
      // the cursor is on it. In "ab\ncd" a kill at 0 removes "ab" and a kill at 2 joins the lines.
      // At the end of the text nothing is removed and the kill buffer keeps its content.
      if (a == b) {
        const auto lf = f.text.find('\n', a);
        if (lf == std::string::npos) b = size;
        else b = lf == a ? a + 1 : static_cast<std::uint32_t>(lf);
      }
      if (a == b) break;
      world.init_resource<TextKillBuffer>().text = f.text.substr(a, b - a);
      f.text.erase(a, b - a);
      f.cursor = f.anchor = a;
      break;
    }
    case MacEdit::OpenLine: {
      if (read_only) break;
      const auto [a, b] = f.selection();
      // The selection is about to be replaced, so its characters do not count: with a limit of 5,
      // a text of 5 with 1 selected leaves 4 and has room for the line feed.
      if (f.max_chars && !(chars(f.text) - chars(std::string_view(f.text).substr(a, b - a)) < *f.max_chars)) break;
      f.text.replace(a, b - a, "\n");
      // The cursor stays in front of the new line feed, which is what sets this apart from typing
      // a newline.
      f.cursor = f.anchor = a;
      break;
    }
    case MacEdit::Transpose: {
      if (read_only || f.has_selection()) break;
      const std::uint32_t at = f.cursor;
      const Clusters c = clusters_around(f.text, at);
      std::uint32_t s = 0, mid = 0, e = 0;
      // Normally swaps the clusters on both sides of the cursor: "abc" at 1 becomes "bac" with the
      // cursor at 2. At the end of the text or before a line feed the two clusters behind the
      // cursor are swapped instead, so "abc" at 3 becomes "acb".
      if (c.before1 && c.after1 && !has_lf(std::string_view(f.text).substr(at, *c.after1 - at))) {
        s = *c.before1, mid = at, e = *c.after1;
      } else if (c.before2 && c.before1) {
        s = *c.before2, mid = *c.before1, e = at;
      } else {
        break;
      }
      const std::string first = f.text.substr(s, mid - s), second = f.text.substr(mid, e - mid);
      // A line feed never takes part in a swap, as that would move a character into another
      // paragraph.
      if (has_lf(first) || has_lf(second)) break;
      f.text.replace(s, e - s, second + first);
      f.cursor = f.anchor = e;
      break;
    }
    case MacEdit::CenterCaret: center_caret(world, field, f); break;
    case MacEdit::ParagraphForward:
    case MacEdit::ParagraphBackward: {
      std::uint32_t pos = 0;
      if (kind == MacEdit::ParagraphForward) {
        // Stepping one character first lets a cursor that already stands on a line feed go on: in
        // "ab\ncd", 0 moves to 2, and 2 moves to 5.
        pos = next_char(f.text, f.cursor);
        const auto lf = f.text.find('\n', pos);
        pos = lf == std::string::npos ? size : static_cast<std::uint32_t>(lf);
      } else if (f.cursor >= 2) {
        // Starting the search at cursor - 2 ignores a line feed directly before the cursor, so a
        // cursor at a paragraph's start goes to the previous one. In "ab\ncd", 4 moves to 3, and 3
        // moves to 0. Below 2 the result is 0.
        const auto lf = f.text.rfind('\n', f.cursor - 2);
        pos = lf == std::string::npos ? 0 : static_cast<std::uint32_t>(lf + 1);
      }
      f.cursor = pos;
      if (!extend) f.anchor = pos;
      break;
    }
  }
  commit();
}

// ------------------------------------------------------------ field keys

namespace {

void stop(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t) { t.propagate(false); }

// The text widget's own edit for this key, to be dropped or replaced.
void fix_engine(ecs::World& world, ecs::Entity field, const window::KeyboardInput& key, Modifiers m, bool mac,
                bool multiline, std::optional<ui::TextEdit> replacement = std::nullopt, int scroll = 0) {
  // The widget reads its Control keys, whatever they mean to the profile.
  const bool ctrl = mac ? m.control() : m.command();
  // Computes the edit the widget would make of this key and stores it as the expected one; a key
  // the widget has no edit for needs no fixup.
  if (auto e = ui::key_edit(key, ctrl, m.shift(), multiline))
    world.init_resource<EngineEditFixups>().fixups.push_back({field, std::move(*e), std::move(replacement), scroll});
}

void queue(ecs::World& world, ecs::Entity field, ui::TextEdit edit) {
  world.init_resource<ui::TextEdits>().push(field, std::move(edit));
}

// Scrolls a field by its visible height, up (-1) or down (+1).
void scroll_page(ecs::World& world, ecs::Entity field, int dir) {
  const auto* cn = world.get<ui::ComputedNode>(field);
  const auto* info = world.get<ui::TextLayoutInfo>(field);
  if (!cn || !info) return;
  const float view = view_size(*cn).y;
  const float range = std::max(info->size.y - view, 0.0f);
  const auto* sp = world.get<ui::ScrollPosition>(field);
  const ui::Vec2 now = sp ? sp->offset / cn->inverse_scale_factor : ui::Vec2{};
  const float y = std::clamp(now.y + static_cast<float>(dir) * view, 0.0f, range);
  world.insert(field, ui::ScrollPosition{ui::Vec2{now.x, y} * cn->inverse_scale_factor});
}

bool named(const window::KeyboardInput& k, std::string_view name) { return k.logical_key.is_named(name); }

// The cast to unsigned keeps UTF-8 bytes above 0x7F from looking negative and being taken for
// control characters.
bool has_control_char(std::string_view s) {
  return std::ranges::any_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The Linux keys: Ctrl+Up/Down by paragraph, Page Up/Down scrolling,
// Ctrl+Shift+V pasting (the widget's own Ctrl+V edit); the rest is the
// widget's.
bool linux_key(ecs::World& world, ecs::Entity field, const ui::EditableText& f, const window::KeyboardInput& k,
               Modifiers m) {
  const bool up = named(k, "ArrowUp"), down = named(k, "ArrowDown");
  if ((up || down) && m.command() && !m.alt() && !m.control()) {
    fix_engine(world, field, k, m, false, f.multiline);
    apply_mac_edit(world, field, up ? MacEdit::ParagraphBackward : MacEdit::ParagraphForward, m.shift());
    return true;
  }
  if ((named(k, "PageUp") || named(k, "PageDown")) && m.bits == 0) {
    fix_engine(world, field, k, m, false, f.multiline);
    scroll_page(world, field, named(k, "PageUp") ? -1 : 1);
    return true;
  }
  return m.command() && m.shift() && !m.alt() && matches_letter(k, 'v', KeyCode::KeyV);
}

// Returns true when the key was used here, which makes text_shortcuts stop its propagation.
// Read-only fields still consume the editing keys, just without an edit, so these do not travel on
// to other handlers.
bool mac_key(ecs::World& world, ecs::Entity field, const ui::EditableText& f, const window::KeyboardInput& k,
             Modifiers m) {
  const bool read_only = f.mode == ui::EditMode::ReadOnly;
  // Notes the widget's own edit for this key so that it is dropped or replaced later; without it,
  // a key handled here could act twice.
  const auto take = [&](std::optional<ui::TextEdit> replacement = std::nullopt, int scroll = 0) {
    fix_engine(world, field, k, m, true, f.multiline, std::move(replacement), scroll);
  };
  if (m.control() && (m.bits & ~0x03) == 0) {
    using E = ui::TextEdit;
    // The fallback key is computed by offset, 'e' being KeyA + 4, which relies on KeyA to KeyZ
    // having consecutive values.
    const auto letter = [&](char c) {
      return matches_letter(k, c, static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (c - 'a')));
    };
    if (letter('p') || letter('n')) {
      // An open popover that moves vertically has first claim on these two keys, so they are
      // passed on untouched.
      if (const auto* s = world.get_resource<popover::PopoverState>(); s && s->navigates_vertically()) return false;
      take();
      queue(world, field, E::move(letter('p') ? ui::Motion::Up : ui::Motion::Down));
      return true;
    }
    struct Simple {
      char c;
      E edit;
    };
    const Simple moves[] = {{'a', E::move(ui::Motion::ParagraphStart)}, {'e', E::move(ui::Motion::ParagraphEnd)},
                            {'b', E::move(ui::Motion::Left)},           {'f', E::move(ui::Motion::Right)},
                            {'h', E{E::Kind::Backspace}},               {'d', E{E::Kind::Delete}}};
    for (const Simple& s : moves) {
      if (!letter(s.c)) continue;
      take();
      queue(world, field, s.edit);
      return true;
    }
    if (letter('y')) {
      take();
      const auto* kill = world.get_resource<TextKillBuffer>();
      if (kill && !kill->text.empty() && !read_only)
        queue(world, field, E::insert(f.multiline ? kill->text : single_line(kill->text)));
      return true;
    }
    if (letter('l')) {
      take();
      apply_mac_edit(world, field, MacEdit::CenterCaret, false);
      return true;
    }
    const struct {
      char c;
      MacEdit kind;
    } edits[] = {{'k', MacEdit::KillToParagraphEnd}, {'o', MacEdit::OpenLine}, {'t', MacEdit::Transpose}};
    for (const auto& e : edits) {
      if (!letter(e.c)) continue;
      take();
      if (!read_only && (e.kind != MacEdit::OpenLine || f.multiline)) apply_mac_edit(world, field, e.kind, false);
      return true;
    }
    return false;
  }
  const bool up = named(k, "ArrowUp"), down = named(k, "ArrowDown");
  if ((up || down) && m.alt() && !m.control() && !m.command()) {
    take();
    apply_mac_edit(world, field, up ? MacEdit::ParagraphBackward : MacEdit::ParagraphForward, m.shift());
    return true;
  }
  const bool left = named(k, "ArrowLeft"), right = named(k, "ArrowRight");
  if ((left || right) && m.command() && !m.control() && !m.alt()) {
    // Only where the widget queued its paragraph move for this key.
    world.init_resource<EngineEditFixups>().fixups.push_back(
        {field, ui::TextEdit::move(left ? ui::Motion::ParagraphStart : ui::Motion::ParagraphEnd, m.shift()),
         ui::TextEdit::move(left ? ui::Motion::LineStart : ui::Motion::LineEnd, m.shift()), 0});
    return true;
  }
  // Home and End scroll the field to its top or bottom and leave the caret alone: the widget's
  // line move is dropped, and the scroll happens only if that move was found.
  if ((named(k, "Home") || named(k, "End")) && m.bits == 0) {
    world.init_resource<EngineEditFixups>().fixups.push_back(
        {field, ui::TextEdit::move(named(k, "Home") ? ui::Motion::LineStart : ui::Motion::LineEnd), std::nullopt,
         named(k, "Home") ? -1 : 1});
    return true;
  }
  if ((named(k, "PageUp") || named(k, "PageDown")) && m.bits == 0) {
    take();
    scroll_page(world, field, named(k, "PageUp") ? -1 : 1);
    return true;
  }
  if (m.shift() && m.alt() && m.command() && !m.control() && matches_letter(k, 'v', KeyCode::KeyV)) {
    take();
    if (!read_only) queue(world, field, ui::TextEdit{ui::TextEdit::Kind::Paste});
    return true;
  }
  if (m.alt() && !m.control() && !m.command()) {
    // Matched by physical key, because Option on a Mac changes the character that the key
    // produces.
    if (k.key_code == KeyCode::KeyB || k.key_code == KeyCode::KeyF) {
      take();
      queue(world, field, ui::TextEdit::move(k.key_code == KeyCode::KeyB ? ui::Motion::WordLeft : ui::Motion::WordRight,
                                             m.shift()));
      return true;
    }
    if (k.logical_key.kind == window::Key::Kind::Character) {
      take();
      if (k.text && !k.text->empty() && !has_control_char(*k.text) && !read_only)
        queue(world, field, ui::TextEdit::insert(*k.text));
      return true;
    }
  }
  return false;
}

}  // namespace

// Handles presses only, and leaves the field alone while an input method is composing or when it
// is display-only. The component is copied because the handlers may write to it while they still
// read its settings.
void text_shortcuts(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& t, ecs::World& world) {
  const window::KeyboardInput& k = t->input;
  if (k.state != window::ButtonState::Pressed) return;
  const ecs::Entity field = t.target();
  const auto* text = world.get<ui::EditableText>(field);
  if (!text || !text->preedit.empty() || text->mode == ui::EditMode::DisplayOnly) return;
  const ui::EditableText f = *text;
  const Modifiers m = held(world);
  if (is_mac(world) ? mac_key(world, field, f, k, m) : linux_key(world, field, f, k, m)) stop(t);
}

void install_text_shortcuts(ecs::Trigger<ecs::OnAdd<ui::EditableText>>& t, ecs::World& world) {
  world.observe(t.target(), &text_shortcuts);
  world.observe(t.target(), &tab::on_tab);
}

// Settles the noted fixups against the queued edits. Only the newest queued edit of a field is
// compared, and if it is not the expected one the whole fixup is skipped, its scroll included. The
// list is emptied first, so a fixup that finds no match is not tried again on a later call.
void fix_engine_edits(ecs::World& world) {
  auto* fix = world.get_resource<EngineEditFixups>();
  if (!fix || fix->fixups.empty()) return;
  std::vector<EngineEditFixups::Fixup> fixups = std::move(fix->fixups);
  fix->fixups.clear();
  auto& edits = world.init_resource<ui::TextEdits>();
  for (auto& f : fixups) {
    auto it = std::find_if(edits.queue.rbegin(), edits.queue.rend(), [&](const auto& p) { return p.first == f.field; });
    if (it == edits.queue.rend() || !(it->second == f.expected)) continue;
    if (f.replacement) {
      it->second = std::move(*f.replacement);
    } else {
      // A reverse iterator's base() points one element further on, so it is advanced once to make
      // base() name the matched entry itself.
      edits.queue.erase(std::next(it).base());
    }
    if (f.scroll != 0) {
      const auto* cn = world.get<ui::ComputedNode>(f.field);
      const auto* info = world.get<ui::TextLayoutInfo>(f.field);
      if (!cn || !info) continue;
      const float range = std::max(info->size.y - view_size(*cn).y, 0.0f);
      const auto* sp = world.get<ui::ScrollPosition>(f.field);
      const float x = sp ? sp->offset.x : 0;
      world.insert(f.field, ui::ScrollPosition{ui::Vec2{x, f.scroll < 0 ? 0 : range * cn->inverse_scale_factor}});
    }
  }
}

}  // namespace tsr_design::keyboard
