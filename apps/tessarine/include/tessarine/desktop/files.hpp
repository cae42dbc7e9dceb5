// Window images and printing. `capture` writes the program's own last
// frame of a window (the frame the UI drew for it, read back at the end of
// the frame) as a PNG, so it needs no screen grab and works for covered
// windows; the file appears once that frame has been drawn. Printing hands
// an exported PDF to the desktop's viewer (`xdg-open`), whose print dialog
// does the rest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "ecs/ecs.hpp"

namespace tessarine::desktop {

// The window with that window-system id (the X11 window) is pictured into
// `path`. False for a path that is not UTF-8 or holds a NUL character, and
// for a number no window has; true once the picture is asked for.
bool capture(ecs::World& world, std::int64_t window_number, const std::filesystem::path& path);
// The same, for the screenshot tour.
bool capture_window(ecs::World& world, std::int64_t window_number, const std::filesystem::path& path);
// The same by entity; false when the entity is no window the window system
// has created.
bool capture_window_entity(ecs::World& world, ecs::Entity window, const std::filesystem::path& path);

inline constexpr const char* kNotAPdf = "Could not open the presentation for printing";
inline constexpr const char* kNoPrintPanel = "Could not create the print panel";

// Checks that the file is a PDF ("%PDF-") and hands it to `xdg-open`.
std::expected<void, std::string> print_pdf(const std::filesystem::path& path);

}  // namespace tessarine::desktop
