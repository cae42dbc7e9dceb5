/*
 * Checks the journal an editor keeps of its block changes, and apply_remote, which takes over a
 * whole block list at once. An entry holds the blocks removed and inserted, the selection before
 * and after, and a stamp with origin, group and sequence number; drain_journal hands the entries
 * out and empties the journal. apply_remote either refuses a list and leaves the blocks alone, or
 * installs it and lets the selection follow its blocks by id.
 */
#include "tsr_blocks/journal.hpp"

#include <gtest/gtest.h>

#include "editor_helpers.hpp"
#include "tsr_blocks/editor.hpp"

namespace {

using namespace tsr_blocks;
using namespace tsr_blocks::testing;

TEST(Journal, EntriesCarryTheStepAsGroup) {
  Editor e;
  e.set_journal_enabled(true);
  type(e, "ab");
  // Read before the undo, which takes the step off the stack. The undo's own entries must carry
  // this same group.
  const auto step = *e.undo_top();
  e.undo();
  const auto entries = e.drain_journal();
  ASSERT_EQ(entries.size(), 4u);  // two keystrokes, then their undo
  for (const auto& entry : entries) {
    EXPECT_EQ(entry.stamp.origin, journal::kOriginHistory);
    EXPECT_EQ(entry.stamp.group, step);
    EXPECT_FALSE(entry.reveal);
  }
  EXPECT_LT(entries[0].stamp.sequence, entries[3].stamp.sequence);
  // Undo runs backwards: "b" goes first, so the last entry is the one that removes "a" and brings
  // the caret back to 0.
  EXPECT_EQ(entries[3].removed[0].text, "a");
  EXPECT_EQ(entries[3].inserted[0].text, "");
  EXPECT_EQ(entries[3].before.cursor, (Position{1, 1}));
  EXPECT_EQ(entries[3].after.cursor, (Position{1, 0}));
  // The range counts blocks with an exclusive end, so 1 to 2 is block 1 alone.
  EXPECT_EQ(entries[0].start, 1u);
  EXPECT_EQ(entries[0].end, 2u);
  EXPECT_TRUE(e.drain_journal().empty());
  EXPECT_TRUE(e.journal_enabled());
  EXPECT_EQ(e.latest_splice_stamp(), std::nullopt);

  // Stamps the splice that follows with this flag, origin and group.
  e.set_journal_context(1, journal::kOriginCommand, 77);
  e.replace_blocks(1, 1, {para(0, "x")});
  ASSERT_TRUE(e.latest_splice_stamp());
  EXPECT_EQ(e.latest_splice_stamp()->origin, journal::kOriginCommand);
  EXPECT_EQ(e.latest_splice_stamp()->group, 77u);
  EXPECT_EQ(e.latest_splice_stamp()->flag, 1);
  // The entry of the replacement was not drained; switching the journal off drops it.
  e.set_journal_enabled(false);
  EXPECT_TRUE(e.drain_journal().empty());
}

TEST(Journal, SequenceNumbersAreSharedByAllStores) {
  Editor a, b;
  a.set_journal_enabled(true);
  b.set_journal_enabled(true);
  a.replace_blocks(1, 1, {para(0, "a")});
  // Drawing a number between the two edits shows that both editors use one counter, as it must
  // fall between their stamps.
  const auto drawn = journal::next_sequence();
  b.replace_blocks(1, 1, {para(0, "b")});
  const auto first = a.latest_splice_stamp()->sequence;
  const auto second = b.latest_splice_stamp()->sequence;
  EXPECT_LT(first, drawn);
  EXPECT_LT(drawn, second);
  EXPECT_EQ(journal::next_sequence() + 0, second + 1);
}

TEST(ApplyRemote, RefusesBrokenLists) {
  Editor e = Editor::create({para(0, "a")});
  const auto before = e.blocks();
  Block indented = para(50, "---", 1);
  Block twin = para(52, "x");
  Embed like;
  // The embed repeats the id of its own block; blocks and embeds share one set of ids.
  like.id = 52;
  like.kind = EmbedKind::Like{};
  twin.text = std::string(kPlaceholder);
  twin.embeds.push_back(like);
  struct Case {
    const char* name;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      {"empty", {}},
      {"separator at indent 1", {indented, para(51, "a")}},
      {"one block", {para(50, "---")}},
      {"repeated id", {para(50, "---"), para(51, "a"), para(51, "b")}},
      {"embed repeats a block id", {para(50, "---"), twin}},
      {"zero id", {para(50, "---"), para(0, "a")}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(e.apply_remote(c.blocks)) << c.name;
    EXPECT_EQ(e.blocks(), before) << c.name;
  }
  const auto revision = e.revision();
  // A list equal to the present blocks is accepted, but the revision does not move.
  EXPECT_TRUE(e.apply_remote(e.blocks()));
  EXPECT_EQ(e.revision(), revision);
}

TEST(ApplyRemote, KeepsTheSelectionOnItsBlocks) {
  Editor e = Editor::create({para(0, "first"), para(0, "second")});
  e.set_id_lane(3);
  e.move_cursor(2, 3, false);
  // The caret is now before the anchor, so the test also sees that the two ends are not swapped.
  e.move_cursor(1, 1, true);
  auto remote = e.blocks();
  // Lane 3 starts at 3 * 2^44, so this id is inside the editor's own lane and a later local id
  // could clash with it.
  const std::uint64_t lane_id = (std::uint64_t{3} << 44) + 40;
  remote.insert(remote.begin() + 1, para(lane_id, "from a peer"));
  ASSERT_TRUE(e.apply_remote(remote));
  // The new block goes in ahead of both ends, so each index grows by one and the offsets stay.
  EXPECT_EQ(e.cursor(), (Position{2, 1}));
  EXPECT_EQ(e.anchor(), (Position{3, 3}));
  EXPECT_TRUE(e.is_projected_revision());
  EXPECT_EQ(e.allocate_id(), lane_id + 1);  // the lane's counter moved past the peer's id

  e.replace_blocks(1, 1, {para(0, "local")});
  EXPECT_FALSE(e.is_projected_revision());

  // The caret's block gone: the same index, clamped.
  Editor f = Editor::create({para(0, "a"), para(0, "bb")});
  f.move_cursor(2, 2, false);
  auto shrunk = f.blocks();
  shrunk.pop_back();
  ASSERT_TRUE(f.apply_remote(shrunk));
  // Index 2 no longer exists and becomes 1; offset 2 is cut to 1, the length of "a".
  EXPECT_EQ(f.cursor(), (Position{1, 1}));
}

}  // namespace
