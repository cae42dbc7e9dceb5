/*
 * Checks text comparison: splitting into lines and tokens, the diff itself, mapping positions
 * between the two texts, and the searches over sequences. Ranges are half-open byte offsets, and
 * expected results are full lists of operations, so a change in tie-breaking shows up. The mapping
 * tests build on those operations and on moves, which pair a deleted line with the same line
 * inserted elsewhere. The last tests use inputs too large for the table.
 */
#include "tsr_model/textdiff.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tsr_model::textdiff {
namespace {

using Pairs = std::vector<std::pair<Range, Range>>;

std::vector<std::string> texts_of(std::string_view text, const std::vector<Range>& ranges) {
  std::vector<std::string> out;
  for (const Range& r : ranges) out.emplace_back(text.substr(r.start, r.size()));
  return out;
}

TEST(TextDiff, SplitsLines) {
  struct Case { std::string_view text; std::vector<Range> want; };
  // The newline ends a line and is left out of its range, but a carriage return before it stays
  // in, so the second-last offsets 0 to 2 include one. What follows the last newline counts as a
  // line even when empty.
  const Case cases[] = {
      {"", {{0, 0}}},
      {"a\nb", {{0, 1}, {2, 3}}},
      {"a\r\n", {{0, 2}, {3, 3}}},
      {"a\n", {{0, 1}, {2, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_ranges(c.text), c.want) << c.text;
}

TEST(TextDiff, SplitsTokens) {
  struct Case { std::string_view text; std::vector<std::string> want; };
  // Letters, digits and underscores form one token, non-ASCII letters included, and a run of
  // blanks forms another. Each newline and each punctuation character stands alone, so == becomes
  // two tokens.
  const Case cases[] = {
      {"", {}},
      {"foo_bar(x, 12)\n  y", {"foo_bar", "(", "x", ",", " ", "12", ")", "\n", "  ", "y"}},
      {"x  =\n\n", {"x", "  ", "=", "\n", "\n"}},
      {"\xC3\xA9" "1_", {"\xC3\xA9" "1_"}},
      {"a\t\xC2\xA0" "b==", {"a", "\t\xC2\xA0", "b", "=", "="}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts_of(c.text, tokens(c.text)), c.want) << c.text;
}

TEST(TextDiff, DiffsTheWorkedExamples) {
  struct Case { std::string_view old_text, new_text; std::vector<Op> want; };
  const Case cases[] = {
      {"", "", {}},
      {"same\ntext", "same\ntext", {Op::equal({0, 9}, {0, 9})}},
      {"a", "a\nb", {Op::equal({0, 1}, {0, 1}), Op::insert({1, 3})}},
      {"a\nb", "a", {Op::equal({0, 1}, {0, 1}), Op::del({1, 3})}},
      // Insertion before deletion on a tie.
      {"let x = 1;", "let y = 1;",
       {Op::equal({0, 4}, {0, 4}), Op::insert({4, 5}), Op::del({4, 5}), Op::equal({5, 10}, {5, 10})}},
      {"", "new", {Op::insert({0, 3})}},
      {"old", "", {Op::del({0, 3})}},
  };
  for (const Case& c : cases) {
    const Diff d = diff(c.old_text, c.new_text);
    EXPECT_EQ(d.ops, c.want) << c.old_text << " -> " << c.new_text;
    EXPECT_TRUE(d.moves.empty());
  }
}

TEST(TextDiff, FindsMovedLines) {
  const Diff d = diff("alpha();\nbeta();\n", "beta();\nalpha();\n");
  // Old offsets 9 to 17 hold beta(); and its newline, which the new text has at 0 to 8. The move
  // leaves the newline out, so it ends at 16 and 7.
  EXPECT_EQ(d.ops, (std::vector<Op>{Op::insert({0, 8}), Op::equal({0, 9}, {8, 17}), Op::del({9, 17})}));
  EXPECT_EQ(d.moves, (Pairs{{{9, 16}, {0, 7}}}));
  EXPECT_EQ(d.map_range(9, 13), (Range{0, 4}));  // through the move
  EXPECT_EQ(d.matches().back(), (std::pair<Range, Range>{{9, 16}, {0, 7}}));
  // Short trimmed lines never move.
  EXPECT_TRUE(diff("}\nab\n", "ab\n}\n").moves.empty());
  EXPECT_TRUE(diff("  }\n\nab\n", "ab\n  }\n\n").moves.empty());
}

TEST(TextDiff, MapsOffsetsAndRanges) {
  const Diff d = diff("let xx = 1;", "let y = 1;");
  // The y is inserted at new offset 4 and the xx deleted from old 4 to 6, so what follows shifts
  // by one: old 6 is new 5.
  ASSERT_EQ(d.ops, (std::vector<Op>{Op::equal({0, 4}, {0, 4}), Op::insert({4, 5}), Op::del({4, 6}),
                                    Op::equal({6, 11}, {5, 10})}));
  struct Case { std::size_t offset; bool fallback; std::optional<std::size_t> want; };
  // With fallback, an offset in deleted text lands after its replacement, and one past the end,
  // such as 40, is clamped to the new length 10. Without it, both give nothing.
  const Case cases[] = {
      {4, false, 4},   // the end of an unchanged stretch maps through it
      {5, false, std::nullopt},
      {5, true, 5},    // after the insertion that precedes the deletion
      {6, false, 5},
      {11, false, 10},
      {40, true, 10},
      {40, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(d.map_offset(c.offset, c.fallback), c.want) << c.offset;

  EXPECT_EQ(d.map_range(0, 11), (Range{0, 10}));  // spans the inserted 'y'
  EXPECT_EQ(d.map_range(3, 7), (Range{3, 6}));
  EXPECT_EQ(d.map_range(4, 6), std::nullopt);
  EXPECT_EQ(d.map_range(4, 4), (Range{4, 4}));
  EXPECT_EQ(d.map_range(5, 5), std::nullopt);
  EXPECT_EQ(d.unchanged({0, 3}), (Range{0, 3}));
  EXPECT_EQ(d.unchanged({7, 11}), (Range{6, 10}));
  // Stricter than map_range, which maps 3 to 7 by its two ends: here the range must lie inside one
  // equal stretch, and this one crosses the replacement.
  EXPECT_EQ(d.unchanged({3, 7}), std::nullopt);
  EXPECT_EQ(d.replacement({4, 6}), (Range{4, 5}));
  EXPECT_EQ(d.replacement({0, 1}), std::nullopt);
  EXPECT_EQ(diff("a\nb", "a").replacement({1, 3}), std::nullopt);
}

TEST(TextDiff, UnchangedPositionsMapThereAndBack) {
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"fn main() {\n    let x = 1;\n    print(x);\n}\n", "fn main() {\n    let x = 1;\n    log(x);\n    print(x);\n}\n"},
      {"let x = compute(1, 2);", "let x = compute(1, 3);"},
      {"a\nb\nc\nd\n", "a\nc\nX\nd\n"},
  };
  for (const auto& [a, b] : pairs) {
    const Diff forward = diff(a, b);
    const Diff back = diff(b, a);
    int checked = 0;
    for (const Op& op : forward.ops) {
      if (op.tag != Tag::Equal) continue;
      // Boundaries belong to the earlier side; interior positions are exact.
      for (std::size_t at = op.old_range.start + 1; at < op.old_range.end; ++at) {
        const auto mapped = forward.map_offset(at, false);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(b[*mapped], a[at]);
        EXPECT_EQ(back.map_offset(*mapped, false), at) << a << " at " << at;
        ++checked;
      }
    }
    // Keeps the test from passing without a single position compared.
    EXPECT_GT(checked, 0);
  }
}

TEST(TextDiff, OpsTileBothTexts) {
  const Diff d = diff("one\ntwo\nthree four\n", "zero\ntwo\nthree five six\nseven");
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  for (const Op& op : d.ops) {
    // An insertion uses no old text and a deletion no new text, so each side advances only for
    // operations that cover it. A gap or overlap shows as a start that differs from the previous
    // end.
    if (op.tag != Tag::Insert) {
      EXPECT_EQ(op.old_range.start, old_at);
      old_at = op.old_range.end;
    }
    if (op.tag != Tag::Delete) {
      EXPECT_EQ(op.new_range.start, new_at);
      new_at = op.new_range.end;
    }
  }
  EXPECT_EQ(old_at, 19u);
  EXPECT_EQ(new_at, 29u);
}

TEST(TextDiff, NearestOccurrence) {
  struct Case { std::string_view haystack, needle; std::size_t position; std::optional<std::size_t> want; };
  // In "x..x..x" the matches at 0, 3 and 6 are at distances 5, 2 and 1 from position 5, so 6 wins.
  // On a tie the earlier match is taken.
  const Case cases[] = {
      {"aaaa", "aa", 1, 0},  // 0 and 2 are both at distance 1
      {"aaaa", "aa", 3, 2},
      {"aaa", "aa", 2, 0},   // occurrences do not overlap
      {"abc", "", 0, std::nullopt},
      {"abc", "x", 0, std::nullopt},
      {"x..x..x", "x", 5, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(nearest(c.haystack, c.needle, c.position), c.want) << c.haystack;
}

TEST(TextDiff, CharacterEdits) {
  // Turning 600 a into 600 b takes 1200 single edits. The shared x and y still stay outside the
  // one replacement, which is why it runs from 1 to 601.
  const std::string many_a = "x" + std::string(600, 'a') + "y";
  const std::string many_b = "x" + std::string(600, 'b') + "y";
  struct Case { std::string_view old_text, new_text; Pairs want; };
  const Case cases[] = {
      {"abc", "abc", {}},
      {"abc", "abXc", {{{2, 2}, {2, 3}}}},
      {"abc", "ac", {{{1, 2}, {1, 1}}}},
      {"abcdef", "aXcdeY", {{{1, 2}, {1, 2}}, {{5, 6}, {5, 6}}}},
      {"\xC3\xA9", "\xC3\xA8", {{{0, 2}, {0, 2}}}},  // never splits a character
      {many_a, many_b, {{{1, 601}, {1, 601}}}},        // past 512 edits: one edit
  };
  for (const Case& c : cases) EXPECT_EQ(character_edits(c.old_text, c.new_text), c.want) << c.old_text;
}

TEST(TextDiff, ComparesSequences) {
  using Runs = std::vector<textdiff::Run>;
  const std::vector<std::string> a{"a"};
  const std::vector<std::string> b{"b"};
  // The table search puts the insertion first on a tie, while the greedy search below puts the
  // deletion first, so the expected order depends on which one answers.
  EXPECT_EQ(lcs(a, b), (Runs{{Tag::Insert, 1}, {Tag::Delete, 1}}));
  EXPECT_EQ(lcs(std::vector<std::string>{}, std::vector<std::string>{}), Runs{});

  const std::u32string abc = U"abc";
  const std::u32string abd = U"abd";
  // The limit counts single insertions and deletions. Turning c into d needs one of each, so 1
  // fails and 2 is enough.
  EXPECT_EQ(myers_with_limit(abc, abd, 1), std::nullopt);
  EXPECT_EQ(myers_with_limit(abc, abd, 2), (Runs{{Tag::Equal, 2}, {Tag::Delete, 1}, {Tag::Insert, 1}}));
  EXPECT_EQ(myers_with_limit(std::u32string_view{}, std::u32string_view{}, 0), Runs{});
  EXPECT_EQ(myers_with_limit(abc, std::u32string_view{}, 0), std::nullopt);
  EXPECT_EQ(myers_with_limit(std::u32string_view{}, abc, 3), (Runs{{Tag::Insert, 3}}));
}

TEST(TextDiff, LargeInputsUseTheGreedySearch) {
  // 2,500 x 2,500 elements is past the table: the greedy search answers.
  std::vector<std::string> a;
  for (int i = 0; i < 2500; ++i) a.push_back("line " + std::to_string(i));
  std::vector<std::string> b = a;
  b[1200] = "changed";
  EXPECT_EQ(lcs(a, b), (std::vector<textdiff::Run>{{Tag::Equal, 1200}, {Tag::Delete, 1}, {Tag::Insert, 1}, {Tag::Equal, 1299}}));
}

TEST(TextDiff, PastTheBudgetAStretchIsReplacedWhole) {
  std::vector<std::string> a;
  std::vector<std::string> b;
  for (int i = 0; i < 2100; ++i) a.push_back("a" + std::to_string(i)), b.push_back("b" + std::to_string(i));
  // The two lists share no element, so a full search would need 4200 edits. The insertion comes
  // first here, unlike the greedy result in the test before.
  EXPECT_EQ(lcs(a, b), (std::vector<textdiff::Run>{{Tag::Insert, 2100}, {Tag::Delete, 2100}}));

  std::string old_text;
  std::string new_text;
  for (int i = 0; i < 2100; ++i) old_text += "a" + std::to_string(i) + " ", new_text += "b" + std::to_string(i) + " ";
  const Diff d = diff(old_text, new_text);
  // The spaces between the words are equal in both texts, yet none is kept: the answer is one
  // insertion and one deletion.
  EXPECT_EQ(d.ops, (std::vector<Op>{Op::insert({0, new_text.size()}), Op::del({0, old_text.size()})}));
}

}  // namespace
}  // namespace tsr_model::textdiff
