/*
 * Checks the animation build model from single values up to whole steps, then the pose maths.
 * Small helpers make an Anim and wrap it in an Action; the step tests pass lists of actions
 * through group_steps and inspect the start times and grouping that come out. Most value checks
 * are tables of cases, with the edge inputs listed beside the ordinary ones.
 */
#include "tsr_model/anim/build.hpp"
#include "tsr_model/anim/pose.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tsr_model::anim {
namespace {

// The theme key of the emphasis phase, "animate-emphasis", differs from its plain key, and field
// names are built from the plain key.
TEST(AnimPhase, NamesKeysAndDefaults) {
  struct Case { Phase phase; std::string_view key, title, theme, effect; float duration; };
  const Case cases[] = {
      {Phase::In, "animate-in", "Build In", "animate-in", "fade", 0.4F},
      {Phase::Emphasis, "emphasis", "Emphasis", "animate-emphasis", "pulse", 0.8F},
      {Phase::Out, "animate-out", "Build Out", "animate-out", "fade", 0.4F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key(c.phase), c.key);
    EXPECT_EQ(title(c.phase), c.title);
    EXPECT_EQ(theme_key(c.phase), c.theme);
    EXPECT_EQ(default_effect(c.phase), c.effect);
    EXPECT_FLOAT_EQ(default_duration(c.phase), c.duration);
  }
  EXPECT_EQ(field(Phase::In, "duration"), "animate-in.duration");
  EXPECT_EQ(field(Phase::Emphasis, "trigger"), "emphasis.trigger");
}

// Phase, stagger and repeat keep the defaults of Anim, so tests that depend on them set them
// afterwards.
Anim anim(float duration, float delay, Trigger trigger = Trigger::OnClick) {
  Anim a;
  a.effect = "fade";
  a.duration = duration;
  a.delay = delay;
  a.trigger = trigger;
  return a;
}

TEST(AnimTotal, StaggerDelayRepeatsAndLetters) {
  Anim a = anim(1.0F, 0.5F);
  EXPECT_FLOAT_EQ(Anim::total(a, 4), 1.5F);  // no stagger
  a.stagger = "item";
  a.stagger_delay = 0.25F;
  // Four parts have three gaps of 0.25, which come on top of the delay of 0.5 and the run of 1.
  EXPECT_FLOAT_EQ(Anim::total(a, 4), 0.75F + 1.5F);
  EXPECT_FLOAT_EQ(Anim::total(a, 0), 1.5F);  // no parts never spreads negatively
  a.repeat = 0;
  EXPECT_FLOAT_EQ(Anim::total(a, 1), 1.5F);  // forever still counts one run
  a.repeat = 3;
  // One part has no gaps, leaving the delay of 0.5 and three runs of 1.
  EXPECT_FLOAT_EQ(Anim::total(a, 1), 3.5F);

  Anim letters = anim(0.8F, 0.1F);
  letters.effect = "jump-letters";
  letters.letter_offset = 0.3F;
  letters.repeat_delay = 0.5F;
  letters.repeat = 2;
  // The sum of 2.8 is the delay of 0.1, two runs of 0.8 with a letter offset of 0.3 in each, and
  // one pause of 0.5 between them. The nine parts add nothing, as no stagger is set.
  EXPECT_FLOAT_EQ(Anim::total(letters, 9), 0.1F + 1.1F + 1.6F);
}

// A repeat count of 0 means forever for an emphasis, but not for the default phase.
TEST(AnimTotal, RepeatsForeverOnlyForEmphasis) {
  Anim a = anim(1, 0);
  a.repeat = 0;
  EXPECT_FALSE(Anim::repeats_forever(a));
  a.phase = Phase::Emphasis;
  EXPECT_TRUE(Anim::repeats_forever(a));
}

// A range is half-open and replaces the total part count. Parts 2 to 5 are three parts, so two
// gaps of 0.5 plus a run of 1 give 2. An inverted range counts as no parts and lasts one plain
// run, while a build without a range uses the count passed in.
TEST(AnimBuild, RangeCountsItsOwnParts) {
  Anim a = anim(1, 0);
  a.stagger = "item";
  a.stagger_delay = 0.5F;
  Build ranged{std::pair<std::size_t, std::size_t>{2, 5}, a, 7, 0};
  EXPECT_FLOAT_EQ(Build::duration(ranged, 10), 2.0F);
  Build inverted{std::pair<std::size_t, std::size_t>{5, 2}, a, 7, 0};
  EXPECT_FLOAT_EQ(Build::duration(inverted, 10), 1.0F);
  Build whole{std::nullopt, a, 7, 0};
  EXPECT_FLOAT_EQ(Build::duration(whole, 3), 2.0F);
}

Action anims_action(std::uint64_t element, std::int64_t order, std::size_t position, std::vector<Anim> anims,
                    std::uint8_t phase = 0) {
  return Action{order, phase, position, false, element, Action::Anims{std::nullopt, std::move(anims), 1}};
}

// Lower numbers play first, whatever the list position. An element without a number sorts last,
// since its order becomes the largest integer. All three wait for a click, so they form three
// steps.
TEST(AnimSteps, BuildOrderSortsNumberedFirst) {
  std::vector<Action> actions{
      anims_action(10, build_order_of(2.0), 0, {anim(1, 0)}),
      anims_action(11, build_order_of(1.0), 1, {anim(1, 0)}),
      anims_action(12, build_order_of(std::nullopt), 2, {anim(1, 0)}),
  };
  const auto steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 3U);
  EXPECT_EQ(Step::elements(steps[0]), std::vector<std::uint64_t>{11});
  EXPECT_EQ(Step::elements(steps[1]), std::vector<std::uint64_t>{10});
  EXPECT_EQ(Step::elements(steps[2]), std::vector<std::uint64_t>{12});
}

// Fractions are cut towards zero, and values outside the integer range stop at its ends, because
// converting them directly is undefined in C++. NaN is treated like a missing number and sorts
// last.
TEST(AnimSteps, BuildOrderTruncatesAndSaturates) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  constexpr auto bottom = std::numeric_limits<std::int64_t>::min();
  struct Case { std::optional<double> in; std::int64_t want; };
  const Case cases[] = {
      {2.9, 2}, {-2.9, -2}, {1e30, top}, {-1e30, bottom},
      {std::numeric_limits<double>::quiet_NaN(), top}, {std::numeric_limits<double>::infinity(), top},
      {std::nullopt, top},
  };
  for (const Case& c : cases) EXPECT_EQ(build_order_of(c.in), c.want);
}

// The first build takes 0.5 + 1.0, so the one after it starts at 1.5, and the third shares that
// start. The start excludes a build's own delay, which is part of its length: 1.5 + 1.5 gives the
// step 3.0.
TEST(AnimSteps, WithAndAfterPreviousStartTimes) {
  std::vector<Action> actions{
      anims_action(1, 0, 0, {anim(1.0F, 0.5F)}),
      anims_action(2, 0, 1, {anim(1.0F, 0.5F, Trigger::AfterPrevious)}),
      anims_action(3, 0, 2, {anim(1.0F, 0.5F, Trigger::WithPrevious)}),
  };
  const auto steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 1U);
  ASSERT_EQ(steps[0].builds.size(), 3U);
  EXPECT_FLOAT_EQ(steps[0].builds[0].start, 0.0F);
  EXPECT_FLOAT_EQ(steps[0].builds[1].start, 1.5F);
  EXPECT_FLOAT_EQ(steps[0].builds[2].start, 1.5F);  // with the after-previous build
  EXPECT_FLOAT_EQ(Step::duration(steps[0], [](std::uint64_t) { return std::size_t{1}; }), 3.0F);

  // With nothing before it to join, a with-previous build opens a step of its own at 0.
  const auto alone = group_steps({anims_action(1, 0, 0, {anim(1.0F, 0.5F, Trigger::WithPrevious)})});
  ASSERT_EQ(alone.size(), 1U);
  EXPECT_FLOAT_EQ(alone[0].builds[0].start, 0.0F);
}

// Code cues and builds share one timeline within a step. The first cue lasts 2, so the second is
// offset by 2, and the build that runs with it starts there too. Media opens a separate step.
TEST(AnimSteps, CuesAndMediaSteps) {
  CodeCue click{"a", 5, 1, 0, 2.0F, walkthrough::Trigger::Click};
  CodeCue after{"b", 5, 2, 0, 1.0F, walkthrough::Trigger::AfterPrevious};
  Step media;
  media.media = 9;
  std::vector<Action> actions{
      Action{0, 0, 0, true, 5, click},
      Action{0, 0, 0, true, 5, after},
      anims_action(6, 0, 1, {anim(1, 0, Trigger::WithPrevious)}),
      Action{0, 0, 2, true, 9, media},
  };
  const auto steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 2U);
  ASSERT_EQ(steps[0].cues.size(), 2U);
  EXPECT_FLOAT_EQ(steps[0].cues[1].offset, 2.0F);
  EXPECT_FLOAT_EQ(steps[0].builds.at(0).start, 2.0F);  // with the second cue
  EXPECT_EQ(steps[1].media, std::optional<std::uint64_t>{9});
}

// A NaN length must not spread into the step's total. The second build starts at 1 and runs for 2,
// which gives 3, and an empty step lasts 0.
TEST(AnimSteps, StepDurationIgnoresNaN) {
  Step step;
  step.builds.push_back(Build{std::nullopt, anim(std::numeric_limits<float>::quiet_NaN(), 0), 1, 0});
  step.builds.push_back(Build{std::nullopt, anim(2, 0), 2, 1});
  EXPECT_FLOAT_EQ(Step::duration(step, [](std::uint64_t) { return std::size_t{1}; }), 3.0F);
  EXPECT_FLOAT_EQ(Step::duration(Step{}, [](std::uint64_t) { return std::size_t{1}; }), 0.0F);
}

// A step starts by itself only if nothing in it waits for a click: adding a default cue, which is
// on click, turns the answer to false in both halves. An empty step does not start by itself
// either.
TEST(AnimSteps, StartsByItself) {
  Step after;
  after.builds.push_back(Build{std::nullopt, anim(1, 0, Trigger::AfterTransition), 1, 0});
  EXPECT_FALSE(starts_by_itself(after, 0));
  EXPECT_TRUE(starts_by_itself(after, 1));
  after.cues.push_back(CodeCue{});
  EXPECT_FALSE(starts_by_itself(after, 1));

  Step with;
  with.builds.push_back(Build{std::nullopt, anim(1, 0, Trigger::WithPrevious), 1, 0});
  CodeCue cue;
  cue.trigger = walkthrough::Trigger::WithPrevious;
  with.cues.push_back(cue);
  EXPECT_TRUE(starts_by_itself(with, 1));
  with.cues.push_back(CodeCue{});  // on click
  EXPECT_FALSE(starts_by_itself(with, 1));
  EXPECT_FALSE(starts_by_itself(Step{}, 1));
}

// Four entries give four steps although the trigger is not a click, and the builds keep that
// trigger. With the "appear" effect the list comes in whole, as one build without a range.
TEST(AnimSteps, ListEntriesEachTakeAClickUnlessAppear) {
  ElementAnims list;
  list.id = 4;
  list.entries = {{0, 1}, {1, 2}, {2, 3}, {3, 4}};
  list.count = 4;
  list.in = anim(0.4F, 0, Trigger::AfterTransition);
  std::vector<Action> actions;
  add_actions(actions, list, 0, {}, false);
  auto steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 4U);
  EXPECT_EQ(steps[0].builds[0].anim.trigger, Trigger::AfterTransition);
  EXPECT_EQ(steps[3].builds[0].range, (std::pair<std::size_t, std::size_t>{3, 4}));

  list.in->effect = "appear";
  // add_actions appends to the vector, so the earlier actions have to go first.
  actions.clear();
  add_actions(actions, list, 0, {}, false);
  steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 1U);
  EXPECT_FALSE(steps[0].builds[0].range);
}

// The last argument asks for a media step. It shares phase 0 with the build in and follows it,
// ahead of the emphasis and the build out.
TEST(AnimSteps, PhasesOfOneElementThenMedia) {
  ElementAnims e;
  e.id = 8;
  e.in = anim(1, 0);
  Anim pulse = anim(0.8F, 0);
  pulse.effect = "pulse";
  pulse.phase = Phase::Emphasis;
  e.emphasis = {pulse};
  e.out = anim(1, 0);
  e.out->phase = Phase::Out;
  std::vector<Action> actions;
  add_actions(actions, e, 0, {}, true);
  const auto steps = group_steps(actions);
  ASSERT_EQ(steps.size(), 4U);
  EXPECT_EQ(steps[0].builds[0].anim.phase, Phase::In);
  EXPECT_EQ(steps[1].media, std::optional<std::uint64_t>{8});  // phase 0, after the build in
  EXPECT_EQ(steps[2].builds[0].anim.phase, Phase::Emphasis);
  EXPECT_EQ(steps[3].builds[0].anim.phase, Phase::Out);
}

// Two emphasis effects that drive the same property would compete, so the earlier one wins.
// Heartbeat is dropped because pulse came first; spin drives rotation and stays, and the order is
// preserved.
TEST(AnimEmphasis, SamePropertyPlaysOnlyFirst) {
  struct Case { std::string_view effect, property; };
  const Case cases[] = {{"spin", "Rotation"}, {"heartbeat", "Scale"}, {"shake", "Horizontal position"},
                        {"bounce", "Vertical position"}, {"flash", "Opacity"}, {"rotate-letters", "Letter motion"},
                        {"sparkle", "Highlight"}};
  for (const Case& c : cases) EXPECT_EQ(emphasis_property(c.effect), c.property);
  Anim pulse = anim(0.8F, 0);
  pulse.effect = "pulse";
  Anim heart = pulse;
  heart.effect = "heartbeat";
  Anim spin = pulse;
  spin.effect = "spin";
  const auto kept = dedupe_emphasis({pulse, heart, spin});
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_EQ(kept[0].effect, "pulse");
  EXPECT_EQ(kept[1].effect, "spin");
}

// Heading levels outside the valid range become h6, and that includes 0, which does not turn into
// h1. Other kinds keep their name.
TEST(AnimScope, KindsAndCategories) {
  struct Case { std::string_view kind; int level; std::string_view want_kind, category; };
  const Case cases[] = {{"heading", 2, "h2", "heading"}, {"heading", 9, "h6", "heading"},
                        {"heading", 0, "h6", "heading"}, {"list", 0, "list", "body"},
                        {"table", 0, "table", "body"}, {"chart", 0, "chart", "object"},
                        {"image", 0, "image", "object"}};
  for (const Case& c : cases) {
    const Scope s = Scope::make("regular1", c.kind, c.level);
    EXPECT_EQ(s.master, "regular1");
    EXPECT_EQ(s.kind, c.want_kind);
    EXPECT_EQ(s.category, c.category);
  }
}

// An effect that is not a chart build gives no value, while an effect with no natural stagger
// gives the word "none".
TEST(AnimEffects, ChartBuildsAndNaturalStaggers) {
  EXPECT_EQ(chart_build("chart-sweep"), std::optional<std::uint8_t>{2});
  EXPECT_FALSE(chart_build("fade"));
  struct Case { std::string_view name, stagger; };
  const Case cases[] = {{"scramble", "character"}, {"text-typewriter", "character"}, {"word-rise", "word"},
                        {"highlight-sweep", "word"}, {"chart-grow", "item"}, {"fade", "none"}};
  for (const Case& c : cases) EXPECT_EQ(natural_stagger(c.name), c.stagger) << c.name;
}

// Progress is the fraction of the current run. At 3.25 with runs of 1 second, endless repetition
// gives 0.25, but two repeats ended at 2 and give nothing. Zero, negative and infinite times give
// nothing as well.
TEST(AnimPose, EmphasisProgressRepeats) {
  Anim a = anim(1.0F, 0);
  a.phase = Phase::Emphasis;
  a.effect = "pulse";
  a.repeat = 0;
  struct Case { std::uint32_t repeat; float t; std::optional<float> want; };
  const Case cases[] = {{0, 3.25F, 0.25F}, {2, 3.25F, std::nullopt}, {2, 1.5F, 0.5F}, {0, 0, std::nullopt},
                        {0, -1, std::nullopt}, {0, std::numeric_limits<float>::infinity(), std::nullopt}};
  for (const Case& c : cases) {
    a.repeat = c.repeat;
    const auto x = emphasis_progress(a, c.t);
    // Has to be an assertion that stops the test, since both optionals are read below once x has a
    // value.
    ASSERT_EQ(x.has_value(), c.want.has_value()) << c.t;
    if (x) {
      EXPECT_FLOAT_EQ(*x, *c.want);
    }
  }
  // The last case left the repeat endless, yet a zero duration still has no progress.
  a.duration = 0;
  EXPECT_FALSE(emphasis_progress(a, 1.0F));
}

// Number pairs are scaled to length 1: 3,4 has length 5 and becomes 0.6, 0.8. The y axis points
// down, so top is -1. Malformed text and the zero vector, which has no direction, fall back to
// left.
TEST(AnimPose, DirectionsAndOrigins) {
  struct Case { std::string_view text; Vec2 want; };
  const Case cases[] = {
      {"3,4", {0.6F, 0.8F}}, {" -3 , 4 ", {-0.6F, 0.8F}}, {"top", {0, -1}}, {"right", {1, 0}},
      {"bottom-right", {0.70710677F, 0.70710677F}}, {"left", {-1, 0}}, {"0,0", {-1, 0}},
      {"nope", {-1, 0}}, {"1,x", {-1, 0}}, {"1,", {-1, 0}},
  };
  for (const Case& c : cases) {
    const Vec2 v = direction_vector(c.text);
    EXPECT_FLOAT_EQ(v[0], c.want[0]) << c.text;
    EXPECT_FLOAT_EQ(v[1], c.want[1]) << c.text;
  }
  // The parser itself reports text without a comma as empty; the fallback to left belongs to
  // direction_vector.
  EXPECT_FALSE(parse_direction_vector("34"));
  EXPECT_EQ(origin_vec("bottom"), (Vec2{0, 1}));
  EXPECT_EQ(origin_vec("center"), (Vec2{0, 0}));
}

TEST(AnimPose, BounceIsContinuousAndEndsAtOne) {
  EXPECT_FLOAT_EQ(bounce(0), 0);
  EXPECT_NEAR(bounce(1), 1, 1e-6);
  // The input 0.5 lies between 1/2.75 and 2/2.75, so it falls on the second arc, which gives about
  // 0.7656.
  EXPECT_NEAR(bounce(0.5F), 7.5625F * std::pow(0.5F - 1.5F / 2.75F, 2.0F) + 0.75F, 1e-6);
}

}  // namespace
}  // namespace tsr_model::anim
