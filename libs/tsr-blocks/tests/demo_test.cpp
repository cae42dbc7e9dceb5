/*
 * Checks the sample document that Editor::demo(n) builds: n content blocks under one leading
 * separator, with one empty block standing in when n is 0. The small sizes pin block counts, texts
 * and ids, while the large one pins exact embed ids, byte offsets and text lengths. Changing the
 * order in which the generator hands out ids, or its wording, therefore breaks these numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {
namespace {

std::size_t headings(const Editor& e) {
  return static_cast<std::size_t>(std::count_if(e.blocks().begin(), e.blocks().end(), [](const Block& b) {
    return b.kind.tag == BlockKind::Heading;
  }));
}

TEST(Demo, SmallSizes) {
  const Editor none = Editor::demo(0);
  // ASSERT ends the test on a mismatch, so blocks()[1] is not read from a shorter vector.
  ASSERT_EQ(none.blocks().size(), 2u);
  EXPECT_TRUE(none.blocks()[1].text.empty());
  const Editor one = Editor::demo(1);
  ASSERT_EQ(one.blocks().size(), 2u);
  EXPECT_EQ(one.blocks()[1].text, "Block editor");
  EXPECT_EQ(one.blocks()[1].id, 1u);
  EXPECT_EQ(one.cursor(), (Position{1, 0}));
  const Editor cycle = Editor::demo(25);
  EXPECT_EQ(cycle.blocks().back().text, "Section 2");
  EXPECT_EQ(cycle.blocks().back().id, 25u);
}

TEST(Demo, AThousandBlocks) {
  const Editor e = Editor::demo(1000);
  const auto& blocks = e.blocks();
  ASSERT_EQ(blocks.size(), 1001u);
  EXPECT_EQ(blocks[0].text, "---");
  EXPECT_EQ(blocks[0].id, 2987u);
  // The count fits one heading every 24 blocks from block 1 on: the last is 1 + 41 * 24 = 985,
  // which makes 42.
  EXPECT_EQ(headings(e), 42u);
  EXPECT_EQ(blocks.back().text,
            "Block 1000. The editor keeps text, formatting, and embedded objects together as you edit.");
  ASSERT_EQ(blocks[3].embeds.size(), 2u);
  EXPECT_EQ(blocks[3].embeds[0].id, 1006u);
  EXPECT_EQ(blocks[3].embeds[1].id, 1007u);
  EXPECT_EQ(blocks[3].embeds[0].offset, 37u);
  EXPECT_EQ(blocks[3].embeds[1].offset, 41u);
  EXPECT_EQ(blocks[7].embeds.at(0).id, 1014u);
  EXPECT_TRUE(blocks[7].embeds[0].kind.is<embeds::Table>());
  EXPECT_EQ(blocks[9].embeds.at(0).id, 1018u);
  EXPECT_EQ(blocks[8].text.size(), 58u);
  EXPECT_EQ(blocks[2].text.size(), 98u);
  // Every embed sits on a placeholder, so validation keeps the document as is.
  for (const auto& block : blocks) {
    Block copy = block;
    copy.validate_metadata();
    EXPECT_EQ(copy, block) << block.id;
  }
  EXPECT_EQ(Editor::demo(1000).to_markdown(), e.to_markdown()) << "the same n gives the same document";
}

}  // namespace
}  // namespace tsr_blocks
