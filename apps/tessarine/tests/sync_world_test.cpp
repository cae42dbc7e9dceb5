// Collaboration in a headless world: every document gets its mirror, the
// dump's lines, the roles' undo scopes, undo restoring the stage selection,
// the stored row and its restore, detaching, repeated errors reported once
// and the in-process room with its peers.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "crdt/doc.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/local.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "sync_world.hpp"

namespace {

namespace sync = tessarine::sync;
namespace local = tessarine::sync::local;
using sync_test::SyncWorld;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using tsr_model::props::WriteAccess;

// Drives edits, undo, stored rows and room steps against a headless document, then checks the
// text, properties and history that come out. A local edit lands in the editor or the property
// store, a frame or a flushing call commits it to the mirror, and undo works from the mirror's
// history. Undo results are nested: the outer optional is empty without a sync, the middle layer
// carries an error, and the inner bool tells whether a step was taken. In the room tests `Serve`
// has to come before any `Peer`, and frames carry edits between the host and the peers.
TEST(SyncState, ANewDocumentHasAHealthyMirrorAndNoLinkOrPeers) {
  SyncWorld w;
  ASSERT_NE(w.studio().sync, nullptr) << "the first pre-update pass made the collaboration state";
  auto& s = w.state();
  // Nothing has been pushed yet, so the first line ends at the commit count; the part about the
  // last push appears once an edit is committed.
  EXPECT_EQ(s.dump(), "sync mirror ok · commits 0\nundo crdt · can undo 0 · can redo 0");
  EXPECT_EQ(s.link_label(), std::nullopt);
  EXPECT_TRUE(s.peers().empty());
  EXPECT_FALSE(s.is_shared());
  EXPECT_EQ(s.cloud_document(), std::nullopt);
  EXPECT_EQ(s.binding.role, "owner");
  EXPECT_EQ(s.binding.lane, 0u);
  EXPECT_EQ(s.history_state(sync::HistoryScope::Comment), sync::HistoryState{});
  EXPECT_TRUE(w.editor().journal_enabled());
  EXPECT_FALSE(w.editor().history_enabled()) << "undo runs through the mirror";
}

TEST(SyncState, AnEditIsCommittedAndUndoneThroughTheMirror) {
  SyncWorld w;
  // Offset 11 is the end of "Two columns" (3 + 1 + 7 characters), so the text becomes "Two
  // columns?" and the old prefix still finds the block.
  w.type_at("Two columns", 11, "?");
  w.step();
  EXPECT_EQ(w.state().commits, 1u);
  // The first flag is undo and the second is redo: they read true, false here and swap to false,
  // true once the step is undone.
  EXPECT_EQ(w.state().history_state(sync::HistoryScope::Project), (sync::HistoryState{true, false, false}));
  EXPECT_TRUE(w.state().dump().starts_with("sync mirror ok · commits 1 · last push user 1 splices 0 props\n"
                                           "undo crdt · can undo 1 · can redo 0"))
      << w.state().dump();
  const auto undone = sync::undo(w.studio(), w.editor(), false);
  // The message reads the error only when the outer optional is set and the middle layer failed,
  // so a missing sync prints "absent" and is not dereferenced.
  ASSERT_TRUE(undone && *undone) << (undone && !*undone ? undone->error().display() : "absent");
  EXPECT_TRUE(**undone);
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns");
  // Frames between the two keep the redo step.
  w.step();
  w.step();
  EXPECT_EQ(w.state().history_state(sync::HistoryScope::Project), (sync::HistoryState{false, true, false}));
  const auto redone = sync::undo(w.studio(), w.editor(), true);
  ASSERT_TRUE(redone && *redone && **redone);
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns?");
}

TEST(SyncState, RolesDecideTheUndoScopes) {
  struct Case {
    std::string role;
    bool edit;
    bool comment;
  };
  // "Editor" with a capital gets neither right, which pins role names as case-sensitive and an
  // unknown role as one that may do nothing.
  const Case cases[] = {
      {"owner", true, false}, {"editor", true, false}, {"commenter", false, true},
      {"viewer", false, false}, {"Editor", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role);
    SyncWorld w;
    // The edit is committed while the role is still owner, so a project step exists in every case
    // and a missing undo can come only from the role.
    w.type_at("Two columns", 0, "A ");
    w.step();
    auto& s = w.state();
    s.binding.role = c.role;
    // Assigning the role changes just the binding; this call passes it on to the editor and the
    // property store.
    s.binding.apply_role(w.editor(), w.studio()->props);
    EXPECT_EQ(s.can_edit_content(), c.edit);
    EXPECT_EQ(s.is_commenter(), c.comment);
    EXPECT_EQ(s.history_state(sync::HistoryScope::Project).undo, c.edit) << "project scope only for editors";
    EXPECT_EQ(s.history_state(sync::HistoryScope::Comment), sync::HistoryState{}) << "no comment edits made";
    // Undo acts only where the role may; a refused undo is silent.
    const auto undone = sync::undo(w.studio(), w.editor(), false);
    // A refusal is a success holding false, not an error, so both outer layers must be set for all
    // five roles.
    ASSERT_TRUE(undone && *undone);
    EXPECT_EQ(**undone, c.edit);
    // The lookup succeeds when the typed "A " is still there. For an owner the undo removes it and
    // nothing matches; for a viewer it stays.
    EXPECT_EQ(local::position(w.editor(), "A Two columns", 0).has_value(), !c.edit);
  }
}

TEST(SyncState, ADeniedOwnerHasNoProjectUndo) {
  SyncWorld w;
  w.type_at("Two columns", 0, "A ");
  w.step();
  auto& s = w.state();
  // The online state is put in place directly, with no connection, because the denial is recorded
  // there and not in the role.
  s.online.emplace();
  s.online->deny_account(w.editor(), w.studio()->props);
  ASSERT_TRUE(s.online->denied());
  EXPECT_FALSE(s.can_edit_content());
  EXPECT_EQ(s.history_state(sync::HistoryScope::Project), sync::HistoryState{});
  // The pair is undo and redo counted from a mark. The denial hides the committed step here as
  // well as in the project scope.
  EXPECT_EQ(s.project_history_state(0), (std::pair{false, false}));
  const auto undone = sync::undo(w.studio(), w.editor(), false);
  ASSERT_TRUE(undone && *undone);
  EXPECT_FALSE(**undone);
  EXPECT_EQ(w.text(w.block("A Two columns")), "A Two columns");
}

TEST(SyncUndo, UndoingAStepOfAnotherSlideBringsItAndItsSelectionBack) {
  SyncWorld w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  // The slide is looked up from the block's position, so the test does not depend on where the
  // demo deck places it.
  const std::size_t slide = w.studio()->deck.locate(w.block("Two columns")).slide;
  ASSERT_TRUE(w.studio().select_slide(w.editor(), slide));
  const auto elements = w.studio()->slide_elements();
  ASSERT_GE(elements.size(), 3u);
  const std::vector<std::uint64_t> picked = {elements[1], elements[2]};
  // The picks must be in place before the property edit, because undoing that edit is expected to
  // bring this selection back.
  ASSERT_TRUE(w.studio().select_elements_in_editor(w.editor(), picked));
  w.step();
  ASSERT_EQ(w.studio()->selected(), picked);
  // This is the one step of the host's own in this test, and the frame after it commits it before
  // the peer interferes.
  ASSERT_TRUE(w.studio()->props.set(Target::element(elements[1]), "x", PropValue::number(300)));
  w.step();
  // A collaborator removes the second picked element: not ours to undo.
  auto& ana = w.state().room->replicas.at("ana");
  const auto gone = local::position(ana.editor, "Right:", 0);
  ASSERT_TRUE(gone);
  // The range covers one block and its replacement is empty, so the block is deleted in the peer's
  // replica and reaches the host over the next frames.
  ana.editor.replace_blocks(gone->block, gone->block + 1, {});
  w.step();
  w.step();
  ASSERT_FALSE(local::position(w.editor(), "Right:", 0));
  // Moving to the first slide means the undo has to switch slides as well as restore the value.
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  w.step();
  auto undone = sync::undo(w.studio(), w.editor(), false);
  ASSERT_TRUE(undone && *undone && **undone) << (undone && !*undone ? undone->error().display() : "");
  // No value was stored for `x` before 300 was set, so undoing leaves the property absent and not
  // at some default.
  EXPECT_EQ(w.studio()->props.get(Target::element(elements[1]), "x"), std::nullopt);
  EXPECT_EQ(w.studio()->current, slide);
  EXPECT_EQ(w.studio()->selected(), std::vector<std::uint64_t>{elements[1]}) << "minus the deleted element";
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns");
  EXPECT_FALSE(local::position(w.editor(), "Right:", 0)) << "the collaborator's deletion stays";
}

TEST(SyncUndo, CancellingTheProjectSheetOnAReadOnlyDocumentIsRefused) {
  SyncWorld w;
  // The mark is the point in the history that cancelling goes back to; at 0 the transition edit
  // counts as made after it.
  const std::uint64_t mark = 0;
  ASSERT_TRUE(w.studio()->props.set(Target::deck(), "transition", PropValue::text("fade")));
  w.step();
  ASSERT_TRUE(w.state().project_history_state(mark).first) << "a deck-level step after the mark";
  w.studio()->props.set_write_access(WriteAccess::None);
  // The write access is checked before any step is taken back, which is why the transition still
  // reads "fade" after the error.
  auto refused = sync::cancel_project_history(w.studio(), w.editor(), mark);
  ASSERT_TRUE(refused);
  ASSERT_FALSE(*refused);
  EXPECT_EQ(refused->error().display(), "invalid collaboration document: This document is read-only");
  EXPECT_EQ(w.studio()->props.get(Target::deck(), "transition"), PropValue::text("fade"));
  // Writable again, cancelling takes the step back and leaves no redo.
  w.studio()->props.set_write_access(WriteAccess::All);
  auto cancelled = sync::cancel_project_history(w.studio(), w.editor(), mark);
  ASSERT_TRUE(cancelled && *cancelled) << (cancelled && !*cancelled ? cancelled->error().display() : "absent");
  EXPECT_EQ(w.studio()->props.get(Target::deck(), "transition"), std::nullopt);
  // Both flags are false: the cancelled step is gone from undo and, unlike after a plain undo, is
  // not offered as a redo.
  EXPECT_EQ(w.state().project_history_state(mark), (std::pair{false, false}));
  // With nothing left it succeeds on a read-only document too.
  w.studio()->props.set_write_access(WriteAccess::None);
  // Having nothing to cancel is settled before the read-only state matters, so closing an
  // untouched sheet does not raise an error.
  auto nothing = sync::cancel_project_history(w.studio(), w.editor(), mark);
  ASSERT_TRUE(nothing && *nothing);
}

TEST(SyncUndo, WithoutASyncEveryOperationIsAbsent) {
  SyncWorld w;
  // From here on `state()` must not be called, since it would dereference a null pointer.
  w.studio().sync.reset();
  EXPECT_FALSE(sync::undo(w.studio(), w.editor(), false).has_value());
  EXPECT_EQ(sync::cancel_project_history(w.studio(), w.editor(), 0).has_value(), false);
  EXPECT_EQ(sync::version(w.studio()), std::nullopt);
  EXPECT_EQ(sync::changes_since(w.studio(), w.editor(), std::nullopt).has_value(), false);
  const auto marker = sync::local_edits(w.studio(), w.editor());
  // With no mirror to name a peer, the marker falls back to its other alternative, `Revisions`.
  EXPECT_TRUE(std::holds_alternative<sync::LocalEdits::Revisions>(marker.value));
}

TEST(SyncUndo, ChangesSinceFlushesEvenWithoutAVersion) {
  SyncWorld w;
  // The version is taken before the typing, so the edit falls between it and the second call
  // below.
  const auto before = sync::version(w.studio());
  ASSERT_TRUE(before);
  w.type_at("Two columns", 11, "!");
  // No frame has run since the typing. The call flushes the edit first and then, lacking a version
  // to compare with, returns an empty value inside a success.
  const auto none = sync::changes_since(w.studio(), w.editor(), std::nullopt);
  ASSERT_TRUE(none && *none);
  EXPECT_EQ(**none, std::nullopt);
  EXPECT_EQ(w.state().commits, 1u) << "the pending edit was flushed";
  const auto some = sync::changes_since(w.studio(), w.editor(), before);
  ASSERT_TRUE(some && *some && **some);
  EXPECT_FALSE((***some).is_empty());
  const auto marker = sync::local_edits(w.studio(), w.editor());
  ASSERT_TRUE(std::holds_alternative<sync::LocalEdits::Peer>(marker.value));
  // With a sync present the marker names the mirror's own peer id, where the test without one gets
  // `Revisions`.
  EXPECT_EQ(std::get<sync::LocalEdits::Peer>(marker.value).peer, w.state().mirror.document().peer_id());
}

TEST(SyncStorage, AFirstSaveStoresLaneZeroOwnerAndNoDocument) {
  SyncWorld w;
  // Dropping the sync shows that saving creates one on demand; the later check of the binding's
  // replica relies on that.
  w.studio().sync.reset();
  const auto row = sync::storage_snapshot(w.editor(), w.studio());
  ASSERT_TRUE(row) << row.error();
  EXPECT_EQ(row->lane, 0u);
  EXPECT_EQ(row->role, "owner");
  EXPECT_EQ(row->cloud_document_id, "");
  EXPECT_EQ(row->replica_id, w.state().binding.replica.to_string());
  // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
  EXPECT_EQ(row->replica_id.size(), 36u);
  EXPECT_FALSE(row->snapshot.empty());
}

TEST(SyncStorage, LanesBelowTheLaneCountRestore) {
  SyncWorld w;
  auto row = sync::storage_snapshot(w.editor(), w.studio());
  ASSERT_TRUE(row);
  struct Case {
    std::uint32_t lane;
    bool restores;
  };
  // The two lanes sit on either side of the limit: 262,143 is the last one accepted and 262,144,
  // which is 2 to the power of 18, is the first refused.
  for (const Case c : {Case{262'143, true}, Case{262'144, false}}) {
    SCOPED_TRACE(c.lane);
    auto copy = *row;
    copy.lane = c.lane;
    // Restoring writes into the editor and properties it is given, so each case gets scratch
    // copies and the world's own stay as they were.
    auto editor = w.editor().scratch();
    auto props = w.studio()->props.scratch();
    auto restored = sync::restore_storage(copy, editor, props);
    ASSERT_EQ(restored.has_value(), c.restores);
    if (restored) {
      EXPECT_FALSE(restored->repaired);
      EXPECT_EQ(restored->sync.binding.lane, c.lane);
      EXPECT_TRUE(editor.journal_enabled());
    } else {
      EXPECT_EQ(restored.error(), "Invalid document replica lane");
    }
  }
  auto bad = *row;
  // The replica id is parsed as a UUID, and the parser's message, quoting the bad text, is
  // returned as the error.
  bad.replica_id = "not a replica";
  auto editor = w.editor().scratch();
  auto props = w.studio()->props.scratch();
  EXPECT_EQ(sync::restore_storage(bad, editor, props).error(), "invalid UUID `not a replica`");
}

TEST(SyncStorage, ASnapshotThatDiffersFromTheBlocksWins) {
  SyncWorld w;
  w.type_at("Two columns", 11, "!");
  // No frame runs between the typing and this call, yet the snapshot must hold the "!", so saving
  // flushes the pending edit.
  auto row = sync::storage_snapshot(w.editor(), w.studio());
  ASSERT_TRUE(row) << row.error();
  // The file's blocks say otherwise.
  auto editor = w.editor().scratch();
  const std::size_t at = w.block("Two columns!");
  auto changed = editor.blocks()[at];
  changed.text = "Three columns";
  // The scratch editor now says "Three columns" while the snapshot says "Two columns!". The
  // restore has to notice the difference, overwrite the block and report it through `repaired`.
  editor.replace_block(at, changed, std::size_t{0});
  auto props = w.studio()->props.scratch();
  auto restored = sync::restore_storage(*row, editor, props);
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_TRUE(restored->repaired);
  EXPECT_EQ(editor.blocks()[at].text, "Two columns!");
  EXPECT_FALSE(restored->sync.mirror.poisoned());
}

TEST(SyncStorage, DetachKeepsContentUnderANewReplica) {
  SyncWorld w;
  w.type_at("Two columns", 11, "!");
  w.step();
  auto& s = w.state();
  // The binding, the online state and the expired record are filled with non-default values, so
  // the checks after the detach show that each one was really reset.
  s.binding.document = "0c8d6a4e-5a34-4d3e-9b8f-0d7e6c5b4a39";
  s.binding.role = "editor";
  s.binding.lane = 5;
  s.online.emplace();
  s.expired_replica_record = sync::ExpiredReplica{common::Uuid::new_v4(), common::Uuid::new_v4()};
  const auto old = s.binding.replica;
  // The id is parsed before anything is changed, so a bad one leaves the old replica in place.
  EXPECT_FALSE(s.detach("not a replica", w.editor(), w.studio()->props));
  EXPECT_EQ(s.binding.replica, old) << "a refused replica changes nothing";
  const auto fresh = common::Uuid::new_v4();
  ASSERT_TRUE(s.detach(fresh.to_string(), w.editor(), w.studio()->props));
  EXPECT_EQ(s.binding.replica, fresh);
  EXPECT_EQ(s.binding.document, "");
  EXPECT_EQ(s.binding.role, "owner");
  EXPECT_EQ(s.binding.lane, 0u);
  EXPECT_FALSE(s.online);
  EXPECT_FALSE(s.expired_replica());
  // The peer id is derived from the replica id, so a new replica has to give the mirror's document
  // a new peer id too.
  EXPECT_EQ(s.mirror.document().peer_id(), tsr_sync::replica_peer_id(fresh));
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!");
  const auto row = sync::storage_snapshot(w.editor(), w.studio());
  ASSERT_TRUE(row);
  EXPECT_EQ(row->cloud_document_id, "");
  EXPECT_EQ(row->replica_id, fresh.to_string());
  // The undo scopes came along: the edit made before the detach still undoes.
  EXPECT_NE(w.state().dump().find("\nundo crdt · can undo 1 · can redo 0"), std::string::npos) << w.state().dump();
  EXPECT_EQ(w.state().history_state(sync::HistoryScope::Project), (sync::HistoryState{true, false, false}));
  // Offset 12 is the end of "Two columns!", so this adds a second step, made under the new
  // replica, on top of the one carried over.
  w.type_at("Two columns!", 12, "?");
  w.step();
  // The first undo removes the "?" typed after the detach and the second removes the "!" typed
  // before it, so the history crosses the change of replica.
  for (const char* want : {"Two columns!", "Two columns"}) {
    const auto undone = sync::undo(w.studio(), w.editor(), false);
    ASSERT_TRUE(undone && *undone && **undone) << want;
    EXPECT_EQ(w.text(w.block("Two columns")), want);
  }
  EXPECT_EQ(w.state().history_state(sync::HistoryScope::Project), (sync::HistoryState{false, true, false}));
  const auto redone = sync::undo(w.studio(), w.editor(), true);
  ASSERT_TRUE(redone && *redone && **redone);
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!");
}

// Commands through the dispatcher: each command's text and property edits
// are one step of the document's history, whatever stamps they carry.
struct CommandWorld : SyncWorld {
  // The base constructor has already run its first frame, so the command plugin joins a world
  // whose document and sync exist. The second element of the "Two columns" slide is then selected
  // for the commands to act on.
  CommandWorld() {
    app.add_plugins(tessarine::actions::CommandPlugin{});
    step();
    const std::size_t slide = studio()->deck.locate(block("Two columns")).slide;
    EXPECT_TRUE(studio().select_slide(editor(), slide));
    const auto elements = studio()->slide_elements();
    EXPECT_GE(elements.size(), 2u);
    // The expectation above does not stop the constructor, so this guard avoids reading past a
    // short list; `picked` then stays 0.
    if (elements.size() >= 2) picked = elements[1];
    const std::vector<std::uint64_t> ids = {picked};
    EXPECT_TRUE(studio().select_elements_in_editor(editor(), ids));
    step();
    // Counted before any command, this is the baseline that an undo has to return to.
    blocks = editor().blocks().size();
  }
  // Writes all the messages before the first step, so with `times` at 2 both commands run in the
  // same frame. Two frames then pass before the caller looks at the result.
  void command(tessarine::actions::Command::Kind kind, std::size_t times = 1) {
    for (std::size_t i = 0; i < times; ++i) world().write_message(tessarine::actions::Command(kind));
    step();
    step();
  }
  std::uint64_t picked = 0;
  std::size_t blocks = 0;
};

TEST(SyncCommands, ACommandsTextAndPropertyEditsUndoInOneStep) {
  using Kind = tessarine::actions::Command::Kind;
  CommandWorld w;
  // Selecting a slide and an element left no step behind, so whatever undo finds later comes from
  // the command.
  ASSERT_EQ(w.state().history_state(sync::HistoryScope::Project), sync::HistoryState{});
  w.command(Kind::Duplicate);
  ASSERT_EQ(w.studio()->status, "Duplicated the element");
  // The number of blocks one copy adds is measured and not assumed, so the test holds for an
  // element of any size.
  const std::size_t copy_blocks = w.editor().blocks().size() - w.blocks;
  ASSERT_GT(copy_blocks, 0u);
  // Duplicating moves the selection to the copy, which is how the test learns the new element's
  // id.
  const auto copies = w.studio()->selected();
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_NE(copies[0], w.picked);
  ASSERT_TRUE(w.studio()->props.get(Target::element(copies[0]), "x").has_value())
      << "the copy's offset is a property edit beside its text";
  EXPECT_NE(w.state().dump().find(" · last push user "), std::string::npos) << w.state().dump();
  EXPECT_EQ(w.studio()->props.journal_context(), tsr_model::props::JournalContext{})
      << "no context is left set after the run";

  w.command(Kind::Undo);
  EXPECT_EQ(w.editor().blocks().size(), w.blocks);
  // The block count covers the text and this covers the property. Both must be gone after one
  // undo, or the command was split into two steps.
  EXPECT_EQ(w.studio()->props.get(Target::element(copies[0]), "x"), std::nullopt);
  EXPECT_FALSE(w.state().history_state(sync::HistoryScope::Project).undo) << "one command, one step";
  w.command(Kind::Redo);
  EXPECT_EQ(w.editor().blocks().size(), w.blocks + copy_blocks);
  // The redo brings the copy back under the same element id, so the id saved before the undo still
  // finds its offset.
  EXPECT_TRUE(w.studio()->props.get(Target::element(copies[0]), "x").has_value());
}

TEST(SyncCommands, TwoCommandsOfOneFrameUndoInTwoSteps) {
  using Kind = tessarine::actions::Command::Kind;
  CommandWorld w;
  w.command(Kind::Duplicate, 2);
  // Two copies of the same element share the growth equally: 6 added blocks would make 3 for each.
  // The assertion on the total below catches an odd remainder.
  const std::size_t copy_blocks = (w.editor().blocks().size() - w.blocks) / 2;
  ASSERT_GT(copy_blocks, 0u);
  ASSERT_EQ(w.editor().blocks().size(), w.blocks + 2 * copy_blocks);
  w.command(Kind::Undo);
  EXPECT_EQ(w.editor().blocks().size(), w.blocks + copy_blocks);
  // One copy is gone and an undo is still on offer, so sharing a frame did not merge the two
  // commands.
  EXPECT_TRUE(w.state().history_state(sync::HistoryScope::Project).undo);
  w.command(Kind::Undo);
  EXPECT_EQ(w.editor().blocks().size(), w.blocks);
  EXPECT_FALSE(w.state().history_state(sync::HistoryScope::Project).undo);
}

TEST(SyncCommands, TypingAfterACommandIsAStepOfItsOwn) {
  using Kind = tessarine::actions::Command::Kind;
  CommandWorld w;
  w.command(Kind::Duplicate);
  const std::size_t duplicated = w.editor().blocks().size();
  ASSERT_GT(duplicated, w.blocks);
  // The typing follows the command closely, but it must not be folded into the command's step; the
  // undo below may remove only the "?".
  w.type_at("Two columns", 11, "?");
  w.step();
  w.command(Kind::Undo);
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns");
  EXPECT_EQ(w.editor().blocks().size(), duplicated) << "the command's step stays";
}

TEST(SyncFrame, ThePoisonedMirrorRebuildsOnlyAfterItsVersionChanges) {
  SyncWorld w;
  // The room first: hosting flushes, which a poisoned mirror refuses.
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  auto& s = w.state();
  s.mirror.mark_poisoned();
  // Recovery remembers the version at which showing the document failed. While the mirror's
  // version equals it, a rebuild is not tried again.
  s.recovery = sync::Recovery{s.mirror.document().version()};
  // Clearing the status first makes sure that the message read after the step was written by that
  // frame.
  w.studio()->set_status("", false);
  w.step();
  const std::string message =
      "Document history could not record an edit: collaboration mirror differs from the local blocks: the "
      "editor could not show the shared document, so it is read-only until it can";
  EXPECT_EQ(w.studio()->status, message);
  EXPECT_TRUE(w.studio()->status_error);
  EXPECT_TRUE(w.editor().is_read_only());
  // The same error on the next frame is not written again.
  w.studio()->set_status("", false);
  w.step();
  EXPECT_EQ(w.studio()->status, "");
  EXPECT_TRUE(w.state().mirror.poisoned()) << "no rebuild at the same version";
  // A new version (a peer's edit through the room) lets the rebuild run.
  ASSERT_TRUE(w.run(local::steps::PeerInsert{"ana", "Two columns", "!", 11}));
  w.step();
  w.step();
  EXPECT_FALSE(w.state().mirror.poisoned());
  EXPECT_FALSE(w.state().recovery);
  EXPECT_FALSE(w.editor().is_read_only());
  // Recovering also clears the remembered error.
  EXPECT_EQ(w.state().last_error, std::nullopt);
}

TEST(SyncRoom, StepErrorsAndLanes) {
  SyncWorld w;
  // Without a room both peer steps fail with the same hint, before any peer name is looked up.
  EXPECT_EQ(w.run(local::steps::Peer{"ana"}).error(), "start a sync room with {\"sync\":{\"serve\":true}}");
  EXPECT_EQ(w.run(local::steps::PeerCursor{"ana", "", 0}).error(),
            "start a sync room with {\"sync\":{\"serve\":true}}");
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  EXPECT_EQ(w.run(local::steps::Serve{}).error(), "this document is already in a collaboration room");
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  EXPECT_EQ(w.run(local::steps::Peer{"ana"}).error(), "a sync peer named \"ana\" already exists");
  ASSERT_TRUE(w.run(local::steps::Peer{"bo"}));
  auto& room = *w.state().room;
  // Peers get consecutive ids in the order they join, starting at 2, and `next_lane` stays one
  // past the last: 4 after "ana" and "bo".
  EXPECT_EQ(room.replicas.at("ana").mirror.document().peer_id(), 2u);
  EXPECT_EQ(room.replicas.at("bo").mirror.document().peer_id(), 3u);
  EXPECT_EQ(room.next_lane, 4u);
  // An unknown target name is reported even though the step carries no value to write.
  EXPECT_EQ(w.run(local::steps::PeerProp{"ana", "page", std::nullopt, "x", std::nullopt}).error(),
            "unknown property target \"page\"");
  EXPECT_EQ(w.run(local::steps::PeerInsert{"cy", "", "x", 0}).error(), "there is no sync peer named \"cy\"");
  EXPECT_EQ(w.run(local::steps::PeerInsert{"ana", "Nowhere", "x", 0}).error(),
            "no peer block starts with \"Nowhere\"");
  EXPECT_EQ(w.state().link_label(), "Live");
  // A shared document cannot host a room either.
  SyncWorld shared;
  // A document id in the binding is enough for the refusal, with no room or connection present.
  shared.state().binding.document = "0c8d6a4e-5a34-4d3e-9b8f-0d7e6c5b4a39";
  EXPECT_EQ(shared.run(local::steps::Serve{}).error(), "this document is already in a collaboration room");
}

TEST(SyncRoom, OfflineThePeersShareAndTheHostCatchesUpOnline) {
  SyncWorld w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  ASSERT_TRUE(w.run(local::steps::Peer{"bo"}));
  // This cuts the host off from the room, while the peers stay connected to one another.
  ASSERT_TRUE(w.run(local::steps::Offline{true}));
  w.step();
  EXPECT_EQ(w.state().link_label(), "Offline");
  ASSERT_TRUE(w.run(local::steps::PeerInsert{"ana", "Two columns", "!", 11}));
  // Offset 4 is the end of "Code", so the host's block becomes "Code here" while it is cut off.
  w.type_at("Code", 4, " here");
  w.step();
  w.step();
  auto& room = *w.state().room;
  // Looks the block up again on each call, since edits can move it, and returns "(none)" when it
  // is missing so that a comparison fails instead of reading an empty position.
  const auto bo_text = [&](std::string_view prefix) {
    auto at = local::position(room.replicas.at("bo").editor, prefix, 0);
    return at ? room.replicas.at("bo").editor.blocks()[at->block].text : std::string("(none)");
  };
  EXPECT_EQ(bo_text("Two columns"), "Two columns!") << "peer text reaches the other peers";
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns") << "but not the host";
  EXPECT_EQ(bo_text("Code"), "Code") << "nor the host's text the peers";
  // The dump still counts 3, the host and two peers, while `peers()` is empty: presence is hidden
  // offline but the replicas remain.
  EXPECT_TRUE(w.state().dump().find("\nsync local · offline\nsync peers 3 · you") != std::string::npos);
  EXPECT_TRUE(w.state().peers().empty());
  // Both sides hold an edit the other lacks, so the check has to fail here; this gives the success
  // after reconnecting its meaning.
  EXPECT_FALSE(room.check_converged(w.state().mirror));
  ASSERT_TRUE(w.run(local::steps::Offline{false}));
  w.step();
  w.step();
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!");
  EXPECT_EQ(bo_text("Code"), "Code here");
  const auto converged = w.state().room->check_converged(w.state().mirror);
  EXPECT_TRUE(converged) << converged.error();
}

TEST(SyncRoom, APeersCaretShowsInTheDumpAndItsPresence) {
  SyncWorld w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  // Offset 4 falls just before "columns", after "Two" and the space.
  ASSERT_TRUE(w.run(local::steps::PeerCursor{"ana", "Two columns", 4}));
  w.step();
  const std::size_t at = w.block("Two columns");
  // The count of 2 includes the host, which appears as "you"; `peers()` below leaves the host out
  // and returns one entry.
  const std::string line = "sync peers 2 · you · \"ana\" caret block " + std::to_string(at) + " offset 4";
  EXPECT_NE(w.state().dump().find("\nsync local · live\n" + line), std::string::npos) << w.state().dump();
  const auto peers = w.state().peers();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].name, "ana");
  EXPECT_EQ(peers[0].colour, 0);
  // The peer's slide is worked out from the block that holds its caret and is given as the slide's
  // key, not its index.
  EXPECT_EQ(peers[0].slide, w.studio()->deck.slides[w.studio()->deck.locate(at).slide].key);
  ASSERT_TRUE(peers[0].caret);
  EXPECT_EQ(peers[0].caret->block, at);
  // A peer property on the slide of its caret reaches the host.
  ASSERT_TRUE(w.run(local::steps::PeerProp{"ana", "slide", std::nullopt, "background", PropValue::text("#102030")}));
  w.step();
  EXPECT_EQ(w.studio()->props.get(Target::slide(*peers[0].slide), "background"), PropValue::text("#102030"));
}

TEST(SyncRoom, UndoNeverTakesBackAPeersEdit) {
  SyncWorld w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  ASSERT_TRUE(w.run(local::steps::Peer{"ana"}));
  ASSERT_TRUE(w.run(local::steps::PeerInsert{"ana", "Two columns", "!", 11}));
  w.step();
  ASSERT_EQ(w.text(w.block("Two columns")), "Two columns!");
  // Offset 12 is the end of the peer's "Two columns!", so the host's "?" sits in the same block,
  // right after the peer's character.
  w.type_at("Two columns!", 12, "?");
  w.step();
  ASSERT_EQ(w.text(w.block("Two columns")), "Two columns!?");
  auto undone = sync::undo(w.studio(), w.editor(), false);
  ASSERT_TRUE(undone && *undone && **undone);
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!");
  auto again = sync::undo(w.studio(), w.editor(), false);
  // The call succeeds but returns false: the peer's "!" is in the document's history yet is not a
  // step of the host.
  ASSERT_TRUE(again && *again);
  EXPECT_FALSE(**again) << "nothing of ours is left to undo";
  EXPECT_EQ(w.text(w.block("Two columns")), "Two columns!");
}

}  // namespace
