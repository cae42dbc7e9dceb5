#include "deck_effects/fx/grade.hpp"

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
namespace grade = deck_effects::fx::grade;
namespace k = deck_effects::cpu::k;
using Curves = deck_model::effect_data::EffectCurves;
using deck_effects_test::row;
using deck_effects_test::max_difference;

Image ramp() {
  Image image(32, 4);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      const float a = y == 3 ? 0.5F : 1.0F;
      const float v = static_cast<float>(x) / 31;
      const Texel c{v, static_cast<float>(y) / 3, 1 - v, a};
      image.set(x, y, {c[0] * a, c[1] * a, c[2] * a, a});
    }
  return image;
}

Params with_curves(Curves curves) {
  return deck_effects_test::with_curves(Params::defaults(row("curves")), std::move(curves));
}

Image run(const Params& p, const Image& image, std::span<const std::optional<Image>> inputs = {}) {
  return grade::cpu(image, p, EffectCtx::full(image.width, image.height, 1), inputs);
}

TEST(GradeFamily, CurvesAtTheirDefaultsAreTheIdentity) {
  for (float x = 0; x <= 1; x += 0.03125F) {
    EXPECT_NEAR(grade::curve({0, 0.25F, 0.5F, 0.75F, 1}, x), x, 1e-6F) << x;
    EXPECT_NEAR(grade::ToneCurve::make({}, {0, 0.25F, 0.5F, 0.75F, 1}).sample(x), x, 1e-6F) << x;
  }
  const Image image = ramp();
  EXPECT_LE(max_difference(run(Params::defaults(row("curves")), image), image), 1e-5F);
  // Authored but empty lists fall back to the same curves through the table.
  EXPECT_LE(max_difference(run(with_curves({}), image), image), 1e-4F);
}

TEST(GradeFamily, AuthoredPoints) {
  const std::array<float, 5> unused{0, 0, 0, 0, 0};
  // One point: a constant at its y.
  const std::array<float, 2> one[] = {{0.4F, 0.7F}};
  const auto constant = grade::ToneCurve::make(one, unused);
  for (float x : {0.0F, 0.3F, 0.4F, 0.9F, 1.0F}) EXPECT_FLOAT_EQ(constant.sample(x), 0.7F) << x;
  // Two points with one x: the first authored stays.
  const std::array<float, 2> twins[] = {{0, 0}, {0.5F, 0.9F}, {0.5F, 0.1F}, {1, 1}};
  const auto kept = grade::ToneCurve::make(twins, unused);
  ASSERT_EQ(kept.points.size(), 3U);
  EXPECT_FLOAT_EQ(kept.sample(0.5F), 0.9F);
  // Non-finite points are dropped, the rest clamped.
  const std::array<float, 2> odd[] = {{NAN, 0.5F}, {2, 3}};
  const auto clamped = grade::ToneCurve::make(odd, unused);
  ASSERT_EQ(clamped.points.size(), 1U);
  EXPECT_FLOAT_EQ(clamped.sample(0), 1);
  // A constant master curve through the table paints every channel one value.
  Curves flat;
  flat.master = {{0.5F, 0.6F}};
  const Image got = run(with_curves(flat), ramp());
  const float v = k::srgb_to_linear1(0.6F);
  for (std::size_t i = 0; i < got.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.pixels[i][c] / got.pixels[i][3], v, 1e-5F) << i;
}

TEST(GradeFamily, GradientMapStops) {
  // Two stops (stops 0): black at 0.2 and white at 0.6; stops 3 and 4 red.
  const Params p = Params::resolve(row("gradient_map"),
                                   {{"stops", 0}, {"stop1Red", 0}, {"stop1Green", 0}, {"stop1Blue", 0},
                                    {"location1", 0.2F}, {"stop2Red", 1}, {"stop2Green", 1}, {"stop2Blue", 1},
                                    {"location2", 0.6F}, {"stop3Red", 1}, {"stop3Green", 0}, {"stop3Blue", 0},
                                    {"location3", 0.4F}, {"stop4Red", 1}, {"stop4Green", 0}, {"stop4Blue", 0}});
  Image image(3, 1);
  const float grey = k::srgb_to_linear1(0.4F);  // encoded luminance 0.4, halfway
  image.set(0, 0, {grey, grey, grey, 1});
  image.set(1, 0, {0.01F, 0.01F, 0.01F, 1});  // at or below the first location
  image.set(2, 0, {1, 1, 1, 1});
  const Image got = run(p, image);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(got.get(0, 0)[c], k::srgb_to_linear1(0.5F), 1e-5F) << c;
    EXPECT_EQ(got.get(1, 0)[c], 0) << c;
    EXPECT_NEAR(got.get(2, 0)[c], 1, 1e-5F) << c;
  }
  // Equal locations keep their order: the later stop wins from there on.
  const Params tie = Params::resolve(row("gradient_map"),
                                     {{"stops", 0}, {"location1", 0.5F}, {"location2", 0.5F}, {"stop1Red", 1},
                                      {"stop2Red", 0}});
  Image white(1, 1);
  white.set(0, 0, {1, 1, 1, 1});
  EXPECT_NEAR(run(tie, white).get(0, 0)[0], k::srgb_to_linear1(0), 1e-6F);
}

std::string cube(std::uint32_t n, std::string_view head = "") {
  std::string text = std::string(head) + "TITLE \"identity\"\n# a comment\nLUT_3D_SIZE " + std::to_string(n) + "\r\n";
  for (std::uint32_t b = 0; b < n; ++b)
    for (std::uint32_t g = 0; g < n; ++g)
      for (std::uint32_t r = 0; r < n; ++r) {
        const auto f = [&](std::uint32_t v) { return std::to_string(static_cast<double>(v) / (n - 1)); };
        text += f(r) + " " + f(g) + "  " + f(b) + "\n";
      }
  return text;
}

std::string rows(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "0 0 0\n";
  return text;
}

TEST(GradeFamily, CubeFileErrors) {
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"size 1", "LUT_3D_SIZE 1\n0 0 0\n", "LUT size 1 is outside 2..=90"},
      {"size 91", "LUT_3D_SIZE 91\n", "LUT size 91 is outside 2..=90"},
      {"size missing", "LUT_3D_SIZE\n", "LUT_3D_SIZE without a size"},
      {"size malformed", "LUT_3D_SIZE -2\n", "LUT_3D_SIZE without a size"},
      {"size past 32 bits", "LUT_3D_SIZE 4294967298\n", "LUT_3D_SIZE without a size"},
      {"domain minimum", "DOMAIN_MIN 0 0 0.5\nLUT_3D_SIZE 2\n", "DOMAIN_MIN other than 0 is not supported"},
      {"domain maximum", "DOMAIN_MAX 1 1\n", "DOMAIN_MAX other than 1 is not supported"},
      {"row count", "LUT_3D_SIZE 2\n" + rows(7), "7 rows for a 2³ LUT"},
      {"two numbers", "LUT_3D_SIZE 2\n  0.5 0.25  \n", "not a LUT row: 0.5 0.25"},
      {"unknown keyword", "LUT_3D_INPUT_RANGE 0 1\n", "not a LUT row: LUT_3D_INPUT_RANGE 0 1"},
      {"1D", "LUT_1D_SIZE 16\n", "a 1D LUT is not supported"},
      {"no size", "0 0 0\n", "no LUT_3D_SIZE"},
  };
  for (const auto& c : cases) {
    const auto got = grade::cube_to_image(c.text);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
  for (std::uint32_t n : {2U, 90U}) {
    const auto got = grade::cube_to_image(cube(n, "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.0 1 1\n"));
    ASSERT_TRUE(got) << n << ": " << got.error();
    EXPECT_EQ(got->width, n * n);
    EXPECT_EQ(got->height, n);
  }
}

TEST(GradeFamily, CubeRowsLandInTheirSlices) {
  // Size 2, red fastest; values beyond [0, 1] clamp to the byte range.
  const auto got = grade::cube_to_image(
      "LUT_3D_SIZE 2\n0 0 0\n1.5 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 -0.5\n");
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->rgba.size(), 4U * 2 * 4);
  const auto px = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = got->rgba.data() + (y * 4 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(1, 0), (std::array<int, 4>{255, 0, 0, 255}));  // row 1: r 1, g 0, b 0
  EXPECT_EQ(px(0, 1), (std::array<int, 4>{0, 255, 0, 255}));  // row 2: r 0, g 1
  EXPECT_EQ(px(2, 0), (std::array<int, 4>{0, 0, 255, 255}));  // row 4: the blue slice
  EXPECT_EQ(px(3, 1), (std::array<int, 4>{255, 255, 0, 255}));
  EXPECT_EQ(grade::lut_size(4, 2), 2U);
  EXPECT_EQ(grade::lut_size(8, 8), 4U);
  EXPECT_FALSE(grade::lut_size(6, 1));
}

TEST(GradeFamily, IdentityLutLeavesAGradient) {
  const auto lut = grade::cube_to_image(cube(17));
  ASSERT_TRUE(lut) << lut.error();
  const std::vector<std::optional<Image>> inputs = {grade::lut_texels(*lut)};
  const Image image = ramp();
  const Params p = Params::defaults(row("lut"));
  const Image got = run(p, image, inputs);
  EXPECT_LE(max_difference(got, image), 2.0F / 255);
  // Without a table, or with one that is not a cube, nothing changes.
  EXPECT_EQ(run(p, image), image);
  const std::vector<std::optional<Image>> odd = {Image(5, 3)};
  EXPECT_EQ(run(p, image, odd), image);
}

}  // namespace
