// The share flow in a headless world against the loopback cloud and the
// test relay: the sheet opened by Collaborate, the checks before a request,
// starting collaboration (binding, status, catalogue, the relay's bootstrap
// until live), links, invitations, one request per document at a time,
// ending, and replies dropped after an account switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json_text/parse.hpp"
#include "session_fixture.hpp"
#include "sync_world.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/share.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_sync_ui/share.hpp"
#include "tsr_sync_ui/share_ui.hpp"
#include "ui/editable.hpp"

namespace {

namespace sync = tessarine::sync;
namespace ss = tsr_sync_ui::share;
using sync_test::SyncWorld;
using tsr_app_commands::command::Command;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::Member;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::Role;
using tsr_sync_ui::testing::uuid;

const common::Uuid kDocument = uuid("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const Member kShareOwner{uuid("aaaaaaaa-0000-4000-8000-00000000000a"), "Ada", 2, Role::Owner};
// Known to the relay only. The roster that the cloud route returns never lists him.
const Member kBo{uuid("bbbbbbbb-0000-4000-8000-00000000000b"), "Bo", 5, Role::Editor};
const common::Uuid kOther = uuid("cccccccc-0000-4000-8000-00000000000c");
// The lane granted in the creation reply. The start test finds it again in the upper bits of new
// ids.
constexpr std::uint32_t kLane = 37;

// The fake cloud answers requests while the test steps the world, so what both sides touch is
// guarded: the recorded calls and invitations by one mutex, the roster gate by another.
class ShareFlow : public tsr_sync_ui::testing::SessionTest {
 protected:
  std::vector<RelayAccount> accounts() override {
    return {{"t-owner-secret", kShareOwner}, {"t-bo", kBo}};
  }

  void SetUp() override {
    SessionTest::SetUp();
    // The shared documents folder sits beside a scratch settings file.
    scratch = std::filesystem::temp_directory_path() /
              ("tsr-share-flow-" + common::Uuid::new_v4().to_string());
    // Set before the world is built, so that nothing in it can look up the settings path too early
    // and use the real folder.
    setenv("TESSARINE_SETTINGS", (scratch / "config" / "settings.json").c_str(), 1);
    // The share routes: creation echoes the request's ids, the members path
    // answers the roster the test holds.
    fake_->route(
        [this](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
          // Other paths and ticket requests are declined here and are not recorded among the
          // calls.
          if (!r.target.starts_with("/shared/tessarine/sync/documents") ||
              r.target.find("/tickets") != std::string::npos)
            return std::nullopt;
          if (r.method == "GET") {
            // A held roster stays unanswered until the test lets it go.
            std::unique_lock gate(gate_mutex_);
            // The wait comes before mutex_ is taken, so calls() still works while a roster is
            // held. It ends after 20 seconds at the latest, so a failing test can't hang the
            // server for good.
            gate_.wait_for(gate, std::chrono::seconds(20), [this] { return !hold_roster_; });
          }
          std::lock_guard lock(mutex_);
          // Recorded after the gate, so a held GET does not appear in the list until it has been
          // released.
          calls_.push_back(r.method + " " + r.target);
          // Creation returns the ids that were sent, with the document id doubling as the source,
          // and adds the owner role and the lane.
          if (r.target == "/shared/tessarine/sync/documents") {
            auto body = json_text::parse(r.body);
            const std::string id = body->find("id")->as_string();
            const std::string replica = body->find("replica")->as_string();
            return net::testing::HttpReply::json(
                200, R"({"user":")" + kShareOwner.user.to_string() + R"(","source":")" + id +
                         R"(","id":")" + id + R"(","replica":")" + replica + R"(","lane":)" +
                         std::to_string(kLane) + R"(,"role":"owner"})");
          }
          // An invitation changes what the next roster read returns. The address is fixed,
          // whatever the request says, so tests have to invite this one.
          if (r.method == "POST" && r.target.ends_with("/members")) {
            invites_ = R"([{"email":"a@b.c","role":"editor","expires_at":null}])";
            return net::testing::HttpReply::json(200, "{}");
          }
          if (r.method == "GET")
            return net::testing::HttpReply::json(
                200, R"({"members":[{"user_id":")" + kShareOwner.user.to_string() +
                         R"(","name":"Ada","role":"owner"}],"invites":)" + invites_ + "}");
          return net::testing::HttpReply::json(200, "{}");
        });
    // The world is created once the routes are in place, and the first step runs the plugin's
    // start before a test sends anything.
    w.emplace();
    w->app.add_message<tessarine::settings::OpenAccount>();
    w->app.add_plugins(sync::share::SharePlugin{});
    w->step();
  }
  void TearDown() override {
    // A request still held at the gate is let go first. Then the world goes, while the fixture's
    // servers are still up, and the fixture itself last.
    release_roster();
    w.reset();
    unsetenv("TESSARINE_SETTINGS");
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    SessionTest::TearDown();
  }

  // Installs the owner's credentials, then runs a frame so that the sheet has taken over the
  // account before the test goes on.
  void sign_in() {
    sync::Credentials credentials;
    credentials.account = kShareOwner.user;
    credentials.cloud = signed_in("t-owner-secret");
    w->world().insert_resource(std::move(credentials));
    frame();
  }
  // One step of the world, after which the status is noted and cleared. Clearing makes a repeated
  // text count again and keeps a short-lived one from being missed by a later check.
  void frame() {
    w->step();
    const std::string status = w->studio()->status;
    if (!status.empty()) {
      statuses.push_back(status);
      w->studio()->set_status("", false);
    }
    // The cursor persists between frames, so each catalogue message is counted once.
    catalog_seen.read(*w->world().messages<tsr_sync_ui::open::CatalogChanged>(),
                      [&](const tsr_sync_ui::open::CatalogChanged&) { ++catalog; });
  }
  // Each poll runs a whole frame, so replies are taken in while waiting and no status in between
  // is lost.
  bool until(const std::function<bool()>& pred) {
    return eventually([&] {
      frame();
      return pred();
    });
  }
  // Looks through everything noted since the test began, so a text that has appeared once stays
  // seen.
  bool saw(std::string_view status) {
    return std::ranges::find(statuses, status) != statuses.end();
  }
  void send(ss::Action action) { w->world().write_message(std::move(action)); }
  // Two frames: one for the command to be turned into an open sheet, one for what follows from
  // that.
  void collaborate() {
    w->world().write_message(Command(Command::Kind::Collaborate));
    frame();
    frame();
  }
  const ss::Sheet& sheet() { return *w->world().get_resource<ss::Sheet>(); }
  // Returns a copy made under the lock, since the server may add a call at any moment.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Gives a null entity when the sheet has no address field, which callers check before using it.
  ecs::Entity email() {
    for (ecs::Entity e : w->world().query<ecs::Entity, ecs::With<ss::ui::Email>>()) return e;
    return {};
  }
  bool unsaved() { return w->studio().dirty(w->editor().revision()); }

  std::filesystem::path scratch;
  std::optional<SyncWorld> w;
  std::vector<std::string> statuses;
  ecs::MessageCursor<tsr_sync_ui::open::CatalogChanged> catalog_seen;
  int catalog = 0;
  void hold_roster() {
    std::lock_guard lock(gate_mutex_);
    hold_roster_ = true;
  }
  void release_roster() {
    {
      std::lock_guard lock(gate_mutex_);
      // The flag is changed under the lock and the waiters are woken after it is released, so a
      // waiting reply can't miss the change.
      hold_roster_ = false;
    }
    gate_.notify_all();
  }

  std::mutex gate_mutex_;
  std::condition_variable gate_;
  bool hold_roster_ = false;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::string invites_ = "[]";
};

TEST_F(ShareFlow, CollaborateOpensTheSheetAndStartingNeedsASavedDeckAndAnAccount) {
  const ss::SessionId session = w->studio()->id;
  // Open of an unshared document does not open the sheet; Collaborate does.
  send(ss::Action{ss::actions::Open{session}});
  frame();
  EXPECT_FALSE(sheet().document);
  collaborate();
  ASSERT_EQ(sheet().document, session);
  const auto* shown = w->world().get_resource<ss::ShareDocument>();
  ASSERT_TRUE(shown->record);
  EXPECT_FALSE(shown->record->shared);
  EXPECT_FALSE(shown->record->saved);

  send(ss::Action{ss::actions::Start{}});
  frame();
  // The saved deck is checked before the account: both are missing here, and only the first is
  // named.
  EXPECT_EQ(sheet().status, "Save this document before starting collaboration.");
  // The document id alone makes the deck count as saved. No file is written.
  w->studio().media.document_id = kDocument.to_string();
  send(ss::Action{ss::actions::Start{}});
  frame();
  EXPECT_EQ(sheet().status, "Sign in under Settings \u2192 Account to collaborate.");
  EXPECT_TRUE(sheet().pending.empty());
  // Both refusals happen before anything is sent, so the cloud has seen no call and nothing is
  // pending.
  EXPECT_TRUE(calls().empty());
  // Account closes the sheet and asks for the account settings.
  ecs::MessageCursor<tessarine::settings::OpenAccount> asked;
  send(ss::Action{ss::actions::Account{}});
  frame();
  EXPECT_FALSE(sheet().document);
  int opened = 0;
  asked.read(*w->world().messages<tessarine::settings::OpenAccount>(),
             [&](const tessarine::settings::OpenAccount&) { ++opened; });
  EXPECT_EQ(opened, 1);
}

TEST_F(ShareFlow, StartCopyInviteAndEnd) {
  sign_in();
  EXPECT_EQ(sheet().account, kShareOwner.user);
  w->studio().media.document_id = kDocument.to_string();
  // Only the path matters. The file is never created, yet it must appear in the record of the
  // original.
  w->studio()->path = scratch / "Deck.tessarine";
  collaborate();
  // Kept for two checks: starting must not change the replica, and ending must.
  const common::Uuid first_replica = w->state().binding.replica;

  send(ss::Action{ss::actions::Start{}});
  frame();
  EXPECT_EQ(sheet().status, "Contacting Vandrel Cloud\u2026");
  EXPECT_EQ(sheet().pending.size(), 1u);
  ASSERT_TRUE(until([&] { return saw("Collaboration started."); }))
      << ::testing::PrintToString(statuses);
  // The author's file is recorded as the original working copy.
  const auto record = scratch / "config" / "Shared Documents" / kShareOwner.user.to_string() /
                      kDocument.to_string() / "original.json";
  // This wait runs no frames, so the record has to appear without a further step of the world.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(record); }));
  std::ifstream in(record);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"path":")" + (scratch / "Deck.tessarine").string() + R"(","replica":")" +
                      first_replica.to_string() + R"(","document_id":")" + kDocument.to_string() +
                      R"("})");
  EXPECT_EQ(w->state().binding.document, kDocument.to_string());
  EXPECT_EQ(w->state().binding.role, "owner");
  EXPECT_EQ(w->state().binding.replica, first_replica);
  EXPECT_TRUE(w->state().online);
  EXPECT_EQ(catalog, 1);
  EXPECT_TRUE(unsaved());
  EXPECT_EQ(w->state().binding.lane, kLane);
  const std::uint64_t id = w->editor().allocate_id();
  // The lane sits above bit 44 of an id. With lane 37 the first ids are 37 * 2^44 plus a small
  // number, and shifting right by 44 gives 37 again.
  EXPECT_EQ(id >> 44, kLane) << "new ids come from the granted lane";
  // The relay bootstraps from this copy until it is live.
  ASSERT_TRUE(until([&] { return saw("Collaboration is live"); }))
      << ::testing::PrintToString(statuses);
  ASSERT_TRUE(until([&] { return sheet().pending.empty() && sheet().roster.members.size() == 1; }));
  EXPECT_EQ(w->world().get_resource<ss::ShareDocument>()->record->status, "live");

  // Without a system clipboard the copy fails with the clipboard's words.
  send(ss::Action{ss::actions::Copy{ss::CopyLink::App}});
  frame();
  frame();  // the transfer is polled from the next frame on
  // The world was given no clipboard resource, so the copy can only fail, and the sheet shows the
  // reason.
  EXPECT_EQ(sheet().status, "no system clipboard");
  send(ss::Action{ss::actions::Copy{ss::CopyLink::Editor}});
  frame();
  EXPECT_EQ(sheet().status, "This build has no Vandrel web editor address.");

  // A blank address, then a good one.
  ASSERT_FALSE(email().is_null());
  w->world().get_mut<ui::EditableText>(email())->get().text = "   ";
  send(ss::Action{ss::actions::Invite{}});
  frame();
  EXPECT_EQ(sheet().status, "Enter an email address.");
  w->world().get_mut<ui::EditableText>(email())->get().text = " a@b.c ";
  // Taken before the invitation. That adds a POST and the roster GET after it, which makes two.
  // The refresh sent in the same frame would have made three.
  const std::size_t calls_before = calls().size();
  send(ss::Action{ss::actions::Invite{}});
  send(ss::Action{ss::actions::Refresh{}});  // the same frame: blocked
  frame();
  EXPECT_EQ(sheet().pending.size(), 1u);
  ASSERT_TRUE(until([&] {
    return sheet().status == "Invited a@b.c. Copy a deck link to share with them.";
  })) << sheet().status;
  frame();
  // The field is emptied only after success, one frame later, so a refused address stays there to
  // be corrected.
  EXPECT_EQ(w->world().get<ui::EditableText>(email())->text, "");
  EXPECT_EQ(calls().size(), calls_before + 2) << "the invitation and its roster, no refresh";
  ASSERT_EQ(sheet().roster.invites.size(), 1u);

  // Ending: the confirmation, then a local copy under a fresh replica.
  send(ss::Action{ss::actions::End{}});
  frame();
  EXPECT_TRUE(sheet().confirm_end);
  // Marks the present state as saved, so that the unsaved state found afterwards can only come
  // from ending the collaboration.
  w->studio()->saved =
      tsr_document_session::SavedMarker{w->editor().revision(), w->studio()->props.revision()};
  w->studio().saved_text.reset();
  ASSERT_FALSE(unsaved());
  send(ss::Action{ss::actions::ConfirmEnd{}});
  ASSERT_TRUE(until([&] { return saw("Collaboration ended. Your local copy is available."); }))
      << ::testing::PrintToString(statuses);
  EXPECT_EQ(sheet().status, "Collaboration ended. Your local copy is available.");
  EXPECT_FALSE(w->state().is_shared());
  EXPECT_NE(w->state().binding.replica, first_replica);
  EXPECT_FALSE(sheet().confirm_end);
  EXPECT_TRUE(sheet().roster.members.empty());
  EXPECT_TRUE(unsaved());
  // One catalogue change for starting and one for ending.
  EXPECT_EQ(catalog, 2);
}

TEST_F(ShareFlow, AReplyAfterAnAccountSwitchIsDropped) {
  sign_in();
  w->studio().media.document_id = kDocument.to_string();
  // Setting the binding by hand skips the start request, so opening the sheet goes straight to
  // reading the roster.
  w->state().binding.document = kDocument.to_string();  // shared already
  // The roster's reply waits until after the switch, however slow the frames.
  hold_roster();
  collaborate();
  ASSERT_EQ(sheet().pending.size(), 1u) << "opening a shared document reads its roster";
  auto credentials = w->world().resource_mut<sync::Credentials>();
  // Only the account id is swapped. The next frame must notice it, close the sheet and forget the
  // pending request, though its reply is still to come.
  credentials->get().account = kOther;
  frame();
  EXPECT_FALSE(sheet().document);
  EXPECT_TRUE(sheet().pending.empty());
  EXPECT_EQ(sheet().account, kOther);
  // Counts the GET calls. They are recorded only once the gate opens, so a count of one means the
  // held request is being answered.
  const auto answered = [&] {
    const auto c = calls();
    return std::ranges::count_if(c, [](const std::string& call) { return call.starts_with("GET "); });
  };
  release_roster();
  ASSERT_TRUE(until([&] { return answered() >= 1; }));
  // That nothing happens can't be waited for, so twenty frames with short pauses give the late
  // reply time to arrive and be wrongly applied.
  for (int i = 0; i < 20; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(sheet().status.empty()) << sheet().status;
  EXPECT_TRUE(sheet().roster.members.empty());
}

TEST_F(ShareFlow, TheParticipantsMenuRemovesOthersWithoutTheSheetButNeverOneself) {
  sign_in();
  w->studio().media.document_id = kDocument.to_string();
  collaborate();
  send(ss::Action{ss::actions::Start{}});
  ASSERT_TRUE(until([&] { return saw("Collaboration is live"); }))
      << ::testing::PrintToString(statuses);
  ASSERT_TRUE(until([&] { return sheet().pending.empty(); }));
  send(ss::Action{ss::actions::Close{}});
  frame();
  ASSERT_FALSE(sheet().document);
  const ss::SessionId session = w->studio()->id;
  // The three requests that follow must leave this count as it is: the user's own id, an id that
  // is no member, and a member named with another session's id.
  const std::size_t before = calls().size();
  send(ss::Action{ss::actions::RemoveFromMenu{session, kShareOwner.user}});  // oneself
  send(ss::Action{ss::actions::RemoveFromMenu{session, kOther}});       // no member
  send(ss::Action{ss::actions::RemoveFromMenu{ss::SessionId{session.value + 1000}, kBo.user}});
  frame();
  EXPECT_TRUE(sheet().pending.empty());
  EXPECT_EQ(calls().size(), before);
  // Removal needs the relay to list the member. If it does not, the rest of the test is skipped,
  // not failed.
  if (!w->state().online->member_role(kBo.user))
    GTEST_SKIP() << "the relay lists only connected members";
  send(ss::Action{ss::actions::RemoveFromMenu{session, kBo.user}});
  frame();
  EXPECT_EQ(sheet().pending.size(), 1u);
  // With the sheet closed the result is reported in the studio's status line, which is where saw()
  // looks.
  ASSERT_TRUE(until([&] { return saw("Participant removed."); }))
      << ::testing::PrintToString(statuses);
  EXPECT_FALSE(sheet().document) << "a result for a closed sheet changes only the document";
  // The removal is the last call recorded here, so no roster read has followed it for the closed
  // sheet.
  EXPECT_EQ(calls().back(),
            "DELETE /shared/tessarine/sync/documents/" + kDocument.to_string() + "/members");
}

}  // namespace
