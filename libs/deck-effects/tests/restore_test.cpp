/*
 * Checks the restore effects on the CPU by resolving settings for a catalogue row, running them
 * over small synthetic pictures and comparing texels. Depending on the rule at stake, the expected
 * result is the untouched input, a mean worked out by hand, a chain of direct render calls, or a
 * set of quantised levels. Comparisons are exact where an effect must leave texels alone and use a
 * tolerance where arithmetic is involved. The tests share no state apart from the picture and run
 * helpers.
 */
#include "deck_effects/fx/restore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace restore = deck_effects::fx::restore;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

// Takes the path from an effect id and a few settings to a finished picture, with no additional
// images passed along.
Image run(std::string_view id, std::vector<Params::Pair> pairs, const Image& image, const EffectCtx& ctx) {
  return restore::cpu(image, Params::resolve(row(id), pairs), ctx, {});
}

// A soft-edged two-colour picture with a transparent corner.
Image picture(std::uint32_t w, std::uint32_t h) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // The ramp is three texels wide around the middle. At w = 24, columns 11, 12 and 13 get
      // about 0.17, 0.5 and 0.83, and the columns beyond are flat 0 or 1.
      const float t = std::clamp((static_cast<float>(x) - static_cast<float>(w) / 2) / 3 + 0.5F, 0.0F, 1.0F);
      const float a = x < 4 && y < 4 ? 0.0F : 0.8F;
      // Blue changes from row to row in a cycle of three, so there is fine detail even far from
      // the colour edge. The values are multiplied by alpha when stored.
      const Texel c{0.2F + 0.6F * t, 0.5F - 0.3F * t, 0.1F + 0.05F * static_cast<float>(y % 3), a};
      image.set(x, y, {c[0] * a, c[1] * a, c[2] * a, a});
    }
  return image;
}

TEST(RestoreFamily, TransparentTexelsPassThroughButForAverage) {
  Image image = picture(24, 16);
  image.set(1, 1, {0.3F, 0.1F, 0.2F, 0});  // colour under zero alpha stays as it is
  const EffectCtx ctx = EffectCtx::full(24, 16, 1);
  for (const auto& info : restore::FAMILY.effects) {
    // The mean is written to the whole frame, transparent corner included, so this effect is
    // checked separately below.
    if (info.id == "average") continue;
    const Params p = Params::resolve(info, {{"intensity", 0.7F}, {"detailAmount", 2}});
    const Image got = restore::cpu(image, p, ctx, {});
    for (std::uint32_t y = 0; y < 4; ++y)
      for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(got.get(x, y), image.get(x, y)) << info.id;
    // Without this, an effect that returned its input would satisfy the loop above.
    EXPECT_NE(got, image) << info.id << " changes the picture";
  }
  const Image mean = run("average", {}, image, ctx);
  EXPECT_GT(mean.get(0, 0)[3], 0);
}

TEST(RestoreFamily, AverageFillsTheFrameWithItsMean) {
  Image image(10, 6);
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) image.set(x, y, x < 5 ? Texel{0.5F, 0, 0, 0.5F} : Texel{0, 0, 0, 0});
  // If this texel leaked into the mean, the result would be far off; it must also survive
  // unchanged.
  image.set(0, 0, {9, 9, 9, 1});  // outside the frame below
  // The frame covers texels 1..8 by 1..4: half of it opaque-ish, half empty.
  const EffectCtx ctx{{1.2F, 0.6F, 8.5F, 5.4F}, 1};
  const Image got = run("average", {}, image, ctx);
  const auto frame = restore::pixel_frame(ctx, 10, 6);
  // The last two numbers are ends, not last texels, so columns 1..7 and rows 1..4 are inside. This
  // fits a test on texel centres: column 7 has its centre at 7.5, below 8.5, while column 8 sits
  // right on the edge and stays out.
  EXPECT_EQ(frame, (std::array<std::uint32_t, 4>{1, 1, 8, 5}));
  // Columns 1..4 hold (0.5, 0, 0, 0.5), 5..7 nothing: mean alpha 0.5 x 4 / 7.
  const float a = 0.5F * 4 / 7;
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) {
      const bool in = x >= 1 && x < 8 && y >= 1 && y < 5;
      if (in) {
        EXPECT_FLOAT_EQ(got.get(x, y)[3], a) << x << ", " << y;
        EXPECT_FLOAT_EQ(got.get(x, y)[0], a) << x << ", " << y;
      } else {
        EXPECT_EQ(got.get(x, y), image.get(x, y)) << x << ", " << y;
      }
    }
  // A frame outside the image returns the input.
  EXPECT_EQ(run("average", {}, image, EffectCtx{{12, 8, 20, 14}, 1}), image);
  // Negative edges must be clamped before they become unsigned texel positions. The empty frame
  // also leaves no texels to divide the sum by.
  EXPECT_EQ(run("average", {}, image, EffectCtx{{-8, -6, -1, -1}, 1}), image);
}

TEST(RestoreFamily, ZeroSettingsAreExactIdentities) {
  const Image image = picture(20, 12);
  const EffectCtx ctx = EffectCtx::full(20, 12, 1);
  // Equality is exact, so a zero setting may not even cause rounding. The last check shows that
  // sharpen does act once its setting is not zero.
  EXPECT_EQ(run("sharpen", {{"sharpness", 0}}, image, ctx), image);
  EXPECT_EQ(run("surface_blur", {{"radius", 0}}, image, ctx), image);
  EXPECT_EQ(run("deband", {{"intensity", 0}}, image, ctx), image);
  EXPECT_NE(run("sharpen", {{"sharpness", 1}}, image, ctx), image);
}

TEST(RestoreFamily, SmartBlurPasses) {
  const auto passes = [](float radius) {
    // Entry 2 of the settings is the number of passes, taken here at density 1.
    return restore::settings(Params::resolve(row("smart_blur"), {{"radius", radius}}), 1)[2];
  };
  EXPECT_EQ(passes(0), 1);
  EXPECT_EQ(passes(3), 2);
  EXPECT_EQ(passes(24), 6);
  const Image image = picture(20, 12);
  const EffectCtx ctx = EffectCtx::full(20, 12, 1);
  const Params p0 = Params::resolve(row("smart_blur"), {{"radius", 0}});
  const auto st = restore::settings(p0, 1);
  // Radius 0 still means one pass, so the effect is compared with one direct render and not with
  // the input.
  const Image once = restore::render(image, image, 1, st, ctx);
  EXPECT_EQ(run("smart_blur", {{"radius", 0}}, image, ctx), once);
  Image six = image;
  // Each pass reads what the previous one wrote. Feeding all six from the original image would
  // give a different chain.
  for (int i = 0; i < 6; ++i) six = restore::render(six, six, 1, restore::settings(Params::resolve(row("smart_blur"), {{"radius", 24}}), 1), ctx);
  EXPECT_EQ(run("smart_blur", {{"radius", 24}}, image, ctx), six);
}

TEST(RestoreFamily, FlatLayers) {
  Image image(40, 40);
  for (auto& t : image.pixels) t = {0.3F * 0.7F, 0.55F * 0.7F, 0.9F * 0.7F, 0.7F};
  const EffectCtx ctx = EffectCtx::full(40, 40, 1);
  const Image detail = run("frequency_separation", {{"outputMode", 1}, {"radius", 3}}, image, ctx);
  const Image comic = run("comic", {}, image, ctx);
  std::set<int> levels;
  // Staying 12 texels away from the border keeps the samples clear of edge influence.
  for (std::uint32_t y = 12; y < 28; ++y)
    for (std::uint32_t x = 12; x < 28; ++x) {
      for (int c = 0; c < 3; ++c) {
        // A flat layer has no detail, so this output is mid grey: 0.5 times the alpha 0.7, or 0.35
        // as stored.
        EXPECT_NEAR(detail.get(x, y)[c], 0.5F * 0.7F, 1e-5F);
        // Alpha is divided out before encoding, because the levels are spaced evenly in encoded
        // colour. Multiplied by 5, a level must land on a whole number.
        const float e = k::linear_to_srgb1(comic.get(x, y)[c] / 0.7F) * 5;
        EXPECT_NEAR(e, std::round(e), 1e-3F);
        levels.insert(static_cast<int>(std::round(e)));
      }
      EXPECT_FLOAT_EQ(detail.get(x, y)[3], 0.7F);
    }
  EXPECT_GE(levels.size(), 2U);
  // A ramp through all levels gives exactly six encoded values.
  Image ramp(60, 20);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 60; ++x) {
      // Equal steps in encoded grey are converted to linear, the form the images hold, so the ramp
      // visits the levels evenly.
      const float v = k::srgb_to_linear1(static_cast<float>(x) / 59);
      ramp.set(x, y, {v, v, v, 1});
    }
  const Image drawn = run("comic", {}, ramp, EffectCtx::full(60, 20, 1));
  std::set<int> seen;
  for (std::uint32_t x = 4; x < 56; ++x) {
    const float e = k::linear_to_srgb1(drawn.get(x, 10)[0]) * 5;
    // Texels between two levels are skipped rather than failed; the remaining ones must still show
    // at least five levels.
    if (std::abs(e - std::round(e)) < 1e-3F) seen.insert(static_cast<int>(std::round(e)));
  }
  EXPECT_GE(seen.size(), 5U);
  for (int level : seen) EXPECT_TRUE(level >= 0 && level <= 5) << level;
}

TEST(RestoreFamily, DebandDitherFollowsLayerPoints) {
  Image image(16, 16);
  for (auto& t : image.pixels) t = {0.4F, 0.4F, 0.4F, 1};
  const Image got = run("deband", {{"intensity", 1}}, image, EffectCtx::full(16, 16, 2));
  // Within one point the texels differ only by the smooth low image; from
  // point to point the dither jumps.
  int jumps = 0;
  // At density 2 a point covers 2 x 2 texels. From an even x and y, the diagonal neighbour lies in
  // the same point and x + 2 in the next. That makes 16 comparisons, of which more than half must
  // jump.
  for (std::uint32_t y = 4; y < 12; y += 2)
    for (std::uint32_t x = 4; x < 12; x += 2) {
      EXPECT_NEAR(got.get(x, y)[0], got.get(x + 1, y + 1)[0], 2e-4F) << x << ", " << y;
      if (std::abs(got.get(x, y)[0] - got.get(x + 2, y)[0]) > 1e-3F) ++jumps;
    }
  EXPECT_GT(jumps, 8);
}

}  // namespace
