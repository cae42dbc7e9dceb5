/*
 * Maps Control+N and Control+P to the down and up arrows for keyboard navigation, and converts a
 * deck's stored placement into a renderer transform.
 */
#include "deck_runtime/keyboard.hpp"

namespace deck_runtime::keyboard {

using window::KeyCode;

// Control must be held without Meta, Alt or Shift, so that Control+Shift+N stays free for other
// uses.
std::optional<KeyCode> control_arrow(const window::KeyCodeInput& keys, KeyCode key) {
  const bool control = keys.any_pressed({KeyCode::ControlLeft, KeyCode::ControlRight});
  const bool other = keys.any_pressed({KeyCode::MetaLeft, KeyCode::MetaRight, KeyCode::AltLeft,
                                       KeyCode::AltRight, KeyCode::ShiftLeft, KeyCode::ShiftRight});
  if (!control || other) return std::nullopt;
  if (key == KeyCode::KeyN) return KeyCode::ArrowDown;
  if (key == KeyCode::KeyP) return KeyCode::ArrowUp;
  return std::nullopt;
}

// True for the real arrow or its Control form. The letter must be newly pressed; Control may have
// been held for longer.
bool arrow_just_pressed(const window::KeyCodeInput& keys, KeyCode arrow) {
  if (keys.just_pressed(arrow)) return true;
  for (const KeyCode key : {KeyCode::KeyP, KeyCode::KeyN}) {
    if (keys.just_pressed(key) && control_arrow(keys, key) == arrow) return true;
  }
  return false;
}

}  // namespace deck_runtime::keyboard

namespace deck_runtime::editor {

// Copies field by field; the rotation is a quaternion with w last.
render3d::Transform placement_transform(const deck_model::Transform3d& placement) {
  const auto& t = placement.translation;
  const auto& r = placement.rotation;
  const auto& s = placement.scale;
  return {{t.x, t.y, t.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z}};
}

}  // namespace deck_runtime::editor
