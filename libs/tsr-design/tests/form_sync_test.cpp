// Value synchronisation: what switches, sliders, colour wells, pickers,
// fields and readouts show for a value, and when the systems run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/sync.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"

namespace {

using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_design::tokens::Tok;
namespace tokens = tsr_design::tokens;

// The functions under test take a hand-built Shown and return plain positions, so these checks
// need no world, no row and no frame.
TEST(SyncLooks, KnobsAndFills) {
  // The knob rests at 2 when off and at 14 when on. Mixed sits halfway, (2 + 14) / 2 = 8, and a
  // Shown without a value counts as off rather than as mixed.
  EXPECT_EQ(sync::knob_left(Shown::own(Value::Bool(false))), 2);
  EXPECT_EQ(sync::knob_left(Shown::own(Value::Bool(true))), 14);
  EXPECT_EQ(sync::knob_left(Shown::make_mixed()), 8);
  EXPECT_EQ(sync::knob_left(Shown{}), 2);
  // left and width are percentages of the track. In -100..100 the fill starts at zero, which lies
  // at 50 %: the value 25 lies at 62.5 %, giving left 50 and width 12.5, while -50 lies at 25 %
  // and fills from there up to 50. Values outside the range are clamped: 2 in 0..1 fills all 100
  // %, and 5 in 10..20 fills nothing.
  struct Case {
    double min, max, v;
    float left, width;
  } cases[] = {
      {-100, 100, 25, 50, 12.5f}, {-100, 100, -50, 25, 25}, {0, 1, 0.5, 0, 50}, {0, 1, 2, 0, 100},
      {10, 20, 5, 0, 0},
  };
  for (const Case& c : cases) {
    const auto span = sync::fill_span(c.min, c.max, Shown::own(Value::Num(c.v)));
    ASSERT_TRUE(span) << c.min << ".." << c.max << " at " << c.v;
    EXPECT_FLOAT_EQ(span->first, c.left) << c.min << ".." << c.max << " at " << c.v;
    EXPECT_FLOAT_EQ(span->second, c.width) << c.min << ".." << c.max << " at " << c.v;
  }
  // An empty range makes the plain ratio (v - min) / (max - min) divide by zero: 0/0 at 5 and
  // infinite at 4 and 6. Values below, at and above the point are tried, because a non-finite
  // result would end up in the layout of the fill and the knob.
  for (double v : {4.0, 5.0, 6.0}) {
    const auto span = sync::fill_span(5, 5, Shown::own(Value::Num(v)));
    ASSERT_TRUE(span);
    EXPECT_TRUE(std::isfinite(span->first) && std::isfinite(span->second)) << "equal minimum and maximum at " << v;
    const auto knob = sync::knob_percent(5, 5, Shown::own(Value::Num(v)));
    ASSERT_TRUE(knob);
    EXPECT_TRUE(std::isfinite(*knob));
  }
  // Text that is no number and a mixed value give no span at all, which differs from a span of
  // width 0 as returned for a number at or below the minimum.
  EXPECT_FALSE(sync::fill_span(0, 1, Shown::own(Value::Text("x"))));
  EXPECT_FALSE(sync::fill_span(0, 1, Shown::make_mixed()));
  // (25 + 100) / 200 = 62.5 %, the same spot where the fill of the first case above ends (50 +
  // 12.5).
  EXPECT_EQ(sync::knob_percent(-100, 100, Shown::own(Value::Num(25))), 62.5f);
}

// In want, the flag after the token is true just for the two rows whose text is the bare hex
// digits; "Theme", "Multi" and "None" texts have it false, as does a hex value behind the Theme
// prefix.
TEST(SyncLooks, ColourTexts) {
  struct Case {
    const char* name;
    Shown shown;
    bool theme_hex;
    sync::ColorLook want;
    // Expected result of shows_no_color. It is true where the text is "None": a missing value, or
    // a text such as "red" that is not read as a colour. Mixed and inherited values are not
    // slashed, even without a colour to show.
    bool slash;
  } cases[] = {
      {"own", Shown::own(Value::Text("#ff9500")), false, {"FF9500", Tok(14), true}, false},
      {"inherited", Shown::of_inherited(Value::Text("#ff9500")), false, {"Theme \u00b7 FF9500", Tok(18), false}, false},
      {"inherited setting", Shown::of_inherited(Value::Text("#ff9500")), true, {"FF9500", Tok(18), true}, false},
      {"mixed", Shown::make_mixed(), false, {"Multi", Tok(16), false}, false},
      {"inherited without value", Shown{std::nullopt, true, false, false, {}}, false, {"Theme", Tok(18), false}, false},
      {"a colour name", Shown::own(Value::Text("red")), false, {"None", Tok(18), false}, true},
      {"no value", Shown{}, false, {"None", Tok(18), false}, true},
  };
  const tokens::Theme light = tokens::Theme::light();
  for (const Case& c : cases) {
    EXPECT_EQ(sync::color_look(c.shown, c.theme_hex), c.want) << c.name;
    EXPECT_EQ(sync::shows_no_color(c.shown), c.slash) << c.name;
  }
  // The hex digits are read in pairs: ff is 255, 95 is 149 and 00 is 0. Text that cannot be read
  // falls back to theme token 4 and mixed to token 5, so the two states keep different swatches.
  EXPECT_EQ(sync::swatch_color(Shown::own(Value::Text("#ff9500")), light), ui::Color::srgb_u8(255, 149, 0));
  EXPECT_EQ(sync::swatch_color(Shown::own(Value::Text("red")), light), light.color(Tok(4)));
  EXPECT_EQ(sync::swatch_color(Shown::make_mixed(), light), light.color(Tok(5)));
}

TEST(SyncLooks, PickersReadoutsAndFieldTexts) {
  // One group without a title. The value "serif" and the label "Serif" differ in case so that the
  // checks below can tell which of the two was shown; the subtitle must not turn up in the text.
  const std::vector<ChoiceGroup> groups{{"", {Choice::new_("serif", "Serif").with_subtitle("Tag")}}};
  const PickerLabel label{groups, "Choose", "font"};
  EXPECT_EQ(sync::picker_look(label, Shown::own(Value::Text("serif"))), (std::pair{std::string("Serif"), Tok(14)}));
  EXPECT_EQ(sync::picker_look(label, Shown::own(Value::Text("mono"))), (std::pair{std::string("mono"), Tok(14)}))
      << "no matching choice: the raw value";
  EXPECT_EQ(sync::picker_look(label, Shown{}), (std::pair{std::string("Choose"), Tok(18)}));
  EXPECT_EQ(sync::picker_look(label, Shown::of_inherited(Value::Text("serif"))),
            (std::pair{std::string("Theme \u00b7 Serif"), Tok(18)}));
  // plain_inherited removes the prefix from the text of an inherited value; the value is still
  // looked up among the choices, hence "Serif" and not "serif".
  Shown plain = Shown::of_inherited(Value::Text("serif"));
  plain.plain_inherited = true;
  EXPECT_EQ(sync::picker_look(label, plain).first, "Serif");
  EXPECT_EQ(sync::picker_look(label, Shown::make_mixed()), (std::pair{std::string("Multi"), Tok(16)}));

  // No decimals are given here, so numbers appear in their shortest form: 0.1 stays as it is and
  // 0.0000001 turns into 1e-7, each with the unit appended. The dash and "Multi" come without a
  // unit.
  const Readout r{"px", "blur", {}, std::nullopt};
  EXPECT_EQ(sync::readout_look(r, Shown::own(Value::Num(0.1))).first, "0.1px");
  EXPECT_EQ(sync::readout_look(r, Shown::own(Value::Num(0.0000001))).first, "1e-7px");
  EXPECT_EQ(sync::readout_look(r, Shown{}), (std::pair{std::string("\u2013"), Tok(17)}));
  EXPECT_EQ(sync::readout_look(r, Shown::make_mixed()), (std::pair{std::string("Multi"), Tok(16)}));
  EXPECT_EQ(sync::readout_look(r, Shown::of_inherited(Value::Num(3))), (std::pair{std::string("3px"), Tok(18)}));
  // With two decimals 1.005 becomes "1": the nearest double lies just below 1.005, so it rounds to
  // 1.00, and the trailing zeros are then dropped.
  EXPECT_EQ(sync::readout_look({"", "k", {}, std::uint8_t(2)}, Shown::own(Value::Num(1.005))).first, "1");

  // The pairs mark where the notation changes: 0.000001 is still written out but 0.0000001 is
  // 1e-7, and 999999999.5 is written out but 1000000000 is 1e9. Without a number the entry is
  // empty instead of showing a dash.
  EXPECT_EQ(slider_field_text(std::nullopt), "");
  EXPECT_EQ(slider_field_text(0.000001), "0.000001");
  EXPECT_EQ(slider_field_text(0.0000001), "1e-7");
  EXPECT_EQ(slider_field_text(1000000000), "1e9");
  EXPECT_EQ(slider_field_text(1500000000), "1.5e9");
  EXPECT_EQ(slider_field_text(999999999.5), "999999999.5");
  EXPECT_EQ(slider_field_text(0), "0");

  // stored_text chooses its text by the kind of the field, so one control of each kind is made by
  // hand and never placed in a world.
  const FieldCtl number = FieldCtl::new_("n", FieldKind{FieldKind::Number{0, 10, 1}}, {});
  const FieldCtl slider = FieldCtl::new_("s", FieldKind{FieldKind::Slider{}}, {});
  const FieldCtl combo = FieldCtl::new_("c", FieldKind{FieldKind::Combo{"url("}}, {});
  const FieldCtl text = FieldCtl::new_("t", FieldKind{FieldKind::Text{}}, {});
  EXPECT_EQ(sync::stored_text(number, Shown{}), "\u2013") << "a number field without value";
  // 2.25 has an exact binary form, so it is a true tie between 2.2 and 2.3, and the even digit
  // wins.
  EXPECT_EQ(sync::stored_text(number, Shown::own(Value::Num(2.25))), "2.2") << "one decimal, ties to even";
  EXPECT_EQ(sync::stored_text(slider, Shown{}), "") << "a slider entry without value";
  EXPECT_EQ(sync::stored_text(slider, Shown::own(Value::Num(0.5))), "0.5");
  // The combo was made with "url(", and a stored text beginning with it is shown as an empty
  // field; other text such as "dot" appears unchanged.
  EXPECT_EQ(sync::stored_text(combo, Shown::own(Value::Text("url(x)"))), "");
  EXPECT_EQ(sync::stored_text(combo, Shown::own(Value::Text("dot"))), "dot");
  // A mixed text field stays empty, which is the state in which the separate Multi placeholder is
  // displayed over it.
  EXPECT_EQ(sync::stored_text(text, Shown::make_mixed()), "");
}

// GoogleTest makes a new fixture for each test, so values, focus and entities never carry over.
// Tests store values by key, build rows naming those keys, run a frame and then read the
// components.
class Sync : public ::testing::Test {
 protected:
  ecs::World& w() { return app.world(); }
  design_test::ControlApp app;
};

TEST_F(Sync, ControlsShowTheirValues) {
  app.set("on", Shown::own(Value::Bool(true)));
  app.set("pan", Shown::own(Value::Num(25)));
  app.set("fill", Shown::own(Value::Text("#ff9500")));
  app.set("edge", Shown::of_inherited(Value::Text("#ff9500")));
  app.set("mode", Shown::own(Value::Text("b")));
  const ecs::Entity sw = app.build(RowSpec::new_("On", "on", Control::Switch{}));
  const ecs::Entity pan = app.build(RowSpec::new_("Pan", "pan", Control::Slider{"%", -100, 100, 1}));
  const ecs::Entity fill = app.build(RowSpec::new_("Fill", "fill", Control::Color{}));
  const ecs::Entity edge = app.build(RowSpec::new_("Edge", "edge", Control::Color{}));
  // No value was set for "size", so this field covers the missing-value path and ends up showing
  // the dash.
  const ecs::Entity size = app.build(RowSpec::new_("Size", "size", Control::Number{"", 0, 10, 1, 0}));
  const ecs::Entity mode =
      app.build(RowSpec::new_("Mode", "mode", Control::Segmented{{Choice::new_("a", "A"), Choice::new_("b", "B")}}));
  app.frame();
  EXPECT_TRUE(w().get<tokens::Selected>(app.one<SwitchCtl>(sw))->value);
  // The target of the slide is checked, not the knob's current place, so the result does not
  // depend on how far an animation has run.
  EXPECT_EQ(w().get<tsr_design::tooltip::SlideTo>(app.one<SwitchKnob>(sw))->to, 14);
  const ui::Node& f = *w().get<ui::Node>(app.one<SliderFill>(pan));
  EXPECT_EQ(f.left, ui::Val::percent(50));
  EXPECT_EQ(f.width, ui::Val::percent(12.5f));
  EXPECT_EQ(w().get<ui::Node>(app.one<SliderKnob>(pan))->left, ui::Val::percent(62.5f));
  EXPECT_EQ(w().get<ui::Text>(app.one<Readout>(pan))->text, "25%");
  EXPECT_EQ(w().get<ui::BackgroundColor>(app.one<ColorSwatch>(fill))->color, ui::Color::srgb_u8(255, 149, 0));
  EXPECT_EQ(w().get<ui::Text>(app.one<ColorText>(fill))->text, "FF9500");
  EXPECT_EQ(w().get<ui::TextFont>(app.one<ColorText>(fill))->family, tokens::ty::mono().family);
  EXPECT_EQ(w().get<ui::Text>(app.one<ColorText>(edge))->text, "Theme \u00b7 FF9500");
  EXPECT_EQ(w().get<ui::EditableText>(app.one<FieldCtl>(size))->text, "\u2013");
  // The segments come in the order of the choices, so segs[1] is "b", the stored value. Its label
  // takes token 14 and the unselected one token 15.
  const auto segs = app.under<SegmentOpt>(mode);
  EXPECT_FALSE(w().get<tokens::Selected>(segs[0])->value);
  EXPECT_TRUE(w().get<tokens::Selected>(segs[1])->value);
  EXPECT_EQ(w().get<tokens::Fg>(app.one<SegmentLabel>(segs[1]))->tok, Tok(14));
  EXPECT_EQ(w().get<tokens::Fg>(app.one<SegmentLabel>(segs[0]))->tok, Tok(15));

  // The rows are not built again here: the same switch entity has to follow its value from on to
  // mixed, moving the knob's target from 14 to 8.
  app.set("on", Shown::make_mixed());
  app.frame();
  EXPECT_EQ(w().get<tsr_design::tooltip::SlideTo>(app.one<SwitchKnob>(sw))->to, 8);
  // Mixing "on" must leave the segmented control alone, since "mode" still holds its own value
  // "b".
  EXPECT_EQ(w().get<ui::Node>(app.one<MixedMark>(mode))->display, ui::Display::None);
}

TEST_F(Sync, FocusedFieldKeepsItsTypedText) {
  app.set("name", Shown::own(Value::Text("Ada")));
  app.set("other", Shown::own(Value::Text("x")));
  const ecs::Entity cell = app.build(RowSpec::new_("Name", "name", Control::Text{}));
  app.frame();
  const ecs::Entity input = app.one<FieldCtl>(cell);
  EXPECT_EQ(w().get<ui::EditableText>(input)->text, "Ada");
  // The typed text differs from the stored "Ada" while the field has the focus. The frame that
  // follows handles the focus change, which by itself must not put the stored text back.
  w().init_resource<ui::InputFocus>().set(input);
  (*w().get_mut<ui::EditableText>(input))->text = "Ada Lovelace";
  app.frame();
  // A different key changes, so the form's values count as changed although "name" does not. The
  // field has to compare its own value before writing, or typing would be lost on each unrelated
  // edit.
  app.set("other", Shown::own(Value::Text("y")));
  app.frame();
  EXPECT_EQ(w().get<ui::EditableText>(input)->text, "Ada Lovelace") << "other values changed";
  app.set("name", Shown::own(Value::Text("Grace")));
  app.frame();
  EXPECT_EQ(w().get<ui::EditableText>(input)->text, "Grace") << "its own value changed";
}

TEST_F(Sync, FocusAloneRunsFieldsButNotTheValueGroup) {
  app.set("name", Shown::own(Value::Text("Ada")));
  app.set("mode", Shown::own(Value::Text("a")));
  const ecs::Entity text = app.build(RowSpec::new_("Name", "name", Control::Text{}));
  const ecs::Entity mode =
      app.build(RowSpec::new_("Mode", "mode", Control::Segmented{{Choice::new_("a", "A"), Choice::new_("b", "B")}}));
  // Two frames run so that the first writes of the build and the new values are dealt with before
  // the nodes are disturbed; the next frame then starts with nothing changed.
  app.frame();
  app.frame();
  const ecs::Entity input = app.one<FieldCtl>(text);
  const ecs::Entity b = app.under<SegmentOpt>(mode)[1];
  // Put both out of step with the values; only a run of the system that
  // owns a node brings it back.
  (*w().get_mut<tokens::Selected>(b))->value = true;
  (*w().get_mut<ui::EditableText>(input))->text = "junk";
  app.frame();
  EXPECT_EQ(w().get<ui::EditableText>(input)->text, "junk") << "nothing changed: sync_fields does not run";
  EXPECT_TRUE(w().get<tokens::Selected>(b)->value) << "nothing changed: the value group does not run";
  // The focus goes to a fresh entity, not to the field. If the field itself were focused, its
  // typed text would be kept and "junk" could not show whether the system ran.
  w().init_resource<ui::InputFocus>().set(w().spawn());
  app.frame();
  EXPECT_EQ(w().get<ui::EditableText>(input)->text, "Ada") << "the focus changed: sync_fields ran";
  EXPECT_TRUE(w().get<tokens::Selected>(b)->value) << "values_dirty false: chain entry 8 did not run";
  // The value is "a" again, so its content is the same. Storing it still marks the values as
  // changed, and that is enough for the group to run and clear the wrong selection.
  app.set("mode", Shown::own(Value::Text("a")));
  app.frame();
  EXPECT_FALSE(w().get<tokens::Selected>(b)->value) << "values changed: the group ran";
}

// Follows one mixed field through unfocused, focused and unfocused again, checking which overlay
// shows and whether the box around it carries the ring.
TEST_F(Sync, PlaceholdersMultiAndRings) {
  app.set("notes", Shown::make_mixed());
  const ecs::Entity cell = app.build(RowSpec::new_("Notes", "notes", Control::TextArea{"Write here", false, 3}));
  app.frame();
  const ecs::Entity input = app.one<FieldCtl>(cell);
  const ecs::Entity multi = app.one<MixedPlaceholder>(cell);
  const ecs::Entity ph = app.one<Placeholder>(cell);
  EXPECT_EQ(w().get<ui::Node>(multi)->display, ui::Display::Flex) << "mixed and empty: Multi shows";
  EXPECT_EQ(*w().get<ui::Visibility>(ph), ui::Visibility::Hidden) << "mixed: the placeholder hides";
  w().init_resource<ui::InputFocus>().set(input);
  app.frame();
  EXPECT_EQ(w().get<ui::Node>(multi)->display, ui::Display::None) << "focused: Multi hides";
  const ecs::Entity box = app.one<RingWhenSelected>(cell);
  // The field names its box through host. That link carries the focus from the input to the entity
  // that draws the ring.
  EXPECT_EQ(w().get<FieldCtl>(input)->host, box);
  EXPECT_TRUE(w().get<tokens::Selected>(box)->value) << "the focused field's box is selected";
  // Selected has to be updated before the outline token is derived from it within a frame; in the
  // opposite order the ring would appear one frame late. Token 29 is the ring and 63 the state
  // without it.
  EXPECT_EQ(w().get<tokens::OutlineTok>(box)->tok, Tok(29)) << "and rings in the same frame";
  w().init_resource<ui::InputFocus>().clear();
  app.frame();
  EXPECT_FALSE(w().get<tokens::Selected>(box)->value);
  EXPECT_EQ(w().get<tokens::OutlineTok>(box)->tok, Tok(63));
}

TEST_F(Sync, ReadoutsAndPrefixes) {
  app.set("blur", Shown::own(Value::Num(4)));
  const ecs::Entity slider = app.build(RowSpec::new_("Blur", "blur", Control::Slider{"px", 0, 10, 1}));
  static constexpr double presets[] = {12, 24};
  const ecs::Entity size =
      app.build(RowSpec::new_("Size", "size", Control::Presets{control::Presets{1.0, "px", presets, 0, 100, true}}));
  // The value is stored after the row was built but before the first frame, so that frame must
  // pick up both.
  app.set("size", Shown::of_inherited(Value::Num(24)));
  app.frame();
  const ecs::Entity readout = app.one<Readout>(slider);
  // The readout holds the entity of the text entry that takes its place during editing. Until the
  // click the entry has display None.
  const ecs::Entity entry = w().get<Readout>(readout)->entry;
  EXPECT_EQ(w().get<ui::Text>(readout)->text, "4px");
  EXPECT_EQ(w().get<ui::Node>(entry)->display, ui::Display::None);
  const ecs::Entity box = *w().parent(readout);
  for (auto button : {ui::PointerButton::Secondary, ui::PointerButton::Middle}) {
    app.click(box, button);
    // The focus resource may not exist yet at this point, so a null pointer passes as well; what
    // must not happen is that the entry holds the focus.
    const auto* focus = w().get_resource<ui::InputFocus>();
    EXPECT_TRUE(!focus || focus->get() != entry) << "only the primary button focuses the entry";
  }
  app.click(box);
  app.frame();
  EXPECT_EQ(w().get_resource<ui::InputFocus>()->get(), entry);
  EXPECT_EQ(*w().get<ui::Visibility>(readout), ui::Visibility::Hidden) << "the readout hides while editing";
  EXPECT_EQ(w().get<ui::Node>(entry)->display, ui::Display::Flex);
  // The entry shows the bare number, "4", while the readout had "4px"; the unit is not part of the
  // text being edited.
  EXPECT_EQ(w().get<ui::EditableText>(entry)->text, "4");
  EXPECT_EQ(w().get<ui::Node>(app.one<InheritedPrefix>(size))->display, ui::Display::Flex) << "inherited: Theme ·";
  EXPECT_EQ(w().get<tokens::Fg>(app.one<FieldCtl>(size))->tok, Tok(18));
  EXPECT_EQ(w().get<ui::EditableText>(app.one<FieldCtl>(size))->text, "24");
  // The number stays 24 and only its origin changes from inherited to own, so the prefix must
  // react to the state and not to the value.
  app.set("size", Shown::own(Value::Num(24)));
  app.frame();
  EXPECT_EQ(w().get<ui::Node>(app.one<InheritedPrefix>(size))->display, ui::Display::None);
}

}  // namespace
