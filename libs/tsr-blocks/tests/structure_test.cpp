/*
 * Checks how a flat sequence of blocks becomes visible structure: list levels, the marker before a
 * block, what a closed toggle hides and where a subtree ends. The inputs vary in kind, indent and
 * order, and the expected results follow from those. Three of the tests are tables of input and
 * wanted output run through one loop, while the last shares a few block lists between several
 * checks.
 */
#include "tsr_blocks/structure.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_blocks;
using structure::Numbering;

// Every block gets id 0 and text "x", so only position tells two blocks of the same kind and
// indent apart.
Block make(BlockKind kind, std::uint8_t indent) {
  Block b(0, kind, "x");
  b.indent = indent;
  return b;
}

TEST(Structure, ListLevels) {
  struct Case {
    std::vector<Block> blocks;
    std::vector<std::uint8_t> want;
  };
  // The rows fit one rule: a level is the smallest of the indent, 4, and the previous level,
  // raised by one when the previous block is a list item or toggle. So a first item at indent 2
  // gets 0, and indent 9 after level 4 stays at 4.
  const Case cases[] = {
      {{make(BlockKind::Paragraph, 0), make(BlockKind::Paragraph, 3),
        make(BlockKind::Paragraph, 3)},
       {0, 0, 0}},
      {{make(BlockKind::ListItem, 2), make(BlockKind::ListItem, 1), make(BlockKind::ListItem, 2),
        make(BlockKind::ListItem, 3), make(BlockKind::ListItem, 4), make(BlockKind::ListItem, 9),
        make(BlockKind::ListItem, 9)},
       {0, 1, 2, 3, 4, 4, 4}},
      {{make(BlockKind::toggle(true), 0), make(BlockKind::Paragraph, 1),
        make(BlockKind::Paragraph, 2)},
       {0, 1, 1}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(list_levels(c.blocks), c.want);
}

TEST(Structure, NumberingLabels) {
  struct Case {
    Numbering numbering;
    std::uint64_t counter;
    std::string_view want;
  };
  // Counter 0 reads as 1 in each style. Letters have no zero digit: 53 is 2 * 26 + 1, so "ba", and
  // 702 is 26 * 26 + 26, so "zz". Roman numerals end at 3999, after which plain digits are used.
  const Case cases[] = {
      {Numbering::Decimal, 0, "1."},
      {Numbering::Decimal, 12, "12."},
      {Numbering::Alphabetic, 0, "a."},
      {Numbering::Alphabetic, 1, "a."},
      {Numbering::Alphabetic, 26, "z."},
      {Numbering::Alphabetic, 27, "aa."},
      {Numbering::Alphabetic, 52, "az."},
      {Numbering::Alphabetic, 53, "ba."},
      {Numbering::Alphabetic, 702, "zz."},
      {Numbering::Alphabetic, 703, "aaa."},
      {Numbering::Roman, 0, "i."},
      {Numbering::Roman, 4, "iv."},
      {Numbering::Roman, 3999, "mmmcmxcix."},
      {Numbering::Roman, 4000, "4000."},
      {Numbering::Decimal, ~std::uint64_t{0}, "18446744073709551615."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(structure::label(c.numbering, c.counter), c.want) << c.counter;
  }
}

TEST(Structure, BlockMarkers) {
  // The start matters only where a count begins: in the first row below, the last item also has
  // start 1 but continues to "2.".
  const auto numbered = [](std::uint8_t indent, std::uint64_t start = 1,
                           Numbering n = Numbering::Decimal) {
    return make(BlockKind::numbered_list(start, n), indent);
  };
  struct Case {
    std::vector<Block> blocks;
    std::vector<std::string> want;
  };
  // Blocks without a marker still yield an empty string, which keeps results aligned with blocks
  // by index. In the last row the count stays at the maximum; a wrap to 0 would be labelled "1.".
  const Case cases[] = {
      // Deeper items count on their own; the outer count continues after them.
      {{numbered(0), numbered(1), numbered(1), numbered(0)}, {"1.", "1.", "2.", "2."}},
      // A bullet at the same level restarts the count at the item's start.
      {{numbered(0), make(BlockKind::ListItem, 0), numbered(0, 5)}, {"1.", "•", "5."}},
      // A change of style restarts too; start 0 counts from 1.
      {{numbered(0, 3), numbered(0, 9, Numbering::Roman), numbered(0, 0, Numbering::Alphabetic)},
       {"3.", "ix.", "a."}},
      {{make(BlockKind::task(true), 0), make(BlockKind::task(false), 0),
        make(BlockKind::toggle(true), 0), make(BlockKind::toggle(false), 0),
        make(BlockKind::heading(1), 0), make(BlockKind::Paragraph, 0)},
       {"☑", "☐", "▾", "▸", "", ""}},
      {{numbered(0, ~std::uint64_t{0}), numbered(0)},
       {"18446744073709551615.", "18446744073709551615."}},
  };
  for (const auto& c : cases) EXPECT_EQ(structure::block_markers(c.blocks), c.want);
}

TEST(Structure, HiddenBlocksAndSubtrees) {
  const std::vector<Block> blocks = {make(BlockKind::toggle(false), 0),
                                     make(BlockKind::ListItem, 1), make(BlockKind::Paragraph, 2),
                                     make(BlockKind::Paragraph, 1), make(BlockKind::Paragraph, 0)};
  EXPECT_EQ(structure::hidden_blocks(blocks), (std::vector<bool>{false, true, true, true, false}));
  // Ranges are half-open and stop at the first later block whose indent is not deeper: block 1
  // ends at 3, because block 3 is also at indent 1.
  EXPECT_EQ(subtree_range(blocks, 0), std::make_pair(std::size_t{0}, std::size_t{4}));
  EXPECT_EQ(subtree_range(blocks, 1), std::make_pair(std::size_t{1}, std::size_t{3}));
  EXPECT_EQ(subtree_range(blocks, 4), std::make_pair(std::size_t{4}, std::size_t{5}));
  // An index past the end gives an empty range at the list's size.
  EXPECT_EQ(subtree_range(blocks, 9), std::make_pair(std::size_t{5}, std::size_t{5}));

  // An open toggle hides nothing; a closed one inside it hides its own children.
  const std::vector<Block> nested = {make(BlockKind::toggle(true), 0),
                                     make(BlockKind::toggle(false), 1),
                                     make(BlockKind::Paragraph, 2), make(BlockKind::Paragraph, 1)};
  EXPECT_EQ(structure::hidden_blocks(nested), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(structure::hidden_blocks({}).empty());
}

}  // namespace
