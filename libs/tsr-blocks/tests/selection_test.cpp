#include "tsr_blocks/selection.hpp"

#include <gtest/gtest.h>

#include "editor_helpers.hpp"
#include "tsr_blocks/editor.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;

const std::string P(kPlaceholder);

Block with_like(std::uint64_t id, std::string text, std::size_t offset) {
  Block b(id, BlockKind::Paragraph, std::move(text));
  Embed e;
  e.offset = offset;
  e.kind = EmbedKind::Like{1};
  b.embeds.push_back(std::move(e));
  return b;
}

TEST(Positions, ClampAndSelection) {
  Editor e = Editor::create({para(0, "abc"), para(0, "de")});
  EXPECT_EQ(e.clamp_position(0, 2), (Position{1, 2}));  // never inside the separator
  EXPECT_EQ(e.clamp_position(9, 9), (Position{2, 2}));
  e.move_cursor(1, 1, false);
  e.move_cursor(1, 1, true);
  EXPECT_EQ(e.selection(), std::nullopt);  // anchor and caret on one place
  EXPECT_EQ(e.edit_range(), std::make_pair(Position{1, 1}, Position{1, 1}));
  e.move_cursor(2, 1, true);
  EXPECT_EQ(e.selection(), std::make_pair(Position{1, 1}, Position{2, 1}));
  EXPECT_EQ(e.selection_focus(2, 0, std::make_pair(Position{1, 1}, Position{2, 0})),
            (Position{1, 3}));
  EXPECT_EQ(e.selection_focus(2, 1, e.selection()), (Position{2, 1}));
}

TEST(Positions, StepOverClustersPlaceholdersAndBlocks) {
  const std::string family =
      "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7";
  Editor e = Editor::create({with_like(0, "a" + P + "b", 1), para(0, family + "z")});
  std::vector<std::size_t> forward;
  for (Position p{1, 0}; p.block == 1 && forward.size() < 8;) {
    const Position next = e.next_position(p.block, p.offset);
    if (next.block != 1) break;
    forward.push_back(next.offset);
    p = next;
  }
  EXPECT_EQ(forward, (std::vector<std::size_t>{1, 4, 5}));
  std::vector<std::size_t> backward;
  for (Position p{1, 5}; p.offset > 0;) {
    p = e.previous_position(p.block, p.offset);
    backward.push_back(p.offset);
  }
  EXPECT_EQ(backward, (std::vector<std::size_t>{4, 1, 0}));

  EXPECT_EQ(e.next_position(1, 5), (Position{2, 0}));
  EXPECT_EQ(e.next_position(2, 0), (Position{2, 18}));   // the family emoji is one step
  EXPECT_EQ(e.next_position(2, 19), (Position{2, 19}));  // end of the last block
  EXPECT_EQ(e.previous_position(2, 0), (Position{1, 5}));
  EXPECT_EQ(e.previous_position(1, 0), (Position{1, 0}));  // first editable block
}

TEST(Positions, MovingIntoAClosedToggleRevealsIt) {
  Editor e = Editor::create(
      {block(0, BlockKind::toggle(false), "t"), para(0, "child", 1), para(0, "after")});
  e.set_journal_enabled(true);
  const auto revision = e.revision();
  const auto serial = e.selection_serial();
  e.move_cursor(2, 2, false);
  EXPECT_TRUE(e.blocks()[1].kind.open);
  EXPECT_EQ(e.revision(), revision + 1);
  EXPECT_GT(e.selection_serial(), serial);
  EXPECT_FALSE(e.can_undo());
  const auto entries = e.drain_journal();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].reveal);
  EXPECT_FALSE(entries[0].removed[0].kind.open);
  EXPECT_TRUE(entries[0].inserted[0].kind.open);
  EXPECT_EQ(entries[0].stamp.origin, journal::kNoOrigin);

  // Without the journal the revision still rises.
  Editor quiet = Editor::create({block(0, BlockKind::toggle(false), "t"), para(0, "c", 1)});
  quiet.move_cursor(2, 0, false);
  EXPECT_EQ(quiet.revision(), 1u);
  EXPECT_TRUE(quiet.blocks()[1].kind.open);

  // The same place again changes nothing.
  const auto again = e.selection_serial();
  e.move_cursor(2, 2, false);
  EXPECT_EQ(e.selection_serial(), again);
}

TEST(Positions, ActivateBlocks) {
  Editor e = Editor::create({block(0, BlockKind::toggle(true), "title"), para(0, "one", 1),
                             para(0, "two", 1), block(0, BlockKind::task(false), "do")});
  EXPECT_TRUE(e.activate_block(4));
  EXPECT_TRUE(e.blocks()[4].kind.checked);
  EXPECT_FALSE(e.activate_block(2));  // a paragraph
  EXPECT_FALSE(e.activate_block(99));

  e.move_cursor(3, 1, false);
  EXPECT_TRUE(e.activate_block(1));  // closing moves the caret out of the hidden child
  EXPECT_FALSE(e.blocks()[1].kind.open);
  EXPECT_EQ(e.cursor(), (Position{1, 5}));
  EXPECT_EQ(e.visible_neighbor(1, true), 4u);
  EXPECT_EQ(e.visible_neighbor(4, false), 1u);
  EXPECT_EQ(e.visible_neighbor(1, false), std::nullopt);

  e.activate_block(1);
  e.move_cursor(1, 2, false);
  e.activate_block(1);  // the caret in the toggle itself stays
  EXPECT_EQ(e.cursor(), (Position{1, 2}));
}

TEST(Bookmarks, FollowTheirBlocks) {
  Editor e = Editor::create({para(0, "a"), para(0, "bbb"), para(0, "c")});
  e.move_cursor(2, 2, false);
  const auto mark = selection::SelectionBookmark::capture(e);
  e.replace_blocks(1, 1, {para(0, "new")});
  EXPECT_EQ(mark.resolve(e).first, (Position{3, 2}));  // found by id
  mark.restore(e);
  EXPECT_EQ(e.cursor(), (Position{3, 2}));

  // Its block deleted: the same index, clamped; past the end: the last block.
  Editor gone = Editor::create({para(0, "a"), para(0, "bbb"), para(0, "c")});
  gone.move_cursor(2, 3, false);
  const auto lost = selection::SelectionBookmark::capture(gone);
  gone.replace_blocks(2, 3, {});
  EXPECT_EQ(lost.resolve(gone).first, (Position{2, 1}));
  gone.replace_blocks(2, 3, {});
  EXPECT_EQ(lost.resolve(gone).first, (Position{1, 1}));
}

}  // namespace
