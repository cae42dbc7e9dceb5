/*
 * Puts modifier key events back around key presses whose recorded modifier flags disagree with the
 * keys seen as held. The system gathers recorded presses and this frame's keyboard messages, and
 * restore compares the two while tracking which keys are down. Where they differ it wraps the
 * press in synthetic modifier events, and the keyboard queue is then rewritten.
 */
#include "tessarine/desktop/keyboard.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace tessarine::desktop::keyboard {

namespace {

using window::ButtonState;
using window::KeyCode;
using window::KeyboardInput;

struct Group {
  KeyCode left, right;
  const char* logical;
  bool window::KeyModifiers::*flag;
};

constexpr std::array<Group, 4> kGroups = {{
    {KeyCode::ControlLeft, KeyCode::ControlRight, "Control", &window::KeyModifiers::control},
    {KeyCode::ShiftLeft, KeyCode::ShiftRight, "Shift", &window::KeyModifiers::shift},
    {KeyCode::AltLeft, KeyCode::AltRight, "Alt", &window::KeyModifiers::alt},
    {KeyCode::MetaLeft, KeyCode::MetaRight, "Super", &window::KeyModifiers::super},
}};

bool is_modifier(KeyCode code) {
  return std::ranges::any_of(kGroups, [code](const Group& g) { return g.left == code || g.right == code; });
}

}  // namespace

// Recorded presses carry no shared identifier, so they are paired with queue messages by comparing
// these fields.
bool same_key(const KeyboardInput& a, const KeyboardInput& b) {
  return a.key_code == b.key_code && a.logical_key == b.logical_key && a.state == b.state && a.text == b.text &&
         a.repeat == b.repeat && a.window == b.window;
}

// Takes matched entries off the front of recorded and returns none when nothing had to be added.
// With no Control held and a recorded control flag, a press of A becomes Control down, A down,
// Control up.
std::optional<std::vector<KeyboardInput>> restore(std::span<const KeyboardInput> messages,
                                                  std::deque<window::KeyPressModifiers>& recorded,
                                                  const window::KeyCodeInput& held) {
  if (messages.empty()) return std::nullopt;
  window::KeyCodeInput copy = held;
  std::vector<KeyboardInput> out;
  for (const KeyboardInput& m : messages) {
    // The copy follows the real messages, this one included. Synthetic events are not entered,
    // because their undo events cancel them right after the press.
    copy.set(m.key_code, m.state == ButtonState::Pressed);
    // Just the front entry is compared, so both lists must be in the same order; an unmatched
    // message passes through and the entry waits for a later one.
    if (recorded.empty() || !same_key(recorded.front().key, m)) {
      out.push_back(m);
      continue;
    }
    const window::KeyModifiers flags = recorded.front().modifiers;
    recorded.pop_front();
    std::vector<KeyboardInput> after;
    for (const Group& g : kGroups) {
      const bool want = flags.*g.flag;
      const bool any = copy.pressed(g.left) || copy.pressed(g.right);
      if (any == want) continue;
      std::vector<KeyCode> keys;
      // A missing modifier is pressed on its left side. An unwanted one is released on whichever
      // sides are down, since one side left held would still count, and the same sides are pressed
      // again afterwards.
      if (want) {
        keys.push_back(g.left);
      } else {
        if (copy.pressed(g.left)) keys.push_back(g.left);
        if (copy.pressed(g.right)) keys.push_back(g.right);
      }
      for (KeyCode k : keys) {
        KeyboardInput before;
        before.key_code = k;
        before.logical_key = window::Key::named(g.logical);
        before.repeat = false;
        before.window = m.window;
        before.state = want ? ButtonState::Pressed : ButtonState::Released;
        KeyboardInput undo = before;
        undo.state = want ? ButtonState::Released : ButtonState::Pressed;
        out.push_back(std::move(before));
        after.push_back(std::move(undo));
      }
    }
    out.push_back(m);
    for (auto& a : after) out.push_back(std::move(a));
  }
  // Messages are only ever added, so an equal size means nothing changed.
  if (out.size() == messages.size()) return std::nullopt;
  return out;
}

void restore_modifier_events(ecs::World& world, ecs::Local<RestoreState> state) {
  std::deque<window::KeyPressModifiers> recorded;
  if (auto* flags = world.messages<window::KeyPressModifiers>()) {
    state->flags.read(*flags, [&](const window::KeyPressModifiers& p) {
      if (p.key.state == ButtonState::Pressed && !is_modifier(p.key.key_code) && world.is_alive(p.key.window))
        recorded.push_back(p);
    });
  }
  auto* queue = world.messages<KeyboardInput>();
  if (!queue) return;
  std::vector<KeyboardInput> messages;
  // The keys are read before the check for recorded presses, so the cursor also moves on in frames
  // that need no repair.
  state->keys.read(*queue, [&](const KeyboardInput& k) { messages.push_back(k); });
  if (recorded.empty()) return;
  const auto* held = world.get_resource<window::KeyCodeInput>();
  auto out = restore(messages, recorded, held ? *held : window::KeyCodeInput{});
  if (!out) return;
  // The whole batch is replaced, since appending could not place the new events directly before
  // and after their press.
  queue->clear();
  for (auto& k : *out) queue->write(std::move(k));
  state->keys.clear(*queue);
}

}  // namespace tessarine::desktop::keyboard
