#include <gtest/gtest.h>

#include <cmath>

#include "props_support.hpp"

namespace tsr_model::props::testing {
namespace {

using namespace std::chrono_literals;

const Target kSlide = Target::slide(7);

class StoreTest : public ::testing::Test {
 protected:
  TestClock clock;
  Props props{clock.clock()};
};

TEST_F(StoreTest, SetReportsChangesAndRefusesNonFiniteNumbers) {
  EXPECT_TRUE(props.set(kSlide, "x", num(1)));
  const auto revision = props.revision();
  EXPECT_FALSE(props.set(kSlide, "x", num(1)));
  EXPECT_EQ(props.revision(), revision) << "an equal value changes nothing";
  EXPECT_EQ(props.history_len(), (std::pair<std::size_t, std::size_t>{1, 0}));
  EXPECT_FALSE(props.set(kSlide, "y", num(std::nan(""))));
  EXPECT_FALSE(props.set(kSlide, "y", num(INFINITY)));
  EXPECT_FALSE(props.get(kSlide, "y"));
  EXPECT_FALSE(props.set(kSlide, "absent", std::nullopt));
  EXPECT_TRUE(props.set(kSlide, "x", std::nullopt));
  EXPECT_TRUE(props.targets().empty()) << "removing the last key removes the target";
  EXPECT_TRUE(props.keys(kSlide).empty());
}

TEST_F(StoreTest, CommentsOnlyAcceptsCommentData) {
  props.set_write_access(WriteAccess::CommentsOnly);
  EXPECT_TRUE(props.set(kSlide, "@comments", text("16")));
  EXPECT_FALSE(props.set(kSlide, "x", num(1)));
  EXPECT_TRUE(props.set(Target::item_of(Owner::slide(7), Collection::Comments, 16), "body", text("hi")));
  EXPECT_FALSE(props.set(Target::item_of(Owner::slide(7), Collection::Effects, 16), "name", text("blur")));
  EXPECT_FALSE(props.set(Target::deck(), "@comments", text("1")));
  props.set_write_access(WriteAccess::None);
  EXPECT_FALSE(props.set(kSlide, "@comments", text("17")));
}

TEST_F(StoreTest, SingleWritesCoalesceWithin700ms) {
  props.set(kSlide, "x", num(0));
  clock.advance(1s);
  props.set(kSlide, "x", num(1));
  clock.advance(300ms);
  props.set(kSlide, "x", num(2));
  clock.advance(300ms);
  props.set(kSlide, "x", num(3));
  EXPECT_EQ(props.history_len().first, 2u) << "three writes 300 ms apart are one change";
  clock.advance(800ms);
  props.set(kSlide, "x", num(4));
  EXPECT_EQ(props.history_len().first, 3u) << "an 800 ms gap starts a new change";
  props.undo();
  props.undo();
  EXPECT_EQ(props.get(kSlide, "x"), num(0));
  props.redo();
  EXPECT_EQ(props.get(kSlide, "x"), num(3));
  // Another key in between breaks the run.
  props.set(kSlide, "y", num(1));
  props.set(kSlide, "x", num(5));
  EXPECT_EQ(props.history_len().first, 4u);
  EXPECT_FALSE(props.can_redo()) << "a write empties redo";
}

TEST_F(StoreTest, GroupsUndoAsOneStep) {
  const auto g = props.begin_group();
  EXPECT_EQ(props.begin_group(), g);
  props.set(kSlide, "a", num(1));
  props.set(kSlide, "b", num(1));
  props.set(kSlide, "a", num(2));
  const auto inner = props.grouped([](Props& p) { p.set(kSlide, "c", num(1)); });
  EXPECT_EQ(inner, g) << "grouped joins the open group";
  EXPECT_TRUE(props.group_is_open());
  props.end_group();
  EXPECT_EQ(props.history_len().first, 3u);
  EXPECT_GT(props.begin_group(), g);
  props.end_group();
  EXPECT_EQ(props.undo(), kSlide);
  EXPECT_FALSE(props.get(kSlide, "a"));
  EXPECT_FALSE(props.get(kSlide, "b"));
  EXPECT_EQ(props.history_len(), (std::pair<std::size_t, std::size_t>{0, 3}));
  props.redo();
  EXPECT_EQ(props.get(kSlide, "a"), num(2));
  EXPECT_EQ(props.last_undo_group(), g);
}

TEST_F(StoreTest, CoalescedGroupsReopenForTheSameKey) {
  props.begin_coalesced_group("x");
  props.set(kSlide, "x", num(1));
  props.end_group();
  clock.advance(300ms);
  const auto first = *props.last_undo_group();
  EXPECT_EQ(props.begin_coalesced_group("x"), first);
  props.set(kSlide, "x", num(2));
  props.end_group();
  EXPECT_NE(props.begin_coalesced_group("y"), first);
  props.cancel_group();
  props.undo();
  EXPECT_FALSE(props.get(kSlide, "x")) << "one undo takes back both bursts";

  // Two recent groups of "x": with the newer undone, the older is not reopened.
  props.begin_group();
  props.set(kSlide, "x", num(3));
  props.end_group();
  const auto older = *props.last_undo_group();
  props.begin_group();
  props.set(kSlide, "x", num(4));
  props.end_group();
  props.undo();
  EXPECT_NE(props.begin_coalesced_group("x"), older) << "nothing reopens while redo is not empty";
  props.end_group();

  Props other(clock.clock());
  other.begin_coalesced_group("x");
  other.set(kSlide, "x", num(1));
  other.end_group();
  const auto group = *other.last_undo_group();
  other.break_coalescing();
  EXPECT_NE(other.begin_coalesced_group("x"), group);
}

TEST_F(StoreTest, CancelGroupRevertsOnlyTheOpenGroup) {
  props.set(kSlide, "a", num(1));
  props.begin_group();
  props.set(kSlide, "a", num(2));
  props.set(kSlide, "b", num(2));
  props.cancel_group();
  EXPECT_EQ(props.get(kSlide, "a"), num(1));
  EXPECT_FALSE(props.get(kSlide, "b"));
  EXPECT_EQ(props.history_len().first, 1u);
}

TEST_F(StoreTest, HistoryOffKeepsARemoteValueOnCancel) {
  props.set_history_enabled(false);
  props.set_journal_enabled(true);
  props.begin_group();
  props.set(kSlide, "k", num(1));
  props.apply_remote(State{{kSlide, {{"k", num(9)}}}});
  props.cancel_group();
  EXPECT_EQ(props.get(kSlide, "k"), num(9));
  EXPECT_FALSE(props.undo()) << "undo does nothing while history is off";
  EXPECT_EQ(props.history_len(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST_F(StoreTest, JournalStampsAndLinks) {
  namespace journal = tsr_blocks::journal;
  props.set_journal_enabled(true);
  props.set(kSlide, "free", num(1));
  props.set(kSlide, "free", num(1));  // unchanged: no entry
  const auto g = props.begin_group();
  props.set(kSlide, "a", num(1));
  props.set(kSlide, "b", num(1));
  props.end_group();
  props.set_journal_context(0, journal::kOriginCommand, 77);
  props.set(kSlide, "c", num(1));
  props.set_journal_context(0, std::nullopt, 0);
  auto entries = props.drain_journal();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].stamp.origin, journal::kNoOrigin);
  EXPECT_EQ(entries[1].stamp.origin, journal::kOriginProperty);
  EXPECT_EQ(entries[1].stamp.group, g);
  EXPECT_EQ(entries[3].stamp.origin, journal::kOriginCommand);
  EXPECT_EQ(entries[3].stamp.group, 77u);
  EXPECT_LT(entries[0].stamp.sequence, entries[3].stamp.sequence);
  EXPECT_TRUE(props.drain_journal().empty());

  const auto h = props.begin_group();
  props.set(kSlide, "d", num(1));
  props.end_group();
  props.begin_group();
  props.set(kSlide, "e", num(1));
  props.end_group();
  props.link_journal_group(h, 3, 5);  // the newest entry is of another group: nothing
  entries = props.drain_journal();
  EXPECT_EQ(entries[0].stamp.origin, journal::kOriginProperty);
  props.begin_group();
  props.set(kSlide, "f", num(1));
  props.set(kSlide, "g", num(1));
  props.end_group();
  props.link_journal_group(*props.last_undo_group(), 3, 5);
  for (const auto& e : props.drain_journal()) EXPECT_EQ(e.stamp.group, 5u);

  props.set_journal_enabled(false);
  props.set_journal_enabled(true);
  EXPECT_TRUE(props.drain_journal().empty());
}

TEST_F(StoreTest, JournalOnlyRunsShareAGroupWithin700ms) {
  props.set_history_enabled(false);
  props.set_journal_enabled(true);
  props.set(kSlide, "x", num(1));
  clock.advance(200ms);
  props.set(kSlide, "x", num(2));
  props.set(kSlide, "y", num(1));
  props.set(kSlide, "x", num(3));
  clock.advance(800ms);
  props.set(kSlide, "x", num(4));
  auto e = props.drain_journal();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].stamp.group, e[1].stamp.group);
  EXPECT_NE(e[1].stamp.group, e[3].stamp.group) << "another key written in between";
  EXPECT_NE(e[3].stamp.group, e[4].stamp.group) << "700 ms passed";
  EXPECT_EQ(props.journal_context().origin, std::nullopt);
}

TEST_F(StoreTest, ApplyRemoteRaisesTheRevisionOnce) {
  props.set(kSlide, "a", num(1));
  const auto before = props.revision();
  props.apply_remote(State{{kSlide, {{"a", num(1)}}}});
  EXPECT_EQ(props.revision(), before);
  props.apply_remote(State{{kSlide, {{"a", num(2)}, {"b", num(3)}}}, {Target::element(1), {}}});
  EXPECT_EQ(props.revision(), before + 1);
  EXPECT_EQ(props.targets().size(), 1u) << "a remote target without keys is not listed";
}

TEST_F(StoreTest, ScratchCommitsAsOneStep) {
  props.set(kSlide, "keep", num(1));
  props.set(kSlide, "drop", num(1));
  props.set(kSlide, "change", num(1));
  Props scratch = props.scratch();
  const auto groups_before = props.begin_group();
  props.cancel_group();
  EXPECT_EQ(props.commit_scratch(scratch), std::nullopt);
  scratch.set(kSlide, "drop", std::nullopt);
  scratch.set(kSlide, "change", num(2));
  const auto g = props.commit_scratch(scratch);
  ASSERT_TRUE(g);
  EXPECT_EQ(*g, groups_before + 1) << "an untouched commit draws no group id";
  EXPECT_FALSE(props.get(kSlide, "drop"));
  props.undo();
  EXPECT_EQ(props.get(kSlide, "drop"), num(1));
  EXPECT_EQ(props.get(kSlide, "change"), num(1));
}

TEST_F(StoreTest, RestoreSnapshotJournalsTheDifferences) {
  props.set(kSlide, "a", num(1));
  Props snapshot = props;
  props.set_journal_enabled(true);
  props.set(kSlide, "a", num(2));
  props.set(kSlide, "b", num(2));
  props.drain_journal();
  props.restore_snapshot(snapshot);
  EXPECT_EQ(props.get(kSlide, "a"), num(1));
  EXPECT_FALSE(props.get(kSlide, "b"));
  auto entries = props.drain_journal();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[0].stamp.origin, tsr_blocks::journal::kOriginCommand);
  EXPECT_EQ(entries[0].stamp.group, entries[1].stamp.group);
  EXPECT_EQ(entries[1].after, std::nullopt);

  props.set_write_access(WriteAccess::CommentsOnly);
  Props other(clock.clock());
  props.restore_snapshot(other);
  EXPECT_EQ(props.get(kSlide, "a"), num(1)) << "comments-only refuses a restore";
}

}  // namespace
}  // namespace tsr_model::props::testing
