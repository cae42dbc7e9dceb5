// The control factory without a window: what each control builds, and
// what clicks on switches, segments, toggles, steppers and presets send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "control_test_app.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "window/input.hpp"

namespace {

using namespace tsr_design::form;
using namespace tsr_design::form::spec;
using tsr_design::form::controls::round_to;
using tsr_model::props::PropValue;
namespace tokens = tsr_design::tokens;

// GoogleTest constructs a fresh fixture for each TEST_F, so the world, the built rows and the
// queued messages of one test never reach another. The tests share one pattern: build a row, drain
// the message type under test to drop what is already queued, click, then drain again and compare
// what the click sent.
class Controls : public ::testing::Test {
 protected:
  ecs::World& w() { return app.world(); }
  design_test::ControlApp app;
};

// The snapped result must be the clean decimal, compared exactly. 0.1 + 0.2 is
// 0.30000000000000004, and three times 0.1 gives the same double, so multiplying the step count
// back is not enough to reach 0.3. Ties go away from zero (2.5 to 3, -2.5 to -3), and a step of
// zero or below returns the value untouched. Dividing 1e300 by 1e-300 overflows to infinity, yet
// the value must still come back.
TEST(RoundTo, SnapsAndCleans) {
  struct Case {
    double value, step, want;
  } cases[] = {
      {0.1 + 0.2, 0.1, 0.3}, {-2.5, 1, -3}, {2.5, 1, 3}, {5.3, 0, 5.3}, {5.3, -1, 5.3}, {0.26, 0.25, 0.25},
      {7, 5, 5}, {1e300, 1e-300, 1e300}, {0.30000000000000004, 0.1, 0.3}, {7, 0, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(round_to(c.value, c.step), c.want) << c.value << " by " << c.step;
  EXPECT_EQ(round_to(1.5, std::nan("")), 1.5) << "a NaN step is not above 0";
}

// The result is the start value plus the delta, snapped to the step and held within the limits. An
// empty field starts from the larger of the minimum and 0: minimum 10 gives 10 + 1 = 11, minimum
// -5 gives 0 + 1 = 1. With 0.3 shown and a delta of 1, the sum 1.3 is cut to the maximum 1. A text
// that reads as a number counts as that number.
TEST(Stepped, NumbersFromTheShownValue) {
  const double nan = std::nan("");
  struct Case {
    const char* name;
    Shown shown;
    double min, max, step, delta;
    // An empty optional means there is no valid step, which is expected when the minimum exceeds
    // the maximum or either limit is NaN.
    std::optional<double> want;
  } cases[] = {
      {"empty, minimum 10, up", Shown{}, 10, 100, 1, 1, 11},
      {"empty, minimum -5, up", Shown{}, -5, 100, 1, 1, 1},
      {"empty, minimum -5, down", Shown{}, -5, 100, 1, -1, -1},
      {"shift on 0.3, maximum 1", Shown::own(Value::Num(0.3)), 0, 1, 0.1, 10 * 0.1, 1},
      {"shift-up on 1, maximum 10", Shown::own(Value::Num(1)), 0, 10, 0.1, 10 * 0.1, 2},
      {"text number", Shown::own(Value::Text("4")), 0, 10, 1, 1, 5},
      {"clamped at the minimum", Shown::own(Value::Num(0)), 0, 10, 1, -1, 0},
      {"reversed range", Shown::own(Value::Num(3)), 5, 1, 1, 1, std::nullopt},
      {"NaN minimum", Shown::own(Value::Num(3)), nan, 10, 1, 1, std::nullopt},
      {"NaN maximum", Shown::own(Value::Num(3)), 0, nan, 1, 1, std::nullopt},
  };
  // Comparing optionals keeps "no step" apart from every number, so a reversed range that was
  // merely clamped to one of its limits would fail here.
  for (const Case& c : cases)
    EXPECT_EQ(controls::stepped(c.shown, c.min, c.max, c.step, c.delta), c.want) << c.name;
}

TEST_F(Controls, StepperClicksSendEditsAndStepsForMixedFields) {
  const ecs::Entity cell = app.build(RowSpec::new_("Size", "size", Control::Number{"px", -5, 100, 1, 0}));
  const auto icons = app.under<tsr_design::tooltip::IconTint>(cell);
  // The stepper's halves are the tinted icons' sources, up then down.
  std::vector<ecs::Entity> halves;
  // Several icons can name the same source, so each source is kept once. First-seen order is
  // preserved, because the clicks below rely on index 0 being up and index 1 being down.
  for (ecs::Entity i : icons)
    if (std::ranges::find(halves, w().get<tsr_design::tooltip::IconTint>(i)->source) == halves.end())
      halves.push_back(w().get<tsr_design::tooltip::IconTint>(i)->source);
  ASSERT_EQ(halves.size(), 2u);
  app.drain<FormEdit>();
  app.click(halves[0]);
  auto edits = app.drain<FormEdit>();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].value, PropValue::number(1)) << "an empty field steps up from max(minimum, 0)";
  // The click before this one only sent a message and did not change the shown value. The field is
  // still empty, so stepping down starts from 0 again and gives -1, not 0.
  app.click(halves[1]);
  edits = app.drain<FormEdit>();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].value, PropValue::number(-1));

  app.set("size", Shown::own(Value::Num(20)));
  // The modifier is read from the key resource at the click, so pressing the key there is enough.
  // With step 1 the delta becomes 10, and 20 goes to 30.
  w().init_resource<window::KeyCodeInput>().press(window::KeyCode::ShiftRight);
  app.click(halves[0]);
  edits = app.drain<FormEdit>();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].value, PropValue::number(30)) << "Shift moves ten steps";
  // Shift has to be up again before the mixed click below, which expects a delta of -1 and not
  // -10.
  w().init_resource<window::KeyCodeInput>().release(window::KeyCode::ShiftRight);

  // A mixed field has no single number to start from. The click therefore sends the signed delta
  // with the limits, in place of a finished value.
  app.set("size", Shown::make_mixed());
  app.drain<FormStep>();
  app.click(halves[1]);
  EXPECT_TRUE(app.drain<FormEdit>().empty()) << "a mixed field never sends FormEdit";
  const auto steps = app.drain<FormStep>();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].key.as_str(), "size");
  EXPECT_EQ(steps[0].delta, -1);
  EXPECT_EQ(steps[0].min, -5);
  EXPECT_EQ(steps[0].max, 100);
}

// With minimum 10 and maximum 1 no value can satisfy both limits. The first click covers the empty
// field, which would otherwise send FormEdit, and the second the mixed field, which would
// otherwise send FormStep.
TEST_F(Controls, ReversedRangeStepperSendsNothing) {
  const ecs::Entity cell = app.build(RowSpec::new_("Size", "size", Control::Number{"", 10, 1, 1, 0}));
  const ecs::Entity half = w().get<tsr_design::tooltip::IconTint>(app.under<tsr_design::tooltip::IconTint>(cell)[0])->source;
  app.drain<FormEdit>();
  app.click(half);
  app.set("size", Shown::make_mixed());
  app.click(half);
  EXPECT_TRUE(app.drain<FormEdit>().empty());
  EXPECT_TRUE(app.drain<FormStep>().empty());
}

TEST_F(Controls, SegmentedBars) {
  // The pair holds the bar's corner radius, then the segment's. The larger pair starts at exactly
  // 28, so 27.9 still gets 6 and 4.
  EXPECT_EQ(controls::segment_radii(24), (std::pair{6.f, 4.f}));
  EXPECT_EQ(controls::segment_radii(27.9f), (std::pair{6.f, 4.f}));
  EXPECT_EQ(controls::segment_radii(28), (std::pair{7.f, 5.f}));
  // The three labels cover the forms a label can take here: an icon name alone, an icon name
  // followed by a space and text, and plain text.
  std::vector<Choice> choices{Choice::new_("a", "icon:text-align-left"), Choice::new_("b", "icon:text-align-center Centre"),
                              Choice::new_("c", "Plain").with_subtitle("The plain one")};
  const ecs::Entity cell = app.build(RowSpec::new_("Style", "style", Control::Segmented{choices}));
  const auto segs = app.under<SegmentOpt>(cell);
  ASSERT_EQ(segs.size(), 3u);
  // The segments are direct children of the bar, so the parent of any of them carries the outer
  // radius.
  const ecs::Entity bar = *w().parent(segs[0]);
  EXPECT_EQ(*w().get<ui::BorderRadius>(bar), ui::BorderRadius::px(6));
  EXPECT_EQ(*w().get<ui::BorderRadius>(segs[0]), ui::BorderRadius::px(4));
  EXPECT_TRUE(app.under<SegmentLabel>(segs[0]).empty()) << "an icon-only label has no text node";
  const auto italic = app.under<SegmentLabel>(segs[1]);
  ASSERT_EQ(italic.size(), 1u);
  EXPECT_EQ(w().get<ui::Text>(italic[0])->text, "Centre");
  EXPECT_EQ(w().get<ui::TextLayout>(italic[0])->linebreak, ui::LineBreak::NoWrap) << "beside an icon: no wrap";
  EXPECT_FALSE(w().has<tsr_design::tooltip::Tooltip>(segs[0])) << "no subtitle, no tooltip";
  ASSERT_TRUE(w().has<tsr_design::tooltip::Tooltip>(segs[2]));
  EXPECT_EQ(w().get<tsr_design::tooltip::Tooltip>(segs[2])->label, "The plain one");
  EXPECT_EQ(app.under<MixedMark>(segs[2]).size(), 1u);
  app.drain<FormEdit>();
  // Two clicks on one segment must give two messages; the second is not dropped for repeating the
  // value.
  app.click(segs[1]);
  app.click(segs[1]);
  const auto edits = app.drain<FormEdit>();
  ASSERT_EQ(edits.size(), 2u) << "the selected segment sends its value again";
  // The edit carries the choice's value, b, and not its visible label, Centre.
  EXPECT_EQ(edits[0].value, PropValue::text("b"));
}

TEST_F(Controls, SwitchAndToggleClicksWriteTheNegation) {
  std::vector<Toggle> toggles{Toggle::new_("bold", "Bold", 1, "Bold"), Toggle::new_("shadow", "Shadow", 6, ""),
                              Toggle::new_("lock", "Hidden", 0, "")};
  const ecs::Entity cell = app.build(RowSpec::new_("Style", "bold", Control::Toggles{toggles}));
  const auto chips = app.under<ToggleChip>(cell);
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(w().get<ui::Node>(chips[0])->width, ui::Val::px(28)) << "look 1: 28 px wide";
  const ui::Node& plain = *w().get<ui::Node>(chips[1]);
  EXPECT_EQ(plain.height, tokens::text_px(20)) << "look 6: 20 px high";
  EXPECT_EQ(plain.width, ui::Val::auto_()) << "look 6: as wide as its label";
  EXPECT_EQ(plain.padding.left, ui::Val::px(6));
  EXPECT_EQ(plain.padding.right, ui::Val::px(6));
  EXPECT_FALSE(w().has<tsr_design::tooltip::Tooltip>(chips[1])) << "empty tooltip, no Tooltip";
  EXPECT_TRUE(app.under<ToggleLabel>(chips[2]).empty()) << "a lock chip never shows its label";
  const ecs::Entity sw_cell = app.build(RowSpec::new_("Visible", "visible", Control::Switch{}));
  const ecs::Entity track = app.one<SwitchCtl>(sw_cell);
  ASSERT_FALSE(track.is_null());
  // A click sends true unless the field currently counts as on. Only the boolean true and the
  // non-zero number do, and an inherited value counts like an own one. Both texts count as off
  // whatever they say, so "yes" and "false" each lead to true.
  struct Case {
    const char* name;
    std::optional<Shown> shown;
    bool want;
  } cases[] = {
      {"absent", std::nullopt, true},
      {"mixed", Shown::make_mixed(), true},
      {"the text yes", Shown::own(Value::Text("yes")), true},
      {"true", Shown::own(Value::Bool(true)), false},
      {"the text false", Shown::own(Value::Text("false")), true},
      {"a non-zero number", Shown::of_inherited(Value::Num(2)), false},
  };
  for (const Case& c : cases) {
    // Both fields get the same state, so the chip and the switch are held to the same rule in
    // every case.
    for (std::string_view key : {"bold", "visible"}) {
      if (c.shown) app.set(key, *c.shown);
      else app.set(key, Shown{});
    }
    app.drain<FormEdit>();
    app.click(chips[0]);
    app.click(track);
    const auto edits = app.drain<FormEdit>();
    // Messages keep the click order, so index 0 belongs to the chip and index 1 to the switch.
    ASSERT_EQ(edits.size(), 2u) << c.name;
    EXPECT_EQ(edits[0].key.as_str(), "bold") << c.name;
    EXPECT_EQ(edits[0].value, PropValue::boolean(c.want)) << "chip, " << c.name;
    EXPECT_EQ(edits[1].key.as_str(), "visible") << c.name;
    EXPECT_EQ(edits[1].value, PropValue::boolean(c.want)) << "switch, " << c.name;
  }
}

TEST_F(Controls, PresetsMenu) {
  static constexpr double presets[] = {12, 24, 96};
  const control::Presets p{std::nullopt, "px", presets, 12, 72, false};
  // An item is checked only when the shown value is a number equal to the preset, own or
  // inherited. The text 24 checks nothing, although the stepper does accept a text as a number.
  struct Case {
    const char* name;
    Shown shown;
    std::vector<bool> checked;
  } cases[] = {
      {"24 shown", Shown::own(Value::Num(24)), {false, true}},
      {"inherited 12", Shown::of_inherited(Value::Num(12)), {true, false}},
      {"mixed", Shown::make_mixed(), {false, false}},
      {"the text 24", Shown::own(Value::Text("24")), {false, false}},
  };
  for (const Case& c : cases) {
    const auto items = controls::preset_items(p, "size", c.shown, std::nullopt);
    ASSERT_EQ(items.size(), 2u) << c.name << ": 96 lies above the maximum";
    EXPECT_EQ(items[0].label, "12px") << c.name;
    EXPECT_EQ(items[1].label, "24px") << c.name;
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(items[i].checked, c.checked[i]) << c.name << " item " << i;
  }
  static constexpr double edges[] = {11.999, 12, 72, 72.0001};
  // Both limits are inclusive and compared without tolerance: 11.999 and 72.0001 fall out, 12 and
  // 72 stay.
  const auto at_edges = controls::preset_items({std::nullopt, "", edges, 12, 72, false}, "size", Shown{}, {});
  ASSERT_EQ(at_edges.size(), 2u) << "presets equal to the minimum and maximum are listed, those beyond are not";
  EXPECT_EQ(at_edges[1].label, "72");
  static constexpr double seconds[] = {0, 0.05, 0.25};
  // The unit is appended as given, so the space in "0.05 s" comes from the unit string itself.
  // With an empty unit the label is the bare number.
  const auto s = controls::preset_items({std::nullopt, " s", seconds, 0, 1, false}, "d", Shown::own(Value::Num(0.25)), {});
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].label, "0.05 s");
  EXPECT_TRUE(s[2].checked);

  const ecs::Entity cell = app.build(RowSpec::new_("Size", "size", Control::Presets{p}));
  // The value is set before the click because the menu's check marks must reflect what the field
  // shows when it opens.
  app.set("size", Shown::own(Value::Num(24)));
  const ecs::Entity box = app.one<RingWhenSelected>(cell);
  app.drain<tsr_design::popover::OpenMenu>();
  app.click(box);
  const auto menus = app.drain<tsr_design::popover::OpenMenu>();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].anchor, box);
  ASSERT_EQ(menus[0].items.size(), 2u);
  EXPECT_TRUE(menus[0].items[1].checked);
}

TEST_F(Controls, FactoryMarkers) {
  const ecs::Entity bipolar = app.build(RowSpec::new_("Pan", "pan", Control::Slider{"", -1, 1, 0.1}));
  EXPECT_FALSE(app.one<SliderTrack>(bipolar).is_null());
  EXPECT_FALSE(app.one<SliderFill>(bipolar).is_null());
  EXPECT_FALSE(app.one<SliderKnob>(bipolar).is_null());
  EXPECT_FALSE(app.one<Readout>(bipolar).is_null());
  bool tick = false;
  // The tick has no marker of its own, so it is recognised by its colour token together with its
  // left offset. In the range -1 to 1, zero lies halfway, at 50 %.
  for (ecs::Entity e : app.under<tokens::Bg>(bipolar))
    tick = tick || (w().get<tokens::Bg>(e)->tok == tokens::Tok(13) &&
                    w().get<ui::Node>(e)->left == ui::Val::percent(50));
  EXPECT_TRUE(tick) << "minimum -1, maximum 1: the centre tick at 50 %";
  // In both ranges zero sits at an end of the track, so nothing may be drawn in the tick's colour.
  for (const auto& [min, max] : {std::pair{0.0, 1.0}, std::pair{-1.0, 0.0}}) {
    const ecs::Entity c = app.build(RowSpec::new_("Amount", "amount", Control::Slider{"", min, max, 0.1}));
    for (ecs::Entity e : app.under<tokens::Bg>(c))
      EXPECT_NE(w().get<tokens::Bg>(e)->tok, tokens::Tok(13)) << "no tick for " << min << ".." << max;
  }
  // The row's own settings override the slider's here: an uncapped row gives its number box the
  // largest double as maximum, while the slider itself was declared with a maximum of 10.
  RowSpec stepped = RowSpec::new_("Blur", "blur", Control::Slider{"px", 0, 10, 1});
  stepped.number_step = 0.5;
  stepped.uncapped = true;
  const ecs::Entity with_box = app.build(stepped);
  EXPECT_TRUE(app.one<Readout>(with_box).is_null()) << "a number box instead of the readout";
  const ecs::Entity number = app.one<FieldCtl>(with_box);
  ASSERT_FALSE(number.is_null());
  EXPECT_EQ(w().get<FieldCtl>(number)->kind.if_<FieldKind::Number>()->max, std::numeric_limits<double>::max());

  const ecs::Entity area = app.build(RowSpec::new_("Notes", "notes", Control::TextArea{"Write", false, 4}));
  EXPECT_EQ(w().get<ui::Node>(app.one<RingWhenSelected>(area))->height, ui::Val::px(82));
  EXPECT_TRUE(w().get<ui::EditableText>(app.one<FieldCtl>(area))->multiline);
  EXPECT_EQ(app.under<Placeholder>(area).size(), 1u);
  const ecs::Entity text = app.build(RowSpec::new_("Name", "name", Control::Text{}));
  EXPECT_TRUE(app.under<Placeholder>(text).empty()) << "an empty placeholder has no node";
  // The node for the mixed state is built even though the ordinary placeholder is empty.
  EXPECT_EQ(app.under<MixedPlaceholder>(text).size(), 1u);

  const ecs::Entity well = app.build(RowSpec::new_("Fill", "fill", Control::ColorSetting{}));
  ASSERT_FALSE(app.one<ColorText>(well).is_null());
  EXPECT_TRUE(w().get<ColorText>(app.one<ColorText>(well))->theme_hex);
  EXPECT_FALSE(app.one<ColorNone>(well).is_null());
  app.drain<tsr_design::popover::OpenColor>();
  app.click(app.one<Bound>(well));
  const auto colors = app.drain<tsr_design::popover::OpenColor>();
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors[0].field.as_str(), "fill");

  const std::vector<ChoiceGroup> groups{{"", {Choice::new_("a", "A")}}};
  const ecs::Entity picker = app.build(RowSpec::new_("Kind", "kind", Control::Picker{groups, "Choose"}));
  const ecs::Entity button = app.one<PickerCtl>(picker);
  ASSERT_FALSE(button.is_null());
  app.drain<tsr_design::popover::OpenPicker>();
  app.click(button, ui::PointerButton::Secondary);
  EXPECT_TRUE(app.drain<tsr_design::popover::OpenPicker>().empty()) << "a right click opens nothing";
  app.click(button);
  const auto pickers = app.drain<tsr_design::popover::OpenPicker>();
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_EQ(pickers[0].groups, groups);
  EXPECT_EQ(pickers[0].anchor, button);
  EXPECT_EQ(pickers[0].title, "") << "an untitled picker asks for no heading";
  // A titled picker hands its title to the popover, clicked or asked for.
  Control::Picker titled{groups, "Choose"};
  titled.title = "Corner";
  const ecs::Entity corner = app.one<PickerCtl>(app.build(RowSpec::new_("", "corner", titled)));
  app.click(corner);
  // This is the second way to open the picker: a message naming the field, with no click. The
  // frame after it lets the app handle the request before the result is drained.
  w().write_message(OpenPickerFor{FieldId("corner")});
  app.frame();
  const auto titled_opens = app.drain<tsr_design::popover::OpenPicker>();
  ASSERT_GE(titled_opens.size(), 2u);
  for (const auto& m : titled_opens) {
    EXPECT_EQ(m.title, "Corner");
    EXPECT_EQ(m.field.as_str(), "corner");
  }

  RowSpec label = RowSpec::new_("Size", "size", Control::Label{});
  const ecs::Entity compact = w().spawn(ui::Node{}, ecs::ChildOf{app.host});
  // The control is spawned straight into a bare node so that the typography can be passed in, and
  // the label must then use the compact body font.
  controls::spawn_control_in(w(), compact, label, FoldState{}, FormTypography::Compact);
  EXPECT_EQ(*w().get<ui::TextFont>(app.one<LabelCtl>(compact)), body(FormTypography::Compact));

  for (const Control& collection :
       {Control{Control::Curve{{0, 0, 1, 1}}}, Control{Control::List{}}, Control{Control::Stack{}}}) {
    const ecs::Entity c = app.build(RowSpec::new_("X", "x", collection));
    EXPECT_EQ(w().children(c).size(), 1u) << "curves, lists and stacks build one container each";
  }
}

// Lookup walks the groups in order and returns the first match, so the duplicate "a" in the second
// group is never reached. No match, or no groups at all, gives a null pointer.
TEST(Choices, FindChoiceAndColours) {
  const std::vector<ChoiceGroup> groups{{"One", {Choice::new_("a", "First a")}},
                                        {"Two", {Choice::new_("b", "B"), Choice::new_("a", "Second a")}}};
  ASSERT_NE(controls::find_choice(groups, "a"), nullptr);
  EXPECT_EQ(controls::find_choice(groups, "a")->label, "First a");
  EXPECT_EQ(controls::find_choice(groups, "A"), nullptr) << "byte for byte";
  EXPECT_EQ(controls::find_choice({}, "a"), nullptr);
  // Surrounding spaces are trimmed and the hash is optional. Short forms double each digit: #0f08
  // reads as 00, ff, 00, 88, so alpha is 136. Colour names, empty text and five digits give no
  // colour. The text #-1-1-1 has six characters after the hash, so a length check alone would let
  // it through; each one must be a hex digit.
  struct Case {
    const char* text;
    std::optional<ui::Color> want;
  } cases[] = {
      {"  #FFF  ", ui::Color::srgb_u8(255, 255, 255)},
      {"FFF", ui::Color::srgb_u8(255, 255, 255)},
      {"#ff950080", ui::Color::srgb_u8(255, 149, 0, 128)},
      {"#0f08", ui::Color::srgb_u8(0, 255, 0, 136)},
      {"red", std::nullopt},
      {"", std::nullopt},
      {"#12345", std::nullopt},
      {"#-1-1-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(controls::color_of(c.text), c.want) << '"' << c.text << '"';
  EXPECT_FALSE(controls::editable("x").multiline);
  EXPECT_TRUE(controls::editable_for(FieldKind{FieldKind::Multiline{}}, "x").multiline);
  // The readout shows at least two decimals and more when the step needs them: 0.125 takes three.
  // One third never ends, so the count stops at six.
  EXPECT_EQ(controls::readout_decimals(1), 2);
  EXPECT_EQ(controls::readout_decimals(0.25), 2);
  EXPECT_EQ(controls::readout_decimals(0.125), 3);
  EXPECT_EQ(controls::readout_decimals(1.0 / 3), 6);
}

}  // namespace
