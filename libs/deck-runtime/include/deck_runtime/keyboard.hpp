// Arrow-key handling shared by the presentation and the editor views: the
// Control-N and Control-P navigation keys count as the down and up arrows.
// Also the engine transform of a slide's placement in the 3D space.
#pragma once

#include <optional>

#include "deck_model/transform.hpp"
#include "render3d/scene.hpp"
#include "window/input.hpp"

namespace deck_runtime::keyboard {

// ArrowDown for KeyN, ArrowUp for KeyP, when Control is held and neither
// Super, Alt nor Shift is; nothing for other keys or modifiers.
std::optional<window::KeyCode> control_arrow(const window::KeyCodeInput& keys, window::KeyCode key);

// The arrow itself, or the Control key that maps to it, pressed this frame.
bool arrow_just_pressed(const window::KeyCodeInput& keys, window::KeyCode arrow);

}  // namespace deck_runtime::keyboard

namespace deck_runtime::editor {

render3d::Transform placement_transform(const deck_model::Transform3d& placement);

}  // namespace deck_runtime::editor
