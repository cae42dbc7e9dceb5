/*
 * Runs the colour effects' CPU operation on small pictures and compares the results with values
 * worked out by hand. Texels are premultiplied, so most checks pass through straight() to compare
 * colours without their alpha. run_color resolves the authored pairs over the row's defaults, and
 * color_swatches supplies the shared input, whose texel 0 is transparent and is therefore left out
 * of the colour comparisons. Two tests go lower and call kind and threshold directly.
 */
#include "deck_effects/fx/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace color = deck_effects::fx::color;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

// The context covers the whole image at scale 1, so there is no padding and one texel is one
// point.
Image run_color(std::string_view id, std::vector<Params::Pair> pairs, const Image& image) {
  return color::cpu(image, Params::resolve(row(id), pairs), EffectCtx::full(image.width, image.height, 1), {});
}

// Straight colours from a grid over [0, 1]^3 at alpha 0.6, plus a
// transparent texel holding colour and an opaque one.
Image color_swatches() {
  Image image(6, 6);
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 6; ++x) {
      const float a = 0.6F;
      // Blue mixes both coordinates so that it does not simply follow red or green: at x 4, y 3 it
      // is (4 + 6) % 6 / 5 = 0.8.
      const Texel c{static_cast<float>(x) / 5, static_cast<float>(y) / 5, static_cast<float>((x + 2 * y) % 6) / 5, a};
      image.set(x, y, {c[0] * a, c[1] * a, c[2] * a, a});
    }
  // Colour under zero alpha is not a valid premultiplied texel; it is there to show that effects
  // clear it.
  image.set(0, 0, {0.3F, 0.2F, 0.1F, 0});
  image.set(5, 5, {0.8F, 0.4F, 0.2F, 1});
  return image;
}

std::array<float, 3> straight(const Texel& t) { return k::unpremul(t); }

TEST(ColorFamily, TransparentTexelsBecomeZerosAndAlphaStays) {
  const Image image = color_swatches();
  // One list of pairs serves the whole family, because resolve ignores keys that an effect does
  // not have.
  for (const auto& info : color::FAMILY.effects) {
    // Non-default settings where the defaults would leave colours alone.
    const Params p = Params::resolve(info, {{"tintStrength", 0.5F}, {"amount", 0.4F}});
    const Image got = color::cpu(image, p, EffectCtx::full(6, 6, 1), {});
    EXPECT_EQ(got.get(0, 0), (Texel{0, 0, 0, 0})) << info.id;
    const bool key = info.id == "chroma_key" || info.id == "delta_keyer";
    // The keyers work by changing alpha, so only the check on the transparent texel applies to
    // them.
    if (key) continue;
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      EXPECT_EQ(got.pixels[i][3], image.pixels[i][3]) << info.id << " texel " << i;
  }
}

TEST(ColorFamily, KindFollowsTheRegistry) {
  EXPECT_EQ(color::kind(row("invert")), 0U);
  EXPECT_EQ(color::kind(row("threshold")), 8U);
  EXPECT_EQ(color::kind(row("delta_keyer")), 16U);
}

TEST(ColorFamily, KnownValues) {
  const Image image = color_swatches();
  struct Case {
    std::string_view name;
    std::string_view id;
    std::vector<Params::Pair> pairs;
    // The expected straight colour from the input's.
    std::function<std::array<float, 3>(std::array<float, 3>)> want;
    float tolerance;
  };
  // Inverting by one half mixes each encoded value with its opposite, so 0.2 and 0.8 average to
  // 0.5 and every input ends on the same grey. Exposure must turn a channel of 1 into 2, which
  // rules out clamping. A tolerance of 0 demands exact equality.
  const Case cases[] = {
      {"invert 0.5 is encoded mid grey", "invert", {{"amount", 0.5F}},
       [](auto) { const float g = k::srgb_to_linear1(0.5F); return std::array<float, 3>{g, g, g}; }, 1e-5F},
      {"exposure 1 doubles", "exposure", {{"stops", 1}},
       [](auto c) { return std::array<float, 3>{2 * c[0], 2 * c[1], 2 * c[2]}; }, 1e-5F},
      {"gamma 1 is the identity", "gamma", {{"power", 1}}, [](auto c) { return c; }, 1e-5F},
      {"white balance 6500 with no tint is the identity", "white_balance", {{"temperature", 6500}, {"tint", 0}},
       [](auto c) { return c; }, 1e-5F},
      {"vignette of intensity 0 is the identity", "vignette", {{"intensity", 0}}, [](auto c) { return c; }, 0},
  };
  for (const auto& c : cases) {
    const Image got = run_color(c.id, c.pairs, image);
    // Texel 0 stays transparent black whatever the effect, so an expectation such as the inverted
    // grey cannot hold for it.
    for (std::size_t i = 1; i < image.pixels.size(); ++i) {
      const auto want = c.want(straight(image.pixels[i]));
      const auto have = straight(got.pixels[i]);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(have[ch], want[ch], c.tolerance) << c.name << ", texel " << i;
    }
  }
}

TEST(ColorFamily, PosterizeTwoLevelsGivesZeroOrOne) {
  const Image got = run_color("posterize", {{"levels", 2}}, color_swatches());
  for (std::size_t i = 1; i < got.pixels.size(); ++i)
    for (float v : straight(got.pixels[i])) {
      // The levels are evenly spaced in encoded values, so the linear result is encoded before it
      // is compared.
      const float e = color::lin2srgb1(v);
      EXPECT_TRUE(std::abs(e) < 1e-5F || std::abs(e - 1) < 1e-5F) << "texel " << i << ": " << e;
    }
}

TEST(ColorFamily, PosterizeRoundsHalvesAwayFromZero) {
  // levels 2.5 rounds to 3: encoded channels land on 0, 0.5 or 1.
  const Image got = run_color("posterize", {{"levels", 2.5F}}, color_swatches());
  bool half = false;
  for (std::size_t i = 1; i < got.pixels.size(); ++i)
    for (float v : straight(got.pixels[i])) {
      // Three levels are two steps apart, so doubling turns 0, 0.5 and 1 into whole numbers.
      const float e = color::lin2srgb1(v) * 2;
      EXPECT_NEAR(e, std::round(e), 1e-4F) << "texel " << i;
      // If 2.5 became 2 levels, results of 0 and 1 would still pass the check above; only a texel
      // on the middle level proves that there are three.
      half = half || std::abs(e - 1) < 1e-4F;
    }
  EXPECT_TRUE(half);
}

TEST(ColorFamily, ThresholdWithoutSoftnessStillRamps) {
  const std::vector<float> p = {0.5F, 0, 0, 0, 0};
  // A grey whose encoded luminance sits at the cutoff, then just around it.
  const auto at = [&](float encoded) {
    // threshold takes linear colour, so the encoded grey is converted first. With three equal
    // channels the luminance is that same value.
    const float v = k::srgb_to_linear1(encoded);
    return color::threshold(p, {v, v, v}, 1)[0];
  };
  EXPECT_NEAR(at(0.5F), 0.5F, 0.02F);
  EXPECT_GT(at(0.50005F), 0.55F);
  EXPECT_LT(at(0.49995F), 0.45F);
  // By 0.0002 to either side the ramp has reached its ends, and the result is exactly 1 or 0.
  EXPECT_EQ(at(0.5002F), 1);
  EXPECT_EQ(at(0.4998F), 0);
  // Per channel with softness 0 is a hard step.
  const std::vector<float> hard = {0.5F, 0, 1, 0, 0};
  // This lies so close above the cutoff that a ramp would give a value between 0 and 1; the step
  // gives exactly 1.
  const float v = k::srgb_to_linear1(0.50001F);
  EXPECT_EQ(color::threshold(hard, {v, v, v}, 1)[0], 1);
}

TEST(ColorFamily, KeysRemoveTheirKeyColour) {
  Image image(3, 1);
  image.set(0, 0, {0, 1, 0, 1});         // the key colour
  image.set(1, 0, {0.9F, 0.1F, 0.8F, 1});  // far from it
  image.set(2, 0, {0.1F, 0.5F, 0.1F, 0.5F});
  const Image chroma = run_color("chroma_key", {}, image);
  EXPECT_EQ(chroma.get(0, 0), (Texel{0, 0, 0, 0}));
  EXPECT_EQ(chroma.get(1, 0), image.get(1, 0));
  const Image delta = run_color("delta_keyer", {}, image);
  EXPECT_EQ(delta.get(0, 0), (Texel{0, 0, 0, 0}));
  EXPECT_NEAR(delta.get(1, 0)[3], 1, 1e-5F);
  // A key colour that is not green-dominant changes nothing.
  const Image swatch = color_swatches();
  Image unchanged = swatch;
  // Even when nothing is keyed, the transparent texel loses its hidden colour, so the expected
  // picture has to lose it too.
  unchanged.set(0, 0, {0, 0, 0, 0});
  EXPECT_EQ(run_color("delta_keyer", {{"keyRed", 1}, {"keyGreen", 0}, {"keyBlue", 0}}, swatch), unchanged);
}

}  // namespace
