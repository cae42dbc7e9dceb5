// Picker content without a window: the font pickers' groups and their
// visible samples, the live previews' samples and playback, and the
// effect pickers' samples on the built-in photo.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "laid_out_node.hpp"
#include "render3d/assets.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/font_picker.hpp"
#include "tessarine/picker_preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/props.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

namespace fp = tessarine::font_picker;
namespace pp = tessarine::picker_preview;
namespace fx = tessarine::picker_preview::effects;
namespace doc = tsr_document_session::document;
using tsr_design::form::spec::Choice;
using tsr_design::form::spec::ChoiceGroup;
using tsr_model::props::Props;
using tsr_model::props::PropValue;

// Flattens the choices to their value strings in list order, so one vector comparison checks
// content, order and spelling together.
std::vector<std::string> values(const std::vector<Choice>& choices) {
  std::vector<std::string> out;
  for (const auto& c : choices) out.push_back(c.value);
  return out;
}

// ---------------------------------------------------------------- fonts

TEST(FontPickerChoices, ShippedAndInstalledGroups) {
  // `desktop` is what the desktop reports and `installed` is what must be left of it once names
  // that are already shipped, compared without regard to case, are taken out.
  struct Case {
    const char* name;
    std::vector<std::string> desktop;
    std::vector<std::string> installed;  // empty: no "Installed" group
  };
  // Given out of alphabetical order on purpose: the check on the first group expects "Fira Mono"
  // ahead of "Fira Sans", which passes only if the groups are sorted.
  const std::vector<std::string> shipped{"Fira Sans", "Fira Mono"};
  const Case cases[] = {
      {"both sources", {"Fira Sans", "arial"}, {"arial"}},
      {"a shipped name in capitals", {"FIRA SANS", "arial"}, {"arial"}},
      {"nothing installed", {}, {}},
      {"only shipped ones installed", {"fira mono"}, {}},
  };
  for (const Case& c : cases) {
    const auto groups = fp::family_groups(shipped, c.desktop);
    // ASSERT rather than EXPECT, because the next lines index groups[0]. It leaves the whole test,
    // so later cases do not run after this failure.
    ASSERT_FALSE(groups.empty()) << c.name;
    EXPECT_EQ(groups[0].title, "Shipped") << c.name;
    EXPECT_EQ(values(groups[0].choices), (std::vector<std::string>{"Fira Mono", "Fira Sans"})) << c.name;
    if (c.installed.empty()) {
      EXPECT_EQ(groups.size(), 1u) << c.name;
      // There is no second group to index here, so the checks below would read past the end.
      continue;
    }
    ASSERT_EQ(groups.size(), 2u) << c.name;
    EXPECT_EQ(groups[1].title, "Installed") << c.name;
    EXPECT_EQ(values(groups[1].choices), c.installed) << c.name;
  }
}

// Byte order would put "Zilla" before "archivo", since capitals sort first; the expected order
// shows that folded names are compared. The three spellings of Inter collapse into one entry, and
// "Inter", the last one given, is kept.
TEST(FontPickerChoices, SortedIgnoringCaseAndMergedKeepingTheLastSpelling) {
  const auto choices = fp::family_choices({"inter", "Zilla", "INTER", "archivo", "Inter"});
  EXPECT_EQ(values(choices), (std::vector<std::string>{"archivo", "Inter", "Zilla"}));
  for (const auto& c : choices) {
    // For a font family the stored value, the shown label and the family that draws the sample are
    // the same string, so a merged name must have the same spelling in all three.
    EXPECT_EQ(c.label, c.value);
    EXPECT_EQ(c.sample_family, c.value);
    EXPECT_TRUE(c.subtitle.empty());
    EXPECT_FALSE(c.image);
    EXPECT_FALSE(c.action);
  }
  // Full lower-casing, not only ASCII: "Ärger" and "ärger" are one name.
  EXPECT_EQ(values(fp::family_choices({"Ärger", "ärger"})), (std::vector<std::string>{"ärger"}));
}

TEST(FontPickerChoices, OneListServesTheThreeFontFields) {
  tsr_design::popover::PickerChoices choices;
  // One call has to fill the entry for the element font as well as both theme fonts; the
  // comparisons below fail if the fields drift apart.
  fp::set_choices(choices, {"arial"});
  const auto element = choices.get("el.font");
  ASSERT_TRUE(element);
  EXPECT_EQ(choices.get("dk.theme.font"), element);
  EXPECT_EQ(choices.get("dk.theme.heading-font"), element);
  ASSERT_EQ(element->size(), 2u);
  const auto shipped = fp::shipped_families();
  // Compared with the size after family_choices, not with shipped.size(), because names that
  // differ in case alone are merged into one row.
  EXPECT_EQ(element->at(0).choices.size(), fp::family_choices(shipped).size());
  EXPECT_EQ(values(element->at(1).choices), (std::vector<std::string>{"arial"}));
  // The theme resources' families come first, the program's own last.
  ASSERT_GE(shipped.size(), 2u);
  // The size is unsigned, so the ASSERT above must hold before 2 is subtracted; with fewer entries
  // the index would wrap to a huge number.
  EXPECT_EQ(shipped[shipped.size() - 2], "Fira Sans");
  EXPECT_EQ(shipped.back(), "Fira Mono");
}

// Rows of a list laid out by hand; the UI fonts know Fira Sans only.
class SampleRows : public ::testing::Test {
 protected:
  // Counts the updates in which VisibleFontSamples was marked as changed. Comparing the names
  // alone could not tell an untouched resource from one rewritten with equal content.
  struct Changes {
    static constexpr const char* ecs_type_name = "picker_content_test::Changes";
    int count = 0;
  };
  // Registered in the Last schedule behind a resource_changed condition, so it adds at most one
  // per update, however many rows came or went.
  static void count(ecs::World& world) { ++world.resource_mut<Changes>()->get().count; }

  // System fonts are disabled so that the outcome does not depend on the fonts of the machine: a
  // family other than Fira Sans is unknown to the UI text everywhere.
  SampleRows() {
    ui::UiFonts fonts(richtext::SystemFonts::Disabled);
    for (const auto& font : tsr_design::tokens::program_fonts())
      if (font.family == "Fira Sans") fonts.add_font(font.bytes);
    app.world().insert_resource(std::move(fonts));
    app.world().init_resource<Changes>();
    app.add_plugins(fp::FontPickerPlugin{});
    app.add_systems(ecs::Last, ecs::system("picker_content_test::count", &count)
                                   .run_if(ecs::resource_changed<fp::VisibleFontSamples>()));
    list = app.world().spawn(ui::Node{});
    // The list covers y 150 to 250.
    ui_test::lay_out(app.world(), list, {240, 100}, {120, 200});
  }
  // Builds a row as a box that carries the sample request, with a text child that starts empty, so
  // any text found later was written by the plugin. The box is 26 high around `centre_y` and so
  // covers 13 on either side: a centre of 170 spans y 157 to 183.
  ecs::Entity row(std::string family, float centre_y) {
    const ecs::Entity box = app.world().spawn(ui::Node{}, tsr_design::popover::PickerFontSample{family, list, 13});
    const ecs::Entity text = app.world().spawn(ui::Node{}, ui::Text{""}, ui::TextFont{});
    app.world().set_parent(text, box);
    ui_test::lay_out(app.world(), box, {59, 26}, {200, centre_y});
    return box;
  }
  // Reads the first child of the box, so it may be called only for rows made by row(); a box
  // without children has no front().
  std::string sample(ecs::Entity box) {
    return app.world().get<ui::Text>(app.world().children(box).front())->text;
  }
  std::string family(ecs::Entity box) {
    return app.world().get<ui::TextFont>(app.world().children(box).front())->family;
  }
  // Returns a copy, so a result taken before an update can be compared with one taken after it.
  std::vector<std::string> visible() { return app.world().get_resource<fp::VisibleFontSamples>()->names; }
  int changes() { return app.world().get_resource<Changes>()->count; }

  ecs::App app;
  ecs::Entity list;
};

TEST_F(SampleRows, VisibleRowsCountAndKnownFamiliesGetTheirSample) {
  // Against the list's 150 to 250, the three rows span 157 to 183, 249 to 275 and 251 to 277. One
  // unit of overlap is enough to count, and the last row starts just past the bottom.
  const ecs::Entity inside = row("Fira Sans", 170);
  const ecs::Entity partly = row("Nowhere Sans", 262);  // its top, 249, is inside
  const ecs::Entity below = row("Below Sans", 264);     // touches the edge only
  app.update();
  // The first update may count a change merely because the resource is new, so later checks are
  // relative to this baseline rather than to zero.
  const int first = changes();
  EXPECT_EQ(visible(), (std::vector<std::string>{"Fira Sans", "Nowhere Sans"}));
  EXPECT_EQ(sample(inside), fp::kSample);
  EXPECT_EQ(family(inside), "Fira Sans");
  // A family the UI fonts cannot find keeps its empty sample but counts.
  EXPECT_EQ(sample(partly), "");
  EXPECT_EQ(sample(below), "");

  // Nothing moved: the set stays, unchanged.
  app.update();
  EXPECT_EQ(changes(), first);

  // Scrolling by 60: the first row leaves, the last comes in.
  for (const auto& [e, y] : {std::pair{inside, 110.0F}, std::pair{partly, 202.0F}, std::pair{below, 204.0F}})
    ui_test::lay_out(app.world(), e, {59, 26}, {200, y});
  // After the move the rows span 97 to 123, 189 to 215 and 191 to 217, which puts the first wholly
  // above the list's top at 150 and the other two inside.
  app.update();
  // The names are expected in alphabetical order, not in spawn or screen order: "Below Sans" comes
  // first although its row was spawned later and lies lower.
  EXPECT_EQ(visible(), (std::vector<std::string>{"Below Sans", "Nowhere Sans"}));
  // One row left and another came in during the same update, and that counts as a single change.
  EXPECT_EQ(changes(), first + 1);
  // A sample, once written, stays while its row exists.
  EXPECT_EQ(sample(inside), fp::kSample);
}

TEST_F(SampleRows, RowsWithoutLayoutOrHeightAreNotVisible) {
  // Uses the family that the UI fonts do know, so an empty sample at the end comes from the row
  // not being visible and not from a missing font. The layout from row() is then replaced by one
  // of zero height.
  const ecs::Entity flat = row("Fira Sans", 200);
  ui_test::lay_out(app.world(), flat, {59, 0}, {200, 200});
  // This row has a real size at the list's centre, yet must not count once the list loses its
  // computed layout below, as there is no area left to compare it with. It has no text child, so
  // sample() and family() must not be used on it.
  const ecs::Entity orphan = app.world().spawn(ui::Node{}, tsr_design::popover::PickerFontSample{"Fira Mono", list, 13});
  ui_test::lay_out(app.world(), orphan, {59, 26}, {200, 200});
  (void)app.world().remove<ui::ComputedNode>(list);
  app.update();
  EXPECT_TRUE(visible().empty());
  EXPECT_EQ(sample(flat), "");
}

// ---------------------------------------------------------------- previews

TEST(PickerPreviewTable, SixteenFieldsEachWithItsKind) {
  const auto fields = pp::preview_fields();
  // The size check and the lookups work together: sixteen distinct pairs are each found in a table
  // of sixteen, so an extra, missing or reassigned field fails. A new preview field needs both the
  // count and the list below updated.
  ASSERT_EQ(fields.size(), 16u);
  struct Case {
    const char* field;
    pp::SampleKind kind;
  };
  const Case cases[] = {{"sl.transition", pp::SampleKind::Transition},  {"dk.slide.transition", pp::SampleKind::Transition},
                        {"sl.master", pp::SampleKind::Master},          {"sl.alignment", pp::SampleKind::Alignment},
                        {"el.layout", pp::SampleKind::ListLayout},      {"slbg.add", pp::SampleKind::Background},
                        {"sl.animate", pp::SampleKind::BuildIn},        {"dk.element.animate-in", pp::SampleKind::BuildIn},
                        {"el.animate-in", pp::SampleKind::BuildIn},     {"el.animate-out", pp::SampleKind::BuildOut},
                        {"gr.animate-in", pp::SampleKind::BuildIn},     {"gr.animate-out", pp::SampleKind::BuildOut},
                        {"el.emphasis-add", pp::SampleKind::Emphasis},  {"el.fx-add", pp::SampleKind::Effect},
                        {"gr.fx-add", pp::SampleKind::Effect},          {"sl.fx-add", pp::SampleKind::Effect}};
  for (const Case& c : cases)
    EXPECT_NE(std::ranges::find(fields, std::pair<std::string_view, pp::SampleKind>{c.field, c.kind}), fields.end())
        << c.field;
  // Pins the numeric values of the enumerators, so inserting or reordering kinds ahead of these
  // two fails here even when the names still match.
  EXPECT_EQ(static_cast<int>(pp::SampleKind::Effect), 9);
  EXPECT_EQ(static_cast<int>(pp::SampleKind::Master), 5);
}

// A transition plays as a pause of kLead followed by its own duration. With the lead at 0.22 s,
// "fade" ends at 0.22 + 0.9 = 1.12 s and is probed halfway at 0.67 s, while "none" ends at 0.54 s
// and is probed at 0.38 s.
TEST(PickerPreviewTransitions, NonePlaysBrieflyOthersForLongerAfterThePause) {
  struct Case {
    const char* value;
    float duration;
    bool inbetween;
  };
  for (const Case c : {Case{"none", 0.32F, false}, Case{"fade", 0.9F, true}, Case{"push", 0.9F, true}}) {
    const pp::Sample sample = pp::transition_sample(Props{}, c.value);
    const auto& tr = std::get<pp::TransitionSample>(sample);
    EXPECT_FLOAT_EQ(tr.duration, c.duration) << c.value;
    EXPECT_EQ(tr.inbetween, c.inbetween) << c.value;
    // The arguments after the sample are the time in seconds, whether motion is reduced, and
    // whether the choice is highlighted.
    const auto start = pp::frame_at(sample, 0.1F, false, true);
    EXPECT_FLOAT_EQ(start.end, c.duration + pp::kLead) << c.value;
    EXPECT_EQ(start.slide, *tr.from) << c.value << ": still the first slide during the pause";
    const auto middle = pp::frame_at(sample, pp::kLead + c.duration / 2, false, true);
    if (c.inbetween)
      EXPECT_NE(middle.slide, *tr.from) << c.value;
    else
      EXPECT_EQ(middle.slide, *tr.from) << c.value << ": no in-between frames";
    // Probes exactly at the reported end. For "none" this is where the slide must have switched,
    // since halfway it still showed the first one.
    const auto last = pp::frame_at(sample, start.end, false, true);
    EXPECT_NE(last.slide, *tr.from) << c.value;
    // Reduced motion shows the end frame at once.
    EXPECT_EQ(pp::frame_at(sample, 0, true, true).slide, last.slide) << c.value;
  }
  // "default" plays "fade".
  const auto fade = std::get<pp::TransitionSample>(pp::Sample(pp::transition_sample(Props{}, "fade")));
  // Each result is wrapped in the Sample variant and taken out again, which also shows that
  // transition_sample converts to the type frame_at takes.
  const auto def = std::get<pp::TransitionSample>(pp::Sample(pp::transition_sample(Props{}, "default")));
  EXPECT_EQ(def.transition, fade.transition);
}

// Pins one detail here and there of the fixed sample art instead of whole slides, so a change to
// the shapes, colours or names has to be repeated here.
TEST(PickerPreviewTransitions, TheSampleSlidesHoldFourShapes) {
  const auto tr = pp::transition_sample(Props{}, "fade");
  ASSERT_EQ(tr.from->layers.size(), 4u);
  ASSERT_EQ(tr.to->layers.size(), 4u);
  EXPECT_EQ(tr.from->name, "First sample slide");
  EXPECT_EQ(tr.to->name, "Second sample slide");
  EXPECT_EQ(tr.from->background, deck_model::Color::hex(0x242758));
  EXPECT_EQ(tr.to->background, deck_model::Color::hex(0x133F42));
  EXPECT_EQ(tr.from->layers[0].transform, deck_model::Transform2d::rect(1030, 176, 720, 720));
  EXPECT_EQ(tr.to->layers[3].transform, deck_model::Transform2d::rect(1040, 620, 310, 35));
  EXPECT_EQ(tr.from->layers[2].id, deck_model::LayerId::from_u128(3));
  EXPECT_EQ(tr.from->layers[1].name, "Sample shape");
}

// The texts of a render slide's layers, groups opened.
void texts_of(const std::vector<deck_model::Layer>& layers, std::vector<std::string>& out) {
  // Walks depth first and appends to the one shared vector, so a layer's own text comes before
  // that of its children and the order follows the slide.
  for (const auto& l : layers) {
    if (const auto* t = std::get_if<deck_model::LayerKind::Text>(&l.kind.value)) out.push_back(t->text.text());
    if (const auto* children = l.kind.children()) texts_of(*children, out);
  }
}
// Matches a substring within a single text layer; a phrase split over two layers is not found.
// Searching inside groups matters because a layout may nest its texts.
bool shows(const deck_model::Slide& slide, std::string_view text) {
  std::vector<std::string> all;
  texts_of(slide.layers, all);
  return std::ranges::any_of(all, [&](const std::string& s) { return s.find(text) != std::string::npos; });
}

// The "code" master has its own fixed sample, while a regular one is titled from the catalogue.
// Taking the expected title from the catalogue keeps the test valid when that title is reworded,
// and the last check makes sure the code sample does not leak into other masters.
TEST(PickerPreviewSamples, MastersShowTheirTitleOrTheCodeSlide) {
  tessarine::engine::Engine engine;
  tessarine::engine::SlideImages images;
  tessarine::state::Studio studio;
  const auto code = pp::layout_sample(engine, studio, images, "code", false);
  EXPECT_TRUE(shows(code, "A code slide"));
  EXPECT_TRUE(shows(code, "show_sample();"));
  const auto regular = pp::layout_sample(engine, studio, images, "regular1", false);
  EXPECT_TRUE(shows(regular, tsr_model::catalog::catalog().title("templates", "regular1")));
  EXPECT_TRUE(shows(regular, "A sample slide with a heading and body text."));
  EXPECT_FALSE(shows(regular, "A code slide"));
}

TEST(PickerPreviewSamples, AChartBuildPlaysOnALargeChart) {
  tessarine::engine::Engine engine;
  const auto chart = pp::animation_sample(engine, pp::SampleKind::BuildIn, "chart-build");
  // get_if with an ASSERT reports a sample of the wrong kind as a test failure, where std::get
  // would throw.
  const auto* animated = std::get_if<pp::Animated>(&chart);
  ASSERT_TRUE(animated);
  // The element that the sample animates has id 1; the reduced-motion test relies on the same id
  // when it poses the build.
  const auto* element = animated->map.element(1);
  ASSERT_TRUE(element);
  EXPECT_FLOAT_EQ(element->frame.size.x, 1300);
  EXPECT_FLOAT_EQ(element->frame.size.y, 700);
  EXPECT_FALSE(shows(animated->slide, "Sample"));

  // The counterpart to the chart: an ordinary build animates the "Sample" heading, whose text must
  // be absent from the chart's slide above.
  const auto heading = pp::animation_sample(engine, pp::SampleKind::BuildIn, "fade");
  const auto* plain = std::get_if<pp::Animated>(&heading);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(shows(plain->slide, "Sample"));
  EXPECT_GT(plain->total, 0);
  // Nothing chosen: the plain sample, a still.
  EXPECT_TRUE(std::holds_alternative<pp::Still>(pp::animation_sample(engine, pp::SampleKind::BuildIn, "")));
}

TEST(PickerPreviewSamples, ReducedMotionFreezesHighlightedBuildsAtTheirMiddle) {
  tessarine::engine::Engine engine;
  const auto sample = pp::animation_sample(engine, pp::SampleKind::BuildIn, "fade");
  const auto& an = std::get<pp::Animated>(sample);
  // Computes the expected slide without frame_at, by posing the builds directly at the fraction
  // `p` of the total time: 0 is before the build, 1 is its end, and 0.48 is just short of halfway.
  const auto posed = [&](float p) {
    return tsr_deck::pose::pose_builds(
        an.slide, an.map,
        tsr_deck::pose::BuildClock{}.state(an.steps, tsr_deck::pose::Preview{1, an.phase, p * an.total}), false);
  };
  // With reduced motion the time is irrelevant, so 0 is passed both times and the highlight alone
  // decides: a highlighted choice freezes mid-build, where the effect can be seen, and any other
  // shows the finished slide.
  EXPECT_EQ(pp::frame_at(sample, 0, true, true).slide, posed(0.48F));
  EXPECT_EQ(pp::frame_at(sample, 0, true, false).slide, posed(1));
  // Keeps the two checks above meaningful: if both poses were equal, they could not tell the
  // frozen frame from the end frame.
  EXPECT_NE(posed(0.48F), posed(1));
  // Without, the build waits 0.22 s and then runs for 1.05 s.
  EXPECT_EQ(pp::frame_at(sample, 0.1F, false, true).slide, posed(0));
  // Five seconds is far beyond the end at 0.22 + 1.05 = 1.27 s, so this checks that the time is
  // clamped to the finished pose.
  EXPECT_EQ(pp::frame_at(sample, 5, false, true).slide, posed(1));
  EXPECT_FLOAT_EQ(pp::frame_at(sample, 0, false, true).end, 1.27F);
}

TEST(PickerPreviewSamples, FreeformPlacesTheFourBoxesAtTheirPoints) {
  tessarine::engine::Engine engine;
  tessarine::engine::SlideImages images;
  tessarine::state::Studio studio;
  // Collects the positions of the sample boxes wherever they are nested, using an explicit stack
  // of pointers into the slide. Positions are copied out, so passing a temporary slide is fine: it
  // lives until the call's full expression ends.
  const auto centres = [](const deck_model::Slide& slide) {
    std::vector<deck_model::Vec2> out;
    std::vector<const deck_model::Layer*> stack;
    for (const auto& l : slide.layers) stack.push_back(&l);
    while (!stack.empty()) {
      const auto* l = stack.back();
      stack.pop_back();
      // The boxes are recognised by their width of exactly 345; other shapes are skipped. If that
      // width changes, nothing is collected and the count check fails.
      if (std::holds_alternative<deck_model::LayerKind::Shape>(l->kind.value) && l->transform.size.x == 345)
        out.push_back(l->transform.position);
      if (const auto* children = l->kind.children())
        for (const auto& c : *children) stack.push_back(&c);
    }
    // The stack visits layers in reverse, so the result is sorted by x to get a stable order.
    // Boxes with equal x have no defined order among themselves, which is why the "vertical"
    // result is only checked for its count and for being different.
    std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.x < b.x; });
    return out;
  };
  const auto free = centres(pp::layout_sample(engine, studio, images, "freeform", true));
  ASSERT_EQ(free.size(), 4u);
  // Sorted by x: boxes 1, 3, 4 and 2; their offsets from one another are
  // those of their points.
  EXPECT_NEAR(free[1].x - free[0].x, -320 - -540, 0.5);
  // Differences are compared because they cancel the unknown origin of the layout on the slide.
  // The first box lies at (-540, -260) and the next at (-320, 65), giving 220 across and 325 down,
  // each within half a unit.
  EXPECT_NEAR(free[1].y - free[0].y, 65 - -260, 0.5);
  EXPECT_NEAR(free[3].x - free[0].x, 410 - -540, 0.5);
  EXPECT_NEAR(free[2].y - free[0].y, 250 - -260, 0.5);
  const auto stacked = centres(pp::layout_sample(engine, studio, images, "vertical", true));
  ASSERT_EQ(stacked.size(), 4u);
  EXPECT_NE(stacked, free);
}

// A world with one document and a picker pane for a field.
class PaneWorld : public ::testing::Test {
 protected:
  // Sets up the resources and an active document first and adds the preview plugin last, so
  // everything is in place before the first update.
  PaneWorld() {
    app.add_plugins(ecs::TimePlugin{});
    app.world().insert_resource(tessarine::engine::Engine{});
    app.world().init_resource<render3d::Assets<render3d::Image>>();
    app.world().init_resource<tessarine::engine::SlideImages>();
    app.world().init_resource<tsr_design::popover::PopoverState>();
    app.world().insert_resource(tsr_design::motion::Motion{});
    // Each update advances the clock by exactly 100 ms whatever the real time taken, so a number
    // of updates stands for a known playback time.
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(100)));
    auto editor = tsr_blocks::Editor::create({tsr_blocks::Block(1, tsr_blocks::BlockKind::Paragraph, "Body")});
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, tessarine::state::Studio::create(Props{}).value());
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(pp::PickerPreviewPlugin{});
  }
  // Without a value the pane falls back to the default of its field: "fade" for a transition,
  // "regular1" for a master.
  ecs::Entity pane(std::string field, std::optional<std::string> value = std::nullopt) {
    return app.world().spawn(ui::Node{}, tsr_design::popover::PickerPreview{field, std::move(value)});
  }
  // Null when nothing is being previewed, so tests assert on it before reading. Fetch it again
  // after each update, as playback can be replaced or removed there; the same goes for surface().
  const pp::PreviewPlayback* playback() { return pp::playback(app.world()); }
  const deck_runtime::slides::SlideSurface* surface(ecs::Entity e) {
    return app.world().get<deck_runtime::slides::SlideSurface>(e);
  }

  ecs::App app;
  ecs::Entity document;
};

TEST_F(PaneWorld, ThePaneRendersTheSampleSmallAndPlaysOnce) {
  const ecs::Entity p = pane("sl.transition");
  app.update();
  ASSERT_TRUE(playback());
  EXPECT_EQ(playback()->value, "fade") << "the kind's default without a value";
  EXPECT_FALSE(playback()->highlighted);
  const auto* s = surface(p);
  ASSERT_TRUE(s);
  // The image size follows from this scale on a 1920 × 1080 slide: 537.6 rounds up to 538 and
  // 302.4 down to 302.
  EXPECT_FLOAT_EQ(s->scale, 0.28F);
  const auto* image = app.world().get_resource<render3d::Assets<render3d::Image>>()->get(s->image);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 538u);
  EXPECT_EQ(image->height, 302u);
  // 0.1 s a frame: after 1.12 s the clock stops and stays stopped.
  for (int i = 0; i < 15; ++i) app.update();
  // Fifteen updates make 1.5 s, past the end of the transition. The playback itself remains and
  // only its clock is gone, so the pane goes on showing the last frame.
  ASSERT_TRUE(playback());
  EXPECT_FALSE(playback()->clock);
  // A copy, not a reference, since the next update could change the surface's slide in place and
  // the comparison would then hold trivially.
  const auto last = surface(p)->slide;
  app.update();
  EXPECT_EQ(surface(p)->slide, last);
}

TEST_F(PaneWorld, TheFieldsValueAndThenTheHighlightedChoiceAreShown) {
  pane("el.animate-in", "fade");
  app.update();
  ASSERT_TRUE(playback());
  EXPECT_EQ(playback()->value, "fade");
  EXPECT_FALSE(playback()->highlighted);
  EXPECT_TRUE(std::holds_alternative<pp::Animated>(playback()->sample));
  // A reduced-motion switch builds the sample again, and stops at once.
  app.world().resource_mut<tsr_design::motion::Motion>()->get().preference = tsr_design::motion::ReduceMotion::On;
  app.update();
  // Both effects must show after the same single update: the sample is marked as reduced, and no
  // clock is left running that would animate it.
  EXPECT_TRUE(playback()->reduced);
  EXPECT_FALSE(playback()->clock);
}

// One pane is shown first so that the second has a running playback to remove; starting with two
// would not show that it is dropped.
TEST_F(PaneWorld, TwoPanesShowNothing) {
  const ecs::Entity a = pane("sl.transition");
  app.update();
  ASSERT_TRUE(playback());
  const ecs::Entity b = pane("sl.master");
  app.update();
  EXPECT_FALSE(playback());
  EXPECT_FALSE(surface(b));
  // With the first pane gone the other one is unambiguous again, and the preview must start for it
  // without the pane being spawned anew.
  app.world().despawn(a);
  app.update();
  ASSERT_TRUE(playback());
  EXPECT_EQ(playback()->value, "regular1");
  EXPECT_TRUE(surface(b));
}

// ---------------------------------------------------------------- effects

class EffectSamples : public ::testing::Test {
 protected:
  // Returns a reference into `slide`, so callers keep the slide in a local variable; a temporary
  // would be gone by the next statement. EXPECT is used because ASSERT needs a function that
  // returns void.
  const deck_model::Layer& photo(const deck_model::Slide& slide) {
    EXPECT_EQ(slide.layers.size(), 1u);
    return slide.layers.front();
  }
  // Calls within a test share the same `images`, so what one sample registers is still there for
  // the next.
  deck_model::Slide sample(std::string_view value) { return fx::sample(engine, studio, images, value); }
  // Saves the items as a preset in the studio's properties and returns its id, from which tests
  // form the "preset:<id>" value. Saving must succeed, as the result is dereferenced unchecked.
  std::uint64_t preset(const std::vector<tsr_model::effects::Values>& items) {
    return *tsr_model::effects::save_preset(studio->props, "Look", items);
  }

  tessarine::engine::Engine engine;
  tessarine::engine::SlideImages images;
  tessarine::state::Studio studio;
};

TEST_F(EffectSamples, BuiltInEffectsShowStronglyOnThePhoto) {
  // `value` is what the picker offers and `effect` the name it must resolve to, for example "blur"
  // to "gaussian_blur". `inset` is the margin around the photo: 170 leaves 1580 × 740 of the 1920
  // × 1080 slide, giving the shadow room to show.
  struct Case {
    const char* value;
    const char* effect;
    std::vector<std::pair<const char*, float>> params;
    float inset;
  };
  const Case cases[] = {
      {"shadow", "drop_shadow", {{"offsetY", 60}, {"blur", 65}, {"opacity", 0.72F}}, 170},
      {"blur", "gaussian_blur", {{"sigma", 76}}, 0},
      {"ripple", "ripple", {{"directional", 1}, {"frequency", 10}, {"amplitude", 0.075F}}, 0},
      {"lens_blur", "lens_blur", {{"radius", 62}}, 0},
      {"lut", "lut", {{"intensity", 1}}, 0},
  };
  for (const Case& c : cases) {
    const auto slide = sample(c.value);
    EXPECT_EQ(slide.name, "Effect sample") << c.value;
    EXPECT_EQ(slide.background, deck_model::Color::hex(0xBBC1D3)) << c.value;
    const auto& layer = photo(slide);
    EXPECT_EQ(layer.name, "Sample photo") << c.value;
    EXPECT_EQ(layer.transform, deck_model::Transform2d::rect(c.inset, c.inset, 1920 - 2 * c.inset, 1080 - 2 * c.inset))
        << c.value;
    ASSERT_EQ(layer.effects.size(), 1u) << c.value;
    EXPECT_EQ(layer.effects[0].effect, c.effect) << c.value;
    // An exact comparison is right here, since the parameters are meant to arrive unchanged, not
    // computed.
    for (const auto& [name, v] : c.params) EXPECT_EQ(layer.effects[0].f(name), v) << c.value << " " << name;
  }
  const auto lut = sample("lut");
  EXPECT_EQ(photo(lut).effects[0].inputs.at("table"), fx::warm_table_id());
}

TEST_F(EffectSamples, PresetsUseTheirOwnValuesAndOnlyALeadingShadowInsets) {
  using Values = tsr_model::effects::Values;
  const Values shadow{{"type", PropValue::text("drop_shadow")}, {"blur", PropValue::number(12)}};
  const Values blur{{"type", PropValue::text("gaussian_blur")}, {"sigma", PropValue::number(5)}};
  const Values off{{"type", PropValue::text("gaussian_blur")}, {"enabled", PropValue::text("false")}};
  const Values lost{{"type", PropValue::text("lut")}, {"table", PropValue::text("nowhere.cube")}};
  // Three items are saved and two effects expected, because the disabled one is left out. The
  // shadow leads, so the photo is inset and its width falls to 1580.
  const auto first = preset({shadow, blur, off});
  auto slide = sample("preset:" + std::to_string(first));
  ASSERT_EQ(photo(slide).effects.size(), 2u);
  // The preset's own 12 must survive; the built-in shadow sample would have put 65 here.
  EXPECT_EQ(photo(slide).effects[0].f("blur"), 12.0F) << "no sample values on preset items";
  EXPECT_EQ(photo(slide).transform.size.x, 1920 - 340);
  const auto second = preset({blur, shadow, lost});
  // The id is also accepted with a plus sign after the colon.
  slide = sample("preset:+" + std::to_string(second));
  ASSERT_EQ(photo(slide).effects.size(), 2u) << "the lut naming an unknown picture is dropped";
  EXPECT_EQ(photo(slide).transform.size.x, 1920) << "the shadow comes second";
  tsr_model::effects::delete_preset(studio->props, second);
  // A malformed id, the id of a deleted preset and an unknown theme entry all fall back to the
  // bare photo at full size rather than failing.
  for (const std::string& value : std::vector<std::string>{"preset:x", "preset:" + std::to_string(second), "theme:nothing"}) {
    const auto plain = sample(value);
    EXPECT_TRUE(photo(plain).effects.empty()) << value;
    EXPECT_EQ(photo(plain).transform.size.x, 1920) << value;
  }
}

TEST_F(EffectSamples, ThePhotoAndTheTableAreRegisteredOnce) {
  // Alternates three shadow samples with two lut samples. Five calls may still leave just two
  // entries: the photo they share and the colour table.
  for (int i = 0; i < 5; ++i) (void)sample(i % 2 ? "lut" : "shadow");
  EXPECT_EQ(images.images.size(), 2u);
  ASSERT_TRUE(images.images.contains(fx::photo_id()));
  EXPECT_EQ(images.images.at(fx::photo_id()).width, 994u);
  EXPECT_EQ(images.images.at(fx::photo_id()).height, 670u);
  EXPECT_TRUE(images.images.contains(fx::warm_table_id()));
  EXPECT_NE(fx::photo_id(), fx::warm_table_id());
  // Leading zero bytes, then the name.
  EXPECT_EQ(fx::photo_id().bytes()[0], 0);
}

TEST(EffectTable, WarmFilmHasNinePointsRedFastest) {
  const std::string table = fx::warm_table();
  std::vector<std::string> lines;
  // Splits the table at its newlines and counts on the last row ending in one too: without it
  // `find` returns npos, and adding 1 wraps `at` back to 0.
  for (std::size_t at = 0; at < table.size();) {
    const auto end = table.find('\n', at);
    lines.push_back(table.substr(at, end - at));
    at = end + 1;
  }
  // Four header lines, then one row for each of the 9 × 9 × 9 grid points.
  ASSERT_EQ(lines.size(), 4u + 729u);
  EXPECT_EQ(lines[0], "TITLE \"Warm film\"");
  EXPECT_EQ(lines[1], "LUT_3D_SIZE 9");
  EXPECT_EQ(lines[2], "DOMAIN_MIN 0.0 0.0 0.0");
  EXPECT_EQ(lines[3], "DOMAIN_MAX 1.0 1.0 1.0");
  EXPECT_EQ(lines[4], "0.040000 0.030000 0.060000");
  EXPECT_EQ(lines[5], "0.156813 0.030000 0.060000") << "red varies fastest";
  // The row for grid indices r, g, b is at 4 + r + 9g + 81b, so one green step is 9 rows on and
  // one blue step 81; the last row, r = g = b = 8, is at 732. The channels are curved: an even red
  // step from 0.04 to 1 would give 0.16, not 0.156813.
  EXPECT_EQ(lines[4 + 9], "0.040000 0.127095 0.060000");
  EXPECT_EQ(lines[4 + 81], "0.040000 0.030000 0.137031");
  EXPECT_EQ(lines.back(), "1.000000 0.970000 0.860000");
}

TEST(EffectTable, SampleParametersAreForTheListedEffectsOnly) {
  EXPECT_EQ(fx::sample_params("twirl"), (std::vector<std::pair<std::string_view, float>>{{"angle", 250}, {"radius", 0.7F}}));
  // An effect without listed sample parameters yields an empty list, not an error.
  EXPECT_TRUE(fx::sample_params("vignette").empty());
  EXPECT_TRUE(fx::sample_params("shadow").empty()) << "short forms are resolved before";
}

}  // namespace
