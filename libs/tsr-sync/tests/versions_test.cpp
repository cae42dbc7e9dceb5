/*
 * Checks what a mirror does with earlier versions of its document. changes_since sums up the edits
 * after a version vector by block, key and author. Restoring brings back an old state, either from
 * frontiers in the replica's own history or from a snapshot, as a new undoable step that leaves
 * comments alone. comment_updates_batched exports the pending edits up to the first one that is no
 * comment. The tests note a version, edit, flush and then ask, since edits reach the mirror's
 * document with the flush.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "sync_test.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/props.hpp"

namespace tsr_sync::testing {
namespace {

using tsr_blocks::journal::kOriginCommand;
using tsr_blocks::journal::next_sequence;

// The next journal entries are the user's (0) or the agent's (1).
void as_author(Document& d, bool agent) {
  // One fresh number serves both journals, so that text and property edits made under it belong to
  // the same group. The context applies to entries journaled afterwards, so this has to be called
  // before the edit.
  const std::uint64_t group = next_sequence();
  d.store.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
  d.editor.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
}

// The author of edits made under the default peer 1: no account, and not the agent.
const ChangeAuthor kUser{1, std::nullopt, false};

// Root maps count by name beside the keys of their children.
TEST(ChangesSince, EachEditLandsOnItsBlockOrKey) {
  // blocks maps each touched block id to its whole new text, not to the piece that was typed. keys
  // names the touched maps and entries, and structure tells whether the block list itself changed.
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
    std::map<std::uint64_t, std::string> blocks;
    std::set<std::string> keys;
    bool structure;
  };
  const Case cases[] = {
      {"typing in a block", [](Document& d) { type(d.editor, 2, 0, "x"); }, {{3, "xtwo"}}, {}, false},
      {"a slide property", [](Document& d) { d.store.set(Target::slide(4), "k", PropValue::number(1)); },
       {}, {"props", "slide:4"}, false},
      {"an item order",
       [](Document& d) {
         // A property name with a leading "@" holds the order of a collection. It is reported
         // under "orders" with the key "slide:4:comments" and does not touch "props".
         d.store.set(Target::slide(4), "@comments", PropValue::text("5"));
       },
       {}, {"orders", "slide:4:comments"}, false},
      {"a split adds to the block list",
       [](Document& d) {
         // The cursor stands after the "o" of "one". Block 2 keeps "o" and the new block 5 gets
         // "ne", so both are listed.
         d.editor.move_cursor(1, 1, false);
         d.editor.split();
       },
       {{2, "o"}, {5, "ne"}}, {}, true},
      {"an asset", [](Document& d) {
         // A failed ASSERT returns from this lambda, not from the test. The asset is committed by
         // record_asset itself, so the flush that follows has nothing to add for it.
         ASSERT_TRUE(d.m().record_asset("a", {"photo.png", "image/png", std::string(64, 'a'), 10}));
       },
       {}, {"assets", "assets/a"}, false},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "one"), para(3, "two")});
    const auto since = d.m().document().version();
    // The version just taken covers the whole document, so the summary must be empty before the
    // edit. Whatever shows up later comes from the edit.
    EXPECT_TRUE(d.m().changes_since(since).is_empty()) << c.name;
    c.edit(d);
    ASSERT_TRUE(d.flush()) << c.name;
    const auto summary = d.m().changes_since(since);
    EXPECT_FALSE(summary.is_empty()) << c.name;
    EXPECT_EQ(summary.blocks, c.blocks) << c.name;
    EXPECT_EQ(summary.keys, c.keys) << c.name;
    EXPECT_EQ(summary.structure_changed, c.structure) << c.name;
    for (const auto& [id, text] : c.blocks)
      EXPECT_EQ(summary.block_authors.at(id), std::set<ChangeAuthor>{kUser}) << c.name;
  }
}

TEST(ChangesSince, ALongBlockTextIsCutOnACharacterBoundary) {
  // "a", 1,499 two-byte characters and "b": byte 2,048 is inside one.
  std::string text = "a";
  // The size comes to 1 + 1,499 * 2 + 1 = 3,000 bytes, and each two-byte character starts at an
  // odd offset.
  for (int i = 0; i < 1499; ++i) text += "\xC3\xA9";
  text += "b";
  ASSERT_EQ(text.size(), 3000u);
  auto d = document({para(2, "")});
  const auto since = d.m().document().version();
  type(d.editor, 1, 0, text);
  ASSERT_TRUE(d.flush());
  const auto summary = d.m().changes_since(since);
  ASSERT_TRUE(summary.blocks.contains(2));
  const std::string& listed = summary.blocks.at(2);
  EXPECT_LE(listed.size(), ChangeSummary::kMaxBlockText);
  // The character at bytes 2,047 and 2,048 would be split by a cut after 2,048 bytes, so the cut
  // moves back to its start and 2,047 bytes remain.
  EXPECT_EQ(listed.size(), 2047u);
  EXPECT_EQ(listed, text.substr(0, 2047));
  EXPECT_EQ(cut_utf8("ab", 1), "a");
  // When not even the first character fits, the result is empty rather than half a character.
  EXPECT_EQ(cut_utf8("\xC3\xA9", 1), "");
}

TEST(ChangesSince, TheAgentOfThisReplicaIsOneAuthorAndPeersKeepTheirAccounts) {
  auto d = document({para(2, "one")});
  const auto since = d.m().document().version();
  // Set before both edits, so that the text and the property are attributed to the agent.
  as_author(d, true);
  type(d.editor, 1, 3, " more");
  d.store.set(Target::slide(1), "k", PropValue::number(2));
  ASSERT_TRUE(d.flush());
  auto summary = d.m().changes_since(since);
  const ChangeAuthor agent{1, std::nullopt, true};
  EXPECT_EQ(summary.authors, std::set<ChangeAuthor>{agent});
  EXPECT_EQ(summary.block_authors.at(2), std::set<ChangeAuthor>{agent});
  EXPECT_EQ(summary.key_authors.at("slide:1"), std::set<ChangeAuthor>{agent});

  // A peer's user with an account.
  auto snapshot = d.m().snapshot();
  ASSERT_TRUE(snapshot);
  auto peer = Mirror::from_snapshot(*snapshot, 7);
  ASSERT_TRUE(peer);
  Document other;
  other.mirror.emplace(std::move(*peer));
  ASSERT_TRUE(other.m().rebuild_into(other.editor, other.store));
  other.editor.set_journal_enabled(true);
  other.store.set_journal_enabled(true);
  const auto account = common::Uuid::parse("0b7e4a6c-1d2f-4e3a-9b8c-7d6e5f4a3b2c");
  ASSERT_TRUE(account);
  // Set before the flush, so that the commit of this edit carries the account.
  other.m().set_author_account(account);
  // Taken after the rebuild and before the edit, so the blob below holds just the peer's own
  // change.
  const auto mid = other.m().document().version();
  type(other.editor, 1, 0, "x");
  ASSERT_TRUE(other.flush());
  auto blob = other.m().updates_since(mid);
  ASSERT_TRUE(blob);
  ASSERT_TRUE(d.m().pull_into(std::span<const crdt::Bytes>(&*blob, 1), d.editor, d.store));
  // The same starting version as before, so the summary now covers the agent's edit and the pulled
  // one together. Block 2 lists both authors, and its text shows both edits: "x" in front and "
  // more" behind.
  summary = d.m().changes_since(since);
  const ChangeAuthor user{7, account, false};
  EXPECT_EQ(summary.authors, (std::set<ChangeAuthor>{agent, user}));
  EXPECT_EQ(summary.block_authors.at(2), (std::set<ChangeAuthor>{agent, user}));
  EXPECT_EQ(summary.blocks.at(2), "xone more");
}

assets::AssetEntry asset(std::uint64_t size = 10) { return {"photo.png", "image/png", std::string(64, 'a'), size}; }

const Target kKept = Target::item_of(Owner::slide(4), Collection::Comments, 6);
const Target kAdded = Target::item_of(Owner::slide(4), Collection::Comments, 5);

// A saved version: block "one", comment 6; after it the block, a slide
// property and the comments changed (5 added, 6 deleted).
struct Versioned {
  Document d;
  // The frontiers and the snapshot describe the same state, one for each way of restoring it.
  crdt::Frontiers frontiers;
  crdt::Bytes snapshot;
};

Versioned versioned() {
  Versioned v{document({para(2, "one")}), {}, {}};
  auto& d = v.d;
  d.store.set(kKept, "text", PropValue::text("old"));
  EXPECT_TRUE(d.flush());
  // Both are taken between the two flushes. Moved below the second one, they would describe the
  // current state and there would be nothing to restore.
  v.frontiers = d.m().document().frontiers();
  v.snapshot = d.m().snapshot().value_or(crdt::Bytes{});
  type(d.editor, 1, 3, " two");
  d.store.set(Target::slide(1), "layout", PropValue::text("title"));
  d.store.set(kAdded, "text", PropValue::text("new"));
  // Setting no value deletes the property, and with it the comment's text.
  d.store.set(kKept, "text", std::nullopt);
  EXPECT_TRUE(d.flush());
  return v;
}

// Revert looks the version up in this replica's own history, while Snapshot reads it from the
// stored bytes. Both have to give the same result, so the tests run each of them.
enum class Way { Revert, Snapshot };

Result<bool> restore(Versioned& v, Way way) {
  auto& d = v.d;
  return way == Way::Revert ? d.m().restore_version(v.frontiers, d.editor, d.store)
                            : d.m().restore_snapshot_version(v.snapshot, d.editor, d.store);
}

TEST(Restore, ComesBackToTheVersionWithCommentsKeptAndUndoesAsOneStep) {
  for (const auto way : {Way::Revert, Way::Snapshot}) {
    const char* name = way == Way::Revert ? "revert" : "snapshot";
    auto v = versioned();
    auto& d = v.d;
    d.editor.move_cursor(1, 2, false);
    const auto caret = d.editor.cursor();
    const auto blocks = d.editor.blocks();
    const auto undo = d.m().undo_counts();
    // Created after the edits of versioned(), so the list holds the commits of the restore alone.
    Commits commits(d.m().document());
    auto restored = restore(v, way);
    ASSERT_TRUE(restored) << name << ": " << restored.error().display();
    EXPECT_TRUE(*restored) << name;
    EXPECT_FALSE(commits.list.empty()) << name;
    // A restore may take more than one commit. Each must carry the same origin and message, and
    // together they still count as one undo step.
    for (const auto& commit : commits.list) {
      EXPECT_EQ(commit.origin, "user:restore") << name;
      EXPECT_EQ(commit.message, "user") << name;
    }
    EXPECT_EQ(d.editor.blocks()[1].text, "one") << name;
    EXPECT_FALSE(d.store.get(Target::slide(1), "layout")) << name;
    EXPECT_EQ(d.store.get(kAdded, "text"), PropValue::text("new")) << name << ": a later comment survives";
    EXPECT_FALSE(d.store.get(kKept, "text")) << name << ": a deleted comment stays deleted";
    EXPECT_EQ(d.m().undo_counts().first, undo.first + 1) << name;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << name;

    // Undo brings the state and the caret back.
    d.editor.move_cursor(1, 0, false);
    auto undone = d.m().undo_or_redo(false, d.editor, d.store);
    ASSERT_TRUE(undone) << name;
    EXPECT_TRUE(*undone) << name;
    EXPECT_EQ(d.editor.blocks(), blocks) << name;
    EXPECT_EQ(d.store.get(Target::slide(1), "layout"), PropValue::text("title")) << name;
    EXPECT_EQ(d.editor.cursor(), caret) << name;
    EXPECT_TRUE(d.m().check(d.editor, d.store)) << name;
  }
}

TEST(Restore, TheCurrentStateRestoresToNothing) {
  for (const auto way : {Way::Revert, Way::Snapshot}) {
    const char* name = way == Way::Revert ? "revert" : "snapshot";
    auto v = versioned();
    auto& d = v.d;
    // Replaces the older version with the current state, so that both ways are asked to restore
    // what is already there.
    v.frontiers = d.m().document().frontiers();
    v.snapshot = d.m().snapshot().value();
    // Comments aside, a snapshot equals the state.
    if (way == Way::Snapshot) {
      // This comment is newer than the snapshot. Restoring leaves comments as they are, so the
      // difference must not count as something to restore.
      d.store.set(kKept, "text", PropValue::text("again"));
      ASSERT_TRUE(d.flush());
    }
    // Read after the extra flush above, whose own commit would otherwise look like one made by the
    // restore.
    const auto undo = d.m().undo_counts();
    const auto before = d.m().document().version();
    auto restored = restore(v, way);
    ASSERT_TRUE(restored) << name << ": " << restored.error().display();
    // Success with false means that there was nothing to do, as opposed to an error.
    EXPECT_FALSE(*restored) << name;
    EXPECT_EQ(d.m().undo_counts(), undo) << name << ": no step";
    EXPECT_EQ(d.m().document().version(), before) << name << ": no commit";
  }
}

TEST(Restore, HistoricalAssetsAreAddedAndAConflictingOneChangesNothing) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> now_size;  // "a" now, none: gone
    bool ok;
  };
  const Case cases[] = {
      {"only in the version", std::nullopt, true},
      {"the same in both", 10, true},
      {"a different identity", 11, false},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "one")});
    ASSERT_TRUE(d.m().record_asset("a", asset())) << c.name;
    const auto snapshot = d.m().snapshot().value();
    // The manifest has to be emptied first, because recording "a" with size 11 over the stored
    // size 10 would be refused as a conflict. "b" is recorded after this, or it would be cleared
    // as well.
    ASSERT_TRUE(d.m().forget_assets()) << c.name;
    if (c.now_size) {
      ASSERT_TRUE(d.m().record_asset("a", asset(*c.now_size))) << c.name;
    }
    ASSERT_TRUE(d.m().record_asset("b", asset(20))) << c.name;
    // The text edit gives the restore something to change even when "a" is the same on both sides,
    // so true is expected there too.
    type(d.editor, 1, 0, "x");
    ASSERT_TRUE(d.flush());
    const auto before = d.m().document().version();
    auto restored = d.m().restore_snapshot_version(snapshot, d.editor, d.store);
    if (!c.ok) {
      ASSERT_FALSE(restored) << c.name;
      EXPECT_EQ(restored.error().display(),
                "invalid collaboration document: conflicting asset identity in historical version")
          << c.name;
      // The conflict is found before anything is written: the version has not moved and the text
      // still has the "x".
      EXPECT_EQ(d.m().document().version(), before) << c.name << ": nothing changed";
      EXPECT_EQ(d.editor.blocks()[1].text, "xone") << c.name;
      continue;
    }
    ASSERT_TRUE(restored) << c.name << ": " << restored.error().display();
    EXPECT_TRUE(*restored) << c.name;
    const auto manifest = d.m().asset_manifest();
    // Two entries: "a" as the version had it and "b" from the current manifest. Restoring adds
    // assets and takes none away.
    EXPECT_EQ(manifest.size(), 2u) << c.name;
    EXPECT_EQ(manifest.at("a"), asset()) << c.name;
    EXPECT_EQ(manifest.at("b"), asset(20)) << c.name << ": an asset only in the current manifest stays";
    EXPECT_EQ(d.editor.blocks()[1].text, "one") << c.name;
  }
}

TEST(Restore, AVersionThisReplicaLacksFailsTheRevert) {
  auto d = document({para(2, "one")});
  crdt::Frontiers unknown;
  // An operation of peer 99, which never wrote to this document, so the history has no such point
  // to go back to. The call fails and leaves document and editor untouched.
  unknown.ids.push_back(crdt::Id{99, 4});
  const auto before = d.m().document().version();
  auto restored = d.m().restore_version(unknown, d.editor, d.store);
  EXPECT_FALSE(restored);
  EXPECT_EQ(d.m().document().version(), before);
  EXPECT_EQ(d.editor.blocks()[1].text, "one");
}

TEST(CommentUpdates, ACommenterSendsOnlyTheLeadingComments) {
  auto d = document({para(2, "one")});
  auto snapshot = d.m().snapshot();
  ASSERT_TRUE(snapshot);
  auto relay = Mirror::from_snapshot(*snapshot, 5);
  ASSERT_TRUE(relay);
  const auto since = d.m().document().version();
  // The result is a pair: the blobs to send, and the version that a receiver at the given vector
  // reaches by importing them. With nothing pending, that is the given vector itself.
  auto none = d.m().comment_updates_batched(since, 1 << 20);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->first.empty());
  EXPECT_EQ(none->second, since);

  d.store.set(kAdded, "text", PropValue::text("a note"));
  // Flushed apart from the slide edit below, so the export can end between the two.
  ASSERT_TRUE(d.flush());
  d.store.set(Target::slide(1), "layout", PropValue::text("title"));
  ASSERT_TRUE(d.flush());
  auto sent = d.m().comment_updates_batched(since, 1 << 20);
  ASSERT_TRUE(sent) << sent.error().display();
  ASSERT_FALSE(sent->first.empty());
  EXPECT_LT(sent->second.get(1), d.m().document().version().get(1)) << "the slide edit stays behind";
  for (const auto& blob : sent->first) ASSERT_TRUE(relay->document().import(blob));
  // The returned vector matches what the relay really holds, so a sender can use it as the
  // starting point of the next export.
  EXPECT_EQ(relay->document().version(), sent->second);
  auto held = props::project(relay->document());
  EXPECT_EQ(held[kAdded].at("text"), PropValue::text("a note"));
  EXPECT_FALSE(held.contains(Target::slide(1))) << "only the comment reached the relay";

  // Once the relay holds the comment, nothing more goes out.
  auto again = d.m().comment_updates_batched(relay->document().version(), 1 << 20);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->first.empty());
  EXPECT_EQ(again->second, relay->document().version());
}

TEST(CommentUpdates, ManyPendingCommentsAreCutToTheLimit) {
  auto d = document({para(2, "one")});
  const auto since = d.m().document().version();
  for (std::uint64_t id = 1; id <= 8; ++id) {
    // Eight texts of 40 characters are 320 bytes, more than one blob of 200 can hold, so the batch
    // needs at least two.
    d.store.set(Target::item_of(Owner::slide(4), Collection::Comments, id), "text",
                PropValue::text(std::string(40, 'c')));
    ASSERT_TRUE(d.flush());
  }
  d.store.set(Target::slide(1), "layout", PropValue::text("title"));
  ASSERT_TRUE(d.flush());
  auto sent = d.m().comment_updates_batched(since, 200);
  ASSERT_TRUE(sent) << sent.error().display();
  EXPECT_GT(sent->first.size(), 1u);
  // The relay holds the state at `since`.
  crdt::Doc at_since;
  for (const auto& blob : sent->first) EXPECT_LE(blob.size(), 200u);
  // The document has moved on, so a snapshot would already contain the comments. Peer 1's
  // operations from counter 0 up to the noted version rebuild the earlier state, and without them
  // the blobs below would stay pending.
  auto base = d.m().document().export_updates_in(
      std::vector<crdt::IdSpan>{crdt::IdSpan{1, 0, since.get(1)}});
  ASSERT_TRUE(base);
  ASSERT_TRUE(at_since.import(*base));
  for (const auto& blob : sent->first) {
    auto status = at_since.import(blob);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->pending, 0u);
  }
  EXPECT_EQ(at_since.version(), sent->second);
  const auto held = props::project(at_since);
  // One entry for each comment. The base adds no properties, and the slide edit that follows the
  // comments was not sent.
  EXPECT_EQ(held.size(), 8u) << "the eight comments";
  EXPECT_FALSE(held.contains(Target::slide(1))) << "and not the slide edit";
}

// The comment comes after a text edit of the same peer and cannot be sent without it, so it waits
// and the vector stays at its start.
TEST(CommentUpdates, NothingGoesOutWhenTheFirstPendingEditIsNoComment) {
  auto d = document({para(2, "one")});
  const auto since = d.m().document().version();
  type(d.editor, 1, 0, "x");
  ASSERT_TRUE(d.flush());
  d.store.set(kAdded, "text", PropValue::text("a note"));
  ASSERT_TRUE(d.flush());
  // The second round gives the same answer as the first: asking does not mark anything as sent.
  for (int round = 0; round < 2; ++round) {
    auto sent = d.m().comment_updates_batched(since, 1 << 20);
    ASSERT_TRUE(sent) << round;
    EXPECT_TRUE(sent->first.empty()) << round;
    EXPECT_EQ(sent->second, since) << round;
  }
}

}  // namespace
}  // namespace tsr_sync::testing
