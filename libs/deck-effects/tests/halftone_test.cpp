#include "deck_effects/fx/halftone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace halftone = deck_effects::fx::halftone;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

Image flat(std::uint32_t w, std::uint32_t h, Texel t) {
  Image image(w, h);
  for (auto& p : image.pixels) p = t;
  return image;
}

Image run_halftone(const Params& p, const Image& image, float density = 1) {
  return halftone::cpu(image, p, EffectCtx::full(image.width, image.height, density), {});
}

TEST(HalftoneFamily, WhiteAndTransparentPrintNoInk) {
  // White reaches well past the layer, so that every cell centre read is
  // white (a centre off the picture reads transparent, which prints black).
  const Image white = flat(64, 56, {0.6F, 0.6F, 0.6F, 0.6F});  // white at alpha 0.6
  const Image clear = flat(64, 56, {0, 0, 0, 0});
  const EffectCtx ctx = EffectCtx::padded({32, 24}, 1, 16);
  for (const auto& info : halftone::FAMILY.effects) {
    const Params p = Params::resolve(info, {{"centerX", 0.5F}, {"centerY", 0.5F}});
    // White's luminance misses 1 by a rounding step: at most a trace of ink.
    const Image paper = halftone::cpu(white, p, ctx, {});
    for (std::uint32_t y = 16; y < 40; ++y)
      for (std::uint32_t x = 16; x < 48; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(paper.get(x, y)[c], 0.6F, 1e-4F) << info.id << " " << x << ", " << y;
    EXPECT_EQ(halftone::cpu(clear, p, ctx, {}), clear) << info.id;
    if (info.id == "cmyk_halftone") continue;
    const Params bare = Params::resolve(info, {{"centerX", 0.5F}, {"centerY", 0.5F}, {"clearPaper", 1}});
    const Image none = halftone::cpu(white, bare, ctx, {});
    for (std::uint32_t y = 16; y < 40; ++y)
      for (std::uint32_t x = 16; x < 48; ++x) ASSERT_LE(none.get(x, y)[3], 1e-4F) << info.id;
  }
}

TEST(HalftoneFamily, BlackPrintsADotOfRadiusPoint564) {
  // Cells of 8 texels from the origin, unrotated; sharpness 2 keeps the
  // edge within 1 / 32 of a cell.
  const Params p = Params::resolve(row("dot_screen"), {{"angle", 0}, {"sharpness", 2}, {"size", 8}});
  const Image got = run_halftone(p, flat(32, 32, {0, 0, 0, 1}));
  const float r = std::sqrt(1 / std::numbers::pi_v<float>);
  EXPECT_NEAR(r, 0.564F, 0.001F);
  const float e = 0.5F / (8 * 2);
  int checked = 0;
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      const float lx = (static_cast<float>(x % 8) + 0.5F) / 8 - 0.5F;
      const float ly = (static_cast<float>(y % 8) + 0.5F) / 8 - 0.5F;
      const float d = std::hypot(lx, ly);
      if (d < r - e) {
        EXPECT_EQ(got.get(x, y)[0], 0) << x << ", " << y;
        ++checked;
      } else if (d > r + e) {
        EXPECT_EQ(got.get(x, y)[0], 1) << x << ", " << y;  // the corners stay paper
        ++checked;
      }
    }
  EXPECT_GT(checked, 800);
}

TEST(HalftoneFamily, SharpnessBelowTheFloorActsAsTheFloor) {
  Image image(24, 24);
  for (std::uint32_t y = 0; y < 24; ++y)
    for (std::uint32_t x = 0; x < 24; ++x) {
      const float v = static_cast<float>(x) / 24;
      image.set(x, y, {v, v * 0.5F, 0.2F, 1});
    }
  for (std::string_view id : {"dot_screen", "line_screen", "cmyk_halftone"}) {
    Params low = Params::defaults(row(id));
    low.values[1] = 0.01F;  // below the catalogue's range, as a direct caller may pass
    Params floor = Params::defaults(row(id));
    floor.values[1] = 0.05F;
    EXPECT_EQ(run_halftone(low, image), run_halftone(floor, image)) << id;
    Params sharp = Params::defaults(row(id));
    sharp.values[1] = 1;
    EXPECT_NE(run_halftone(sharp, image), run_halftone(floor, image)) << id;
  }
}

TEST(HalftoneFamily, GreyRemoval) {
  Image image(32, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 32; ++x) {
      const float v = k::srgb_to_linear1(0.2F + 0.6F * static_cast<float>(x) / 31);
      image.set(x, y, {v, 0.8F * v, 0.3F, 1});
    }
  // gcr and ucr at -1 follow greyRemoval.
  for (float g : {0.0F, 0.4F, 1.0F}) {
    const Image follow = run_halftone(Params::resolve(row("cmyk_halftone"), {{"greyRemoval", g}}), image);
    const Image given = run_halftone(Params::resolve(row("cmyk_halftone"), {{"greyRemoval", 0.7F}, {"gcr", g}, {"ucr", g}}), image);
    EXPECT_EQ(follow, given) << g;
  }
  // greyRemoval 1: a neutral grey prints with black only, so stays neutral.
  const float grey = k::srgb_to_linear1(0.5F);
  const Image neutral = run_halftone(Params::resolve(row("cmyk_halftone"), {{"greyRemoval", 1}}), flat(32, 32, {grey, grey, grey, 1}));
  bool inked = false;
  for (const Texel& t : neutral.pixels) {
    ASSERT_NEAR(t[0], t[1], 1e-6F);
    ASSERT_NEAR(t[1], t[2], 1e-6F);
    inked = inked || t[0] < 0.5F;
  }
  EXPECT_TRUE(inked);
  // greyRemoval 0: equal cyan, magenta and yellow and no black; still neutral
  // where the three screens overlap alike, coloured where they do not.
  const Image cmy = run_halftone(Params::resolve(row("cmyk_halftone"), {{"greyRemoval", 0}}), flat(32, 32, {grey, grey, grey, 1}));
  bool coloured = false;
  for (const Texel& t : cmy.pixels) coloured = coloured || std::abs(t[0] - t[2]) > 0.05F;
  EXPECT_TRUE(coloured);
}

TEST(HalftoneFamily, CircularCentreSamplesHalfACellToTheRight) {
  // Left half black, right half white; the centre texel sits on the boundary
  // of a 10-point layer... the pivot at (5, 5) reads at (5 + s / 2, 5).
  Image image(10, 10);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) image.set(x, y, x < 5 ? Texel{0, 0, 0, 1} : Texel{1, 1, 1, 1});
  const Params p = Params::resolve(row("circular_screen"), {{"centerX", 0.55F}, {"centerY", 0.55F}, {"size", 4}});
  // Texel (5, 5) has its centre at (5.5, 5.5), the pivot: d = 0, the ring at
  // 2 points reads (7.5, 5.5), white: no ink there.
  EXPECT_EQ(run_halftone(p, image).get(5, 5), (Texel{1, 1, 1, 1}));
}

}  // namespace
