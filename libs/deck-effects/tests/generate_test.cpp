#include "deck_effects/fx/generate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace generate = deck_effects::fx::generate;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

// A layer of 64 x 48 points padded by 4, half its texels transparent, the
// padding holding content of its own.
Image mixed() {
  Image image(72, 56);
  for (std::uint32_t y = 0; y < 56; ++y)
    for (std::uint32_t x = 0; x < 72; ++x) {
      const float a = (x / 6 + y / 6) % 2 == 0 ? 1.0F : 0.0F;
      const float v = 0.2F + 0.6F * static_cast<float>(x) / 72;
      image.set(x, y, {v * a, 0.4F * a, (1 - v) * a, a});
    }
  return image;
}
const EffectCtx ctx = EffectCtx::padded({64, 48}, 1, 4);

bool outside(std::uint32_t x, std::uint32_t y) { return x < 4 || y < 4 || x >= 68 || y >= 52; }

TEST(GenerateFamily, OnlyGrainTouchesTheOutside) {
  const Image image = mixed();
  for (const auto& info : generate::FAMILY.effects) {
    const Params p = Params::resolve(info, {{"mode", 2}, {"opacity", 1}, {"kind", 3}});
    const Image got = generate::cpu(image, p, ctx, {});
    int changed_outside = 0;
    int changed_inside = 0;
    for (std::uint32_t y = 0; y < 56; ++y)
      for (std::uint32_t x = 0; x < 72; ++x) {
        const bool same = got.get(x, y) == image.get(x, y);
        if (!same) ++(outside(x, y) ? changed_outside : changed_inside);
      }
    EXPECT_GT(changed_inside, 50) << info.id;
    if (info.id == "grain") {
      EXPECT_GT(changed_outside, 50) << info.id;
    } else {
      EXPECT_EQ(changed_outside, 0) << info.id;
    }
  }
}

TEST(GenerateFamily, GrainKeepsAlphaAndTransparency) {
  const Image image = mixed();
  for (float mono : {0.0F, 1.0F}) {
    const Image got = generate::cpu(
        image, Params::resolve(row("grain"), {{"intensity", 0.8F}, {"monochrome", mono}}), ctx, {});
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      ASSERT_EQ(got.pixels[i][3], image.pixels[i][3]) << i;
      if (image.pixels[i][3] == 0) {
        ASSERT_EQ(got.pixels[i], image.pixels[i]) << i;
      }
    }
  }
}

TEST(GenerateFamily, FillInsideKeepsTransparency) {
  const Image image = mixed();
  const Image inside =
      generate::cpu(image, Params::resolve(row("fill"), {{"mode", 1}, {"opacity", 0.7F}}), ctx, {});
  const Image over =
      generate::cpu(image, Params::resolve(row("fill"), {{"mode", 0}, {"opacity", 0.7F}}), ctx, {});
  for (std::uint32_t y = 4; y < 52; ++y)
    for (std::uint32_t x = 4; x < 68; ++x) {
      if (image.get(x, y)[3] != 0) continue;
      ASSERT_EQ(inside.get(x, y), (Texel{0, 0, 0, 0})) << x << ", " << y;
      ASSERT_NEAR(over.get(x, y)[3], 0.7F, 1e-6F) << x << ", " << y;
    }
  // A pattern fill without its image leaves the layer as it is.
  EXPECT_EQ(generate::cpu(image, Params::resolve(row("fill"), {{"fillStyle", 3}}), ctx, {}), image);
}

TEST(GenerateFamily, DefaultCheckerboardMovesSquaresHalfway) {
  Image image(64, 64);
  for (auto& t : image.pixels) t = {0.2F, 0.1F, 0.05F, 1};
  const Image got =
      generate::cpu(image, Params::defaults(row("checkerboard")), EffectCtx::full(64, 64, 1), {});
  const std::array<float, 3> second = k::srgb_to_linear({0.28F, 0.28F, 0.30F});
  // Square centres: (0, 0) is the centre of a first-colour (white) square;
  // squares are 16 points wide.
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      const std::uint32_t cx = x * 16 + (x == 0 ? 2 : 0);
      const std::uint32_t cy = y * 16 + (y == 0 ? 2 : 0);
      const bool first = (x + y) % 2 == 0;
      const Texel t = got.get(cx, cy);
      const std::array<float, 3> towards = first ? std::array<float, 3>{1, 1, 1} : second;
      const std::array<float, 3> s{0.2F, 0.1F, 0.05F};
      for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(t[c], (s[c] + towards[c]) / 2, 1e-5F) << x << ", " << y;
      EXPECT_EQ(t[3], 1);
    }
}

TEST(GenerateFamily, StripesAndGradientsRunTheirWay) {
  Image image(64, 48);
  for (auto& t : image.pixels) t = {0, 0, 0, 1};
  const EffectCtx full = EffectCtx::full(64, 48, 1);
  const auto column_constant = [](const Image& im) {
    for (std::uint32_t y = 1; y < im.height; ++y)
      for (std::uint32_t x = 0; x < im.width; ++x)
        if (im.get(x, y) != im.get(x, 0)) return false;
    return true;
  };
  const auto row_constant = [](const Image& im) {
    for (std::uint32_t y = 0; y < im.height; ++y)
      for (std::uint32_t x = 1; x < im.width; ++x)
        if (std::abs(im.get(x, y)[0] - im.get(0, y)[0]) > 1e-4F)
          return false;  // cos 90° is not exactly 0
    return true;
  };
  const Image vertical =
      generate::cpu(image, Params::resolve(row("stripes"), {{"angle", 0}}), full, {});
  const Image horizontal =
      generate::cpu(image, Params::resolve(row("stripes"), {{"angle", 90}}), full, {});
  EXPECT_TRUE(column_constant(vertical));
  EXPECT_FALSE(row_constant(vertical));
  EXPECT_TRUE(row_constant(horizontal));
  EXPECT_FALSE(column_constant(horizontal));

  const Params p = Params::resolve(row("linear_gradient"), {{"angle", 0}, {"mode", 2}});
  const Image gradient = generate::cpu(image, p, full, {});
  EXPECT_TRUE(column_constant(gradient));
  const std::array<float, 3> start = k::srgb_to_linear({1, 0.36F, 0.42F});
  const std::array<float, 3> end = k::srgb_to_linear({0.27F, 0.36F, 1});
  // The middle of the layer lies between texels 31 and 32: their mean is the
  // exact midpoint mix; the left end nears the start colour.
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR((gradient.get(31, 5)[c] + gradient.get(32, 5)[c]) / 2, (start[c] + end[c]) / 2,
                1e-5F)
        << c;
    EXPECT_NEAR(gradient.get(0, 5)[c], k::mixf(start[c], end[c], 0.5F / 64), 1e-5F) << c;
  }
  const Image outer = generate::cpu(
      image, Params::resolve(row("radial_gradient"), {{"radius", 0}, {"mode", 2}}), full, {});
  const std::array<float, 3> outer_colour = k::srgb_to_linear({0.85F, 0.2F, 0.45F});
  for (const auto& t : outer.pixels)
    for (std::size_t c = 0; c < 3; ++c) ASSERT_NEAR(t[c], outer_colour[c], 1e-6F);
}

TEST(GenerateFamily, NoiseMaskLightAtOneIsTransparent) {
  // The extended checkerboard field gives t = 1 or 0 per cell.
  Image image(40, 40);
  for (auto& t : image.pixels) t = {0.5F, 0.4F, 0.3F, 1};
  const Params p = Params::resolve(row("noise"), {{"kind", 12}, {"inputMode", 0}, {"mask", 2}});
  const Image got = generate::cpu(image, p, EffectCtx::full(40, 40, 1), {});
  int clear = 0;
  int kept = 0;
  for (const auto& t : got.pixels) {
    if (t == Texel{0, 0, 0, 0}) ++clear;
    if (t == Texel{0.5F, 0.4F, 0.3F, 1}) ++kept;
  }
  EXPECT_GT(clear, 500);
  EXPECT_EQ(clear + kept, 1600);
}

TEST(GenerateFamily, BaseFieldDriftsOneLatticeUnit) {
  // scale 2 on a layer of 64 x 32: one lattice unit is 16 points across.
  Image image(64, 32);
  for (auto& t : image.pixels) t = {0.3F, 0.3F, 0.3F, 1};
  const EffectCtx full = EffectCtx::full(64, 32, 1);
  Params p = Params::resolve(row("base_field"), {{"scale", 2},
                                                 {"driftX", 0.05F},
                                                 {"driftY", 0},
                                                 {"morph", 0},
                                                 {"horizon", 0.3F},
                                                 {"whiteGreen", 0.5F}});
  const Image still = generate::cpu(image, p, full, {});
  p.time = 20;
  const Image moved = generate::cpu(image, p, full, {});
  int mismatched = 0;
  int white = 0;
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x + 16 < 64; ++x) {
      if (moved.get(x, y) != still.get(x + 16, y)) ++mismatched;
      if (moved.get(x, y)[1] > 0.1F) ++white;
      const Texel t = moved.get(x, y);
      ASSERT_TRUE(t == (Texel{0, 0, 0, 1}) || t[0] == 1) << "only the black or the white colour";
    }
  EXPECT_LE(mismatched, 8) << "rounding at the threshold aside";
  EXPECT_GT(white, 50);
  EXPECT_LT(white, 32 * 48 - 50);
  EXPECT_NE(moved, still);
}

}  // namespace
