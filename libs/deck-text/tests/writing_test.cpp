/*
 * Checks how text laid out along a line is mapped onto the page in each writing mode, and which
 * characters stand upright in vertical text. The first tests need no fonts: they project line
 * coordinates with Axes and Affine and compare the results with hand-worked numbers. The Upright
 * tests shape a mixed Japanese and Latin block with a registered CJK font, then look up the
 * upright clusters by byte offset and measure their ink.
 */
#include "deck_text/writing.hpp"

#include <gtest/gtest.h>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "font_testing.hpp"

namespace deck_text::writing {
namespace {

using deck_model::TextBlock;
using deck_model::WritingMode;

TEST(Writing, ProjectionByMode) {
  struct Case {
    WritingMode mode;
    double x, y;
  };
  // The point is 10 along the line and 20 across it, in the band 15..35. VerticalRl counts columns
  // from the right, x = 120 − 20 = 100; VerticalLr mirrors within the band, x = 15 + 35 − 20 = 30;
  // SidewaysLr runs upwards, y = 300 − 10 = 290.
  const Case cases[] = {
      {WritingMode::HorizontalTb, 10.0, 20.0}, {WritingMode::VerticalRl, 100.0, 10.0},
      {WritingMode::SidewaysRl, 100.0, 10.0},  {WritingMode::VerticalLr, 30.0, 10.0},
      {WritingMode::SidewaysLr, 20.0, 290.0},
  };
  for (const auto& c : cases) {
    const Axes axes{300.0F, 120.0F, c.mode};
    const auto [x, y] = axes.project(15.0, 35.0).apply(10.0, 20.0);
    EXPECT_DOUBLE_EQ(x, c.x) << static_cast<int>(c.mode);
    EXPECT_DOUBLE_EQ(y, c.y) << static_cast<int>(c.mode);
  }
}

TEST(Writing, AffineInverse) {
  const Affine m = Axes{300.0F, 120.0F, WritingMode::SidewaysLr}.project(0, 0) *
                   Affine::translate(4.0, 5.0);
  const auto inv = m.inverse();
  ASSERT_TRUE(inv);
  const auto [x, y] = m.apply(7.0, 9.0);
  const auto [bx, by] = inv->apply(x, y);
  EXPECT_NEAR(bx, 7.0, 1e-9);
  EXPECT_NEAR(by, 9.0, 1e-9);
  // A matrix with a zero linear part has no inverse, whatever its translation. The extra
  // parentheses keep the macro from splitting the braces at their commas.
  EXPECT_FALSE((Affine{0, 0, 0, 0, 1, 1}.inverse()));
}

TEST(Writing, VerticalOrientation) {
  EXPECT_EQ(vertical_orientation(U'a'), Orientation::R);
  EXPECT_EQ(vertical_orientation(U'\u3041'), Orientation::Tu);  // small kana
  EXPECT_EQ(vertical_orientation(U'\u3042'), Orientation::U);
  EXPECT_EQ(vertical_orientation(U'\u65E5'), Orientation::U);
  // The long vowel mark falls back to rotation when the font has no vertical form, while small
  // kana (Tu) fall back to upright.
  EXPECT_EQ(vertical_orientation(U'\u30FC'), Orientation::Tr);
}

TEST(Writing, GlyphOriginSitsOnTheColumnCentre) {
  const Affine p = Axes{300.0F, 120.0F, WritingMode::VerticalRl}.project(0, 0);
  // u = 10 along the line, band 20..40: centre y 30 maps to x = 120 − 30.
  const auto [x, y] = glyph_origin({1.0, 2.0}, p, 10.0, 20.0, 40.0);
  // The glyph's own offset {1, 2} is added in page directions after projection: 90 + 1 and 10 + 2.
  EXPECT_DOUBLE_EQ(x, 91.0);
  EXPECT_DOUBLE_EQ(y, 12.0);
}

class Upright : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fonts.register_font_data(
        testing::webfont_data(testing::fallback_file(FallbackFont::Cjk)), std::nullopt,
        FallbackFont::Cjk));
  }
  TextBlock block(WritingMode mode) {
    // "かなとLatin漢字"
    deck_model::TextStyle s;
    s.size = 20.0F;
    TextBlock b = TextBlock::plain(
        "\xE3\x81\x8B\xE3\x81\xAA\xE3\x81\xA8Latin\xE6\xBC\xA2\xE5\xAD\x97", s);
    b.flow.writing_mode = mode;
    return b;
  }
  Fonts fonts{SystemFonts::Disabled};
};

TEST_F(Upright, JapaneseInVerticalRlKeepsKanaAndIdeographsUpright) {
  const auto [shaped, upright] = shape(fonts, block(WritingMode::VerticalRl));
  ASSERT_EQ(upright.size(), 5U);
  // Keys are UTF-8 byte offsets: three kana of 3 bytes each, then five Latin bytes at 9..13, so
  // the ideographs start at 14 and 17.
  for (std::uint32_t at : {0U, 3U, 6U, 14U, 17U}) {
    const UprightCluster* c = upright.get(at);
    ASSERT_NE(c, nullptr) << at;
    EXPECT_FALSE(c->glyphs.empty());
  }
  EXPECT_EQ(upright.get(9), nullptr);  // the Latin word stays rotated
  EXPECT_EQ(upright.in_run(0, 9).size(), 3U);
  // The upright clusters are shaped with the upright brush.
  bool any = false;
  for (const auto& run : shaped.layout.runs) any = any || shaped.brush(run).upright;
  EXPECT_TRUE(any);
}

TEST_F(Upright, InkOfUprightGlyphs) {
  const auto [shaped, upright] = shape(fonts, block(WritingMode::VerticalRl));
  const richtext::Run* run = nullptr;
  for (const auto& r : shaped.layout.runs)
    if (r.start == 0) run = &r;
  ASSERT_NE(run, nullptr);
  // No glyphs give an all-zero box, not an inverted or infinite one.
  EXPECT_EQ(upright_ink(*run, {}), (std::array<float, 4>{0.0F, 0.0F, 0.0F, 0.0F}));
  const UprightCluster* ka = upright.get(0);
  ASSERT_NE(ka, nullptr);
  const PositionedUprightGlyph g{100.0, 50.0, 0, 3, ka->glyphs[0].id};
  const auto ink = upright_ink(*run, std::span(&g, 1));
  EXPECT_GT(ink[0], 100.0F);
  EXPECT_LT(ink[1], 50.0F);  // ink rises above the origin
  EXPECT_LT(ink[2], 100.0F + run->size);
  const auto doubled = upright_ink(*run, std::span(&g, 1), Affine{2.0, 0.0, 0.0, 2.0, 0.0, 0.0});
  // Widths are compared because scaling also moves the glyph's origin.
  EXPECT_NEAR(doubled[2] - doubled[0], 2.0F * (ink[2] - ink[0]), 1e-3);
}

TEST_F(Upright, SidewaysAndLatinHaveNoUprightClusters) {
  EXPECT_TRUE(shape(fonts, block(WritingMode::SidewaysRl)).second.empty());
  EXPECT_TRUE(shape(fonts, block(WritingMode::HorizontalTb)).second.empty());
  deck_model::TextStyle s;
  TextBlock latin = TextBlock::plain("Latin only", s);
  latin.flow.writing_mode = WritingMode::VerticalRl;
  EXPECT_TRUE(shape(fonts, latin).second.empty());
}

}  // namespace
}  // namespace deck_text::writing
