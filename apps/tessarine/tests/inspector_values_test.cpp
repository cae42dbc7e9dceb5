// Reading current values in a world: fields filled own, inherited or
// mixed, merged over a multi-selection, the
// window and statistics fields, and field steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/walkthrough/model.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace insp = tessarine::inspector;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using inspector_test::field;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Appearance = tsr_app_commands::payloads::Appearance;

// The label and the 0 to 1 range do not matter here: values are looked up by the row's key. The
// tests therefore use this row for texts and booleans too, and a stored 40 is read back unclamped.
spec::RowSpec number_row(std::string_view key) {
  return spec::RowSpec::new_("Row", field(key), tsr_inspector_ui::definitions::num("", 0, 1, 0.01));
}

// One slide: a title and three paragraphs (ids 10 to 13).
class ValuesWorld : public inspector_test::InspectorSession {
 protected:
  // Reads the form afresh on each call, so a change to the properties shows only in a new call,
  // not in values taken earlier.
  spec::FormValues values(const spec::Form& form) { return insp::form_values(studio(), Appearance::Light, &form); }
};

// Two elements agree only when both store the same value or neither stores one. A value stored on
// one side alone counts as mixed, and a mixed field shows no value.
TEST_F(ValuesWorld, SharedFieldsMergeAcrossTheSelection) {
  struct Case {
    const char* name;
    std::optional<double> first, second;
    bool mixed, inherited;
    std::optional<double> shown;
  };
  // The last case shows the default of 100, marked inherited since neither element stores it.
  const Case cases[] = {
      {"different", 0.5, 0.7, true, false, std::nullopt},
      {"equal", 0.5, 0.5, false, false, 0.5},
      {"one stores it", 0.5, std::nullopt, true, false, std::nullopt},
      {"neither stores it", std::nullopt, std::nullopt, false, true, 100.0},
  };
  for (const Case& c : cases) {
    // An absent value is stored as std::nullopt, which clears what the previous case left on the
    // element. Without that the cases would depend on their order.
    props().set(Target::element(11), "opacity", c.first ? std::optional(PropValue::number(*c.first)) : std::nullopt);
    props().set(Target::element(12), "opacity", c.second ? std::optional(PropValue::number(*c.second)) : std::nullopt);
    const auto form = form_over({number_row("el.opacity")}, {11, 12});
    const auto shown = values(form).get("el.opacity");
    EXPECT_EQ(shown.mixed, c.mixed) << c.name;
    EXPECT_EQ(shown.inherited, c.inherited) << c.name;
    // A missing value is turned into std::nullopt, so "shows nothing" can be compared in the same
    // way as a number.
    EXPECT_EQ(shown.value ? shown.value->as_f64() : std::nullopt, c.shown) << c.name;
    // A section without a summary rule says nothing.
    EXPECT_EQ(values(form).get("summary:el-basics").text(), "") << c.name;
  }
}

// Only element 11 stores x; the two others have nothing to compare with it, which is enough to
// make the field mixed.
TEST_F(ValuesWorld, AFieldAbsentOnOneElementIsMixed) {
  props().set(Target::element(11), "x", PropValue::number(40));
  const auto form = form_over({number_row("el.x")}, {11, 12, 13});
  EXPECT_TRUE(values(form).get("el.x").mixed);
  // The primary alone reads its own value.
  const auto single = form_over({number_row("el.x")}, {11});
  // Comparing the whole Shown checks its flags along with the number, so a value marked mixed or
  // inherited would fail.
  EXPECT_EQ(values(single).get("el.x"), spec::Shown::own(spec::Value::Num(40)));
}

// The ids in a selection only mean something within their own session. When the session differs,
// the other ids are ignored and the primary, 11, is read alone, so 0.5 and 0.7 do not merge into a
// mixed field.
TEST_F(ValuesWorld, AnotherSessionsSelectionReadsThePrimaryAlone) {
  props().set(Target::element(11), "opacity", PropValue::number(0.5));
  props().set(Target::element(12), "opacity", PropValue::number(0.7));
  auto form = form_over({number_row("el.opacity")}, {11, 12});
  // The selection is copied, altered and wrapped in a new scope; the ids stay the same, so the
  // session is all that differs.
  auto edit = *form.scope.get<tsr_document_session::EditSelection>();
  // Adding 1000 gives an id other than this studio's own.
  edit.session = tsr_document_session::SessionId{studio()->id.value + 1000};
  form.scope = tsr_design::form::context::FormScope::new_(edit);
  const auto shown = values(form).get("el.opacity");
  EXPECT_FALSE(shown.mixed);
  EXPECT_EQ(shown, spec::Shown::own(spec::Value::Num(0.5)));
}

TEST_F(ValuesWorld, WindowFieldsDepthOfFieldAndStatistics) {
  props().set(Target::slide(studio()->deck.slides.at(0).key), "notes", PropValue::text("  Hi "));
  // The two forms differ only in the dk-document section, which decides whether the statistics are
  // filled in.
  spec::Form plain;
  plain.sections.push_back(spec::SectionSpec::new_("el-basics", "Basics"));
  spec::Form document = plain;
  document.sections.push_back(spec::SectionSpec::new_("dk-document", "Document"));
  const auto a = insp::form_values(studio(), Appearance::Dark, &plain);
  const auto b = insp::form_values(studio(), Appearance::Light, &document);
  // No form at all is allowed: the window fields are still filled.
  const auto none = insp::form_values(studio(), Appearance::Auto, nullptr);
  for (const auto* v : {&a, &b, &none}) EXPECT_EQ(v->get("ui.look.dof").text(), "Off");
  EXPECT_EQ(a.get("ui.appearance").text(), "dark");
  EXPECT_EQ(none.get("ui.appearance").text(), "auto");
  // Nothing has chosen a tab or a target yet, so this line and the next three read the starting
  // choices.
  EXPECT_EQ(a.get("ui.subtab").text(), "style");
  EXPECT_EQ(a.get("ui.slide-tab").text(), "layout");
  EXPECT_EQ(a.get("ui.element-target").text(), "element");
  EXPECT_EQ(a.get("ui.kf-transition").text(), "arrival");
  // The statistics have no value unless the form has the document section.
  EXPECT_FALSE(a.get("ui.stats.slides").value.has_value());
  EXPECT_EQ(b.get("ui.stats.slides").text(), "1");
  EXPECT_EQ(b.get("ui.stats.notes").text(), "1");
  // The title and the three paragraphs.
  EXPECT_EQ(b.get("ui.stats.elements").text(), "4");
  EXPECT_EQ(b.get("ui.stats.skipped").text(), "0");
}

// The section's summary counts the scripts, while each script has a summary of its own under a key
// ending in its id. Note the two spellings: "el-scripts" for the section, "el.scripts/" and the id
// for one script.
TEST_F(ValuesWorld, ScriptSummariesNameTheirProblemOrDelay) {
  using tsr_model::props::Owner;
  const auto form = form_over({}, {11});
  // Copying the form keeps its selection of element 11; only the section is added.
  spec::Form with_scripts = form;
  with_scripts.sections.push_back(spec::SectionSpec::new_("el-scripts", "Scripts"));
  tsr_model::scripts::NewScript delayed;
  // 1.25 is exact in a float, so the text shows no rounding digits.
  delayed.trigger.delay = 1.25F;
  delayed.source = "fn run(ctx) { }";
  const auto id = tsr_model::scripts::add(props(), Owner::element(11), delayed);
  ASSERT_TRUE(id);
  tsr_model::scripts::NewScript plain;
  plain.source = "fn run(ctx) { }";
  // The script is added first and linked afterwards, because the link is stored under the id that
  // add returns.
  const auto linked = tsr_model::scripts::add(props(), Owner::element(11), plain);
  ASSERT_TRUE(linked);
  // A link to a library script that no longer exists.
  props().set(Target::item_of(Owner::element(11), tsr_model::props::Collection::Scripts, *linked), "library",
              tsr_model::props::id_value(987654));
  const auto v = values(with_scripts);
  // The script with the broken link is counted as well.
  EXPECT_EQ(v.get("summary:el-scripts").text(), "2");
  EXPECT_EQ(v.get("summary:el.scripts/" + std::to_string(*id)).text(), "after 1.25 s");
  // A problem is put into the text itself, with "Error" in front.
  EXPECT_EQ(v.get("summary:el.scripts/" + std::to_string(*linked)).text(), "Error its library script is gone");
}

TEST_F(ValuesWorld, ContainerAndSceneTexts) {
  // Four values are written out even when opposite sides match; there is no two-value short form.
  // Only four equal sides shrink to one number.
  EXPECT_EQ(insp::padding_text(4, 8, 4, 8), "4 8 4 8");
  EXPECT_EQ(insp::padding_text(12, 12, 12, 12), "12");
  // Whole numbers are written without decimals and others with as many as they need.
  EXPECT_EQ(insp::padding_text(1.5, 2, 1.5, 2), "1.5 2 1.5 2");
  // Each channel is scaled to 0 to 255 and rounded: 0.5 × 255 = 127.5 becomes 128, which is 80 in
  // hexadecimal. Alpha is not written.
  EXPECT_EQ(insp::scene_color_text(deck_model::Color::rgba(1.0F, 0.5F, 0.0F, 1.0F)), "#FF8000");
  // Channels outside 0 to 1 are clamped first, so 1.2 gives FF and -0.5 gives 00.
  EXPECT_EQ(insp::scene_color_text(deck_model::Color::rgba(1.2F, -0.5F, 0.0F, 1.0F)), "#FF0000");
}

TEST_F(ValuesWorld, AnUnsetFillColourShowsTheDrawnOneInherited) {
  // The deck gives paragraphs a fill; the paragraph is drawn with it.
  props().set(Target::deck(), "element.fill.color", PropValue::text("#abcdef"));
  const auto form = form_over({spec::RowSpec::new_("Fill", field("el.fill.color"), spec::control::Color{})}, {11});
  // The expected colour is asked from the studio's own style lookup, so the field is held to what
  // is drawn and not to a literal that could drift from it.
  const auto drawn = studio()->element_style_value(11, "fill.color");
  ASSERT_TRUE(drawn);
  const auto shown = values(form).get("el.fill.color");
  EXPECT_TRUE(shown.inherited);
  // Property values and form values are different types; to_form converts one into the other
  // before they are compared.
  EXPECT_EQ(shown.value, tsr_inspector_ui::to_form(*drawn));
  props().set(Target::element(11), "fill.color", PropValue::text("#112233"));
  const auto stored = values(form).get("el.fill.color");
  // Once the paragraph stores its own colour, the deck's no longer shows and the inherited mark is
  // gone.
  EXPECT_EQ(stored, spec::Shown::own(spec::Value::Text("#112233")));
}

// Both rows are unset, yet they show it differently. A segmented row with an automatic choice must
// select that choice, which is the empty text; a picker has no such entry and shows the value that
// applies.
TEST_F(ValuesWorld, AnAutoRowSelectsAutoWhileAPickerShowsTheInheritedValue) {
  using P = std::pair<std::string_view, std::string_view>;
  const P pairs[] = {{"left", "Left"}, {"center", "Center"}};
  const auto form = form_over(
      {spec::RowSpec::new_("Align", field("el.text-align"), tsr_inspector_ui::definitions::seg_auto(pairs)),
       spec::RowSpec::new_("Font", field("el.font"),
                           tsr_inspector_ui::definitions::picker({}, "Theme"))},
      {11});
  const auto v = values(form);
  // The empty text stands for the automatic choice, and is still marked inherited.
  EXPECT_EQ(v.get("el.text-align").text(), "");
  EXPECT_TRUE(v.get("el.text-align").inherited);
  EXPECT_TRUE(v.get("el.font").inherited);
  // Only checks that some font is shown, as which one depends on the theme.
  EXPECT_FALSE(v.get("el.font").text().empty());
  props().set(Target::element(11), "text-align", PropValue::text("center"));
  EXPECT_EQ(values(form).get("el.text-align"), spec::Shown::own(spec::Value::Text("center")));
}

// A step message carries the amount, then the lower and the upper bound. The amount is added to
// each selected element's own value and clamped there, so elements that start apart do not end up
// alike: 0.95 + 0.1 stops at 1, while 0.2 becomes 0.3.
TEST_F(ValuesWorld, StepsClampAndAThreeTargetStepIsOneUndoStep) {
  for (std::uint64_t id : {11, 12, 13}) props().set(Target::element(id), "opacity", PropValue::number(0.95));
  // Overwrites the 0.95 that the loop has just stored for 13, so one target stays inside the
  // bounds.
  props().set(Target::element(13), "opacity", PropValue::number(0.2));
  // Ends the run of edits above. Otherwise the step could merge into them, and the count of undo
  // steps would not grow by one.
  props().break_coalescing();
  const auto form = form_over({}, {11, 12, 13});
  const auto before = undo_steps();
  app.world().write_message(spec::FormStep{field("el.opacity"), form.scope, 0.1, 0, 1});
  // The message is only acted on during the update, so the properties must not be read before it.
  app.update();
  EXPECT_EQ(props().get(Target::element(11), "opacity"), PropValue::number(1));
  EXPECT_EQ(props().get(Target::element(12), "opacity"), PropValue::number(1));
  // 0.2 + 0.1 is not exactly 0.3 in binary, hence the tolerance.
  EXPECT_NEAR(*props().get(Target::element(13), "opacity")->as_f64(), 0.3, 1e-9);
  EXPECT_EQ(undo_steps(), before + 1);
  props().undo();
  // A single undo brings back the value from before the step, not the state before the setup.
  EXPECT_EQ(props().get(Target::element(11), "opacity"), PropValue::number(0.95));
  // Crossed bounds and fields that are no shared property are dropped.
  props().break_coalescing();
  // Counted anew, since the undo above has changed the history.
  const auto now = undo_steps();
  // The lower bound 1 lies above the upper bound 0, so there is no range to clamp into.
  app.world().write_message(spec::FormStep{field("el.opacity"), form.scope, 0.1, 1, 0});
  app.world().write_message(spec::FormStep{field("sl.opacity"), form.scope, 0.1, 0, 1});
  app.update();
  // A dropped message must not leave an empty undo step behind either.
  EXPECT_EQ(undo_steps(), now);
}

TEST_F(ValuesWorld, TheNotesFormShowsTheSlidesNotes) {
  spec::Form notes;
  notes.sections.push_back(spec::SectionSpec::new_("notes", "Speaker Notes")
                               .row(spec::RowSpec::new_("", field("sl.notes"), spec::control::TextArea{})));
  // The entity starts with empty InstanceValues; the update fills them in from the form next to
  // them. The notes are stored after the spawn but before that update, so they are picked up in
  // the same pass.
  const ecs::Entity form = app.world().spawn(tessarine::layout::NotesForm{}, notes, spec::InstanceValues{});
  props().set(Target::slide(studio()->deck.slides.at(0).key), "notes", PropValue::text("Say hello"));
  app.update();
  EXPECT_EQ(app.world().get<spec::InstanceValues>(form)->values.get("sl.notes"),
            spec::Shown::own(spec::Value::Text("Say hello")));
  EXPECT_EQ(insp::slide_target(*studio()), Target::slide(studio()->deck.slides.at(0).key));
}

// All settings of a background layer sit in one text of "name: value" parts. The field key names
// the animation and then the setting, and the type of the setting decides how its text is read.
TEST_F(ValuesWorld, BackgroundLayerSettingsReadByTheirType) {
  using tsr_design::form::spec::Value;
  const Target slide = Target::slide(studio()->deck.slides.at(0).key);
  // The slide must use the animation that the field keys name.
  props().set(slide, "background-animation", PropValue::text("sine-grid"));
  struct Case {
    const char* settings;
    const char* field;
    std::optional<Value> value;  // none: no entry at all
    bool inherited;
  };
  // Trailing percent signs and blanks are dropped, so "40 %% " reads as 40, and yes and no are
  // accepted in either case. A setting that is not in the text shows its default as inherited. One
  // that is there but cannot be read, such as "lots" for a number, gives no value and does not
  // fall back to the default.
  const Case cases[] = {
      {"density: 40%", "slbg.sine-grid.density", Value::Num(40), false},
      {"density: 40 %% ", "slbg.sine-grid.density", Value::Num(40), false},
      {"density: 40%", "slbg.sine-grid.line-width", Value::Num(1.5), true},
      {"density: lots", "slbg.sine-grid.density", std::nullopt, false},
      {"morph: yes", "slbg.sine-grid.morph", Value::Bool(true), false},
      {"morph: No", "slbg.sine-grid.morph", Value::Bool(false), false},
      {"", "slbg.sine-grid.morph", Value::Bool(true), true},
  };
  for (const Case& c : cases) {
    props().set(slide, "background-animation-settings", PropValue::text(c.settings));
    // The selected element does not matter for these keys, as they read the slide.
    const auto form = form_over({number_row(c.field)}, {11});
    const auto v = values(form);
    EXPECT_EQ(v.get(c.field).value, c.value) << c.settings << " " << c.field;
    // An entry without a value has no meaningful inherited mark, so it is checked only where a
    // value is expected.
    if (c.value) {
      EXPECT_EQ(v.get(c.field).inherited, c.inherited) << c.settings << " " << c.field;
    }
  }
}

TEST_F(ValuesWorld, GroupScenesAndContainersShowWhatTheyAreDrawnWith) {
  const auto made = tsr_model::groups::group(props(), studio()->slide_elements(), std::vector<std::uint64_t>{11, 12});
  // The result is nested: the outer level and the id inside it must both be present before the
  // double dereference.
  ASSERT_TRUE(made && *made);
  const std::uint64_t group = **made;
  const Target g = Target::element(group);
  // A member selected: the group fields read its group.
  const auto read = [&](std::string_view key) {
    const auto form = form_over({number_row(key)}, {11});
    return values(form).get(key);
  };
  // The scene: the deck's studio settings are inherited, the group's own.
  EXPECT_NEAR(read("gr.scene-3d.shadows").value->as_f64().value_or(0), 80, 1e-4);
  props().set(Target::deck(), "theme.studio.shadows", PropValue::number(35));
  props().set(Target::deck(), "theme.studio.key-color", PropValue::text("#ff8000"));
  // The default of 80 gives way to the deck's 35 once the deck stores one.
  EXPECT_NEAR(read("gr.scene-3d.shadows").value->as_f64().value_or(0), 35, 1e-4);
  EXPECT_TRUE(read("gr.scene-3d.shadows").inherited);
  // Scene colours are written in upper case whatever the stored spelling: "#ff8000" comes back as
  // "#FF8000".
  EXPECT_EQ(read("gr.scene-3d.key-color"), spec::Shown::of_inherited(spec::Value::Text("#FF8000")));
  // The group stores the same 35 as the deck on purpose: the number cannot change, so the next
  // checks prove that the inherited mark depends on where the value is stored and not on whether
  // it differs.
  props().set(g, "scene-3d.shadows", PropValue::number(35));
  props().set(g, "scene-3d.key-color", PropValue::text("#00ff00"));
  EXPECT_FALSE(read("gr.scene-3d.shadows").inherited);
  EXPECT_NEAR(read("gr.scene-3d.shadows").value->as_f64().value_or(0), 35, 1e-4);
  EXPECT_EQ(read("gr.scene-3d.key-color"), spec::Shown::own(spec::Value::Text("#00FF00")));
  // Neither the deck nor the group stores an environment, so this is the default.
  EXPECT_EQ(read("gr.scene-3d.environment").text(), "studio");

  // A container: its layout values, inherited, until the group stores them.
  props().set(g, "layout", PropValue::text("column"));
  // The group stores only its layout so far, so alignment, justification and padding show the
  // values a column falls back to.
  EXPECT_EQ(read("gr.align"), spec::Shown::of_inherited(spec::Value::Text("stretch")));
  EXPECT_EQ(read("gr.justify"), spec::Shown::of_inherited(spec::Value::Text("start")));
  EXPECT_EQ(read("gr.padding"), spec::Shown::of_inherited(spec::Value::Text("0")));
  props().set(g, "padding", PropValue::text("4 8 4 8"));
  EXPECT_EQ(read("gr.padding"), spec::Shown::own(spec::Value::Text("4 8 4 8")));
  props().set(g, "align", PropValue::text("center"));
  EXPECT_EQ(read("gr.align"), spec::Shown::own(spec::Value::Text("center")));
}

// The default slide plus a shape (14) and a code block (15).
class ShapeAndCodeWorld : public ValuesWorld {
 protected:
  std::vector<Block> blocks() const override {
    // Builds on the default slide, so ids 10 to 13 keep their meaning in the tests of this world.
    auto out = ValuesWorld::blocks();
    Block shape(14, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    // The block is a plain paragraph by kind; this embed is what makes it a shape on the slide.
    // Its id is kept clear of the block ids.
    shape.embeds.push_back(tsr_blocks::Embed{1400, 0, tsr_blocks::EmbedKind::Shape{"circle"}});
    out.push_back(std::move(shape));
    out.emplace_back(15, BlockKind::Code, "let a = 1;");
    return out;
  }
};

TEST_F(ShapeAndCodeWorld, AnUnsetShapeShowsTheAccentAndItsOwnShapeName) {
  ASSERT_NE(studio()->slide_element(14), nullptr);
  // Stops here if the block did not become a shape, since the defaults below would then be those
  // of another kind of element.
  ASSERT_EQ(studio()->slide_element(14)->kind.tag, tsr_model::deck::ElementKind::Shape);
  const auto rows = [] {
    return std::vector<spec::RowSpec>{
        spec::RowSpec::new_("Fill", field("el.fill"), spec::control::Text{false}),
        spec::RowSpec::new_("Shape", field("el.shape"), spec::control::Text{false}),
        spec::RowSpec::new_("Corners", field("el.corner-radius"), spec::control::Number{})};
  };
  const auto accent = tsr_model::resolve::theme(props(), "theme.accent");
  // An empty accent would let the comparison below pass without showing anything.
  ASSERT_FALSE(accent.empty());
  auto v = values(form_over(rows(), {14}));
  EXPECT_EQ(v.get("el.fill").value, spec::Value::Text(accent));
  EXPECT_TRUE(v.get("el.fill").inherited);
  // The accent comes from the theme, so it is inherited but not plainly so. The shape name below
  // is the opposite case.
  EXPECT_FALSE(v.get("el.fill").plain_inherited);
  EXPECT_EQ(v.get("el.shape").value, spec::Value::Text("circle"));
  EXPECT_TRUE(v.get("el.shape").plain_inherited);  // derived from the element itself
  // The expected radius is the default of the drawing options, so the field follows if that
  // default changes.
  EXPECT_EQ(v.get("el.corner-radius").value,
            spec::Value::Num(static_cast<double>(tsr_deck::shape_paths::Options{}.corner_radius)));
  // A paragraph has no shape of its own to show.
  v = values(form_over(rows(), {11}));
  // The same rows over a paragraph: what is derived for a shape must not leak to other elements.
  EXPECT_FALSE(v.get("el.shape").plain_inherited);
  EXPECT_NE(v.get("el.shape").value, spec::Value::Text("circle"));
  // Stored values are the shape's own, never derived.
  props().set(Target::element(14), "shape", PropValue::text("star"));
  props().set(Target::element(14), "fill", PropValue::text("#123456"));
  v = values(form_over(rows(), {14}));
  // Own values carry neither of the inherited marks, which comparing the whole Shown confirms.
  EXPECT_EQ(v.get("el.shape"), spec::Shown::own(spec::Value::Text("star")));
  EXPECT_EQ(v.get("el.fill"), spec::Shown::own(spec::Value::Text("#123456")));
}

TEST_F(ShapeAndCodeWorld, AnUnsetCodeStepReadsItsDefaults) {
  using tsr_model::props::Collection;
  using tsr_model::props::Owner;
  // The step is inserted with no properties, so whatever its fields show must be a default.
  const auto step = props().insert_item(Owner::element(15), Collection::Walkthrough, 0, {});
  ASSERT_TRUE(step);
  // The keys carry the step's id, not its position, so they keep pointing at the same step when
  // others are inserted.
  const std::string prefix = "el.step." + std::to_string(*step) + ".";
  struct Case {
    const char* key;
    spec::Value value;
  };
  const Case cases[] = {
      {"zoom", spec::Value::Num(1)},         {"dim", spec::Value::Num(0.6)},
      {"blur", spec::Value::Num(0)},         {"trigger", spec::Value::Text("click")},
      {"enter", spec::Value::Text("theme")}, {"head", spec::Value::Text("arrow")},
      {"lens", spec::Value::Bool(false)},    {"morph", spec::Value::Text("slide")},
  };
  std::vector<spec::RowSpec> rows;
  // Number rows serve for the texts and booleans as well, because the value's type comes from the
  // field and not from the control.
  for (const Case& c : cases) rows.push_back(number_row(prefix + c.key));
  const auto form = form_over(rows, {15});
  auto v = values(form);
  for (const Case& c : cases) {
    EXPECT_EQ(v.get(prefix + c.key).value, c.value) << c.key;
    EXPECT_TRUE(v.get(prefix + c.key).inherited) << c.key;
  }
  props().set(tsr_model::walkthrough::target(15, *step), "zoom", PropValue::number(2));
  v = values(form);
  // Only zoom was stored on the step, and it loses its inherited mark.
  EXPECT_EQ(v.get(prefix + "zoom"), spec::Shown::own(spec::Value::Num(2)));
  // A step the element does not have gives no entry.
  const std::string missing = "el.step." + std::to_string(*step + 77) + ".zoom";
  EXPECT_FALSE(values(form_over({number_row(missing)}, {15})).get(missing).value.has_value());
}

TEST_F(ShapeAndCodeWorld, AnUnsetCodeThemeShowsTheThemeItIsDrawnWith) {
  // Takes the element's id so that the same picker can be read over the code block and over a
  // paragraph.
  const auto form = [&](std::uint64_t id) {
    return form_over({spec::RowSpec::new_("Theme", field("el.theme"), tsr_inspector_ui::definitions::picker({}, "Theme"))},
                     {id});
  };
  struct Case {
    const char* name;
    const char* deck_key;
    const char* deck_value;
    const char* want;
  };
  // The slide's look names a theme by its title; the deck's element
  // default wins over it; either shows as the built-in id it resolves to.
  const Case cases[] = {
      {"the look's theme", "theme.code-theme", "Dracula", "dracula"},
      {"the deck's element default", "element.theme", "GitHub Dark", "github-dark"},
  };
  // The deck properties are not cleared between the cases. In the second one "Dracula" is still
  // stored, which is what shows that the element default wins.
  for (const Case& c : cases) {
    props().set(Target::deck(), c.deck_key, PropValue::text(c.deck_value));
    EXPECT_EQ(values(form(15)).get("el.theme"), spec::Shown::of_inherited(spec::Value::Text(c.want))) << c.name;
  }
  // A stored theme is shown as stored.
  props().set(Target::element(15), "theme", PropValue::text("Monokai"));
  // Only inherited themes are turned into a built-in id; a stored "Monokai" keeps its spelling.
  EXPECT_EQ(values(form(15)).get("el.theme"), spec::Shown::own(spec::Value::Text("Monokai")));
  // A paragraph draws no code: its field is not the code theme.
  EXPECT_NE(values(form(11)).get("el.theme").value, spec::Value::Text("github-dark"));
}

// What an unset mark shows depends on its kind: a label fades in and has a line as connector,
// while a badge pops in and has none. The gap does not depend on the kind.
TEST_F(ShapeAndCodeWorld, CodeMarksDefaultByTheirKind) {
  using tsr_model::props::Collection;
  using tsr_model::props::Owner;
  struct Case {
    const char* kind;
    std::optional<const char*> style, enter, connector;
  };
  const Case cases[] = {
      {"label", "ink", "fade", "line"},
      {"badge", "circle", "pop", "none"},
      {"arrow", "elbow", "draw", "none"},
      {"strike", "line", "sweep", "none"},
      {"wobble", std::nullopt, std::nullopt, std::nullopt},  // no such kind
  };
  for (const Case& c : cases) {
    // Marks from earlier cases stay on the block. Each case reads only its own, as the id is part
    // of the key.
    const auto mark = props().insert_item(Owner::element(15), Collection::CodeMarks, 0, {});
    ASSERT_TRUE(mark);
    props().set(tsr_model::walkthrough::mark_target(15, *mark), "kind", PropValue::text(c.kind));
    const std::string prefix = "el.mark." + std::to_string(*mark) + ".";
    std::vector<spec::RowSpec> rows;
    for (const char* key : {"style", "enter", "connector", "gap"}) rows.push_back(number_row(prefix + key));
    const auto v = values(form_over(rows, {15}));
    // Turns an absent expectation into an absent value, so the unknown kind goes through the same
    // comparisons as the others.
    const auto text = [](std::optional<const char*> t) {
      return t ? std::optional(spec::Value::Text(*t)) : std::nullopt;
    };
    EXPECT_EQ(v.get(prefix + "style").value, text(c.style)) << c.kind;
    EXPECT_EQ(v.get(prefix + "enter").value, text(c.enter)) << c.kind;
    EXPECT_EQ(v.get(prefix + "connector").value, text(c.connector)) << c.kind;
    // The gap has its default even for the unknown kind.
    EXPECT_EQ(v.get(prefix + "gap").value, spec::Value::Num(1.5)) << c.kind;
    if (c.style) {
      EXPECT_TRUE(v.get(prefix + "style").inherited) << c.kind;
    }
    // A stored value is the mark's own.
    props().set(tsr_model::walkthrough::mark_target(15, *mark), "connector", PropValue::text("arrow"));
    // A stored connector shows for the unknown kind too, since it needs no default.
    EXPECT_EQ(values(form_over(rows, {15})).get(prefix + "connector"), spec::Shown::own(spec::Value::Text("arrow")))
        << c.kind;
  }
}

// The default slide plus a chart (16), a window capture (17) and a video (18).
class ChartAndCaptureWorld : public ValuesWorld {
 protected:
  // The target is the text the element itself names as its source, "Terminal" for the window. It
  // matters later, when the stored source is blank.
  static Block media(std::uint64_t id, tsr_blocks::MediaKind kind, std::string target) {
    Block block(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    block.embeds.push_back({id * 100, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{kind, std::move(target)}}});
    return block;
  }
  std::vector<Block> blocks() const override {
    auto out = ValuesWorld::blocks();
    Block chart(16, BlockKind::Table, std::string(tsr_blocks::kPlaceholder));
    // The first row holds the headings: one series "S" with the values 1 and 2 for "a" and "b".
    chart.embeds.push_back({1600, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Chart{{{"", "S"}, {"a", "1"}, {"b", "2"}}}}});
    out.push_back(std::move(chart));
    out.push_back(media(17, tsr_blocks::MediaKind::Window, "Terminal"));
    out.push_back(media(18, tsr_blocks::MediaKind::Video, "talk.mp4"));
    return out;
  }
};

// The defaults of a chart build follow from the effect and the chart type together. Bars grow from
// the bottom, horizontal bars from the left and a pie from its centre; the duration is 0.7 in the
// three cases while the stagger delay differs.
TEST_F(ChartAndCaptureWorld, AChartBuildShowsItsOriginDurationAndStaggerDelay) {
  ASSERT_NE(studio()->slide_element(16), nullptr);
  ASSERT_EQ(studio()->slide_element(16)->kind.tag, tsr_model::deck::ElementKind::Chart);
  // A function, not a fixed form, so that it can be read again after each change.
  const auto form = [&] {
    return form_over({number_row("el.animate-in.origin"), number_row("el.animate-in.duration"),
                      number_row("el.animate-in.stagger-delay")},
                     {16});
  };
  struct Case {
    const char* effect;
    const char* type;  // none: the chart's default type (bars)
    const char* origin;
    double duration, stagger_delay;
  };
  const Case cases[] = {
      {"chart-grow", nullptr, "bottom", 0.7, 0.09},
      {"chart-build", "hbar", "left", 0.7, 0.45},
      {"chart-sweep", "pie", "center", 0.7, 0.18},
  };
  for (const Case& c : cases) {
    props().set(Target::element(16), "animate-in", PropValue::text(c.effect));
    // Without a type the property is removed, so no case inherits the type of the one before.
    props().set(Target::element(16), "type", c.type ? std::optional(PropValue::text(c.type)) : std::nullopt);
    const auto v = values(form());
    EXPECT_EQ(v.get("el.animate-in.origin"), spec::Shown::of_inherited(spec::Value::Text(c.origin))) << c.effect;
    EXPECT_EQ(v.get("el.animate-in.duration"), spec::Shown::of_inherited(spec::Value::Num(c.duration))) << c.effect;
    EXPECT_EQ(v.get("el.animate-in.stagger-delay"), spec::Shown::of_inherited(spec::Value::Num(c.stagger_delay)))
        << c.effect;
  }
  // Stored settings are the element's own.
  props().set(Target::element(16), "animate-in.origin", PropValue::text("top"));
  EXPECT_EQ(values(form()).get("el.animate-in.origin"), spec::Shown::own(spec::Value::Text("top")));
  // Another build keeps the plain defaults.
  props().set(Target::element(16), "animate-in.origin", std::nullopt);
  // The stored origin is removed just above; otherwise "top" would still show and the last check
  // would hold for the wrong reason.
  props().set(Target::element(16), "animate-in", PropValue::text("fade"));
  // Back to the default bars, for which chart-grow gave "bottom", so the changed effect alone
  // accounts for the difference.
  props().set(Target::element(16), "type", std::nullopt);
  EXPECT_NE(values(form()).get("el.animate-in.origin").value, spec::Value::Text("bottom"));
}

// An open window can change without any edit to the document, so a selected window capture asks
// for its values again on every look. For the other selections an unchanged state means no work.
TEST_F(ChartAndCaptureWorld, AWindowCaptureKeepsTheValuesLive) {
  struct Case {
    std::optional<std::uint64_t> element;
    insp::Changed again;
  };
  const Case cases[] = {
      {17, insp::Changed::Live},  // a window capture
      {18, insp::Changed::No},    // a video shows only what it stores
      {11, insp::Changed::No},
      {std::nullopt, insp::Changed::No},
  };
  for (const Case& c : cases) {
    studio()->element = c.element;
    // The cache starts empty for each case, so the first call has nothing to compare with and
    // reports Yes. It also fills the cache for the calls after it.
    std::optional<insp::InspectorInputs> cache;
    EXPECT_EQ(insp::inspector_changed(studio(), true, cache), insp::Changed::Yes);
    EXPECT_EQ(insp::inspector_changed(studio(), true, cache), c.again) << c.element.value_or(0);
    // An unchanged studio is never looked at.
    EXPECT_EQ(insp::inspector_changed(studio(), false, cache), insp::Changed::No);
  }
}

// The source text names an open window as the picker's choice does; with
// none open it reads as written, trimmed.
TEST_F(ChartAndCaptureWorld, AWindowSourceReadsAsTheOpenWindowItNames) {
  // The shown form is "@", the app, "#" with the id, and then the title, so this window reads
  // "@Terminal#7 build".
  deck_sources::capture::WindowInfo terminal;
  terminal.app = "Terminal";
  terminal.title = "build";
  terminal.id = 7;
  terminal.width = 800;
  terminal.height = 600;
  struct Case {
    const char* stored;
    bool listed;
    std::optional<std::string> shown;
  };
  // A plain app name finds its open window, and an outdated id such as 99 still finds one through
  // the app. "Notes" matches nothing and stays as written. The blank source falls back to the
  // block's own "Terminal", which is then matched like a stored one.
  const Case cases[] = {
      {"  Terminal  ", false, "Terminal"},
      {"  Terminal  ", true, "@Terminal#7 build"},
      {"@Terminal#99 old", true, "@Terminal#7 build"},  // the same app's largest window
      {"Notes", true, "Notes"},
      {"   ", true, "@Terminal#7 build"},  // a blank source falls back to the element's own text
  };
  // The published lists do not belong to the app of this fixture, so they could carry over into
  // other tests. Each case publishes its own, and an empty one is published at the end.
  for (const Case& c : cases) {
    tessarine::capture::Lists lists;
    // Set even when no window is added: the windows have been listed and there are none, which
    // differs from not having been listed yet.
    lists.listed = true;
    if (c.listed) lists.windows = {terminal};
    (void)tessarine::capture::publish(lists);
    props().set(Target::element(17), "source", PropValue::text(c.stored));
    studio()->element = 17;
    // The values are read after publishing, as the match is made against the lists of that moment.
    const auto shown = values(form_over({number_row("el.source")}, {17})).get("el.source").value;
    EXPECT_EQ(shown, c.shown ? std::optional(spec::Value::Text(*c.shown)) : std::nullopt) << c.stored;
  }
  (void)tessarine::capture::publish({});
}

TEST_F(ValuesWorld, LightPanelItemsShowTheirSummaries) {
  // Light panels belong to a group's scene, so a group is made first; member 11 is selected later
  // to reach it.
  const auto made = tsr_model::groups::group(props(), studio()->slide_elements(), std::vector<std::uint64_t>{11, 12});
  ASSERT_TRUE(made && *made);
  const std::uint64_t group = **made;
  props().set(Target::element(group), "scene-3d.panels",
              PropValue::text("30 20 40 10 0 #ffffff 1.5 | -60 45 25 25 0 #ff8000 2"));
  // The rows are built from the stored text, so the panels must be set before this call.
  const auto rows = tsr_inspector_ui::structured::panel_rows(*studio(), group);
  // The first row must be a stack, with one item for each panel; the lookup gives null for another
  // kind of control.
  const auto* stack = rows[0].control.if_<spec::Control::Stack>();
  ASSERT_NE(stack, nullptr);
  // Checked before the items are indexed below.
  ASSERT_EQ(stack->spec.items.size(), 2U);
  const auto v = values(form_over({rows[0], rows[1]}, {11}));
  // In the stored text the first two numbers are the position, the next two the size and the last
  // one the strength. The summary puts the size first: "30 20 40 10 … 1.5" becomes 40×10°, then
  // 30°, 20°, then ×1.5. The fifth number and the colour are left out.
  EXPECT_EQ(v.get(stack->spec.items[0].summary.as_str()), spec::Shown::own(spec::Value::Text("40×10° · 30°, 20° · ×1.5")));
  EXPECT_EQ(v.get(stack->spec.items[1].summary.as_str()), spec::Shown::own(spec::Value::Text("25×25° · -60°, 45° · ×2")));
  // A panel's own fields still read through their rows.
  EXPECT_EQ(v.get(stack->spec.items[1].rows.front().key.as_str()).value, spec::Value::Num(-60));
}

}  // namespace
