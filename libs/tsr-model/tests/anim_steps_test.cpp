/*
 * Turns animation properties into the steps of a slide and checks their order, grouping and
 * timing. Each test fills a property store, lists the elements in slide order and runs them
 * through steps_for_elements. The helpers supply plain elements and an empty cue table, then
 * flatten the resulting steps into short strings so that order and grouping compare in one go.
 * Start times, list ranges and cue offsets don't appear in those strings and are read from the
 * steps themselves.
 */
#include "tsr_model/anim/build.hpp"

#include <gtest/gtest.h>

#include "props_support.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::anim {
namespace {

using props::Props;
using props::Target;
using props::testing::num;
using props::testing::text;

constexpr std::uint64_t kSlide = 1;

// Starts with no list entries and a count of 1; the list test overwrites both.
BuildElement element(std::uint64_t id, deck::ElementKind kind = deck::ElementKind::Paragraph) {
  return BuildElement{id, Scope::new_("regular1", kind), {}, 1};
}

std::vector<Step> steps(const Props& p, const std::vector<BuildElement>& els, std::set<std::uint64_t> media = {}) {
  // Must be a named variable, because steps_for_elements takes the cues it uses out of the table.
  std::map<std::uint64_t, std::vector<CodeCue>> cues;
  return steps_for_elements(p, els, kSlide, media, cues);
}

// Each step as the element ids and phases of its builds: "10in 11in".
std::vector<std::string> shape(const std::vector<Step>& steps) {
  std::vector<std::string> out;
  for (const Step& s : steps) {
    std::string line;
    if (s.media) line = "media" + std::to_string(*s.media);
    for (const CodeCue& c : s.cues) line += (line.empty() ? "cue" : " cue") + std::to_string(c.step);
    for (const Build& b : s.builds) {
      if (!line.empty()) line += ' ';
      // A phase other than In or Out is written as "em".
      line += std::to_string(b.element) + std::string(b.anim.phase == Phase::In ? "in" : b.anim.phase == Phase::Out ? "out" : "em");
    }
    out.push_back(line);
  }
  return out;
}

TEST(AnimStepsFromProps, PhasesThenBuildOrder) {
  Props p;
  // The slide's own "animate" gives all three elements a build-in, as none of them sets
  // "animate-in".
  p.set(Target::slide(kSlide), "animate", text("fade"));
  for (std::uint64_t id : {10, 11, 12}) {
    p.set(Target::element(id), "emphasis", text("pulse"));
    p.set(Target::element(id), "animate-out", text("fade"));
  }
  const std::vector<BuildElement> els = {element(10), element(11), element(12)};
  EXPECT_EQ(shape(steps(p, els)), (std::vector<std::string>{"10in", "11in", "12in", "10em", "11em", "12em",
                                                             "10out", "11out", "12out"}));
  Props q;
  struct Case { std::uint64_t id; std::optional<props::PropValue> order; };
  // The text " 1.9 " counts as 1: element 21 ties with 24 and stays ahead of it by input order.
  // Unrounded it would follow 24, and rounded up to 2 it would follow 20. The element without an
  // order goes last, and negative orders go first.
  const Case cases[] = {{20, num(2)}, {21, text(" 1.9 ")}, {22, std::nullopt}, {23, num(-1)}, {24, num(1)}};
  std::vector<BuildElement> ordered;
  for (const Case& c : cases) {
    q.set(Target::element(c.id), "animate-in", text("fade"));
    if (c.order) q.set(Target::element(c.id), "build-order", *c.order);
    ordered.push_back(element(c.id));
  }
  EXPECT_EQ(shape(steps(q, ordered)), (std::vector<std::string>{"23in", "21in", "24in", "20in", "22in"}));
  EXPECT_TRUE(steps(Props{}, ordered).empty()) << "nothing to animate";
}

TEST(AnimStepsFromProps, WithAndAfterPreviousStartTimes) {
  Props p;
  p.set(Target::element(1), "animate-in", text("fade"));
  p.set(Target::element(1), "animate-in.delay", num(0.5));
  p.set(Target::element(1), "animate-in.duration", num(1.0));
  p.set(Target::element(2), "animate-in", text("fade"));
  p.set(Target::element(2), "animate-in.trigger", text("after-previous"));
  p.set(Target::element(3), "animate-in", text("fade"));
  p.set(Target::element(3), "animate-in.trigger", text("with-previous"));
  auto s = steps(p, {element(1), element(2)});
  ASSERT_EQ(s.size(), 1U);
  // The previous build waits 0.5 and runs 1.0, so this one starts at 1.5 within the same step.
  EXPECT_FLOAT_EQ(s[0].builds[1].start, 1.5F);
  s = steps(p, {element(1), element(3)});
  ASSERT_EQ(s.size(), 1U);
  // The 0.5 delay of element 1 isn't passed on to a build that runs with it.
  EXPECT_FLOAT_EQ(s[0].builds[1].start, 0.0F);
  s = steps(p, {element(3)});
  ASSERT_EQ(s.size(), 1U) << "the first item opens the first step whatever its trigger";
}

TEST(AnimStepsFromProps, ListEntriesMediaAndCues) {
  Props p;
  p.set(Target::element(7), "animate-in", text("fade"));
  BuildElement list = element(7, deck::ElementKind::List);
  // Ranges exclude their end: each begins where the one before stopped, and the last ends at the
  // count, 6.
  list.entries = {{0, 1}, {1, 3}, {3, 4}, {4, 6}};
  list.count = 6;
  auto s = steps(p, {list});
  ASSERT_EQ(s.size(), 4U);
  EXPECT_EQ(s[1].builds[0].range, (std::optional<std::pair<std::size_t, std::size_t>>{{1, 3}}));
  // With "appear" the whole list comes in one step, so its build carries no range.
  p.set(Target::element(7), "animate-in", text("appear"));
  s = steps(p, {list});
  ASSERT_EQ(s.size(), 1U);
  EXPECT_FALSE(s[0].builds[0].range);

  Props q;
  q.set(Target::element(8), "animate-in", text("fade"));
  CodeCue click{"", 8, 100, 0, 1.0F, walkthrough::Trigger::Click};
  CodeCue after{"", 8, 101, 0, 2.0F, walkthrough::Trigger::AfterPrevious};
  // Element 99 isn't among the elements passed below, so its cue must survive the call.
  std::map<std::uint64_t, std::vector<CodeCue>> cues = {{8, {click, after}}, {99, {click}}};
  s = steps_for_elements(q, std::vector<BuildElement>{element(8, deck::ElementKind::Code)}, kSlide, {8}, cues);
  EXPECT_EQ(shape(s), (std::vector<std::string>{"8in", "cue100 cue101", "media8"}));
  // The second cue starts after the first one's 1.0; its own 2.0 plays no part in the offset.
  EXPECT_FLOAT_EQ(s[1].cues[1].offset, 1.0F);
  EXPECT_EQ(cues.size(), 1U) << "cues of other elements stay in the table";
  EXPECT_TRUE(cues.contains(99));
}

TEST(AnimStepsFromProps, SlideStartsByItself) {
  Props p;
  p.set(Target::element(1), "animate-in", text("fade"));
  EXPECT_FALSE(slide_starts_by_itself(steps(p, {element(1)})));
  EXPECT_FALSE(slide_starts_by_itself({}));
  p.set(Target::element(1), "animate-in.trigger", text("after-transition"));
  EXPECT_TRUE(slide_starts_by_itself(steps(p, {element(1)})));
  p.set(Target::element(1), "animate-in.trigger", text("with-previous"));
  EXPECT_TRUE(slide_starts_by_itself(steps(p, {element(1)})));
  // Only the opening step decides, so a media step further on doesn't matter.
  EXPECT_TRUE(slide_starts_by_itself(steps(p, {element(1)}, {1}))) << "its media step comes after";
  Step media;
  media.media = 4;
  // A slide that opens with media waits, just like one with no steps.
  EXPECT_FALSE(slide_starts_by_itself(std::vector<Step>{media}));
}

}  // namespace
}  // namespace tsr_model::anim
