// The document windows kept in step with the window system: the chrome
// follows the primary window's full screen as SDL reports it, a background
// job that wants the user flashes its window while the application has no
// focus, and the state dump reads the primary window's title as the window
// system shows it. X11 has no native toolbar, window buttons to measure,
// tab bar or represented file, so none of those is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"

namespace tessarine::document {
struct WindowDocument;
}

namespace tessarine::desktop::window_sync {

// Update, before the chrome update: `Chrome`'s full-screen flag follows the
// primary window.
void sync(ecs::World& world);
// Update, after the window titles: takes the attention request and flashes
// the window of the newest entry when no window has the focus.
void request_attention(ecs::World& world);

// "native window title \"a.tessarine - Tessarine\" · document edited ·
// represents /d/a.tessarine", "no file" without a path (or with a path that
// holds a NUL character).
std::string describe(std::string_view title, const document::WindowDocument& document);
// The primary window described; none without a primary window that the
// window system has created.
std::optional<std::string> describe_window(ecs::World& world);

// The title quoted, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

}  // namespace tessarine::desktop::window_sync
