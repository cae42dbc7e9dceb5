// Field commit: what typed text sends (a table over kinds, texts and shown
// values) and what Return, arrows, the undo keys, Escape and focus loss do
// in a running design app.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/form/commit.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/slider.hpp"
#include "tsr_design/form/sync.hpp"
#include "tsr_design/popover.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace {

using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_model::props::PropValue;
using window::KeyCode;

// Builds a field without an app: the key is "f" and the host is null. `stored` is the text that
// the typed text is compared with.
FieldCtl ctl(FieldKind kind, std::string stored) {
  FieldCtl c = FieldCtl::new_("f", std::move(kind), ecs::Entity::null());
  c.stored = std::move(stored);
  return c;
}

// Runs `field_edit` as a plain function, without a world. The result has three outcomes: send
// nothing, clear the value, or send a new value.
TEST(FieldEdit, TableOfKindsTextsAndShownValues) {
  const FieldKind num{FieldKind::Number{0, 10, 0}};
  const FieldKind bipolar{FieldKind::Number{-10, 10, 0}};
  const FieldKind text{FieldKind::Text{}};
  const FieldKind slider{FieldKind::Slider{5, 0, 100}};
  struct Case {
    const char* name;
    FieldKind kind;
    std::string stored, typed;
    std::optional<Shown> shown;
    FieldResult expected;
  };
  const auto num_of = [](double v) { return FieldResult(std::optional(PropValue::number(v))); };
  const auto text_of = [](const char* t) { return FieldResult(std::optional(PropValue::text(t))); };
  // An empty outer optional means that no edit is sent at all.
  const FieldResult nothing = std::nullopt;
  // Here the outer optional is filled and the inner one is empty: an edit is sent, and it clears
  // the value. Mixing this up with `nothing` would make an emptied text field look unchanged.
  const FieldResult cleared = FieldResult(std::optional<PropValue>());
  // Two comparisons can stop an edit. "4" equals the stored text; "4.0" differs as text but parses
  // to the shown 4, so it is dropped for an own value and sent for an inherited one. In the row
  // without a value and with empty text, the stored "x" differs from the typed text, so the
  // missing value is what stops the edit.
  const std::vector<Case> cases = {
      {"12 is clamped to 10", num, "4", "12", Shown::own(Value::Num(4)), num_of(10)},
      {"2.5 rounds half away to 3", num, "4", "2.5", Shown::own(Value::Num(4)), num_of(3)},
      {"-2.5 rounds half away to -3", bipolar, "4", "-2.5", Shown::own(Value::Num(4)), num_of(-3)},
      {"surrounding blanks are trimmed", num, "4", " 7 ", Shown::own(Value::Num(4)), num_of(7)},
      {"letters send nothing", num, "4", "abc", Shown::own(Value::Num(4)), nothing},
      {"infinity sends nothing", num, "4", "inf", Shown::own(Value::Num(4)), nothing},
      {"an emptied number sends nothing", num, "4", "", Shown::own(Value::Num(4)), nothing},
      {"the stored text sends nothing", num, "4", "4", Shown::own(Value::Num(4)), nothing},
      {"the shown number again sends nothing", num, "4", "4.0", Shown::own(Value::Num(4)), nothing},
      {"the inherited number is made own", num, "4", "4.0", Shown::of_inherited(Value::Num(4)), num_of(4)},
      {"text", text, "a", "b", Shown::own(Value::Text("a")), text_of("b")},
      {"text is not trimmed", text, "a", " a", Shown::own(Value::Text("a")), text_of(" a")},
      {"an emptied text clears the value", text, "a", "", Shown::own(Value::Text("a")), cleared},
      {"the same text over an inherited value is sent", text, "", "a", Shown::of_inherited(Value::Text("a")),
       text_of("a")},
      {"no value and empty text send nothing", text, "x", "", std::nullopt, nothing},
      {"no value and a text send it", text, "", "new", std::nullopt, text_of("new")},
      {"slider: clamped, not rounded", slider, "5", "120.5", Shown::own(Value::Num(5)), num_of(100)},
      {"slider: the last number sends nothing", slider, "5.0", "5", Shown::own(Value::Num(5)), nothing},
      {"slider: a fraction is kept", slider, "5", "2.25", Shown::own(Value::Num(5)), num_of(2.25)},
  };
  for (const Case& c : cases) {
    FormValues values;
    // Without a shown value the key "f" stays absent from `values`, which is a different case from
    // a key that holds an empty or mixed `Shown`.
    if (c.shown) values.set("f", *c.shown);
    EXPECT_EQ(field_edit(ctl(c.kind, c.stored), c.typed, values), c.expected) << c.name;
  }
}

// A design app with one field built by the factory, a focus and key states.
class Commit : public ::testing::Test, public design_test::ControlApp {
 protected:
  // The tests write held keys and focus into these resources directly, so they are put in place
  // before the first frame.
  Commit() {
    world().insert_resource(window::KeyCodeInput{});
    world().init_resource<ui::InputFocus>();
  }
  // The value is set before the row is built, so the field starts out with its text. Returns the
  // first field below the cell, or a null entity if the row made none, which callers with a table
  // check.
  ecs::Entity field_of(const RowSpec& row, Shown shown) {
    set(row.key.as_str(), std::move(shown));
    const ecs::Entity cell = build(row);
    frame();
    for (ecs::Entity e : under<FieldCtl>(cell)) return e;
    return ecs::Entity::null();
  }
  // The frame lets the app notice the new focus before the test types. Edits sent by that change
  // are thrown away, so later drains hold only what the test itself caused.
  void focus(ecs::Entity e) {
    world().init_resource<ui::InputFocus>().set(e);
    frame();
    (void)drain<FormEdit>();
  }
  // Replaces the text directly instead of queueing keystrokes, so the new text is there before the
  // next frame runs.
  void type(ecs::Entity e, std::string text) {
    auto m = world().get_mut<ui::EditableText>(e);
    (*m)->text = std::move(text);
  }
  std::string text(ecs::Entity e) { return world().get<ui::EditableText>(e)->text; }
  std::optional<ecs::Entity> focused() { return world().init_resource<ui::InputFocus>().get(); }
  // One press of a named key with `held` modifiers down, then a frame.
  void press(KeyCode code, window::Key key, const std::vector<KeyCode>& held = {}) {
    auto& codes = world().init_resource<window::KeyCodeInput>();
    // Starts from an empty key state so that only the `held` modifiers count as down. The pressed
    // key itself arrives through the message alone.
    codes = window::KeyCodeInput{};
    for (KeyCode c : held) codes.press(c);
    window::KeyboardInput k;
    k.key_code = code;
    k.logical_key = std::move(key);
    world().write_message(k);
    frame();
    // Releases the modifiers again; otherwise a held Ctrl or Shift would still be down in frames
    // that the test runs later.
    codes = window::KeyCodeInput{};
  }
  void ret(const std::vector<KeyCode>& held = {}) { press(KeyCode::Enter, window::Key::named("Enter"), held); }
  // Keeps one entry per edit. An entry of nullopt is an edit that clears a value, whereas an empty
  // vector means that no edit was sent.
  std::vector<std::optional<PropValue>> edits() {
    std::vector<std::optional<PropValue>> out;
    for (const FormEdit& e : drain<FormEdit>()) out.push_back(e.value);
    return out;
  }
};

const RowSpec number_row = RowSpec::new_("N", "n", Control::Number{"", 0, 10, 1, 0});

// Return commits in each kind of field except a multi-line one, where it needs Ctrl. Number and
// plain text fields keep the focus; the slider entry and the multi-line field give it up after the
// commit. In the first row 10 is sent while the field goes on showing the typed "12".
TEST_F(Commit, ReturnCommitsAndKeepsFocusOrLeaves) {
  struct Case {
    const char* name;
    RowSpec row;
    Shown shown;
    std::string typed;
    std::vector<KeyCode> held;
    std::vector<std::optional<PropValue>> sent;
    bool keeps_focus;
    std::string text_after;
  };
  const std::vector<Case> cases = {
      {"number 12 sends 10", number_row, Shown::own(Value::Num(4)), "12", {}, {PropValue::number(10)}, true, "12"},
      {"letters restore the number", number_row, Shown::own(Value::Num(4)), "zz", {}, {}, true, "4"},
      {"unchanged text sends nothing", number_row, Shown::own(Value::Num(4)), "4", {}, {}, true, "4"},
      {"text keeps focus", RowSpec::new_("T", "t", Control::Text{}), Shown::own(Value::Text("a")), "b", {},
       {PropValue::text("b")}, true, "b"},
      {"multi-line Return types a line feed", RowSpec::new_("M", "m", Control::TextArea{}),
       Shown::own(Value::Text("a")), "ab", {}, {}, true, "ab\n"},
      {"multi-line Ctrl+Return commits and leaves", RowSpec::new_("M", "m", Control::TextArea{}),
       Shown::own(Value::Text("a")), "ab", {KeyCode::ControlLeft}, {PropValue::text("ab")}, false, "ab"},
      {"slider entry commits and leaves", RowSpec::new_("S", "s", Control::Slider{"", 0, 100, 1}),
       Shown::own(Value::Num(5)), "50", {}, {PropValue::number(50)}, false, "50"},
  };
  for (const Case& c : cases) {
    const ecs::Entity f = field_of(c.row, c.shown);
    ASSERT_FALSE(f.is_null()) << c.name;
    focus(f);
    type(f, c.typed);
    if (world().get<ui::EditableText>(f)->multiline) {
      // What the text widget queues for Return in a multi-line field.
      (*world().get_mut<ui::EditableText>(f))->cursor = static_cast<std::uint32_t>(c.typed.size());
      (*world().get_mut<ui::EditableText>(f))->anchor = static_cast<std::uint32_t>(c.typed.size());
      // Return alone lets this queued line feed through, which gives "ab\n". With Ctrl the value
      // sent must be "ab", so the queued feed may not end up in the commit.
      world().init_resource<ui::TextEdits>().push(f, ui::TextEdit::insert("\n"));
    }
    ret(c.held);
    EXPECT_EQ(edits(), c.sent) << c.name;
    EXPECT_EQ(focused() == f, c.keeps_focus) << c.name;
    // Once the focus has left, the text is not compared, so `text_after` has no effect in the rows
    // where `keeps_focus` is false.
    if (c.keeps_focus) {
      EXPECT_EQ(text(f), c.text_after) << c.name;
    }
    // Leaves the field and drains what that sends. The first row ends with "12" in the field over
    // a shown 4, and an edit from that focus loss would otherwise be counted in the next case.
    world().init_resource<ui::InputFocus>().clear();
    frame();
    (void)drain<FormEdit>();
  }
}

// Ctrl+Z works in two stages. While the typed "7" differs from the shown 4, the key only restores
// the field; with nothing left to restore, it sends `FormUndo` and drops the focus. Shift turns
// the flag to true, and that press finds an unchanged field, so it is sent at once.
TEST_F(Commit, UndoKeysRestoreThenSendFormUndo) {
  const ecs::Entity f = field_of(number_row, Shown::own(Value::Num(4)));
  focus(f);
  type(f, "7");
  press(KeyCode::KeyZ, window::Key::character("z"), {KeyCode::ControlLeft});
  EXPECT_EQ(text(f), "4") << "the first Ctrl+Z restores the shown text";
  EXPECT_EQ(focused(), f);
  EXPECT_TRUE(drain<FormUndo>().empty());
  press(KeyCode::KeyZ, window::Key::character("z"), {KeyCode::ControlLeft});
  EXPECT_EQ(drain<FormUndo>(), std::vector<FormUndo>{FormUndo{false}});
  EXPECT_EQ(focused(), std::nullopt) << "the owner's undo leaves the field";
  focus(f);
  press(KeyCode::KeyZ, window::Key::character("Z"), {KeyCode::ControlLeft, KeyCode::ShiftLeft});
  EXPECT_EQ(drain<FormUndo>(), std::vector<FormUndo>{FormUndo{true}});
  EXPECT_TRUE(edits().empty()) << "undo keys send no edit";
}

// An arrow key takes its step from a `Scrub` with the field's key if there is one, and otherwise
// steps by 1. Shift multiplies by ten: 4 + 0.5 * 10 = 9. A step down from 0 is clamped and still
// sends an edit of 0. A mixed field has no number to start from, so it sends a relative `FormStep`
// instead.
TEST_F(Commit, ArrowStepsByScrubStepShiftAndMixed) {
  struct Case {
    const char* name;
    bool scrub;
    Shown shown;
    KeyCode key;
    std::vector<KeyCode> held;
    // At most one of the two is set in a row. If both are empty, the key must send neither an edit
    // nor a step.
    std::optional<double> edit, step;
  };
  const std::vector<Case> cases = {
      {"no scrub: 1", false, Shown::own(Value::Num(4)), KeyCode::ArrowUp, {}, 5, {}},
      {"scrub 0.5", true, Shown::own(Value::Num(4)), KeyCode::ArrowUp, {}, 4.5, {}},
      {"scrub 0.5 with Shift", true, Shown::own(Value::Num(4)), KeyCode::ArrowUp, {KeyCode::ShiftLeft}, 9, {}},
      {"down, clamped", false, Shown::own(Value::Num(0)), KeyCode::ArrowDown, {}, 0, {}},
      {"Ctrl+Up does not step", false, Shown::own(Value::Num(4)), KeyCode::ArrowUp, {KeyCode::ControlLeft}, {}, {}},
      {"Alt+Up does not step", false, Shown::own(Value::Num(4)), KeyCode::ArrowUp, {KeyCode::AltLeft}, {}, {}},
      {"mixed: one FormStep", false, Shown::make_mixed(), KeyCode::ArrowUp, {}, {}, 1},
  };
  for (const Case& c : cases) {
    // This row allows one decimal place. With the zero places of `number_row`, the expected 4.5
    // would be rounded to a whole number.
    const ecs::Entity f = field_of(RowSpec::new_("N", "n", Control::Number{"", 0, 10, 1, 1}), c.shown);
    ecs::Entity handle;
    // The handle is tied to the field only by the key "n" and the absent scope; it is not spawned
    // near the field in the tree.
    if (c.scrub) handle = world().spawn(Scrub{std::nullopt, "n", 0, 10, 0.5, 0});
    focus(f);
    press(c.key, window::Key::named(c.key == KeyCode::ArrowUp ? "ArrowUp" : "ArrowDown"), c.held);
    const auto sent = drain<FormEdit>();
    const auto steps = drain<FormStep>();
    if (c.edit) {
      ASSERT_EQ(sent.size(), 1u) << c.name;
      EXPECT_EQ(sent[0].value, PropValue::number(*c.edit)) << c.name;
    } else {
      EXPECT_TRUE(sent.empty()) << c.name;
    }
    if (c.step) {
      ASSERT_EQ(steps.size(), 1u) << c.name;
      EXPECT_EQ(steps[0].delta, *c.step) << c.name;
    } else {
      EXPECT_TRUE(steps.empty()) << c.name;
    }
    // A handle left behind would still match the key "n" and lend its step of 0.5 to the later
    // rows that expect none.
    if (c.scrub) world().despawn(handle);
    world().init_resource<ui::InputFocus>().clear();
    frame();
    (void)drain<FormEdit>();
  }
}

// Covers three ways of losing the focus: plainly, together with Escape, and through Tab. They
// share one field, and each part focuses it anew, which also drains edits left over from the part
// before.
TEST_F(Commit, FocusLossCommitsToTheRememberedScopeUnlessEscaped) {
  const ecs::Entity f = field_of(RowSpec::new_("T", "t", Control::Text{}), Shown::own(Value::Text("a")));
  world().insert(host, BuiltScope{FormScope::new_(std::string("first"))});
  focus(f);
  // The scope changes while the field has the focus and before the text is typed. Had the commit
  // read the scope when the focus left, the text would go to "second".
  world().insert(host, BuiltScope{FormScope::new_(std::string("second"))});
  type(f, "typed");
  world().init_resource<ui::InputFocus>().clear();
  frame();
  const auto sent = drain<FormEdit>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value, PropValue::text("typed"));
  ASSERT_TRUE(sent[0].scope);
  EXPECT_EQ(*sent[0].scope, FormScope::new_(std::string("first"))) << "the object edited when focus came";

  focus(f);
  type(f, "discard");
  window::KeyboardInput esc;
  esc.key_code = KeyCode::Escape;
  esc.logical_key = window::Key::named("Escape");
  // The Escape message and the cleared focus both wait for the same frame. The order in which that
  // frame handles them must not let the focus loss commit "discard" first.
  world().write_message(esc);
  world().init_resource<ui::InputFocus>().clear();
  frame();
  EXPECT_TRUE(drain<FormEdit>().empty()) << "Escape and focus loss in one frame discard";
  EXPECT_EQ(text(f), "a");

  focus(f);
  type(f, "tabbed");
  // Listing the field here marks it as left by Tab. The frame must then send a single edit,
  // although the cleared focus would be a reason to commit as well, and it must empty the list so
  // the field isn't handled again later.
  world().init_resource<TabBlurs>().fields.push_back(f);
  world().init_resource<ui::InputFocus>().clear();
  frame();
  const auto tabbed = drain<FormEdit>();
  ASSERT_EQ(tabbed.size(), 1u) << "a field Tab left is committed once, by form rebuilding";
  EXPECT_EQ(tabbed[0].value, PropValue::text("tabbed"));
  EXPECT_TRUE(world().init_resource<TabBlurs>().fields.empty());
}

// The key event is sent straight to the entry and the checks follow without a frame in between, so
// restoring the text, dropping the queue and clearing the focus all have to happen while the event
// is handled.
TEST_F(Commit, EscapeInASliderEntryRestoresAndLeaves) {
  const ecs::Entity f = field_of(RowSpec::new_("S", "s", Control::Slider{"", 0, 100, 1}), Shown::own(Value::Num(5)));
  focus(f);
  type(f, "77");
  // This keystroke is still waiting when Escape arrives. If it stayed in the queue, a later frame
  // could insert "8" into the restored "5".
  world().init_resource<ui::TextEdits>().push(f, ui::TextEdit::insert("8"));
  window::KeyboardInput esc;
  esc.key_code = KeyCode::Escape;
  esc.logical_key = window::Key::named("Escape");
  int reached_box = 0;
  // The observer sits on the field's host, where the key would show up if the entry let it travel
  // on.
  world().observe(world().get<FieldCtl>(f)->host,
                  [&](ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>&) { ++reached_box; });
  world().trigger_targets(ui::FocusedInput<window::KeyboardInput>{esc, ecs::Entity::null()}, f);
  EXPECT_EQ(text(f), "5") << "the last shown number";
  EXPECT_TRUE(world().init_resource<ui::TextEdits>().queue.empty()) << "queued keystrokes are dropped";
  EXPECT_EQ(focused(), std::nullopt);
  EXPECT_EQ(reached_box, 0) << "the key stops at the entry";
  // The focus was cleared without a commit, so this frame checks that the ordinary focus-loss path
  // doesn't send the discarded "77" afterwards.
  frame();
  EXPECT_TRUE(drain<FormEdit>().empty()) << "nothing is sent";
}

// The field lives in a popover that the backdrop click closes. The typed text has to be sent while
// the field still exists, and the focus loss that follows must not send it a second time.
TEST_F(Commit, AFormPopoversBackdropCommitsItsFieldFirst) {
  Form form;
  form.sections.push_back(SectionSpec::new_("s", "Shadow").row(RowSpec::new_("Blur", "blur", Control::Text{})));
  const ecs::Entity anchor = world().spawn(ui::Node{}, ecs::ChildOf{host});
  // The row the popover details lives in a form built for the same object.
  const ecs::Entity owner = world().spawn(BuiltScope{form.scope});
  // The row carries no scope of its own; it is reachable only through its parent `owner`.
  const ecs::Entity row = world().spawn(ecs::ChildOf{owner});
  world().write_message(tsr_design::popover::OpenForm{"Shadow", form, anchor, row});
  frame();
  frame();
  const auto& state = world().init_resource<tsr_design::popover::PopoverState>();
  ASSERT_TRUE(state.open);
  // The backdrop is copied out before the click, because closing the popover empties `state.open`.
  const ecs::Entity backdrop = state.open->backdrop;
  const ecs::Entity f = one<FieldCtl>(state.open->panel);
  ASSERT_FALSE(f.is_null());
  focus(f);
  type(f, "4px");
  click(backdrop);
  const auto sent = drain<FormEdit>();
  ASSERT_EQ(sent.size(), 1u) << "the typed text is sent before the popover closes";
  EXPECT_EQ(sent[0].value, PropValue::text("4px"));
  EXPECT_FALSE(world().init_resource<tsr_design::popover::PopoverState>().open);
  frame();
  EXPECT_TRUE(drain<FormEdit>().empty()) << "and only once";
}

// A pair row gives each of its two numbers its own handle. The same 7 px drag runs over both: "h"
// has the value 10 and sends a new number, while "w" is mixed and sends a relative step.
TEST_F(Commit, ANumberLabelScrubs) {
  const RowSpec row = RowSpec::new_(
      "Size", "w", Control::NumberPair{{"W", "w"}, {"H", "h"}, "", 0, 100, 1, 0});
  set("h", Shown::own(Value::Num(10)));
  set("w", Shown::make_mixed());
  const ecs::Entity cell = build(row);
  const auto handles = under<Scrub>(cell);
  ASSERT_EQ(handles.size(), 2u) << "each labelled number field";
  for (ecs::Entity h : handles) {
    const bool mixed = world().get<Scrub>(h)->key.as_str() == "w";
    // The start event has to come first, because it fixes the value from which the drag is
    // measured. 7 px at 3 px a step rounds to 2 steps, so "h" goes from 10 to 12.
    world().trigger_targets(ui::Pointer<ui::DragStart>{.hit = h, .event = {ui::PointerButton::Primary}}, h);
    world().trigger_targets(ui::Pointer<ui::Drag>{.hit = h, .event = {ui::PointerButton::Primary, {7, 0}, {7, 0}}}, h);
    if (mixed) {
      const auto steps = drain<FormStep>();
      ASSERT_EQ(steps.size(), 1u);
      EXPECT_EQ(steps[0].delta, 2) << "a mixed field steps";
      EXPECT_TRUE(drain<FormEdit>().empty());
    } else {
      const auto sent = drain<FormEdit>();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].value, PropValue::number(12)) << "7 px: start + 2";
    }
  }
}

// `scrub_for` decides whether a row's label can be dragged and by what step. Presets need the
// stepper flag: with it a missing step becomes 1, without it even a given step of 2 yields no
// scrub.
TEST(Slider, ScrubForRows) {
  namespace c = tsr_design::form::spec::control;
  static constexpr double presets[] = {1, 2};
  struct Case {
    const char* name;
    Control control;
    std::optional<double> step;
  };
  const std::vector<Case> cases = {
      {"number", Control::Number{"", 0, 10, 0.5, 1}, 0.5},
      {"slider", Control::Slider{"", 0, 1, 0.01}, 0.01},
      {"stepper presets without a step", c::Presets{std::nullopt, "", presets, 0, 9, true}, 1},
      {"presets without a stepper", c::Presets{2.0, "", presets, 0, 9, false}, std::nullopt},
      {"text", Control::Text{}, std::nullopt},
  };
  for (const Case& k : cases) {
    const auto s = scrub_for(RowSpec::new_("L", "k", k.control));
    EXPECT_EQ(s.has_value(), k.step.has_value()) << k.name;
    // The line above already reports a mismatch without ending the test, so both optionals are
    // checked again before they are read.
    if (s && k.step) {
      EXPECT_EQ(s->step, *k.step) << k.name;
      EXPECT_EQ(s->key.as_str(), "k") << k.name;
      EXPECT_FALSE(s->last_step) << k.name;
    }
  }
}

// Two ways to get at uncommitted text. `PendingField` only looks, so the field still reads "6"
// afterwards; `take_focused_edit` returns the same edit but puts the shown 4 back and clears the
// focus, so the text can't be committed again.
TEST_F(Commit, PendingAndTakenEdits) {
  const ecs::Entity f = field_of(number_row, Shown::own(Value::Num(4)));
  EXPECT_EQ(PendingField{world()}.edit(), std::nullopt) << "nothing focused";
  focus(f);
  type(f, "6");
  const auto pending = PendingField{world()}.edit();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->value, PropValue::number(6));
  EXPECT_EQ(text(f), "6") << "asking changes nothing";
  const auto taken = take_focused_edit(world());
  EXPECT_EQ(taken, pending);
  EXPECT_EQ(text(f), "4") << "taking resets the field";
  EXPECT_EQ(focused(), std::nullopt);
}

TEST(Slider, DragEditsOverATrack) {
  // The range is 0 to 100 in steps of 1, over a track that starts at x 100 and is 200 px wide.
  const SliderDrag drag{std::nullopt, ui::PointerId::mouse(), "v", 0, 100, 1, 100, 200};
  struct Case {
    float x;
    double sent;
  };
  // At x 150 the share is (150 - 100) / 200 = 0.25, which sends 25; at 202 it is 0.51, which sends
  // 51. Positions off the track, such as 90 and 301, are held at the ends.
  for (const Case c : {Case{150, 25}, Case{90, 0}, Case{500, 100}, Case{100, 0}, Case{301, 100}, Case{202, 51}})
    EXPECT_EQ(drag.edit(c.x).value, PropValue::number(c.sent)) << "at x " << c.x;
  // Counting the width as 1 avoids a division by zero: (51 - 50) / 1 is the full share, so the
  // maximum of 10 is sent.
  const SliderDrag zero{std::nullopt, ui::PointerId::mouse(), "v", 0, 10, 1, 50, 0};
  EXPECT_EQ(zero.edit(51).value, PropValue::number(10)) << "a zero-width track counts as 1 px";
}

// The distance is divided by 3 px and rounded to the nearest step: 7 px gives 2.33 and so 2 steps,
// 8 px gives 2.67 and so 3. Shift makes each step ten times as large.
TEST(Slider, ScrubStepsEveryThreePixels) {
  struct Case {
    const char* name;
    Shown shown;
    // Each entry is the total distance from the start of the drag, not the distance since the
    // previous move.
    std::vector<float> moves;
    bool shift;
    // A `ScrubSend` holds either an absolute value or a relative step. With both empty, the move
    // sends nothing.
    std::vector<ScrubSend> sent;
    double min = -50, max = 100;
  };
  const auto value = [](double v) { return ScrubSend{v, std::nullopt}; };
  const auto step = [](double d) { return ScrubSend{std::nullopt, d}; };
  // In the clamped row, -300 px is 100 steps down, and 10 - 100 = -90 is held at -50. In the mixed
  // row the distances 3, 4 and 0 stand for 1, 1 and 0 steps in total, and only the change since
  // the last move is sent: 1, nothing, -1.
  const std::vector<Case> cases = {
      {"7 px: +2", Shown::own(Value::Num(10)), {7}, false, {value(12)}},
      {"8 px: +3", Shown::own(Value::Num(10)), {8}, false, {value(13)}},
      {"7 px with Shift: +20", Shown::own(Value::Num(10)), {7}, true, {value(30)}},
      {"8 px with Shift: +30", Shown::own(Value::Num(10)), {8}, true, {value(40)}},
      {"clamped to the range", Shown::own(Value::Num(10)), {-300}, false, {value(-50)}},
      {"mixed: one step, then nothing, then back", Shown::make_mixed(), {3, 4, 0}, false,
       {step(1), ScrubSend{}, step(-1)}},
      {"no value, range 5 to 10, starts at 5", Shown{}, {3}, false, {value(6)}, 5, 10},
  };
  for (const Case& c : cases) {
    // One `Scrub` serves all moves of a row, since it remembers the start value and the steps
    // already sent. A new one for each move would send the mixed field's step again at 4 px.
    Scrub s{std::nullopt, "v", c.min, c.max, 1, 0};
    scrub_start(s, c.shown);
    ASSERT_EQ(c.moves.size(), c.sent.size());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const ScrubSend got = scrub_drag(s, c.moves[i], c.shift);
      EXPECT_EQ(got.value, c.sent[i].value) << c.name << ", move " << i;
      EXPECT_EQ(got.delta, c.sent[i].delta) << c.name << ", move " << i;
    }
  }
  // Without a value, the drag starts at 0 if the range includes it, as here. The row above with
  // the range 5 to 10 doesn't include 0 and starts at its minimum, 5.
  Scrub bipolar{std::nullopt, "v", -10, 10, 1, 0};
  scrub_start(bipolar, Shown{});
  EXPECT_EQ(bipolar.start, 0) << "no value over -10 to 10 starts at 0";
}

TEST(Slider, FieldText) {
  struct Case {
    std::optional<double> x;
    const char* text;
  };
  for (const Case c : {Case{0.000001, "0.000001"}, Case{0.0000001, "1e-7"}, Case{1e9, "1e9"},
                       Case{999999999.5, "999999999.5"}, Case{1.5e9, "1.5e9"}, Case{0, "0"}})
    EXPECT_EQ(slider_field_text(c.x), c.text) << c.text;
}

class SliderApp : public ::testing::Test, public design_test::ControlApp {
 protected:
  // Only x varies, because the drag works out its value from x alone; y stays at 10 and the
  // location names no target. The message waits until the next frame.
  void input(ui::PointerAction action, float x, ui::PointerId id = ui::PointerId::mouse()) {
    world().write_message(ui::PointerInput{id, ui::Location{ecs::Entity::null(), {x, 10}}, action});
  }
  // An edit without a number is recorded as -1. That lies outside the slider's range of 0 to 100,
  // so it can't pass for a real result.
  std::vector<double> numbers() {
    std::vector<double> out;
    for (const FormEdit& e : drain<FormEdit>()) out.push_back(e.value ? e.value->as_f64().value_or(-1) : -1);
    return out;
  }
};

// Follows one drag over three frames: it moves with its own pointer, outlasts a secondary release
// and ends at the primary one. The messages of a frame are handled in the order in which they were
// written, and the checks depend on this.
TEST_F(SliderApp, TheDragHoldsUntilThePrimaryRelease) {
  auto& g = world().init_resource<SliderGesture>();
  // The drag is put into the resource directly, as if the track had been pressed at x 150. That
  // press is queued as a pending edit of 25 and has to come out ahead of the first move, which
  // sends 0 for x 90.
  g.drag = SliderDrag{std::nullopt, ui::PointerId::mouse(), "v", 0, 100, 1, 100, 200};
  g.pending.push_back(g.drag->edit(150));
  input(ui::PointerAction::move({}), 90);
  input(ui::PointerAction::move({}), 500, ui::PointerId::touch(3));
  frame();
  EXPECT_EQ(numbers(), (std::vector<double>{25, 0})) << "the press edit first; other pointers are ignored";
  // A single 100 is expected from this frame. It comes from the move to 500, so the release at 300
  // must not add an edit of its own.
  input(ui::PointerAction::release(ui::PointerButton::Secondary), 300);
  input(ui::PointerAction::move({}), 500);
  frame();
  EXPECT_EQ(numbers(), std::vector<double>{100}) << "a secondary release keeps the drag";
  input(ui::PointerAction::release(ui::PointerButton::Primary), 300);
  // This move follows the release within the same frame. At x 200 it would send 50 if the drag
  // were still held.
  input(ui::PointerAction::move({}), 200);
  frame();
  EXPECT_TRUE(numbers().empty()) << "the primary release ends it and sends nothing";
  EXPECT_FALSE(world().init_resource<SliderGesture>().drag);
}

}  // namespace
