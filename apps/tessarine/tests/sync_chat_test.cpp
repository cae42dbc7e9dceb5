// The shared chat binding in the editor: worlds on the test relay with the
// collaboration credentials inserted open each shared document's chat in
// its outbox folder, see each other's messages and typing, drop the chat
// on signing out and reopen it in the same folder, keep unsent changes over
// a crash, report an unreadable outbox and retry, drop the chat when the
// document's session is denied, and leave a chat unread while the agent
// panel is hidden or its document is in the background. The scripted chat needs a Sync and survives
// ticks on a document that is not shared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "chat_state.hpp"
#include "relay_worlds.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "ui/editable.hpp"

namespace {

namespace fs = std::filesystem;
namespace sync = tessarine::sync;
using sync_test::kEditor;
using sync_test::kOwner;
using sync_test::SyncWorld;
using tsr_sync_ui::chat::SharedChat;
using tsr_sync_ui::testing::Member;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::uuid;

const common::Uuid kChatDocument = uuid("6f1d5c8b-a2e3-4f40-b7c9-1e2d3c4b5a6f");

bool has_message(SharedChat* chat, std::string_view text) {
  if (chat == nullptr) return false;
  auto messages = chat->messages();
  if (!messages) return false;
  for (const auto& m : *messages)
    if (m.text == text) return true;
  return false;
}

TEST(ChatBinding, TheScriptedChatNeedsASyncAndSurvivesTicks) {
  SyncWorld w;
  auto held = std::move(w.studio().sync);
  EXPECT_FALSE(sync::chat::shared(w.studio()));
  EXPECT_EQ(sync::chat::script_scene(w.studio()), std::unexpected(std::string(sync::chat::kNotInitialized)));
  EXPECT_EQ(sync::chat::get(w.studio()), nullptr);
  w.studio().sync = std::move(held);

  ASSERT_FALSE(w.state().is_shared());
  EXPECT_FALSE(sync::chat::shared(w.studio()));
  EXPECT_EQ(sync::chat::get_mut(w.studio()), nullptr);
  ASSERT_TRUE(sync::chat::script_scene(w.studio()));
  for (int i = 0; i < 5; ++i) w.step();
  const SharedChat* chat = sync::chat::get(w.studio());
  ASSERT_NE(chat, nullptr) << "an in-memory chat stays on a document that is not shared";
  EXPECT_TRUE(chat->in_memory());
  EXPECT_EQ(chat->scope().replica, w.state().binding.replica);
  EXPECT_TRUE(sync::chat::shared(w.studio()));
  EXPECT_EQ(sync::chat::get_mut(w.studio())->messages()->size(), 5u);
  EXPECT_TRUE(w.studio()->status.empty()) << w.studio()->status;
}

class ChatWorlds : public sync_test::RelayWorlds {
 protected:
  std::vector<RelayAccount> accounts() override { return {{"t-owner-secret", kOwner}, {"b", kEditor}}; }

  void SetUp() override {
    SessionTest::SetUp();
    scratch = fs::temp_directory_path() / ("tsr-sync-chat-" + common::Uuid::new_v4().to_string());
    setenv("TESSARINE_SETTINGS", (scratch / "config" / "settings.json").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TESSARINE_SETTINGS");
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    SessionTest::TearDown();
  }

  fs::path folder(const Member& member, SyncWorld& w) const {
    return scratch / "config" / "Shared Documents" / "Chat Outbox" / member.user.to_string() /
           kChatDocument.to_string() / w.state().binding.replica.to_string();
  }
  // The agent panel shown in an expanded dock of the front window.
  static void show_panel(SyncWorld& w) {
    w.world().insert_resource(tessarine::inspector::panel::DockMode{tessarine::inspector::panel::DockMode::Agent});
    w.world().insert_resource(tessarine::layout::Chrome{});
  }
  static SharedChat* chat(SyncWorld& w) { return sync::chat::get_mut(w.studio()); }
  static bool chat_live(SyncWorld& w) { return chat(w) != nullptr && chat(w)->connected(); }
  bool chat_tickets() {
    std::lock_guard lock(route_->mutex);
    for (const auto& t : route_->targets)
      if (t.find("kind=chat") != std::string::npos) return true;
    return false;
  }

  void go_live(SyncWorld& a) { RelayWorlds::go_live(a, kChatDocument, "t-owner-secret"); }
  // A copy of the owner's stored row, under the given replica or one of its own.
  void join(SyncWorld& a, SyncWorld& b, const Member& member, std::string ticket,
            std::optional<std::string> replica = std::nullopt) {
    restore_copy(a, b, replica ? std::nullopt : std::optional<std::string>("editor"));
    if (HasFatalFailure()) return;
    sign_in(b, member, std::move(ticket));
  }

  fs::path scratch;
};

TEST_F(ChatWorlds, TwoWorldsSeeEachOthersMessagesAndTyping) {
  SyncWorld a;
  show_panel(a);
  go_live(a);
  ASSERT_TRUE(until({&a}, [&] { return chat_live(a); })) << a.studio()->status;
  EXPECT_EQ(chat(a)->scope(), (tsr_sync::chat::ChatScope{kChatDocument, a.state().binding.replica, kOwner.user}));
  EXPECT_EQ(chat(a)->state().outbox->path(), folder(kOwner, a));

  SyncWorld b;
  show_panel(b);
  join(a, b, kEditor, "b");
  ASSERT_TRUE(until({&a, &b}, [&] { return chat_live(b) && b.state().online->status() == "live"; }))
      << b.studio()->status;
  EXPECT_EQ(chat(b)->state().outbox->path(), folder(kEditor, b));

  ASSERT_TRUE(chat(a)->post_human("hello from Ada", ""));
  ASSERT_TRUE(until({&a, &b}, [&] { return has_message(chat(b), "hello from Ada"); }));
  ASSERT_TRUE(chat(b)->post_human("hi Ada", ""));
  ASSERT_TRUE(until({&a, &b}, [&] { return has_message(chat(a), "hi Ada"); }));
  EXPECT_TRUE(fs::is_directory(folder(kOwner, a)));

  EXPECT_EQ(a.state().dump().find(" typing-chat"), std::string::npos);
  chat(b)->mark_typing();
  ASSERT_TRUE(until({&a, &b}, [&] { return a.state().dump().find(" typing-chat") != std::string::npos; }))
      << a.state().dump();
  EXPECT_EQ(b.state().dump().find(" typing-chat"), std::string::npos) << "only the other replica shows it";

  // Signing out drops the chat; signing in again opens the same folder.
  (void)a.world().remove_resource<sync::Credentials>();
  a.step();
  EXPECT_EQ(chat(a), nullptr);
  EXPECT_TRUE(sync::chat::shared(a.studio()));
  sign_in(a, kOwner, "t-owner-secret");
  ASSERT_TRUE(until({&a}, [&] { return chat_live(a); })) << a.studio()->status;
  EXPECT_EQ(chat(a)->state().outbox->path(), folder(kOwner, a));
  ASSERT_TRUE(until({&a, &b}, [&] { return has_message(chat(a), "hi Ada"); }));
}

// The participants menu's "Message {}": the agent page comes forward and
// the composer starts with the participant's name before what it held
// (or before the draft of an edit it ends).
TEST_F(ChatWorlds, OpenSharedChatWithAParticipantWritesTheirName) {
  namespace session = tessarine::agent::session;
  SyncWorld a;
  show_panel(a);
  go_live(a);
  SyncWorld b;
  show_panel(b);
  join(a, b, kEditor, "b");
  ASSERT_TRUE(until({&a, &b}, [&] {
    return chat_live(a) && chat_live(b) && a.state().participant_name(kEditor.user).has_value();
  }));
  const std::string name = *a.state().participant_name(kEditor.user);
  session::State state;
  session::Session s;
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  const tsr_agent::Preferences preferences;
  ui::EditableText composer;
  const auto open = [&](std::optional<common::Uuid> who) {
    session::Front f{state, s, dispatch, std::nullopt, preferences};
    f.studio = &a.studio();
    f.editor = &a.editor();
    f.composer = &composer;
    session::apply_action(tsr_agent::Action{tsr_agent::Action::OpenSharedChat{a.studio().session().id, who}}, f);
    return std::pair(f.show_agent, f.focus_composer);
  };
  composer.text = "see slide 2";
  EXPECT_EQ(open(common::Uuid::new_v4()), std::pair(false, false)) << "not a participant: nothing";
  EXPECT_EQ(composer.text, "see slide 2");
  EXPECT_EQ(open(kEditor.user), std::pair(true, true));
  EXPECT_EQ(composer.text, "@" + name + " see slide 2");
  EXPECT_EQ(composer.cursor, name.size() + 2) << "after the mention";

  auto posted = chat(a)->post_human("mine", "");
  ASSERT_TRUE(posted);
  s.chat_edit = *session::shared_chat::Edit::begin(a.studio(), chat(a)->scope(), posted->message, "the draft");
  composer.text = "mine";
  (void)open(kEditor.user);
  EXPECT_FALSE(s.chat_edit) << "the edit ends";
  EXPECT_EQ(composer.text, "@" + name + " the draft");
}

TEST_F(ChatWorlds, ACrashKeepsUnsentChangesForTheRestart) {
  auto a = std::make_unique<SyncWorld>();
  show_panel(*a);
  go_live(*a);
  SyncWorld b;
  show_panel(b);
  join(*a, b, kEditor, "b");
  ASSERT_TRUE(until({a.get(), &b}, [&] { return chat_live(*a) && chat_live(b); }));

  // The connection goes away without a word; the post waits in the outbox.
  chat(*a)->state().socket.reset();
  chat(*a)->state().welcomed = false;
  ASSERT_TRUE(chat(*a)->post_human("written before the crash", ""));
  const fs::path outbox = folder(kOwner, *a);
  EXPECT_EQ(chat(*a)->pending().size(), 1u);
  auto updates = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(outbox)) n += entry.path().extension() == ".update";
    return n;
  };
  EXPECT_EQ(updates(), 1);
  auto row = sync::storage_snapshot(a->editor(), a->studio());
  ASSERT_TRUE(row) << row.error();
  a.reset();
  EXPECT_EQ(updates(), 1) << "nothing could be sent";

  // The restarted editor: the same replica and account, the same folder.
  SyncWorld again;
  show_panel(again);
  auto restored = sync::restore_storage(*row, again.editor(), again.studio()->props);
  ASSERT_TRUE(restored) << restored.error();
  again.studio().sync = std::make_unique<sync::Sync>(std::move(restored->sync));
  sign_in(again, kOwner, "t-owner-secret");
  again.step();
  ASSERT_NE(chat(again), nullptr) << again.studio()->status;
  EXPECT_EQ(chat(again)->state().outbox->path(), outbox);
  ASSERT_TRUE(until({&again, &b}, [&] { return has_message(chat(b), "written before the crash"); }));
  ASSERT_TRUE(until({&again}, [&] { return chat(again)->pending().empty() && updates() == 0; }));
}

TEST_F(ChatWorlds, AnUnreadableOutboxIsReportedAndRetried) {
  SyncWorld a;
  show_panel(a);
  a.state().binding.document = kChatDocument.to_string();
  const fs::path outbox = folder(kOwner, a);
  fs::create_directories(outbox);
  std::ofstream(outbox / "x.update") << "x";
  sign_in(a, kOwner, "t-owner-secret");
  a.step();
  EXPECT_EQ(chat(a), nullptr);
  EXPECT_EQ(a.studio()->status, "Cannot restore the shared chat outbox: Invalid chat outbox filename");
  EXPECT_TRUE(a.studio()->status_error);
  EXPECT_TRUE(fs::exists(outbox / "x.update")) << "the folder is left as it was";
  a.studio()->set_status("", false);
  a.step();
  EXPECT_EQ(a.studio()->status, "Cannot restore the shared chat outbox: Invalid chat outbox filename")
      << "tried again the next frame";
  fs::remove(outbox / "x.update");
  a.step();
  EXPECT_NE(chat(a), nullptr);
}

TEST_F(ChatWorlds, AChatWhosePanelIsHiddenIsNotRead) {
  SyncWorld a;
  show_panel(a);
  a.world().insert_resource(tessarine::inspector::panel::DockMode{});
  go_live(a);
  ASSERT_NE(chat(a), nullptr);
  // Unread and idle, the chat never asks for a connection.
  for (int i = 0; i < 20; ++i) a.step();
  EXPECT_FALSE(chat_tickets());
  EXPECT_FALSE(chat(a)->connecting() || chat(a)->connected());
  // The agent panel shown, it connects.
  show_panel(a);
  ASSERT_TRUE(until({&a}, [&] { return chat_live(a); })) << a.studio()->status;
  EXPECT_TRUE(chat_tickets());
}


TEST_F(ChatWorlds, ADeniedSessionDropsTheChat) {
  SyncWorld a;
  show_panel(a);
  go_live(a);
  ASSERT_TRUE(until({&a}, [&] { return chat_live(a); })) << a.studio()->status;
  ASSERT_TRUE(chat(a)->post_human("before the denial", ""));
  ASSERT_TRUE(until({&a}, [&] { return chat(a)->pending().empty(); }));

  relay_->push_rejected(kChatDocument, tsr_sync_protocol::RejectCode::Denied, "Access denied.");
  ASSERT_TRUE(until({&a}, [&] { return a.state().online->access_denied_for(kOwner.user); }));
  a.step();
  EXPECT_EQ(chat(a), nullptr);
  for (int i = 0; i < 5; ++i) a.step();
  EXPECT_EQ(chat(a), nullptr) << "not opened again while the session is denied";
  EXPECT_TRUE(fs::is_directory(folder(kOwner, a))) << "the outbox folder stays";
}

TEST_F(ChatWorlds, ABackgroundDocumentsChatIsNotRead) {
  SyncWorld a;
  show_panel(a);
  go_live(a);
  ASSERT_TRUE(until({&a}, [&] { return chat_live(a); })) << a.studio()->status;
  // Another document is in front: with nothing to send, the chat lets go.
  namespace doc = tsr_document_session::document;
  const auto other = a.world().spawn(doc::EditorDocument{tsr_blocks::Editor::create(tessarine::demo::blocks())});
  ASSERT_TRUE(doc::activate_document(a.world(), other));
  a.step();
  ASSERT_NE(chat(a), nullptr);
  EXPECT_FALSE(chat(a)->connected() || chat(a)->connecting());
  // A change to send keeps it connected until the relay has it.
  ASSERT_TRUE(chat(a)->post_human("from the background", ""));
  ASSERT_TRUE(until({&a}, [&] { return chat(a)->pending().empty(); })) << a.studio()->status;
  a.step();
  EXPECT_FALSE(chat(a)->connected() || chat(a)->connecting());
  EXPECT_FALSE(a.world().has<doc::ActiveDocumentSession>(a.document));
}

}  // namespace
