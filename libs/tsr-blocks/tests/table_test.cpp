/*
 * Checks table merges and per-cell styles: reading and printing merge text, testing merges against
 * a table's rows, and keeping both merges and styles in place when a row or column is added or
 * removed. Merge text counts from 1 and names two corner cells, whereas a CellMerge holds a
 * zero-based row and column followed by a row count and a column count. TableFormatting takes the
 * rows as an argument where it needs them, so the tests can pair one formatting with different
 * tables or texts.
 */
#include "tsr_blocks/table.hpp"

#include <gtest/gtest.h>

#include "tsr_blocks/block.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::table;

// These are compared as exact text, so rewording a message in the library means changing it here
// too.
const std::string kUseForm = "Use row,column:row,column for each merge";
const std::string kStartAtOne = "Merge coordinates start at 1";
const std::string kTwoCells = "A merge needs at least two cells, from top left to bottom right";

const Rows k3x3 = {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}};

TEST(CellMerge, ParsesTheListForm) {
  struct Case {
    std::string_view text;
    std::expected<std::vector<CellMerge>, std::string> want;
  };
  // Blank pieces between bars are skipped. "3,1:3,2" becomes {2, 0, 1, 2}: row 3 is index 2, and
  // both corners lie in that one row. A missing colon gives the form message, but a missing or
  // unreadable coordinate gives the one about starting at 1.
  const Case cases[] = {
      {"1,1:2,2 | 3,1:3,2", std::vector<CellMerge>{{0, 0, 2, 2}, {2, 0, 1, 2}}},
      {"", std::vector<CellMerge>{}},
      {" | ", std::vector<CellMerge>{}},
      {"1, 1 : 2 , 2", std::vector<CellMerge>{{0, 0, 2, 2}}},
      {"+1,1:+1,2", std::vector<CellMerge>{{0, 0, 1, 2}}},
      {"1,1-2,2", std::unexpected(kUseForm)},
      {"0,1:2,2", std::unexpected(kStartAtOne)},
      {"a,1:2,2", std::unexpected(kStartAtOne)},
      {"1,1:2", std::unexpected(kStartAtOne)},
      {"-1,1:2,2", std::unexpected(kStartAtOne)},
      {"1,1:99999999999999999999,2", std::unexpected(kStartAtOne)},  // overflow
      {"2,2:1,1", std::unexpected(kTwoCells)},
      {"1,1:1,1", std::unexpected(kTwoCells)},
      {"1,1:2,2|1,1", std::unexpected(kUseForm)},  // good items before do not survive
  };
  for (const auto& c : cases) EXPECT_EQ(CellMerge::parse_list(c.text), c.want) << c.text;
}

TEST(CellMerge, DisplayAndFit) {
  EXPECT_EQ((CellMerge{0, 0, 2, 3}).display(), "1,1:2,3");
  // Displays as "5,2:6,6", since the last row is 4 + 2 and the last column 1 + 5 when counted from
  // 1.
  const CellMerge m{4, 1, 2, 5};
  EXPECT_EQ(CellMerge::parse_list(m.display()), std::vector<CellMerge>{m});
  const std::uint64_t max = ~std::uint64_t{0};
  // Both the start and the end row saturate at the maximum instead of wrapping round.
  EXPECT_EQ((CellMerge{max, 0, 2, 2}).display(),
            std::to_string(max) + ",1:" + std::to_string(max) + ",2");

  // The second row has no column 1, so a 2 by 2 merge does not fit. A single cell is refused even
  // inside the table, and 1 + max must not wrap to 0 and pass as a small end row.
  const Rows ragged = {{"a", "b"}, {"c"}};
  EXPECT_TRUE((CellMerge{0, 0, 1, 2}).fits(ragged));
  EXPECT_FALSE((CellMerge{0, 0, 2, 2}).fits(ragged));
  EXPECT_FALSE((CellMerge{0, 0, 1, 1}).fits(ragged));
  EXPECT_FALSE((CellMerge{1, 0, max, 1}).fits(ragged));
  EXPECT_EQ((CellMerge{1, 2, 2, 2}).cells(), (std::vector<Cell>{{1, 2}, {1, 3}, {2, 2}, {2, 3}}));
}

TEST(TableFormatting, SetMergesRefusesBadLists) {
  TableFormatting f;
  const Rows ragged = {{"a", "b"}, {"c"}};
  using Result = std::expected<void, std::string>;
  EXPECT_EQ(f.set_merges(ragged, {{0, 0, 2, 2}}),
            Result(std::unexpected("A merge extends beyond the table")));
  ASSERT_TRUE(f.set_merges(k3x3, {{0, 0, 2, 2}}));
  // Both merges fit the table by themselves, but they share cell (1, 0).
  EXPECT_EQ(f.set_merges(k3x3, {{0, 0, 2, 1}, {1, 0, 2, 2}}),
            Result(std::unexpected("Table merges cannot overlap")));
  EXPECT_EQ(f.merges, (std::vector<CellMerge>{{0, 0, 2, 2}}));  // unchanged on failure
}

TEST(TableFormatting, ValidMergesAndCoverage) {
  TableFormatting f;
  // Direct assignment bypasses the checks of set_merges. The second merge loses to the first over
  // (1, 1), and the dropped one does not block the third, although they share (2, 1).
  f.merges = {{0, 0, 2, 2}, {1, 1, 2, 2}, {2, 0, 1, 3}, {2, 2, 1, 1}};
  EXPECT_EQ(f.valid_merges(k3x3), (std::vector<CellMerge>{{0, 0, 2, 2}, {2, 0, 1, 3}}));
  auto cover = f.coverage(k3x3);
  // Four cells from the first merge and three from the bottom row.
  EXPECT_EQ(cover.size(), 7u);
  EXPECT_EQ(cover.at({1, 1}), (CellMerge{0, 0, 2, 2}));
  EXPECT_FALSE(cover.contains({0, 2}));
}

TEST(TableFormatting, CellSpans) {
  TableFormatting f;
  f.set_spans(1, 0, {{{0, 1}, Style::Bold}});
  // Entries are kept in row order, not in order of insertion, and setting an empty span list
  // removes the entry.
  f.set_spans(0, 5, {{{0, 1}, Style::Italic}});
  ASSERT_EQ(f.cells.size(), 2u);
  EXPECT_EQ(f.cells[0].row, 0u);
  EXPECT_EQ(f.cells[1].row, 1u);
  f.set_spans(1, 0, {});
  EXPECT_EQ(f.cells.size(), 1u);

  // Spans are filtered against the text when the block is built: {0, 9} runs past both texts,
  // while the two ending at byte 2 are dropped for "hé" but return for "abc".
  f.set_spans(2, 2, {{{0, 2}, Style::Bold}, {{0, 9}, Style::Italic}, {{1, 2}, Style::Code}});
  Block cell = f.block(2, 2, "h\xc3\xa9");  // "hé": byte 2 is inside é
  EXPECT_EQ(cell.kind, BlockKind(BlockKind::Paragraph));
  EXPECT_EQ(cell.id, 0u);
  EXPECT_EQ(cell.text, "h\xc3\xa9");
  EXPECT_TRUE(cell.spans.empty());
  EXPECT_EQ(f.block(2, 2, "abc").spans,
            (std::vector<Span>{{{0, 2}, Style::Bold}, {{1, 2}, Style::Code}}));
}

TEST(TableFormatting, EditTrackMovesStylesAndMerges) {
  struct Case {
    Track track;
    std::uint64_t index;
    TrackEdit edit;
    CellMerge merge;
    std::optional<CellMerge> want;
  };
  // An insertion strictly inside a merge grows it, and one at its first track shifts it. A removal
  // inside shrinks it, and a merge left with one cell disappears.
  const Case cases[] = {
      {Track::Row, 1, TrackEdit::Inserted, {0, 0, 2, 2}, CellMerge{0, 0, 3, 2}},
      {Track::Row, 1, TrackEdit::Inserted, {1, 0, 2, 2}, CellMerge{2, 0, 2, 2}},
      {Track::Row, 1, TrackEdit::Inserted, {0, 0, 1, 2}, CellMerge{0, 0, 1, 2}},  // ends at index
      {Track::Column, 0, TrackEdit::Removed, {0, 0, 1, 2}, std::nullopt},
      {Track::Column, 1, TrackEdit::Removed, {0, 2, 2, 2}, CellMerge{0, 1, 2, 2}},
      {Track::Row, 0, TrackEdit::Removed, {0, 0, 3, 2}, CellMerge{0, 0, 2, 2}},
      {Track::Column, 5, TrackEdit::Inserted, {0, 0, 1, 1}, std::nullopt},  // already degenerate
  };
  for (const auto& c : cases) {
    TableFormatting f;
    f.merges = {c.merge};
    f.edit_track(c.track, c.index, c.edit);
    if (c.want) {
      EXPECT_EQ(f.merges, std::vector<CellMerge>{*c.want}) << c.merge.display();
    } else {
      EXPECT_TRUE(f.merges.empty()) << c.merge.display();
    }
  }

  TableFormatting styles;
  styles.set_spans(0, 0, {{{0, 1}, Style::Bold}});
  styles.set_spans(0, 3, {{{0, 1}, Style::Bold}});
  // Removing column 0 drops the style stored there and moves the one at column 3 to 2.
  styles.edit_track(Track::Column, 0, TrackEdit::Removed);
  ASSERT_EQ(styles.cells.size(), 1u);
  EXPECT_EQ(styles.cells[0].col, 2u);
  styles.edit_track(Track::Column, 2, TrackEdit::Inserted);
  EXPECT_EQ(styles.cells[0].col, 3u);

  TableFormatting saturating;
  const std::uint64_t max = ~std::uint64_t{0};
  saturating.set_spans(max, 0, {{{0, 1}, Style::Bold}});
  saturating.edit_track(Track::Row, 0, TrackEdit::Inserted);
  EXPECT_EQ(saturating.cells[0].row, max);
}

}  // namespace
