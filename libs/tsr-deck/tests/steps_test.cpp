/*
 * Checks how a slide's elements, groups and properties turn into the ordered steps of its
 * presentation. Groups are first placed among the elements by index, then elements and groups
 * together become build entries, and from these, the media and the code walkthrough items comes
 * the list of steps. The tests take these stages one at a time and then run the whole path once,
 * ending with the reduced-motion filter. Small helpers build slides by hand and print steps as
 * short words, so expected orders can be read as text.
 */
#include "tsr_deck/steps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsr_deck/reduced.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck {
namespace {

using tsr_model::anim::BuildElement;
using tsr_model::anim::Phase;
using tsr_model::anim::Step;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::deck::Slide;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// The group bit sets group ids apart from element ids, so group 1 and element 1 can be used in the
// same slide.
constexpr std::uint64_t kInner = tsr_model::groups::kGroupBit | 1;
constexpr std::uint64_t kOuter = tsr_model::groups::kGroupBit | 2;

PropValue text(std::string_view v) { return PropValue::text(std::string(v)); }

// Gives the element a range of one block starting at the given index. Tests that need a gap in the
// blocks change the range afterwards.
Element element(std::uint64_t id, ElementKind kind, std::size_t block, std::vector<std::string> lines = {"x"}) {
  Element e;
  e.id = id;
  e.kind = kind;
  e.blocks = {block, block + 1};
  e.lines = std::move(lines);
  return e;
}

Slide slide_of(std::vector<Element> elements) {
  Slide s;
  s.key = 50;
  s.elements = std::move(elements);
  return s;
}

// Each step as its media, cues and builds: "media3", "cue7", "1in 2out".
std::vector<std::string> shape(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) {
    std::vector<std::string> words;
    if (s.media) words.push_back("media" + std::to_string(*s.media));
    for (const auto& cue : s.cues) words.push_back("cue" + std::to_string(cue.step));
    for (const auto& b : s.builds) {
      // Clearing the group bit leaves a plain element id unchanged, so a difference means a group,
      // which is printed with a "g" in front: "g1in" against "1in".
      const auto id = b.element & ~tsr_model::groups::kGroupBit;
      const std::string who = (b.element == id ? "" : "g") + std::to_string(id);
      words.push_back(who + (b.anim.phase == Phase::In ? "in" : b.anim.phase == Phase::Out ? "out" : "em"));
    }
    // A step with no media, cues or builds still adds an empty string, so a stray step shows up in
    // the comparison.
    std::string line;
    for (const auto& w : words) line += (line.empty() ? "" : " ") + w;
    out.push_back(line);
  }
  return out;
}

TEST(BuildElements, GroupsStandBeforeTheirElementAndTrailingOnesAfterTheLast) {
  Props props;
  const auto slide = slide_of({element(1, ElementKind::Paragraph, 0), element(2, ElementKind::Paragraph, 1)});
  // Element 2 sits in the inner group, which sits in the outer one. Both groups start at element
  // 2, so they share index 1 and just their nesting decides which comes first.
  tsr_model::groups::set_parent(props, 2, kInner);
  tsr_model::groups::set_parent(props, kInner, kOuter);
  const auto found = slide_groups(props, slide);
  EXPECT_EQ(found, (std::vector<GroupEntry>{{kOuter, 1}, {kInner, 1}})) << "outermost first, at the element's index";

  // A group holding only a blank draws no box of its own, so it does not build.
  auto with_blank = slide;
  // The blank with id 90 stands at 5, past the second element's new range of 3 to 4. Its group
  // therefore gets index 2, the number of elements, once it has a box to draw.
  with_blank.blanks = {{5, 90}};
  with_blank.elements[1].blocks = {3, 4};
  constexpr std::uint64_t kLone = tsr_model::groups::kGroupBit | 3;
  tsr_model::groups::set_parent(props, 90, kLone);
  EXPECT_EQ(slide_groups(props, with_blank), found);
  // With a box of its own it builds where the blank stands, after the last
  // element.
  auto boxed = props;
  boxed.set(tsr_model::props::Target::element(kLone), "layout", tsr_model::props::PropValue::text("column"));
  boxed.set(tsr_model::props::Target::element(kLone), "border-width", tsr_model::props::PropValue::number(2));
  EXPECT_EQ(slide_groups(boxed, with_blank), (std::vector<GroupEntry>{{kOuter, 1}, {kInner, 1}, {kLone, 2}}));

  struct Case {
    std::vector<GroupEntry> groups;
    std::vector<std::uint64_t> order;
  };
  // Groups are handed in directly, so positions can be tried that this slide would not produce.
  // Index 0 goes before the first element, while 2 and 7 both lie past the last of the two
  // elements and are appended in the order given.
  const Case cases[] = {
      {found, {1, kOuter, kInner, 2}},
      {{{kInner, 0}}, {kInner, 1, 2}},
      {{{kInner, 2}, {kOuter, 7}}, {1, 2, kInner, kOuter}},
  };
  for (const auto& c : cases) {
    const auto built = build_elements(props, slide, c.groups);
    std::vector<std::uint64_t> order;
    for (const auto& b : built) {
      order.push_back(b.id);
      // A group builds as one unit, whatever it holds: a count of 1 and no entries.
      if (tsr_model::groups::is_group(b.id)) {
        EXPECT_FALSE(b.scope.has_value()) << "a group has no scope";
        EXPECT_EQ(b.count, 1u);
        EXPECT_TRUE(b.entries.empty());
      } else {
        ASSERT_TRUE(b.scope.has_value());
        EXPECT_EQ(b.scope->kind, "paragraph");
      }
    }
    EXPECT_EQ(order, c.order);
  }
}

// With a stagger by word, entries are ranges of units with the end left out. "a b" takes 0 to 2,
// the blank line still takes one unit, 2 to 3, and "c" takes 3 to 4, so the count is 4. Nesting
// joins the blank line at level 1 to its parent, giving 0 to 3. Built all at once, the list has no
// entries and just its three words count.
TEST(BuildElements, ListBuildingEntryByEntryNestsWhenAsked) {
  Props props;
  auto list = element(4, ElementKind::List, 0, {"a b", "", "c"});
  list.levels = {0, 1, 0};
  const auto slide = slide_of({list});
  props.set(Target::element(4), "animate-in", text("fade"));
  props.set(Target::element(4), "animate-in.stagger", text("word"));

  struct Case {
    const char* type;
    bool nests;
    std::vector<std::pair<std::size_t, std::size_t>> entries;
    std::size_t count;
  };
  const Case cases[] = {
      {"one", false, {{0, 2}, {2, 3}, {3, 4}}, 4},
      {"one", true, {{0, 3}, {3, 4}}, 4},
      {"all", true, {}, 3},  // words over all lines, blank lines adding none
  };
  for (const auto& c : cases) {
    // The properties are shared between cases, so both values are set on each pass and nothing
    // carries over from the case before.
    props.set(Target::element(4), "type", text(c.type));
    props.set(Target::element(4), "nested-with-parent", PropValue::boolean(c.nests));
    const auto built = build_elements(props, slide, {});
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].entries, c.entries) << c.type << " " << c.nests;
    EXPECT_EQ(built[0].count, c.count) << c.type << " " << c.nests;
  }
}

// A click start needs three things at once: the element is a video, its start is "manual", and it
// is not hidden or removed. An unset visibility counts as showing. The webcam and image rows show
// that "manual" alone is not enough.
TEST(MediaStartsOnClick, ManualVideosThatShow) {
  struct Case {
    ElementKind kind;
    const char* start;
    const char* visibility;  // nullptr: unset
    bool on_click;
  };
  const auto video = ElementKind::media_of(tsr_blocks::MediaKind::Video);
  const Case cases[] = {
      {video, "manual", nullptr, true},
      {video, "manual", "visible", true},
      {video, "manual", "hidden", false},
      {video, "manual", "removed", false},
      {video, "auto", nullptr, false},
      {ElementKind::media_of(tsr_blocks::MediaKind::Webcam), "manual", nullptr, false},
      {ElementKind::Image, "manual", nullptr, false},
  };
  for (const auto& c : cases) {
    Props props;
    props.set(Target::element(3), "start", text(c.start));
    if (c.visibility != nullptr) props.set(Target::element(3), "visibility", text(c.visibility));
    EXPECT_EQ(media::starts_on_click(props, element(3, c.kind, 0)), c.on_click)
        << c.start << " " << (c.visibility ? c.visibility : "-");
  }
}

// Element 1 both enters and has an emphasis, to show that these fall into separate steps far apart
// in the order. The video has no build of its own; its group has one, and the media step must come
// after it.
TEST(SlideSteps, MediaCuesAndGroupsInPlayingOrder) {
  Props props;
  auto code = element(2, ElementKind::Code, 1, {"let a = 1;"});
  const auto slide = slide_of({element(1, ElementKind::Paragraph, 0), code,
                               element(3, ElementKind::media_of(tsr_blocks::MediaKind::Video), 2)});
  props.set(Target::element(1), "animate-in", text("fade"));
  props.set(Target::element(1), "emphasis", text("pulse"));
  props.set(Target::element(3), "start", text("manual"));
  tsr_model::groups::set_parent(props, 3, kInner);
  props.set(Target::element(kInner), "animate-in", text("fade"));
  // Set on the deck and not on the code element, so the cues have to pick up the duration from
  // there.
  props.set(Target::deck(), "theme.code-duration", PropValue::number(1.5));
  const auto owner = tsr_model::props::Owner::element(2);
  // The walkthrough items get their ids on insertion, so the expected cue names are built from the
  // returned ids. Their positions 0 and 1 set the order of the cues.
  const auto first = *props.insert_item(owner, tsr_model::props::Collection::Walkthrough, 0, {});
  const auto second = *props.insert_item(owner, tsr_model::props::Collection::Walkthrough, 1, {});

  const auto got = steps(props, slide);
  const auto cue = [](std::uint64_t id) { return "cue" + std::to_string(id); };
  // Builds in come first, by place: the group stands at the video's index,
  // behind the code element's cues.
  EXPECT_EQ(shape(got), (std::vector<std::string>{"1in", cue(first), cue(second), "g1in", "media3", "1em"}));
  for (const auto& step : got) {
    for (const auto& c : step.cues) EXPECT_FLOAT_EQ(c.duration, 1.5F) << "the deck's code motion";
  }

  // Reduced motion drops the emphasis step and keeps the media step.
  EXPECT_EQ(shape(reduced::steps(got)), (std::vector<std::string>{"1in", cue(first), cue(second), "g1in", "media3"}));
}

}  // namespace
}  // namespace tsr_deck
