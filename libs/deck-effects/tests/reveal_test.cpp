#include "deck_effects/fx/reveal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_effects/padding.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace reveal = deck_effects::fx::reveal;
using deck_effects_test::row;
using deck_effects_test::max_difference;

Image run_reveal(std::string_view id, std::vector<Params::Pair> pairs, const Image& image,
          float density = 1) {
  return reveal::cpu(image, Params::resolve(row(id), pairs),
                     EffectCtx::full(image.width, image.height, density), {});
}

// Opaque, with a colour ramp so that moved texels show.
Image picture(std::uint32_t w, std::uint32_t h) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      image.set(x, y,
                {static_cast<float>(x) / static_cast<float>(w),
                 static_cast<float>(y) / static_cast<float>(h), 0.5F, 1});
  return image;
}

float total_alpha(const Image& image) {
  float sum = 0;
  for (const auto& t : image.pixels) sum += t[3];
  return sum;
}

TEST(Reveal, ProgressEndsShowAndHideEverything) {
  const Image image = picture(40, 30);
  struct Case {
    std::string name;
    std::string_view id;
    std::vector<Params::Pair> shown;
    std::vector<Params::Pair> hidden;
  };
  const Case cases[] = {
      {"linear wipe", "linear_wipe", {{"completion", 0}}, {{"completion", 1}}},
      {"linear wipe at an angle",
       "linear_wipe",
       {{"completion", 0}, {"angle", 125}},
       {{"completion", 1}, {"angle", 125}}},
      {"linear wipe without feather",
       "linear_wipe",
       {{"completion", 0}, {"feather", 0}},
       {{"completion", 1}, {"feather", 0}}},
      {"iris wipe", "iris_wipe", {{"completion", 0}}, {{"completion", 1}}},
      // Centred outside the layer: measured to the farthest corner, so still all shown.
      {"iris wipe centred outside",
       "iris_wipe",
       {{"completion", 0}, {"centerX", -0.8F}, {"centerY", 1.9F}},
       {{"completion", 1}, {"centerX", -0.8F}, {"centerY", 1.9F}}},
      {"radial wipe", "radial_wipe", {{"completion", 0}}, {{"completion", 1}}},
      {"scatter", "scatter", {{"amount", 0}}, {{"amount", 1}}},
      {"scattered far",
       "scatter",
       {{"amount", 0}, {"distance", 900}, {"seed", 7}},
       {{"amount", 1}, {"distance", 900}, {"seed", 7}}},
      {"transporter", "transporter", {{"amount", 0}}, {{"amount", 1}}},
      {"transporter with a phase",
       "transporter",
       {{"amount", 0}, {"phase", 3.4F}},
       {{"amount", 1}, {"phase", 3.4F}}},
  };
  for (const auto& c : cases) {
    EXPECT_LE(max_difference(run_reveal(c.id, c.shown, image), image), 1e-6F) << c.name << " at 0";
    EXPECT_EQ(total_alpha(run_reveal(c.id, c.hidden, image)), 0.0F) << c.name << " at 1";
  }
  EXPECT_EQ(run_reveal("liquid_metal", {{"amount", 0}, {"ripple", 0}}, image), image);
  EXPECT_GT(max_difference(run_reveal("liquid_metal", {{"amount", 0}, {"ripple", 6}}, image), image),
            0.01F)
      << "the ripple displaces the layer even at amount 0";
  EXPECT_GT(max_difference(run_reveal("liquid_metal", {{"amount", 1}, {"ripple", 0}}, image), image),
            0.05F);
}

TEST(Reveal, InBetweenStates) {
  const Image image = picture(40, 40);
  // Radial wipe at 0.25 hides the quarter from nine to twelve o'clock.
  const Image radial = run_reveal("radial_wipe", {{"completion", 0.25F}}, image);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      if (x == 19 || x == 20 || y == 19 || y == 20) continue;  // the anti-aliased edges
      const bool hidden = x < 20 && y < 20;
      EXPECT_EQ(radial.get(x, y)[3], hidden ? 0.0F : 1.0F) << x << "," << y;
    }
  // Linear wipe with feather 0 keeps an edge 0.001 points wide: one texel
  // partly covered, the rest shown or hidden.
  const Image wipe = run_reveal("linear_wipe", {{"completion", 0.45F}, {"feather", 0}}, picture(10, 4));
  for (std::uint32_t x = 0; x < 10; ++x) {
    const float a = wipe.get(x, 1)[3];
    EXPECT_TRUE(std::isfinite(a)) << x;
    if (x < 4) {
      EXPECT_EQ(a, 0.0F) << x;
    }
    if (x > 4) {
      EXPECT_EQ(a, 1.0F) << x;
    }
    if (x == 4) {
      EXPECT_GT(a, 0.1F);
      EXPECT_LT(a, 0.9F);
    }
  }
  // The iris at one half: the centre shown, the corners hidden.
  const Image iris = run_reveal("iris_wipe", {{"completion", 0.5F}, {"feather", 0}}, image);
  EXPECT_EQ(iris.get(20, 20)[3], 1.0F);
  EXPECT_EQ(iris.get(0, 0)[3], 0.0F);
  // The scatter moves texels away but keeps some of the layer halfway.
  const float half = total_alpha(run_reveal("scatter", {{"amount", 0.5F}, {"distance", 20}}, image));
  EXPECT_GT(half, 10.0F);
  EXPECT_LT(half, 1500.0F);
}

TEST(Reveal, RoundCorners) {
  const Image square = picture(40, 40);
  // A radius past half the side is clamped to it: the square becomes a circle.
  const Image circle = run_reveal("round_corners", {{"radius", 400}}, square);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5F - 20, static_cast<float>(y) + 0.5F - 20);
      if (d < 19) {
        EXPECT_EQ(circle.get(x, y)[3], 1.0F) << x << "," << y;
      }
      if (d > 21) {
        EXPECT_EQ(circle.get(x, y)[3], 0.0F) << x << "," << y;
      }
    }
  // "ellipse" ignores the radius.
  EXPECT_EQ(run_reveal("round_corners", {{"shape", 1}, {"radius", 0}}, picture(60, 30)),
            run_reveal("round_corners", {{"shape", 1}, {"radius", 300}}, picture(60, 30)));
  // Radius 0 keeps the rectangle whole; radius 10 cuts the corner texel.
  EXPECT_EQ(run_reveal("round_corners", {{"radius", 0}}, square), square);
  const Image rounded = run_reveal("round_corners", {{"radius", 10}}, square);
  EXPECT_EQ(rounded.get(0, 0)[3], 0.0F);
  EXPECT_EQ(rounded.get(20, 0)[3], 1.0F);
  // Signed distances: negative inside, zero on the inscribed ellipse.
  EXPECT_NEAR(reveal::mask_distance({20, 0.5F}, {40, 40}, false, 10), -0.5F, 1e-5F);
  EXPECT_NEAR(reveal::mask_distance({20, 10}, {40, 20}, true, 0), -10.0F, 1e-5F);
  EXPECT_NEAR(reveal::mask_distance({40, 10}, {40, 20}, true, 0), 0.0F, 1e-4F);
}

TEST(Reveal, RadialCoverage) {
  struct Case {
    std::string name;
    deck_effects::cpu::Vec2 at;
    float completion;
    float want;
  };
  const Case cases[] = {
      {"nothing hidden", {5, 5}, 0, 1},
      {"all hidden", {35, 35}, 1, 0},
      {"half: right side shown", {35, 20}, 0.5F, 1},
      {"half: left side hidden", {5, 20}, 0.5F, 0},
      {"a quarter: lower left shown", {10, 30}, 0.25F, 1},
      {"a quarter: upper left hidden", {10, 10}, 0.25F, 0},
      {"three quarters: upper right shown", {30, 10}, 0.75F, 1},
      {"three quarters: lower right hidden", {30, 30}, 0.75F, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(reveal::radial_coverage(c.at, {40, 40}, 1, c.completion), c.want, 1e-5F) << c.name;
}

TEST(Reveal, KindsAndPadding) {
  const std::string_view ids[] = {"linear_wipe",  "iris_wipe",     "scatter",    "transporter",
                                  "liquid_metal", "round_corners", "radial_wipe"};
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(reveal::kind(row(ids[i])), i) << ids[i];
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  const Case cases[] = {
      {"liquid_metal", {{"ripple", 7}}, 7},
      {"scatter", {{"distance", 100}, {"amount", 0.25F}}, 12.5F},
      {"scatter", {{"distance", 100}, {"amount", 0}}, 0},
      {"linear_wipe", {}, 0},
      {"round_corners", {{"radius", 50}}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reveal::padding(Params::resolve(row(c.id), c.pairs), {10, 10}), c.want) << c.id;
  EXPECT_EQ(deck_effects::padding_for_layer(
                Params::resolve(row("scatter"), {{"distance", 100}, {"amount", 0.25F}}), {10, 10}),
            13);
}

TEST(RevealDeathTest, UnknownMember) { EXPECT_DEATH(reveal::kind(row("sepia")), "reveal"); }

}  // namespace
