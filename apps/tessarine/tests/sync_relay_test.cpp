// Two worlds on the test relay, each with its document shared and the
// collaboration credentials inserted: the owner goes live once, the editor
// joins on the owner's content, edits travel both ways through
// `synchronize`, and a binding change marks only the saved document
// modified. The relay's endings (collaboration ended, replica expired), an
// over-large edit and a copy verified by another account each reach the
// status line once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/files.hpp"
#include "session_fixture.hpp"
#include "sync_world.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/layout.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync_ui/open.hpp"

namespace {

namespace sync = tessarine::sync;
using sync_test::SyncWorld;
namespace local = tessarine::sync::local;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::Member;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::Role;
using tsr_sync_ui::testing::uuid;
using tsr_sync_protocol::RejectCode;
using tsr_sync_protocol::ServerMsg;

const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
const Member kOwner{uuid("aaaaaaaa-0000-4000-8000-00000000000a"), "Ada", 2, Role::Owner};
const Member kEditor{uuid("bbbbbbbb-0000-4000-8000-00000000000b"), "Bo", 5, Role::Editor};

class SyncRelay : public tsr_sync_ui::testing::SessionTest {
 protected:
  std::vector<RelayAccount> accounts() override { return {{"t-owner-secret", kOwner}, {"b", kEditor}}; }

  void sign_in(SyncWorld& w, const Member& member, std::string ticket) {
    sync::Credentials credentials;
    credentials.account = member.user;
    credentials.cloud = signed_in(std::move(ticket));
    w.world().insert_resource(std::move(credentials));
  }
  // Frames of both worlds until pred holds; every status message is taken
  // off the line into `seen` ("Collaboration is live" also counts in
  // `live`), and catalogue changes are counted.
  bool until(std::initializer_list<SyncWorld*> worlds, const std::function<bool()>& pred) {
    return eventually([&] {
      for (SyncWorld* w : worlds) frame(*w);
      return pred();
    });
  }
  void frame(SyncWorld& w) {
    w.step();
    const std::string status = w.studio()->status;
    if (!status.empty()) {
      if (status == "Collaboration is live") ++live[&w];
      seen[&w].emplace_back(status, w.studio()->status_error);
      w.studio()->set_status("", false);
    }
    catalog_seen[&w].read(*w.world().messages<tsr_sync_ui::open::CatalogChanged>(),
                          [&](const tsr_sync_ui::open::CatalogChanged&) { ++catalog[&w]; });
  }
  // How often the message was shown, and whether every showing was an error.
  std::pair<int, bool> shown(SyncWorld& w, std::string_view message) {
    int n = 0;
    bool error = true;
    for (const auto& [text, is_error] : seen[&w]) {
      if (text != message) continue;
      ++n;
      error = error && is_error;
    }
    return {n, error};
  }
  // The owner's document, shared and live.
  void go_live(SyncWorld& a) {
    a.state().binding.document = kDocument.to_string();
    sign_in(a, kOwner, "t-owner-secret");
    ASSERT_TRUE(until({&a}, [&] { return a.state().online && a.state().online->status() == "live"; }))
        << a.studio()->status;
  }
  // The editor's copy of the owner's stored row under a replica of its own,
  // saved at a path, live.
  void join(SyncWorld& a, SyncWorld& b) {
    b.studio().media.path = "/nowhere/Shared.tessarine";
    auto row = sync::storage_snapshot(a.editor(), a.studio());
    ASSERT_TRUE(row) << row.error();
    row->replica_id = common::Uuid::new_v4().to_string();
    row->role = "editor";
    row->lane = 0;
    row->server_vv.reset();
    auto restored = sync::restore_storage(*row, b.editor(), b.studio()->props);
    ASSERT_TRUE(restored) << restored.error();
    b.studio().sync = std::make_unique<sync::Sync>(std::move(restored->sync));
    sign_in(b, kEditor, "b");
    ASSERT_TRUE(until({&a, &b}, [&] { return b.state().online && b.state().online->status() == "live"; }))
        << b.studio()->status;
  }
  std::map<SyncWorld*, int> live;
  std::map<SyncWorld*, std::vector<std::pair<std::string, bool>>> seen;
  std::map<SyncWorld*, ecs::MessageCursor<tsr_sync_ui::open::CatalogChanged>> catalog_seen;
  std::map<SyncWorld*, int> catalog;
};

constexpr auto kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kEnded = "Collaboration ended. This copy is now local.";
constexpr std::string_view kExpired =
    "The shared connection expired. Your edits are in this local copy. Open the shared link again to rejoin.";
constexpr std::string_view kTooLarge =
    "An edit is larger than the 1 MiB collaboration limit. It and your later edits stay in this copy and are not "
    "shared; collaborators\u2019 edits still arrive.";
constexpr std::string_view kOtherAccount =
    "This saved copy belongs to another account. Open the invite to get your own working copy.";
constexpr std::string_view kFlushError =
    "Document history could not record an edit: collaboration mirror differs from the local blocks: the editor "
    "could not show the shared document, so it is read-only until it can";

TEST_F(SyncRelay, TheOwnerGoesLiveOnceAndAnEditorJoinsOnItsContent) {
  SyncWorld a;
  a.state().binding.document = kDocument.to_string();
  sign_in(a, kOwner, "t-owner-secret");
  ASSERT_TRUE(until({&a}, [&] { return a.state().online && a.state().online->status() == "live"; }))
      << a.studio()->status;
  EXPECT_NE(a.state().binding.lane, 0u) << "the relay's lane";
  EXPECT_EQ(a.state().link_label(), "Live");
  EXPECT_FALSE(a.studio()->saved && a.studio()->saved->editor_revision == kNever)
      << "an unsaved document is not marked by the new binding";

  // The editor's copy: the owner's stored row under a replica of its own.
  SyncWorld b;
  b.studio().media.path = "/nowhere/Shared.tessarine";
  auto row = sync::storage_snapshot(a.editor(), a.studio());
  ASSERT_TRUE(row) << row.error();
  row->replica_id = common::Uuid::new_v4().to_string();
  row->role = "editor";
  row->lane = 0;
  row->server_vv.reset();
  auto restored = sync::restore_storage(*row, b.editor(), b.studio()->props);
  ASSERT_TRUE(restored) << restored.error();
  b.studio().sync = std::make_unique<sync::Sync>(std::move(restored->sync));
  sign_in(b, kEditor, "b");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.state().online && b.state().online->status() == "live"; }))
      << b.studio()->status;
  EXPECT_NE(b.state().binding.lane, a.state().binding.lane);
  ASSERT_TRUE(b.studio()->saved) << "the saved document's new binding marks it modified";
  EXPECT_EQ(b.studio()->saved->editor_revision, kNever);

  a.type_at("Two columns", 11, "!");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Two columns")) == "Two columns!"; }));
  b.type_at("Two columns!", 0, "Re: ");
  ASSERT_TRUE(until({&a, &b}, [&] {
    return tessarine::sync::local::position(a.editor(), "Re: Two columns!", 0).has_value();
  }));
  // Each went live exactly once.
  EXPECT_EQ(live[&a], 1);
  EXPECT_EQ(live[&b], 1);
  EXPECT_NE(a.state().dump().find("\nsync shared · doc " + kDocument.to_string()), std::string::npos)
      << a.state().dump();
  // The owner's undo takes back only its own edit.
  auto undone = sync::undo(a.studio(), a.editor(), false);
  ASSERT_TRUE(undone && *undone && **undone);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Re: Two columns")) == "Re: Two columns"; }));
}

TEST_F(SyncRelay, AnEndedCollaborationLeavesALocalCopyUnderANewReplica) {
  SyncWorld a;
  a.studio().media.path = "/nowhere/Owned.tessarine";
  go_live(a);
  a.type_at("Two columns", 11, "!");
  ASSERT_TRUE(until({&a}, [&] { return relay_->stats().updates > 0; }));
  a.studio()->saved = tsr_document_session::SavedMarker{a.editor().revision(), a.studio()->props.revision()};
  ASSERT_FALSE(a.studio().dirty(a.editor().revision()));
  const auto replica = a.state().binding.replica;
  const std::size_t blocks = a.editor().blocks().size();
  relay_->push_rejected(kDocument, RejectCode::Ended, "The owner stopped sharing.");
  ASSERT_TRUE(until({&a}, [&] { return !a.state().is_shared(); })) << a.studio()->status;
  // A few more frames: nothing repeats.
  for (int i = 0; i < 5; ++i) frame(a);
  EXPECT_EQ(shown(a, kEnded), std::make_pair(1, false));
  EXPECT_EQ(catalog[&a], 1);
  const auto& binding = a.state().binding;
  EXPECT_NE(binding.replica, replica);
  EXPECT_EQ(binding.role, "owner");
  EXPECT_EQ(binding.lane, 0u);
  EXPECT_FALSE(binding.server_version);
  EXPECT_FALSE(a.state().online);
  EXPECT_FALSE(a.state().link_label());
  EXPECT_FALSE(a.state().expired_replica());
  EXPECT_EQ(a.editor().blocks().size(), blocks);
  EXPECT_EQ(a.text(a.block("Two columns")), "Two columns!") << "the content stays";
  EXPECT_FALSE(a.editor().is_read_only());
  ASSERT_TRUE(a.studio()->saved);
  EXPECT_EQ(a.studio()->saved->editor_revision, kNever) << "the next save writes the local row";
  EXPECT_TRUE(a.studio().dirty(a.editor().revision()));
  // The local copy goes on taking edits.
  a.type_at("Two columns!", 12, "?");
  frame(a);
  EXPECT_EQ(a.text(a.block("Two columns")), "Two columns!?");
  EXPECT_EQ(a.state().dump().find("sync mirror error"), std::string::npos) << a.state().dump();
  // Undo takes back the last edits, the one made while shared included.
  for (const char* want : {"Two columns!", "Two columns"}) {
    const auto undone = sync::undo(a.studio(), a.editor(), false);
    ASSERT_TRUE(undone && *undone && **undone) << want;
    EXPECT_EQ(a.text(a.block("Two columns")), want);
  }
}

TEST_F(SyncRelay, AnExpiredReplicaIsRecordedAndTheCopyGoesLocal) {
  SyncWorld a;
  go_live(a);
  const auto replica = a.state().binding.replica;
  relay_->push_rejected(kDocument, RejectCode::ReplicaExpired, "This replica expired.");
  ASSERT_TRUE(until({&a}, [&] { return !a.state().is_shared(); })) << a.studio()->status;
  for (int i = 0; i < 5; ++i) frame(a);
  EXPECT_EQ(shown(a, kExpired), std::make_pair(1, true));
  EXPECT_EQ(catalog[&a], 0) << "only an ended collaboration changes the catalogue";
  EXPECT_EQ(a.state().expired_replica(), (sync::ExpiredReplica{kDocument, replica}));
  EXPECT_NE(a.state().binding.replica, replica);
  EXPECT_EQ(a.state().binding.role, "owner");
  EXPECT_FALSE(a.state().online);
  EXPECT_FALSE(a.editor().is_read_only()) << "the local copy takes edits again";
  EXPECT_FALSE(a.studio()->saved && a.studio()->saved->editor_revision == kNever)
      << "an unsaved document is not marked";
}

TEST_F(SyncRelay, AnOverLargeEditIsReportedOnceAndRemoteEditsStillArrive) {
  SyncWorld a;
  SyncWorld b;
  go_live(a);
  join(a, b);
  seen.clear();
  auto& store = a.studio()->props;
  const auto* current = a.studio()->current_slide();
  ASSERT_TRUE(current);
  ASSERT_TRUE(store.set(tsr_model::props::Target::slide(current->key), "notes",
                        tsr_model::props::PropValue::text(std::string(1'048'577, 'z'))));
  ASSERT_TRUE(until({&a}, [&] { return a.state().online->update_too_large(); }));
  for (int i = 0; i < 5; ++i) frame(a);
  EXPECT_EQ(shown(a, kTooLarge), std::make_pair(1, true));
  EXPECT_EQ(a.state().link_label(), "Edits not shared");
  EXPECT_TRUE(a.state().dump().starts_with("sync mirror ok")) << "not a flush error";
  b.type_at("Two columns", 0, "Re: ");
  ASSERT_TRUE(until({&a, &b}, [&] { return local::position(a.editor(), "Re: Two columns", 0).has_value(); }));
  EXPECT_EQ(shown(a, kTooLarge).first, 1);
}

TEST_F(SyncRelay, ACopyVerifiedByAnotherAccountStaysReadOnly) {
  SyncWorld a;
  a.state().binding.document = kDocument.to_string();
  a.state().load_replica_account(kOwner.user);
  ASSERT_EQ(a.state().replica_account(), kOwner.user);
  sign_in(a, kEditor, "b");
  for (int i = 0; i < 5; ++i) frame(a);
  EXPECT_EQ(shown(a, kOtherAccount), std::make_pair(1, true));
  EXPECT_TRUE(a.editor().is_read_only());
  EXPECT_EQ(a.studio()->props.write_access(), tsr_model::props::WriteAccess::None);
  EXPECT_FALSE(a.state().can_edit_content());
  // Typing does not reach the document.
  const std::string before = a.text(a.block("Two columns"));
  a.type_at("Two columns", 0, "x");
  frame(a);
  EXPECT_EQ(a.text(a.block("Two columns")), before);
  EXPECT_EQ(relay_->connections(kDocument), 0u) << "a denied copy does not connect";
}

TEST_F(SyncRelay, ARoleChangeMarksOnlyASavedDocumentModified) {
  SyncWorld a;  // unsaved
  SyncWorld b;  // saved at a path
  go_live(a);
  join(a, b);
  // Saved now: a few frames without a change leave it saved.
  b.studio()->saved = tsr_document_session::SavedMarker{b.editor().revision(), b.studio()->props.revision()};
  for (int i = 0; i < 3; ++i) {
    frame(a);
    frame(b);
  }
  ASSERT_FALSE(b.studio().dirty(b.editor().revision())) << "no change, no mark";
  relay_->push_members(kDocument, {kOwner, {kEditor.user, "Bo", 5, Role::Commenter}}, Role::Commenter);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.state().binding.role == "commenter"; })) << b.studio()->status;
  frame(a);
  EXPECT_TRUE(b.editor().is_read_only());
  EXPECT_TRUE(b.studio().dirty(b.editor().revision())) << "the next save writes the new role";
  for (int i = 0; i < 3; ++i) frame(b);
  EXPECT_TRUE(b.studio().dirty(b.editor().revision())) << "and it stays marked";
  EXPECT_FALSE(a.studio().dirty(a.editor().revision())) << "an unsaved document is not marked";
}

TEST_F(SyncRelay, AFlushErrorIsShownOnceAndARemoteEditLetsTheMirrorRebuild) {
  SyncWorld a;
  SyncWorld b;
  go_live(a);
  join(a, b);
  seen.clear();
  // The editor refused what the mirror holds, and no rebuild is due at this
  // version: every frame's flush fails the same way.
  auto& s = b.state();
  s.mirror.mark_poisoned();
  s.recovery = sync::Recovery{s.mirror.document().version()};
  for (int i = 0; i < 3; ++i) frame(b);
  EXPECT_EQ(shown(b, kFlushError), std::make_pair(1, true));
  EXPECT_TRUE(b.editor().is_read_only());
  EXPECT_TRUE(s.mirror.poisoned()) << "no rebuild at the same version";
  EXPECT_EQ(s.online->status(), "live") << "the relay step goes on";
  // The owner's edit comes through the relay, moves the version, and the
  // rebuild then succeeds: the editor shows it and takes edits again.
  a.type_at("Two columns", 11, "!");
  ASSERT_TRUE(until({&a, &b}, [&] { return !s.mirror.poisoned() && !b.editor().is_read_only(); }))
      << b.studio()->status;
  EXPECT_EQ(b.text(b.block("Two columns")), "Two columns!");
  EXPECT_FALSE(s.recovery);
  EXPECT_EQ(s.last_error, std::nullopt);
  EXPECT_EQ(shown(b, kFlushError).first, 1);
  b.type_at("Two columns!", 0, "Re: ");
  ASSERT_TRUE(until({&a, &b}, [&] { return local::position(a.editor(), "Re: Two columns!", 0).has_value(); }));
}

// The relay cannot hand an expiry to a session whose cloud id does not
// parse (the session refuses such an id before it reads the socket), so
// the expiry is put on the live session as its rejection would, and the
// id then spoilt: the copy is not detached and says why.
TEST_F(SyncRelay, AnExpiryUnderACloudIdThatIsNotAUuidKeepsTheBinding) {
  SyncWorld a;
  go_live(a);
  seen.clear();
  auto& s = a.state();
  const auto replica = s.binding.replica;
  s.online->reject(static_cast<std::uint8_t>(RejectCode::ReplicaExpired), s.binding, a.editor(), a.studio()->props);
  ASSERT_TRUE(s.online->replica_expired());
  s.binding.document = "not-a-document";
  frame(a);
  const std::string message =
      std::string(tsr_sync_ui::online::kInvalidDocument) + ": invalid UUID `not-a-document`";
  EXPECT_EQ(shown(a, message), std::make_pair(1, true));
  EXPECT_EQ(shown(a, kExpired).first, 0);
  EXPECT_EQ(s.binding.replica, replica) << "not detached";
  EXPECT_EQ(s.binding.document, "not-a-document");
  EXPECT_FALSE(s.expired_replica());
  EXPECT_TRUE(s.online);
  EXPECT_EQ(catalog[&a], 0);
}

// A save takes the relay's version as its checkpoint when the copy equals
// it and confirms it once written; an edit saved before the relay stored
// it leaves a checkpoint owed, which autosave writes on its schedule
// though nothing else is unsaved, and the relay hears of each.
TEST_F(SyncRelay, ASaveConfirmsTheRelayVersionAndAutosaveWritesAnOwedCheckpoint) {
  namespace fs = std::filesystem;
  namespace document = tessarine::document;
  using namespace std::chrono_literals;
  const fs::path dir = fs::temp_directory_path() / ("tsr-sync-relay-" + files::random_alnum(10));
  fs::create_directories(dir / "run");
  fs::permissions(dir / "run", fs::perms::owner_all);
  // Settings and the private folder of the scratch folder, put back after.
  struct Scratch {
    fs::path dir;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    void set(const char* name, const fs::path& value) {
      const char* old = std::getenv(name);
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      setenv(name, value.c_str(), 1);
    }
    ~Scratch() {
      for (const auto& [name, old] : saved) {
        if (old) {
          setenv(name, old->c_str(), 1);
        } else {
          unsetenv(name);
        }
      }
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } scratch{dir, {}};
  scratch.set("TESSARINE_SETTINGS", dir / "config" / "settings.json");
  scratch.set("XDG_RUNTIME_DIR", dir / "run");
  {
    std::lock_guard lock(route_->mutex);
    route_->checkpoints = true;
  }

  SyncWorld a;
  go_live(a);
  auto& s = a.state();
  ASSERT_TRUE(s.online->checkpoints());
  ASSERT_TRUE(until({&a}, [&] { return s.needs_checkpoint_save(); })) << "the relay stores the first upload";

  document::Files files;
  files.scripted = true;
  files.autosave_in_scripted_runs = true;
  document::DocumentFiles jobs;
  document::WindowFiles window_files;
  tessarine::layout::Chrome chrome;
  std::vector<document::OpenDocument> open;
  const auto ctx = [&] {
    return document::Ctx{open,       {},          std::nullopt, a.document, files,   jobs, window_files,
                         a.editor(), a.studio(), &chrome,       nullptr,    [] {}, true, false};
  };
  const fs::path target = dir / "Shared.tessarine";
  ctx().save_native(target, false, std::nullopt, false);
  ASSERT_EQ(a.studio()->status, "Saved " + target.string());
  ASSERT_TRUE(s.binding.checkpoint) << "the save confirmed the version it wrote";
  EXPECT_EQ(*s.binding.checkpoint, s.mirror.document().version());
  EXPECT_FALSE(s.needs_checkpoint_save());
  ASSERT_TRUE(until({&a}, [&] { return relay_->stats().checkpoints >= 1; }));

  // Saved before the relay has stored the edit: no checkpoint yet.
  a.type_at("Two columns", 11, "!");
  frame(a);
  const auto confirmed = *s.binding.checkpoint;
  ctx().save(std::nullopt);
  ASSERT_EQ(a.studio()->status, "Saved " + target.string());
  EXPECT_EQ(s.binding.checkpoint, confirmed);
  ASSERT_FALSE(a.studio().dirty(a.editor().revision()));
  ASSERT_TRUE(until({&a}, [&] { return s.needs_checkpoint_save(); }));
  EXPECT_FALSE(a.studio().dirty(a.editor().revision())) << "only the checkpoint is owed";

  a.studio()->set_status("", false);
  const auto t0 = document::Instant{} + 100s;
  EXPECT_EQ(ctx().autosave(t0), t0 + 1500ms);
  EXPECT_FALSE(ctx().autosave(t0 + 1500ms)) << "it saved";
  EXPECT_EQ(a.studio()->status, "") << "quietly";
  ASSERT_TRUE(s.binding.checkpoint);
  EXPECT_EQ(*s.binding.checkpoint, s.mirror.document().version());
  EXPECT_FALSE(s.needs_checkpoint_save());
  EXPECT_FALSE(ctx().autosave(t0 + 20s)) << "nothing more is owed";
  ASSERT_TRUE(until({&a}, [&] { return relay_->stats().checkpoints >= 2; }));
}

}  // namespace
