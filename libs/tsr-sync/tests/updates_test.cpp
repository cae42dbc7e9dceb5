/*
 * Checks how edits travel from one replica to another. An edit is flushed from the editor and
 * store into the mirror, exported as one blob or as a size-limited batch, and then pulled into a
 * replica built from an earlier snapshot. The version vector for the export has to be taken before
 * the edit, since an export holds what lies beyond its vector. The tests compare blocks,
 * properties, caret and undo counts on the receiving side, and the sizes of the blobs on the
 * sending side.
 */
#include <gtest/gtest.h>

#include "sync_test.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"
#include "tsr_sync/updates.hpp"

namespace tsr_sync::testing {
namespace {

// A second replica from the first one's snapshot, under its own peer.
Document replica_of(Document& a, crdt::PeerId peer) {
  Document b;
  auto snapshot = a.m().snapshot();
  EXPECT_TRUE(snapshot);
  auto mirror = Mirror::from_snapshot(*snapshot, peer);
  EXPECT_TRUE(mirror) << (mirror ? "" : mirror.error().display());
  b.mirror.emplace(std::move(*mirror));
  // Paragraph 9 is a placeholder. rebuild_into replaces it with the blocks of the snapshot.
  b.editor = Editor::create({para(9, "")});
  EXPECT_TRUE(b.m().rebuild_into(b.editor, b.store));
  // The journals go on after the rebuild, so that loading the snapshot is not recorded as edits of
  // this replica.
  b.editor.set_journal_enabled(true);
  b.store.set_journal_enabled(true);
  return b;
}

crdt::Bytes send(Document& from, const crdt::VersionVector& since) {
  auto blob = from.m().updates_since(since);
  EXPECT_TRUE(blob);
  // A failed export marks the test as failed and yields empty bytes, so the caller can go on
  // without a check of its own.
  return blob ? *blob : crdt::Bytes{};
}

TEST(RemoteUpdates, APullProjectsOntoTheStoresAndAnImportedAgainChangesNothing) {
  auto a = document({para(2, "hello")});
  auto b = replica_of(a, 2);
  // The receiver's version decides what is sent: the blob holds what b does not have yet.
  const auto since = b.m().document().version();
  type(a.editor, 1, 5, " world");
  a.store.set(Target::slide(1), "k", PropValue::number(3));
  ASSERT_TRUE(a.flush());
  const crdt::Bytes blob = send(a, since);
  auto pulled = b.m().pull_into(std::span<const crdt::Bytes>(&blob, 1), b.editor, b.store);
  ASSERT_TRUE(pulled) << pulled.error().display();
  EXPECT_TRUE(*pulled);
  EXPECT_EQ(b.editor.blocks(), a.editor.blocks());
  EXPECT_EQ(b.m().last_pull(), (PullStats{1, 1}));
  EXPECT_TRUE(b.m().check(b.editor, b.store));
  EXPECT_EQ(props::from_store(b.store), props::from_store(a.store));

  // Again: nothing moves, last_pull and the open undo group stay.
  type(b.editor, 1, 0, "x");
  b.editor.as_typing([](Editor& e) { e.insert_text("y"); });
  ASSERT_TRUE(b.flush());
  const auto stats = b.m().last_pull();
  const auto undo = b.m().undo_counts();
  auto again = b.m().pull_into(std::span<const crdt::Bytes>(&blob, 1), b.editor, b.store);
  ASSERT_TRUE(again);
  // The call succeeds but reports false, which means that nothing changed. That is not an error.
  EXPECT_FALSE(*again);
  EXPECT_EQ(b.m().last_pull(), stats);
  // "x" and "y" fill offsets 0 and 1, so "z" at offset 2 continues the same run. Had the empty
  // pull closed the undo group, this flush would have added a step.
  type(b.editor, 1, 2, "z");
  ASSERT_TRUE(b.flush());
  EXPECT_EQ(b.m().undo_counts(), undo) << "the typing run goes on in the same step";
}

TEST(RemoteUpdates, TheCaretKeepsItsTextThroughARemoteInsertion) {
  auto a = document({para(2, "hello"), para(3, "other")});
  auto b = replica_of(a, 2);
  const auto since = a.m().document().version();
  b.editor.move_cursor(1, 3, false);  // "hel|lo"
  type(a.editor, 1, 0, "ab");
  ASSERT_TRUE(a.flush());
  const crdt::Bytes blob = send(a, since);
  ASSERT_TRUE(b.m().pull_into(std::span<const crdt::Bytes>(&blob, 1), b.editor, b.store));
  EXPECT_EQ(b.editor.blocks()[1].text, "abhello");
  // Index 1 is the first paragraph, behind the separator at index 0. Two characters came in before
  // the caret, so offset 3 becomes 5.
  EXPECT_EQ(b.editor.cursor().block, 1u);
  EXPECT_EQ(b.editor.cursor().offset, 5u);
}

// A caret in a block a peer took away does not resolve: it stays where the
// editor's own apply put it.
TEST(RemoteUpdates, ACaretInABlockAPeerDeletedStaysWhereTheEditorPutsIt) {
  auto a = document({para(2, "hello"), para(3, "other")});
  auto b = replica_of(a, 2);
  const auto since = a.m().document().version();
  b.editor.move_cursor(2, 3, false);  // "oth|er"
  a.editor.move_cursor(2, 0, false);
  a.editor.backspace();  // joins "other" into "hello"
  ASSERT_TRUE(a.flush());
  ASSERT_EQ(a.editor.blocks().size(), 2u);
  const crdt::Bytes blob = send(a, since);
  // A copy made before the pull takes the same blocks through the editor alone. Its caret is the
  // reference for the one that went through the mirror.
  Editor alone = b.editor;
  ASSERT_TRUE(alone.apply_remote(a.editor.blocks()));
  ASSERT_TRUE(b.m().pull_into(std::span<const crdt::Bytes>(&blob, 1), b.editor, b.store));
  EXPECT_EQ(b.editor.blocks(), a.editor.blocks());
  EXPECT_EQ(b.editor.cursor(), alone.cursor());
}

TEST(RemoteUpdates, BatchesFromACoveringVectorAreEmptyAndALargeLimitGivesTheOneBlob) {
  auto a = document({para(2, "hello")});
  type(a.editor, 1, 5, " there");
  ASSERT_TRUE(a.flush());
  auto& doc = a.m().document();
  auto none = a.m().updates_batched(doc.version(), 512);
  ASSERT_TRUE(none);
  // Nothing to send gives an empty list, not a list with one empty blob.
  EXPECT_TRUE(none->empty());
  const crdt::VersionVector empty;
  // An empty vector asks for the whole history. It fits into 1,048,576 bytes, so the single blob
  // is byte for byte the one that updates_since returns.
  auto one = a.m().updates_batched(empty, 1 << 20);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0], send(a, empty));
}

// Every blob of a batch imports after the earlier ones, each within the
// limit, and the replica ends equal to one that took the single blob.
TEST(RemoteUpdates, SmallLimitsCutTheChangesAndEachBlobImportsOnItsOwn) {
  auto a = document({para(2, "start")});
  // Both replicas are made before the edits, so they lack everything that is exported below.
  auto b = replica_of(a, 2);
  auto c = replica_of(a, 3);
  const auto since = a.m().document().version();
  for (int i = 0; i < 12; ++i) {
    // Typing goes to the end of block 1 and the split follows there, so block 1 keeps its text and
    // grows with each round while the new blocks line up behind it.
    type(a.editor, 1, a.editor.blocks()[1].text.size(), "typing some text " + std::to_string(i));
    a.editor.split();
    ASSERT_TRUE(a.flush());
  }
  // One change of many operations on a child and on the roots.
  for (int i = 0; i < 6; ++i) a.store.set(Target::slide(1 + i), "k", PropValue::number(i));
  ASSERT_TRUE(a.flush());
  const crdt::Bytes whole = send(a, since);
  for (std::size_t limit : {std::size_t{512}, std::size_t{200}, std::size_t{120}}) {
    auto batch = a.m().updates_batched(since, limit);
    ASSERT_TRUE(batch) << limit << ": " << batch.error().display();
    EXPECT_GT(batch->size(), 1u) << limit;
    // b never imports anything, so a fresh copy of it gives each limit the same starting state.
    auto d = replica_of(b, 4);
    for (const auto& blob : *batch) {
      EXPECT_LE(blob.size(), limit);
      // Imports into the document directly, because pull_into would not show the pending count.
      // The editor and store know nothing of it until the rebuild after the loop.
      auto status = d.m().document().import(blob);
      ASSERT_TRUE(status) << limit;
      EXPECT_EQ(status->pending, 0u) << limit << ": each blob applies after the earlier ones";
    }
    ASSERT_TRUE(d.m().rebuild_into(d.editor, d.store));
    EXPECT_EQ(d.editor.blocks(), a.editor.blocks()) << limit;
  }
  ASSERT_TRUE(c.m().pull_into(std::span<const crdt::Bytes>(&whole, 1), c.editor, c.store));
  EXPECT_EQ(c.editor.blocks(), a.editor.blocks());
}

// A long insertion (one counter per character) is cut at its middle; a
// blob of one operation over the limit fails the whole export.
TEST(RemoteUpdates, OneOperationOverTheLimitFailsTheWholeExport) {
  auto a = document({para(2, "")});
  const auto since = a.m().document().version();
  type(a.editor, 1, 0, std::string(400, 'q'));
  ASSERT_TRUE(a.flush());
  auto cut = a.m().updates_batched(since, 100);
  ASSERT_TRUE(cut) << cut.error().display();
  // Four blobs of 100 bytes could hold the 400 characters only with no room for anything else, so
  // there must be at least five.
  EXPECT_GT(cut->size(), 4u);
  for (const auto& blob : *cut) EXPECT_LE(blob.size(), 100u);
  auto batch = a.m().updates_batched(since, 12);
  // One operation that cannot be cut small enough makes the result an error. The caller gets no
  // partial batch that would leave a gap.
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().display(), "an edit exceeds the collaboration update limit");
}

TEST(RemoteUpdates, RootOperationStartsNameOperationsOnRootContainers) {
  // Three operations with counters 4, 5 and 6. The middle one is on a container nested in
  // "blocks", so it is left out and 4 and 6 remain.
  const std::string json =
      R"([{"peer":"1","counter":4,"length":3,"ops":[{"counter":4,"container":"04:meta","kind":"map_set"},)"
      R"({"counter":5,"container":"26:blocks/03:1@1","kind":"map_set"},)"
      R"({"counter":6,"container":"05:props","kind":"map_set"}]}])";
  EXPECT_EQ(root_operation_starts(json), (std::vector<crdt::Counter>{4, 6}));
  // Text that does not parse gives an empty list instead of an error.
  EXPECT_TRUE(root_operation_starts("not json").empty());
}

}  // namespace
}  // namespace tsr_sync::testing
