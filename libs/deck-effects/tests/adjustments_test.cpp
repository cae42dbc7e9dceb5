#include "deck_effects/fx/adjustments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace adjustments = deck_effects::fx::adjustments;
using deck_effects_test::row;

Image run_adjustments(std::string_view id, std::vector<Params::Pair> pairs, const Image& image) {
  return adjustments::cpu(image, Params::resolve(row(id), pairs), EffectCtx::full(image.width, image.height, 1), {});
}

// Colours and greys at several alphas, one texel transparent.
Image swatches() {
  Image image(8, 4);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      const float a = 0.25F + 0.25F * static_cast<float>(y);
      const Texel c{static_cast<float>(x) / 7, static_cast<float>((x * 3) % 8) / 7, 0.1F * static_cast<float>(y), a};
      image.set(x, y, {c[0] * a, c[1] * a, c[2] * a, a});
    }
  image.set(0, 0, {0.2F, 0.1F, 0, 0});
  return image;
}

Image greys() {
  Image image(5, 2);
  for (std::uint32_t x = 0; x < 5; ++x) {
    const float v = static_cast<float>(x) / 4;
    image.set(x, 0, {v, v, v, 1});
    image.set(x, 1, {v * 0.5F, v * 0.5F, v * 0.5F, 0.5F});
  }
  return image;
}

TEST(AdjustmentsFamily, IdentitiesLeaveTheImageExactly) {
  const Image image = swatches();
  EXPECT_EQ(run_adjustments("basic", {}, image), image);
  EXPECT_EQ(run_adjustments("shadow_recovery", {{"amount", 0}}, image), image);
  EXPECT_EQ(run_adjustments("highlight_recovery", {{"amount", 0}}, image), image);
  EXPECT_EQ(run_adjustments("replace_color", {{"sourceRed", 0.2F}, {"sourceGreen", 0.6F}, {"targetRed", 0.2F}, {"targetGreen", 0.6F},
                                              {"tolerance", 1}}, image),
            image);
  EXPECT_EQ(run_adjustments("selective_color", {}, image), image);
  // Not vacuous: a shift does change these colours.
  EXPECT_NE(run_adjustments("replace_color", {{"sourceRed", 0.2F}, {"sourceGreen", 0.6F}, {"tolerance", 1}}, image), image);
  EXPECT_NE(run_adjustments("basic", {{"contrast", 0.2F}}, image), image);
}

TEST(AdjustmentsFamily, RecoveryCurve) {
  // Luminance 0.5 brightened by 1 + (1 - 0.5)^3 = 1.125; black stays black.
  const auto lifted = adjustments::recover({0.5F, 0.5F, 0.5F}, 1, 0);
  EXPECT_FLOAT_EQ(lifted[0], 0.5F * 1.125F);
  EXPECT_EQ(adjustments::recover({0, 0, 0}, 1, 0), (std::array<float, 3>{0, 0, 0}));
  Image image(2, 1);
  image.set(0, 0, {0, 0, 0, 1});
  image.set(1, 0, {0.25F, 0.25F, 0.25F, 0.5F});
  const Image got = run_adjustments("shadow_recovery", {{"amount", 1}}, image);
  EXPECT_EQ(got.get(0, 0), (Texel{0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(got.get(1, 0)[0], 0.25F * 1.125F);
  EXPECT_FLOAT_EQ(got.get(1, 0)[3], 0.5F);
  // Negative shadows in basic act at 0.3 of their strength.
  const Image dim = run_adjustments("basic", {{"shadows", -1}}, image);
  EXPECT_NEAR(dim.get(1, 0)[0], 0.25F * (1 - 0.3F * 0.125F), 1e-6F);
  // Highlights pull bright colours down by 0.7 y^2.
  EXPECT_FLOAT_EQ(adjustments::recover({1, 1, 1}, 0, 1)[1], 0.3F);
}

TEST(AdjustmentsFamily, SelectiveColorLeavesGreys) {
  const Image image = greys();
  std::vector<Params::Pair> shifts;
  for (const auto& spec : row("selective_color").params) shifts.emplace_back(spec.name, 0.7F);
  EXPECT_EQ(run_adjustments("selective_color", shifts, image), image);
  EXPECT_NE(run_adjustments("selective_color", shifts, swatches()), swatches());
}

TEST(AdjustmentsFamily, MaskToAlpha) {
  Image image(3, 1);
  image.set(0, 0, {1, 1, 1, 1});
  image.set(1, 0, {0, 0, 0, 1});
  image.set(2, 0, {0.4F, 0.4F, 0.4F, 0.5F});
  const Image got = run_adjustments("mask_to_alpha", {}, image);
  EXPECT_EQ(got.get(0, 0), (Texel{1, 1, 1, 1}));
  EXPECT_EQ(got.get(1, 0), (Texel{0, 0, 0, 0}));
  EXPECT_FLOAT_EQ(got.get(2, 0)[3], 0.4F);
}

TEST(AdjustmentsFamily, TransparentTexelsStay) {
  const Image image = swatches();
  for (std::string_view id : {"basic", "selective_color", "shadow_recovery", "highlight_recovery", "replace_color"}) {
    const Image got = run_adjustments(id, {{"exposure", 1}, {"redHue", 0.5F}, {"amount", 0.5F}, {"targetBlue", 1}}, image);
    EXPECT_EQ(got.get(0, 0), image.get(0, 0)) << id;
  }
}

}  // namespace
