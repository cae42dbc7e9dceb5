// Build timelines and the events a move crosses.
#include "tsr_script/events.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tsr_deck/maps.hpp"

namespace {

using namespace tsr_script::events;
using tsr_model::anim::Build;
using tsr_model::anim::Phase;
using tsr_model::anim::Step;
using tsr_model::scripts::Trigger;

// As a moment's time this lies past every build of the step, so it stands for a step that has
// played to its end.
constexpr float kInf = std::numeric_limits<float>::infinity();

// With the defaults a build starts with its step, has no delay and lasts half a second, so a test
// spells out only the timing it is about.
Build build(std::uint64_t element, Phase phase, float start = 0, float delay = 0,
            float duration = 0.5F) {
  Build b;
  b.element = element;
  b.start = start;
  b.anim.phase = phase;
  b.anim.delay = delay;
  b.anim.duration = duration;
  return b;
}

// Every element is given a part count of 1. The ids list the slide's elements, including those
// that no step builds.
Timeline timeline(std::vector<Step> steps, std::vector<std::uint64_t> ids) {
  return Timeline::from_steps(steps, ids, [](std::uint64_t) { return std::size_t{1}; });
}

// Events without an element, such as Enter and Leave, show up as 0, so the tests number their
// elements from 1.
std::vector<std::pair<Trigger, std::uint64_t>> kinds(const std::vector<Event>& events) {
  std::vector<std::pair<Trigger, std::uint64_t>> out;
  for (const auto& e : events) out.emplace_back(e.kind, e.element.value_or(0));
  return out;
}

TEST(Events, BuildsAtOnePointComeInKindOrder) {
  Step step;
  step.builds = {build(1, Phase::In), build(2, Phase::In)};
  const auto t = timeline({step}, {1, 2});
  // Moment takes cue, step and time. Both builds begin together, so kind decides first and element
  // second: the two BuildIn events precede both Appear events.
  EXPECT_EQ(kinds(derive(Moment(0, 0, 0), Moment(0, 1, kInf), t)),
            (std::vector<std::pair<Trigger, std::uint64_t>>{{Trigger::BuildIn, 1},
                                                            {Trigger::BuildIn, 2},
                                                            {Trigger::Appear, 1},
                                                            {Trigger::Appear, 2}}));
}

TEST(Events, DelaysAndDirections) {
  Step step;
  step.builds = {build(1, Phase::In, 0, 0.3F)};
  Step out;
  // Element 1 starts to go 0.5 s into the second step and takes 1 s, while element 2 has no builds
  // at all.
  out.builds = {build(1, Phase::Out, 0.5F, 0, 1.0F)};
  const auto t = timeline({step, out}, {1, 2});
  struct Case {
    const char* name;
    Moment from, to;
    std::vector<std::pair<Trigger, std::uint64_t>> want;
  };
  // A move includes its end but not its start: going from 0.29 to 0.3 fires the build delayed by
  // 0.3, and staying at 0.5 fires nothing. Going backwards or to another cue derives no events
  // either.
  const Case cases[] = {
      {"before the delay", Moment(0, 0, 0), Moment(0, 1, 0.29F), {}},
      {"at the delay",
       Moment(0, 1, 0.29F),
       Moment(0, 1, 0.3F),
       {{Trigger::BuildIn, 1}, {Trigger::Appear, 1}}},
      {"build-out then gone",
       Moment(0, 1, kInf),
       Moment(0, 2, kInf),
       {{Trigger::BuildOut, 1}, {Trigger::Disappear, 1}}},
      {"backwards", Moment(0, 2, 0), Moment(0, 1, kInf), {}},
      {"staying", Moment(0, 1, 0.5F), Moment(0, 1, 0.5F), {}},
      {"another cue", Moment(0, 0, 0), Moment(1, 2, kInf), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(kinds(derive(c.from, c.to, t)), c.want) << c.name;

  EXPECT_EQ(kinds(entering(t)), (std::vector<std::pair<Trigger, std::uint64_t>>{
                                    {Trigger::Enter, 0}, {Trigger::Appear, 2}}))
      << "only the element without a build-in appears on entering";
  // Leaving hides only what is visible at that moment: both elements after step 1, but just
  // element 2 after step 2, since element 1 has already been built out.
  EXPECT_EQ(kinds(leaving(t, Moment(0, 1, kInf))),
            (std::vector<std::pair<Trigger, std::uint64_t>>{
                {Trigger::Leave, 0}, {Trigger::Disappear, 1}, {Trigger::Disappear, 2}}));
  EXPECT_EQ(kinds(leaving(t, Moment(0, 2, kInf))),
            (std::vector<std::pair<Trigger, std::uint64_t>>{{Trigger::Leave, 0},
                                                            {Trigger::Disappear, 2}}));
  EXPECT_EQ(t.visible(Moment(0, 0, 0)), std::vector<std::uint64_t>{2});
}

TEST(Events, LaterBuildInsAndEmphasis) {
  Step first;
  first.builds = {build(1, Phase::In, 0, 0, 0.5F)};
  Step second;
  Build partial = build(1, Phase::In, 0, 0, 2.0F);
  partial.range = std::pair<std::size_t, std::size_t>{0, 1};
  // The full build-in of 9 s and the emphasis are there to be ignored: element 1 is already in, so
  // only the partial one may move the end of showing.
  second.builds = {build(1, Phase::In, 0, 0, 9.0F), build(1, Phase::Emphasis), partial};
  const auto t = timeline({first, second}, {1});
  const auto& e = t.elements()[0];
  // Points count steps from 0, while in a Moment step 0 is the state before the first build.
  EXPECT_EQ(e.appear, (Point{0, 0}));
  EXPECT_EQ(e.shown->step, 1U) << "a partial build-in moves the end of showing";
  EXPECT_FLOAT_EQ(e.shown->time, tsr_model::anim::Build::duration(partial, 1));
  EXPECT_FALSE(e.hide);

  // Through a slide map: part counts from the map, ids in map order.
  tsr_deck::SlideMap map;
  map.elements.resize(2);
  // The ids are in descending order, so sorting them would fail the check below. The step builds
  // element 1, which is not in the map and adds no entry.
  map.elements[0].id = 7;
  map.elements[1].id = 3;
  const std::vector<Step> steps{first};
  const Timeline from_map(steps, map);
  ASSERT_EQ(from_map.elements().size(), 2U);
  EXPECT_EQ(from_map.elements()[0].element, 7U);
}

TEST(Events, Positions) {
  EXPECT_EQ((Position{2, 5}).display(), "2/5");
  // Cue is compared before step, so 1/9 comes before 2/0.
  EXPECT_LT((Position{1, 9}), (Position{2, 0}));
  EXPECT_EQ(Moment(3, 4, 1).position(), (Position{3, 4}));
  EXPECT_TRUE(Moment(3, 4, 1).arrived);
}

}  // namespace
