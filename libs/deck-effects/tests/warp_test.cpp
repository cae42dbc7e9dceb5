#include "deck_effects/fx/warp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "deck_model/effect.hpp"
#include "deck_model/effect_data.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::cpu::Vec2;
using deck_effects::gpu::EffectCtx;
using deck_model::effect_data::LiquifyMode;
using deck_model::effect_data::LiquifyStroke;
using deck_model::effect_data::LiquifyStrokes;
namespace warp = deck_effects::fx::warp;
using deck_effects_test::row;
using deck_effects_test::max_difference;
using deck_effects_test::with_strokes;

// A layer of 64 x 48 points on a work image padded by 6, every texel
// different, opaque in the padding too.
constexpr Vec2 layer{64, 48};
Image varied() {
  Image image(76, 60);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      image.set(x, y,
                {static_cast<float>(x) / 76, static_cast<float>(y) / 60,
                 0.5F + 0.5F * std::sin(static_cast<float>(x * 7 + y * 3)), 1});
  return image;
}
const EffectCtx ctx = EffectCtx::padded(layer, 1, 6);

Vec2 warp_of(const Params& p, Vec2 l) {
  const auto got = warp::warp(warp::kind(*p.info), p.values, layer, l, 1);
  EXPECT_TRUE(got) << p.id();
  return got.value_or(Vec2{-1, -1});
}

TEST(WarpFamily, NeutralSettingsReproduceTheInput) {
  const Image image = varied();
  const Params cases[] = {Params::resolve(row("vortex"), {{"angle", 0}}),
                          Params::resolve(row("zig_zag"), {{"amplitude", 0}}),
                          Params::resolve(row("glass"), {{"amount", 0}})};
  for (const auto& p : cases)
    EXPECT_LE(max_difference(warp::cpu(image, p, ctx, {}), image), 1e-6F) << p.id();
  // The checks above are not vacuous: the defaults move pixels.
  for (std::string_view id : {"vortex", "zig_zag", "glass"})
    EXPECT_GT(max_difference(warp::cpu(image, Params::defaults(row(id)), ctx, {}), image), 0.05F)
        << id;
}

TEST(WarpFamily, TilingKindsClearOutsideTheLayer) {
  const Image image = varied();
  for (const auto& info : warp::FAMILY.effects) {
    const std::uint32_t k = warp::kind(info);
    if (k >= 10) continue;
    const Image got = warp::cpu(image, Params::defaults(info), ctx, {});
    const bool clears = k >= 3;
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) {
        const bool outside = x < 6 || y < 6 || x >= 70 || y >= 54;
        if (!outside) continue;
        if (clears) {
          ASSERT_EQ(got.get(x, y), (Texel{0, 0, 0, 0})) << info.id << " " << x << ", " << y;
        } else {
          ASSERT_GT(got.get(x, y)[3], 0.1F)
              << info.id << " " << x << ", " << y;  // glass reads a little past the image
        }
      }
  }
}

TEST(WarpFamily, TesseraSeamsAndMirrors) {
  // Tiles of 0.25 x 48 = 12 points from the centre (32, 24).
  const Params plain = Params::resolve(row("tessera"), {{"tileSize", 0.25F}, {"mirrored", 0}});
  const Params mirrored = Params::resolve(row("tessera"), {{"tileSize", 0.25F}, {"mirrored", 1}});
  // Either side of the tile edge at x = 44: a seam without mirroring, one
  // image reflected with it.
  const Vec2 before{43.5F, 27}, after{44.5F, 27};
  EXPECT_GT(std::abs(warp_of(plain, before)[0] - warp_of(plain, after)[0]), 10);
  EXPECT_NEAR(warp_of(mirrored, before)[0], warp_of(mirrored, after)[0], 1e-4F);
  EXPECT_NEAR(warp_of(mirrored, before)[1], warp_of(mirrored, after)[1], 1e-4F);
  // A whole tile apart: the same source without mirroring.
  EXPECT_NEAR(warp_of(plain, {33.5F, 27})[0], warp_of(plain, {45.5F, 27})[0], 1e-4F);
}

TEST(WarpFamily, PinwheelRoundsItsBlades) {
  const auto at = [](float blades, Vec2 l) {
    return warp_of(Params::resolve(row("pinwheel"), {{"blades", blades}}), l);
  };
  int differs = 0;
  for (float y = 1; y < 48; y += 5)
    for (float x = 1; x < 64; x += 7) {
      EXPECT_EQ(at(2.4F, {x, y}), at(2, {x, y})) << x << ", " << y;
      EXPECT_EQ(at(2.6F, {x, y}), at(3, {x, y})) << x << ", " << y;
      if (at(2, {x, y}) != at(3, {x, y})) ++differs;
    }
  EXPECT_GT(differs, 20);
}

TEST(WarpFamily, DefaultLiquifyIsOneBloatBrush) {
  const Params p = Params::defaults(row("liquify"));
  // Bloat at the centre (32, 24), radius 0.25 x 48 = 12, strength 0.5.
  for (const Vec2 l : {Vec2{36, 27}, Vec2{30, 20}, Vec2{32.5F, 24}, Vec2{50, 40}}) {
    const float dx = l[0] - 32, dy = l[1] - 24;
    const float d = std::hypot(dx, dy);
    float f = 1;
    if (d < 12) {
      const float u = 1 - (d / 12) * (d / 12);
      f = std::max(1 - 0.5F * 0.65F * u * u, 0.05F);
    }
    const Vec2 got = warp_of(p, l);
    EXPECT_NEAR(got[0], 32 + dx * f, 1e-4F) << l[0] << ", " << l[1];
    EXPECT_NEAR(got[1], 24 + dy * f, 1e-4F) << l[0] << ", " << l[1];
  }
}

TEST(WarpFamily, LiquifyStrokes) {
  const Image image = varied();
  const Params brushes = Params::resolve(row("liquify"), {{"strength1", 1}, {"radius1", 0.5F}});
  EXPECT_EQ(warp::cpu(image, with_strokes(brushes, {}), ctx, {}), image)
      << "an empty list ignores the brushes";
  const LiquifyStroke reconstruct{LiquifyMode::Reconstruct, {0.5F, 0.5F}, {0.5F, 0.5F}, 0.5F, 1};
  EXPECT_EQ(warp::cpu(image, with_strokes(brushes, {std::nullopt, {reconstruct}}), ctx, {}), image)
      << "reconstruct does nothing";

  // A push to the right, then a twirl over it: the newest applies first.
  const LiquifyStroke a{LiquifyMode::Push, {0.3F, 0.5F}, {0.5F, 0.5F}, 0.3F, 0.8F};
  const LiquifyStroke b{LiquifyMode::Twirl, {0.55F, 0.45F}, {0.55F, 0.45F}, 0.25F, 0.6F};
  const Image got = warp::cpu(
      image, with_strokes(Params::defaults(row("liquify")), {std::nullopt, {a, b}}), ctx, {});
  const warp::StrokeRow ra = warp::stroke_row(a, 1);
  const warp::StrokeRow rb = warp::stroke_row(b, 1);
  float worst = 0;
  float reversed = 0;
  for (std::uint32_t y = 6; y < 54; ++y)
    for (std::uint32_t x = 6; x < 70; ++x) {
      const Vec2 l{static_cast<float>(x) - 5.5F, static_cast<float>(y) - 5.5F};
      const Vec2 newest_first = warp::clamp_frame(
          warp::apply_stroke(warp::apply_stroke(l, layer, rb), layer, ra), layer, 1);
      const Vec2 oldest_first = warp::clamp_frame(
          warp::apply_stroke(warp::apply_stroke(l, layer, ra), layer, rb), layer, 1);
      const Texel want = deck_effects::cpu::k::sample_layer(ctx, image, newest_first);
      const Texel other = deck_effects::cpu::k::sample_layer(ctx, image, oldest_first);
      for (int c = 0; c < 4; ++c) {
        worst = std::max(worst, std::abs(got.get(x, y)[c] - want[c]));
        reversed = std::max(reversed, std::abs(got.get(x, y)[c] - other[c]));
      }
    }
  EXPECT_LE(worst, 1e-6F);
  EXPECT_GT(reversed, 0.05F) << "the order matters for these strokes";
  // Outside the layer the input stays.
  EXPECT_EQ(got.get(2, 3), image.get(2, 3));
}

TEST(WarpFamily, StrokeRowsNeutraliseBadNumbers) {
  const float nan = std::nanf("");
  const LiquifyStroke s{LiquifyMode::Bloat, {nan, 3}, {-4, 0.2F}, nan, 7};
  const warp::StrokeRow got = warp::stroke_row(s, 2);
  EXPECT_EQ(got[0], (std::array<float, 4>{0.5F, 2, -1, 0.2F}));
  EXPECT_EQ(got[1], (std::array<float, 4>{0, 1, 3, 0}));
  LiquifyStrokes strokes{std::array<float, 2>{32, 24}, {}};
  EXPECT_FLOAT_EQ(warp::radius_scale(strokes, layer), 24 * 2 / 48.0F);
  strokes.reference_size = std::array<float, 2>{0, 24};
  EXPECT_EQ(warp::radius_scale(strokes, layer), 1);
}

// A map of w x h texels of one colour.
Image flat_map(std::uint32_t w, std::uint32_t h, Texel t) {
  Image map(w, h);
  for (auto& p : map.pixels) p = t;
  return map;
}

TEST(WarpFamily, DisplacementMaps) {
  const Image image = varied();
  const Params p = Params::resolve(row("displacement_map"), {{"scale", 5}});
  // sRGB 0.5 stored as linear light.
  const float grey = deck_effects::cpu::k::srgb_to_linear1(0.5F);
  std::vector<std::optional<Image>> maps;
  maps.emplace_back(flat_map(5, 3, {grey, grey, grey, 1}));
  EXPECT_LE(max_difference(warp::cpu(image, p, ctx, maps), image), 1e-3F)
      << "mid-grey moves nothing";

  const Params alpha =
      Params::resolve(row("displacement_map"), {{"scale", 5}, {"horizontal", 3}, {"vertical", 3}});
  maps[0] = flat_map(5, 3, {0, 0, 0, 1});
  const Image shifted = warp::cpu(image, alpha, ctx, maps);
  for (std::uint32_t y = 0; y + 5 < image.height; ++y)
    for (std::uint32_t x = 0; x + 5 < image.width; ++x)
      ASSERT_EQ(shifted.get(x, y), image.get(x + 5, y + 5)) << x << ", " << y;

  // No map, or one with a zero side: the input.
  EXPECT_EQ(warp::cpu(image, p, ctx, {}), image);
  maps[0] = Image(0, 4);
  EXPECT_EQ(warp::cpu(image, p, ctx, maps), image);

  // Tiled: one map texel per point, repeating every map width.
  Image ramp(4, 3);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x)
      ramp.set(x, y, {0.1F * static_cast<float>(x + 1), 0.3F * static_cast<float>(y), 0.2F, 1});
  const Params tiled = Params::resolve(row("displacement_map"), {{"scale", 6}, {"fit", 1}});
  int moved = 0;
  for (float y = 0.5F; y < 12; y += 1.25F)
    for (float x = 0.5F; x < 20; x += 0.75F) {
      const Vec2 a = warp::displaced(tiled.values, layer, ramp, {x, y});
      const Vec2 b = warp::displaced(tiled.values, layer, ramp, {x + 4, y});
      EXPECT_NEAR(a[0] - x, b[0] - (x + 4), 1e-4F) << x << ", " << y;
      EXPECT_NEAR(a[1] - y, b[1] - y, 1e-4F) << x << ", " << y;
      if (std::abs(a[0] - x) > 0.5F) ++moved;
    }
  EXPECT_GT(moved, 10);
}

TEST(WarpFamily, Padding) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  const Case cases[] = {
      {"vortex", {{"radius", 1}}, 24},  // 48 around x 32 of 64
      {"zig_zag", {{"radius", 0.5F}}, 0},
      {"glass", {{"amount", -0.1F}}, 4.8F},
      {"displacement_map", {{"scale", -30}}, 30},
      {"tessera", {}, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(warp::padding(Params::resolve(row(c.id), c.pairs), layer), c.want, 1e-4F) << c.id;
}

}  // namespace
