/*
 * Checks which key presses count as arrow presses, and that a placement becomes a render transform
 * with its values unchanged. The key tests need no window: they fill a KeyCodeInput by hand, use
 * clear() to end a frame, and then ask about the key pressed after it. The placement test compares
 * exactly, because the values are meant to be carried over and not computed.
 */
#include "deck_runtime/keyboard.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using window::KeyCode;
namespace keyboard = deck_runtime::keyboard;

struct KeyCase {
  std::string name;
  std::initializer_list<KeyCode> held;  // pressed before the frame
  KeyCode pressed;                       // pressed this frame
  bool up, down;
};

TEST(Keyboard, ControlKeysActAsArrowsOnlyWithControlAlone) {
  // Control must be the only modifier for N and P, on either side of the keyboard. Real arrow keys
  // ignore modifiers, as the case with Shift held shows.
  const KeyCase cases[] = {
      {"Control-P", {KeyCode::ControlLeft}, KeyCode::KeyP, true, false},
      {"Control-N (right Control)", {KeyCode::ControlRight}, KeyCode::KeyN, false, true},
      {"Control-Shift-N", {KeyCode::ControlLeft, KeyCode::ShiftLeft}, KeyCode::KeyN, false, false},
      {"Command-Control-N", {KeyCode::ControlLeft, KeyCode::MetaLeft}, KeyCode::KeyN, false, false},
      {"Option-Control-P", {KeyCode::ControlLeft, KeyCode::AltRight}, KeyCode::KeyP, false, false},
      {"N without Control", {}, KeyCode::KeyN, false, false},
      {"ArrowDown itself", {KeyCode::ShiftLeft}, KeyCode::ArrowDown, false, true},
      {"ArrowUp itself", {}, KeyCode::ArrowUp, true, false},
      {"Control-Q", {KeyCode::ControlLeft}, KeyCode::KeyQ, false, false},
  };
  for (const auto& c : cases) {
    window::KeyCodeInput keys;
    for (const KeyCode k : c.held) keys.press(k);
    // clear() forgets what was just pressed but leaves the keys held, so the modifiers look as if
    // they went down in an earlier frame.
    keys.clear();
    keys.press(c.pressed);
    EXPECT_EQ(keyboard::arrow_just_pressed(keys, KeyCode::ArrowUp), c.up) << c.name;
    EXPECT_EQ(keyboard::arrow_just_pressed(keys, KeyCode::ArrowDown), c.down) << c.name;
  }
}

TEST(Keyboard, ControlArrowMapsOnlyNAndP) {
  window::KeyCodeInput keys;
  // control_arrow only translates the key it is given; whether that key was pressed this frame is
  // for arrow_just_pressed to decide.
  keys.press(KeyCode::ControlLeft);
  EXPECT_EQ(keyboard::control_arrow(keys, KeyCode::KeyN), KeyCode::ArrowDown);
  EXPECT_EQ(keyboard::control_arrow(keys, KeyCode::KeyP), KeyCode::ArrowUp);
  EXPECT_EQ(keyboard::control_arrow(keys, KeyCode::KeyA), std::nullopt);
  // A held (not just pressed) P is no arrow press.
  keys.press(KeyCode::KeyP);
  keys.clear();
  EXPECT_FALSE(keyboard::arrow_just_pressed(keys, KeyCode::ArrowUp));
}

TEST(Placement, TransformKeepsTranslationRotationAndScale) {
  deck_model::Transform3d placement;
  placement.translation = {1.5F, -2.0F, 3.25F};
  placement.rotation = deck_model::Quat::from_axis_angle({0.0F, 1.0F, 0.0F}, 0.7F);
  placement.scale = {2.0F, 0.5F, 1.0F};
  const render3d::Transform t = deck_runtime::editor::placement_transform(placement);
  EXPECT_EQ(t.translation.x, 1.5F);
  EXPECT_EQ(t.translation.y, -2.0F);
  EXPECT_EQ(t.translation.z, 3.25F);
  EXPECT_EQ(t.rotation.x, placement.rotation.x);
  EXPECT_EQ(t.rotation.y, placement.rotation.y);
  EXPECT_EQ(t.rotation.z, placement.rotation.z);
  EXPECT_EQ(t.rotation.w, placement.rotation.w);
  EXPECT_EQ(t.scale.x, 2.0F);
  EXPECT_EQ(t.scale.y, 0.5F);
  EXPECT_EQ(t.scale.z, 1.0F);
}

}  // namespace
