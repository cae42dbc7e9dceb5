// Modifier keys put right at each key press: the held-keys record against
// the flags the window system reported with the press.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/desktop/keyboard.hpp"
#include "window/system_events.hpp"

namespace tessarine::desktop::keyboard {
namespace {

using window::ButtonState;
using window::Key;
using window::KeyboardInput;
using window::KeyCode;
using window::KeyModifiers;

// An arbitrary window id that key() puts on its events, so a test can tell that inserted events
// take over the window of the press.
constexpr ecs::Entity kWindow{7, 0};

KeyboardInput key(KeyCode code, Key logical, ButtonState state = ButtonState::Pressed,
                  std::optional<std::string> text = std::nullopt) {
  KeyboardInput k;
  k.key_code = code;
  k.logical_key = std::move(logical);
  k.state = state;
  k.text = std::move(text);
  k.window = kWindow;
  return k;
}

// Only a press carries text; a release has none, as the two states differ in more than the state
// field.
KeyboardInput letter(ButtonState state = ButtonState::Pressed) {
  return key(KeyCode::KeyS, Key::character("s"), state, state == ButtonState::Pressed ? std::optional("s") : std::nullopt);
}

KeyboardInput modifier(KeyCode code, const char* name, ButtonState state) { return key(code, Key::named(name), state); }

// "+ControlLeft", "-ShiftRight", "+KeyS": what a reader sees, in order.
std::vector<std::string> spelled(const std::vector<KeyboardInput>& keys) {
  // Shows only state and key code, so the table checks order and sides. Logical key, text and
  // window are checked in the next test.
  std::vector<std::string> out;
  for (const auto& k : keys)
    out.push_back((k.state == ButtonState::Pressed ? "+" : "-") + std::string(window::key_code_name(k.key_code)));
  return out;
}

// One frame for restore: the keys held before it, its key messages, and the presses as recorded
// with their modifier flags. An empty want means restore returns no list at all, not an empty one.
struct Case {
  const char* name;
  std::vector<KeyCode> held;                  // before the frame
  std::vector<KeyboardInput> messages;        // the frame's keys
  std::vector<window::KeyPressModifiers> recorded;
  std::optional<std::vector<std::string>> want;  // none: nothing inserted
};

TEST(ModifierRestore, InsertsBeforeAndRestoresAfterEachPress) {
  const auto pressed = [](KeyboardInput k, KeyModifiers m) { return window::KeyPressModifiers{std::move(k), m}; };
  // The first flag is Ctrl.
  const KeyModifiers ctrl{true, false, false, false};
  const KeyModifiers none{};
  const KeyModifiers all{true, true, true, true};
  // Where the flags and the held keys disagree, the press is wrapped in corrections that are
  // undone after it. A missing modifier is pressed as its left key, since the flags name no side;
  // a surplus one is released on the side actually held. With ShiftRight held and no flags, that
  // gives -ShiftRight, +KeyS, +ShiftRight. A Ctrl press earlier in the same frame already counts
  // as held, so nothing is inserted.
  const Case cases[] = {
      {"a lost Ctrl press", {}, {letter()}, {pressed(letter(), ctrl)}, {{"+ControlLeft", "+KeyS", "-ControlLeft"}}},
      {"a lost Shift release", {KeyCode::ShiftRight}, {letter()}, {pressed(letter(), none)},
       {{"-ShiftRight", "+KeyS", "+ShiftRight"}}},
      {"both Shifts held", {KeyCode::ShiftLeft, KeyCode::ShiftRight}, {letter()}, {pressed(letter(), none)},
       {{"-ShiftLeft", "-ShiftRight", "+KeyS", "+ShiftLeft", "+ShiftRight"}}},
      {"every group at once", {}, {letter()}, {pressed(letter(), all)},
       {{"+ControlLeft", "+ShiftLeft", "+AltLeft", "+MetaLeft", "+KeyS", "-ControlLeft", "-ShiftLeft", "-AltLeft",
         "-MetaLeft"}}},
      {"flags that agree", {KeyCode::ControlRight}, {letter()}, {pressed(letter(), ctrl)}, std::nullopt},
      {"a release", {}, {letter(ButtonState::Released)}, {}, std::nullopt},
      {"no recorded press", {}, {letter()}, {}, std::nullopt},
      {"a Ctrl press in the same frame", {},
       {modifier(KeyCode::ControlLeft, "Control", ButtonState::Pressed), letter()}, {pressed(letter(), ctrl)},
       std::nullopt},
      {"a repeat is a press like another", {}, {[] {
         auto k = letter();
         k.repeat = true;
         return k;
       }()},
       {pressed(
           [] {
             // The repeat flag is set on the recorded press as well, so the two describe the same
             // key event.
             auto k = letter();
             k.repeat = true;
             return k;
           }(),
           ctrl)},
       {{"+ControlLeft", "+KeyS", "-ControlLeft"}}},
      {"a recorded press that differs passes the key through", {}, {letter()},
       {pressed(key(KeyCode::KeyD, Key::character("d"), ButtonState::Pressed, "d"), ctrl)}, std::nullopt},
  };
  for (const auto& c : cases) {
    window::KeyCodeInput held;
    for (KeyCode k : c.held) held.set(k, true);
    // A mutable copy, because restore takes matched presses out of the queue.
    std::deque<window::KeyPressModifiers> recorded(c.recorded.begin(), c.recorded.end());
    const auto out = restore(c.messages, recorded, held);
    // Stops the test on a mismatch, so want is known to have a value wherever it is dereferenced
    // below.
    ASSERT_EQ(out.has_value(), c.want.has_value()) << c.name;
    if (out) {
      EXPECT_EQ(spelled(*out), *c.want) << c.name;
    }
  }
}

TEST(ModifierRestore, InsertedEventsCarryTheGroupsKeyAndNoText) {
  std::deque<window::KeyPressModifiers> recorded{{letter(), KeyModifiers{true, false, false, false}}};
  const std::vector<KeyboardInput> frame{letter()};
  // Nothing is held while the record says Ctrl, so the one press grows to three events: Ctrl down,
  // the letter, Ctrl up.
  const auto out = restore(frame, recorded, window::KeyCodeInput{});
  ASSERT_TRUE(out);
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[0].logical_key, Key::named("Control"));
  EXPECT_FALSE((*out)[0].text);
  EXPECT_EQ((*out)[0].window, kWindow);
  EXPECT_TRUE(same_key((*out)[1], letter())) << "the press itself is untouched";
  EXPECT_TRUE(recorded.empty()) << "the matched press is taken";
}

// Through the frame: the held keys end the frame as the engine had them, and
// only the frame that carries the recorded press is rewritten.
TEST(ModifierRestore, TheFrameKeepsTheEnginesRecordAfterTheKey) {
  ecs::App app;
  app.add_plugins(window::InputPlugin{});
  app.add_systems(ecs::First, ecs::system("restore", &restore_modifier_events));
  const ecs::Entity w = app.world().spawn();
  auto press = letter();
  // The press belongs to an entity of this world instead of the made-up window. It is set before
  // both messages are written, so the event and its record stay equal.
  press.window = w;
  app.world().write_message(press);
  app.world().write_message(window::KeyPressModifiers{press, KeyModifiers{true, false, false, false}});
  app.update();
  std::vector<KeyboardInput> seen;
  ecs::MessageCursor<KeyboardInput> cursor;
  // The three events stand in place of the single one written above, not beside it; otherwise KeyS
  // would be seen twice.
  cursor.read(*app.world().messages<KeyboardInput>(), [&](const KeyboardInput& k) { seen.push_back(k); });
  EXPECT_EQ(spelled(seen), (std::vector<std::string>{"+ControlLeft", "+KeyS", "-ControlLeft"}));
  const auto* held = app.world().get_resource<window::KeyCodeInput>();
  ASSERT_TRUE(held);
  // The inserted Ctrl goes down and up within the frame and leaves no trace, while KeyS was never
  // released and stays held.
  EXPECT_FALSE(held->pressed(KeyCode::ControlLeft));
  EXPECT_TRUE(held->pressed(KeyCode::KeyS));
  app.update();
  std::vector<KeyboardInput> later;
  // The same cursor reads on from where it stopped, so only messages added by the second frame
  // would show up here.
  cursor.read(*app.world().messages<KeyboardInput>(), [&](const KeyboardInput& k) { later.push_back(k); });
  EXPECT_TRUE(later.empty()) << "its own output is not read again";
}

}  // namespace
}  // namespace tessarine::desktop::keyboard
