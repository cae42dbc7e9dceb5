/*
 * Checks how a text block is broken into lines and placed: width limits, vertical writing,
 * balancing, hyphens and indents. Widths that decide a break are mostly measured with advance_of
 * and then padded, so a test controls where a line ends without knowing the font's metrics. The
 * balancing tests call shape, break_lines and balance_lines in that order, as each works on what
 * the one before left in the layout. The hyphen tests go through layout and compare its marks with
 * line offsets and with byte positions in the source text.
 */
#include "deck_text/flow.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "richtext/lines.hpp"

namespace deck_text {
namespace {

using deck_model::TextAlign;
using deck_model::TextBlock;
using deck_model::TextStyle;

// The soft hyphen U+00AD. It takes two bytes in UTF-8, which counts in the byte positions expected
// below.
constexpr std::string_view kShy = "\xC2\xAD";

TextStyle style_of(float size = 20.0F) {
  TextStyle s;
  s.family = "sans-serif";
  s.size = size;
  return s;
}

TextBlock block_of(std::string text, float size = 20.0F) {
  return TextBlock::plain(std::move(text), style_of(size));
}

// The width of the text on one unbroken line, shaped with the same default style as block_of.
float advance_of(Fonts& fonts, const std::string& text) {
  return fonts.shape(block_of(text)).layout.advance();
}

// Each test gets its own Fonts without system fonts, so results do not depend on what is installed
// on the machine.
class Flow : public ::testing::Test {
 protected:
  Fonts fonts{SystemFonts::Disabled};
};

TEST_F(Flow, MeasureRoundsUpAndPassesItsLimitUnchanged) {
  const TextBlock b = block_of("Measured text");
  const auto l = fonts.layout(b, std::numeric_limits<float>::infinity());
  ASSERT_NE(std::floor(l.width), l.width);  // the test needs a fractional width
  const auto size = fonts.measure(b, std::nullopt);
  // Rounding up keeps the text from wrapping when the measured size is used as the next limit.
  EXPECT_EQ(size[0], std::ceil(l.width));
  EXPECT_EQ(size[1], std::ceil(l.height));
  // Below 1 the limit is not floored: every cluster takes its own line.
  const auto narrow = fonts.measure(block_of("ab"), 0.3F);
  EXPECT_EQ(fonts.layout(block_of("ab"), 0.3F).parts[0].layout.layout.lines.size(), 2U);
  EXPECT_GT(narrow[1], size[1]);
}

// Not a number, infinity and the largest float all leave the text on one line, and the extent is
// then the text's own width instead of the limit.
TEST_F(Flow, WidthsThatMeanNoLimit) {
  const TextBlock b = block_of("one two three four five six");
  const float own = advance_of(fonts, "one two three four five six");
  for (const float w : {std::numeric_limits<float>::quiet_NaN(),
                        std::numeric_limits<float>::infinity(), FLT_MAX}) {
    const auto l = fonts.layout(b, w);
    ASSERT_EQ(l.parts.size(), 1U);
    EXPECT_EQ(l.parts[0].layout.layout.lines.size(), 1U) << w;
    EXPECT_NEAR(l.inline_extent, own, 1e-3) << w;
  }
  // A limit below 1 still counts as a limit. The reported extent is raised to 1, and the lines
  // come out as they do at width 1.
  const auto tiny = fonts.layout(b, 0.3F);
  EXPECT_FLOAT_EQ(tiny.inline_extent, 1.0F);
  EXPECT_EQ(tiny.parts[0].layout.layout.lines.size(),
            fonts.layout(b, 1.0F).parts[0].layout.layout.lines.size());
}

TEST_F(Flow, VerticalModesSwapTheOuterSize) {
  TextBlock b = block_of("Sideways");
  const auto h = fonts.layout(b, 500.0F);
  b.flow.writing_mode = deck_model::WritingMode::VerticalRl;
  const auto v = fonts.layout(b, 500.0F);
  // In vertical mode lines run downwards, so the limit of 500 bounds the height. Inline and block
  // extent keep their meaning; only the outer width and height change places.
  EXPECT_FLOAT_EQ(v.width, h.height);
  EXPECT_FLOAT_EQ(v.height, h.width);
  EXPECT_FLOAT_EQ(v.inline_extent, 500.0F);
  EXPECT_FLOAT_EQ(v.block_extent, h.height);
}

TEST_F(Flow, BalancingFindsTheNarrowestWidthOfTheSameLineCount) {
  // Under 257 units wide, ten bisection trials reach 0.25.
  const std::string text = "alpha beta gamma delta eta";
  // Room for four words and a little more, so plain breaking leaves "eta" alone on the second line
  // and balancing has something to improve.
  const float width = advance_of(fonts, "alpha beta gamma delta") + 2.0F;
  // The ten trials halve the search range each time: 256 / 1024 = 0.25. A wider start would end in
  // a coarser result and spoil the 0.26 step used below.
  ASSERT_LT(width, 257.0F);
  Shaped s = fonts.shape(block_of(text));
  richtext::break_lines(s.layout, width);
  ASSERT_EQ(s.layout.lines.size(), 2U);
  const float target = balance_lines(s.layout, width);
  EXPECT_LT(target, width * 0.75F);
  ASSERT_EQ(s.layout.lines.size(), 2U);
  // Only the breaks move. Alignment still uses the full width, otherwise centred or end-aligned
  // text would shift with the narrower trial width.
  for (const auto& line : s.layout.lines) EXPECT_FLOAT_EQ(line.align_width, width);
  // A little narrower no longer fits in two clean lines.
  Shaped narrower = fonts.shape(block_of(text));
  richtext::break_lines(narrower.layout, target - 0.26F);
  // A break inside a word counts as a failure even if the line count stays at two.
  const bool worse = narrower.layout.lines.size() != 2U ||
                     narrower.layout.lines[0].reason == richtext::BreakReason::Emergency;
  EXPECT_TRUE(worse);

  // Through the block's typography as well.
  TextBlock b = block_of(text);
  b.runs[0].style.typography.balance = true;
  const auto l = fonts.layout(b, width);
  const auto& lines = l.parts[0].layout.layout.lines;
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].end, s.layout.lines[0].end);
  // The second line starts at or after the end of the first, so no text is in both.
  EXPECT_LT(lines[0].end, lines[1].start + 1U);
}

TEST_F(Flow, SeventeenLinesOrAHardBreakAreNotBalanced) {
  std::string many;
  for (int i = 0; i < 17; ++i) many += "word ";
  // One unit more than a single word, so each of the 17 words gets its own line.
  const float one = advance_of(fonts, "word") + 1.0F;
  Shaped s = fonts.shape(block_of(many));
  richtext::break_lines(s.layout, one);
  ASSERT_EQ(s.layout.lines.size(), 17U);
  EXPECT_FLOAT_EQ(balance_lines(s.layout, one), one);

  // The first paragraph already wraps before "more", so there would be something to balance; the
  // hard break alone has to prevent it. Returning the width unchanged means that the lines were
  // left as they are.
  const float wide = advance_of(fonts, "first line here and") + 1.0F;
  Shaped hard = fonts.shape(block_of("first line here and more\nsecond"));
  richtext::break_lines(hard.layout, wide);
  ASSERT_GE(hard.layout.lines.size(), 2U);
  EXPECT_FLOAT_EQ(balance_lines(hard.layout, wide), wide);
}

// "Donau|dampf|schiff" with soft hyphens, at a width that breaks after "dampf".
class Hyphenated : public Flow {
 protected:
  TextBlock block(TextAlign align) {
    TextBlock b = block_of("Donau" + std::string(kShy) + "dampf" + std::string(kShy) + "schiff");
    b.align = align;
    return b;
  }
  // The extra 14 leaves room for the drawn hyphen but not for "schiff".
  float width() { return advance_of(fonts, "Donaudampf") + 14.0F; }
};

TEST_F(Hyphenated, ManualSoftHyphenGetsAMarkAndShiftsByAlignment) {
  struct Case {
    TextAlign align;
    float factor;
  };
  // The hyphen is drawn after the line and is not part of its advance. Centred text therefore
  // moves back by half a hyphen and end-aligned text by a whole one, so that line and hyphen
  // together stay aligned. At the start edge nothing has to move.
  for (const auto& c : {Case{TextAlign::Start, 0.0F}, Case{TextAlign::Center, -0.5F},
                        Case{TextAlign::End, -1.0F}, Case{TextAlign::Justify, 0.0F}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    const auto l = fonts.layout(block(c.align), width());
    ASSERT_EQ(l.marks.size(), 1U);
    const auto& m = l.marks[0];
    const float advance = static_cast<float>(m.x1 - m.x0);
    EXPECT_GT(advance, 1.0F);
    const auto& part = l.parts[0];
    EXPECT_NEAR(part.offset(0)[0], c.factor * advance, 1e-4);
    // The mark follows the "f" of "dampf", at byte 11.
    EXPECT_EQ(m.source_index, 11U);
    EXPECT_FLOAT_EQ(l.inline_extent, width());
    EXPECT_FLOAT_EQ(l.width, width());
  }
}

TEST_F(Flow, RightToLeftHyphenShiftsAreReversed) {
  // Arabic, drawn with the fallback glyph (Hebrew never breaks after a
  // soft hyphen: UAX #14 rule LB21a).
  const std::string word = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  const std::string text = word + std::string(kShy) + word + std::string(kShy) + word;
  const float width = advance_of(fonts, word + word) + 14.0F;
  struct Case {
    TextAlign align;
    float factor;
  };
  // The hyphen grows to the left here, so shifts go to the right. Start-aligned text has its free
  // space on the left and stays put. End-aligned and justified lines begin at the left edge and
  // have to make room for a whole hyphen.
  for (const auto& c : {Case{TextAlign::Start, 0.0F}, Case{TextAlign::Center, 0.5F},
                        Case{TextAlign::End, 1.0F}, Case{TextAlign::Justify, 1.0F}}) {
    SCOPED_TRACE(static_cast<int>(c.align));
    TextBlock b = block_of(text);
    b.align = c.align;
    const auto l = fonts.layout(b, width);
    // Level 1 is a right-to-left paragraph; without it the signs above would prove nothing.
    ASSERT_EQ(l.parts[0].layout.layout.base_level, 1U);
    ASSERT_EQ(l.marks.size(), 1U);
    const auto& m = l.marks[0];
    EXPECT_NEAR(l.parts[0].offset(0)[0], c.factor * static_cast<float>(m.x1 - m.x0), 1e-4);
    // The hyphen lies left of the letter it follows.
    const auto& layout = l.parts[0].layout.layout;
    // Finds the left edge of the visible text. Clusters without an advance, which draw no width,
    // are skipped.
    float left = std::numeric_limits<float>::infinity();
    for (const auto& pc : richtext::placed_clusters(layout, layout.lines[0]))
      if (pc.advance > 0.0F) left = std::min(left, pc.x);
    EXPECT_NEAR(m.x1, left + l.parts[0].offset(0)[0], 1e-3);
  }
}

TEST_F(Hyphenated, NoneNeverBreaksAtASoftHyphen) {
  TextBlock b = block(TextAlign::Start);
  b.flow.hyphens = deck_model::Hyphens::None;
  const auto l = fonts.layout(b, width());
  EXPECT_TRUE(l.marks.empty());
  // The word offers no other regular break, so a line ending for that reason could only have used
  // a soft hyphen.
  for (const auto& line : l.parts[0].layout.layout.lines)
    EXPECT_NE(line.reason, richtext::BreakReason::Regular);
}

TEST_F(Hyphenated, AHyphenThatWouldOverflowIsReserved) {
  // Exactly "Donaudampf" plus the soft hyphen fits; the drawn hyphen would not.
  const float tight = advance_of(fonts, "Donau" + std::string(kShy) + "dampf" + std::string(kShy)) + 0.5F;
  const auto l = fonts.layout(block(TextAlign::Start), tight);
  ASSERT_FALSE(l.marks.empty());
  for (const auto& m : l.marks) EXPECT_LE(m.x1, tight + 0.01);
  // Without the reserve the first line would hold "Donau-dampf-".
  EXPECT_EQ(l.parts[0].layout.layout.lines[0].end, 7U);
}

TEST_F(Flow, AutomaticHyphensByLanguage) {
  struct Case {
    std::string text, language;
    bool marks;
  };
  const Case cases[] = {
      {"Characterisation internationalisation", "en-GB", true},
      // हिंदीभाषा हिंदीभाषा: zero width spaces break without a hyphen
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80\xE0\xA4\xAD\xE0\xA4\xBE"
       "\xE0\xA4\xB7\xE0\xA4\xBE \xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80"
       "\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB7\xE0\xA4\xBE",
       "hi", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TextBlock b = block_of(c.text);
    b.runs[0].style.typography.language = c.language;
    b.flow.hyphens = deck_model::Hyphens::Auto;
    const float width = advance_of(fonts, c.text) / 3.0F;
    const auto l = fonts.layout(b, width);
    const auto& part = l.parts[0];
    // Automatic hyphenation shapes a copy of the text with break characters inserted, so the
    // source map is no longer plain.
    EXPECT_FALSE(part.source.is_plain());
    EXPECT_GT(part.layout.layout.lines.size(), 2U);
    EXPECT_EQ(!l.marks.empty(), c.marks);
    for (const auto& m : l.marks) {
      // Marks refer to bytes of the original text, not of the longer shaped one.
      EXPECT_LT(m.source_index, c.text.size());
      EXPECT_LE(m.x1, width + 0.01);
    }
    // Some line ends right after an inserted character.
    bool inserted_end = false;
    for (const auto& line : part.layout.layout.lines) {
      // An inserted soft hyphen is 2 bytes long and a zero width space 3, so the line ends that
      // far after the place of the insertion.
      for (const auto& ins : part.source.insertions)
        inserted_end = inserted_end || line.end == ins.shaped + (c.marks ? 2U : 3U);
    }
    EXPECT_TRUE(inserted_end);
  }
}

TEST_F(Flow, BreakAdjustedIndentsReservesAndReductions) {
  struct Case {
    std::string text;
    bool rtl;
  };
  const Case cases[] = {{"aa bb cc dd ee ff gg hh", false},
                        {"\xD8\xB3\xD9\x84 \xD8\xB3\xD9\x84 \xD8\xB3\xD9\x84 \xD8\xB3\xD9\x84 "
                         "\xD8\xB3\xD9\x84 \xD8\xB3\xD9\x84",
                         true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtl);
    Shaped s = fonts.shape(block_of(c.text));
    const float width = 60.0F;
    // The first 2 lines are indented by 10. The next list reserves room per line, 7 on the third,
    // and the last one reduces the alignment width, by 3 on the second. Lines past the end of a
    // list get no change.
    flow::break_adjusted(s.layout, 2, 10.0F, {0.0F, 0.0F, 7.0F}, width, width, {0.0F, 3.0F});
    const auto& lines = s.layout.lines;
    ASSERT_GE(lines.size(), 4U);
    // A right-to-left indent lies on the right, so x stays 0 and only the room shrinks, to 60 - 10
    // = 50 in both directions.
    EXPECT_FLOAT_EQ(lines[0].x, c.rtl ? 0.0F : 10.0F);
    EXPECT_FLOAT_EQ(lines[0].max_advance, 50.0F);
    EXPECT_FLOAT_EQ(lines[0].align_width, lines[0].x + 50.0F);
    // 60 - 10 for the indent - 3 for the reduction = 47.
    EXPECT_FLOAT_EQ(lines[1].align_width, lines[1].x + 47.0F);  // minus the reduction
    EXPECT_FLOAT_EQ(lines[2].x, 0.0F);
    EXPECT_FLOAT_EQ(lines[2].max_advance, 53.0F);  // minus the reserve
    EXPECT_FLOAT_EQ(lines[3].max_advance, 60.0F);
  }
}

// The offsets may be shorter than the list of lines; a line without an entry is simply not
// shifted.
TEST_F(Flow, PartOffsetPastTheEndIsZero) {
  flow::Part p;
  p.offsets = {{3.0F, 4.0F}};
  EXPECT_EQ(p.offset(0), (std::array<float, 2>{3.0F, 4.0F}));
  EXPECT_EQ(p.offset(5), (std::array<float, 2>{0.0F, 0.0F}));
}

}  // namespace
}  // namespace deck_text
