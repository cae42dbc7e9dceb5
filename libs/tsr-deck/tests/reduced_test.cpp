/*
 * Checks the reduced-motion forms of transitions and build steps. reduced::when turns a transition
 * into a short dissolve or a cut when its flag is true and returns it unchanged otherwise.
 * reduced::steps rewrites a whole list: builds become short fades, emphasis builds go, and a step
 * left with nothing to do goes too, so positions in the result can differ from those in the input.
 */
#include "tsr_deck/reduced.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsr_deck {
namespace {

using deck_model::EasingName;
using deck_model::Transition;
using deck_model::TransitionKind;
using tsr_model::anim::Build;
using tsr_model::anim::CodeCue;
using tsr_model::anim::Phase;
using tsr_model::anim::Step;

// Direction and easing get striking values, so a test can tell whether they were kept or reset.
Transition made(TransitionKind kind, std::string effect, float duration) {
  Transition t;
  t.kind = kind;
  t.effect = std::move(effect);
  t.duration = duration;
  t.direction = {1, 0};
  t.easing = {EasingName::BounceOut{}};
  return t;
}

TEST(ReducedTransition, BlendsBecomeShortLinearDissolvesAndMovesCut) {
  struct Case {
    Transition in;
    TransitionKind kind;
    float duration;
    bool kept;  // effect, direction and easing kept
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Dissolve durations are held between 0.05 and 0.2: 1.5 becomes 0.2, 0.1 stays and 0.01 becomes
  // 0.05. NaN lands on the lower limit. A camera move becomes a cut but keeps its 1.2 and its
  // other fields.
  const Case cases[] = {
      {made(TransitionKind::Effect, "cube", 1.5F), TransitionKind::Dissolve, 0.2F, false},
      {made(TransitionKind::Effect, "push", 0.1F), TransitionKind::Dissolve, 0.1F, false},
      {made(TransitionKind::Effect, "push", 0.01F), TransitionKind::Dissolve, 0.05F, false},
      {made(TransitionKind::MagicMove, "", nan), TransitionKind::Dissolve, 0.05F, false},
      {made(TransitionKind::Dissolve, "", 0.6F), TransitionKind::Dissolve, 0.2F, false},
      {made(TransitionKind::CameraMove, "", 1.2F), TransitionKind::Cut, 1.2F, true},
      {made(TransitionKind::Cut, "", 0.3F), TransitionKind::Cut, 0.3F, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto out = reduced::when(true, c.in);
    EXPECT_EQ(out.kind, c.kind) << "case " << i;
    EXPECT_FLOAT_EQ(out.duration, c.duration) << "case " << i;
    if (c.kept) {
      EXPECT_EQ(out.easing, c.in.easing) << "case " << i;
      EXPECT_EQ(out.direction, c.in.direction) << "case " << i;
    } else {
      EXPECT_EQ(out.easing, EasingName{EasingName::Linear{}}) << "case " << i;
      EXPECT_EQ(out.direction, (deck_model::Vec2{0, 0})) << "case " << i;
      EXPECT_TRUE(out.effect.empty()) << "case " << i;
    }
    // NaN never equals itself, so a transition with a NaN duration would differ even from an exact
    // copy.
    if (!std::isnan(c.in.duration)) {
      EXPECT_EQ(reduced::when(false, c.in), c.in) << "case " << i;
    }
  }
}

// Each timing field gets a value that reduction must reset, so one that is forgotten shows up in
// the comparison.
Build build(std::uint64_t element, std::string effect, Phase phase) {
  Build b;
  b.element = element;
  b.anim.effect = std::move(effect);
  b.anim.phase = phase;
  b.anim.duration = 1.5F;
  b.anim.delay = 0.4F;
  b.anim.stagger = "word";
  b.anim.stagger_delay = 0.1F;
  b.anim.repeat = 3;
  b.anim.direction = "top";
  b.start = 0.8F;
  return b;
}

TEST(ReducedSteps, EveryBuildBecomesAFadeThatStartsWithItsStep) {
  Step step;
  // Element 2 is the emphasis and drops out, so results 0, 1 and 2 belong to elements 1, 3 and 4.
  step.builds = {build(1, "fly-in", Phase::In), build(2, "pulse", Phase::Emphasis), build(3, "appear", Phase::In),
                 build(4, "zoom", Phase::Out)};
  step.cues = {CodeCue{"a", 9, 1, 0.5F, 1.0F}, CodeCue{"b", 9, 2, 0.3F, std::numeric_limits<float>::quiet_NaN()},
               CodeCue{"c", 9, 3, 0.0F, 0.1F}};
  const auto out = reduced::steps({step});
  ASSERT_EQ(out.size(), 1U);
  const auto& builds = out[0].builds;
  ASSERT_EQ(builds.size(), 3U) << "the emphasis is gone";
  EXPECT_EQ(builds[0].element, 1U);
  // The whole build is compared, so even its delay, start and repeat must survive.
  EXPECT_EQ(builds[1], step.builds[2]) << "appear stays as it is";
  for (const auto* b : {&builds[0], &builds[2]}) {
    EXPECT_EQ(b->anim.effect, "fade");
    EXPECT_EQ(b->anim.direction, "");
    EXPECT_EQ(b->anim.stagger, "none");
    EXPECT_FLOAT_EQ(b->anim.duration, 0.2F);
    EXPECT_EQ(b->anim.delay, 0);
    EXPECT_EQ(b->anim.stagger_delay, 0);
    EXPECT_EQ(b->anim.repeat, 1U);
    EXPECT_EQ(b->start, 0);
    EXPECT_EQ(b->anim.easing.kind, tsr_model::anim::Easing::Kind::Linear);
  }
  EXPECT_EQ(builds[2].anim.phase, Phase::Out) << "a build out stays a build out";
  // The inputs were 1.0, NaN and 0.1. Here NaN takes the upper limit of 0.2, unlike in
  // transitions, where it takes 0.05.
  const float want[] = {0.2F, 0.2F, 0.1F};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[0].cues[i].offset, 0) << i;
    EXPECT_FLOAT_EQ(out[0].cues[i].duration, want[i]) << i;
  }
}

TEST(ReducedSteps, AStepOfOnlyEmphasisGoesUnlessItHasAnElement) {
  Step emphasis;
  emphasis.builds = {build(1, "pulse", Phase::Emphasis)};
  // The same emphasis build, but the media element keeps the step alive once its builds are gone.
  Step media = emphasis;
  media.media = 5;
  Step plain;
  plain.builds = {build(2, "fade", Phase::In)};
  const auto out = reduced::steps({emphasis, plain, media});
  // The first step is gone, so the plain step moves to index 0 and the media step to 1.
  ASSERT_EQ(out.size(), 2U);
  EXPECT_EQ(out[0].builds.at(0).element, 2U);
  EXPECT_EQ(out[1].media, 5U);
  EXPECT_TRUE(out[1].builds.empty());
}

}  // namespace
}  // namespace tsr_deck
