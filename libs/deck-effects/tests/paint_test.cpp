#include "deck_effects/fx/paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
namespace paint = deck_effects::fx::paint;
namespace k = deck_effects::cpu::k;
using Stop = deck_model::effect_data::EffectGradientStop;
using deck_effects_test::row;
using deck_effects_test::with_stops;

void expect_texel(const Texel& got, const Texel& want, const std::string& what,
                  float tolerance = 1e-5F) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

Texel linear(float r, float g, float b, float a) {
  const auto c = k::srgb_to_linear({r, g, b});
  return {c[0], c[1], c[2], a};
}

TEST(Paint, GradientPositions) {
  const deck_effects::cpu::Vec2 size{200, 100};
  struct Case {
    std::string name;
    std::vector<Params::Pair> pairs;
    deck_effects::cpu::Vec2 at;
    Texel want;
  };
  // Base white, end black: the gradient's t shows as 1 - colour before decoding.
  const std::vector<Params::Pair> white = {{"red", 1},    {"green", 1},    {"blue", 1},
                                           {"endRed", 0}, {"endGreen", 0}, {"endBlue", 0}};
  const auto plus = [&](std::vector<Params::Pair> more) {
    auto all = white;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const Case cases[] = {
      {"solid", plus({{"fillStyle", 0}, {"colorAlpha", 0.5F}}), {30, 40}, {1, 1, 1, 0.5F}},
      {"linear at its start", plus({{"fillStyle", 1}}), {0, 50}, {1, 1, 1, 1}},
      {"linear halfway", plus({{"fillStyle", 1}}), {100, 10}, linear(0.5F, 0.5F, 0.5F, 1)},
      {"linear past its end", plus({{"fillStyle", 1}}), {250, 50}, {0, 0, 0, 1}},
      // Start equal to end: t is 0 everywhere, the base colour.
      {"linear, start at end",
       plus({{"fillStyle", 1}, {"startX", 0.5F}, {"startY", 0.5F}, {"endX", 0.5F}, {"endY", 0.5F}}),
       {180, 5},
       {1, 1, 1, 1}},
      {"radial at its start", plus({{"fillStyle", 2}, {"startX", 0.5F}}), {100, 50}, {1, 1, 1, 1}},
      // gradientRadius 0.5 of the shorter side (100): t = 1 from 50 points on.
      {"radial at its radius", plus({{"fillStyle", 2}, {"startX", 0.5F}}), {150, 50}, {0, 0, 0, 1}},
      {"radial beyond", plus({{"fillStyle", 2}, {"startX", 0.5F}}), {199, 99}, {0, 0, 0, 1}},
      {"radial halfway",
       plus({{"fillStyle", 2}, {"startX", 0.5F}}),
       {100, 25},
       linear(0.5F, 0.5F, 0.5F, 1)},
      {"a style of 0.4 rounds to solid", plus({{"fillStyle", 0.4F}}), {150, 50}, {1, 1, 1, 1}},
      {"pattern without an image", plus({{"fillStyle", 3}}), {10, 10}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Params p = Params::resolve(row("stroke"), c.pairs);
    expect_texel(paint::color_at(p, c.at, size, paint::stops(p), nullptr), c.want, c.name);
  }
}

TEST(Paint, StopsAreCleanedAndLookedUpInPositionOrder) {
  const float nan = std::nanf("");
  const Params p = with_stops(Params::resolve(row("stroke"), {{"fillStyle", 1}}),
                              {
                                  {0.75F, {0, 0, 1, 1}},
                                  {0.25F, {1, 0, 0, 1}},
                                  {nan, {0, 1, 0, 1}},        // dropped
                                  {0.5F, {0.2F, nan, 0, 1}},  // dropped
                                  {0.25F, {0, 1, 0, 1}},      // same position, authored later
                                  {1.5F, {2, -1, 0.5F, 1}},   // clamped
                              });
  const auto clean = paint::stops(p);
  ASSERT_EQ(clean.size(), 4U);
  EXPECT_EQ(clean[0], (paint::Stop{0.25F, {1, 0, 0, 1}}));
  EXPECT_EQ(clean[1], (paint::Stop{0.25F, {0, 1, 0, 1}}));
  EXPECT_EQ(clean[2], (paint::Stop{0.75F, {0, 0, 1, 1}}));
  EXPECT_EQ(clean[3], (paint::Stop{1, {1, 0, 0.5F, 1}}));
  struct Case {
    float t;
    Texel want;
  };
  const Case cases[] = {
      {0, {1, 0, 0, 1}},      // before the first stop: its colour
      {0.25F, {0, 1, 0, 1}},  // exactly on the shared position: the later stop
      {0.5F, {0, 0.5F, 0.5F, 1}}, {0.75F, {0, 0, 1, 1}}, {0.875F, {0.5F, 0, 0.75F, 1}},
      {1, {1, 0, 0.5F, 1}},
  };
  for (const auto& c : cases)
    expect_texel(paint::gradient_lookup(clean, c.t), c.want, "t " + std::to_string(c.t));
  // The lookup drives the gradient: t 0.5 at the middle of the layer.
  expect_texel(paint::color_at(p, {50, 5}, {100, 10}, clean, nullptr), linear(0, 0.5F, 0.5F, 1),
               "painted");
  EXPECT_TRUE(paint::stops(Params::defaults(row("stroke"))).empty());
}

TEST(Paint, OneStopPaintsItsColourEverywhere) {
  const Params p = with_stops(Params::resolve(row("stroke"), {{"fillStyle", 2}}),
                              {{0.6F, {0.5F, 0.25F, 1, 0.8F}}});
  const auto clean = paint::stops(p);
  for (float x : {0.0F, 37.0F, 99.0F})
    expect_texel(paint::color_at(p, {x, x / 2}, {100, 50}, clean, nullptr),
                 linear(0.5F, 0.25F, 1, 0.8F), "x " + std::to_string(x));
}

TEST(Paint, PatternRepeatsEveryTexelTimesScale) {
  Image pattern(2, 2);
  pattern.set(0, 0, {1, 0, 0, 1});
  pattern.set(1, 0, {0, 0.5F, 0, 0.5F});
  pattern.set(0, 1, {0, 0, 1, 1});
  pattern.set(1, 1, {0.2F, 0.2F, 0.2F, 1});
  const Params p = Params::resolve(row("stroke"), {{"fillStyle", 3}, {"patternScale", 1}});
  const auto at = [&](float x, float y) {
    return paint::color_at(p, {x, y}, {50, 50}, {}, &pattern);
  };
  // Texel centres give the texels as stored, premultiplied and undecoded.
  expect_texel(at(0.5F, 0.5F), {1, 0, 0, 1}, "texel (0, 0)");
  expect_texel(at(1.5F, 0.5F), {0, 0.5F, 0, 0.5F}, "texel (1, 0)");
  expect_texel(at(1, 0.5F), {0.5F, 0.25F, 0, 0.75F}, "between two texels");
  for (float x : {0.3F, 1.0F, 2.7F, 5.1F})
    for (float y : {0.2F, 1.6F, 3.3F}) {
      const std::string where = std::to_string(x) + "," + std::to_string(y);
      expect_texel(at(x + 2, y), at(x, y), "across " + where);
      expect_texel(at(x, y + 2), at(x, y), "down " + where);
      expect_texel(at(x - 4, y - 6), at(x, y), "negative " + where);
    }
  EXPECT_NE(at(1.5F, 0.5F), at(0.5F, 0.5F));
  // patternScale 2: every texel covers two points, the period is four.
  const Params wide = Params::resolve(row("stroke"), {{"fillStyle", 3}, {"patternScale", 2}});
  expect_texel(paint::color_at(wide, {3, 1}, {50, 50}, {}, &pattern), {0, 0.5F, 0, 0.5F},
               "scale 2");
  const Image empty;
  expect_texel(paint::color_at(p, {1, 1}, {50, 50}, {}, &empty), {0, 0, 0, 0}, "empty pattern");
}

TEST(Paint, BlendModes) {
  const std::array<float, 3> a{0.25F, 0.75F, 0.5F};
  const std::array<float, 3> b{0.5F, 0.5F, 0.9F};
  struct Case {
    std::int32_t mode;
    std::array<float, 3> want;
  };
  const Case cases[] = {
      {0, {0.5F, 0.5F, 0.9F}},   {1, {0.125F, 0.375F, 0.45F}}, {2, {0.625F, 0.875F, 0.95F}},
      {3, {0.25F, 0.75F, 0.9F}},  // 2ab below 0.5, 1 - 2(1 - a)(1 - b) from 0.5 on
      {4, {0.25F, 0.5F, 0.5F}},  {5, {0.5F, 0.75F, 0.9F}},     {6, {0.25F, 0.25F, 0.4F}},
      {7, {0.75F, 1.25F, 1.4F}},  // add is not clamped
      {42, {0.5F, 0.5F, 0.9F}},
  };
  for (const auto& c : cases) {
    const auto got = paint::blend(a, b, c.mode);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-6F) << "mode " << c.mode << " channel " << i;
  }
  EXPECT_GT(paint::blend({0.8F, 0.8F, 0.8F}, {0.7F, 0.7F, 0.7F}, 7)[0], 1.0F);
}

TEST(Paint, SettingsFallBackToTheirDefaults) {
  const Params stroke = Params::resolve(row("stroke"), {{"patternScale", 3}});
  EXPECT_EQ(paint::setting(stroke, 11), 3);
  EXPECT_EQ(paint::setting(stroke, 12), 0);  // the stroke has no blendMode
  const Params fill = Params::resolve(row("fill"), {{"blendMode", 7}});
  EXPECT_EQ(paint::setting(fill, 12), 7);
  EXPECT_EQ(paint::setting(Params::defaults(row("sepia")), 7), 0.5F);  // startY
}

}  // namespace
