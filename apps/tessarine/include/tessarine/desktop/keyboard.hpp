// Modifier keys put right at each key press: when the held-keys record
// disagrees with the modifier flags the window system reported with a press
// (a Ctrl press or a Shift release that never arrived), modifier key events
// are inserted just before the press to establish the reported state and
// opposite ones just after it to restore the record's, so shortcuts match
// what the user holds. Groups are looked at in the order Control, Shift,
// Alt, Super; releases and the modifier keys themselves never cause
// insertions.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "ecs/ecs.hpp"
#include "window/system_events.hpp"

namespace tessarine::desktop::keyboard {

// The same press, field by field.
bool same_key(const window::KeyboardInput& a, const window::KeyboardInput& b);

// The frame's keyboard messages with the inserted events, given the presses
// recorded with their flags (oldest first; matched ones are taken) and the
// held keys before the frame; none when nothing was inserted.
std::optional<std::vector<window::KeyboardInput>> restore(std::span<const window::KeyboardInput> messages,
                                                          std::deque<window::KeyPressModifiers>& recorded,
                                                          const window::KeyCodeInput& held);

struct RestoreState {
  ecs::MessageCursor<window::KeyPressModifiers> flags;
  ecs::MessageCursor<window::KeyboardInput> keys;
};

// First, right after the window events are read and before anything reads
// the keys: rewrites the frame's keyboard messages when an insertion was
// needed.
void restore_modifier_events(ecs::World& world, ecs::Local<RestoreState> state);

}  // namespace tessarine::desktop::keyboard
