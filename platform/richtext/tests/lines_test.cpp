/*
 * Breaks laid-out text into lines and checks where lines end and why, their vertical metrics,
 * alignment and justification, and then the caret, selection and hit-test queries that read the
 * finished lines. Each test builds a Layout through the fixture, sets options such as the
 * alignment on it, and only then breaks it. Most width limits come from measuring a sample string
 * with the same font, so they follow the font's metrics instead of fixed numbers.
 */
#include "richtext/lines.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace richtext {
namespace {

// Internal linkage lets this file keep its own read beside the one in layout_test.cpp. A file that
// fails to open yields an empty buffer, which is why SetUp checks the count.
FontData read(const std::string& name) {
  std::ifstream in(std::string(TSR_FONT_CACHE) + "/fira/" + name, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>((std::istreambuf_iterator<char>(in)),
                                                           std::istreambuf_iterator<char>());
}

class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto added = fonts.register_fonts(read("FiraSans-Regular.ttf"));
    ASSERT_EQ(added.size(), 1U);
    fonts.set_generic_families(Generic::SansSerif, {added[0].family});
  }
  // Returns a layout that has not been broken yet: the caller runs break_lines or a LineBreaker
  // before looking at lines. Text size and soft hyphens must be settled here, as they go into the
  // builder.
  Layout build(std::string_view text, float size = 20.0F, bool soft_hyphens = true) {
    RangedBuilder b(context, fonts, text);
    b.push_default(prop::Size{size});
    b.set_soft_hyphen_breaks(soft_hyphens);
    return b.build();
  }
  // Measures at the default size of 20, so the result is only a fitting limit for layouts built at
  // that size.
  float advance_of(std::string_view text) { return build(text).advance(); }
  FontCollection fonts{SystemFonts::Disabled};
  LayoutContext context;
};

// The view points into l.text, so the layout must outlive it and stay unchanged meanwhile.
std::string_view slice(const Layout& l, const Line& line) {
  return std::string_view(l.text).substr(line.start, line.end - line.start);
}

TEST_F(Lines, BreaksAtSpacesWithTrailingWhitespaceHanging) {
  Layout l = build("alpha beta gamma");
  // Measured without the space after "beta". The line still keeps that space, which must hang past
  // the limit instead of pushing "beta" down.
  const float two = advance_of("alpha beta");
  break_lines(l, two + 0.5F);
  ASSERT_EQ(l.lines.size(), 2U);
  EXPECT_EQ(slice(l, l.lines[0]), "alpha beta ");
  EXPECT_EQ(l.lines[0].reason, BreakReason::Regular);
  EXPECT_NEAR(l.lines[0].content(), two, 1e-3);
  EXPECT_GT(l.lines[0].trailing_whitespace, 0.0F);
  EXPECT_EQ(slice(l, l.lines[1]), "gamma");
  // The last line ends because the text does, so it has no break reason.
  EXPECT_EQ(l.lines[1].reason, BreakReason::None);
  EXPECT_NEAR(l.width(), two, 1e-3);
}

TEST_F(Lines, Reasons) {
  struct Case {
    std::string_view text;
    float width;
    bool soft_hyphens;
    BreakReason first;
    std::string_view first_text;
  };
  // An empty first_text means the break position is not checked, since an emergency break falls
  // wherever the glyph widths put it. The two "hyphenated" rows differ only in the soft hyphen
  // switch: on, the line ends after the two-byte soft hyphen; off, the word has to be split by
  // force.
  const Case cases[] = {
      {"one\ntwo", 1000.0F, true, BreakReason::Explicit, "one\n"},
      {"unbreakable", 30.0F, true, BreakReason::Emergency, ""},
      {"hyphen\xC2\xAD" "ated", 80.0F, true, BreakReason::Regular, "hyphen\xC2\xAD"},
      {"hyphen\xC2\xAD" "ated", 80.0F, false, BreakReason::Emergency, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Layout l = build(c.text, 20.0F, c.soft_hyphens);
    break_lines(l, c.width);
    ASSERT_GE(l.lines.size(), 2U);
    EXPECT_EQ(l.lines[0].reason, c.first);
    if (!c.first_text.empty()) {
      EXPECT_EQ(slice(l, l.lines[0]), c.first_text);
    }
    // The last line must reach the end of the text, so breaking leaves no tail behind.
    EXPECT_EQ(l.lines.back().end, l.text.size());
  }
}

TEST_F(Lines, AnOverrideRemovesSoftOpportunities) {
  Layout l = build("aa bb\ncc dd");
  // Receives the characters on either side of an opportunity; answering true after a space takes
  // that opportunity away.
  l.break_override = [](char32_t before, char32_t) { return before == U' '; };
  // A limit of 1.0 is too narrow for the words, so with the soft breaks gone only emergency and
  // hard breaks remain.
  break_lines(l, 1.0F);
  // No break after a space: the words stay together up to the hard break.
  ASSERT_GE(l.lines.size(), 2U);
  for (const auto& line : l.lines) EXPECT_NE(line.reason, BreakReason::Regular);
  EXPECT_EQ(l.lines[0].reason, BreakReason::Emergency);
}

TEST_F(Lines, NoLimitBreaksOnlyAtHardBreaks) {
  Layout l = build("a long line of words\nand another");
  break_lines(l);
  ASSERT_EQ(l.lines.size(), 2U);
  EXPECT_EQ(l.lines[0].reason, BreakReason::Explicit);
}

TEST_F(Lines, AFinalHardBreakOpensAnEmptyLine) {
  Layout l = build("last\n");
  break_lines(l);
  ASSERT_EQ(l.lines.size(), 2U);
  // "last\n" is five bytes, so the extra line is the empty range 5..5. It still needs a full
  // height and a top, because the caret after the line break is drawn there.
  EXPECT_EQ(l.lines[1].start, 5U);
  EXPECT_EQ(l.lines[1].end, 5U);
  EXPECT_NEAR(l.lines[1].bottom - l.lines[1].top, l.lines[0].bottom - l.lines[0].top, 1e-4);
  EXPECT_FLOAT_EQ(caret(l, 5, Affinity::Downstream).y0, l.lines[1].top);
  // The same text without the line feed gives one line, so the second one above comes from the
  // break.
  Layout plain = build("last");
  break_lines(plain);
  EXPECT_EQ(plain.lines.size(), 1U);
}

TEST_F(Lines, HalfLeadingSplitsTheLineHeight) {
  Layout l = build("Line one\nLine two", 20.0F);
  break_lines(l);
  ASSERT_EQ(l.lines.size(), 2U);
  const RunMetrics& m = l.runs[0].metrics;
  // What remains of the 24-unit line height after ascent and descent is split equally above and
  // below. If the two added up to 20, half would be 2 and the baseline would sit at ascent + 2.
  // The value turns negative when the glyphs are taller than the line.
  const float half = (24.0F - (m.ascent + m.descent)) / 2.0F;
  EXPECT_FLOAT_EQ(l.lines[0].top, 0.0F);
  EXPECT_NEAR(l.lines[0].baseline, m.ascent + half, 1e-4);
  EXPECT_NEAR(l.lines[0].bottom, 24.0F, 1e-4);
  EXPECT_NEAR(l.lines[1].top, 24.0F, 1e-4);
  EXPECT_NEAR(l.height(), 48.0F, 1e-4);
}

TEST_F(Lines, AlignmentOffsets) {
  struct Case {
    Alignment align;
    float factor;
  };
  // The factor is the share of free space placed before the word. For a word 40 wide in 200, the
  // offsets would be 0, 80 and 160.
  for (const auto& c : {Case{Alignment::Start, 0.0F}, Case{Alignment::Center, 0.5F},
                        Case{Alignment::End, 1.0F}}) {
    Layout l = build("word");
    l.alignment = c.align;
    break_lines(l, 200.0F);
    ASSERT_EQ(l.lines.size(), 1U);
    EXPECT_NEAR(l.lines[0].offset, (200.0F - l.advance()) * c.factor, 1e-3);
    // Item positions already include the line's offset, so a caller must not add it again.
    EXPECT_NEAR(l.lines[0].items[0].x, l.lines[0].offset, 1e-3);
  }
}

TEST_F(Lines, JustifiedLinesFillTheWidthButTheLastDoesNot) {
  Layout l = build("aa bb cc dd ee ff gg");
  l.alignment = Alignment::Justified;
  // The 5 extra units are the slack that justification has to spread over the first line.
  const float width = advance_of("aa bb cc") + 5.0F;
  break_lines(l, width);
  ASSERT_GE(l.lines.size(), 2U);
  const auto first = placed_clusters(l, l.lines[0]);
  const Line& line = l.lines[0];
  float right = 0.0F;
  for (const auto& pc : first) {
    // Keeps the right edge of the last cluster that starts before content_end, which leaves the
    // hanging space out. It relies on the clusters coming in left-to-right order.
    if (l.runs[pc.run].clusters[pc.cluster].start < line.content_end) right = pc.x + pc.advance;
  }
  EXPECT_NEAR(right, width, 1e-3);
  EXPECT_EQ(l.lines.back().justify, 0.0F);
}

TEST_F(Lines, PerLineWidthsAndStarts) {
  Layout l = build("aa bb cc dd ee ff");
  LineBreaker breaker(l);
  const float narrow = advance_of("aa") + 1.0F;
  Line* first = breaker.next(narrow);
  ASSERT_NE(first, nullptr);
  // The position and alignment width are set on the returned line before the next one is
  // requested, and finish() runs after both lines exist.
  first->x = 10.0F;
  first->align_width = 200.0F;
  Line* rest = breaker.next(1000.0F);
  ASSERT_NE(rest, nullptr);
  // A null result says the text is used up, so a caller can loop on next() until it gets one.
  EXPECT_EQ(breaker.next(1000.0F), nullptr);
  breaker.finish();
  ASSERT_EQ(l.lines.size(), 2U);
  EXPECT_EQ(slice(l, l.lines[0]), "aa ");
  EXPECT_FLOAT_EQ(l.lines[0].items[0].x, 10.0F);
  EXPECT_NEAR(l.width(), l.lines[1].content(), 1e-3);
}

TEST_F(Lines, CaretsSelectionAndHitTesting) {
  Layout l = build("ab cd");
  // Gives the lines "ab " (0..3) and "cd" (3..5). Offset 3 is both the end of one and the start of
  // the other, so only the affinity decides where the caret goes.
  break_lines(l, advance_of("ab") + 1.0F);
  ASSERT_EQ(l.lines.size(), 2U);
  // Downstream at the second line's start is on that line; upstream on the first.
  const Rect down = caret(l, 3, Affinity::Downstream);
  const Rect up = caret(l, 3, Affinity::Upstream);
  EXPECT_FLOAT_EQ(down.x0, 0.0F);
  EXPECT_FLOAT_EQ(down.y0, l.lines[1].top);
  EXPECT_FLOAT_EQ(up.y0, l.lines[0].top);
  // The upstream caret stands after the trailing space, so it is compared with the full advance,
  // not with content().
  EXPECT_NEAR(up.x0, l.lines[0].advance, 1e-3);

  // Bytes 1..4 cover "b " on the first line and "c" on the second, giving one rectangle per line.
  const auto rects = selection_rects(l, 1, 4);
  ASSERT_EQ(rects.size(), 2U);
  EXPECT_EQ(rects[0].line, 0U);
  EXPECT_EQ(rects[1].line, 1U);
  EXPECT_GT(rects[0].rect.x0, 0.0F);
  EXPECT_FLOAT_EQ(rects[1].rect.x0, 0.0F);

  EXPECT_EQ(hit_cluster(l, 1.0F, l.lines[1].top + 1.0F), 3U);
  // Points right of the text or above the first line hit nothing; they are not moved to the
  // nearest cluster.
  EXPECT_EQ(hit_cluster(l, 500.0F, 1.0F), std::nullopt);
  EXPECT_EQ(hit_cluster(l, 1.0F, -1.0F), std::nullopt);
}

TEST_F(Lines, SelectionSplitsAtDirectionChanges) {
  // "ab " then two Arabic letters (drawn right to left) then " cd".
  Layout l = build("ab \xD8\xB3\xD9\x84 cd");
  break_lines(l);
  ASSERT_EQ(l.lines.size(), 1U);
  struct Case {
    std::uint32_t start, end;
    std::size_t rects;
  };
  // The Arabic letters are bytes 3..5 and 5..7, with the first drawn to the right of the second.
  // Selecting 0..5 therefore takes "ab " and the farther letter, leaving a gap: two rectangles.
  // 5..10 does the same from the other side, while 3..7 and 0..10 are unbroken on screen.
  for (const auto& c : {Case{0, 10, 1}, Case{0, 5, 2}, Case{3, 7, 1}, Case{5, 10, 2}}) {
    EXPECT_EQ(selection_rects(l, c.start, c.end).size(), c.rects) << c.start << "-" << c.end;
  }
}

TEST_F(Lines, RightToLeftLinesStartAtTheRight) {
  Layout l = build("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");  // Hebrew "shalom"
  // Level 1 is right to left, taken from the Hebrew text since no direction was set. With the
  // alignment left at its default, the content must end at the 300 limit.
  ASSERT_EQ(l.base_level, 1U);
  break_lines(l, 300.0F);
  ASSERT_EQ(l.lines.size(), 1U);
  EXPECT_NEAR(l.lines[0].offset + l.lines[0].content(), 300.0F, 1e-3);
}

}  // namespace
}  // namespace richtext
