/*
 * Turns queued shortcut presses into keyboard messages addressed to the primary window. A chord
 * takes at least two runs of `send`: one writes the modifiers and then the key as pressed, and the
 * next writes the releases. Between them the `KeyPresses` resource remembers what went down, while
 * the system's local cursor tracks which keyboard messages have already been read.
 */
#include "tessarine/menu/keys.hpp"

#include <unordered_set>

#include "tsr_design/keyboard.hpp"
#include "window/window.hpp"

namespace tessarine::menu::keys {

using window::Key;
using window::KeyCode;

// Key names for letters come back in upper case, so A without shift becomes "a" and with shift
// stays "A". Shift changes nothing else here: a digit or punctuation key gives the same character
// either way.
Key logical(bool shift, KeyCode key) {
  switch (key) {
    case KeyCode::Enter:
    case KeyCode::Tab:
    case KeyCode::ArrowDown:
    case KeyCode::ArrowUp:
    case KeyCode::F2:
    case KeyCode::F5:
    case KeyCode::F10:
    case KeyCode::F11: return Key::named(std::string(window::key_code_name(key)));
    default: break;
  }
  std::string name = actions::shortcuts::key_name(key).second;
  // Names longer than one character, and "?", have no single character to send, so they become
  // unidentified.
  if (name.size() != 1 || name == "?") return Key::unidentified();
  char c = name[0];
  if (c >= 'A' && c <= 'Z' && !shift) c = static_cast<char>(c - 'A' + 'a');
  return Key::character(std::string(1, c));
}

namespace {

// The modifier keys of a chord, in pressing order.
std::vector<std::pair<KeyCode, Key>> modifier_keys(const Shortcut& s, bool is_mac) {
  std::vector<std::pair<KeyCode, Key>> out;
  // `cmd` means Super on a Mac and Control elsewhere. `ctrl` adds a key of its own only on a Mac,
  // so a chord with both flags never presses Control twice.
  if (s.cmd) {
    out.emplace_back(is_mac ? KeyCode::MetaLeft : KeyCode::ControlLeft, Key::named(is_mac ? "Super" : "Control"));
  }
  if (s.ctrl && is_mac) out.emplace_back(KeyCode::ControlLeft, Key::named("Control"));
  if (s.alt) out.emplace_back(KeyCode::AltLeft, Key::named("Alt"));
  if (s.shift) out.emplace_back(KeyCode::ShiftLeft, Key::named("Shift"));
  return out;
}

// The other key of the same modifier.
KeyCode other_side(KeyCode k) {
  switch (k) {
    case KeyCode::MetaLeft: return KeyCode::MetaRight;
    case KeyCode::ControlLeft: return KeyCode::ControlRight;
    case KeyCode::AltLeft: return KeyCode::AltRight;
    case KeyCode::ShiftLeft: return KeyCode::ShiftRight;
    default: return k;
  }
}

}  // namespace

void send(ecs::World& world, ecs::Local<SenderState> state) {
  // Keys held now: the key state plus what this frame's messages did.
  std::unordered_set<KeyCode, window::KeyCodeHash> held;
  if (const auto* keys = world.get_resource<window::KeyCodeInput>()) {
    for (int k = 0; k < static_cast<int>(KeyCode::Count_); ++k)
      if (keys->pressed(static_cast<KeyCode>(k))) held.insert(static_cast<KeyCode>(k));
  }
  if (auto* queue = world.messages<window::KeyboardInput>()) {
    state->cursor.read(*queue, [&](const window::KeyboardInput& e) {
      if (e.state == window::ButtonState::Pressed) {
        held.insert(e.key_code);
      } else {
        held.erase(e.key_code);
      }
    });
  }
  auto* presses = world.get_resource<KeyPresses>();
  // This return comes after the cursor has read, so idle runs still consume their messages and old
  // key events don't pile up for the next press.
  if (!presses || (presses->queue.empty() && !presses->held)) return;
  std::vector<ecs::Entity> primaries;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) primaries.push_back(e);
  // Without exactly one primary window there is no clear target, so pending presses are dropped
  // and a held one is forgotten with no release written.
  if (primaries.size() != 1) {
    presses->queue.clear();
    presses->held.reset();
    return;
  }
  const ecs::Entity window = primaries.front();
  // The countdown and the release each need a further run, so another frame is requested while
  // anything is pending.
  world.write_message(ecs::RequestRedraw{});
  const auto message = [&](KeyCode code, Key key, bool pressed) {
    window::KeyboardInput e;
    e.key_code = code;
    e.logical_key = std::move(key);
    e.state = pressed ? window::ButtonState::Pressed : window::ButtonState::Released;
    e.window = window;
    world.write_message(std::move(e));
  };
  if (presses->held) {
    // Moving from the optional's value leaves the optional engaged, so the reset is what stops a
    // second release.
    const KeyPresses::Held h = std::move(*presses->held);
    presses->held.reset();
    // Releases mirror the press: the main key first, then the modifiers in reverse.
    message(h.press.shortcut.key, logical(h.press.shortcut.shift, h.press.shortcut.key), false);
    for (auto it = h.modifiers.rbegin(); it != h.modifiers.rend(); ++it) message(it->first, it->second, false);
  } else if (presses->queue.front().countdown > 0) {
    // A countdown of 2 uses up two runs (2 to 1, 1 to 0) and the third run sends the press. Only
    // the front press counts down.
    --presses->queue.front().countdown;
  } else {
    const Press p = presses->queue.front();
    presses->queue.pop_front();
    KeyPresses::Held h{p, {}};
    for (auto& [code, key] : modifier_keys(p.shortcut, tsr_design::keyboard::is_mac(world))) {
      // A modifier already down on either side is neither pressed nor recorded, so the later
      // release doesn't let go of a key the user is holding.
      if (held.contains(code) || held.contains(other_side(code))) continue;
      message(code, key, true);
      h.modifiers.emplace_back(code, key);
    }
    message(p.shortcut.key, logical(p.shortcut.shift, p.shortcut.key), true);
    presses->held = std::move(h);
  }
  // The sender's own messages are not this frame's keys for its next run.
  if (auto* queue = world.messages<window::KeyboardInput>()) state->cursor.read(*queue, [](const auto&) {});
}

}  // namespace tessarine::menu::keys
