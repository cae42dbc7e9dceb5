// The key replay queue: chords played as synthetic key messages into the
// primary window, pressed in one frame and released in the next, so that
// whatever holds the keyboard (the editor, a field, the stage, the shortcut
// matcher) decides what they mean, as if the user had typed them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/actions/shortcuts.hpp"
#include "window/input.hpp"

namespace tessarine::menu::keys {

using actions::shortcuts::Shortcut;

// One queued chord and the sender runs to wait before it is pressed.
struct Press {
  Shortcut shortcut;
  std::uint8_t countdown = 0;
  friend bool operator==(const Press&, const Press&) = default;
};

struct KeyPresses {
  static constexpr const char* ecs_type_name = "tessarine::menu::keys::KeyPresses";
  struct Held {
    Press press;
    // The modifier keys the sender pressed for it, with their logical keys.
    std::vector<std::pair<window::KeyCode, window::Key>> modifiers;
  };
  std::deque<Press> queue;
  std::optional<Held> held;

  // Starts one run of the sender later: menu picks of the editing chords.
  void press(const Shortcut& shortcut) { queue.push_back(Press{shortcut, 1}); }
  // Starts on the sender's next run: key-equivalent picks.
  void replay(const Shortcut& shortcut) { queue.push_back(Press{shortcut, 0}); }
};

// The logical key of a synthetic message for a physical key.
window::Key logical(bool shift, window::KeyCode key);

// The sender's own cursor over the key messages.
struct SenderState {
  ecs::MessageCursor<window::KeyboardInput> cursor;
};

// Plays the queue; in the First schedule, so its messages reach the key
// state and every key reader in the same frame.
void send(ecs::World& world, ecs::Local<SenderState> state);

}  // namespace tessarine::menu::keys
