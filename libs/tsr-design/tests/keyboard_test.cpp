// Keys with the modifiers of their moment, the dispatcher, the field keys
// of both profiles and the kill buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design_app.hpp"
#include "tsr_design/keyboard.hpp"
#include "tsr_design/popover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace {

using namespace tsr_design::keyboard;
using window::ButtonState;
using window::KeyCode;
using window::KeyboardInput;

// Feeds made-up key events through the keyboard layer and checks the modifiers they carry and what
// they do to a text field. The first tests work on plain event lists and modifier bits. The
// fixture then sends single presses straight to a field. A handled key either changes the field at
// once or queues an edit, and does not reach the parent; an unhandled one does. Where the widget
// would add its own edit for the same key, the test pushes that edit by hand and then runs the
// fix-up, in the order the code needs. The last test goes through the real dispatcher and the
// focus.
KeyboardInput key(KeyCode code, window::Key logical, ButtonState state = ButtonState::Pressed, bool repeat = false) {
  KeyboardInput k;
  k.key_code = code;
  k.logical_key = std::move(logical);
  k.state = state;
  k.repeat = repeat;
  return k;
}
// Takes a lower-case letter only and relies on the letter key codes being consecutive: k is 10
// after a, so it gives KeyA + 10, which is KeyK.
KeyboardInput letter(char c, ButtonState state = ButtonState::Pressed) {
  return key(static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (c - 'a')), window::Key::character(std::string(1, c)),
             state);
}
KeyboardInput named(KeyCode code, const char* name) { return key(code, window::Key::named(name)); }

TEST(Keys, EachEventCarriesTheModifiersOfItsMoment) {
  const std::vector<KeyboardInput> frame = {key(KeyCode::MetaLeft, window::Key::named("Super")), letter('k'),
                                            key(KeyCode::MetaLeft, window::Key::named("Super"), ButtonState::Released),
                                            letter('l')};
  // Super goes down and up again within this frame, so the empty set is right for both its start
  // and its end. The modifiers of K can then come only from replaying the events in order.
  const auto presses = key_presses(frame, Modifiers{}, true);
  // The three presses are Super, K and L; the release of Super is left out.
  ASSERT_EQ(presses.size(), 3u);
  EXPECT_TRUE(presses[1].modifiers.command()) << "K with Command";
  EXPECT_EQ(presses[1].event.key_code, KeyCode::KeyK);
  EXPECT_FALSE(presses[2].modifiers.command()) << "L without";
  EXPECT_EQ(key_events(frame, Modifiers{}, true).size(), 4u) << "releases too";

  // A Shift held all frame and auto-repeating stays held from the start.
  const std::vector<KeyboardInput> repeat = {key(KeyCode::ShiftLeft, window::Key::named("Shift"), ButtonState::Pressed, true),
                                             letter('a')};
  // The repeat flag tells a key that was already down from a new press, so Shift counts as held
  // for its own event as well as for the letter.
  const auto held_shift = key_presses(repeat, Modifiers{0x04}, true);
  ASSERT_EQ(held_shift.size(), 2u);
  EXPECT_TRUE(held_shift[0].modifiers.shift());
  EXPECT_TRUE(held_shift[1].modifiers.shift());
}

TEST(Keys, LinuxControlIsTheCommandKey) {
  struct Case {
    KeyCode code;
    bool mac;
    std::uint8_t bits;
  };
  // The low bits are control (0x01), shift (0x04 left, 0x08 right), alt (0x10) and command (0x40
  // left, 0x80 right). Off the Mac both Control keys set the command bits and the Meta key sets
  // none.
  const Case cases[] = {
      {KeyCode::ControlLeft, false, 0x40}, {KeyCode::ControlRight, false, 0x80}, {KeyCode::AltLeft, false, 0x10},
      {KeyCode::MetaLeft, false, 0x00},    {KeyCode::ControlLeft, true, 0x01},   {KeyCode::MetaRight, true, 0x80},
      {KeyCode::ShiftRight, false, 0x08},
  };
  for (const Case& c : cases) {
    // A fresh key state for each case keeps one case's key from adding its bit to the next.
    window::KeyCodeInput keys;
    keys.press(c.code);
    const Modifiers m = Modifiers::held(keys, c.mac);
    EXPECT_EQ(m.bits, c.bits) << window::key_code_name(c.code) << (c.mac ? " mac" : " linux");
  }
  window::KeyCodeInput ctrl;
  ctrl.press(KeyCode::ControlLeft);
  const Modifiers m = Modifiers::held(ctrl, false);
  EXPECT_TRUE(m.command());
  EXPECT_FALSE(m.control()) << "ControlLeft never reads as control on Linux";
  EXPECT_FALSE(control_arrow(m, letter('p'))) << "so Control-P is no arrow there";
  // With Command down, arrow-like keys must not move through a list.
  EXPECT_FALSE(m.allows_list_navigation());
}

TEST(Keys, LettersAndControlArrows) {
  struct Case {
    KeyboardInput event;
    char letter;
    KeyCode code;
    bool want;
  };
  // The typed character decides if it is plain ASCII, so a b typed on the F key is not an f. A
  // control character counts as its letter: 0x01 is A even on the Q key, as on another layout.
  // Only for a character outside ASCII does the key's position decide.
  const Case cases[] = {
      {letter('a'), 'a', KeyCode::KeyA, true},
      {key(KeyCode::KeyA, window::Key::character("A")), 'a', KeyCode::KeyA, true},
      {key(KeyCode::KeyQ, window::Key::character("\x01")), 'a', KeyCode::KeyA, true},  // Control-A's character
      {key(KeyCode::KeyF, window::Key::character("\xC6\x92")), 'f', KeyCode::KeyF, true},  // Option-F typing ƒ
      {key(KeyCode::KeyF, window::Key::character("b")), 'f', KeyCode::KeyF, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(matches_letter(cases[i].event, cases[i].letter, cases[i].code), cases[i].want) << "case " << i;
  EXPECT_EQ(control_arrow(Modifiers{0x01}, letter('p')), window::Key::named("ArrowUp"));
  // 0x03 is left and right Control together and still counts as Control alone, whereas 0x05 adds
  // the left Shift and is refused.
  EXPECT_EQ(control_arrow(Modifiers{0x03}, letter('n')), window::Key::named("ArrowDown")) << "both Control keys";
  EXPECT_FALSE(control_arrow(Modifiers{0x05}, letter('n'))) << "Control-Shift is not Control alone";
  EXPECT_FALSE(control_arrow(Modifiers{0x01}, letter('x')));
}

// A design app with a text field, keys given as the pressed state.
class FieldKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    world().insert_resource(window::KeyCodeInput{});
    world().insert_resource(window::KeyInput{});
    parent = world().spawn();
    // Events travel from the field up to this parent unless a handler stops them, so the counter
    // tells handled keys from those left alone.
    world().observe(parent, [this](ecs::Trigger<ui::FocusedInput<KeyboardInput>>&) { ++reached_parent; });
  }
  ecs::World& world() { return app.world(); }
  void profile(bool mac) { world().insert_resource(window::KeyProfile{mac}); }
  // The caret is a byte offset into UTF-8 text, not a count of characters. Cursor and anchor start
  // equal, which means no selection.
  ecs::Entity field(std::string text, std::uint32_t caret, bool multiline = true) {
    ui::EditableText f;
    f.text = std::move(text);
    f.cursor = f.anchor = caret;
    f.multiline = multiline;
    const ecs::Entity e = world().spawn(f);
    // Without the parent link an unhandled key would have nowhere to travel, and the counter would
    // stay at 0.
    world().set_parent(e, parent);
    return e;
  }
  // Delivers one press to the field with `held` keys down.
  void press(ecs::Entity f, KeyboardInput k, std::initializer_list<KeyCode> held = {}) {
    auto& codes = *world().get_resource<window::KeyCodeInput>();
    // Cleared on each call so that keys held for an earlier press do not leak into this one. Only
    // the held keys are entered, not the pressed key itself.
    codes = window::KeyCodeInput{};
    for (KeyCode c : held) codes.press(c);
    // Goes directly to the field, past the focus and the dispatcher, so the profile and the held
    // keys alone decide the result.
    world().trigger_targets(ui::FocusedInput<KeyboardInput>{std::move(k), ecs::Entity::null()}, f);
  }
  const ui::EditableText& text(ecs::Entity f) { return *world().get<ui::EditableText>(f); }
  // Lists this field's waiting edits without removing them. They pile up from press to press, so a
  // test must flush the queue before it checks the next key by itself.
  std::vector<ui::TextEdit> queued(ecs::Entity f) {
    std::vector<ui::TextEdit> out;
    for (const auto& [e, edit] : world().init_resource<ui::TextEdits>().queue)
      if (e == f) out.push_back(edit);
    return out;
  }

  design_test::DesignApp app;
  ecs::Entity parent{};
  int reached_parent = 0;
};

TEST_F(FieldKeys, KillBufferOnTheMacProfile) {
  profile(true);
  // Offset 3 is directly before the first line feed. The first kill removes that line feed and
  // leaves the caret at 3, now in front of two, which the second kill removes up to the next line
  // feed.
  const ecs::Entity f = field("one\ntwo\nthree", 3);
  press(f, letter('k'), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f).text, "onetwo\nthree") << "before a line feed Control-K kills just it";
  EXPECT_EQ(world().get_resource<TextKillBuffer>()->text, "\n");
  press(f, letter('k'), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f).text, "one\nthree") << "again: the next paragraph's text";
  EXPECT_EQ(world().get_resource<TextKillBuffer>()->text, "two") << "each kill replaces the buffer";
  EXPECT_EQ(reached_parent, 0) << "handled keys stop travelling";
  (*world().get_mut<ui::EditableText>(f))->cursor = 9;
  (*world().get_mut<ui::EditableText>(f))->anchor = 9;
  // The text is now 3 + 1 + 5 = 9 bytes long, so the caret is at the end. A kill there must not
  // empty the buffer.
  press(f, letter('k'), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f).text, "one\nthree") << "at the very end nothing";
  EXPECT_EQ(world().get_resource<TextKillBuffer>()->text, "two");

  struct Case {
    const char* text;
    std::uint32_t caret;
    const char* want;
    std::uint32_t caret_after;
  };
  // In the middle the characters on both sides of the caret swap, and at the end the last two do.
  // Nothing happens at the start of the text, or in a paragraph with fewer than two characters to
  // swap, so a line feed is never moved. In the last case é takes two bytes, so the caret goes
  // from 1 to 3.
  const Case transposes[] = {
      {"ab", 1, "ba", 2}, {"abc", 3, "acb", 3}, {"abc", 0, "abc", 0}, {"a\nb", 2, "a\nb", 2}, {"a\nb", 1, "a\nb", 1},
      {"x\xC3\xA9y", 1, "\xC3\xA9xy", 3},  // whole characters
  };
  for (const Case& c : transposes) {
    const ecs::Entity t = field(c.text, c.caret);
    press(t, letter('t'), {KeyCode::ControlRight});
    EXPECT_EQ(text(t).text, c.want) << "transpose in \"" << c.text << "\" at " << c.caret;
    EXPECT_EQ(text(t).cursor, c.caret_after) << c.text;
  }

  world().get_resource<TextKillBuffer>()->text = "a\r\nb";
  const ecs::Entity single = field("", 0, false);
  press(single, letter('y'), {KeyCode::ControlLeft});
  const auto yank = queued(single);
  // A yank is queued as an edit for the widget, unlike kill and transpose, which change the text
  // directly. Carriage return and line feed each become a space, hence two.
  ASSERT_EQ(yank.size(), 1u);
  EXPECT_EQ(yank[0], ui::TextEdit::insert("a  b")) << "single-line fields yank line breaks as spaces";
  world().get_resource<TextKillBuffer>()->text.clear();
  const ecs::Entity empty = field("x", 0);
  press(empty, letter('y'), {KeyCode::ControlLeft});
  // Nothing is queued at all, not even an insert of no text.
  EXPECT_TRUE(queued(empty).empty()) << "an empty buffer yanks nothing";

  const ecs::Entity open = field("ab", 1, false);
  press(open, letter('o'), {KeyCode::ControlLeft});
  EXPECT_EQ(text(open).text, "ab") << "Control-O in a single-line field";
  const ecs::Entity multi = field("ab", 1);
  press(multi, letter('o'), {KeyCode::ControlLeft});
  EXPECT_EQ(text(multi).text, "a\nb");
  EXPECT_EQ(text(multi).cursor, 1u) << "the caret stays before the new break";
}

TEST_F(FieldKeys, MacTablesLeaveOtherCombinationsToTheWidget) {
  profile(true);
  const ecs::Entity f = field("one two", 4);
  const int before = reached_parent;
  // The table matches Control alone; the added Shift makes it a different combination, so the key
  // travels on to the parent.
  press(f, letter('a'), {KeyCode::ControlLeft, KeyCode::ShiftLeft});
  EXPECT_EQ(reached_parent, before + 1) << "Control-Shift-A is left to the engine";
  EXPECT_TRUE(queued(f).empty());
  press(f, letter('a'), {KeyCode::ControlLeft});
  EXPECT_EQ(queued(f), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::ParagraphStart)});
  // The widget's own Control-A (select all) is dropped once it queued it.
  world().init_resource<ui::TextEdits>().push(f, ui::TextEdit{ui::TextEdit::Kind::SelectAll});
  // The order matters: the press notes which widget edit to drop, the widget queues it, and this
  // call removes it. The paragraph move queued by the press before it must survive.
  fix_engine_edits(world());
  EXPECT_EQ(queued(f), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::ParagraphStart)});
  // Empties the queue so that the next check sees only the edit from its own key.
  world().init_resource<ui::TextEdits>().flush();

  // Option-F moves a word right even where the layout types a character.
  press(f, key(KeyCode::KeyF, window::Key::character("\xC6\x92")), {KeyCode::AltLeft});
  // The layout typed a character outside ASCII, so the key is recognised by its position.
  EXPECT_EQ(queued(f), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::WordRight)});
  world().init_resource<ui::TextEdits>().flush();

  // Control-P with a picker open is the popover's.
  auto& state = world().init_resource<tsr_design::popover::PopoverState>();
  // An open picker uses Control-P to move through its list. Queuing an upward move here as well
  // would shift the caret behind it.
  state.open = tsr_design::popover::Open{std::nullopt, {tsr_design::popover::Kind::Picker{}}, {}, {}, {}, {}};
  press(f, letter('p'), {KeyCode::ControlLeft});
  EXPECT_TRUE(queued(f).empty()) << "the caret stays where it is";
  state.open.reset();
  // The same press with the picker closed moves the caret, so the picker alone made the
  // difference.
  press(f, letter('p'), {KeyCode::ControlLeft});
  EXPECT_EQ(queued(f), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::Up)});
}

TEST_F(FieldKeys, LinuxParagraphKeysAndPages) {
  profile(false);
  // The paragraphs cover offsets 0 to 3, 4 to 7 and 8 to 13, and the caret starts inside the
  // second.
  const ecs::Entity f = field("one\ntwo\nthree", 5);
  press(f, named(KeyCode::ArrowDown, "ArrowDown"), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f).cursor, 7u) << "Ctrl+Down to the paragraph's end";
  press(f, named(KeyCode::ArrowDown, "ArrowDown"), {KeyCode::ControlLeft});
  // The caret was already at 7, the end of its paragraph. Stopping there again would leave it
  // stuck, so it goes on to 13.
  EXPECT_EQ(text(f).cursor, 13u) << "directly before a line feed: the next paragraph's end";
  press(f, named(KeyCode::ArrowUp, "ArrowUp"), {KeyCode::ControlLeft, KeyCode::ShiftLeft});
  EXPECT_EQ(text(f).cursor, 8u) << "Ctrl+Shift+Up extends to the paragraph start";
  // With Shift only the cursor moves and the anchor stays at 13, selecting the last paragraph. The
  // next press without Shift brings both together at 4.
  EXPECT_EQ(text(f).anchor, 13u);
  press(f, named(KeyCode::ArrowUp, "ArrowUp"), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f).cursor, 4u) << "at a paragraph start: the previous one's start";
  EXPECT_EQ(text(f).anchor, 4u);
  EXPECT_EQ(reached_parent, 0);
  // The widget's own paragraph move for the key is dropped.
  world().init_resource<ui::TextEdits>().push(f, ui::TextEdit::move(ui::Motion::ParagraphStart));
  // The key has already moved the caret directly. If the widget's move stayed in the queue, the
  // caret would move a second time.
  fix_engine_edits(world());
  EXPECT_TRUE(queued(f).empty());

  // What Linux leaves to the widget: Alt letters, Control letters.
  for (auto [k, held] : {std::pair{letter('k'), KeyCode::ControlLeft}, std::pair{letter('f'), KeyCode::AltLeft}}) {
    const int before = reached_parent;
    press(f, k, {held});
    // One more event at the parent for each key shows that the field's handlers let it pass.
    EXPECT_EQ(reached_parent, before + 1) << window::key_code_name(k.key_code) << " is the widget's";
  }
  EXPECT_EQ(text(f).text, "one\ntwo\nthree") << "no kill on Linux";
}

TEST_F(FieldKeys, PagesAndCentringScrollWithoutMovingTheCaret) {
  // A field laid out by hand: a 100 × 40 view over 200 px of text.
  const auto laid_out = [&](std::uint32_t caret) {
    const ecs::Entity f = field("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", caret);
    // The sizes that layout would fill in are set by hand. 200 px of text in a 40 px view can
    // scroll from 0 to 160.
    ui::ComputedNode cn;
    cn.size = {100, 40};
    ui::TextLayoutInfo info;
    info.size = {100, 200};
    world().insert(f, cn);
    world().insert(f, info);
    world().insert(f, ui::ScrollPosition{});
    return f;
  };
  const auto scroll = [&](ecs::Entity f) { return world().get<ui::ScrollPosition>(f)->offset.y; };
  for (const bool mac : {false, true}) {
    profile(mac);
    const ecs::Entity f = laid_out(2);
    const char* name = mac ? "mac" : "linux";
    // Both profiles must give the same scrolling: 40, then 80, then back to 40. Six more pages
    // would reach 280 and stop at 160.
    press(f, named(KeyCode::PageDown, "PageDown"));
    EXPECT_EQ(scroll(f), 40) << name << ": down by the visible height";
    press(f, named(KeyCode::PageDown, "PageDown"));
    press(f, named(KeyCode::PageUp, "PageUp"));
    EXPECT_EQ(scroll(f), 40) << name;
    for (int i = 0; i < 6; ++i) press(f, named(KeyCode::PageDown, "PageDown"));
    EXPECT_EQ(scroll(f), 160) << name << ": not past the text's end";
    EXPECT_EQ(text(f).cursor, 2u) << name << ": the caret stays";
    // The widget's own page move is dropped.
    world().init_resource<ui::TextEdits>().push(f, ui::TextEdit::move(ui::Motion::PageDown));
    fix_engine_edits(world());
    EXPECT_TRUE(queued(f).empty()) << name;
    // Drops whatever fix-ups this round's presses left behind, so they cannot remove edits in the
    // next round or in the checks after the loop.
    world().init_resource<EngineEditFixups>().fixups.clear();
  }
  profile(true);
  const ecs::Entity c = laid_out(10);
  (*world().get_mut<ui::EditableText>(c))->caret = ui::Rect{{20, 150}, {20, 170}};
  // The caret's line runs from 150 to 170 with its middle at 160; taking off half the view, 20,
  // gives 140.
  press(c, letter('l'), {KeyCode::ControlLeft});
  EXPECT_EQ(scroll(c), 140) << "Control-L centres the caret's line in the view";
  (*world().get_mut<ui::EditableText>(c))->caret = ui::Rect{{20, 190}, {20, 200}};
  // Here the middle is 195, which would ask for 175, past the end of the range at 160.
  press(c, letter('l'), {KeyCode::ControlLeft});
  EXPECT_EQ(scroll(c), 160) << "clamped to the scrollable range";
  EXPECT_EQ(text(c).cursor, 10u);

  // Home scrolls to the top instead of the widget's move to the line start;
  // Command-Left's paragraph move becomes a move to the visual line start.
  press(c, named(KeyCode::Home, "Home"));
  world().init_resource<ui::TextEdits>().push(c, ui::TextEdit::move(ui::Motion::LineStart));
  // Home has already scrolled, so the widget's move to the line start is removed and the caret
  // stays put.
  fix_engine_edits(world());
  EXPECT_TRUE(queued(c).empty());
  EXPECT_EQ(scroll(c), 0);
  press(c, named(KeyCode::ArrowLeft, "ArrowLeft"), {KeyCode::MetaLeft, KeyCode::ShiftLeft});
  world().init_resource<ui::TextEdits>().push(c, ui::TextEdit::move(ui::Motion::ParagraphStart, true));
  fix_engine_edits(world());
  // The widget's edit is replaced here, not dropped, and the flag that extends the selection is
  // carried over, so Command-Shift-Left still selects.
  EXPECT_EQ(queued(c), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::LineStart, true)});
  world().init_resource<ui::TextEdits>().flush();
  press(c, named(KeyCode::ArrowLeft, "ArrowLeft"), {KeyCode::MetaLeft});
  world().init_resource<ui::TextEdits>().push(c, ui::TextEdit::move(ui::Motion::Left));
  // The fix-up expects a paragraph move as the last edit. Finding a plain move to the left, it
  // leaves the queue untouched and does not replace an edit that came from something else.
  fix_engine_edits(world());
  EXPECT_EQ(queued(c), std::vector<ui::TextEdit>{ui::TextEdit::move(ui::Motion::Left)})
      << "another last edit is left alone";
}

TEST_F(FieldKeys, DispatchShowsEachEventsModifiers) {
  profile(false);
  const ecs::Entity f = field("ab", 0);
  // Unlike the direct presses above, the dispatcher finds its target through the focus, so it has
  // to be set first.
  world().init_resource<ui::InputFocus>().set(f);
  std::vector<Modifiers> seen;
  // Reads the modifiers from the world during delivery, the way a real handler would, so it
  // records what the dispatcher shows at that moment.
  world().observe(f, [&](ecs::Trigger<ui::FocusedInput<KeyboardInput>>& t, ecs::World& w) {
    if (t->input.state == ButtonState::Pressed && t->input.key_code == KeyCode::KeyK) seen.push_back(held(w));
  });
  // Shift is put into the key state without an event, as if it had gone down in an earlier frame.
  // Control is down only between its two messages, so it is absent from the key state.
  world().get_resource<window::KeyCodeInput>()->press(KeyCode::ShiftLeft);
  world().write_message(key(KeyCode::ControlLeft, window::Key::named("Control")));
  world().write_message(letter('k'));
  world().write_message(key(KeyCode::ControlLeft, window::Key::named("Control"), ButtonState::Released));
  world().write_message(letter('k'));
  // For each event the key state is set to what it was at that moment and is put back afterwards.
  // Without this both K presses would see the same modifiers.
  dispatch_keyboard_input(world());
  ASSERT_EQ(seen.size(), 2u);
  // 0x40 for Control read as Command plus 0x04 for the left Shift; the second K, after the
  // release, keeps only 0x04.
  EXPECT_EQ(seen[0].bits, 0x44) << "Ctrl (as Command) and the Shift held all along";
  EXPECT_EQ(seen[1].bits, 0x04);
  EXPECT_TRUE(world().get_resource<window::KeyCodeInput>()->pressed(KeyCode::ShiftLeft)) << "the true state is back";
  EXPECT_FALSE(world().get_resource<window::KeyCodeInput>()->pressed(KeyCode::ControlLeft));

  // A despawned focus is dropped; the key goes to the event's window.
  const ecs::Entity win = world().spawn();
  int at_window = 0;
  world().observe(win, [&](ecs::Trigger<ui::FocusedInput<KeyboardInput>>&) { ++at_window; });
  // The focus still names this entity after it is gone, so the dispatcher has to notice that
  // before delivering.
  world().despawn(f);
  KeyboardInput k = letter('x');
  // The window carried by the event is the fallback target when no living entity has the focus.
  k.window = win;
  world().write_message(k);
  dispatch_keyboard_input(world());
  EXPECT_EQ(at_window, 1);
  // The stale focus is cleared as well, not just skipped for this one event.
  EXPECT_FALSE(world().get_resource<ui::InputFocus>()->get());
}

}  // namespace
