// Two worlds on the test relay, each with its document shared and the
// collaboration credentials inserted: the owner goes live once, the editor
// joins on the owner's content, edits travel both ways through
// `synchronize`, and a binding change marks only the saved document
// modified. The relay's endings (collaboration ended, replica expired), an
// over-large edit and a copy verified by another account each reach the
// status line once. The presence overlay: the participants menu and the
// avatars of two live members, and a bare replica's selection and pointer
// drawn over a slide laid out by hand: one account in two windows, a slide
// deleted under a collaborator and a long name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/transform.hpp"
#include "files/files.hpp"
#include "replica.hpp"
#include "relay_worlds.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/overlay.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_model/deck_edits.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

namespace sync = tessarine::sync;
using sync_test::kEditor;
using sync_test::kOwner;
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

class SyncRelay : public sync_test::RelayWorlds {
 protected:
  std::vector<RelayAccount> accounts() override { return {{"t-owner-secret", kOwner}, {"b", kEditor}}; }

  // Every status message is taken off the line into `seen` ("Collaboration
  // is live" also counts in `live`), and catalogue changes are counted.
  void frame(SyncWorld& w) override {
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
  void go_live(SyncWorld& a) { RelayWorlds::go_live(a, kDocument, "t-owner-secret"); }
  // The editor's copy of the owner's stored row under a replica of its own,
  // saved at a path, live.
  void join(SyncWorld& a, SyncWorld& b) {
    b.studio().media.path = "/nowhere/Shared.tessarine";
    join_live(a, b, kEditor, "b", "editor");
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
  go_live(a);
  EXPECT_NE(a.state().binding.lane, 0u) << "the relay's lane";
  EXPECT_EQ(a.state().link_label(), "Live");
  EXPECT_FALSE(a.studio()->saved && a.studio()->saved->editor_revision == kNever)
      << "an unsaved document is not marked by the new binding";

  // The editor's copy: the owner's stored row under a replica of its own.
  SyncWorld b;
  join(a, b);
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
  relay_->push_members(kDocument, {kOwner, {kEditor.user, "Bo", 5, Role::Commenter}});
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

// --- The presence overlay on the relay

namespace overlay = tessarine::sync::overlay;
namespace popover = tsr_design::popover;

const Member kCommenter{uuid("cccccccc-0000-4000-8000-00000000000c"), "Cy", 3, Role::Commenter};

// The collaborate button's slot and the menus it opens, as the toolbar builds them.
struct Chrome {
  explicit Chrome(SyncWorld& w) : w(w) {
    w.app.add_plugins(overlay::OverlayPlugin{});
    button = w.world().spawn(ui::Node{});
    w.world().insert(button, tsr_design::tooltip::Tooltip::new_("Collaborate on this document"));
    const ecs::Entity slot = w.world().spawn(ui::Node{});
    w.world().set_parent(slot, button);
    const ecs::Entity icon = w.world().spawn(ui::Node{});
    w.world().set_parent(icon, slot);
    w.world().insert(slot, overlay::AvatarSlot{button, icon});
  }
  // Tooltips and circle texts in stack order.
  std::vector<std::pair<std::string, std::string>> avatars() {
    std::vector<std::tuple<std::size_t, std::string, std::string>> got;
    for (const auto& [e, p, t] :
         w.world().query<ecs::Entity, const overlay::AvatarPosition, const tsr_design::tooltip::Tooltip>()) {
      std::string label;
      if (const auto* children = w.world().get<ecs::Children>(e))
        for (ecs::Entity c : children->entities)
          if (const auto* text = w.world().get<ui::Text>(c)) label = text->text;
      got.emplace_back(p.index, t.label, label);
    }
    std::sort(got.begin(), got.end());
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [i, tip, label] : got) out.emplace_back(tip, label);
    return out;
  }
  std::vector<popover::MenuItem> menu() {
    w.world().write_message(overlay::OpenParticipants{});
    w.step();
    std::vector<popover::OpenMenu> menus;
    cursor.read(*w.world().messages<popover::OpenMenu>(), [&](const popover::OpenMenu& m) { menus.push_back(m); });
    EXPECT_EQ(menus.size(), 1u);
    return menus.empty() ? std::vector<popover::MenuItem>{} : menus.front().items;
  }
  SyncWorld& w;
  ecs::Entity button;
  ecs::MessageCursor<popover::OpenMenu> cursor;
};

std::vector<std::string> labels(const std::vector<popover::MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.is_separator() ? "-" : item.label);
  return out;
}

class OverlayRelay : public SyncRelay {
 protected:
  std::vector<RelayAccount> accounts() override {
    return {{"t-owner-secret", kOwner}, {"b", kEditor}, {"c", kCommenter}};
  }
};

TEST_F(OverlayRelay, TheMenuPutsYouFirstOnceAndOnlyTheOwnerRemoves) {
  SyncWorld a;
  SyncWorld b;
  Chrome ca(a), cb(b);
  go_live(a);
  join(a, b);
  ASSERT_TRUE(until({&a, &b}, [&] { return a.state().peers().size() == 1 && b.state().peers().size() == 1; }));

  const auto rows = ca.menu();
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Start Group Chat", "-", "Ada (you)", "Bo", "Cy", "-",
                                                     "Manage Invites"}));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_FALSE(rows[0].disabled) << "a shared document has a group chat";
  EXPECT_TRUE(rows[2].disabled);
  EXPECT_TRUE(rows[2].children.empty());
  EXPECT_EQ(rows[3].shortcut, "slide 1 \u00b7 editing");
  EXPECT_EQ(rows[4].shortcut, "offline");
  EXPECT_EQ(labels(rows[3].children),
            (std::vector<std::string>{"See Bo\u2019s current slide", "Remove Bo", "Message Bo"}));
  EXPECT_FALSE(rows[3].children[0].disabled);
  EXPECT_TRUE(rows[3].children[1].destructive);
  EXPECT_FALSE(rows[3].children[2].disabled);
  EXPECT_EQ(labels(rows[4].children),
            (std::vector<std::string>{"See Cy\u2019s current slide", "Remove Cy", "Message Cy"}));
  EXPECT_TRUE(rows[4].children[0].disabled) << "offline: no slide to see";
  EXPECT_FALSE(rows[6].disabled);

  // The editor sees herself first and may remove nobody.
  const auto theirs = cb.menu();
  EXPECT_EQ(labels(theirs), (std::vector<std::string>{"Start Group Chat", "-", "Bo (you)", "Ada", "Cy", "-",
                                                       "Manage Invites"}));
  for (const auto& row : theirs)
    for (const auto& sub : row.children) EXPECT_FALSE(sub.label.starts_with("Remove")) << sub.label;
}

TEST_F(OverlayRelay, AvatarsPutPeopleFirstThenTheirWorkingAgents) {
  SyncWorld a;
  SyncWorld b;
  Chrome ca(a), cb(b);
  go_live(a);
  join(a, b);
  (*a.world().resource_mut<sync::Credentials>())->agent_active.insert(a.studio()->id);
  (*b.world().resource_mut<sync::Credentials>())->agent_active.insert(b.studio()->id);
  const auto want = std::vector<std::pair<std::string, std::string>>{
      {"Ada \u00b7 slide 1 \u00b7 editing", "A"},
      {"Bo \u00b7 slide 1 \u00b7 editing", "B"},
      {"Ada\u2019s agent \u00b7 slide 1 \u00b7 working", "\u2726"},
      {"Bo\u2019s agent \u00b7 slide 1 \u00b7 working", "\u2726"}};
  ASSERT_TRUE(until({&a, &b}, [&] { return ca.avatars() == want; })) << ::testing::PrintToString(ca.avatars());
  std::size_t stacks = 0;
  for (const auto& [s, n] : a.world().query<const overlay::AvatarStack, const ui::Node>()) {
    ++stacks;
    EXPECT_EQ(s.count, 4u);
    EXPECT_EQ(n.width.value, 3 * 22.5f + 30);
  }
  EXPECT_EQ(stacks, 1u);
  // The editor's own avatar comes first in her window, and nobody shows twice.
  ASSERT_TRUE(until({&a, &b}, [&] { return cb.avatars().size() == 4; }));
  const auto theirs = cb.avatars();
  EXPECT_EQ(theirs[0].first, "Bo \u00b7 slide 1 \u00b7 editing");
  EXPECT_EQ(theirs[1].first, "Ada \u00b7 slide 1 \u00b7 editing");
}

// A 30-character name.
const Member kLong{uuid("dddddddd-0000-4000-8000-00000000000d"),
                   "Marie-H\u00e9l\u00e8ne \u00c5kesson-Br\u00f8nstedt", 4, Role::Editor};

// A collaborator's presence from a bare replica on the relay, drawn over a
// converted slide the test lays out by hand (scale 0.5).
class StageRelay : public OverlayRelay {
 protected:
  std::vector<RelayAccount> accounts() override {
    auto out = OverlayRelay::accounts();
    out.push_back({"l", kLong});
    return out;
  }
  void SetUp() override {
    OverlayRelay::SetUp();
    a_.emplace();
    chrome_.emplace(*a_);
    go_live(*a_);
    SyncWorld& a = *a_;
    key_ = a.studio()->deck.slides.at(3).key;
    other_ = a.studio()->deck.slides.at(1).key;
    tessarine::engine::Engine engine;
    tsr_deck::SlideMap map;
    map.slide = key_;
    for (std::uint64_t i = 0; i < 40; ++i) {
      tsr_deck::ElementMap element;
      element.id = 100 + i;
      element.frame = deck_model::Transform2d::rect(100, 200, 400, 300);
      map.elements.push_back(element);
    }
    tsr_deck::ElementMap flat;
    flat.id = 99;
    flat.frame = deck_model::Transform2d::rect(10, 10, 0, 0);
    map.elements.push_back(flat);
    engine.current_slide.emplace(deck_model::Slide{}, std::move(map));
    engine.converted = tessarine::engine::ConversionKey{key_, 3, 0, 0, 0, a.studio()->id.value, 0};
    a.world().insert_resource(std::move(engine));
    tessarine::stage::Stage stage;
    stage.scale = 0.5f;
    a.world().insert_resource(std::move(stage));
    preview_ = a.world().spawn(ui::Node{});
    a.world().insert(preview_, tessarine::engine::PreviewSlide{});
    // The relay connection asks for its own wake-ups on the steady clock;
    // the deadline clock starts at its epoch, so the overlay's wake-ups are
    // always the earliest ones, however long the machine has been up.
    clock_ = std::make_shared<ecs::ManualClock>(ecs::Instant{});
    a.world().insert_resource(tsr_ui_schedule::DeadlineClock{clock_});

    b_.emplace(tsr_sync_ui::testing::Replica::shared(kDocument.to_string(), "editor", replica_clock_, ""));
    auto snapshot = a.state().mirror.snapshot();
    ASSERT_TRUE(snapshot);
    auto made = tsr_sync::Mirror::from_snapshot(*snapshot, tsr_sync::replica_peer_id(b_->binding.replica));
    ASSERT_TRUE(made);
    b_->mirror.emplace(std::move(*made));
    ASSERT_TRUE(b_->m().rebuild_into(b_->editor, b_->store));
    cloud_ = signed_in("b");
  }
  void TearDown() override {
    windows_.clear();
    b_.reset();
    chrome_.reset();
    a_.reset();
    OverlayRelay::TearDown();
  }
  // Publishes the state and steps both until A's peer shows it.
  bool publish(const tsr_sync::presence::State& state) {
    b_->presence = state;
    replica_clock_.advance(std::chrono::milliseconds(60));
    return eventually([&] {
      b_->step(*cloud_);
      a_->step();
      const auto peers = a_->state().peers();
      return peers.size() == 1 && peers[0].slide == state.slide && peers[0].elements == state.elements &&
             peers[0].pointer == state.pointer;
    });
  }
  // 1 px lines in the overlay over the slide.
  std::size_t edges() {
    const auto over_slide = [&](ecs::Entity e) {
      const auto* up = a_->world().get<ecs::ChildOf>(e);
      const auto* root = up ? a_->world().get<ecs::ChildOf>(up->parent) : nullptr;
      return root && root->parent == preview_;
    };
    std::size_t n = 0;
    for (const auto& [e, bg, node] :
         a_->world().query<ecs::Entity, const ui::BackgroundColor, const ui::Node>())
      if (node.height.value == 1 && over_slide(e)) ++n;
    return n;
  }
  std::vector<std::pair<std::string, float>> pointers() {
    std::vector<std::pair<std::string, float>> out;
    for (const auto& [t, node] : a_->world().query<const ui::Text, const ui::Node>())
      if (t.text.starts_with("\u25e4 ")) out.emplace_back(t.text, node.left.value);
    return out;
  }
  // Another bare replica of A's document, signed in with the ticket.
  struct Window {
    tsr_sync_ui::testing::Replica replica;
    tsr_cloud_client::cloud::Cloud cloud;
  };
  Window& open_window(std::string ticket) {
    auto r =
        tsr_sync_ui::testing::Replica::shared(kDocument.to_string(), "editor", replica_clock_, "");
    auto snapshot = a_->state().mirror.snapshot();
    EXPECT_TRUE(snapshot);
    auto made =
        tsr_sync::Mirror::from_snapshot(*snapshot, tsr_sync::replica_peer_id(r.binding.replica));
    EXPECT_TRUE(made);
    r.mirror.emplace(std::move(*made));
    EXPECT_TRUE(r.m().rebuild_into(r.editor, r.store));
    windows_.push_back(
        std::make_unique<Window>(Window{std::move(r), signed_in(std::move(ticket))}));
    return *windows_.back();
  }
  // Steps every replica and A until A's peers pass.
  bool settle(const std::function<bool(const std::vector<tsr_sync::presence::Peer>&)>& pred) {
    replica_clock_.advance(std::chrono::milliseconds(60));
    return eventually([&] {
      b_->step(*cloud_);
      for (auto& w : windows_) w->replica.step(w->cloud);
      a_->step();
      return pred(a_->state().peers());
    });
  }
  // The tooltip of the first avatar whose tooltip starts with the name.
  std::string tip(std::string_view name) {
    for (const auto& [tooltip, label] : chrome_->avatars())
      if (tooltip.starts_with(std::string(name) + " ")) return tooltip;
    return "<none>";
  }
  // The participants menu's row with the label.
  popover::MenuItem row(std::string_view label) {
    for (const auto& item : chrome_->menu())
      if (item.label == label) return item;
    ADD_FAILURE() << "no row " << label;
    return {};
  }
  std::optional<SyncWorld> a_;
  std::optional<Chrome> chrome_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::optional<tsr_sync_ui::testing::Replica> b_;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud_;
  tsr_sync_ui::testing::ManualClock replica_clock_;
  std::shared_ptr<ecs::ManualClock> clock_;
  std::uint64_t key_ = 0, other_ = 0;
  ecs::Entity preview_;
};

TEST_F(StageRelay, SelectionsDrawOnTheirSlideOnlyAndAtMost32) {
  tsr_sync::presence::State state;
  state.slide = other_;
  state.elements = {100, 101};
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(edges(), 0u) << "another slide's selection";

  state.slide = key_;
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(edges(), 8u);
  // The top edge of (100, 200, 400, 300) at scale 0.5.
  bool top = false;
  for (const auto& [bg, node] : a_->world().query<const ui::BackgroundColor, const ui::Node>())
    if (node.height.value == 1 && node.width.value == 200 && node.left.value == 50 && node.top.value == 99.5f) top = true;
  EXPECT_TRUE(top);

  // A zero-size element and an id the slide lacks draw nothing.
  state.elements = {99, 7};
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(edges(), 0u);

  state.elements.clear();
  for (std::uint64_t i = 0; i < 40; ++i) state.elements.push_back(100 + i);
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(edges(), 4u * 32);

  // Presenting hides the overlay.
  a_->world().insert_resource(tessarine::engine::Presenting{});
  a_->step();
  EXPECT_EQ(edges(), 0u);

  // So does a saved version on the stage.
  (void)a_->world().remove_resource<tessarine::engine::Presenting>();
  ASSERT_TRUE(publish(state));
  ASSERT_EQ(edges(), 4u * 32);
  auto& studio = a_->studio();
  auto snapshot = studio.sync->mirror.shallow_snapshot();
  ASSERT_TRUE(snapshot);
  auto mirror = tsr_sync::Mirror::from_snapshot(*snapshot, std::nullopt);
  ASSERT_TRUE(mirror);
  tessarine::sync::history::Version version;
  version.frontiers = tessarine::sync::history::frontier_token(mirror->document().frontiers());
  auto preview = tessarine::sync::history::Preview::create(version, *snapshot, std::move(*mirror), {}, studio);
  ASSERT_TRUE(preview) << preview.error();
  tessarine::sync::history::History browsed;
  browsed.target = studio->id;
  browsed.preview = std::move(*preview);
  a_->world().insert_resource(std::move(browsed));
  a_->step();
  EXPECT_EQ(edges(), 0u);
}

TEST_F(StageRelay, PointersStayInsideTheSlideAndGlide) {
  tsr_sync::presence::State state;
  state.slide = key_;
  const std::pair<std::array<float, 2>, bool> cases[] = {
      {{1920, 1080}, true}, {{1921, 500}, false}, {{-1, 500}, false}, {{500, -0.5f}, false}, {{0, 0}, true}};
  for (const auto& [at, drawn] : cases) {
    state.pointer = at;
    ASSERT_TRUE(publish(state));
    const auto shown = pointers();
    EXPECT_EQ(shown.size(), drawn ? 1u : 0u) << at[0] << ", " << at[1];
    if (drawn && shown.size() == 1) {
      EXPECT_EQ(shown[0].first, "\u25e4 Bo");
      EXPECT_EQ(shown[0].second, at[0] * 0.5f) << "a first report is drawn where it is";
    }
  }
  // From (0, 0) to (100, 0): eased, and a frame asked for 16 ms ahead.
  state.pointer = std::array<float, 2>{100, 0};
  ASSERT_TRUE(publish(state));
  clock_->advance(std::chrono::milliseconds(75));
  a_->step();
  ASSERT_EQ(pointers().size(), 1u);
  EXPECT_NEAR(pointers()[0].second, 87.5f * 0.5f, 1e-3);
  const auto* deadlines = a_->world().get_resource<tsr_ui_schedule::Deadlines>();
  ASSERT_TRUE(deadlines->armed);
  EXPECT_EQ(*deadlines->armed, clock_->now() + std::chrono::milliseconds(16));

  // A new report mid-glide starts from where the pointer is drawn.
  state.pointer = std::array<float, 2>{0, 0};
  ASSERT_TRUE(publish(state));
  EXPECT_NEAR(pointers()[0].second, 87.5f * 0.5f, 1e-3);
  clock_->advance(std::chrono::seconds(1));
  a_->step();
  EXPECT_EQ(pointers()[0].second, 0.0f);

  // Reduced motion jumps and asks for no frame.
  tsr_design::motion::Motion motion;
  motion.preference = tsr_design::motion::ReduceMotion::On;
  a_->world().insert_resource(motion);
  state.pointer = std::array<float, 2>{100, 0};
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(pointers()[0].second, 50.0f);
  const auto* after = a_->world().get_resource<tsr_ui_schedule::Deadlines>();
  EXPECT_FALSE(after->armed && *after->armed == clock_->now() + std::chrono::milliseconds(16));
}

// A collaborator's slide the deck no longer has: nothing on the stage, no
// slide in the tooltip or the menu, and nowhere to jump.
TEST_F(StageRelay, APeerOnADeletedSlideDrawsNothingAndShowsNoSlide) {
  tsr_sync::presence::State state;
  state.slide = key_;
  state.elements = {100};
  state.pointer = std::array<float, 2>{500, 500};
  ASSERT_TRUE(publish(state));
  EXPECT_EQ(edges(), 4u);
  EXPECT_EQ(pointers().size(), 1u);
  EXPECT_EQ(tip("Bo"), "Bo \u00b7 slide 4 \u00b7 editing");
  auto bo = row("Bo");
  EXPECT_EQ(bo.shortcut, "slide 4 \u00b7 editing");
  ASSERT_FALSE(bo.children.empty());
  EXPECT_FALSE(bo.children[0].disabled);

  ASSERT_TRUE(tsr_model::deck::delete_slide(a_->editor(), 3));
  a_->studio().rederive(a_->editor());
  ASSERT_EQ(a_->studio()->deck.slide_by_key(key_), nullptr);
  a_->step();
  a_->step();
  ASSERT_EQ(a_->state().peers().size(), 1u);
  EXPECT_EQ(a_->state().peers()[0].slide, key_) << "she still reports the deleted slide";
  EXPECT_EQ(edges(), 0u);
  EXPECT_TRUE(pointers().empty());
  EXPECT_EQ(tip("Bo"), "Bo \u00b7 editing");
  bo = row("Bo");
  EXPECT_EQ(bo.shortcut, "editing");
  ASSERT_FALSE(bo.children.empty());
  EXPECT_TRUE(bo.children[0].disabled);
}

// Bo in two windows and Ada in a second one: each person shows once, on the
// slide a window of theirs reports, with the agent one of them runs.
TEST_F(StageRelay, OneAccountInTwoWindowsShowsOnce) {
  Window& second = open_window("b");
  Window& mine = open_window("t-owner-secret");
  b_->presence = {};
  second.replica.presence.slide = key_;
  second.replica.presence.agent_active = true;
  mine.replica.presence.slide = other_;
  ASSERT_TRUE(settle([&](const std::vector<tsr_sync::presence::Peer>& peers) {
    return peers.size() == 3 &&
           std::ranges::count(peers, std::optional(key_), &tsr_sync::presence::Peer::slide) == 1 &&
           std::ranges::count(peers, std::optional(other_), &tsr_sync::presence::Peer::slide) == 1;
  }));
  a_->step();
  EXPECT_EQ(chrome_->avatars(), (std::vector<std::pair<std::string, std::string>>{
                                    {"Ada \u00b7 slide 1 \u00b7 editing", "A"},
                                    {"Bo \u00b7 slide 4 \u00b7 editing", "B"},
                                    {"Bo\u2019s agent \u00b7 slide 4 \u00b7 working", "\u2726"}}));
  const auto rows = chrome_->menu();
  EXPECT_EQ(labels(rows), (std::vector<std::string>{"Start Group Chat", "-", "Ada (you)", "Bo",
                                                    "Cy", kLong.name, "-", "Manage Invites"}));
  EXPECT_EQ(row("Bo").shortcut, "slide 4 \u00b7 editing");
}

// A 30-character name: the pointer label keeps 24 characters, the tooltip
// all of them.
TEST_F(StageRelay, APointerLabelCutsALongNameAt24Characters) {
  Window& window = open_window("l");
  window.replica.presence.slide = key_;
  window.replica.presence.pointer = std::array<float, 2>{300, 400};
  ASSERT_TRUE(settle([&](const std::vector<tsr_sync::presence::Peer>& peers) {
    return std::ranges::any_of(peers,
                               [](const auto& p) { return p.name == kLong.name && p.pointer; });
  }));
  a_->step();
  const auto shown = pointers();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "\u25e4 Marie-H\u00e9l\u00e8ne \u00c5kesson-Br\u00f8");
  EXPECT_EQ(shown[0].second, 150.0f);
  EXPECT_EQ(tip(kLong.name), kLong.name + " \u00b7 slide 4 \u00b7 editing");
}

}  // namespace
