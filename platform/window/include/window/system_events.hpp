// What the window system reports beside the input events: a request to end
// the application, and the modifier flags it saw with each key press.
#pragma once

#include "window/input.hpp"

namespace window {

// The window system asks the application to end: on X11 that is SIGINT or
// SIGTERM, turned into an event by `SdlWindowPlugin::quit_on_signals`.
// Closing the last window is not one.
struct QuitRequested {
  static constexpr const char* ecs_type_name = "window::QuitRequested";
};

// The modifier flags the window system reported with a key press, which can
// disagree with the held keys when a modifier's own press or release never
// arrived (the focus moved, a grab took it). One per key press the SDL
// windows write, with the press as it was written.
struct KeyModifiers {
  bool control = false, shift = false, alt = false, super = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};
struct KeyPressModifiers {
  static constexpr const char* ecs_type_name = "window::KeyPressModifiers";
  KeyboardInput key{};
  KeyModifiers modifiers{};
};

}  // namespace window
