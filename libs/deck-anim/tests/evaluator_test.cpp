/*
 * Checks the evaluator from single segments up to whole clips, mostly against values worked out by
 * hand. Segment tests call interpolated() directly and Easing tests call easing(), while Channel
 * tests build a validated channel first and mostly read it through value(). The Pose test adds the
 * layering of channels and the clamping of time by clips. Tables of cases print a name or number
 * on failure.
 */
#include "deck_anim/evaluator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "deck_anim/pose.hpp"

namespace deck_anim {
namespace {

using evaluator::easing;
using evaluator::interpolated;
using evaluator::value;
using types::AnimationChannel;
using types::ControlOffset;
using types::EasingFunction;
using types::EasingMode;
using types::Extrapolation;
using types::Keyframe;
using types::KeyframeInterpolation;
using types::PropertyPath;
using types::ValueSemantics;
using I = KeyframeInterpolation;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

AnimationChannel channel(std::vector<Keyframe> keys, Extrapolation before = Extrapolation::Hold,
                         Extrapolation after = Extrapolation::Hold,
                         ValueSemantics semantics = ValueSemantics::Continuous) {
  auto made = AnimationChannel::with_options(PropertyPath::layer("x"), std::move(keys), semantics, before, after);
  // error() is evaluated only when the check fails, so it is never called on a channel that was
  // built.
  EXPECT_TRUE(made.has_value()) << made.error();
  return *made;
}

TEST(Segment, EveryKindOverOneSegment) {
  // Segment from (0, 10) to (10, 50): Δt 10, Δv 40.
  struct Case {
    const char* name;
    KeyframeInterpolation interpolation;
    double t;
    double want;
  };
  // With u = t / 10 the value is 10 + 40 × progress. Steps at u 0.24 floor 0.96 to 0 and stay at
  // 10; quad at 0.5 gives 0.25, hence 20; the CSS curve has s = 0.5 at its middle, hence 30.
  const Case cases[] = {
      {"hold", I::hold(), 7, 10},
      {"linear", I::linear(), 2.5, 20},
      {"steps 4 at u 0.24", I::steps(4), 2.4, 10},
      {"steps 4 at u 0.25", I::steps(4), 2.5, 20},
      {"steps 4 at u 1", I::steps(4), 10, 50},
      {"steps 0 acts as 1", I::steps(0), 9.9, 10},
      {"ease quad in", I::ease(EasingFunction::Quad, EasingMode::EaseIn), 5, 20},
      {"ease cubic inout at half", I::ease(EasingFunction::Cubic, EasingMode::EaseInOut), 5, 30},
      {"spring at u 1", I::spring(100, 10), 10, 50},
      {"spring at u 0", I::spring(100, 10), 0, 10},
      {"css linear-like", I::css_bezier(0, 0, 1, 1), 5, 30},
      {"css at u 1", I::css_bezier(0.4, -5, 0.2, 7), 10, 50},
      {"bezier straight handles", I::bezier({10.0 / 3, 40.0 / 3}, {-10.0 / 3, -40.0 / 3}), 2.5, 20},
      {"u clamps above 1", I::linear(), 20, 50},
      {"u clamps below 0", I::linear(), -5, 10},
  };
  for (const auto& c : cases) {
    // The key is built without a channel, so steps(0) gets through; AnimationChannel refuses it,
    // as a later test shows.
    Keyframe a = Keyframe::with(c.interpolation, 0, 10);
    EXPECT_NEAR(interpolated(a, 10, 50, c.t), c.want, 1e-9) << c.name;
  }
  // A segment that does not move forward gives the next value.
  EXPECT_EQ(interpolated(Keyframe(5, 1), 5, 9, 5), 9);
}

TEST(Segment, SpringOvershootsAndReachesTheEndOnlyAtOne) {
  // The swing decays by exp(-tau × damping / 2). At the end tau is 1.2, so about 0.30 of it is
  // left, and only the exact end check brings the value to 1.
  const Keyframe a = Keyframe::with(I::spring(200, 2), 0, 0);
  const double near_end = interpolated(a, 1, 1, 0.999);
  EXPECT_NE(near_end, 1.0);
  EXPECT_EQ(interpolated(a, 1, 1, 1), 1.0);
  // Lightly damped, it passes the target somewhere on the way.
  double peak = 0;
  for (int i = 1; i < 100; ++i) peak = std::max(peak, interpolated(a, 1, 1, i / 100.0));
  EXPECT_GT(peak, 1.0);
  // Critically damped and beyond, it creeps up without overshoot.
  const Keyframe over = Keyframe::with(I::spring(1, 10), 0, 0);
  // Stiffness 1 gives omega 1 and zeta 5, and at u 0.5 the progress is 1 - 1.6 × exp(-0.6), about
  // 0.12.
  EXPECT_LT(interpolated(over, 1, 1, 0.5), 1.0);
}

TEST(Segment, BezierHandlesThatCrossAreScaledInTimeOnly) {
  // handleOut.dt 8 and nextHandleIn.dt -8 over a span of 10 scale to 5 and
  // -5; the value offsets stay, so the curve equals the one with those
  // time offsets given directly.
  const Keyframe crossing = Keyframe::with(I::bezier({8, 3}, {-8, -3}), 0, 0);
  const Keyframe scaled = Keyframe::with(I::bezier({5, 3}, {-5, -3}), 0, 0);
  for (double t : {1.0, 2.5, 5.0, 7.5, 9.0}) {
    EXPECT_NEAR(interpolated(crossing, 10, 10, t), interpolated(scaled, 10, 10, t), 1e-9) << t;
  }
  // A symmetric S curve passes its midpoint at half time.
  EXPECT_NEAR(interpolated(scaled, 10, 10, 5), 5, 1e-9);
  // Handles past the span are clamped into it.
  const Keyframe long_out = Keyframe::with(I::bezier({50, 0}, {0, 0}), 0, 0);
  // The 50 is cut to the span of 10 and the incoming handle has no length, so nothing is rescaled.
  // At t = 5 the solver finds s near 0.206 and a value of about 1.1.
  const double v = interpolated(long_out, 10, 10, 5);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 10);
}

TEST(Easing, EndsAndMidpoints) {
  // The cast walks the enum by number, so a curve added after the tenth needs a higher bound to be
  // covered.
  for (int f = 0; f < 10; ++f) {
    const auto function = static_cast<EasingFunction>(f);
    for (auto mode : {EasingMode::EaseIn, EasingMode::EaseOut, EasingMode::EaseInOut}) {
      EXPECT_EQ(easing(function, mode, 0), 0) << f;
      EXPECT_EQ(easing(function, mode, 1), 1) << f;
      EXPECT_EQ(easing(function, mode, -3), 0) << f;
      EXPECT_EQ(easing(function, mode, 7), 1) << f;
    }
    // At u = 0.5 the second half applies, 1 - in_curve(1) / 2, so this also checks that each curve
    // reaches 1 at its end within rounding.
    EXPECT_NEAR(easing(function, EasingMode::EaseInOut, 0.5), 0.5, 1e-12) << f;
  }
  struct Case {
    EasingFunction function;
    EasingMode mode;
    double u;
    double want;
  };
  // Quint in-out at 0.25 is 0.5^5 / 2, the same as 16 × 0.25^5. Circ at 0.6 is 1 - sqrt(0.64) =
  // 0.2. Back at 0.5 is about -0.088, below its start. Bounce out at 0.5 falls in the second arc.
  const Case cases[] = {
      {EasingFunction::Sine, EasingMode::EaseIn, 0.5, 1 - std::cos(M_PI / 4)},
      {EasingFunction::Quad, EasingMode::EaseOut, 0.5, 0.75},
      {EasingFunction::Quint, EasingMode::EaseInOut, 0.25, 16 * std::pow(0.25, 5)},
      {EasingFunction::Expo, EasingMode::EaseIn, 0.5, std::pow(2.0, -5)},
      {EasingFunction::Circ, EasingMode::EaseIn, 0.6, 0.2},
      {EasingFunction::Back, EasingMode::EaseIn, 0.5, 2.70158 / 8 - 1.70158 / 4},
      {EasingFunction::Bounce, EasingMode::EaseOut, 0.5, 7.5625 * std::pow(0.5 - 0.5454545454545454, 2) + 0.75},
      {EasingFunction::Elastic, EasingMode::EaseIn, 0.5,
       std::pow(2.0, -5) * std::sin((5 - 10.75) * -2.0943951023931953)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(easing(c.function, c.mode, c.u), c.want, 1e-12) << static_cast<int>(c.function);
  }
}

TEST(Channel, BuildsSortedAndMergesEqualTimes) {
  auto made = AnimationChannel::create(PropertyPath::layer("x"),
                                       {Keyframe(10, 1), Keyframe(0, 2), Keyframe(10, 3), Keyframe(5, 4)});
  ASSERT_TRUE(made);
  ASSERT_EQ(made->keys().size(), 3u);
  EXPECT_EQ(made->keys()[0], Keyframe(0, 2));
  EXPECT_EQ(made->keys()[1], Keyframe(5, 4));
  EXPECT_EQ(made->keys()[2], Keyframe(10, 3));  // the later of the two at 10 wins
  EXPECT_EQ(value(*made, 10), 3);
}

TEST(Channel, RefusesBadKeysWithAnError) {
  struct Case {
    const char* name;
    std::vector<Keyframe> keys;
    std::string want;
  };
  // The second key of the infinite case is the bad one, so checking must go past the first. An
  // invalid interpolation is refused with the same text as a bad number.
  const Case cases[] = {
      {"none", {}, "An animation channel needs at least one keyframe"},
      {"NaN time", {Keyframe(kNaN, 1)}, "Keyframe values must be finite"},
      {"infinite value", {Keyframe(0, 1), Keyframe(1, kInf)}, "Keyframe values must be finite"},
      {"zero steps", {Keyframe::with(I::steps(0), 0, 1)}, "Keyframe values must be finite"},
      {"NaN handle", {Keyframe::with(I::bezier({kNaN, 0}, {0, 0}), 0, 1)}, "Keyframe values must be finite"},
  };
  for (const auto& c : cases) {
    auto made = AnimationChannel::create(PropertyPath::layer("x"), c.keys);
    ASSERT_FALSE(made) << c.name;
    EXPECT_EQ(made.error(), c.want) << c.name;
  }
}

TEST(Channel, ValueAtKeysBetweenAndOutside) {
  // The first segment is linear by default, so t = 5 gives 50. Hold belongs to the segment after
  // 10, which keeps 100 until the key at 20 takes over. NaN reads as the first key's time.
  const auto c = channel({Keyframe(0, 0), Keyframe::with(I::hold(), 10, 100), Keyframe(20, 0)});
  EXPECT_EQ(value(c, 0), 0);
  EXPECT_EQ(value(c, 5), 50);
  EXPECT_EQ(value(c, 10), 100);
  EXPECT_EQ(value(c, 15), 100);
  EXPECT_EQ(value(c, -5), 0);
  EXPECT_EQ(value(c, 99), 0);
  EXPECT_EQ(value(c, kNaN), 0);
  const auto single = channel({Keyframe(3, 7)}, Extrapolation::Linear, Extrapolation::Loop);
  for (double t : {-100.0, 3.0, 1e9}) EXPECT_EQ(value(single, t), 7);
}

TEST(Channel, Extrapolation) {
  // Keys (0, 0) → (10, 10) → (20, 0), linear segments.
  const std::vector<Keyframe> tent = {Keyframe(0, 0), Keyframe(10, 10), Keyframe(20, 0)};
  struct Case {
    const char* name;
    Extrapolation mode;
    double t;
    double want;
  };
  // Linear continues slope 1 before and slope -1 after. Loop maps t = 25 to 5 and t = -5 to 15,
  // both worth 5; ping-pong maps 25 to 15 and 45 to 5. The tent is symmetric, so only the ramp
  // below tells the two modes apart.
  const Case cases[] = {
      {"hold before", Extrapolation::Hold, -5, 0},
      {"hold after", Extrapolation::Hold, 25, 0},
      {"linear before", Extrapolation::Linear, -5, -5},
      {"linear after", Extrapolation::Linear, 25, -5},
      {"loop after", Extrapolation::Loop, 25, 5},
      {"loop before", Extrapolation::Loop, -5, 5},
      {"loop lands on a key", Extrapolation::Loop, 30, 10},
      {"ping-pong after", Extrapolation::PingPong, 25, 5},
      {"ping-pong two spans on", Extrapolation::PingPong, 45, 5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(value(channel(tent, c.mode, c.mode), c.t), c.want, 1e-9) << c.name;
  }
  // Loop with offset climbs by (last − first) per span.
  const auto ramp = channel({Keyframe(0, 0), Keyframe(10, 4)}, Extrapolation::LoopWithOffset,
                            Extrapolation::LoopWithOffset);
  EXPECT_NEAR(value(ramp, 25), 10, 1e-9);
  EXPECT_NEAR(value(ramp, -5), -2, 1e-9);
  // Ping-pong on a ramp runs back down in odd spans.
  const auto bounce = channel({Keyframe(0, 0), Keyframe(10, 4)}, Extrapolation::PingPong, Extrapolation::PingPong);
  // 12.5 is a quarter into span 1, read backwards as 7.5; 22.5 is in the even span 2 and reads as
  // 2.5.
  EXPECT_NEAR(value(bounce, 12.5), 3, 1e-9);
  EXPECT_NEAR(value(bounce, 22.5), 1, 1e-9);
  // Infinite times hold the end values in looping modes.
  EXPECT_EQ(value(ramp, kInf), 4);
}

TEST(Channel, LinearExtrapolationFollowsTheBoundaryCurve) {
  struct Case {
    const char* name;
    KeyframeInterpolation interpolation;
    double before_slope;
    double after_slope;
  };
  // One segment (0, 0) → (10, 20): a straight slope of 2.
  const Case cases[] = {
      {"linear", I::linear(), 2, 2},
      {"hold", I::hold(), 0, 0},
      {"steps", I::steps(3), 0, 0},
      {"bezier handles", I::bezier({2, 1}, {-4, -12}), 0.5, 3},
      {"bezier flat handles fall back", I::bezier({0, 1}, {0, 5}), 2, 2},
      {"ease quad in", I::ease(EasingFunction::Quad, EasingMode::EaseIn), 0, 4},
      {"ease quad out", I::ease(EasingFunction::Quad, EasingMode::EaseOut), 4, 0},
      {"ease bounce inout", I::ease(EasingFunction::Bounce, EasingMode::EaseInOut), 2 * 0.6875, 2 * 0.6875},
      {"css", I::css_bezier(0.5, 0.25, 0.5, 0.75), 1, 1},
      {"css flat x", I::css_bezier(0, 0.25, 1, 0.75), 0, 0},
  };
  // Each end is sampled one unit outside, so the difference from the end value is the slope
  // itself. Bézier slopes are dv / dt, 1 / 2 and -12 / -4; the first CSS case gives 2 × 0.25 /
  // 0.5; a zero-length handle falls back to the straight 2.
  for (const auto& c : cases) {
    const auto ch = channel({Keyframe::with(c.interpolation, 0, 0), Keyframe(10, 20)}, Extrapolation::Linear,
                            Extrapolation::Linear);
    EXPECT_NEAR(value(ch, -1), -c.before_slope, 1e-9) << c.name;
    EXPECT_NEAR(value(ch, 11), 20 + c.after_slope, 1e-9) << c.name;
  }
  const auto flat = channel({Keyframe::with(I::hold(), 0, 0), Keyframe(10, 20)}, Extrapolation::Linear,
                            Extrapolation::Linear);
  EXPECT_EQ(value(flat, -kInf), 0);
  EXPECT_EQ(value(channel({Keyframe(0, 0), Keyframe(10, 20)}, Extrapolation::Linear, Extrapolation::Linear), kInf),
            kInf);
  // circ has an infinite end slope, measured numerically instead.
  const auto circ = channel({Keyframe::with(I::ease(EasingFunction::Circ, EasingMode::EaseIn), 0, 0), Keyframe(10, 20)},
                            Extrapolation::Linear, Extrapolation::Linear);
  const double after = value(circ, 11) - 20;
  EXPECT_TRUE(std::isfinite(after));
  // Over the last 1e-6 of u the arc rises by sqrt(2e-6), about 0.0014, a slope near 1414; times 20
  // / 10 that is about 2828, well above 100.
  EXPECT_GT(after, 100);
}

TEST(Channel, DiscreteSemanticsStepAndRound) {
  // The fractional values show that rounding comes after stepping: -1.5 ends as -2, and 9.9 still
  // shows the first key's 0.5 as 1.
  const std::vector<Keyframe> keys = {Keyframe(0, 0.5), Keyframe(10, 2.4), Keyframe(20, -1.5)};
  const auto held = channel(keys, Extrapolation::Linear, Extrapolation::Hold, ValueSemantics::Discrete);
  EXPECT_EQ(value(held, 0), 1);  // halves away from zero
  EXPECT_EQ(value(held, 9.9), 1);
  EXPECT_EQ(value(held, 10), 2);
  EXPECT_EQ(value(held, 25), -2);
  EXPECT_EQ(value(held, -5), 1);  // linear acts as hold
  const auto offset = channel({Keyframe(0, 0), Keyframe(10, 3)}, Extrapolation::Hold, Extrapolation::LoopWithOffset,
                              ValueSemantics::Discrete);
  EXPECT_EQ(value(offset, 15), 3);  // stepped value 0, one span on: + 3
  EXPECT_EQ(value(offset, 5), 0);
}

TEST(FrameRate, ConvertsWithoutRounding) {
  const types::FrameRate rate{30, 1};
  EXPECT_EQ(rate.frames(1.5), 45);
  EXPECT_EQ(rate.seconds(45), 1.5);
  const types::FrameRate ntsc{30000, 1001};
  EXPECT_NEAR(ntsc.frames(1), 29.97002997, 1e-8);
}

TEST(Pose, LaterChannelsWinAndClipsClampTime) {
  // a and b drive the same property. At t = 5 a gives 5, then b, later in the list, overwrites it
  // with 7.
  auto a = channel({Keyframe(0, 0), Keyframe(10, 10)});
  auto b = *AnimationChannel::create(PropertyPath::layer("x"), {Keyframe(0, 7)});
  auto other = *AnimationChannel::create(PropertyPath::layer("y"), {Keyframe(0, 0), Keyframe(10, 20)});
  pose::Pose p;
  const AnimationChannel channels[] = {a, b, other};
  p.evaluate_into(channels, 5);
  EXPECT_EQ(p.get(PropertyPath::layer("x")), 7);
  EXPECT_EQ(p.get(PropertyPath::layer("y")), 10);
  EXPECT_EQ(p.get(PropertyPath::layer("z")), std::nullopt);

  pose::Clip clip{{a}, 4};
  // Time 100 is clamped to the duration 4, where the ramp is worth 4, though the keys run on to
  // 10.
  EXPECT_EQ(clip.pose_at(100).get(PropertyPath::layer("x")), 4);
  EXPECT_EQ(clip.pose_at(-3).get(PropertyPath::layer("x")), 0);
  EXPECT_EQ(clip.pose_at(kNaN).get(PropertyPath::layer("x")), 0);
  for (double broken : {-1.0, kNaN}) {
    // Both -1 and NaN fail duration >= 0, so time 0 is used; t = 3 would otherwise have given 3.
    pose::Clip bad{{a}, broken};
    EXPECT_EQ(bad.pose_at(3).get(PropertyPath::layer("x")), 0) << broken;
  }
}

}  // namespace
}  // namespace deck_anim
