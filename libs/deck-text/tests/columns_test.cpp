#include <gtest/gtest.h>

#include <set>

#include "deck_model/text.hpp"
#include "deck_text/flow.hpp"
#include "deck_text/fonts.hpp"

namespace deck_text {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;

TextBlock block_of(std::string text, std::uint8_t columns) {
  TextStyle s;
  s.size = 20.0F;
  TextBlock b = TextBlock::plain(std::move(text), s);
  b.flow.columns = columns;
  return b;
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The distinct column positions the body's lines were given.
std::set<float> column_xs(const flow::TextLayout& l) {
  std::set<float> xs;
  const auto& body = l.parts.back();
  for (std::size_t i = 0; i < body.layout.layout.lines.size(); ++i) xs.insert(body.offset(i)[0]);
  return xs;
}

// The first line of the second column.
std::size_t second_column_start(const flow::TextLayout& l) {
  const auto& body = l.parts.back();
  for (std::size_t i = 0; i < body.layout.layout.lines.size(); ++i)
    if (body.offset(i)[0] > 0.0F) return i;
  return body.layout.layout.lines.size();
}

class Columns : public ::testing::Test {
 protected:
  float word() { return fonts.shape(block_of("word", 1)).layout.advance(); }
  Fonts fonts{SystemFonts::Disabled};
};

TEST_F(Columns, CountIsClampedAndLimitedByTheBox) {
  struct Case {
    std::uint8_t columns;
    float width;
    std::size_t used;
  };
  // Thirteen lines: twenty columns would take one line each, twelve need
  // two lines per column and so fill seven.
  const std::string lines = repeat("a\n", 12) + "a";
  for (const auto& c : {Case{0, 2400.0F, 1}, Case{20, 2400.0F, 7}, Case{13, 2400.0F, 7},
                        Case{12, 2400.0F, 7}, Case{3, 2.0F, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.columns));
    const auto l = fonts.layout(block_of(lines, c.columns), c.width);
    EXPECT_EQ(column_xs(l).size(), c.used);
    EXPECT_FLOAT_EQ(l.inline_extent, c.width);
  }
}

TEST_F(Columns, GapIsCappedSoEachColumnKeepsAUnit) {
  TextBlock b = block_of(repeat("a ", 10), 2);
  b.flow.gap = 500.0F;
  const auto l = fonts.layout(b, 10.0F);
  const auto xs = column_xs(l);
  ASSERT_EQ(xs.size(), 2U);
  // Gap (10 − 2) / 1 = 8 and column width 1: the second column starts at 9.
  EXPECT_FLOAT_EQ(*xs.rbegin(), 9.0F);
}

TEST_F(Columns, TenEqualLinesSplitFiveAndFive) {
  const float w = word() + 2.0F;
  const auto l = fonts.layout(block_of(repeat("word ", 9) + "word", 2), 2.0F * w + 20.0F);
  ASSERT_EQ(l.parts.back().layout.layout.lines.size(), 10U);
  EXPECT_EQ(second_column_start(l), 5U);
  const auto& lines = l.parts.back().layout.layout.lines;
  EXPECT_NEAR(l.height, lines[4].bottom - lines[0].top, 1e-3);
  // Each column starts at the top.
  EXPECT_NEAR(l.parts.back().offset(5)[1], -lines[5].top, 1e-4);
}

TEST_F(Columns, WidowsMoveAShortParagraphWhole) {
  // One line, then a paragraph of three.
  const float w = word() + 2.0F;
  TextBlock b = block_of("word\nword word word", 2);
  const auto kept = fonts.layout(b, 2.0F * w + 20.0F);
  ASSERT_EQ(kept.parts.back().layout.layout.lines.size(), 4U);
  EXPECT_EQ(second_column_start(kept), 1U);
  b.flow.widows = 1;
  b.flow.orphans = 1;
  EXPECT_EQ(second_column_start(fonts.layout(b, 2.0F * w + 20.0F)), 2U);
}

TEST_F(Columns, InitialLetterTakesLeadingPunctuation) {
  TextBlock b = block_of("\xE2\x80\x9CHello there, this paragraph has a dropped initial letter "
                         "that spans three of its lines.",
                         1);
  b.flow.initial_letter = 3;
  const auto l = fonts.layout(b, 300.0F);
  ASSERT_EQ(l.parts.size(), 2U);
  EXPECT_EQ(l.parts[0].layout.layout.text, "\xE2\x80\x9CH");
  EXPECT_EQ(l.parts[1].source.base, 4U);
  const auto& letter = l.parts[0].layout.layout;
  EXPECT_GT(letter.runs[0].size, 20.0F);
  // The body's first three lines start after the letter.
  const auto& body = l.parts[1].layout.layout.lines;
  ASSERT_GE(body.size(), 4U);
  EXPECT_GT(body[0].x, letter.width());
  EXPECT_GT(body[2].x, 0.0F);
  EXPECT_FLOAT_EQ(body[3].x, 0.0F);
  // Its first baseline sits on the third body line's.
  EXPECT_NEAR(l.parts[0].offset(0)[1] + letter.lines[0].baseline, body[2].baseline, 1e-3);
}

TEST_F(Columns, RightToLeftLetterAndColumnsStartAtTheRight) {
  const std::string word = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ";  // Hebrew
  TextBlock b = block_of(repeat(word, 40), 2);
  b.flow.initial_letter = 2;
  const auto l = fonts.layout(b, 600.0F);
  ASSERT_EQ(l.parts.size(), 2U);
  const auto& letter = l.parts[0];
  const auto& body = l.parts[1];
  ASSERT_EQ(body.layout.layout.base_level, 1U);
  // Gap 20, columns 290 wide: the letter ends at the right edge.
  EXPECT_NEAR(letter.offset(0)[0] + letter.layout.layout.width(), 600.0F, 1e-3);
  EXPECT_FLOAT_EQ(body.offset(0)[0], 310.0F);
  EXPECT_FLOAT_EQ(body.offset(body.layout.layout.lines.size() - 1)[0], 0.0F);
  // The indented lines start at 0 and give up their left end instead.
  EXPECT_FLOAT_EQ(body.layout.layout.lines[0].x, 0.0F);
  EXPECT_LT(body.layout.layout.lines[0].align_width, 290.0F);
}

TEST_F(Columns, NoInitialLetterWhenItCannotGrowOrStartsWithABreak) {
  struct Case {
    std::string text;
    float width;
  };
  for (const auto& c : {Case{"Tiny column text", 12.0F}, Case{"\nLine break first", 300.0F},
                        Case{"\xEF\xBF\xBC object first", 300.0F}}) {
    TextBlock b = block_of(c.text, 1);
    b.flow.initial_letter = 12;  // above 8 acts as 8
    EXPECT_EQ(fonts.layout(b, c.width).parts.size(), 1U) << c.text;
  }
}

TEST_F(Columns, WithoutALimitColumnsTakeTheBodyWidth) {
  const auto l = fonts.layout(block_of("one\ntwo\nthree\nfour", 2),
                              std::numeric_limits<float>::infinity());
  const auto xs = column_xs(l);
  ASSERT_EQ(xs.size(), 2U);
  const float colw = l.parts.back().layout.layout.width();
  EXPECT_NEAR(*xs.rbegin(), colw + 20.0F, 1e-3);  // the gap defaults to the font size
  EXPECT_NEAR(l.width, 2.0F * colw + 20.0F, 1e-3);
}

}  // namespace
}  // namespace deck_text
