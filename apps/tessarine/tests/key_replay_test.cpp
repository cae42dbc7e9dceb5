// The key replay queue in a headless world: which synthetic key messages
// each frame carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/menu/keys.hpp"

namespace {

using namespace tessarine::menu::keys;
using shell_test::ShellApp;
using tessarine::actions::shortcuts::shortcut_of;
using window::KeyCode;
using Kind = tessarine::actions::Command::Kind;

// "+ControlLeft" for a press, "-KeyC" for a release, per frame.
std::vector<std::string> frames(ShellApp& a, int count) {
  std::vector<std::string> out;
  ecs::MessageCursor<window::KeyboardInput> cursor;
  // This first read throws away what is already in the queue, so the first entry holds only what
  // the first step writes. A test can therefore set up its own key input before it calls this.
  cursor.read(*a.world().messages<window::KeyboardInput>(), [](const auto&) {});
  for (int i = 0; i < count; ++i) {
    a.step();
    std::string line;
    cursor.read(*a.world().messages<window::KeyboardInput>(), [&](const window::KeyboardInput& e) {
      line += (e.state == window::ButtonState::Pressed ? "+" : "-") + std::string(window::key_code_name(e.key_code)) +
              (e.logical_key.kind == window::Key::Kind::Unidentified ? "" : "(" + e.logical_key.value + ")") + " ";
    });
    out.push_back(line);
  }
  return out;
}

KeyPresses& queue(ShellApp& a) { return *a.world().get_resource<KeyPresses>(); }

TEST(KeyReplay, AMenuCopyIsPressedTwoFramesLaterAndReleasedTheNext) {
  ShellApp a;
  // A press chord leaves one empty frame before it goes down, and its keys are released in reverse
  // order, so the modifier outlasts the letter.
  queue(a).press(*shortcut_of(Kind::Copy, false));
  EXPECT_EQ(frames(a, 4), (std::vector<std::string>{"", "+ControlLeft(Control) +KeyC(c) ",
                                                     "-KeyC(c) -ControlLeft(Control) ", ""}));
}

TEST(KeyReplay, AHeldModifierIsNotPressedAgain) {
  ShellApp a;
  window::KeyboardInput ctrl;
  // Right Control is held while the chord names the left one. Either side counts, and the replay
  // releases only what it pressed itself, so no Control message appears at all.
  ctrl.key_code = KeyCode::ControlRight;
  a.world().write_message(ctrl);
  a.step();
  queue(a).press(*shortcut_of(Kind::Copy, false));
  EXPECT_EQ(frames(a, 3), (std::vector<std::string>{"", "+KeyC(c) ", "-KeyC(c) "}));
}

TEST(KeyReplay, ChordsFollowEachOtherAndReplayStartsSooner) {
  ShellApp a;
  // Unlike press, replay goes down in the very next frame. The second chord waits until the first
  // is released, so two chords fill four frames.
  queue(a).replay(*shortcut_of(Kind::NewSlide, false));
  queue(a).replay(*shortcut_of(Kind::Present, false));
  EXPECT_EQ(frames(a, 4),
            (std::vector<std::string>{"+ControlLeft(Control) +ShiftLeft(Shift) +KeyN(N) ",
                                      "-KeyN(N) -ShiftLeft(Shift) -ControlLeft(Control) ", "+F5(F5) ", "-F5(F5) "}));
}

TEST(KeyReplay, LogicalKeys) {
  EXPECT_EQ(logical(false, KeyCode::Enter), window::Key::named("Enter"));
  EXPECT_EQ(logical(false, KeyCode::KeyZ), window::Key::character("z"));
  EXPECT_EQ(logical(true, KeyCode::KeyZ), window::Key::character("Z"));
  EXPECT_EQ(logical(false, KeyCode::BracketLeft), window::Key::character("["));
  // A key without a logical value comes back unidentified, which frames() prints without brackets.
  EXPECT_EQ(logical(false, KeyCode::KeyH), window::Key::unidentified());
  EXPECT_EQ(logical(false, KeyCode::ArrowUp), window::Key::named("ArrowUp"));
}

}  // namespace
