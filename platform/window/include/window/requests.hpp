// Asks of the window system that are acts rather than part of a window's
// description: maximise, restore, an interactive move that the window
// manager runs while the pressed button is held (on X11 the EWMH move
// request), and a brief flash of a window that wants the user's attention
// (the window manager's urgency hint; nothing while the window has the
// focus). `WindowPlugin` registers the message; the SDL windows carry the
// requests out in order at the end of the frame (`SdlWindowPlugin`), and
// without a window system nobody does.
#pragma once

#include <cstdint>

#include "ecs/ecs.hpp"

namespace window {

struct WindowRequest {
  static constexpr const char* ecs_type_name = "window::WindowRequest";
  enum class Kind : std::uint8_t { Maximize, Restore, DragMove, Flash };
  Kind kind = Kind::DragMove;
  ecs::Entity window{};
  friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

}  // namespace window
