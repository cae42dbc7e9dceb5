/*
 * Tests the distortion effects at two levels. warp_of asks the warp function directly for the
 * source position of a single point, which makes edge cases exact, while distort::cpu is run over
 * a padded image to see what is cleared and what is kept. Positions and padding are in layer
 * points, and relative radii and amplitudes scale with the layer's shorter side. The padding test
 * then checks how far beyond the layer each effect asks for room.
 */
#include "deck_effects/fx/distort.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "deck_effects/padding.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::cpu::Vec2;
using deck_effects::gpu::EffectCtx;
namespace distort = deck_effects::fx::distort;
using deck_effects_test::row;

// Goes backwards: for a point l of the result it gives the place in the source to read from, or
// nothing when the point has no source and must be left empty.
std::optional<Vec2> warp_of(const Params& p, Vec2 size, Vec2 l) {
  return distort::warp(distort::kind(*p.info), p.values, size, l);
}

// A layer of 80 x 60 points, centre (40, 30), shorter side 60.
constexpr Vec2 layer{80, 60};

TEST(DistortFamily, WarpsAtTheirEdgeCases) {
  struct Case {
    std::string name;
    std::string_view id;
    std::vector<Params::Pair> pairs;
    Vec2 l;
    std::optional<Vec2> want;  // none: no source
  };
  // Outside the hole a distance d reads from d - 144 / d: at 13 that is 1.92, and at the rim it
  // falls to 0, so the centre of the picture is pushed out to the rim. The splash corner (70, 70)
  // lies (30, 40) from the centre, a distance of 50, so its direction is (0.6, 0.8) and it lands
  // 18 points along that.
  const Case cases[] = {
      // hole: the disc of 0.2 x 60 = 12 points around the centre has no source.
      {"hole at the centre", "hole", {{"radius", 0.2F}}, {40, 30}, std::nullopt},
      {"hole inside the disc", "hole", {{"radius", 0.2F}}, {51.5F, 30}, std::nullopt},
      {"hole just outside the disc",
       "hole",
       {{"radius", 0.2F}},
       {53, 30},
       Vec2{40 + 13 - 144.0F / 13, 30}},
      {"pinch of amount 0", "pinch", {{"amount", 0}}, {47, 36}, Vec2{47, 36}},
      {"pinch of amount 0 off centre",
       "pinch",
       {{"amount", 0}, {"centerX", 0.3F}},
       {20, 41},
       Vec2{20, 41}},
      {"bulge of scale 0", "bulge", {{"scale", 0}}, {31, 22}, Vec2{31, 22}},
      {"kaleidoscope left of the layer", "kaleidoscope", {}, {-0.5F, 30}, std::nullopt},
      {"kaleidoscope below the layer", "kaleidoscope", {}, {40, 60.5F}, std::nullopt},
      {"light tunnel right of the layer", "light_tunnel", {}, {80.5F, 30}, std::nullopt},
      {"light tunnel above the layer", "light_tunnel", {}, {10, -0.25F}, std::nullopt},
      {"polar coordinates outside", "polar_coordinates", {}, {-2, -2}, std::nullopt},
      {"polar coordinates, inverse, outside",
       "polar_coordinates",
       {{"inverse", 1}},
       {81, 5},
       std::nullopt},
      {"directional ripple of frequency 0",
       "ripple",
       {{"directional", 1}, {"frequency", 0}, {"amplitude", 0.2F}},
       {13, 47},
       Vec2{13, 47}},
      {"circular ripple at the centre",
       "ripple",
       {{"amplitude", 0.2F}, {"frequency", 3.3F}},
       {40, 30},
       Vec2{40, 30}},
      {"circular ripple at its radius",
       "ripple",
       {{"amplitude", 0.2F}, {"frequency", 3.3F}, {"radius", 0.25F}},
       {55, 30},
       Vec2{55, 30}},
      {"circular ripple beyond its radius",
       "ripple",
       {{"amplitude", 0.2F}, {"frequency", 3.3F}, {"radius", 0.25F}},
       {40, 48},
       Vec2{40, 48}},
      // amount 1: everything outside the circle of 0.3 x 60 = 18 lands on its rim.
      {"circle splash of amount 1, right",
       "circle_splash",
       {{"amount", 1}},
       {75, 30},
       Vec2{58, 30}},
      {"circle splash of amount 1, corner",
       "circle_splash",
       {{"amount", 1}},
       {70, 70},
       Vec2{40 + 18 * 0.6F, 30 + 18 * 0.8F}},
      {"circle splash inside the circle", "circle_splash", {{"amount", 1}}, {45, 33}, Vec2{45, 33}},
  };
  for (const auto& c : cases) {
    const auto got = warp_of(Params::resolve(row(c.id), c.pairs), layer, c.l);
    // This has to stop the test on a mismatch, because the lines below read both values once got
    // is known to be set.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (!got) continue;
    EXPECT_NEAR((*got)[0], (*c.want)[0], 1e-3F) << c.name;
    EXPECT_NEAR((*got)[1], (*c.want)[1], 1e-3F) << c.name;
  }
}

TEST(DistortFamily, CircularRippleMovesBetweenCentreAndRadius) {
  // A check that the table's identities are not vacuous.
  const Params p =
      Params::resolve(row("ripple"), {{"amplitude", 0.2F}, {"frequency", 3.3F}, {"radius", 0.25F}});
  // The point is 7 points to the right of the centre, inside the radius of 0.25 x 60 = 15. The
  // shift runs along the line from the centre, so only x changes.
  const auto got = warp_of(p, layer, {47, 30});
  ASSERT_TRUE(got);
  EXPECT_GT(std::abs((*got)[0] - 47), 0.5F);
  EXPECT_FLOAT_EQ((*got)[1], 30);
}

TEST(DistortFamily, KaleidoscopeRoundsItsSegments) {
  // Reading the result directly needs a point inside the layer, because the kaleidoscope gives no
  // source outside it. The grid below stays within 1 to 73 across and 1 to 57 down.
  const auto at = [](float segments, Vec2 l) {
    return *warp_of(
        Params::resolve(row("kaleidoscope"), {{"segments", segments}, {"rotation", 10}}), layer, l);
  };
  int differs = 0;
  for (float y = 1; y < 60; y += 7)
    for (float x = 1; x < 80; x += 9) {
      // 2 is the range's floor; 2.4 rounds to it, 2.6 to 3.
      EXPECT_EQ(at(2.4F, {x, y}), at(2, {x, y})) << x << ", " << y;
      EXPECT_EQ(at(2.6F, {x, y}), at(3, {x, y})) << x << ", " << y;
      // The equalities above would also hold if segments had no effect; more than 20 of the 81
      // points have to tell 2 segments from 3.
      if (at(2.4F, {x, y}) != at(3, {x, y})) ++differs;
    }
  EXPECT_GT(differs, 20);
}

TEST(DistortFamily, ClearsHoleAndOutsideEvenOverContent) {
  // Opaque content over the whole work image, the layer padded by 8.
  Image image(96 + 16, 60 + 16);
  for (auto& t : image.pixels) t = {0.4F, 0.3F, 0.2F, 1};
  // At scale 1 the padding of 8 points puts the layer at texels 8 to 103 across and 8 to 67 down.
  const EffectCtx ctx = EffectCtx::padded({96, 60}, 1, 8);
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    bool clears_outside;
  };
  // Twirl and hole are marked false because they may leave content in the padding; the other
  // effects must clear it, although the input is opaque there.
  const Case cases[] = {{"kaleidoscope", {}, true},
                        {"light_tunnel", {}, true},
                        {"polar_coordinates", {}, true},
                        {"polar_coordinates", {{"inverse", 1}}, true},
                        {"twirl", {}, false},
                        {"hole", {{"radius", 0.25F}}, false}};
  for (const auto& c : cases) {
    const Params p = Params::resolve(row(c.id), c.pairs);
    const Image got = distort::cpu(image, p, ctx, {});
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const bool outside = x < 8 || y < 8 || x >= 104 || y >= 68;
        if (outside && c.clears_outside) {
          ASSERT_EQ(got.get(x, y)[3], 0) << c.id << " " << x << ", " << y;
        }
      }
    if (c.id == "hole") {
      // 0.25 x 60 = 15 points around (48, 30).
      for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
          // Measured from the texel's centre to the layer's centre, which the padding moves from
          // (48, 30) to (56, 38).
          const float r =
              std::hypot(static_cast<float>(x) + 0.5F - 56, static_cast<float>(y) + 0.5F - 38);
          // The rim is at 15. Texels between 14.5 and 16 are left unchecked, because blending at
          // the edge may give them partial alpha.
          if (r <= 14.5F) {
            ASSERT_EQ(got.get(x, y), (Texel{0, 0, 0, 0})) << x << ", " << y;
          }
          if (r >= 16 && x >= 8 && y >= 8 && x < 104 && y < 68) {
            ASSERT_GT(got.get(x, y)[3], 0.99F) << x << ", " << y;
          }
        }
    }
    if (c.id == "twirl") {
      EXPECT_GT(got.get(2, 2)[3], 0.99F) << "twirl keeps the padding's content";
    }
  }
}

TEST(DistortFamily, Padding) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  // Bulge reaches 60 points from the centre, which passes the sides by 60 - 40 = 20 and the top
  // and bottom by 60 - 30 = 30; the larger counts. Twirl's 30 points just touch the edge, so it
  // needs none. Negative amplitudes count by size, and wave takes the larger of its two: 0.2 x 60
  // = 12. In the last case the factor 4 is 0.8 / (1 - 0.8); the cap on amount keeps it from
  // growing without limit near 1.
  const Case cases[] = {
      {"bulge", {{"radius", 1}}, 30},  // 60 around x 40 of 80
      {"twirl", {{"radius", 0.5F}}, 0},
      {"ripple", {{"amplitude", -0.1F}}, 6},
      {"displace", {{"amount", 0.05F}}, 3},
      {"hole", {{"radius", 0.2F}}, 12},
      {"wave", {{"amplitudeX", 0.01F}, {"amplitudeY", -0.2F}}, 12},
      {"light_tunnel", {}, 0},
      // far = 50; e = 50 - 0.5 x 60 = 20; amount 0.95 counts as 0.8: 20 x 4.
      {"circle_splash", {{"radius", 0.5F}, {"amount", 0.95F}}, 80},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(distort::padding(Params::resolve(row(c.id), c.pairs), layer), c.want, 1e-3F)
        << c.id;
}

}  // namespace
