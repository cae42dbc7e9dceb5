/*
 * Checks how Projection lays the editable blocks out as one string, with a line feed between
 * neighbours, and maps byte offsets in it back to blocks. The later tests ask when a byte range, a
 * pending operator or yanked text stands for whole blocks, which decides whether kinds and styles
 * can travel with it. Block ranges exclude their end and count the leading separator as block 0,
 * so {1, 2} is the first authored block alone.
 */
#include <gtest/gtest.h>

#include "tsr_blocks_vim/projection.hpp"

namespace tsr_blocks_vim {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Position;

Block block(BlockKind kind, std::string text) { return Block(0, kind, std::move(text)); }

Block with_image(std::string before, std::string after) {
  Block b(0, BlockKind::Paragraph, before + "\xEF\xBF\xBC" + after);
  tsr_blocks::Embed e;
  // The embed sits at the byte just after the leading text, where its placeholder begins.
  e.offset = before.size();
  e.kind = tsr_blocks::embeds::InlineImage{};
  b.embeds.push_back(e);
  return b;
}

TEST(Projection, TextStartsAndPositions) {
  const Editor editor = Editor::create({block(BlockKind::Paragraph, "a"), block(BlockKind::Paragraph, "bc")});
  const Projection p(editor);
  EXPECT_EQ(p.text(), "a\nbc");
  // Indexed by block number. The separator adds no text, so its entry shares start 0 with block 1;
  // block 2 starts after "a" and the line feed.
  EXPECT_EQ(p.block_starts(), (std::vector<std::size_t>{0, 0, 2}));
  EXPECT_EQ(p.first_editable(), 1u);
  EXPECT_EQ(p.position(0), (Position{1, 0}));
  EXPECT_EQ(p.position(2), (Position{2, 0}));
  // An offset past the end is clamped to the end of the last block.
  EXPECT_EQ(p.position(99), (Position{2, 2}));
  EXPECT_EQ(p.offset(2, 1), 3u);
}

TEST(Projection, EmbedsAreAtomicUnlessACombiningMarkJoinsThem) {
  // In the second block a combining acute accent follows the placeholder and forms one grapheme
  // cluster with it, so only the first placeholder is listed as atomic, at bytes 1..4.
  const Editor editor = Editor::create({with_image("x", "y"), with_image("", "\xCC\x81")});
  const Projection p(editor);
  ASSERT_EQ(p.atomic().size(), 1u);
  EXPECT_EQ(p.atomic()[0], (vim::Range{1, 4}));
  // Inside the placeholder's bytes: back to its start.
  EXPECT_EQ(p.grapheme_boundary(2), 1u);
  EXPECT_EQ(p.grapheme_boundary(0), 0u);
}

TEST(Projection, WholeBlocks) {
  const Editor editor = Editor::create({block(BlockKind::Paragraph, "ab"),
                                        block(BlockKind::ListItem, "cd"),
                                        block(BlockKind::Paragraph, "")});
  const Projection p(editor);  // "ab\ncd\n", starts 0, 3, 6
  // A range is whole when it starts at a block's start and runs through the line feed after a
  // block. 0..3 takes "ab" and its line feed; 0..2 stops before it, and 1..3 starts inside the
  // block.
  EXPECT_EQ(p.whole_blocks(0, 3, false), (BlockRange{1, 2}));
  EXPECT_EQ(p.whole_blocks(0, 6, false), (BlockRange{1, 3}));
  EXPECT_EQ(p.whole_blocks(3, 6, true), (BlockRange{2, 4}));  // the empty last block too
  EXPECT_EQ(p.whole_blocks(1, 3, false), std::nullopt);
  EXPECT_EQ(p.whole_blocks(0, 2, false), std::nullopt);
  EXPECT_EQ(p.whole_blocks(3, 3, false), std::nullopt);
}

TEST(Projection, LineOperators) {
  const Editor editor = Editor::create({block(BlockKind::Code, "x\ny\nz"),
                                        block(BlockKind::Paragraph, "p"),
                                        block(BlockKind::ListItem, "l")});
  const Projection p(editor);  // "x\ny\nz\np\nl"
  vim::PendingOperator dd;
  dd.over = vim::PendingOperator::Over::Lines;
  // Two lines inside the code block are not whole blocks.
  EXPECT_EQ(p.line_operator(dd, 2, p.view(1, 0, std::nullopt)), std::nullopt);
  // A third line completes the code block, so the operator now covers it entirely.
  EXPECT_EQ(p.line_operator(dd, 3, p.view(1, 0, std::nullopt)), (BlockRange{1, 2}));
  // The paragraph and the list item after it.
  EXPECT_EQ(p.line_operator(dd, 2, p.view(1, 6, std::nullopt)), (BlockRange{2, 4}));
  vim::PendingOperator dw;
  dw.motion = vim::Motion{vim::MotionKind::WordForward};
  EXPECT_EQ(p.line_operator(dw, 1, p.view(1, 6, std::nullopt)), std::nullopt);
  vim::PendingOperator dj;
  dj.motion = vim::Motion{vim::MotionKind::Down};
  // Down is a linewise motion: from "p" at offset 6 one step also takes in "l". Forced to be
  // charwise, the same motion no longer names whole blocks.
  EXPECT_EQ(p.line_operator(dj, 1, p.view(1, 6, std::nullopt)), (BlockRange{2, 4}));
  dj.force = vim::Force::Charwise;
  EXPECT_EQ(p.line_operator(dj, 1, p.view(1, 6, std::nullopt)), std::nullopt);
}

TEST(Projection, YankedBlocks) {
  Editor editor = Editor::create({block(BlockKind::Heading, "h"), block(BlockKind::ListItem, "l")});
  const Projection p(editor);  // "h\nl"
  const auto last = p.yanked_blocks(editor, 2, "l\n");  // the yank's final line feed
  ASSERT_TRUE(last);
  ASSERT_EQ(last->size(), 1u);
  EXPECT_EQ((*last)[0].kind, BlockKind(BlockKind::ListItem));
  // The copies carry id 0, so that putting them cannot repeat the id of a block still in the
  // document.
  EXPECT_EQ((*last)[0].id, 0u);
  const auto both = p.yanked_blocks(editor, 2, "h\nl\n");  // found from the block before
  ASSERT_TRUE(both);
  EXPECT_EQ(both->size(), 2u);
  // The text must match the document at that place; otherwise there are no blocks to return.
  EXPECT_EQ(p.yanked_blocks(editor, 0, "x\n"), std::nullopt);
}

}  // namespace
}  // namespace tsr_blocks_vim
