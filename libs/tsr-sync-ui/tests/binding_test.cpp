// The binding of a local copy: what each role text means for editing, and
// the clean-checkpoint proof and its confirmation.
#include <gtest/gtest.h>

#include "tsr_blocks/editor.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/binding.hpp"

namespace tsr_sync_ui::online {
namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_model::props::Props;
using tsr_model::props::WriteAccess;

// An editor, a property store and the mirror made from both. The mirror is optional because
// from_stores can fail and the result has to be unpacked in the constructor body first.
struct Copy {
  Editor editor = Editor::create({Block(2, BlockKind::Paragraph, "hello")});
  Props store;
  std::optional<tsr_sync::Mirror> mirror;
  Copy() {
    auto made = tsr_sync::Mirror::from_stores(editor, store, 11);
    EXPECT_TRUE(made);
    mirror.emplace(std::move(*made));
    // The journals are switched on only after the mirror has taken over the starting state, so
    // they hold just the edits a test makes later.
    editor.set_journal_enabled(true);
    store.set_journal_enabled(true);
  }
};

const common::Uuid kReplica = *common::Uuid::parse("6d1e4f7a-5c1b-4a7e-9f00-000000000001");
const std::string kDocument = "0b9d2c4e-0000-4000-8000-00000000d0c1";

TEST(Binding, RoleTextsDecideEditingAndPropertyAccess) {
  struct Case {
    std::string role;
    bool read_only;
    WriteAccess access;
  };
  // Role texts must match exactly. A capital letter, a leading space or an empty text gives the
  // rights of a viewer, the least there are. A commenter cannot edit the text but may still write
  // comments, so the two columns are not simply each other's opposite.
  const Case cases[] = {
      {"owner", false, WriteAccess::All},
      {"editor", false, WriteAccess::All},
      {"commenter", true, WriteAccess::CommentsOnly},
      {"viewer", true, WriteAccess::None},
      {"Owner", true, WriteAccess::None},
      {" editor", true, WriteAccess::None},
      {"", true, WriteAccess::None},
  };
  for (const auto& c : cases) {
    Copy copy;
    // Start from the opposite, so every case has something to change.
    copy.editor.set_read_only(!c.read_only);
    copy.store.set_write_access(c.access == WriteAccess::All ? WriteAccess::None
                                                             : WriteAccess::All);
    Binding binding = Binding::from_saved(kReplica, kDocument, 3, std::nullopt, c.role);
    binding.apply_role(copy.editor, copy.store);
    EXPECT_EQ(copy.editor.is_read_only(), c.read_only) << "'" << c.role << "'";
    EXPECT_EQ(copy.store.write_access(), c.access) << "'" << c.role << "'";
  }
}

TEST(Binding, ALocalCopyIsAnUnsharedOwnerWithoutCheckpoint) {
  Copy copy;
  // Start from read-only, so that the check below proves that apply_role lifts it.
  copy.editor.set_read_only(true);
  Binding binding = Binding::local(kReplica);
  EXPECT_EQ(binding.document, "");
  EXPECT_EQ(binding.role, "owner");
  EXPECT_EQ(binding.lane, 0u);
  binding.apply_role(copy.editor, copy.store);
  EXPECT_FALSE(copy.editor.is_read_only());
  EXPECT_EQ(copy.store.write_access(), WriteAccess::All);
  // Even a relay version equal to the mirror proves nothing without a document and lane.
  binding.server_version = copy.mirror->document().version().encode();
  // The version matches the mirror, so the refusal can only come from the empty document and lane
  // 0 of a local binding.
  EXPECT_FALSE(binding.clean_checkpoint(*copy.mirror));
}

TEST(Binding, CleanCheckpointOnlyWhileTheCopyEqualsTheRelayVersion) {
  Copy copy;
  // The server version is taken from the mirror itself, so copy and relay are equal from the start
  // and the proof must succeed.
  Binding binding = Binding::from_saved(kReplica, kDocument, 4,
                                        copy.mirror->document().version().encode(), "editor");
  auto clean = binding.clean_checkpoint(*copy.mirror);
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->document, kDocument);
  EXPECT_EQ(clean->replica, kReplica);
  EXPECT_EQ(clean->lane, 4u);
  EXPECT_EQ(clean->version, copy.mirror->document().version());

  binding.confirm_checkpoint(*clean);
  ASSERT_TRUE(binding.checkpoint);
  EXPECT_EQ(*binding.checkpoint, clean->version);
  // Already confirmed: nothing more to prove.
  EXPECT_FALSE(binding.clean_checkpoint(*copy.mirror));

  // An edit the relay has not acknowledged.
  Binding unconfirmed = binding;
  // Without this the earlier confirmation alone could explain the refusal below. With it cleared,
  // the unacknowledged edit is the only reason left.
  unconfirmed.checkpoint.reset();
  // Offset 5 is the end of "hello", so the edit makes it "hello!".
  copy.editor.move_cursor(1, 5, false);
  copy.editor.as_typing([](Editor& e) { e.insert_text("!"); });
  // Clean_checkpoint compares the mirror's version, which does not include the edit until the
  // flush has carried it over.
  ASSERT_TRUE(copy.mirror->flush(copy.editor, copy.store));
  EXPECT_FALSE(unconfirmed.clean_checkpoint(*copy.mirror));

  // An undecodable relay version proves nothing either.
  unconfirmed.server_version = crdt::Bytes{0xFF};
  EXPECT_FALSE(unconfirmed.clean_checkpoint(*copy.mirror));
}

TEST(Binding, ConfirmationNeverMovesBackwardsNorTakesAnotherReplicas) {
  Copy copy;
  // Must be a copy taken before the edit, so that it still holds the earlier state after the
  // flush.
  const crdt::VersionVector older = copy.mirror->document().version();
  copy.editor.move_cursor(1, 5, false);
  copy.editor.as_typing([](Editor& e) { e.insert_text("!"); });
  ASSERT_TRUE(copy.mirror->flush(copy.editor, copy.store));
  const crdt::VersionVector newer = copy.mirror->document().version();
  // If the edit had not changed the version, the steps below would pass without testing an order
  // at all.
  ASSERT_NE(older, newer);

  Binding binding = Binding::from_saved(kReplica, kDocument, 4, newer.encode(), "owner");
  binding.confirm_checkpoint({kDocument, newer, kReplica, 4});
  // Confirming the older version is ignored without an error, and the newer checkpoint stays in
  // place. Repeating the newer one afterwards changes nothing either.
  binding.confirm_checkpoint({kDocument, older, kReplica, 4});
  EXPECT_EQ(binding.checkpoint, newer) << "an older version is not confirmed";
  binding.confirm_checkpoint({kDocument, newer, kReplica, 4});
  EXPECT_EQ(binding.checkpoint, newer);

  // Starts without a checkpoint, so any confirmation accepted by mistake would show. Each of the
  // three calls differs from the binding in one field only, first the replica, then the lane, then
  // the document, which tests each comparison by itself.
  Binding fresh = Binding::from_saved(kReplica, kDocument, 4, newer.encode(), "owner");
  const auto other = *common::Uuid::parse("6d1e4f7a-5c1b-4a7e-9f00-000000000002");
  fresh.confirm_checkpoint({kDocument, newer, other, 4});
  fresh.confirm_checkpoint({kDocument, newer, kReplica, 5});
  fresh.confirm_checkpoint({"another", newer, kReplica, 4});
  EXPECT_FALSE(fresh.checkpoint) << "another replica's, lane's or document's checkpoint";
}

}  // namespace
}  // namespace tsr_sync_ui::online
