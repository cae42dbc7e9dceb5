// The Animate forms over a real session: build in and out by effect and
// kind, the build order list, emphasis entries, transition and slide rows,
// and the element's kind-specific Animate sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_inspector_ui::InspectorAction;
using tsr_inspector_ui::bindings::Scope;
using tsr_model::anim::Phase;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Strings = std::vector<std::string>;

// Keeps row order and empty labels, so comparing the result with an expected list checks order and
// count as well as wording. A "" in the expected lists stands for a row without a label, such as
// the easing curve or the emphasis stack.
Strings labels(const std::vector<spec::RowSpec>& rows) {
  Strings out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}
Strings labels(const spec::SectionSpec& s) { return labels(s.rows); }
// Section keys in form order. The tests compare whole lists, so a section that is added, dropped
// or moved fails them.
Strings keys(const std::vector<spec::SectionSpec>& sections) {
  Strings out;
  for (const auto& s : sections) out.push_back(s.key);
  return out;
}
// Returns the first row with this label, or null, which the tests use to prove that a row is
// absent. The pointer leads into the section passed in: with a temporary from phase() it is good
// only until the end of that statement, so longer uses keep the section in a local first.
const spec::RowSpec* find_row(const spec::SectionSpec& s, std::string_view label) {
  const auto it = std::ranges::find(s.rows, label, &spec::RowSpec::label);
  return it == s.rows.end() ? nullptr : &*it;
}
// As with find_row, the pointer leads into the caller's vector and dies when that vector is
// reassigned or destroyed.
const spec::SectionSpec* find_section(const std::vector<spec::SectionSpec>& sections, std::string_view key) {
  const auto it = std::ranges::find(sections, key, &spec::SectionSpec::key);
  return it == sections.end() ? nullptr : &*it;
}

// Slide 0 (separator 1): a paragraph (11), a list (12), a chart-less
// picture (13), an SVG picture (14), a table (15); slide 1 (separator 20):
// a paragraph (21).
class AnimateWorld : public inspector_test::InspectorSession {
 protected:
  std::vector<Block> blocks() const override {
    const auto picture = [](std::uint64_t id, std::string path) {
      // The three bytes are U+FFFC, the object replacement character in UTF-8: the block's text is
      // just this placeholder, and the picture itself hangs on the embed.
      Block block(id, BlockKind::Image, "\xEF\xBF\xBC");
      block.embeds.push_back({0, 0, tsr_blocks::EmbedKind::Image{std::move(path)}});
      return block;
    };
    return {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "Words here"),
            Block(12, BlockKind::ListItem, "One"), Block(16, BlockKind::Paragraph, "gap"), picture(13, "pic.png"),
            picture(14, "art/Logo.SVG"), Block(20, BlockKind::Paragraph, "---"),
            Block(21, BlockKind::Paragraph, "Alone")};
  }
  // Stores a text value on the element itself. Numbers such as durations, and clearing a property
  // with nullopt, go through props().set directly.
  void set(std::uint64_t element, std::string_view key, std::string value) {
    props().set(Target::element(element), key, PropValue::text(std::move(value)));
  }
  // The slide's key, not its index, is what Target::slide is given. at(0) throws if the deck has
  // no slide.
  std::uint64_t slide_key() { return studio()->deck.slides.at(0).key; }
  // The id must name an element that slide_element can find, since the result is dereferenced at
  // once.
  ElementKind kind_of(std::uint64_t id) { return studio()->slide_element(id)->kind; }
  // Selects the element as a side effect, then builds the section with the kind the deck gives it.
  // The section is returned by value as a snapshot, so after each property change the tests call
  // this again. Tests that need another kind or a group call anim_section themselves.
  spec::SectionSpec phase(std::uint64_t id, Phase p, Scope scope = Scope::Element) {
    studio()->element = id;
    return defs::anim_section(studio(), scope, id, kind_of(id), p);
  }
};

TEST_F(AnimateWorld, BuildSectionsFollowTheEffect) {
  ASSERT_EQ(kind_of(11).tag, ElementKind::Paragraph);
  struct Case {
    const char* name;
    Phase phase;
    const char* effect;  // null: nothing stored
    Strings rows;
    bool preview;
  };
  // A stored "appear" is treated differently by phase: building in it has only a start and a
  // delay, while building out it gets the full timing rows. "jump-letters" shows just its effect
  // row and no preview, like an effect that is off.
  const Case cases[] = {
      {"nothing", Phase::In, nullptr, {"Effect"}, false},
      {"off", Phase::In, "off", {"Effect"}, false},
      {"appear", Phase::In, "appear", {"Effect", "Start", "Delay"}, true},
      {"appear out", Phase::Out, "appear",
       {"Effect", "Duration", "Delay", "Easing", "", "Start", "Reveal Text", "Intensity"}, true},
      {"letters", Phase::In, "jump-letters", {"Effect"}, false},
      {"fade", Phase::In, "fade", {"Effect", "Duration", "Delay", "Easing", "", "Start", "Reveal Text", "Intensity"},
       true},
      {"rise", Phase::In, "rise",
       {"Effect", "Direction", "Duration", "Delay", "Easing", "", "Start", "Reveal Text", "Intensity", "Distance"},
       true},
      {"spring-pop", Phase::In, "spring-pop",
       {"Effect", "Origin", "Duration", "Delay", "Easing", "", "Start", "Reveal Text", "Intensity"}, true},
  };
  // Both phases are cleared before each case, so no effect carries over from the one before and a
  // null effect really tests the unset state.
  for (const Case& c : cases) {
    props().set(Target::element(11), "animate-in", std::nullopt);
    props().set(Target::element(11), "animate-out", std::nullopt);
    if (c.effect) set(11, tsr_model::anim::key(c.phase), c.effect);
    // The section is built after the property is stored, because it reflects the values at the
    // time of the call.
    const auto s = phase(11, c.phase);
    EXPECT_EQ(labels(s), c.rows) << c.name;
    EXPECT_EQ(s.actions.size(), c.preview ? 1u : 0u) << c.name;
    // Only the phase decides whether the section starts open: Build In does even with nothing
    // stored, Build Out does not.
    EXPECT_EQ(s.open, c.phase == Phase::In) << c.name;
    if (c.preview) {
      EXPECT_EQ(s.actions.front().second, c.phase == Phase::In ? "icon:play Preview Build In"
                                                                : "icon:play Preview Build Out");
    }
  }
  // Headings: "appear" has none, letters only "Motion", the full list three.
  set(11, "animate-in", "appear");
  for (const auto& r : phase(11, Phase::In).rows) EXPECT_FALSE(r.group) << r.label;
  EXPECT_EQ(find_row(phase(11, Phase::In), "Delay")->help,
            "Wait this long after the trigger, then show the element instantly.");
  set(11, "animate-in", "jump-letters");
  EXPECT_EQ(phase(11, Phase::In).rows.front().group->title, "Motion");
  set(11, "animate-in", "fade");
  const auto fade = phase(11, Phase::In);
  EXPECT_EQ(find_row(fade, "Effect")->group->title, "Motion");
  EXPECT_EQ(find_row(fade, "Easing")->group->title, "Timing");
  EXPECT_EQ(find_row(fade, "Intensity")->group->title, "Playback");
  EXPECT_TRUE(find_row(fade, "Intensity")->advanced);
  // A row's key is the scope's prefix plus the property name: "el." and "animate-in.duration" give
  // "el.animate-in.duration".
  EXPECT_EQ(find_row(fade, "Effect")->key.as_str(), "el.animate-in");
  EXPECT_EQ(find_row(fade, "Duration")->key.as_str(), "el.animate-in.duration");
  // Stagger By depends on the stagger value: it is missing while nothing is stored, appears for
  // "word" and goes away again for "none".
  EXPECT_EQ(find_row(fade, "Stagger By"), nullptr);
  set(11, "animate-in.stagger", "word");
  EXPECT_NE(find_row(phase(11, Phase::In), "Stagger By"), nullptr);
  set(11, "animate-in.stagger", "none");
  EXPECT_EQ(find_row(phase(11, Phase::In), "Stagger By"), nullptr);
}

TEST_F(AnimateWorld, VectorEmptyStateAndCurve) {
  set(11, "animate-in", "rise");
  struct Case {
    const char* direction;
    bool vector;
  };
  // A direction written as a pair of numbers counts as a custom vector just as the word "custom"
  // does; a named side such as "left" needs no Vector row.
  for (const Case c : {Case{"custom", true}, Case{"3, -4", true}, Case{"left", false}}) {
    set(11, "animate-in.direction", c.direction);
    EXPECT_EQ(find_row(phase(11, Phase::In), "Vector") != nullptr, c.vector) << c.direction;
  }
  // An unset easing draws ease-out: 0 to 1, rising.
  const auto rise = phase(11, Phase::In);
  // The curve row has no label, so it is looked up by the empty string. The pointer leads into
  // rise, which therefore has to stay alive through the checks below.
  const auto* curve = find_row(rise, "")->control.if_<spec::Control::Curve>();
  ASSERT_NE(curve, nullptr);
  ASSERT_EQ(curve->points.size(), 33u);
  EXPECT_NEAR(curve->points.front(), 0.0F, 1e-6F);
  EXPECT_FLOAT_EQ(curve->points.back(), 1.0F);
  // With 33 points there are 32 steps, so index 8 lies at 8/32 = 0.25 of the time, where a linear
  // curve would be at 0.25.
  EXPECT_GT(curve->points[8], 0.25F) << "ease-out is ahead of linear";

  // Empty states: the offered build, the picker otherwise.
  props().set(Target::deck(), "theme.body.animate-in.offer", PropValue::text("rise"));
  // The empty action is tested with no effect stored, so the "rise" set above has to go. The offer
  // alone stays, on the deck.
  props().set(Target::element(11), "animate-in", std::nullopt);
  const auto in = phase(11, Phase::In);
  ASSERT_TRUE(in.rows.front().empty_action);
  EXPECT_EQ(in.rows.front().empty_action->label, "Add Build In");
  EXPECT_EQ(in.rows.front().caption, "How the element appears. Pick an effect to add a build.");
  EXPECT_EQ(in.rows.front().empty_action->action,
            spec::Action::message(InspectorAction{InspectorAction::AddOfferedBuild{11}}));
  // The deck offers a build for animate-in only, so the Build Out button opens the effect picker
  // instead of adding a build.
  const auto out = phase(11, Phase::Out);
  EXPECT_EQ(out.rows.front().empty_action->label, "Add Build Out");
  EXPECT_EQ(out.rows.front().empty_action->action,
            spec::Action::message(spec::OpenPickerFor{tsr_inspector_ui::bindings::property(Scope::Element, "animate-out")}));
  // In group scope the caption speaks of the group, and the picker is bound to the group's
  // property even though the same id is passed.
  const auto grouped = defs::anim_section(studio(), Scope::Group, 11, ElementKind::Image, Phase::In);
  EXPECT_EQ(grouped.rows.front().caption, "How the group appears, as one. Pick an effect to add a build.");
  EXPECT_EQ(grouped.rows.front().empty_action->action,
            spec::Action::message(spec::OpenPickerFor{tsr_inspector_ui::bindings::property(Scope::Group, "animate-in")}));
}

TEST_F(AnimateWorld, EffectGroupsByKindAndPhase) {
  struct Case {
    const char* name;
    ElementKind kind;
    Phase phase;
    Strings groups;
  };
  const Case cases[] = {
      {"chart in", ElementKind::Chart, Phase::In, {"Chart animations", "Element animations", "New in 2.0"}},
      {"chart out", ElementKind::Chart, Phase::Out, {"Element animations", "New in 2.0"}},
      {"text in", ElementKind::Paragraph, Phase::In, {"Element animations", "Text animations", "New in 2.0"}},
      {"text out", ElementKind::Paragraph, Phase::Out, {"Element animations", "New in 2.0"}},
  };
  for (const Case& c : cases) {
    Strings titles;
    for (const auto& g : defs::effect_groups(c.kind, c.phase)) titles.push_back(g.title);
    EXPECT_EQ(titles, c.groups) << c.name;
  }
  const auto table = defs::effect_groups(ElementKind::Table, Phase::In);
  Strings ids;
  for (const auto& ch : table[0].choices) ids.push_back(ch.value);
  EXPECT_EQ(ids, (Strings{"default", "off", "appear", "fade", "scale"}));
  const auto out = defs::effect_groups(ElementKind::Image, Phase::Out);
  // "appear" is not among the choices for building an image out, while the table's Build In list
  // above does have it.
  EXPECT_EQ(std::ranges::count(out[0].choices, std::string("appear"), &spec::Choice::value), 0);
  EXPECT_EQ(out[1].choices.size(), 10u) << "only the element group's new effects";
  // Index 2 is "New in 2.0", as in the "text in" case. It holds 14 effects here against 10 for an
  // image's build out, so the group's content depends on kind and phase too.
  EXPECT_EQ(defs::effect_groups(ElementKind::Paragraph, Phase::In)[2].choices.size(), 14u);
  const auto shader = std::ranges::find(out[0].choices, std::string("zoom-blur"), &spec::Choice::value);
  ASSERT_NE(shader, out[0].choices.end());
  EXPECT_EQ(shader->subtitle, "shader");
}

TEST_F(AnimateWorld, ChartsMarkByMark) {
  defs::animate_sections(studio(), 11, ElementKind::Chart);  // no crash without a chart on the slide
  set(11, "animate-in", "chart-sweep");
  // Element 11 is really a paragraph. The chart kind is passed by hand, which phase() could not do
  // because it takes the kind from the deck.
  const auto s = defs::anim_section(studio(), Scope::Element, 11, ElementKind::Chart, Phase::In);
  EXPECT_NE(find_row(s, "Mark by Mark"), nullptr);
  EXPECT_EQ(find_row(s, "Reveal Text"), nullptr);
}

TEST_F(AnimateWorld, TheBuildOrderListsSteps) {
  studio()->current = 0;
  EXPECT_TRUE(defs::build_rows(studio()).empty());
  set(11, "animate-in", "fade");
  // 0.45 is shown as "0.5 s" below, rounded to one decimal, while the whole number 2 appears as "2
  // s" without one.
  props().set(Target::element(11), "animate-in.duration", PropValue::number(0.45));
  set(12, "animate-in", "rise");
  set(12, "animate-in.trigger", "with-previous");
  props().set(Target::element(12), "animate-in.duration", PropValue::number(2));
  set(11, "animate-out", "fade");
  // The selected element decides which step is marked: 12 owns the second step, so items[1] is
  // selected and items[0] is not.
  studio()->element = 12;
  const auto items = defs::build_rows(studio());
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0].badge, "1");
  EXPECT_FALSE(items[0].nested);
  EXPECT_EQ(items[0].subtitle, "Fade · 0.5 s · On click");
  // Badges number the clicks, not the steps: a with-previous step gets "+" and is nested, so the
  // next on-click step is "2" although it is third in the list.
  EXPECT_EQ(items[1].badge, "+");
  EXPECT_TRUE(items[1].nested);
  EXPECT_EQ(items[1].subtitle, "Rise · 2 s · With previous");
  EXPECT_TRUE(items[1].selected);
  EXPECT_FALSE(items[0].selected);
  EXPECT_EQ(items[2].badge, "2");
  // No duration was stored for this build, so 0.4 s is the default. Builds out carry their phase
  // in front of the effect name.
  EXPECT_EQ(items[2].subtitle, "Build Out · Fade · 0.4 s · On click");
  EXPECT_EQ(items[0].actions.size(), 2u);
  EXPECT_EQ(items[0].actions[0].second, "icon:up Earlier");
  // An index past the deck's last slide gives an empty list instead of failing.
  studio()->current = 9;
  EXPECT_TRUE(defs::build_rows(studio()).empty());
}

TEST_F(AnimateWorld, EmphasisEntries) {
  studio()->element = 11;
  auto s = phase(11, Phase::Emphasis);
  EXPECT_EQ(s.key, "anim-emphasis");
  EXPECT_FALSE(s.open);
  EXPECT_EQ(labels(s), (Strings{""})) << "only the empty stack";
  ASSERT_TRUE(s.add);
  EXPECT_EQ(s.add->key.as_str(), "el.emphasis-add");
  ASSERT_EQ(s.add->groups.size(), 1u) << "no Make 3D: no 3D Text group";

  ASSERT_TRUE(tsr_model::anim::add_emphasis(props(), 11, "pulse"));
  s = phase(11, Phase::Emphasis);
  for (const auto& ch : s.add->groups[0].choices) {
    // Pulse occupies the scale channel, so every effect that uses scale is disabled, pulse itself
    // included; the others stay available with no subtitle.
    const bool scale = ch.value == "pulse" || ch.value == "heartbeat" || ch.value == "rubber-band";
    EXPECT_EQ(ch.disabled, scale) << ch.value;
    EXPECT_EQ(ch.subtitle, scale ? "Scale in use" : "") << ch.value;
  }
  EXPECT_EQ(labels(s), (Strings{"Start", "Reveal Text", ""}));
  EXPECT_EQ(s.rows[0].key.as_str(), "el.emphasis.trigger");
  EXPECT_EQ(s.actions.size(), 1u);
  // This reference leads into s, so its last use must come before s is assigned again below.
  const auto& stack = s.rows.back().control.if_<spec::Control::Stack>()->spec;
  ASSERT_EQ(stack.items.size(), 1u);
  EXPECT_EQ(stack.items[0].label, "Pulse");
  EXPECT_EQ(labels(stack.items[0].rows),
            (Strings{"Origin", "Duration", "Delay", "Repeat", "Intensity"}));
  // An entry added through add_emphasis has its own numeric id inside its row keys, so each
  // stacked effect has separate settings.
  EXPECT_EQ(stack.items[0].rows[1].key.as_str(), "el.emphasis." + stack.items[0].id + ".duration");

  // Letters without Make 3D: the note and the letter rows; fire alone gives no reveal.
  tsr_model::anim::remove_emphasis(props(), 11, std::stoull(stack.items[0].id));
  set(11, "emphasis", "jump-letters");
  s = phase(11, Phase::Emphasis);
  // Here the effect is stored directly in the "emphasis" property. Such an entry has the id
  // "legacy", and its keys carry no id: "el.emphasis.duration".
  const auto& letters = s.rows.back().control.if_<spec::Control::Stack>()->spec.items.at(0);
  EXPECT_EQ(letters.id, "legacy");
  EXPECT_EQ(letters.tag, "Requires Make 3D");
  EXPECT_EQ(labels(letters.rows),
            (Strings{"Height", "Curve", "Cycle Time", "Delay", "Repeat", "Repeat Delay", "Letter Offset"}));
  EXPECT_EQ(letters.rows[2].key.as_str(), "el.emphasis.duration");
  set(11, "emphasis", "fire");
  EXPECT_EQ(labels(phase(11, Phase::Emphasis)), (Strings{"Start", ""}));
}

TEST_F(AnimateWorld, TheElementsAnimateSubTab) {
  struct Case {
    const char* name;
    std::uint64_t id;
    Strings sections;
  };
  const Case cases[] = {
      {"paragraph", 11, {"anim-animate-in", "anim-emphasis", "anim-animate-out", "el-magic-move", "el-motion-path", "el-scripts"}},
      {"png", 13,
       {"anim-animate-in", "anim-emphasis", "anim-animate-out", "el-media-playback", "el-magic-move", "el-motion-path",
        "el-scripts"}},
  };
  for (const Case& c : cases) {
    studio()->element = c.id;
    const auto form = defs::element_form_on(studio(), 2);
    EXPECT_EQ(keys(form.sections), c.sections) << c.name;
    EXPECT_EQ(form.sections[0].group, "Builds") << c.name;
    // Index 3 is the first section after the three build sections, so this checks where the
    // Behavior group begins for both kinds.
    EXPECT_EQ(form.sections[3].group, "Behavior") << c.name;
  }
  studio()->element = 13;
  auto sections = defs::element_form_on(studio(), 2).sections;
  EXPECT_EQ(find_section(sections, "el-media-playback")->title, "Image Playback");
  EXPECT_FALSE(find_section(sections, "el-media-playback")->open);
  // The path of 14 ends in ".SVG", so this also shows that the extension is recognised in
  // capitals.
  studio()->element = 14;
  sections = defs::element_form_on(studio(), 2).sections;
  const auto* svg = find_section(sections, "el-media-playback");
  ASSERT_NE(svg, nullptr);
  EXPECT_EQ(svg->title, "SVG Playback") << studio()->slide_element(14)->path.value_or("(none)");
  EXPECT_TRUE(svg->open);
  EXPECT_EQ(labels(*svg), (Strings{"Playback"}));

  ASSERT_EQ(kind_of(12).tag, ElementKind::List);
  studio()->element = 12;
  set(12, "type", "one");
  EXPECT_EQ(labels(defs::element_form_on(studio(), 2).sections[0]),
            (Strings{"Effect", "List Entries", "Sub-Items", "Entry Duration"}));
  set(12, "type", "all");
  EXPECT_EQ(labels(defs::element_form_on(studio(), 2).sections[0]),
            (Strings{"Effect", "List Entries", "Entry Stagger", "Entry Duration"}));

  // A table ends Build In with "Reveal".
  const auto table = defs::element_sections(studio(), 11, ElementKind::Table, 2);
  EXPECT_EQ(labels(table[0]).back(), "Reveal");
  EXPECT_EQ(table[3].key, "el-magic-move");
  EXPECT_EQ(table[3].group, "Behavior");
}

TEST_F(AnimateWorld, TheSlidesAnimateTab) {
  studio()->current = 0;
  const Target slide = Target::slide(slide_key());
  struct Case {
    const char* transition;  // null: unset
    Strings rows;
  };
  const Case cases[] = {
      {nullptr, {"Type"}},
      {"none", {"Type"}},
      {"scale", {"Type", "Duration", "Easing", ""}},
      {"dissolve", {"Type", "Duration", "Easing", ""}},
      {"push", {"Type", "Direction", "Duration", "Easing", ""}},
  };
  for (const Case& c : cases) {
    if (c.transition)
      props().set(slide, "transition", PropValue::text(c.transition));
    else
      props().set(slide, "transition", std::nullopt);
    const auto form = defs::slide_form_on(studio(), 2);
    ASSERT_FALSE(form.sections.empty());
    EXPECT_EQ(labels(form.sections[0]), c.rows) << (c.transition ? c.transition : "unset");
    EXPECT_EQ(form.sections[0].rows[0].caption, std::nullopt) << "a flat deck has no caption";
    if (const auto* t = form.sections[0].rows[0].control.if_<spec::Control::Picker>()) {
      EXPECT_EQ(t->placeholder, "Default");
    }
  }
  // The last case left "push" on the slide, which is why a Direction row exists here; the number
  // pair adds Vector after it.
  props().set(slide, "transition.direction", PropValue::text("3, -4"));
  EXPECT_EQ(labels(defs::slide_form_on(studio(), 2).sections[0]),
            (Strings{"Type", "Direction", "Vector", "Duration", "Easing", ""}));
  // While keyframes are active another row comes first, so the flag is reset before the ordinary
  // form is checked.
  studio()->keyframes.active = true;
  EXPECT_EQ(defs::slide_form_on(studio(), 2).sections[0].rows[0].label, "Keys For");
  studio()->keyframes.active = false;

  const auto form = defs::slide_form_on(studio(), 2);
  EXPECT_EQ(keys(form.sections), (Strings{"sl-transition", "sl-builds", "sl-playback", "sl-scripts"}));
  EXPECT_EQ(labels(form.sections[2]), (Strings{"Auto-Advance", "Skip Slide"}));
  // "Default Build" never offers chart builds; the empty list adds a build.
  const auto* choices = find_row(form.sections[1], "Default Build")->control.if_<spec::Control::Picker>();
  for (const auto& ch : choices->groups[0].choices) EXPECT_FALSE(ch.value.starts_with("chart-")) << ch.value;
  // Equal sizes show that the first group holds the complete list of slide animations.
  EXPECT_EQ(choices->groups[0].choices.size(), defs::slide_animation_choices().size());
  const auto& list = form.sections[1].rows[1];
  ASSERT_TRUE(list.empty_action);
  EXPECT_EQ(list.empty_action->label, "Add Build In");
  // Without a theme: two transition groups.
  EXPECT_EQ(defs::transition_groups(studio()).size(), 2u);
  EXPECT_FALSE(defs::theme_motion(studio(), tsr_model::props::Owner::Slide, slide_key(), Scope::Slide));
}

}  // namespace
