#pragma once
// The built-in editor self-test of "--smoke": a frame-by-frame script that
// drives the real editor in the real window with the keyboard and mouse
// messages the windowing layer writes, checks after each action that the
// document, the view and the laid-out rows followed, writes screenshots
// under "artifacts/" and ends with one pass line. A failed check prints its
// text on standard error and ends the process with a failure status.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/math.hpp"
#include "window/input.hpp"

namespace tessarine::editor::smoke {

// What the script keeps between its frames.
struct DriveState {
  std::uint32_t frame = 0;             // runs so far
  std::optional<std::uint64_t> block;  // the block picked up by its grip
  ui::Vec2 drag_start{};               // logical window px
};

// What the decoration check keeps between its frames.
struct LayoutCheck {
  std::uint32_t frame = 0;
  std::vector<ecs::Entity> previous;  // sorted
};

// Whether some argument is exactly "--smoke".
bool enabled(std::span<const std::string> args);

// Adds `drive` after the row synchronisation and `selection_is_laid_out`
// after the layout and the editor's geometry.
void add_systems(ecs::App& app);

// The script; a frame without exactly one active document, one view and
// one editor host does not count.
void drive(ecs::World& world, ecs::Local<DriveState> state);

// While the script drags the selection: the selection's decoration nodes
// are laid out in the frame they are drawn in and are the same entities
// from frame to frame.
void selection_is_laid_out(ecs::World& world, ecs::Local<LayoutCheck> state);

// One key press on `window`, repeat off (with its window-event twin, as the
// windowing layer writes it).
void press(ecs::World& world, ecs::Entity window, window::KeyCode code, window::Key logical,
           std::optional<std::string> text);

}  // namespace tessarine::editor::smoke
