/*
 * Drives an editor, a property store and a Mirror together through a fixture built by document().
 * Edits collect in the editor's and the store's journals, flush() turns them into commits on the
 * mirror's document, and check() compares that document with both local sides. The cases differ in
 * what they do around a flush: group the writes, change the author, poison the mirror, or undo.
 * The last ones load a snapshot into a second mirror and compare its projection with the first
 * fixture's local state.
 */
#include "tsr_sync/mirror.hpp"

#include <gtest/gtest.h>

#include "sync_test.hpp"
#include "tsr_sync/blocks.hpp"
#include "tsr_sync/props.hpp"

namespace {

using namespace tsr_sync;
using namespace tsr_sync::testing;

// The mix can come out as an all-ones id, which is reserved. The second row covers that with eight
// 0xFF bytes followed by eight zero bytes, and 0 is the id it must get.
TEST(ReplicaPeerId, MixesBothHalves) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 16> bytes;
    crdt::PeerId want;
  };
  const Case cases[] = {
      {"counting bytes", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 0x14171A19181B1615ull},
      {"all ones is reserved", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"zero", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(replica_peer_id(common::Uuid{c.bytes}), c.want) << c.name;
}

TEST(Mirror, FromStoresWritesCompleteMapsAndTheFormat) {
  auto d = document({para(2, "")});
  auto& doc = d.m().document();
  EXPECT_EQ(doc.map("meta").get("format"), crdt::Value(std::int64_t{1}));
  auto list = doc.movable_list("blocks");
  ASSERT_EQ(list.size(), 2u);
  // The list holds two blocks although one was passed in, because the fixture puts a block of its
  // own first. Its id is read from the editor, while the paragraph keeps the id 2 it was given.
  const std::uint64_t ids[] = {d.editor.blocks()[0].id, 2};
  for (std::size_t i = 0; i < 2; ++i) {
    auto value = list.get(i);
    ASSERT_TRUE(value && value->container()) << i;
    const crdt::ContainerId map = *value->container();
    auto [complete, id] = blocks::complete_id(doc, map);
    EXPECT_TRUE(complete) << i;
    EXPECT_EQ(id, ids[i]) << i;
    EXPECT_EQ(blocks::birth_id(doc, map), ids[i]) << i;
  }
  EXPECT_EQ(doc.last_commit_origin(), "initialize");
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

TEST(Mirror, CheckNamesWhatDiffers) {
  auto d = document({para(2, "a")});
  // The write sits only in the store and its journal until the flush below, so check() must report
  // the properties and not the blocks.
  d.store.set(Target::slide(1), "layout", PropValue::text("title"));
  auto r = d.m().check(d.editor, d.store);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "collaboration mirror differs from the local properties");
  ASSERT_TRUE(d.flush());
  EXPECT_TRUE(d.m().check(d.editor, d.store));

  // With the journal off, the typed text changes the editor to "ab" but leaves no entry for a
  // flush to carry, so the mirror stays at "a" and check() must name the blocks.
  d.editor.set_journal_enabled(false);
  type(d.editor, 1, 1, "b");
  r = d.m().check(d.editor, d.store);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "collaboration mirror differs from the local blocks");
}

TEST(Mirror, FlushWithEmptyJournalsCommitsNothing) {
  auto d = document();
  // The recorder is attached after document() has finished, so the commits that set up the fixture
  // are not in its list.
  Commits commits(d.m().document());
  // A successful flush returns the number of commits it made. Where other cases write
  // ASSERT_TRUE(d.flush()) they test only that it succeeded, and a count of zero would pass there.
  EXPECT_EQ(d.flush(), 0u);
  EXPECT_TRUE(commits.list.empty());
  EXPECT_FALSE(d.m().last_push());
}

TEST(Mirror, AssigningOverAMirrorWithUndoStepsKeepsTheNewOnesWorking) {
  auto d = document({para(2, "old")});
  type(d.editor, 1, 3, "!");
  ASSERT_TRUE(d.flush());
  ASSERT_EQ(d.m().undo_counts().first, 1u);
  auto other = document({para(2, "new")}, 2);
  type(other.editor, 1, 3, "?");
  ASSERT_TRUE(other.flush());
  // The target still holds an undo step of its own, which must not survive the move. The editor
  // and store follow, so that all three parts again describe the same blocks before undo writes
  // into them.
  d.m() = std::move(other.m());
  d.editor = std::move(other.editor);
  d.store = std::move(other.store);
  // One step, not two: the "?" typed in the second fixture. Undoing it turns "new?" back into
  // "new".
  EXPECT_EQ(d.m().undo_counts().first, 1u);
  auto undone = d.m().undo_or_redo(false, d.editor, d.store);
  ASSERT_TRUE(undone) << undone.error().display();
  EXPECT_EQ(d.editor.blocks()[1].text, "new");
}

TEST(Mirror, PoisonedFlushKeepsTheJournals) {
  auto d = document({para(2, "a")});
  // Marked before the edits, so both journals have something to lose when the flush is refused.
  d.m().mark_poisoned();
  type(d.editor, 1, 1, "b");
  d.store.set(Target::deck(), "theme.name", PropValue::text("paper"));
  auto r = d.flush();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "collaboration mirror differs from the local blocks (rebuild the editor from the mirror before editing)");
  // One entry on each side shows that the refused flush consumed neither the typed "b" nor the
  // theme name.
  EXPECT_EQ(d.editor.drain_journal().size(), 1u);
  EXPECT_EQ(d.store.drain_journal().size(), 1u);

  // Recovering projects the mirror's state; editing goes on from there.
  ASSERT_TRUE(d.m().recover(d.editor, d.store));
  EXPECT_FALSE(d.m().poisoned());
  // Neither edit had reached the mirror, so recovering drops both: the text is "a" again and the
  // theme name is unset. That is also why the next insert goes in at offset 1.
  EXPECT_EQ(d.editor.blocks()[1].text, "a");
  EXPECT_FALSE(d.store.get(Target::deck(), "theme.name"));
  type(d.editor, 1, 1, "c");
  EXPECT_EQ(d.flush(), 1u);
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

// A flush makes one commit, and one undo step, for each run of writes that share a group. Writes
// outside a group each get their own.
TEST(Mirror, CommitsFollowTheJournalGroups) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> group;  // none: writes outside any group
    std::size_t commits;
    std::size_t steps;
  };
  const Case cases[] = {
      {"three ungrouped writes", std::nullopt, 3, 3},
      {"three writes in one group", 77, 1, 1},
  };
  for (const auto& c : cases) {
    auto d = document();
    // The first write to a target also creates its map, in a commit of its own.
    d.store.set(Target::slide(1), "a", PropValue::number(0));
    ASSERT_EQ(d.flush(), 1u);
    // The setup flush has already added a step, so the case compares the growth from here and not
    // the total.
    const auto steps_before = d.m().undo_counts().first;
    Commits commits(d.m().document());
    if (c.group) d.store.set_journal_context(0, tsr_blocks::journal::kOriginCommand, *c.group);
    for (const char* key : {"a", "b", "c"}) d.store.set(Target::slide(1), key, PropValue::number(1));
    EXPECT_EQ(d.flush(), c.commits) << c.name;
    EXPECT_EQ(commits.list.size(), c.commits) << c.name;
    for (const auto& commit : commits.list) {
      EXPECT_EQ(commit.origin, "user") << c.name;
      EXPECT_EQ(commit.message, "user") << c.name;
    }
    EXPECT_EQ(d.m().undo_counts().first - steps_before, c.steps) << c.name;
    // The stats describe the last commit and not the whole flush. Three ungrouped writes leave a
    // count of 1 from the third commit, while the grouped ones leave 3.
    EXPECT_EQ(d.m().last_push(), (PushStats{0, c.group ? 3u : 1u, false})) << c.name;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << c.name;
  }
}

// Opening the toggle and typing share group 5, yet they must land in two commits, the reveal
// first, so that undo takes back the typing and leaves the view alone.
TEST(Mirror, ARevealCommitsApartBeforeTheOrdinarySplice) {
  Block toggle(2, BlockKind::toggle(false), "more");
  Block hidden = para(3, "inside");
  hidden.indent = 1;
  auto d = document({toggle, hidden});
  Commits commits(d.m().document());
  d.editor.set_journal_context(0, tsr_blocks::journal::kOriginCommand, 5);
  d.editor.reveal_position(2, 0);
  // Index 2 is the indented block, after the fixture's own block and the toggle. Offset 6 is the
  // end of "inside".
  type(d.editor, 2, 6, "!");
  ASSERT_EQ(d.flush(), 2u);
  EXPECT_EQ(commits.origins(), (std::vector<std::string>{"view:reveal", "user"}));
  EXPECT_EQ(d.m().last_push(), (PushStats{1, 0, false}));
  EXPECT_EQ(d.m().undo_counts().first, 1u);  // the reveal is no step
  EXPECT_TRUE(d.m().check(d.editor, d.store));
}

TEST(Mirror, EachAuthorsRunClearsTheOtherScopesRedo) {
  struct Case {
    const char* name;
    bool agent_undone;  // which scope holds the redo step
    bool agent_run;     // who commits next
    std::size_t project_redo, agent_redo;
  };
  const Case cases[] = {
      {"an agent run clears project redo", false, true, 0, 0},
      {"a user run clears agent redo", true, false, 0, 0},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "")});
    // The first argument picks the author: 0 records into the project history, 1 into the agent
    // history.
    d.store.set_journal_context(c.agent_undone ? 1 : 0, tsr_blocks::journal::kOriginCommand, 1);
    d.store.set(Target::slide(1), "first", PropValue::number(1));
    ASSERT_TRUE(d.flush());
    // Passing false asks for undo. It moves the only step, whichever author made it, into that
    // author's redo list, which the next commit should clear.
    ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true) << c.name;
    const auto& redo = c.agent_undone ? d.m().agent_history().redo : d.m().project_history().redo;
    ASSERT_EQ(redo.size(), 1u) << c.name;
    // Commits that are no one's step leave the redo alone.
    ASSERT_TRUE(d.m().record_asset("a", {"a.png", "image/png", std::string(64, 'a'), 3}));
    ASSERT_EQ(redo.size(), 1u) << c.name;

    d.store.set_journal_context(c.agent_run ? 1 : 0, tsr_blocks::journal::kOriginCommand, 2);
    d.store.set(Target::slide(1), "later", PropValue::number(2));
    ASSERT_TRUE(d.flush());
    EXPECT_EQ(d.m().project_history().redo.size(), c.project_redo) << c.name;
    EXPECT_EQ(d.m().agent_history().redo.size(), c.agent_redo) << c.name;
    // Only the later write is left to undo, since the first one was undone above.
    EXPECT_EQ(d.m().undo_counts().first, 1u) << c.name;
  }
}

TEST(Mirror, TextAndPropertyEditsCommitInCounterOrder) {
  auto d = document({para(2, "")});
  d.editor.set_journal_context(0, tsr_blocks::journal::kOriginCommand, 9);
  d.store.set_journal_context(0, tsr_blocks::journal::kOriginCommand, 9);
  // Written and flushed ahead so that the target's map exists. Otherwise creating it would add an
  // operation to the range measured below.
  d.store.set(Target::slide(1), "x", PropValue::number(0));
  ASSERT_TRUE(d.flush());
  type(d.editor, 1, 0, "a");
  d.store.set(Target::slide(1), "x", PropValue::number(1));
  type(d.editor, 1, 1, "b");
  auto& doc = d.m().document();
  // The peer's counter before the flush. The range from here to the new version holds just what
  // the flush wrote.
  const auto before = doc.version().get(1);
  ASSERT_EQ(d.flush(), 1u);
  auto ops = tsr_sync::props::change_ops(doc.changes_json({1, before, doc.version().get(1)}));
  ASSERT_TRUE(ops);
  std::vector<std::string> kinds;
  for (const auto& [peer, op] : *ops) kinds.push_back(op.kind);
  // The text insert, the property, the second insert.
  EXPECT_EQ(kinds, (std::vector<std::string>{"insert", "map_set", "insert"}));
}

TEST(Mirror, SnapshotsLoadBackIntoTheSameProjection) {
  auto d = document({para(2, "hello"), Block(3, BlockKind::heading(2), "title")});
  d.store.set(Target::element(4), "x", PropValue::number(12.5));
  ASSERT_TRUE(d.flush());
  for (bool shallow : {false, true}) {
    auto bytes = shallow ? d.m().shallow_snapshot() : d.m().snapshot();
    ASSERT_TRUE(bytes);
    auto copy = Mirror::from_snapshot(*bytes, 9);
    ASSERT_TRUE(copy) << copy.error().display();
    EXPECT_EQ(copy->document().peer_id(), 9u);
    // A fresh editor and store, so whatever they hold after the rebuild came from the snapshot
    // alone.
    Editor editor;
    Props store;
    ASSERT_TRUE(copy->rebuild_into(editor, store));
    EXPECT_EQ(editor.blocks(), d.editor.blocks()) << shallow;
    EXPECT_EQ(props::from_store(store), props::from_store(d.store)) << shallow;
    EXPECT_FALSE(copy->needs_repair()) << shallow;
  }
  auto bytes = d.m().snapshot();
  // Without a peer id the mirror picks one itself, and it must not be the reserved value.
  auto random = Mirror::from_snapshot(*bytes, std::nullopt);
  ASSERT_TRUE(random);
  EXPECT_NE(random->document().peer_id(), crdt::kReservedPeer);
  EXPECT_FALSE(Mirror::from_snapshot(std::vector<std::uint8_t>{1, 2, 3}, 1));
}

}  // namespace

namespace {

TEST(Mirror, WithDocWrapsADocumentAsItIs) {
  auto d = document({para(2, "text")});
  auto bytes = d.m().snapshot();
  ASSERT_TRUE(bytes);
  auto doc = crdt::Doc::from_snapshot(*bytes);
  ASSERT_TRUE(doc);
  auto mirror = Mirror::with_doc(std::move(*doc), {});
  // Wrapping a document neither reads its blocks into the shadow nor creates undo steps. The
  // shadow is filled by refresh_shadow(), which the case calls before it projects.
  EXPECT_TRUE(mirror.shadow().empty());
  EXPECT_EQ(mirror.undo_counts(), (std::pair<std::size_t, std::size_t>{0, 0}));
  mirror.refresh_shadow();
  EXPECT_EQ(mirror.project_with_repairs().blocks, d.editor.blocks());
}

}  // namespace
