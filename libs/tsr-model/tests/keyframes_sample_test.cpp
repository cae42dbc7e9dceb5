/*
 * Builds small tracks in memory and compares what they yield at chosen frame times with values
 * worked out by hand. The helpers turn keys, limits and modifiers into a Track, and each test then
 * calls sample, or sample_base for the value before modifiers and bounds. Number, colour and held
 * tracks differ in how they cross the gap between two keys, so each kind has its own expectations.
 * The last test ties the compiled form to the plain track by sampling both over the same times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "tsr_model/keyframes/sample.hpp"

namespace tsr_model::keyframes {
namespace {

using modifiers::Blend;
using modifiers::Modifier;
using modifiers::ModifierEffect;
using sample::Sample;
using I = KeyframeInterpolation;

NumKey num_key(std::uint32_t frame, double value, bool inherit = false,
               I interpolation = linear()) {
  NumKey k;
  k.frame = frame;
  k.value = value;
  k.inherit = inherit;
  k.interpolation = interpolation;
  return k;
}

// The body takes limits first, then keys, then modifiers, while this helper puts the keys first so
// that the common calls stay short. The address plays no part in sampling, so a fixed one will do.
Track number_track(std::vector<NumKey> keys, Repeat repeat = Repeat::Hold, Limits limits = {},
                   std::vector<Modifier> mods = {}) {
  return Track{Body{NumberTrack{limits, std::move(keys), std::move(mods)}}, Address::property("x"),
               repeat};
}

// The 1.0 is cycles per second and the phase is in degrees: a phase of 90 starts the wave at its
// peak, so amplitude 2 adds 2 at once.
Modifier sine(double amplitude, double phase, bool enabled = true) {
  Modifier m;
  m.enabled = enabled;
  m.blend = Blend::Add;
  m.effect = ModifierEffect(
      ModifierEffect::Function{modifiers::Waveform::Sine, amplitude, 1.0, phase, 0.0});
  return m;
}

Modifier noise(std::uint32_t seed, modifiers::NoiseAlgorithm algorithm) {
  Modifier m;
  // The 4.0 is lattice steps per second, so at 30 frames a second one step lasts 7.5 frames.
  m.effect = ModifierEffect(ModifierEffect::Noise{algorithm, 1.0, 4.0, 0.0, seed});
  return m;
}

}  // namespace

namespace sample {
// GoogleTest finds this printer by argument-dependent lookup, so it must sit directly in the
// namespace of Sample. Inside the unnamed namespace it would not be found, which is why that one
// is closed above and opened again below.
void PrintTo(const Sample& s, std::ostream* os) {
  std::visit(
      [os](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // The branches are compile-time ones because the plain stream operator in the last branch
        // has to compile just for the alternatives that reach it.
        if constexpr (std::is_same_v<V, Rgba>)
          *os << v.to_hex();
        else if constexpr (std::is_same_v<V, Sample::None>)
          *os << "none";
        else
          *os << v;
      },
      s.value);
}
}  // namespace sample

namespace {

TEST(Sampling, NumbersRepeatPastTheLastKey) {
  struct Case {
    Repeat repeat;
    double t;
    Sample want;
  };
  // The keys span 30 frames from 10 to 40, with the value equal to the frame minus 10. Frame 45 is
  // 35 past the first key: Cycle wraps it to 5, PingPong reflects it to 60 - 35 = 25. Frame 70 is
  // 60 past, a full return trip, so both give 0; frame 100 is 90 past and lands on the far end,
  // 30. Before the first key even Cycle holds.
  const Case cases[] = {
      {Repeat::Hold, 5, Sample::number(0)},        {Repeat::Hold, 25, Sample::number(15)},
      {Repeat::Hold, 50, Sample::number(30)},      {Repeat::Cycle, 45, Sample::number(5)},
      {Repeat::Cycle, 70, Sample::number(0)},      {Repeat::Cycle, 5, Sample::number(0)},
      {Repeat::PingPong, 45, Sample::number(25)},  {Repeat::PingPong, 70, Sample::number(0)},
      {Repeat::PingPong, 100, Sample::number(30)},
  };
  for (const auto& c : cases) {
    const Track track = number_track({num_key(10, 0), num_key(40, 30)}, c.repeat);
    EXPECT_EQ(track.sample(c.t), c.want) << name(c.repeat) << " at " << c.t;
  }
}

TEST(Sampling, OneKeyAndNoKeys) {
  // With a single key the span to repeat is zero frames long, so Cycle has nothing to wrap by and
  // must give the key's value at any time.
  const Track one = number_track({num_key(12, 4)}, Repeat::Cycle);
  for (double t : {0.0, 12.0, 500.0}) EXPECT_EQ(one.sample(t), Sample::number(4)) << t;
  EXPECT_EQ(number_track({}).sample(3), Sample::none());
}

TEST(Sampling, InheritingKeysGiveNothing) {
  // The 99 on the inheriting key must never show. Frame 15 stays at 7 instead of heading for 99,
  // and from frame 30 until the next key there is no value at all, so 45 does not blend towards 1
  // either.
  const Track track = number_track({num_key(0, 7), num_key(30, 99, true), num_key(60, 1)});
  EXPECT_EQ(track.sample(15), Sample::number(7));
  EXPECT_EQ(track.sample(30), Sample::none());
  EXPECT_EQ(track.sample(45), Sample::none());
}

TEST(Sampling, BoundsAndRounding) {
  const Track bounded =
      number_track({num_key(0, 0), num_key(30, 20)}, Repeat::Hold, Limits::bounded(0, 10));
  // The key asks for 20 and the upper bound cuts it to 10.
  EXPECT_EQ(bounded.sample(30), Sample::number(10));
  struct Case {
    double value;
    double want;
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3; rounding halves to even would
  // give 2 and -2.
  const Case cases[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {-0.4, -0.0}};
  for (const auto& c : cases) {
    const Track whole =
        number_track({num_key(0, c.value)}, Repeat::Hold, Limits{std::nullopt, std::nullopt, true});
    EXPECT_EQ(whole.sample(0), Sample::number(c.want)) << c.value;
  }
}

TEST(Sampling, BaseSampleOfATrackWithModifiersIgnoresBounds) {
  // The modifier is disabled and adds nothing, yet its presence is enough for sample_base to hand
  // out the unclamped 20. The full sample still clamps to 10.
  const Track track = number_track({num_key(0, 0), num_key(30, 20)}, Repeat::Hold,
                                   Limits::bounded(0, 10), {sine(2, 90, false)});
  EXPECT_EQ(track.sample_base(30), Sample::number(20));
  EXPECT_EQ(track.sample(30), Sample::number(10));
}

TEST(Sampling, SineModifierStandsStillOutsideTheKeys) {
  // The one key leaves no range for the wave to run in, so its time stays put and the result is 5
  // + 2 * sin(90°) = 7. If time ran on, frame 7.5 would be a quarter cycle later and give 5.
  const Track track = number_track({num_key(0, 5)}, Repeat::Hold, {}, {sine(2, 90)});
  for (double t : {0.0, 7.5, 300.0}) {
    const auto got = track.sample(t).as_f64();
    ASSERT_TRUE(got) << t;
    EXPECT_NEAR(*got, 7.0, 1e-12) << t;
  }
}

TEST(Sampling, WaveformsAtAQuarterCycle) {
  using modifiers::Waveform;
  struct Case {
    Waveform waveform;
    double want;  // keys from 0 to 30 with value 0; the wave at 7.5 frames
  };
  // The tangent has no finite value at a quarter cycle, so its 4 is a cap. The sawtooth fits a
  // ramp from -1 to 1 over one cycle: 2 * 0.25 - 1 = -0.5.
  const Case cases[] = {{Waveform::Sine, 1.0},     {Waveform::Cosine, 0.0},
                        {Waveform::Square, 1.0},   {Waveform::Tangent, 4.0},
                        {Waveform::Triangle, 0.0}, {Waveform::Sawtooth, -0.5}};
  for (const auto& c : cases) {
    Modifier m = sine(1, 0);
    std::get<ModifierEffect::Function>(m.effect.value()).waveform = c.waveform;
    // The second key, equal in value to the first, is there to make the range reach past 7.5; with
    // one key the wave would stand still.
    const Track track = number_track({num_key(0, 0), num_key(30, 0)}, Repeat::Hold, {}, {m});
    EXPECT_NEAR(*track.sample(7.5).as_f64(), c.want, 1e-9) << static_cast<int>(c.waveform);
  }
}

TEST(Sampling, NoiseDependsOnlyOnSeedAndTime) {
  using modifiers::NoiseAlgorithm;
  // A new track is built for each call, so equal results cannot come from state kept between
  // samples.
  const auto at = [](std::uint32_t seed, NoiseAlgorithm a, double t) {
    return *number_track({num_key(0, 0), num_key(300, 0)}, Repeat::Hold, {}, {noise(seed, a)})
                .sample(t)
                .as_f64();
  };
  EXPECT_EQ(at(3, NoiseAlgorithm::SmoothValue, 17), at(3, NoiseAlgorithm::SmoothValue, 17));
  EXPECT_NE(at(3, NoiseAlgorithm::SmoothValue, 17), at(4, NoiseAlgorithm::SmoothValue, 17));
  // Four lattice steps a second: frames 0 to 7.4 share one white value.
  EXPECT_EQ(at(9, NoiseAlgorithm::White, 0.5), at(9, NoiseAlgorithm::White, 7.4));
  // Frame 8 is past the 7.5-frame step and so falls on the next lattice value.
  EXPECT_NE(at(9, NoiseAlgorithm::White, 0.5), at(9, NoiseAlgorithm::White, 8));
  for (double t = 0; t < 300; t += 3.7) {
    EXPECT_LE(std::abs(at(1, NoiseAlgorithm::Gradient, t)), 1.0) << t;
    EXPECT_LE(std::abs(at(1, NoiseAlgorithm::SmoothValue, t)), 1.0) << t;
  }
}

TEST(Sampling, ColoursBlendInLinearLight) {
  const auto track_of = [](std::vector<ColorKey> keys) {
    return Track{Body{ColorTrack{std::move(keys)}}, Address::property("color"), Repeat::Hold};
  };
  const Track grey =
      track_of({ColorKey{0, Rgba(0, 0, 0, 1), linear()}, ColorKey{30, Rgba(1, 1, 1, 1), linear()}});
  const auto mid = std::get<Rgba>(grey.sample(15).value);
  // Halfway between black and white is 0.5 in linear light, which the sRGB curve encodes as 1.055
  // * 0.5^(1/2.4) - 0.055, about 0.735. Blending the encoded numbers directly would give 0.5.
  // Alpha is not put through the curve.
  EXPECT_NEAR(mid.r, 0.7354, 1e-3);
  EXPECT_NEAR(mid.b, 0.7354, 1e-3);
  EXPECT_FLOAT_EQ(mid.a, 1.0f);

  const Track held = track_of(
      {ColorKey{0, Rgba(1, 0, 0, 1), I::hold()}, ColorKey{30, Rgba(0, 0, 1, 1), linear()}});
  // The blend still runs at progress 0, through the transfer curves.
  EXPECT_NEAR(std::get<Rgba>(held.sample(29.9).value).r, 1.0f, 1e-5);
  EXPECT_EQ(std::get<Rgba>(held.sample(29.9).value).b, 0.0f);
  EXPECT_EQ(held.sample(30), Sample::color(Rgba(0, 0, 1, 1)));

  // A key without a colour inherits. Red is held up to it, with no fade, and from frame 30 there
  // is no value.
  const Track fading =
      track_of({ColorKey{0, Rgba(1, 0, 0, 1), linear()}, ColorKey{30, std::nullopt, linear()}});
  EXPECT_EQ(fading.sample(20), Sample::color(Rgba(1, 0, 0, 1)));
  EXPECT_EQ(fading.sample(30), Sample::none());
}

TEST(Sampling, HeldValuesStep) {
  // Each value lasts until the next key's frame, where the new one takes over at once, and the
  // first also covers the time before it. One track may mix texts and booleans.
  const Track track{
      Body{HeldTrack{{HeldKey{10, Held::text("A")}, HeldKey{20, Held::text("B")},
                      HeldKey{30, Held::boolean(true)}, HeldKey{40, Held::inherit()}}}},
      Address::property("source"), Repeat::Hold};
  struct Case {
    double t;
    Sample want;
  };
  const Case cases[] = {{0, Sample::text("A")},
                        {15, Sample::text("A")},
                        {20, Sample::text("B")},
                        {35, Sample::boolean(true)},
                        {45, Sample::none()}};
  for (const auto& c : cases) EXPECT_EQ(track.sample(c.t), c.want) << c.t;
}

TEST(Sampling, CompiledMatchesTheTrack) {
  const Track track = number_track(
      {num_key(0, 0, false, I::bezier({10, 0}, {-10, 0})), num_key(30, 100), num_key(50, 20)},
      Repeat::PingPong, {}, {sine(3, 0)});
  const sample::Compiled compiled(track);
  // The range starts before the first key and runs through several turns of the 50-frame
  // ping-pong, so both segments, the curved one included, are met in both directions.
  for (double t = -5; t < 200; t += 2.5) {
    EXPECT_EQ(compiled.sample(t), track.sample(t)) << t;
    EXPECT_EQ(compiled.sample_base(t), track.sample_base(t)) << t;
  }
  // A time that is not a number counts as frame 0. Were it carried into the result, the comparison
  // would fail, since NaN equals nothing.
  EXPECT_EQ(track.sample(std::nan("")), track.sample(0));
}

}  // namespace
}  // namespace tsr_model::keyframes
