/*
 * Checks the retro effects on the CPU: dithering with its palettes, threshold matrices, masks and
 * error diffusion, then ascii, the signal effect, and the padding they ask for. Most tests resolve
 * settings for a catalogue row, run them over a flat or striped picture and compare texels, or
 * count them where the pattern itself is not fixed. Images hold linear colour multiplied by alpha,
 * while many decisions fall in sRGB-encoded values, so the helpers convert between the two.
 * Palette choice, matrix levels and padding are also called directly.
 */
#include "deck_effects/fx/retro.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "deck_effects/fx.hpp"
#include "deck_effects/padding.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace retro = deck_effects::fx::retro;
namespace k = deck_effects::cpu::k;
using deck_effects_test::row;

Image flat(std::uint32_t w, std::uint32_t h, Texel t) {
  Image image(w, h);
  for (auto& p : image.pixels) p = t;
  return image;
}

// A grey whose sRGB encoding is `e`, opaque.
Texel encoded_grey(float e) {
  // Equal linear channels at alpha 1, so no multiplication by alpha is needed. An encoded 0.5
  // comes out near 0.214.
  const float v = k::srgb_to_linear1(e);
  return {v, v, v, 1};
}

Image run(const Params& p, const Image& image, float density = 1) {
  return retro::cpu(image, p, EffectCtx::full(image.width, image.height, density), {});
}

TEST(RetroFamily, DitherNoneRoundsHalfToWhite) {
  struct Case {
    float encoded;
    float want;
  };
  // The threshold applies to the encoded value: 0.5 must turn white although its linear value is
  // only about 0.214. The pair 0.5 and 0.49 pins the switch from both sides.
  const Case cases[] = {{0.5F, 1}, {0.49F, 0}, {0.8F, 1}, {0.2F, 0}};
  const Params p = Params::resolve(row("dither"), {{"method", 4}, {"palette", 0}, {"size", 1}});
  for (const auto& c : cases) {
    const Image got = run(p, flat(4, 4, encoded_grey(c.encoded)));
    for (const Texel& t : got.pixels) {
      ASSERT_NEAR(t[0], c.want, 1e-6F) << c.encoded;
      ASSERT_EQ(t[3], 1.0F) << c.encoded;
    }
  }
}

TEST(RetroFamily, PaletteTiesTakeTheEarlierEntry) {
  // Colours go into nearest on a scale of 0 to 255. Black comes before white in this palette, so
  // it wins the tie, whereas the direct rounding in the test above sends one half to white.
  const Params mono = Params::resolve(row("dither"), {{"palette", 0}});
  // Equally far from black and white.
  EXPECT_EQ(retro::nearest(mono, {127.5F, 127.5F, 127.5F}), (std::array<float, 3>{0, 0, 0}));
  const Params c8 = Params::resolve(row("dither"), {{"palette", 1}});
  // The colour palette offers its own greys.
  EXPECT_EQ(retro::nearest(c8, {142, 142, 142}), (std::array<float, 3>{142, 142, 142}));
  EXPECT_EQ(retro::nearest(c8, {0, 0, 0}), (std::array<float, 3>{0, 0, 0}));
  // A mask forces the mono palette whatever the palette says.
  const Params masked = Params::resolve(row("dither"), {{"palette", 2}, {"mask", 1}});
  // By plain squared distance this yellow is 67275 from white and 76200 from black, so two-colour
  // matching gives white. Getting white and not a yellow shows that palette 2 was ignored.
  EXPECT_EQ(retro::nearest(masked, {200, 190, 10}), (std::array<float, 3>{255, 255, 255}));
}

TEST(RetroFamily, BayerThresholds) {
  EXPECT_FLOAT_EQ(retro::bayer(0, 0, 2), 0);
  EXPECT_FLOAT_EQ(retro::bayer(1, 0, 2), 0.5F);
  EXPECT_FLOAT_EQ(retro::bayer(0, 1, 2), 0.75F);
  EXPECT_FLOAT_EQ(retro::bayer(1, 1, 2), 0.25F);
  // Each matrix holds every level once.
  for (std::uint32_t n : {2U, 4U, 8U}) {
    // Levels are multiples of 1 / (n x n), which floats hold exactly for these sizes. Scaling back
    // therefore gives a whole index below n x n, and a repeated level would leave another one at
    // zero.
    std::vector<int> seen(n * n, 0);
    for (std::uint32_t y = 0; y < n; ++y)
      for (std::uint32_t x = 0; x < n; ++x)
        ++seen[static_cast<std::size_t>(retro::bayer(x, y, n) * static_cast<float>(n * n))];
    for (int s : seen) EXPECT_EQ(s, 1) << n;
  }
}

TEST(RetroFamily, DitherMasksAndTransparency) {
  struct Case {
    std::string name;
    std::vector<Params::Pair> pairs;
    Texel source;
    Texel want;
  };
  // White at half alpha: the stored channels equal the alpha, so after division by alpha it is
  // full white and dithers to white.
  const Texel white_half{0.5F, 0.5F, 0.5F, 0.5F};
  const Case cases[] = {
      {"mask black keeps a transparent texel transparent",
       {{"method", 4}, {"mask", 1}},
       {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"mask black keeps the source where white",
       {{"method", 4}, {"mask", 1}},
       white_half,
       white_half},
      {"mask white cuts the white out", {{"method", 4}, {"mask", 2}}, white_half, {0, 0, 0, 0}},
      {"transparentColor white clears white with mono",
       {{"method", 4}, {"transparentColor", 2}},
       white_half,
       {0, 0, 0, 0}},
      {"transparentColor does nothing with color8",
       {{"method", 4}, {"palette", 1}, {"transparentColor", 2}},
       white_half,
       white_half},
      {"ditherAlpha off keeps the input alpha",
       {{"method", 4}},
       {0.3F, 0.3F, 0.3F, 0.3F},
       {0.3F, 0.3F, 0.3F, 0.3F}},
  };
  for (const auto& c : cases) {
    const Params p = Params::resolve(row("dither"), c.pairs);
    const Image got = run(p, flat(3, 3, c.source));
    // The centre texel stands for the flat picture. Comparing all four channels also catches
    // colour left behind under zero alpha.
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(got.get(1, 1)[ch], c.want[ch], 1e-5F) << c.name << " " << ch;
  }
}

TEST(RetroFamily, DiffusionCellsAndAlpha) {
  // A 1 x 1 point layer drawn at density 4 with a larger size is one cell.
  const Params big = Params::resolve(row("dither"), {{"method", 6}, {"size", 8}, {"palette", 1}});
  const Image one = retro::cpu(flat(4, 4, encoded_grey(0.9F)), big, EffectCtx::full(4, 4, 4), {});
  for (const Texel& t : one.pixels) EXPECT_EQ(t, one.pixels[0]);
  EXPECT_NEAR(one.pixels[0][0], 1, 1e-6F);  // nearest of color8 to a light grey: white

  // Floyd-Steinberg of mid grey: about half the texels white, alpha kept.
  const Params fs = Params::resolve(row("dither"), {{"method", 6}, {"size", 1}});
  Image grey = flat(32, 32, encoded_grey(0.5F));
  // Scaling all four channels lowers alpha to 0.6 but leaves the underlying grey at encoded 0.5.
  for (auto& t : grey.pixels) t = k::scale(t, 0.6F);
  const Image got = run(fs, grey);
  int white = 0;
  for (const Texel& t : got.pixels) {
    ASSERT_FLOAT_EQ(t[3], 0.6F);
    // White is stored as 0.6 and black as 0, so 0.3 separates them. Half of the 1024 texels is
    // 512.
    if (t[0] > 0.3F) ++white;
  }
  EXPECT_NEAR(white, 512, 40);
  // ditherAlpha: alpha 0.6 thresholds to 1 and its error spreads.
  const Params fa =
      Params::resolve(row("dither"), {{"method", 6}, {"size", 1}, {"ditherAlpha", 1}});
  // Alpha is now diffused as well, so each texel ends up at 0 or 1. About 0.6 x 1024 = 614 of them
  // should be opaque.
  int opaque = 0;
  for (const Texel& t : run(fa, grey).pixels) {
    ASSERT_TRUE(t[3] == 0 || t[3] == 1);
    if (t[3] == 1) ++opaque;
  }
  EXPECT_NEAR(opaque, 614, 40);
  EXPECT_TRUE(retro::uses_diffusion(fs));
  // The method is rounded to a whole number first: 4.49 becomes 4, which is plain thresholding
  // without diffusion.
  EXPECT_FALSE(retro::uses_diffusion(Params::resolve(row("dither"), {{"method", 4.49F}})));
}

TEST(RetroFamily, DiffusionKernelsKeepTheMeanLevel) {
  // Every kernel but Atkinson (which drops a quarter) keeps the mean
  // brightness of a flat grey within a few per cent.
  Image grey = flat(40, 40, encoded_grey(0.3F));
  for (int m = 5; m <= 13; ++m) {
    const Params p =
        Params::resolve(row("dither"), {{"method", static_cast<float>(m)}, {"size", 1}});
    int white = 0;
    for (const Texel& t : run(p, grey).pixels)
      if (t[0] > 0.5F) ++white;
    // The expected share follows the encoded grey of 0.3, not its much darker linear value. With
    // 1600 texels that is 480 white ones, give or take 64.
    const float share = static_cast<float>(white) / 1600.0F;
    if (m == 9) {
      EXPECT_LT(share, 0.3F) << m;
    } else {
      EXPECT_NEAR(share, 0.3F, 0.04F) << m;
    }
  }
}

TEST(RetroFamily, DiffusionCopiesTexelsOutsideTheLayer) {
  Image image = flat(12, 12, {0.2F, 0.4F, 0.6F, 1});
  // Two texels of padding around an 8 x 8 layer fill the 12 x 12 image, so the layer covers 2..9
  // on both axes. The three copied probes lie in the margin, and (5, 5) lies inside.
  const EffectCtx ctx = EffectCtx::padded({8, 8}, 1, 2);
  const Params p = Params::resolve(row("dither"), {{"method", 7}});
  const Image got = retro::cpu(image, p, ctx, {});
  EXPECT_EQ(got.get(0, 0), image.get(0, 0));
  EXPECT_EQ(got.get(11, 5), image.get(11, 5));
  EXPECT_EQ(got.get(5, 11), image.get(5, 11));
  EXPECT_NE(got.get(5, 5), image.get(5, 5));
}

TEST(RetroFamily, LegacyAsciiOfATransparentInputIsTransparent) {
  for (float opaque : {0.0F, 1.0F}) {
    // Red paper would show at once if it were drawn behind an empty input, even with opaque
    // switched on.
    const Params p = Params::resolve(row("ascii"), {{"opaque", opaque}, {"paperRed", 1}});
    const Image clear = flat(20, 20, {0, 0, 0, 0});
    EXPECT_EQ(run(p, clear), clear) << opaque;
  }
  // White draws the at sign: some texels inked, some paper.
  const Params p = Params::resolve(row("ascii"), {{"size", 10}, {"opaque", 1}});
  const Image got = run(p, flat(30, 30, {1, 1, 1, 1}));
  int ink = 0;
  int paper = 0;
  for (const Texel& t : got.pixels) {
    EXPECT_NEAR(t[3], 1, 1e-5F);
    // The picture holds 3 x 3 cells. Texels between the two limits count as neither ink nor paper,
    // so the two counts need not add up to 900.
    if (t[0] > 0.99F) ++ink;
    if (t[0] < 0.01F) ++paper;
  }
  EXPECT_GT(ink, 100);
  EXPECT_GT(paper, 200);
}

TEST(RetroFamily, SignalAtZerosAveragesChromaOnly) {
  std::vector<Params::Pair> zeros;
  // Walks the catalogue row instead of naming settings, so a parameter added later is zeroed here
  // too.
  for (const auto& spec : row("signal").params) zeros.emplace_back(spec.name, 0.0F);
  const Params p = Params::resolve(row("signal"), zeros);
  // Columns of distinct colours, one texel each; u = 1 on a 40-high layer.
  Image image(40, 40);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 40; ++x) {
      // Colours repeat every seven columns, so taps two columns apart meet different colours and
      // averaging them gives a visible change.
      const float v = static_cast<float>(x % 7) / 6.0F;
      image.set(x, y, {v, 1 - v, 0.5F * v, 1});
    }
  const EffectCtx ctx = EffectCtx::full(40, 40, 1);
  const Image got = retro::cpu(image, p, ctx, {});
  const auto yiq = [](std::array<float, 3> c) {
    return std::array<float, 3>{0.299F * c[0] + 0.587F * c[1] + 0.114F * c[2],
                                0.5959F * c[0] - 0.2746F * c[1] - 0.3213F * c[2],
                                0.2115F * c[0] - 0.5227F * c[1] + 0.3112F * c[2]};
  };
  const auto enc = [](const Texel& t) {
    const auto u = k::unpremul(t);
    return std::array<float, 3>{retro::lin2srgb1(u[0]), retro::lin2srgb1(u[1]),
                                retro::lin2srgb1(u[2])};
  };
  // Starting at 10 keeps the farthest tap, x - 6, inside the image and the unsigned subtraction
  // from wrapping.
  for (std::uint32_t x = 10; x < 20; ++x) {
    const std::uint32_t y = 20;
    const float want_y = yiq(enc(image.get(x, y)))[0];
    Texel ch{0, 0, 0, 0};
    // Brightness comes from the texel itself, chroma from the mean of four taps. At x = 10 columns
    // 10, 8, 6 and 4 hold v = 0.5, 0.17, 1 and 0.67, a mean of about 0.58. The averaging is done
    // in linear colour and encoded afterwards; swapping the two would change the result.
    for (std::uint32_t j = 0; j < 4; ++j) ch = k::add(ch, k::scale(image.get(x - 2 * j, y), 0.25F));
    const auto want = yiq(enc(ch));
    const float r = want_y + 0.956F * want[1] + 0.619F * want[2];
    const float g = want_y - 0.272F * want[1] - 0.647F * want[2];
    const float b = want_y - 1.106F * want[1] + 1.703F * want[2];
    const Texel t = got.get(x, y);
    // Brightness and chroma come from different colours, so the rebuilt value can leave 0..1 and
    // is clamped before comparing.
    EXPECT_NEAR(retro::lin2srgb1(t[0]), std::clamp(r, 0.0F, 1.0F), 2e-4F) << x;
    EXPECT_NEAR(retro::lin2srgb1(t[1]), std::clamp(g, 0.0F, 1.0F), 2e-4F) << x;
    EXPECT_NEAR(retro::lin2srgb1(t[2]), std::clamp(b, 0.0F, 1.0F), 2e-4F) << x;
    EXPECT_EQ(t[3], 1.0F);
  }
}

TEST(RetroFamily, SignalWithoutDamageHeightHasNoTear) {
  const Image image = [] {
    Image i(48, 48);
    for (std::uint32_t y = 0; y < 48; ++y)
      for (std::uint32_t x = 0; x < 48; ++x)
        i.set(x, y, {static_cast<float>(x) / 47, 0.3F, 0.6F, 1});
    return i;
  }();
  // Jitter and static are off so that the runs differ by tear and damage alone.
  const std::vector<Params::Pair> base = {
      {"jitter", 0}, {"static", 0}, {"damage", 1}, {"tear", 100}};
  auto flat_pairs = base;
  flat_pairs.emplace_back("damageHeight", 0.0F);
  auto torn_pairs = base;
  torn_pairs.emplace_back("damageHeight", 20.0F);
  auto none_pairs = base;
  // These names already occur in base, so this case relies on the later pair overriding the
  // earlier one.
  none_pairs.emplace_back("tear", 0.0F);
  none_pairs.emplace_back("damage", 0.0F);
  const Image flat_band = run(Params::resolve(row("signal"), flat_pairs), image);
  const Image torn = run(Params::resolve(row("signal"), torn_pairs), image);
  const Image none = run(Params::resolve(row("signal"), none_pairs), image);
  // Without a band the bottom rows look like a signal with neither tear nor damage.
  EXPECT_LT(deck_effects_test::max_difference(flat_band, none), 1e-6F);
  EXPECT_GT(deck_effects_test::max_difference(torn, none), 0.05F);
}

TEST(RetroFamily, Padding) {
  const deck_effects::LayerSize size{960, 960};  // u = 2
  const Params s = Params::resolve(
      row("signal"),
      {{"echo", 2}, {"jitter", 0.4F}, {"tear", -10}, {"smear", 1}, {"colorOffset", -3}});
  // Negative tear and colorOffset count by their size, since a shift to either side needs room.
  // The terms add up to 31, and u = 2 makes it 62.
  EXPECT_FLOAT_EQ(retro::padding(s, size), 2 * (3 + 3 + 10 + 6 + 3 + 6));
  // The ascii size is used as it is, without the factor u, and dither needs no room because it
  // stays within the layer.
  EXPECT_FLOAT_EQ(retro::padding(Params::resolve(row("ascii"), {{"size", 20}}), size), 20);
  EXPECT_FLOAT_EQ(retro::padding(Params::defaults(row("dither")), size), 0);
}

TEST(RetroFamilyDeathTest, AnotherEffectStopsTheProgram) {
  // A row from outside this family is fatal in kind, so callers must pass retro rows.
  EXPECT_DEATH(retro::kind(row("ntsc")), "retro");
}

}  // namespace
