#include "deck_effects/fx/ascii.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "deck_effects/fx/retro.hpp"
#include "effect_checks.hpp"

namespace {

using deck_effects::Params;
using deck_effects::cpu::Image;
using deck_effects::cpu::Texel;
using deck_effects::gpu::EffectCtx;
namespace ascii = deck_effects::fx::ascii;
using deck_effects_test::row;
using deck_model::effect_data::GlyphAtlas;

Image ramp(std::uint32_t w, std::uint32_t h) {
  Image image(w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float v = static_cast<float>(x) / static_cast<float>(w - 1);
      image.set(x, y, {v, v * 0.5F, 1 - v, 1});
    }
  return image;
}

Params font(std::vector<Params::Pair> pairs) {
  pairs.emplace_back("font", 1.0F);
  return Params::resolve(row("ascii"), pairs);
}

// The characters the painted image shows, cell by cell: each cell matched
// against the glyphs of the atlas by its coverage pattern.
std::set<char> shown(const Image& got, const GlyphAtlas& atlas, std::uint32_t cols,
                     std::uint32_t rows) {
  std::set<char> out;
  const std::size_t n = std::size_t{atlas.width} * atlas.height;
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c) {
      std::vector<std::uint8_t> cell;
      for (std::uint32_t j = 0; j < atlas.height; ++j)
        for (std::uint32_t i = 0; i < atlas.width; ++i)
          cell.push_back(got.get(c * atlas.width + i, r * atlas.height + j)[3] > 0.5F ? 255 : 0);
      for (std::size_t g = 0; g < atlas.characters.size(); ++g)
        if (std::equal(cell.begin(), cell.end(),
                       atlas.coverage.begin() + static_cast<std::ptrdiff_t>(g * n))) {
          out.insert(atlas.characters[g]);
          break;
        }
    }
  return out;
}

TEST(AsciiArt, BitmapFontHolds95GlyphsOf7By13) {
  const GlyphAtlas& atlas = ascii::BITOCRA();
  EXPECT_EQ(atlas.width, 7);
  EXPECT_EQ(atlas.height, 13);
  ASSERT_EQ(atlas.characters.size(), 95U);
  EXPECT_TRUE(atlas.valid());
  for (char c = 32; c <= 126; ++c) EXPECT_EQ(atlas.characters[static_cast<std::size_t>(c - 32)], c);
  // The space is blank and "#" has ink.
  EXPECT_TRUE(std::all_of(atlas.coverage.begin(), atlas.coverage.begin() + 91,
                          [](auto v) { return v == 0; }));
  const auto hash = atlas.coverage.begin() + ('#' - 32) * 91;
  EXPECT_GT(std::count(hash, hash + 91, 255), 10);
}

TEST(AsciiArt, BdfParsing) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::string rows13 = "00\n10\n20\n30\n40\n50\n60\n70\n80\n90\nA0\nB0\nFE\n";
  const Case cases[] = {
      {"one glyph", "STARTFONT\nSTARTCHAR A\nENCODING 65\nBITMAP\n" + rows13 + "ENDCHAR\n", "A"},
      {"plus sign and CR", "STARTCHAR B\r\nENCODING +66\r\nBITMAP\r\n" + rows13, "B"},
      {"outside ASCII", "STARTCHAR x\nENCODING 161\nBITMAP\n" + rows13, ""},
      {"short bitmap", "STARTCHAR C\nENCODING 67\nBITMAP\n00\n00\nENDCHAR\n", ""},
      {"a bad row leaves twelve", "STARTCHAR D\nENCODING 68\nBITMAP\n00\nzz\n" + rows13, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ascii::parse_bdf(c.text).characters, c.want) << c.name;
  const GlyphAtlas one = ascii::parse_bdf(cases[0].text);
  ASSERT_EQ(one.coverage.size(), 91U);
  // 0xFE: bits 7 to 1 set; 0x10: bit 4 only (the fourth pixel).
  EXPECT_EQ(std::count(one.coverage.end() - 7, one.coverage.end(), 255), 7);
  EXPECT_EQ(one.coverage[7 + 3], 255);
  EXPECT_EQ(std::count(one.coverage.begin() + 7, one.coverage.begin() + 14, 255), 1);
}

TEST(AsciiArt, DirectionAndSelection) {
  // A grid bright on its right side: the gradient runs along x, the edge
  // direction along y.
  const std::vector<float> right = {0, 1, 0, 1, 0, 1};
  EXPECT_EQ(ascii::direction(right, 2, 3), (std::array<float, 2>{0, 3}));
  const std::vector<float> bottom = {0, 0, 0, 1, 1, 1};
  EXPECT_EQ(ascii::direction(bottom, 3, 2), (std::array<float, 2>{-3, 0}));

  const auto glyph = [](char32_t c, std::vector<float> cov) {
    ascii::Glyph g;
    g.character = c;
    g.coverage = cov;
    for (float v : cov) g.intensity += v;
    g.direction = ascii::direction(g.coverage, 2, 2);
    return g;
  };
  const std::vector<ascii::Glyph> glyphs = {glyph(U' ', {0, 0, 0, 0}), glyph(U'.', {0, 0, 0, 1}),
                                            glyph(U'#', {1, 1, 1, 1}), glyph(U'|', {1, 0, 1, 0})};
  struct Case {
    std::string name;
    std::vector<float> samples;
    int metric;
    char32_t want;
  };
  const Case cases[] = {
      {"dot picks the fullest overlap", {1, 1, 1, 1}, 0, U'#'},
      {"dot ties keep the lowest code", {0, 0, 0, 0}, 0, U' '},
      {"Jaccard", {0, 0, 0, 0.9F}, 1, U'.'},
      {"occlusion", {0.6F, 0.6F, 0.6F, 0.6F}, 2, U'|'},
      {"clear: the full glyph leaves nothing uncovered", {0, 1, 0, 1}, 4, U'#'},
      {"intensity: smallest q at or above the level", {0.5F, 0.5F, 0.5F, 0.6F}, 5, U'|'},
      {"intensity: level 1 takes the dot", {0.5F, 0.5F, 0.5F, 0.1F}, 5, U'.'},
      {"intensity: none reaches, the largest q", {1, 1, 1, 1.5F}, 5, U'#'},
      {"direction", {1, 0, 1, 0}, 7, U'|'},
      {"an unknown metric scores the direction", {1, 0, 1, 0}, 42, U'|'},
      {"intensity Jaccard", {0, 0, 0, 1}, 8, U'.'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glyphs[ascii::select(c.samples, glyphs, 2, 2, c.metric)].character, c.want) << c.name;
}

TEST(AsciiArt, SizingByFontSizeGives100Columns) {
  // 700 points at density 1 and font size 13: columns of 7 texels, 100 of them.
  const Image image = ramp(700, 26);
  const Params p = font({{"sizing", 0}, {"fontSize", 13}, {"algorithm", 0}, {"metric", 2}});
  const Image got = ascii::render(image, p, EffectCtx::full(700, 26, 1));
  // rows = round(7/13 * 26 * 100 / 700) = 2, so each cell is 7 x 13 texels
  // and every cell is one whole glyph of the atlas.
  const std::set<char> chars = shown(got, ascii::BITOCRA(), 100, 2);
  EXPECT_GE(chars.size(), 3U);
}

TEST(AsciiArt, FastShowsOnlySpaceAndHash) {
  const Image image = ramp(140, 26);
  const Params p = font({{"sizing", 1},
                         {"columns", 20},
                         {"alphabet", 6},
                         {"algorithm", 0},
                         {"metric", 2},
                         {"brightnessScale", 1}});
  const Image got = ascii::render(image, p, EffectCtx::full(140, 26, 1));
  const std::set<char> chars = shown(got, ascii::BITOCRA(), 20, 2);
  EXPECT_EQ(chars, (std::set<char>{' ', '#'}));
}

TEST(AsciiArt, InvertFlipsGlyphCoverage) {
  const Image image = ramp(140, 26);
  const std::vector<Params::Pair> base = {{"sizing", 1},         {"columns", 20}, {"alphabet", 6},
                                          {"algorithm", 0},      {"metric", 2},   {"inColor", 0},
                                          {"brightnessScale", 1}};
  auto inverted = base;
  inverted.emplace_back("invert", 1.0F);
  const Image plain = ascii::render(image, font(base), EffectCtx::full(140, 26, 1));
  const Image flipped = ascii::render(image, font(inverted), EffectCtx::full(140, 26, 1));
  // Occlusion matches the cell's brightness. The darkest cell takes the
  // blank space; inverted, the space is full and the nearest glyph is "#"
  // with its coverage flipped: paper shows through its former ink.
  const GlyphAtlas& atlas = ascii::BITOCRA();
  const auto hash = atlas.coverage.begin() + ('#' - 32) * 91;
  for (std::uint32_t j = 0; j < 13; ++j)
    for (std::uint32_t i = 0; i < 7; ++i) {
      EXPECT_EQ(plain.get(i, j)[3], 0.0F) << i << ", " << j;
      EXPECT_NEAR(flipped.get(i, j)[3], 1 - hash[j * 7 + i] / 255.0F, 1e-6F) << i << ", " << j;
    }
  // The brightest cell: "#" plain.
  for (std::uint32_t j = 0; j < 13; ++j)
    for (std::uint32_t i = 0; i < 7; ++i)
      EXPECT_NEAR(plain.get(133 + i, j)[3], hash[j * 7 + i] / 255.0F, 1e-6F) << i << ", " << j;
}

TEST(AsciiArt, TransparentTexelsStayTransparentWithOpaque) {
  Image image = ramp(70, 26);
  for (std::uint32_t y = 0; y < 26; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) image.set(x, y, {0, 0, 0, 0});
  const Params p = font({{"opaque", 1}, {"paperRed", 1}, {"columns", 10}});
  const Image got = ascii::render(image, p, EffectCtx::full(70, 26, 1));
  for (std::uint32_t y = 0; y < 26; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      ASSERT_EQ(got.get(x, y), (Texel{0, 0, 0, 0})) << x << ", " << y;
  // The paper shows in the opaque part.
  EXPECT_EQ(got.get(60, 10)[3], 1.0F);
}

TEST(AsciiArt, CustomAlphabetOfSpacesFallsBack) {
  const Image image = ramp(140, 26);
  const std::vector<Params::Pair> pairs = {
      {"columns", 20}, {"alphabet", 7}, {"algorithm", 0}, {"metric", 2}, {"brightnessScale", 1}};
  Params spaces = font(pairs);
  spaces.extra.insert_or_assign("customAlphabet", deck_model::ParamValue::text("    "));
  EXPECT_EQ(
      ascii::render(image, spaces, EffectCtx::full(140, 26, 1)),
      ascii::render(
          image, font({{"columns", 20}, {"algorithm", 0}, {"metric", 2}, {"brightnessScale", 1}}),
          EffectCtx::full(140, 26, 1)));
  Params only = font(pairs);
  only.extra.insert_or_assign("customAlphabet", deck_model::ParamValue::text("#"));
  const std::set<char> chars =
      shown(ascii::render(image, only, EffectCtx::full(140, 26, 1)), ascii::BITOCRA(), 20, 2);
  EXPECT_EQ(chars, (std::set<char>{' ', '#'}));
}

TEST(AsciiArt, SuppliedAtlasIsUsed) {
  GlyphAtlas atlas;
  atlas.width = 1;
  atlas.height = 1;
  atlas.characters = " #";
  atlas.coverage = {0, 255};
  Params p = Params::resolve(row("ascii"),
                             {{"columns", 4}, {"algorithm", 0}, {"metric", 0}, {"inColor", 0}});
  p.extra.insert_or_assign(
      "glyphAtlas", deck_model::ParamValue::data(deck_model::effect_data::EffectData{atlas}));
  const Image image = ramp(4, 4);
  const Image got = deck_effects::fx::retro::cpu(image, p, EffectCtx::full(4, 4, 1), {});
  // Four columns of one pixel: "#" where the cell has any brightness.
  for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(got.get(x, 0)[3], 1.0F) << x;
}

TEST(AsciiArt, DejaVuSansMonoAtlas) {
  const auto atlas = ascii::system_atlas("DejaVu Sans Mono", 13);
  if (!atlas) {
    if (std::getenv("CI") != nullptr) FAIL() << "DejaVu Sans Mono is not installed";
    GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  }
  EXPECT_TRUE(atlas->valid());
  ASSERT_EQ(atlas->characters.size(), 95U);
  const std::size_t grave = atlas->characters.find('`');
  EXPECT_LT(grave, atlas->characters.find('_'));
  EXPECT_EQ(atlas->characters.substr(62, 3), "^`_");
  EXPECT_EQ(atlas->height, 13);
  EXPECT_GE(atlas->width, 6);
  EXPECT_LE(atlas->width, 9);
  // "M" has ink, the space none.
  const std::size_t n = std::size_t{atlas->width} * atlas->height;
  const auto m =
      atlas->coverage.begin() + static_cast<std::ptrdiff_t>(atlas->characters.find('M') * n);
  EXPECT_GT(std::count_if(m, m + static_cast<std::ptrdiff_t>(n), [](auto v) { return v > 128; }),
            10);
  EXPECT_TRUE(std::all_of(atlas->coverage.begin(),
                          atlas->coverage.begin() + static_cast<std::ptrdiff_t>(n),
                          [](auto v) { return v == 0; }));
  EXPECT_FALSE(ascii::system_atlas("No Such Family Anywhere", 13));
  EXPECT_FALSE(ascii::system_atlas("", 13));
}

// The system font's family names the atlas the cells are painted with.
TEST(AsciiArt, SystemFontFamilyPaintsItsGlyphs) {
  // Longer than a short string, so the family's text lives on the heap.
  const std::string family = "DejaVu Sans Mono";
  const auto atlas = ascii::system_atlas(family, 13);
  if (!atlas) {
    if (std::getenv("CI") != nullptr) FAIL() << "DejaVu Sans Mono is not installed";
    GTEST_SKIP() << "DejaVu Sans Mono is not installed";
  }
  // 20 columns of whole glyph cells, two rows of 13 texels.
  const std::uint32_t cw = atlas->width;
  const std::uint32_t w = 20U * cw;
  Params p = Params::resolve(row("ascii"), {{"font", 3},
                                            {"fontSize", 13},
                                            {"sizing", 1},
                                            {"columns", 20},
                                            {"alphabet", 6},
                                            {"algorithm", 0},
                                            {"metric", 2},
                                            {"inColor", 0},
                                            {"brightnessScale", 1}});
  p.extra.insert_or_assign("systemFont", deck_model::ParamValue::text(family));
  const Image got = ascii::render(ramp(w, 26), p, EffectCtx::full(w, 26, 1));
  // The brightest cell, the last of the first row, is this font's "#".
  const auto hash =
      atlas->coverage.begin() + static_cast<std::ptrdiff_t>(atlas->characters.find('#') * cw * 13);
  for (std::uint32_t j = 0; j < 13; ++j)
    for (std::uint32_t i = 0; i < cw; ++i)
      EXPECT_NEAR(got.get(w - cw + i, j)[3], hash[j * cw + i] / 255.0F, 1e-6F) << i << ", " << j;
}

}  // namespace
