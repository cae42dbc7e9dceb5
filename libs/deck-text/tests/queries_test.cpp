#include <gtest/gtest.h>

#include <limits>

#include "deck_model/text.hpp"
#include "deck_text/flow.hpp"
#include "deck_text/fonts.hpp"

namespace deck_text {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;
using deck_model::WritingMode;

TextStyle style_of() {
  TextStyle s;
  s.size = 20.0F;
  return s;
}

class Queries : public ::testing::Test {
 protected:
  float advance(const std::string& text) {
    return fonts.shape(TextBlock::plain(text, style_of())).layout.advance();
  }
  Fonts fonts{SystemFonts::Disabled};
};

TEST_F(Queries, RangeBoxOnPlainText) {
  const TextBlock b = TextBlock::plain("ab cd", style_of());
  const auto l = fonts.layout(b, 1000.0F);
  const auto r = l.range_box(0, 2);
  EXPECT_FLOAT_EQ(r[0], 0.0F);
  EXPECT_NEAR(r[2], advance("ab"), 1e-3);
  EXPECT_FLOAT_EQ(r[1], 0.0F);
  EXPECT_FLOAT_EQ(r[3], l.height);
  // Across lines: a zero-width box at the start.
  const auto wrapped = fonts.layout(b, advance("ab") + 1.0F);
  const auto across = wrapped.range_box(1, 4);
  EXPECT_FLOAT_EQ(across[0], across[2]);
  const auto boxes = fonts.range_boxes(b, 1000.0F, std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {3, 5}});
  ASSERT_EQ(boxes.size(), 2U);
  EXPECT_EQ(boxes[0], r);
  EXPECT_GT(boxes[1][0], r[2]);
}

TEST_F(Queries, EmptySelectionHasAZeroRangeBox) {
  TextBlock b = TextBlock::plain("one two", style_of());
  b.flow.columns = 2;
  const auto l = fonts.layout(b, 400.0F);
  EXPECT_EQ(l.range_box(3, 3), (flow::Rect{0.0F, 0.0F, 0.0F, 0.0F}));
  EXPECT_FALSE(l.range_box(0, 3)[2] == 0.0F);
}

// "Donau-dampf" breaking at its soft hyphen, the word linked.
class Linked : public Queries {
 protected:
  TextBlock block() {
    TextStyle s = style_of();
    s.link = "https://example.org";
    TextBlock b;
    b.runs.push_back({"Go ", style_of()});
    b.runs.push_back({"Donau\xC2\xAD" "dampf", s});
    return b;
  }
};

TEST_F(Linked, LinkUnderTheDrawnHyphenIsTheWords) {
  const TextBlock b = block();
  const auto l = fonts.layout(b, advance("Go Donau") + 15.0F);
  ASSERT_EQ(l.marks.size(), 1U);
  const auto& m = l.marks[0];
  const double x = (m.x0 + m.x1) / 2.0, y = (m.y0 + m.y1) / 2.0;
  EXPECT_EQ(l.link_at(b, x, y), "https://example.org");
  EXPECT_EQ(l.link_at(b, 1.0, 1.0), std::nullopt);  // "Go" has no link
  EXPECT_EQ(l.link_at(b, -5.0, -5.0), std::nullopt);
  EXPECT_EQ(fonts.link_at_in_box(b, advance("Go Donau") + 15.0F, 500.0F, x, y),
            "https://example.org");
  // The mark's box is part of a selection of the character it follows.
  const auto sel = l.selection(m.source_index, m.source_index + 1);
  ASSERT_EQ(sel.size(), 2U);
  EXPECT_NEAR(sel[1][0], m.x0, 1e-4);
  EXPECT_NEAR(sel[1][2], m.x1 - m.x0, 1e-4);
}

TEST_F(Queries, NoLinksMeansNoLayout) {
  const TextBlock b = TextBlock::plain("plain", style_of());
  EXPECT_EQ(fonts.link_at_in_box(b, 100.0F, 100.0F, 1.0, 1.0), std::nullopt);
}

TEST_F(Queries, FitBlockExtent) {
  struct Case {
    WritingMode mode;
    float width;
    bool changes;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto& c : {Case{WritingMode::VerticalRl, 250.0F, true},
                        Case{WritingMode::VerticalRl, 0.0F, false},
                        Case{WritingMode::VerticalRl, -3.0F, false},
                        Case{WritingMode::VerticalRl, inf, false},
                        Case{WritingMode::HorizontalTb, 250.0F, false}}) {
    TextBlock b = TextBlock::plain("text", style_of());
    b.flow.writing_mode = c.mode;
    auto l = fonts.layout(b, 300.0F);
    const float before = l.block_extent;
    l.fit_block_extent(c.width);
    EXPECT_EQ(l.block_extent, c.changes ? c.width : before);
  }
}

TEST_F(Queries, LayoutInABoxUsesTheInlineExtent) {
  TextBlock b = TextBlock::plain("some words to wrap here", style_of());
  b.flow.writing_mode = WritingMode::VerticalRl;
  const auto l = fonts.layout_in_box(b, 200.0F, 90.0F);
  EXPECT_FLOAT_EQ(l.inline_extent, 90.0F);
  EXPECT_FLOAT_EQ(l.block_extent, 200.0F);
  // Lines are placed from the right edge, the first line rightmost.
  const auto lines = l.lines();
  ASSERT_GE(lines.size(), 2U);
  const auto [x0, y0] = lines[0].placement.apply(0.0, lines[0].line->top);
  const auto [x1, y1] = lines[1].placement.apply(0.0, lines[1].line->top);
  EXPECT_DOUBLE_EQ(x0, 200.0);
  EXPECT_LT(x1, x0);
  EXPECT_DOUBLE_EQ(y0, 0.0);
  EXPECT_DOUBLE_EQ(y1, 0.0);
  EXPECT_TRUE(lines[1].source().is_plain());
  EXPECT_TRUE(lines[1].upright().empty());  // Latin stays rotated
}

TEST_F(Queries, InlineBoxesInLineOrder) {
  const TextBlock b = TextBlock::plain("a\xEF\xBF\xBC" "b", style_of());
  const auto l = fonts.layout(b, 1000.0F);
  const auto boxes = l.inline_boxes();
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].first, 1U);
  EXPECT_NEAR(boxes[0].second[0], advance("a"), 1e-3);
  EXPECT_FLOAT_EQ(boxes[0].second[2], 32.0F);  // 1.6 × the size along the line
  EXPECT_FLOAT_EQ(boxes[0].second[3], 20.0F);
}

}  // namespace
}  // namespace deck_text
