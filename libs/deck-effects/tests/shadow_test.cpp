#include "deck_effects/fx/shadow.hpp"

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
namespace shadow = deck_effects::fx::shadow;
using deck_effects_test::row;

Image run(std::string_view id, std::vector<Params::Pair> pairs, const Image& image,
          float density = 1) {
  return shadow::cpu(image, Params::resolve(row(id), pairs),
                     EffectCtx::full(image.width, image.height, density), {});
}

// A soft-edged disc of radius r around (cx, cy): alpha falls from 1 to 0 over two texels.
Image disc(std::uint32_t w, std::uint32_t h, float cx, float cy, float r) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float d =
          std::hypot(static_cast<float>(x) + 0.5F - cx, static_cast<float>(y) + 0.5F - cy);
      const float a = std::clamp((r - d) / 2 + 0.5F, 0.0F, 1.0F);
      image.set(x, y, {0.8F * a, 0.4F * a, 0.1F * a, a});
    }
  return image;
}

TEST(JfaSteps, PowersOfTwoDownToOneThenOneAgain) {
  using S = std::vector<std::uint32_t>;
  struct Case {
    float reach;
    S want;
  };
  const Case cases[] = {
      {0, {2, 1, 1}},
      {-3, {2, 1, 1}},
      {0.5F, {4, 2, 1, 1}},
      {6, {8, 4, 2, 1, 1}},
      {7, {16, 8, 4, 2, 1, 1}},
      {16, {32, 16, 8, 4, 2, 1, 1}},
      {std::nanf(""), {2, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(shadow::jfa_steps(c.reach), c.want) << c.reach;
}

TEST(DistanceField, OffsetsPointToTheNearestTexelOnEachSide) {
  Image image(9, 5);
  image.set(4, 2, {1, 1, 1, 1});
  const Image f = shadow::distance_field(image, 0.5F, 8);
  struct Case {
    std::uint32_t x, y;
    Texel want;
  };
  const Case cases[] = {
      {4, 2, {0, 0, 0, -1}},  // inside: the first outside neighbour found, above
      {0, 2, {4, 0, 0, 0}},
      {8, 4, {-4, -2, 0, 0}},
      {5, 1, {-1, 1, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(f.get(c.x, c.y), c.want) << c.x << "," << c.y;
  // Nothing inside: the inside offsets stay far.
  const Image none = shadow::distance_field(Image(4, 4), 0.5F, 4);
  for (const auto& t : none.pixels) EXPECT_EQ(t, (Texel{shadow::far, shadow::far, 0, 0}));
}

TEST(Stroke, EdgeCases) {
  const Image shape = disc(40, 40, 20, 20, 10);
  // A transparent source: every texel is far from any inside texel.
  const Image empty(16, 16);
  EXPECT_EQ(run("stroke", {{"size", 8}}, empty), empty);
  for (float position : {0.0F, 1.0F, 2.0F}) {
    const Image out = run("stroke", {{"size", 3}, {"position", position}, {"red", 0}}, shape);
    for (std::size_t i = 0; i < shape.pixels.size(); ++i) {
      const Texel& s = shape.pixels[i];
      const Texel& o = out.pixels[i];
      if (position == 0 && s[3] == 1) {
        EXPECT_EQ(o, s) << "outside changed an opaque texel " << i;
      }
      if (position == 2) {
        EXPECT_EQ(o[3], s[3]) << "inside changed alpha at " << i;
      }
      if (position == 2 && s[3] == 0) {
        EXPECT_EQ(o, s) << "inside changed a transparent texel " << i;
      }
    }
  }
  // Size 0 still anti-aliases the edge: a half-covered texel gets half coverage.
  Image half(8, 4);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) half.set(x, y, {0, 0, 0, 1});
    half.set(4, y, {0, 0, 0, 0.5F});
  }
  const Image aa = run("stroke", {{"size", 0}}, half);
  // sd = 0.5 - 0.5 = 0, coverage clamp(0 - 0 + 0.5) = 0.5: white behind the half-covered texel.
  EXPECT_NEAR(aa.get(4, 1)[3], 0.75F, 1e-6F);
  EXPECT_NEAR(aa.get(4, 1)[0], 0.25F, 1e-6F);
  EXPECT_EQ(aa.get(6, 1), (Texel{0, 0, 0, 0}));
  EXPECT_EQ(aa.get(2, 1), (Texel{0, 0, 0, 1}));
}

TEST(Stroke, WidthAndPosition) {
  Image square(20, 20);
  for (std::uint32_t y = 6; y < 14; ++y)
    for (std::uint32_t x = 6; x < 14; ++x) square.set(x, y, {0, 0, 1, 1});
  struct Case {
    std::string name;
    std::vector<Params::Pair> pairs;
    float density;
    std::uint32_t x;
    Texel want;
  };
  const Case cases[] = {
      // Outside, size 3: texels 3, 4 and 5 (one to three texels out) are white.
      {"outside band", {{"size", 3}}, 1, 3, {1, 1, 1, 1}},
      {"outside beyond", {{"size", 3}}, 1, 2, {0, 0, 0, 0}},
      {"outside at density 2", {{"size", 1.5F}}, 2, 3, {1, 1, 1, 1}},
      {"outside opacity", {{"size", 3}, {"opacity", 0.5F}}, 1, 4, {0.5F, 0.5F, 0.5F, 0.5F}},
      {"outside colour alpha",
       {{"size", 3}, {"colorAlpha", 0.25F}, {"green", 0}},
       1,
       4,
       {0.25F, 0, 0.25F, 0.25F}},
      // Inside, size 2: the first two texels inside turn white.
      {"inside band", {{"size", 2}, {"position", 2}}, 1, 7, {1, 1, 1, 1}},
      {"inside beyond", {{"size", 2}, {"position", 2}}, 1, 8, {0, 0, 1, 1}},
      // Centre, size 4: two texels either side of the edge.
      {"center outside", {{"size", 4}, {"position", 1}}, 1, 4, {1, 1, 1, 1}},
      {"center inside", {{"size", 4}, {"position", 1}}, 1, 7, {1, 1, 1, 1}},
      {"center beyond", {{"size", 4}, {"position", 1}}, 1, 9, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const Image out = run("stroke", c.pairs, square, c.density);
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(out.get(c.x, 10)[ch], c.want[ch], 1e-5F) << c.name << " channel " << ch;
  }
}

TEST(Stroke, PatternWithoutAnImageReturnsTheSource) {
  const Image shape = disc(24, 24, 12, 12, 6);
  const Params p = Params::resolve(row("stroke"), {{"fillStyle", 3}});
  const auto ctx = EffectCtx::full(24, 24, 1);
  EXPECT_EQ(shadow::cpu(shape, p, ctx, {}), shape);
  const std::vector<std::optional<Image>> missing(1);
  EXPECT_EQ(shadow::cpu(shape, p, ctx, missing), shape);
  std::vector<std::optional<Image>> given(1);
  given[0] = Image(1, 1);
  given[0]->set(0, 0, {0, 1, 0, 1});
  EXPECT_NE(shadow::cpu(shape, p, ctx, given), shape);
}

TEST(Stroke, DashesFollowEachOutline) {
  // Two separate squares; each outline is numbered from its own first edge,
  // so both start with a dash at their top-left corner.
  Image image(64, 24);
  for (std::uint32_t y = 6; y < 18; ++y)
    for (std::uint32_t x = 6; x < 18; ++x) {
      image.set(x, y, {0, 0, 0, 1});
      image.set(x + 32, y, {0, 0, 0, 1});
    }
  const Image out =
      run("stroke", {{"size", 2}, {"dashEnabled", 1}, {"dashLength", 4}, {"dashGap", 4}}, image);
  // Above the top edges: arc length x - 6 (and x - 38), dashes [0, 4) of every 8.
  for (std::uint32_t x = 6; x < 18; ++x) {
    const bool dash = (x - 6) % 8 < 4;
    EXPECT_NEAR(out.get(x, 5)[3], dash ? 1.0F : 0.0F, 1e-5F) << "left square x " << x;
    EXPECT_NEAR(out.get(x + 32, 5)[3], dash ? 1.0F : 0.0F, 1e-5F) << "right square x " << x + 32;
  }
  // dashPhase shifts the pattern along the outline.
  const Image shifted =
      run("stroke",
          {{"size", 2}, {"dashEnabled", 1}, {"dashLength", 4}, {"dashGap", 4}, {"dashPhase", 4}},
          image);
  EXPECT_NEAR(shifted.get(7, 5)[3], 0.0F, 1e-5F);
  EXPECT_NEAR(shifted.get(11, 5)[3], 1.0F, 1e-5F);
  // A negative phase wraps into the period: arc 0.5 - 4 lies in the gap.
  const Image back =
      run("stroke",
          {{"size", 2}, {"dashEnabled", 1}, {"dashLength", 4}, {"dashGap", 4}, {"dashPhase", -4}},
          image);
  EXPECT_NEAR(back.get(6, 5)[3], 0.0F, 1e-5F);
  EXPECT_NEAR(back.get(10, 5)[3], 1.0F, 1e-5F);
}

TEST(InnerShadow, EdgeCases) {
  const Image shape = disc(32, 32, 16, 16, 10);
  // Without offset, spread and blur the mask is the layer itself.
  const Image flat = run("inner_shadow", {{"offsetY", 0}, {"blur", 0}, {"opacity", 1}}, shape);
  bool partial_shaded = false;
  for (std::size_t i = 0; i < shape.pixels.size(); ++i) {
    const Texel& s = shape.pixels[i];
    if (s[3] == 1) {
      EXPECT_EQ(flat.pixels[i], s) << "opaque texel " << i;
    }
    EXPECT_EQ(flat.pixels[i][3], s[3]) << "alpha at " << i;
    if (s[3] > 0.1F && s[3] < 0.9F && flat.pixels[i][0] < s[0] - 0.01F) partial_shaded = true;
  }
  EXPECT_TRUE(partial_shaded) << "partly covered texels take a share of the shadow colour";

  // An offset shades the side the silhouette moved away from.
  const Image moved = run("inner_shadow", {{"offsetY", 4}, {"blur", 0}, {"opacity", 1}}, shape);
  EXPECT_NEAR(moved.get(16, 8)[0], 0.0F, 1e-6F);    // top inside edge: black
  EXPECT_EQ(moved.get(16, 22), shape.get(16, 22));  // bottom: still covered

  // Spread past the image erodes at most its larger side: 250 points at
  // density 4 give the same picture as 32 texels.
  Image wide(32, 12);
  for (auto& t : wide.pixels) t = {1, 1, 1, 1};
  const Image far =
      run("inner_shadow", {{"offsetY", 0}, {"blur", 0}, {"spread", 250}, {"opacity", 1}}, wide, 4);
  const Image side =
      run("inner_shadow", {{"offsetY", 0}, {"blur", 0}, {"spread", 8}, {"opacity", 1}}, wide, 4);
  EXPECT_EQ(far, side);
  // Spread 1: one texel of shadow along each side, the middle untouched.
  const Image one =
      run("inner_shadow", {{"offsetY", 0}, {"blur", 0}, {"spread", 1}, {"opacity", 1}}, wide);
  EXPECT_EQ(one.get(0, 5), (Texel{0, 0, 0, 1}));
  EXPECT_EQ(one.get(1, 5), (Texel{1, 1, 1, 1}));
  EXPECT_EQ(one.get(10, 11), (Texel{0, 0, 0, 1}));
  // Spread 0.5 blends half a texel of erosion in.
  const Image frac =
      run("inner_shadow", {{"offsetY", 0}, {"blur", 0}, {"spread", 0.5F}, {"opacity", 1}}, wide);
  EXPECT_NEAR(frac.get(0, 5)[0], 0.5F, 1e-6F);
}

TEST(OutlineFire, FlamesStayOutsideTheShapeAndWithinReach) {
  Image image(220, 160);
  for (std::uint32_t y = 120; y < 150; ++y)
    for (std::uint32_t x = 70; x < 150; ++x) image.set(x, y, {0.2F, 0.3F, 0.4F, 1});
  const Image fire = run("outline_fire", {{"amount", 2}}, image);
  const Image only = run("outline_fire", {{"amount", 2}, {"flameOnly", 1}}, image);
  float drawn = 0;
  for (std::uint32_t y = 0; y < 160; ++y)
    for (std::uint32_t x = 0; x < 220; ++x) {
      const Texel& s = image.get(x, y);
      if (s[3] >= 0.125F) {
        EXPECT_EQ(fire.get(x, y), s) << x << "," << y;
        EXPECT_EQ(only.get(x, y), (Texel{0, 0, 0, 0})) << x << "," << y;
        continue;
      }
      // The nearest shape texel, in texels (density 1).
      const float dx =
          std::max({70.0F - static_cast<float>(x), 0.0F, static_cast<float>(x) - 149.0F});
      const float dy =
          std::max({120.0F - static_cast<float>(y), 0.0F, static_cast<float>(y) - 149.0F});
      if (std::hypot(dx, dy) - 0.5F >= 68) {
        EXPECT_EQ(only.get(x, y)[3], 0.0F) << x << "," << y;
      }
      drawn += only.get(x, y)[3];
    }
  EXPECT_GT(drawn, 500.0F) << "the flame draws something";
  // Amount 0 draws nothing.
  EXPECT_EQ(run("outline_fire", {{"amount", 0}}, image), image);
}

TEST(ShadowFamily, Padding) {
  struct Case {
    std::string name;
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  const Case cases[] = {
      {"inside stroke", "stroke", {{"position", 2}, {"size", 10}}, 0},
      {"outside stroke of 4", "stroke", {{"size", 4}}, 5},
      {"centred stroke", "stroke", {{"size", 6}, {"position", 1}}, 7},
      {"fire", "outline_fire", {}, 68},
      {"fire of amount 0", "outline_fire", {{"amount", 0}}, 0},
      {"inner shadow", "inner_shadow", {{"offsetY", 40}, {"blur", 30}}, 0},
  };
  for (const auto& c : cases) {
    const Params p = Params::resolve(row(c.id), c.pairs);
    EXPECT_EQ(shadow::padding(p, {100, 80}), c.want) << c.name;
    EXPECT_EQ(deck_effects::padding_for_layer(p, {100, 80}), c.want) << c.name;
  }
}

}  // namespace
