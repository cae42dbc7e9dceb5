/*
 * Checks the shared CPU drawing code: box and Gaussian blurs, hue and saturation, glow, and the
 * small helpers for sampling, noise and coordinates on which effects are built. Pictures are tiny
 * and hold premultiplied texels, so that expected values can be worked out by hand. Exact
 * comparison is used where a result must be a copy or a true zero, and expect_texel or a tolerance
 * where rounding may enter.
 */
#include "deck_effects/cpu.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

void expect_texel(const Texel& got, const Texel& want, float tolerance, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

TEST(BoxRadii, ApproximateTheGaussian) {
  using R = std::vector<std::uint32_t>;
  // The widths are 2r + 1, and a box of width w has variance (w * w - 1) / 12. For sigma 8 the
  // radii 7, 7, 8 give 18.67 + 18.67 + 24 = 61.3, close to 64. For sigma 0.5 the target of 0.25 is
  // nearer to 0 than to the 0.67 that one radius-1 box would add.
  EXPECT_EQ(deck_effects::cpu::box_radii(3, 0), (R{0, 0, 0}));
  EXPECT_EQ(deck_effects::cpu::box_radii(3, 8), (R{7, 7, 8}));
  EXPECT_EQ(deck_effects::cpu::box_radii(3, 0.5), (R{0, 0, 0}));
}

TEST(BoxPasses, EdgesRepeatOrFadeToTransparent) {
  Image flat(13, 5);
  for (auto& t : flat.pixels) t = {0.25F, 0.5F, 0.75F, 1};
  const std::vector<std::uint32_t> radii{2, 3};
  const Image repeated = deck_effects::cpu::box_passes(flat, radii, radii, true);
  for (std::size_t i = 0; i < flat.pixels.size(); ++i) expect_texel(repeated.pixels[i], flat.pixels[i], 1e-5F, "repeat");
  const Image faded = deck_effects::cpu::box_passes(flat, radii, {}, false);
  // At the left edge part of each window lies outside and counts as transparent: a radius-2 pass
  // alone leaves 3 / 5 = 0.6 there.
  EXPECT_LT(faded.get(0, 2)[3], 0.9F);
  // The two passes reach 2 + 3 = 5 texels, so x 6 draws on 1 to 11 only and never meets an edge.
  EXPECT_NEAR(faded.get(6, 2)[3], 1.0F, 1e-5F);
  // A radius-1 pass over (0, 3, 0) with transparent edges.
  Image line(3, 1);
  line.set(1, 0, {3, 3, 3, 3});
  const std::vector<std::uint32_t> one{1};
  const Image blurred = deck_effects::cpu::box_passes(line, one, {}, false);
  // Each window of three holds the single 3, so all three texels average to 1. The empty second
  // list means that no vertical pass runs.
  for (std::uint32_t x = 0; x < 3; ++x) EXPECT_NEAR(blurred.get(x, 0)[0], 1.0F, 1e-6F) << x;
  const Image column = deck_effects::cpu::box_passes(line, {}, one, false);
  EXPECT_NEAR(column.get(1, 0)[0], 1.0F, 1e-6F);  // one row: the vertical pass averages with transparency
}

TEST(GaussianBlur, TinySigmaCopiesExactly) {
  Image image(4, 3);
  // Red climbs to 1.1 at the last texel, so an exact copy must also keep values above 1.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = {0.1F * static_cast<float>(i), 0, 0.5F, 1};
  EXPECT_EQ(deck_effects::cpu::gaussian_blur(image, false, 0.05, 0.05), image);
  EXPECT_NE(deck_effects::cpu::gaussian_blur(image, false, 2, 2), image);
}

TEST(HueSaturation, TurnsRedToCyanAndLeavesTransparentTexels) {
  Image image(2, 1);
  image.set(0, 0, {1, 0, 0, 1});
  // Here a transparent texel keeps its colour unchanged, unlike in the colour family, where it is
  // cleared to zeros.
  image.set(1, 0, {0.2F, 0.2F, 0.2F, 0});
  const auto p = Params::resolve(row("hue_saturation"), {{"hue", 180}});
  const Image out = deck_effects::cpu::hue_saturation(image, p);
  expect_texel(out.get(0, 0), {0, 1, 1, 1}, 1e-5F, "red at hue 180");
  EXPECT_EQ(out.get(1, 0), image.get(1, 0));
  // A half-covered texel keeps its alpha.
  Image half(1, 1);
  // Premultiplied 0.5 at alpha 0.5 is full straight red. It turns to cyan (0, 1, 1) and is
  // multiplied by alpha again, which gives 0.5 in green and blue.
  half.set(0, 0, {0.5F, 0, 0, 0.5F});
  expect_texel(deck_effects::cpu::hue_saturation(half, p).get(0, 0), {0, 0.5F, 0.5F, 0.5F}, 1e-5F, "half");
}

TEST(Hsl, ConversionsRoundTrip) {
  // The last colour is a grey, which has no saturation and so no meaningful hue, yet must still
  // come back unchanged.
  const std::array<float, 3> colours[] = {{1, 0, 0}, {0.2F, 0.6F, 0.4F}, {0.9F, 0.9F, 0.1F}, {0.3F, 0.3F, 0.3F}};
  for (const auto& c : colours) {
    const auto hsl = deck_effects::cpu::rgb_to_hsl(c[0], c[1], c[2]);
    const auto back = deck_effects::cpu::hsl_to_rgb(hsl[0], hsl[1], hsl[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], c[i], 1e-5F) << c[0] << "," << c[1] << "," << c[2];
  }
  // Raising and lowering are not mirror images: -0.5 halves the saturation, while +0.5 adds only
  // 0.125. Lightness at +0.5 goes half of the way from 0.5 to 1.
  EXPECT_FLOAT_EQ(deck_effects::cpu::adjust_sat(0.5F, 0.5F), 0.625F);
  EXPECT_FLOAT_EQ(deck_effects::cpu::adjust_sat(0.5F, -0.5F), 0.25F);
  EXPECT_FLOAT_EQ(deck_effects::cpu::adjust_light(0.5F, 0.5F), 0.75F);
  EXPECT_FLOAT_EQ(deck_effects::cpu::adjust_light(0.5F, -0.5F), 0.25F);
}

TEST(Glow, BrightPassThresholds) {
  // Threshold 100 without basedOnAlpha: only straight channels above 0.9389 glow.
  Image image(21, 21);
  image.set(10, 10, {0.93F, 0.95F, 0.5F, 1});
  const auto p = Params::resolve(row("glow"), {{"threshold", 100}, {"radius", 2}});
  const Image out = deck_effects::cpu::glow(image, p, 1);
  // The neighbour was transparent, so whatever it holds came from the glow. Of the three channels
  // only green, at 0.95, is above the cutoff; 0.93 falls just short.
  const Texel near = out.get(11, 10);
  EXPECT_EQ(near[0], 0.0F);
  EXPECT_GT(near[1], 0.0F);
  EXPECT_EQ(near[2], 0.0F);
  // basedOnAlpha with threshold 60: alpha 0.6 is dropped.
  Image faint(21, 21);
  faint.set(10, 10, {0.6F, 0.6F, 0.6F, 0.6F});
  // The threshold is not authored here, so the row's default applies.
  const auto q = Params::resolve(row("glow"), {{"basedOnAlpha", 1}, {"radius", 2}});
  EXPECT_EQ(deck_effects::cpu::glow(faint, q, 1).get(12, 10), (Texel{0, 0, 0, 0}));
}

TEST(Kernels, HelpersAsDefined) {
  EXPECT_EQ(k::smoothstep(0.2F, 0.8F, 0.1F), 0.0F);
  EXPECT_EQ(k::smoothstep(0.2F, 0.8F, 0.9F), 1.0F);
  EXPECT_FLOAT_EQ(k::smoothstep(0.2F, 0.8F, 0.5F), 0.5F);
  // Zero alpha gives black, which avoids a division by zero.
  EXPECT_EQ(k::unpremul({0.2F, 0.2F, 0.2F, 0}), (std::array<float, 3>{0, 0, 0}));
  EXPECT_FLOAT_EQ(k::srgb_to_linear1(0.04045F), 0.04045F / 12.92F);
  EXPECT_FLOAT_EQ(k::srgb_to_linear1(1), 1);
  EXPECT_FLOAT_EQ(deck_effects::cpu::luminance(1, 1, 1), 1);

  Image image(2, 2);
  image.set(0, 0, {0.4F, 0.2F, 0.1F, 0.8F});
  image.set(1, 0, {1, 1, 1, 1});
  // Texel centres lie at half coordinates, so this position returns the texel unblended. At x 0
  // the sample is half texel and half transparent outside; at x -0.5 it is entirely outside.
  EXPECT_EQ(k::sample(image, {0.5F, 0.5F}), image.get(0, 0));
  expect_texel(k::sample(image, {0, 0.5F}), k::scale(image.get(0, 0), 0.5F), 1e-7F, "left edge");
  EXPECT_EQ(k::sample(image, {-0.5F, 0.5F}), (Texel{0, 0, 0, 0}));

  EXPECT_EQ(k::hash2({3, -7}, 42), k::hash2({3, -7}, 42));
  EXPECT_NE(k::hash2({3, -7}, 42), k::hash2({3, -7}, 43));
  const float h = k::hash2({123, 456}, 9);
  EXPECT_GE(h, 0.0F);
  EXPECT_LT(h, 1.0F);
  // No octaves sum to 0, and a single octave is plain value noise with the same seed. At whole
  // coordinates value noise is the hash itself, as there is nothing to interpolate.
  EXPECT_EQ(k::fbm({1.3F, 2.7F}, 5, 0, 0.5F), 0.0F);
  EXPECT_FLOAT_EQ(k::fbm({1.3F, 2.7F}, 5, 1, 0.5F), k::value_noise({1.3F, 2.7F}, 5));
  EXPECT_FLOAT_EQ(k::value_noise({4, 5}, 3), k::hash2({4, 5}, 3));

  const auto ctx = deck_effects::gpu::EffectCtx::padded({100, 50}, 2, 10);
  // The padding of 10 points becomes 20 texels at scale 2, and the layer ends at 20 + 100 * 2 =
  // 220 and 20 + 50 * 2 = 120.
  EXPECT_EQ(ctx.rect, (std::array<float, 4>{20, 20, 220, 120}));
  EXPECT_EQ(ctx.layer_size(), (std::array<float, 2>{100, 50}));
  const std::array<float, 2> q{12.5F, 7.25F};
  EXPECT_EQ(ctx.to_layer(ctx.to_texel(q)), q);
  // The centre of texel 20 is at 20.5, which is (20.5 - 20) / 2 = 0.25 points into the layer.
  EXPECT_EQ(k::layer_pos(ctx, 20, 20), (std::array<float, 2>{0.25F, 0.25F}));

  Image straight(2, 1);
  straight.set(0, 0, {0.25F, 0.5F, 0, 0.5F});
  straight.map_straight([](std::array<float, 3> c) { return std::array<float, 3>{c[1], c[0], 1}; });
  // The function sees the straight colour (0.5, 1, 0) and returns (1, 0.5, 1), which alpha 0.5
  // scales to (0.5, 0.25, 0.5).
  EXPECT_EQ(straight.get(0, 0), (Texel{0.5F, 0.25F, 0.5F, 0.5F}));
  // The function would give this texel blue, but with alpha 0 it stays empty.
  EXPECT_EQ(straight.get(1, 0), (Texel{0, 0, 0, 0}));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
  const Image filled = k::per_pixel(Image(2, 2), [&](std::uint32_t x, std::uint32_t y) {
    order.emplace_back(x, y);
    return Texel{static_cast<float>(x), static_cast<float>(y), 0, 1};
  });
  // Texels are visited row by row, which matters to callbacks that keep state, like this one.
  EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  EXPECT_EQ(filled.get(1, 0), (Texel{1, 0, 0, 1}));
  EXPECT_TRUE(k::per_pixel(Image(0, 3), [](std::uint32_t, std::uint32_t) { return Texel{}; }).pixels.empty());
}

}  // namespace
