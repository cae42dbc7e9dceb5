#include "deck_effects/fx/stylize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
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
namespace stylize = deck_effects::fx::stylize;
using deck_effects_test::row;
using deck_effects_test::max_difference;

// A soft disc of radius 14 on a layer of 48 x 40 points, a colour ramp inside.
Image disc(float density = 1) {
  const auto w = static_cast<std::uint32_t>(48 * density);
  const auto h = static_cast<std::uint32_t>(40 * density);
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float lx = (static_cast<float>(x) + 0.5F) / density;
      const float ly = (static_cast<float>(y) + 0.5F) / density;
      const float a =
          std::clamp((14 - std::hypot(lx - 24, ly - 20)) * density / 2 + 0.5F, 0.0F, 1.0F);
      image.set(x, y,
                {lx / 48 * a, (0.2F + 0.6F * std::sin(lx * 0.4F) * std::sin(lx * 0.4F)) * a,
                 ly / 40 * a, a});
    }
  return image;
}

Image run(const Params& p, const Image& image, float density = 1) {
  return stylize::cpu(image, p, EffectCtx::full(image.width, image.height, density), {});
}

TEST(StylizeFamily, CellSizesBelowTheFloorActAsTheFloor) {
  const Image image = disc(4);
  for (std::string_view id : {"pixellate", "hex_pixellate", "pointillize"}) {
    Params small = Params::defaults(row(id));
    small.values[0] = 0.2F;  // below the range: only a caller outside the resolver gets here
    Params floor = Params::defaults(row(id));
    floor.values[0] = 0.5F;
    EXPECT_EQ(run(small, image, 4), run(floor, image, 4)) << id;
    EXPECT_GT(max_difference(run(floor, image, 4), image), 0.01F) << id << " changes the image";
  }
}

TEST(StylizeFamily, PointillizeOfDotSizeZeroLeavesSpecks) {
  Image image(64, 64);
  for (auto& t : image.pixels) t = {0.5F, 0.4F, 0.3F, 1};
  const Params p = Params::resolve(row("pointillize"), {{"dotSize", 0}, {"size", 8}, {"seed", 3}});
  const Image got = run(p, image);
  int specks = 0;
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      if (got.get(x, y)[3] == 0) continue;
      ++specks;
      const Vec2 l{static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F};
      EXPECT_LT(stylize::feature(l, 8, 3, 0.7F).distance, 0.5F) << x << ", " << y;
    }
  EXPECT_GT(specks, 0);
  EXPECT_LE(specks, 2 * 9 * 9) << "at most two texel centres lie within half a texel of a point";
}

TEST(StylizeFamily, ChromaticAberration) {
  const Image image = disc();
  EXPECT_EQ(run(Params::resolve(row("chromatic_aberration"), {{"amount", 0}}), image), image);
  EXPECT_EQ(
      run(Params::resolve(row("chromatic_aberration"), {{"amount", 0}, {"radial", 0}}), image),
      image);
  // Radial: no offset at the centre (24, 20), so the texel straddling it is
  // its own; a corner moves by the whole amount.
  const Image radial = run(Params::resolve(row("chromatic_aberration"), {{"amount", 6}}), image);
  EXPECT_LE(std::abs(radial.get(24, 20)[0] - image.get(24, 20)[0]), 0.02F);
  EXPECT_GT(max_difference(radial, image), 0.1F);
}

TEST(StylizeFamily, OilPaintOfIntensityZeroReturnsTheInput) {
  const Image image = disc();
  for (float algorithm : {0.0F, 1.0F}) {
    const Params p = Params::resolve(row("oil_paint"),
                                     {{"intensity", 0}, {"algorithm", algorithm}, {"levels", 4}});
    EXPECT_EQ(run(p, image), image) << algorithm;
  }
}

// The distinct straight values of the red channel over opaque texels.
std::set<float> reds(const Image& image) {
  std::set<float> out;
  for (const auto& t : image.pixels)
    if (t[3] > 0.999F) out.insert(std::round(t[0] / t[3] * 1e4F) / 1e4F);
  return out;
}

TEST(StylizeFamily, PosterizingOfTheTwoOilPaints) {
  const Image image = disc();
  EXPECT_GT(reds(run(Params::resolve(row("oil_paint"), {{"levels", 1.4F}}), image)).size(), 10U)
      << "Kuwahara below 2 levels does not posterize";
  EXPECT_LE(reds(run(Params::resolve(row("oil_paint"), {{"levels", 3}}), image)).size(), 3U);
  const auto median = reds(run(Params::resolve(row("oil_paint"), {{"algorithm", 1}}), image));
  EXPECT_LE(median.size(), 2U) << "the median algorithm posterizes to two levels at least";
  for (float v : median) EXPECT_TRUE(v == 0 || v == 1) << v;
}

TEST(StylizeFamily, BevelAlpha) {
  const Image image = disc(2);
  const Image inner = run(Params::resolve(row("bevel"), {{"size", 4}}), image, 2);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    ASSERT_EQ(inner.pixels[i][3], image.pixels[i][3]) << i;
  EXPECT_GT(max_difference(inner, image), 0.05F);
  const Image emboss = run(Params::resolve(row("bevel"), {{"size", 4}, {"style", 1}}), image, 2);
  int raised = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const float before = image.pixels[i][3];
    const float after = emboss.pixels[i][3];
    ASSERT_GE(after, before) << i;
    if (before >= 1) {
      ASSERT_EQ(after, before) << i;
    }
    if (after > before + 0.01F) ++raised;
  }
  EXPECT_GT(raised, 20);
}

TEST(StylizeFamily, EdgesOfAFlatLayerAreBlack) {
  Image image(12, 10);
  for (auto& t : image.pixels) t = {0.6F, 0.5F, 0.4F, 1};
  const Image got = run(Params::defaults(row("edges")), image);
  EXPECT_EQ(got.get(5, 5), (Texel{0, 0, 0, 1}));
  EXPECT_GT(got.get(0, 5)[0], 0.5F) << "the border's alpha step lights the outline";
}

TEST(StylizeFamily, Padding) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  // A layer of 60 x 80: half its diagonal is 50.
  const Case cases[] = {
      {"pixellate", {{"size", 12}}, 12},
      {"crystallize", {}, 20},
      {"oil_paint", {{"radius", 7}}, 7},
      {"oil_paint", {{"radius", 7}, {"algorithm", 1}}, 0},
      {"edges", {}, 1},
      {"diffuse", {{"amount", 9}}, 9},
      {"chromatic_aberration", {{"amount", -6}, {"radial", 0}}, 6},
      {"chromatic_aberration", {{"amount", 10}}, 50 * (0.2F / 0.8F)},
      {"chromatic_aberration", {{"amount", 1}}, 50 * (0.02F / 0.98F)},
      {"bevel", {{"size", 6}, {"soften", 4}}, 0},
      {"bevel", {{"size", 6}, {"soften", 4}, {"style", 1}}, 16},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(stylize::padding(Params::resolve(row(c.id), c.pairs), {60, 80}), c.want, 1e-4F)
        << c.id;
}

}  // namespace
