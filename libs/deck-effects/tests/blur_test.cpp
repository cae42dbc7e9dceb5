#include "deck_effects/fx/blur.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "deck_effects/padding.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace blur = deck_effects::fx::blur;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

// Opaque, with colour ramps across both axes so that moved texels show.
Image blur_picture(std::uint32_t w, std::uint32_t h) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      image.set(x, y,
                {static_cast<float>(x) / static_cast<float>(w), static_cast<float>(y) / static_cast<float>(h),
                 static_cast<float>((x * 7 + y * 3) % 11) / 11.0F, 1});
  return image;
}

Image run(std::string_view id, std::vector<Params::Pair> pairs, const Image& image, const EffectCtx& ctx) {
  return blur::cpu(image, Params::resolve(row(id), pairs), ctx, {});
}

TEST(BlurFamily, ZeroAmountsAreIdentities) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
  };
  const Case cases[] = {
      {"box_blur", {{"radius", 0}}},
      {"motion_blur", {{"distance", 0}, {"angle", 30}}},
      {"zoom_blur", {{"amount", 0}, {"centerX", 0.2F}}},
      {"unsharp_mask", {{"amount", 0}, {"radius", 5}}},
      {"gloom", {{"intensity", 0}, {"radius", 5}}},
  };
  const Image image = blur_picture(24, 16);
  for (const auto& c : cases) {
    for (float density : {1.0F, 2.0F}) {
      const Image got = run(c.id, c.pairs, image, EffectCtx::full(24, 16, density));
      EXPECT_EQ(got, image) << c.id << " at density " << density;
    }
    // Away from zero every case changes the picture: the table is not vacuous.
    std::vector<Params::Pair> on = {{c.pairs[0].first, 3}};
    EXPECT_NE(run(c.id, on, image, EffectCtx::full(24, 16, 1)), image) << c.id;
  }
}

TEST(BlurFamily, ZoomKeepsTheCentreTexel) {
  const Image image = blur_picture(21, 21);
  const Image got = run("zoom_blur", {{"amount", 0.6F}}, image, EffectCtx::full(21, 21, 1));
  EXPECT_EQ(got.get(10, 10), image.get(10, 10));
  EXPECT_NE(got.get(2, 3), image.get(2, 3));
}

TEST(BlurFamily, FixedSpinTakesThreeSamplesAndKeepsThePadding) {
  const float pad = 3;
  const EffectCtx ctx = EffectCtx::padded({20, 14}, 1, pad);
  Image image = blur_picture(26, 20);
  image.set(0, 0, {0.3F, 0.2F, 0.1F, 0.5F});
  const Image got = run("spin_blur", {{"sampleCount", 3}, {"angle", 15}}, image, ctx);
  const float c[] = {10, 7};  // the centre in layer points
  const auto& r = ctx.rect;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const auto l = k::layer_pos(ctx, x, y);
      if (l[0] < 0 || l[1] < 0 || l[0] >= 20 || l[1] >= 14) {
        EXPECT_EQ(got.get(x, y), image.get(x, y)) << x << ", " << y;
        continue;
      }
      Texel want{0, 0, 0, 0};
      for (float degrees : {-7.5F, 0.0F, 7.5F}) {
        const auto q = k::rotate2({l[0] - c[0], l[1] - c[1]}, degrees * std::numbers::pi_v<float> / 180);
        auto t = ctx.to_texel({c[0] + q[0], c[1] + q[1]});
        t[0] = std::clamp(t[0], r[0] + 0.5F, r[2] - 0.5F);
        t[1] = std::clamp(t[1], r[1] + 0.5F, r[3] - 0.5F);
        want = k::add(want, k::scale(k::sample(image, t), 1.0F / 3));
      }
      for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got.get(x, y)[ch], want[ch], 1e-5F) << x << ", " << y;
    }
  EXPECT_EQ(blur::padding(Params::resolve(row("spin_blur"), {{"sampleCount", 3}}), {20, 14}), 0);
}

TEST(BlurFamily, FixedSpinRoundsHalfCountsAwayFromZero) {
  const EffectCtx ctx = EffectCtx::full(20, 14, 1);
  const Image image = blur_picture(20, 14);
  const Image half = run("spin_blur", {{"sampleCount", 4.5F}, {"angle", 40}}, image, ctx);
  EXPECT_EQ(half, run("spin_blur", {{"sampleCount", 5}, {"angle", 40}}, image, ctx));
  EXPECT_NE(half, run("spin_blur", {{"sampleCount", 4}, {"angle", 40}}, image, ctx));
}

TEST(BlurFamily, LensHighlightsWeighWhiteSeventeenTimesBlack) {
  const Texel white{1, 1, 1, 1};
  const Texel black{0, 0, 0, 1};
  EXPECT_FLOAT_EQ(blur::lens_weight(2, white), 17 * blur::lens_weight(2, black));
  EXPECT_FLOAT_EQ(blur::lens_weight(0, white), blur::lens_weight(0, black));
  // Half white, half black: the disc blur averages the edge to about half
  // grey, the lens blur with highlights 2 lifts it to about 17 / 18.
  Image image(40, 40);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) image.set(x, y, x >= 20 ? white : black);
  const EffectCtx ctx = EffectCtx::full(40, 40, 1);
  const Image disc = run("disc_blur", {{"radius", 10}}, image, ctx);
  const Image lens = run("lens_blur", {{"radius", 10}, {"highlights", 2}}, image, ctx);
  EXPECT_NEAR(disc.get(20, 20)[0], 0.5F, 0.06F);
  EXPECT_NEAR(lens.get(20, 20)[0], 17.0F / 18, 0.03F);
  EXPECT_FLOAT_EQ(lens.get(20, 20)[3], 1);
}

TEST(BlurFamily, HighPassOfAFlatColourIsMidGreyAtItsAlpha) {
  Image image(40, 40);
  for (auto& t : image.pixels) t = {0.3F * 0.6F, 0.1F * 0.6F, 0.8F * 0.6F, 0.6F};
  const Image got = run("high_pass", {{"radius", 4}, {"amount", 2}}, image, EffectCtx::full(40, 40, 1));
  const float grey = k::srgb_to_linear1(0.5F) * 0.6F;
  for (std::uint32_t y = 12; y < 28; ++y)
    for (std::uint32_t x = 12; x < 28; ++x) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.get(x, y)[c], grey, 1e-5F) << x << ", " << y;
      EXPECT_FLOAT_EQ(got.get(x, y)[3], 0.6F);
    }
}

TEST(BlurFamily, ATinySigmaSkipsTheBlur) {
  const Image image = blur_picture(24, 16);
  const EffectCtx ctx = EffectCtx::full(24, 16, 1);
  // sigma = 0.5 x 0.1 = 0.05 texels: the mix combines the input with itself.
  EXPECT_EQ(run("unsharp_mask", {{"radius", 0.1F}, {"amount", 3}}, image, ctx), image);
  EXPECT_EQ(run("gloom", {{"radius", 0.1F}, {"intensity", 1}}, image, ctx), image);
  EXPECT_NE(run("unsharp_mask", {{"radius", 3}, {"amount", 3}}, image, ctx), image);
}

TEST(BlurFamily, TiltShiftIsSharpInItsBandAndBlurredOutside) {
  Image image(40, 40);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) image.set(x, y, (x + y) % 2 ? Texel{1, 1, 1, 1} : Texel{0, 0, 0, 1});
  const Image got = run("tilt_shift", {{"blur", 6}, {"focusWidth", 0.2F}, {"falloff", 0.1F}}, image,
                        EffectCtx::full(40, 40, 1));
  EXPECT_EQ(got.get(20, 20), image.get(20, 20));  // inside the band
  EXPECT_NEAR(got.get(20, 4)[0], 0.5F, 0.05F);    // far outside it
}

TEST(BlurFamily, Paddings) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  const Case cases[] = {
      {"box_blur", {{"radius", 7}}, 7},
      {"motion_blur", {{"distance", 10}}, 6},
      {"zoom_blur", {{"amount", 0.5F}}, 50},
      {"zoom_blur", {{"amount", 1}, {"centerX", 0}, {"centerY", 0}}, 400},
      {"spin_blur", {{"angle", 90}}, std::hypot(50.0F, 30.0F) * std::numbers::pi_v<float> / 4},
      {"spin_blur", {{"angle", 15}, {"sampleCount", 5}}, 0},
      {"tilt_shift", {{"blur", 10}}, 15},
      {"focus", {{"blur", 4}}, 6},
      {"bloom", {{"radius", 4}}, 6},
      {"lens_blur", {{"radius", 5}}, 6},
      {"disc_blur", {{"radius", 5}}, 6},
      {"unsharp_mask", {{"radius", 9}}, 0},
      {"high_pass", {{"radius", 9}}, 0},
      {"gloom", {{"radius", 9}}, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(blur::padding(Params::resolve(row(c.id), c.pairs), {100, 60}), c.want, 1e-3F) << c.id;
}

}  // namespace
