#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "font_testing.hpp"

namespace deck_text {
namespace {

using namespace testing;
using deck_model::TextBlock;
using deck_model::TextRun;
using deck_model::TextStyle;

TextStyle style_of(std::string family, float size = 40.0F) {
  TextStyle s;
  s.family = std::move(family);
  s.size = size;
  return s;
}

TextBlock block_of(std::string text, TextStyle style = style_of("sans-serif")) {
  return TextBlock::plain(std::move(text), std::move(style));
}

std::size_t glyph_count(const Shaped& s) {
  std::size_t n = 0;
  for (const auto& run : s.layout.runs) n += run.glyphs.size();
  return n;
}

// The family of the font that shaped the character at a byte offset.
std::string family_at(const Shaped& s, std::uint32_t offset) {
  for (const auto& run : s.layout.runs) {
    if (offset >= run.start && offset < run.end) return run.font.family();
  }
  return "(none)";
}

class Shaping : public ::testing::Test {
 protected:
  Fonts fonts{SystemFonts::Disabled};
};

TEST_F(Shaping, LigaturesAndFeatures) {
  EXPECT_EQ(glyph_count(fonts.shape(block_of("fi"))), 1U);
  TextStyle spaced = style_of("sans-serif");
  spaced.letter_spacing = 2.0F;
  EXPECT_EQ(glyph_count(fonts.shape(block_of("fi", spaced))), 2U);  // spacing breaks ligatures
  TextStyle off = style_of("sans-serif");
  off.typography.features = "\"liga\" off";
  EXPECT_EQ(glyph_count(fonts.shape(block_of("fi", off))), 2U);
  off.typography.features = "-liga";  // HarfBuzz syntax is not CSS: ignored
  EXPECT_EQ(glyph_count(fonts.shape(block_of("fi", off))), 1U);
}

TEST_F(Shaping, TabularFiguresHaveEqualAdvances) {
  const auto advances = [&](const char* features) {
    TextStyle s = style_of("Fira Sans");
    s.typography.features = features;
    const auto shaped = fonts.shape(block_of("0123456789", s));
    std::vector<float> out;
    for (const auto& g : shaped.layout.runs.at(0).glyphs) out.push_back(g.advance);
    return out;
  };
  const auto tabular = advances("\"tnum\"");
  ASSERT_EQ(tabular.size(), 10U);
  for (const float a : tabular) EXPECT_FLOAT_EQ(a, tabular[0]);
  const auto proportional = advances("\"pnum\"");
  EXPECT_NE(*std::min_element(proportional.begin(), proportional.end()),
            *std::max_element(proportional.begin(), proportional.end()));
}

TEST_F(Shaping, ObjectCharactersBecomeInlineBoxes) {
  const std::string text =
      "a\xEF\xBF\xBC"
      "b\xEF\xBF\xBC";
  const auto shaped = fonts.shape(block_of(text, style_of("sans-serif", 30.0F)));
  ASSERT_EQ(shaped.layout.boxes.size(), 2U);
  EXPECT_EQ(shaped.layout.boxes[0].id, 1U);
  EXPECT_EQ(shaped.layout.boxes[0].index, 1U);
  EXPECT_EQ(shaped.layout.boxes[1].id, 5U);
  for (const auto& box : shaped.layout.boxes) {
    EXPECT_FLOAT_EQ(box.width, 48.0F);
    EXPECT_FLOAT_EQ(box.height, 30.0F);
  }
  // Boxes sit between the runs in text order; the placeholders are not shaped.
  std::vector<richtext::Item::Kind> kinds;
  for (const auto& item : shaped.layout.items) kinds.push_back(item.kind);
  using K = richtext::Item::Kind;
  EXPECT_EQ(kinds, (std::vector<K>{K::Run, K::Box, K::Run, K::Box}));
  EXPECT_EQ(glyph_count(shaped), 2U);

  TextBlock vertical = block_of("\xEF\xBF\xBC", style_of("sans-serif", 30.0F));
  vertical.flow.writing_mode = deck_model::WritingMode::VerticalRl;
  const auto v = fonts.shape(vertical);
  ASSERT_EQ(v.layout.boxes.size(), 1U);
  EXPECT_FLOAT_EQ(v.layout.boxes[0].width, 30.0F);
  EXPECT_FLOAT_EQ(v.layout.boxes[0].height, 48.0F);
}

TEST_F(Shaping, FamilyListsAndLiteralNames) {
  struct Case {
    std::string family;
    std::string want;
  };
  const Case cases[] = {
      {"Foo, Fira Sans", "Fira Sans"},
      {"'Foo', monospace", "Fira Mono"},
      {"Fira Mono, Fira Sans", "Fira Mono"},
      {"Unknown", "Fira Sans"},  // nothing found: the sans-serif face shows the text
      {"", "Fira Sans"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(family_at(fonts.shape(block_of("Hello", style_of(c.family))), 0), c.want) << c.family;

  // A registered family whose name looks like a list is used as one name.
  const auto mono = std::make_shared<const Bytes>(to_bytes(builtin::fira_mono_medium()));
  ASSERT_TRUE(fonts.register_font_data(mono, "Sans, Mono"));
  EXPECT_EQ(family_at(fonts.shape(block_of("Hello", style_of("Sans, Mono"))), 0), "Sans, Mono");
}

TEST_F(Shaping, WeightAndStylePickTheFace) {
  struct Case {
    float weight;
    bool italic;
    float want_weight;
    bool want_italic;
  };
  const Case cases[] = {{400, false, 400, false}, {700, false, 700, false},
                        {900, true, 700, true},   {300, true, 400, true},
                        {500, false, 400, false}, {600, false, 700, false}};
  for (const auto& c : cases) {
    TextStyle s = style_of("Fira Sans");
    s.weight = c.weight;
    s.italic = c.italic;
    const auto font = fonts.shape(block_of("x", s)).layout.runs.at(0).font;  // a copy: the paragraph is a temporary
    EXPECT_EQ(font.weight(), c.want_weight) << c.weight << " " << c.italic;
    EXPECT_EQ(font.italic(), c.want_italic) << c.weight << " " << c.italic;
  }
}

TEST_F(Shaping, SpacingAndUnquantisedPositions) {
  const auto width = [&](TextStyle s) {
    return fonts.shape(block_of("a b c", s)).layout.advance();
  };
  TextStyle s = style_of("sans-serif", 13.7F);
  const float plain = width(s);
  // Glyph advances are the font's units scaled, not rounded to whole units.
  EXPECT_NE(plain, std::round(plain));
  s.letter_spacing = 1.5F;
  EXPECT_FLOAT_EQ(width(s), plain + 5 * 1.5F);
  s.letter_spacing = 0.0F;
  s.typography.word_spacing = 4.0F;
  EXPECT_FLOAT_EQ(width(s), plain + 2 * 4.0F);
  s.typography.word_spacing = 0.0F;
  s.typography.language = "not a tag!";
  EXPECT_FLOAT_EQ(width(s), plain);
  // Axes a font does not have change nothing.
  s.typography.variations = "\"wght\" 900";
  EXPECT_FLOAT_EQ(width(s), plain);
}

TEST_F(Shaping, BrushesAndRuns) {
  TextBlock block;
  TextStyle red = style_of("sans-serif");
  red.color = deck_model::Color::rgba(1, 0, 0, 1);
  red.underline = true;
  red.background_shape = deck_model::BackgroundShape{2.0F, 10.0F, {4.0F, 3.0F}};
  TextStyle plain = style_of("sans-serif");
  block.runs = {TextRun{"ab", red}, TextRun{"cd", plain}};
  block.align = deck_model::TextAlign::Justify;
  const UprightRange upright[] = {{1, 2, 0.0F}};
  const auto shaped = fonts.shape(block, upright);
  ASSERT_EQ(shaped.layout.runs.size(), 3U);
  const auto& first = shaped.brush(shaped.layout.runs[0]);
  EXPECT_EQ(first.color, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_TRUE(first.underline);
  EXPECT_EQ(first.shape, (std::array<float, 4>{4, 3, 2, 10}));
  EXPECT_EQ(first.background, (std::array<float, 4>{}));
  EXPECT_FALSE(first.upright);
  // The upright brush differs only in its flag, so it gets a run of its own.
  const auto& second = shaped.brush(shaped.layout.runs[1]);
  EXPECT_TRUE(second.upright);
  EXPECT_NE(first, second);
  TextBrush same = second;
  same.upright = false;
  EXPECT_EQ(first, same);
  EXPECT_FALSE(shaped.brush(shaped.layout.runs[2]).underline);
  EXPECT_EQ(shaped.layout.alignment, richtext::Alignment::Justified);
  EXPECT_TRUE(shaped.layout.soft_hyphen_breaks);
  block.flow.hyphens = deck_model::Hyphens::None;
  EXPECT_FALSE(fonts.shape(block).layout.soft_hyphen_breaks);
}

TEST_F(Shaping, BidiLevelsSplitRuns) {
  const auto shaped = fonts.shape(block_of("abc \xD7\x90\xD7\x91 def"));
  const auto level_at = [&](std::uint32_t offset) {
    for (const auto& run : shaped.layout.runs) {
      if (offset >= run.start && offset < run.end) return static_cast<int>(run.level);
    }
    return -1;
  };
  EXPECT_EQ(level_at(0), 0);
  EXPECT_EQ(level_at(4), 1);
  EXPECT_EQ(level_at(6), 1);
  EXPECT_EQ(level_at(9), 0);
  EXPECT_EQ(shaped.layout.base_level, 0);
  const auto rtl = fonts.shape(block_of("\xD7\x90\xD7\x91 abc"));
  EXPECT_EQ(rtl.layout.base_level, 1);
  // Clusters come in logical order even for right-to-left runs.
  const auto& run = rtl.layout.runs.at(0);
  ASSERT_TRUE(run.rtl());
  for (std::size_t i = 1; i < run.clusters.size(); ++i)
    EXPECT_LT(run.clusters[i - 1].start, run.clusters[i].start);
}

TEST_F(Shaping, CjkAndEmojiFallBackOnceRegistered) {
  // Hi 日本 😀 1️⃣ 1
  const std::string text =
      "Hi \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 1\xEF\xB8\x8F\xE2\x83\xA3 1";
  EXPECT_EQ(family_at(fonts.shape(block_of(text)), 3), "Fira Sans");
  ASSERT_TRUE(fonts.register_font_data(webfont_data(fallback_file(FallbackFont::Cjk)), std::nullopt,
                                       FallbackFont::Cjk));
  ASSERT_TRUE(fonts.register_font_data(webfont_data(fallback_file(FallbackFont::Emoji)),
                                       std::nullopt, FallbackFont::Emoji));
  const auto shaped = fonts.shape(block_of(text));
  EXPECT_EQ(family_at(shaped, 0), "Fira Sans");
  EXPECT_EQ(family_at(shaped, 3), "Noto Sans CJK JP");
  EXPECT_EQ(family_at(shaped, 10), "Noto Color Emoji");
  // The emoji variation selector asks for the emoji font, with its keycap.
  EXPECT_EQ(family_at(shaped, 15), "Noto Color Emoji");
  EXPECT_EQ(family_at(shaped, 19), "Noto Color Emoji");
  EXPECT_EQ(family_at(shaped, 23), "Fira Sans");
  for (const auto& run : shaped.layout.runs) {
    for (const auto& g : run.glyphs) EXPECT_NE(g.id, 0U) << run.font.family();
  }
}

// A colour emoji font holds one bitmap strike; its glyphs advance by their
// width at the strike's size scaled to the text's size, like any outline
// glyph, so single spaces between emoji stay single spaces.
TEST_F(Shaping, EmojiAdvanceByTheirOwnWidthPlusTheSpace) {
  const auto emoji = webfont_data(fallback_file(FallbackFont::Emoji));
  ASSERT_TRUE(emoji);
  ASSERT_TRUE(fonts.register_font_data(emoji, std::nullopt, FallbackFont::Emoji));

  // The expected advance, from FreeType's strike: pixels at the strike's
  // size, scaled to 30.
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const std::unique_ptr<FT_LibraryRec_, decltype(&FT_Done_FreeType)> owned(library, FT_Done_FreeType);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, emoji->data(), static_cast<FT_Long>(emoji->size()), 0, &face), 0);
  ASSERT_GT(face->num_fixed_sizes, 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  const float ppem = static_cast<float>(face->available_sizes[0].y_ppem) / 64.0F;
  const FT_UInt grin = FT_Get_Char_Index(face, 0x1F600);
  ASSERT_NE(grin, 0U);
  ASSERT_EQ(FT_Load_Glyph(face, grin, FT_LOAD_COLOR), 0);
  const float size = 30.0F;
  const float glyph = static_cast<float>(face->glyph->advance.x) / 64.0F * size / ppem;
  const float space = fonts.shape(block_of(" ", style_of("sans-serif", size))).layout.runs.at(0).advance;
  ASSERT_GT(space, 1.0F);

  // 😀 😀 😀 😀
  const std::string grinning = "\xF0\x9F\x98\x80";
  const auto shaped = fonts.shape(block_of(grinning + " " + grinning + " " + grinning + " " + grinning,
                                           style_of("sans-serif", size)));
  std::vector<float> starts;
  float x = 0.0F;
  for (const auto& run : shaped.layout.runs) {
    for (const auto& g : run.glyphs) {
      if (run.font.family() == "Noto Color Emoji") {
        EXPECT_NE(g.id, 0U);
        starts.push_back(x);
      }
      x += g.advance;
    }
  }
  ASSERT_EQ(starts.size(), 4U);
  for (std::size_t k = 1; k < starts.size(); ++k)
    EXPECT_NEAR(starts[k] - starts[k - 1], glyph + space, 1.0F) << "emoji " << k;
  FT_Done_Face(face);
}

}  // namespace
}  // namespace deck_text
