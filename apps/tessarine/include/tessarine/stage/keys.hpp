// The keys the focused stage takes: arrows nudge the selection (Shift by
// 10), Tab and Shift-Tab walk the slide's unlocked elements, Escape
// deselects and Return hands the keyboard to the editor.
#pragma once

#include "ecs/ecs.hpp"
#include "window/input.hpp"

namespace tessarine::stage {

// Either Control key: the Command modifier on this platform.
bool cmd(const window::KeyCodeInput& keys);

struct KeysState {
  ecs::MessageCursor<window::KeyboardInput> cursor;
  // A popover was open last frame: a key that closed it does not act here.
  bool popover_open = false;
};
struct NudgeState {
  ecs::MessageCursor<window::KeyboardInput> cursor;
};

void keys(ecs::World& world, ecs::Local<KeysState> state);
void nudge(ecs::World& world, ecs::Local<NudgeState> state);

}  // namespace tessarine::stage
