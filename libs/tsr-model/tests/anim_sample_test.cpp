/*
 * Checks the step from an Anim and a time to a Pose: the easing curves first, then sample for
 * builds and repeated emphasis, then the emphasis function on its own. Expected poses are built
 * from the rest or hidden pose by changing the fields an effect touches, and are mostly compared
 * through expect_pose. A build must hold its start pose before time zero and finish at rest, or an
 * element would jump when its animation begins or ends.
 */
#include "tsr_model/anim/pose.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tsr_model::anim {
namespace {

// One second and linear easing make the time passed to sample equal to the progress of the effect,
// so expected values can be worked out directly from it.
Anim build(std::string_view effect, Phase phase = Phase::In) {
  Anim a;
  a.effect = std::string(effect);
  a.phase = phase;
  a.duration = 1.0F;
  a.easing = Easing::of(Easing::Kind::Linear);
  return a;
}

// Field by field within a float tolerance, so formula slips show by name.
void expect_pose(const Pose& got, const Pose& want, std::string_view what) {
  constexpr float e = 1e-4F;
  EXPECT_NEAR(got.opacity, want.opacity, e) << what;
  EXPECT_NEAR(got.offset_x, want.offset_x, e) << what;
  EXPECT_NEAR(got.offset_y, want.offset_y, e) << what;
  EXPECT_NEAR(got.scale, want.scale, e) << what;
  EXPECT_NEAR(got.scale_x, want.scale_x, e) << what;
  EXPECT_NEAR(got.scale_y, want.scale_y, e) << what;
  EXPECT_NEAR(got.rotation, want.rotation, e) << what;
  EXPECT_NEAR(got.highlight, want.highlight, e) << what;
  // These fields are discrete, so they are compared exactly. The typewriter_lead flag is not part
  // of this comparison, and its test reads it directly.
  EXPECT_EQ(got.origin, want.origin) << what;
  EXPECT_EQ(got.look.kind, want.look.kind) << what;
  EXPECT_NEAR(got.look.amount, want.look.amount, e) << what;
  EXPECT_NEAR(got.look.second, want.look.second, e) << what;
  EXPECT_EQ(got.letter_frame, want.letter_frame) << what;
  EXPECT_EQ(got.scramble_frame, want.scramble_frame) << what;
}

TEST(EasingEval, Curves) {
  using K = Easing::Kind;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case { Easing easing; float x, want; };
  // Input outside 0 to 1 is limited first, and NaN counts as 0. The plain eases are cubic: at 0.25
  // ease-in-out gives 4 * 0.25^3 = 0.0625. Four steps at 0.99 give 3 / 4, because the last step is
  // reached only at 1. Back passes its target on the way, with about 1.088 at the middle.
  const Case cases[] = {
      {Easing::of(K::Linear), 0.3F, 0.3F},       {Easing::of(K::Linear), 2, 1},
      {Easing::of(K::Linear), -1, 0},            {Easing::of(K::Linear), nan, 0},
      {Easing::of(K::EaseIn), 0.5F, 0.125F},     {Easing::of(K::EaseOut), 0.5F, 0.875F},
      {Easing::of(K::EaseInOut), 0.25F, 0.0625F}, {Easing::of(K::EaseInOut), 0.75F, 0.9375F},
      {Easing::step_count(4), 0.99F, 0.75F},     {Easing::step_count(4), 1, 1},
      {Easing::of(K::Back), 0, 0},               {Easing::of(K::Back), 1, 1},
      {Easing::of(K::Back), 0.5F, 1 - 2.70158F / 8 + 1.70158F / 4},
      {Easing::of(K::Elastic), 0, 0},            {Easing::of(K::Elastic), 1, 1},
      {Easing::of(K::Bounce), 1, 1},             {Easing::of(K::Bounce), 0.25F, 7.5625F / 16},
      {Easing::spring(320, 11), 0, 0},           {Easing::spring(320, 11), 1, 1},
      {Easing::spring(1, 10), 0.5F, 1 - 1.6F * std::exp(-0.6F)},  // over-damped
      {Easing::cubic_bezier(0.42F, 0, 0.58F, 1), 0.5F, 0.5F},
      {Easing::cubic_bezier(0.25F, 0.1F, 0.25F, 1), 0.5F, 0.8024F},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Easing::eval(c.easing, c.x), c.want, 1e-3) << static_cast<int>(c.easing.kind) << " at " << c.x;
  }
}

TEST(AnimSample, HiddenBeforeTheStart) {
  Pose fade = Pose::hidden();
  Pose move;
  // Unlike the other moving effects here, "move" starts faintly visible instead of fully hidden.
  move.opacity = 0.2F;
  move.offset_x = -720;
  Pose fall = Pose::hidden();
  fall.offset_y = -480;
  fall.rotation = -16;
  Pose drop = Pose::hidden();
  drop.offset_y = -360;
  Pose wipe;
  wipe.look = {Look::Kind::Wipe, 1, 180};
  Pose scale = Pose::hidden();
  scale.scale = 0.1F;
  Pose pop = Pose::hidden();
  pop.scale = 0;
  Pose grow = Pose::hidden();
  grow.scale = 0.001F;
  struct Case { std::string_view effect; Pose want; };
  const Case cases[] = {{"fade", fade}, {"move", move}, {"fall", fall}, {"drop", drop},  {"wipe", wipe},
                        {"scale", scale}, {"text-pop", pop}, {"chart-grow", grow}};
  // Half a second before the start, each effect must already show its first frame.
  for (const Case& c : cases) expect_pose(sample(build(c.effect), -0.5F), c.want, c.effect);

  Anim moving = build("move");
  // A numeric direction is scaled to length one, so 3,4 becomes 0.6 and 0.8 and the 720 of travel
  // splits into 432 and 576.
  moving.direction = "3,4";
  const Pose along = sample(moving, -1);
  EXPECT_NEAR(along.offset_x, 720 * 0.6F, 1e-3);
  EXPECT_NEAR(along.offset_y, 720 * 0.8F, 1e-3);
  Anim sweep = build("chart-sweep");
  sweep.radial_sweep = true;
  EXPECT_EQ(sample(sweep, 0).look, (Look{Look::Kind::RadialWipe, 1}));
  EXPECT_EQ(sample(sweep, 0).opacity, 0);
}

TEST(AnimSample, EveryBuildInEndsAtRest) {
  const std::string_view effects[] = {
      "fade", "move", "rise", "word-rise", "fall", "drop", "iris", "wipe", "scale", "flip-x", "flip-y",
      "rotate", "blur-in", "text-pop", "scramble", "text-typewriter", "zoom-blur", "text-wave", "spring-pop",
      "text-focus", "smoke-blur", "chart-grow", "text-fly-in", "transporter", "chart-build", "chart-sweep",
      "chroma-split", "liquid-metal", "chart-reveal", "pixel-scatter", "dust-assemble", "letter-cascade",
      "highlight-sweep"};
  for (const std::string_view effect : effects) {
    expect_pose(sample(build(effect), 1.0F), Pose::rest(), effect);
    // A build-out runs the other way, so it has to begin exactly at rest, where the build-in left
    // the element.
    Pose start = Pose::rest();
    if (effect == "scramble") start.scramble_frame = 1;  // a build-out scrambles from its start
    expect_pose(sample(build(effect, Phase::Out), 0.0F), start, effect);
  }
  // Swing keeps its moved origin even at the end, so it cannot share the plain rest pose used in
  // the loop.
  Pose swing = Pose::rest();
  swing.origin = {0, -1};  // hangs from its top edge
  expect_pose(sample(build("swing"), 1.0F), swing, "swing");
  expect_pose(sample(build("fade", Phase::Out), 1.0F), Pose::hidden(), "fade out");
}

TEST(AnimSample, AppearScrambleAndTypewriter) {
  // "appear" has no in-between state: it is hidden just before zero and fully shown at zero.
  expect_pose(sample(build("appear"), -0.001F), Pose::hidden(), "appear before");
  expect_pose(sample(build("appear"), 0), Pose::rest(), "appear at 0");
  EXPECT_EQ(sample(build("scramble"), 0.5F).scramble_frame, 13U);
  EXPECT_EQ(sample(build("scramble"), -2).scramble_frame, 1U);
  Anim typing = build("text-typewriter");
  // The lead lasts for one stagger delay and excludes its end: 0.05 is inside 0.1, but 0.1 is not.
  // With a delay of zero there is still a short lead, as 0.02 shows.
  typing.stagger_delay = 0.1F;
  EXPECT_TRUE(sample(typing, 0.05F).typewriter_lead);
  EXPECT_FALSE(sample(typing, 0.1F).typewriter_lead);
  typing.stagger_delay = 0;
  EXPECT_TRUE(sample(typing, 0.02F).typewriter_lead);
}

TEST(AnimSample, EmphasisRunsAndRests) {
  Anim pulse = build("pulse", Phase::Emphasis);
  pulse.repeat = 0;
  Pose quarter;
  // At 3.25 s an endless one-second pulse is a quarter into its fourth run, so the scale is 1 +
  // 0.12 * sin(pi / 4), about 1.085. With two runs the same time lies past the end.
  quarter.scale = 1 + 0.12F * std::sin(0.25F * 3.14159265F);
  expect_pose(sample(pulse, 3.25F), quarter, "forever");
  pulse.repeat = 2;
  expect_pose(sample(pulse, 3.25F), Pose::rest(), "after two runs");
  expect_pose(sample(pulse, 0), Pose::rest(), "at 0");
  expect_pose(sample(pulse, std::numeric_limits<float>::infinity()), Pose::rest(), "infinite time");

  Anim fire = build("fire", Phase::Emphasis);
  fire.repeat = 0;
  fire.intensity = 3;
  EXPECT_EQ(sample(fire, 0.5F).look, (Look{Look::Kind::Fire, 2, 0.5F})) << "intensity is limited to 2";
  fire.repeat = 1;
  // The fade covers the last 0.26 s of the final run. At 0.99 s just 0.01 s is left, so the
  // limited intensity of 2 is multiplied by the eased value of 0.01 / 0.26.
  EXPECT_NEAR(sample(fire, 0.99F).look.amount, 2 * Easing::eval(Easing::of(Easing::Kind::EaseInOut), 0.01F / 0.26F), 1e-4)
      << "fades out at the end of the last run";
  EXPECT_EQ(sample(fire, 1.0F).look.kind, Look::Kind::None);
}

TEST(AnimSample, LetterPasses) {
  Anim letters = build("rotate-letters", Phase::Emphasis);
  // The name alone does not select the letter path here, since build leaves these fields at their
  // defaults, so the test fills in what reading the properties would supply.
  letters.letters = Letters::Rotate;
  letters.letter_style = 2;
  letters.letter_amount = 3;
  letters.duration = 0.8F;
  letters.letter_offset = 0.3F;
  letters.repeat_delay = 0.5F;
  letters.repeat = 2;  // a cycle is 1.6 s: 1.1 s of pass, 0.5 s of pause
  struct Case { float t; std::optional<float> time; };
  // The frame time restarts with each cycle: 1.8 is 0.2 into the second one. Both 1.2 and 2.8 fall
  // into a pause, 1.2 s into their cycle, and have no frame. Time zero has none either.
  const Case cases[] = {{0.5F, 0.5F}, {1.2F, std::nullopt}, {1.8F, 0.2F}, {2.8F, std::nullopt}, {0, std::nullopt}};
  for (const Case& c : cases) {
    const Pose pose = sample(letters, c.t);
    ASSERT_EQ(pose.letter_frame.has_value(), c.time.has_value()) << c.t;
    if (c.time) {
      EXPECT_NEAR(pose.letter_frame->time, *c.time, 1e-5) << c.t;
      EXPECT_EQ(pose.letter_frame->letter_style, 2);
      EXPECT_EQ(pose.letter_frame->letter_amount, 3);
      EXPECT_EQ(pose.letter_frame->duration, 0.8F);
    }
  }
  letters.repeat = 0;
  // 100 s is 62 full cycles of 1.6 s plus 0.8 s, which lies within the 1.1 s pass and not in the
  // pause.
  EXPECT_TRUE(sample(letters, 100.0F).letter_frame) << "forever";
}

TEST(AnimSample, EmphasisEffects) {
  const float r = std::sqrt(0.5F);
  struct Case { std::string_view effect; float x; float Pose::*field; float want; };
  // Times are chosen where the result is easy to check. Pulse and sparkle sit at sin(pi / 4),
  // which is r, and spin turns 360 * 0.0625 = 22.5 degrees, matching the cubic ease-in-out value
  // at 0.25.
  const Case cases[] = {
      {"spin", 0.25F, &Pose::rotation, 22.5F},      {"pulse", 0.25F, &Pose::scale, 1 + 0.12F * r},
      {"shake", 0.0625F, &Pose::offset_x, 16.875F}, {"flash", 0.125F, &Pose::opacity, 0.2F},
      {"wiggle", 0.25F, &Pose::rotation, -4.5F},    {"bounce", 0.25F, &Pose::offset_y, -45},
      {"heartbeat", 0.125F, &Pose::scale, 1.15F},   {"rubber-band", 0.25F, &Pose::scale_x, 1.1875F},
      {"rubber-band", 0.25F, &Pose::scale_y, 0.8875F}, {"sparkle", 0.25F, &Pose::highlight, r},
  };
  for (const Case& c : cases) {
    Pose pose;
    // Calling emphasis directly passes progress within a single run, without the repeat and rest
    // handling of sample.
    emphasis(pose, build(c.effect, Phase::Emphasis), c.x);
    EXPECT_NEAR(pose.*c.field, c.want, 1e-4) << c.effect;
  }
  Anim shift = build("color-shift", Phase::Emphasis);
  // The color shift limits its amount to 1, even at this intensity, whereas fire allows up to 2.
  // The origin "bottom" becomes y = 1, as y grows downward.
  shift.intensity = 5;
  shift.origin = "bottom";
  Pose pose;
  emphasis(pose, shift, 0.5F);
  EXPECT_EQ(pose.look, (Look{Look::Kind::ColorShift, 1}));
  EXPECT_EQ(pose.origin, (Vec2{0, 1}));
  // The same pose is passed again on purpose, still holding the bottom origin of the color shift.
  emphasis(pose, build("glow", Phase::Emphasis), 0.5F);
  EXPECT_EQ(pose.look, (Look{Look::Kind::Glow, 1}));
  EXPECT_EQ(pose.origin, (Vec2{0, 0})) << "each call starts from the rest pose";
}

TEST(AnimSample, LookOrNone) {
  // A zero amount clears the whole look, including the second value of 3, so it compares equal to
  // a default Look. The same holds for kind None with an amount left over.
  EXPECT_EQ(Look::or_none({Look::Kind::Blur, 0, 3}), Look{});
  EXPECT_EQ(Look::or_none({Look::Kind::Blur, 0.5F}), (Look{Look::Kind::Blur, 0.5F}));
  EXPECT_EQ(Look::or_none({Look::Kind::None, 1}), Look{});
}

}  // namespace
}  // namespace tsr_model::anim
