#include "deck_effects/fx/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/params.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Texel;
using deck_effects::cpu::Vec2;
namespace noise = deck_effects::fx::noise;

Params noise_params(std::vector<Params::Pair> pairs) {
  return Params::resolve(*deck_effects::find("noise"), std::span<const Params::Pair>(pairs));
}

constexpr Texel grey{0.3F, 0.3F, 0.3F, 1};

TEST(NoiseFields, CheckerboardCellsAcrossTheLongerSide) {
  // A layer of 120 x 60 points: noiseScale 12 gives cells of 10 points, a
  // corner at the centre (60, 30).
  const Params p = noise_params({{"kind", 12}, {"inputMode", 0}});
  const auto t = [&](float x, float y) {
    return noise::pattern(p.values, {x, y}, {120, 60}, grey).t;
  };
  for (int i = 0; i < 12; ++i) {
    const float x = 5 + 10 * static_cast<float>(i);
    EXPECT_NE(t(x, 25), t(x + 10, 25)) << i;
    EXPECT_NE(t(x, 25), t(x, 35)) << i;
    EXPECT_EQ(t(x - 4, 25), t(x + 4, 26)) << i;
    EXPECT_TRUE(t(x, 25) == 0 || t(x, 25) == 1) << i;
  }
  // The four cells around the centre alternate.
  EXPECT_NE(t(59.5F, 29.5F), t(60.5F, 29.5F));
  EXPECT_EQ(t(59.5F, 29.5F), t(60.5F, 30.5F));
  const Params inverted = noise_params({{"kind", 12}, {"inputMode", 0}, {"invert", 1}});
  EXPECT_EQ(noise::pattern(inverted.values, {5, 25}, {120, 60}, grey).t, 1 - t(5, 25));
}

TEST(NoiseFields, FieldsAtTheirEdgeCases) {
  const Params base = noise_params({});
  const auto f = [&](std::int32_t k, Vec2 p) { return noise::field(p, 3, k, base.values); };
  // Rings: 1 on whole distances, -1 halfway between.
  for (const Vec2 p : {Vec2{3, 0}, Vec2{0, -2}, Vec2{0.6F, 0.8F}, Vec2{3, 4}})
    EXPECT_NEAR(f(12, p), 1, 1e-5F);
  EXPECT_NEAR(f(12, {2.5F, 0}), -1, 1e-5F);
  // Worley distance: 1 on a feature point of cell (2, 5).
  const std::array<std::int32_t, 2> cell{2, 5};
  const Vec2 point{2 + deck_effects::cpu::k::hash2k(cell, 3, 1),
                   5 + deck_effects::cpu::k::hash2k(cell, 3, 2)};
  EXPECT_NEAR(f(5, point), 1, 1e-6F);
  // One-octave ridged: 2 ridge^2 / (1 + persistence) - 1.
  for (float gain : {0.5F, 0.3F}) {
    const Params one = noise_params({{"octaves", 1}, {"persistence", gain}});
    for (const Vec2 p : {Vec2{0.3F, 1.7F}, Vec2{-2.2F, 4.1F}, Vec2{5.5F, 0.25F}}) {
      const float ridge = 1 - std::abs(noise::perlin(p, 3));
      const float want = std::clamp(2 * ridge * ridge / (1 + gain) - 1, -1.0F, 1.0F);
      EXPECT_NEAR(noise::field(p, 3, 9, one.values), want, 1e-5F) << gain;
    }
  }
  // Every field stays in [-1, 1].
  for (std::int32_t k = 0; k <= 12; ++k)
    for (float x = -3; x < 3; x += 0.37F) {
      const float v = f(k, {x, x * 0.7F + 1});
      EXPECT_GE(v, -1) << k;
      EXPECT_LE(v, 1) << k;
    }
}

TEST(NoiseFields, Shaping) {
  for (float kind = 1; kind <= 13; ++kind) {
    const Params flat = noise_params({{"kind", kind}, {"strength", 0}});
    const Params plain = noise_params({{"kind", kind}, {"inputMode", 0}});
    const Params inverted = noise_params({{"kind", kind}, {"inputMode", 0}, {"invert", 1}});
    for (const Vec2 l : {Vec2{13, 7}, Vec2{50, 33}, Vec2{91, 12}}) {
      EXPECT_EQ(noise::pattern(flat.values, l, {100, 50}, grey).t, 0.5F) << kind;
      EXPECT_NEAR(noise::pattern(inverted.values, l, {100, 50}, grey).t,
                  1 - noise::pattern(plain.values, l, {100, 50}, grey).t, 1e-6F)
          << kind;
    }
  }
}

TEST(NoiseFields, SourceColourOfBlackIsBlack) {
  const Params p = noise_params({{"kind", 1}, {"colorMode", 1}});
  const auto got = noise::pattern(p.values, {20, 20}, {64, 64}, {0, 0, 0, 1});
  EXPECT_EQ(got.rgb, (std::array<float, 3>{0, 0, 0}));
  EXPECT_GT(got.t, 0);
}

TEST(NoiseFields, TurbulenceWarpsAtLeastByPoint15) {
  const Params none = noise_params({{"warp", 0}});
  const Params least = noise_params({{"warp", 0.15F}});
  const Params more = noise_params({{"warp", 0.6F}});
  int differs = 0;
  for (float x = -2; x < 2; x += 0.31F) {
    const Vec2 p{x, 0.4F * x + 0.2F};
    EXPECT_EQ(noise::field(p, 5, 10, none.values), noise::field(p, 5, 10, least.values)) << x;
    if (noise::field(p, 5, 10, none.values) != noise::field(p, 5, 10, more.values)) ++differs;
  }
  EXPECT_GT(differs, 5);
}

}  // namespace
