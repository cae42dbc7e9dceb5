// The account side of the agent session in a world with one document
// window, against the loopback cloud: start-up with and without restoring,
// the browser start off the main thread, the e-mail code table, the
// account name and deletion, and the OpenRouter key's Save and Remove.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "cloud_fixture.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace tessarine_account_tests {

namespace session = tessarine::agent::session;
namespace doc = tsr_document_session::document;
namespace views = tsr_agent::settings;
using tsr_agent::Action;
using tsr_cloud_client::cloud::testing::CloudTest;
using tsr_cloud_client::testing::Side;
using namespace std::chrono_literals;

// A store whose calls wait while it is closed, as a keyring does while its
// unlock prompt is open.
class GatedStore final : public tsr_cloud_client::credentials::Store {
 public:
  // Starts closed, so a test that lets jobs reach this store has to call open() before they can
  // finish.
  explicit GatedStore(std::shared_ptr<tsr_cloud_client::credentials::Store> inner) : inner_(std::move(inner)) {}
  // Opens for good, as nothing closes the store again. Every waiting call is woken, since several
  // jobs may be held at once.
  void open() {
    std::lock_guard guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits before touching the inner store, as save and clear do, so a held call has had no effect
  // yet.
  std::expected<std::optional<std::string>, std::string> load(std::string_view account) override {
    wait();
    return inner_->load(account);
  }
  std::expected<void, std::string> save(std::string_view account, std::string_view bytes) override {
    wait();
    return inner_->save(account, bytes);
  }
  std::expected<void, std::string> clear(std::string_view account) override {
    wait();
    return inner_->clear(account);
  }

 private:
  // The condition is tested before sleeping and after each wake-up. Calls made after open()
  // therefore pass straight through, and a stray wake-up does not let one slip by.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }
  // Shared with the fixture, so a test can fill the store directly while the gate is closed to the
  // application.
  std::shared_ptr<tsr_cloud_client::credentials::Store> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

class AgentAccount : public CloudTest {
 protected:
  // The application goes first, because its jobs use the cloud and the store that belong to the
  // base fixture.
  void TearDown() override {
    app_.reset();
    CloudTest::TearDown();
  }
  // The application with one document in front; `store` replaces the
  // fixture's memory store.
  void open(bool restore, std::shared_ptr<tsr_cloud_client::credentials::Store> store = nullptr) {
    app_ = std::make_unique<ecs::App>();
    app_->add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(*app_);
    app_->add_message<window::WindowRequest>();
    app_->add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app_->add_plugins(tessarine::windows::WindowsPlugin{});
    app_->add_plugins(tessarine::agent::AgentPlugin(restore));
    // Replaced after the plugin has set up its State and before the first update, so that start-up
    // already asks the test's store.
    state().store = store ? store : store_;
    const ecs::Entity d = world().spawn(doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                        std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})));
    (void)doc::activate_document(world(), d);
    world().spawn(window::Window{}, window::PrimaryWindow{});
    app_->update();
  }
  ecs::World& world() { return app_->world(); }
  // Mutable access for planting state by hand, such as a pending sign-in or an old first press.
  // Checks go through seen() instead.
  session::State& state() { return world().resource_mut<session::State>()->get(); }
  const session::State& seen() { return *world().get_resource<session::State>(); }
  // Runs a single frame. Checks placed right after it see the status set when the action was taken
  // up; results that come from a job need settled() or keys_settled().
  void act(Action::Kind kind) {
    world().write_message(Action{std::move(kind)});
    app_->update();
  }
  // Frames until `done` holds; the jobs answer from other threads.
  bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      app_->update();
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }
  // Also true when no job was started, so a test that depends on one checks the status or the
  // result as well.
  bool settled() {
    return until([&] { return !seen().account_busy; });
  }
  // Key jobs can queue behind one another, so both the running one and the waiting ones must be
  // gone.
  bool keys_settled() {
    return until([&] { return !seen().keys.running && seen().keys.waiting.empty(); });
  }
  // Stands in for a field on the settings page: the action finds it by its marker component, and
  // no page has to be opened.
  ecs::Entity field(auto marker, std::string text) {
    ui::EditableText f;
    f.text = std::move(text);
    return world().spawn(ui::Node{}, std::move(f), std::move(marker));
  }
  std::string text_of(ecs::Entity e) { return world().get<ui::EditableText>(e)->text; }
  void capabilities_ok() {
    // Call this before signing in. Without it the capabilities cannot be fetched, and the
    // account's status line shows an error after a sign-in that worked.
    fake_->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
      if (!r.target.starts_with("/v1/operations/generate_image/capabilities")) return std::nullopt;
      return net::testing::HttpReply::json(200, R"({"revision":"r1","efforts":[]})");
    });
  }
  // Signed in by e-mail code as ada@example.com.
  void sign_in() {
    fake_->expect_email("ada@example.com", "123456");
    (void)field(views::CodeField{views::CodeField::kEmail}, "ada@example.com");
    (void)field(views::CodeField{views::CodeField::kCode}, "123456");
    // One action reads both fields spawned above. A failing ASSERT below leaves this helper only,
    // and the calling test goes on.
    act(Action::VerifyEmailCode{});
    ASSERT_TRUE(settled());
    ASSERT_TRUE(seen().account.has_value()) << seen().account_status;
  }

  std::unique_ptr<ecs::App> app_;
};

TEST_F(AgentAccount, WithoutRestoreNothingStoredIsReadAndNoJobRuns) {
  // A key is stored beforehand, so finding none held below shows that the store was not read,
  // rather than that it was empty.
  ASSERT_TRUE(store_->save(session::kKeyAccount, "sk-stored").has_value());
  open(false);
  for (int i = 0; i < 5; ++i) app_->update();
  EXPECT_TRUE(seen().automated);
  EXPECT_TRUE(seen().cloud_ready);
  EXPECT_FALSE(seen().openrouter_key) << "no key read";
  EXPECT_EQ(seen().key_status, session::kKeyNone);
  EXPECT_FALSE(seen().account_busy);
  EXPECT_NE(seen().account_status, session::kChecking);
  EXPECT_FALSE(seen().account);
  EXPECT_TRUE(fake_->requests().empty()) << "no job";
}

TEST_F(AgentAccount, StartUpWaitsForTheKeyringWithoutStallingFrames) {
  ASSERT_TRUE(store_->save(session::kKeyAccount, "sk-stored").has_value());
  // The gate is closed during open() and the frames after it. If start-up called the store on the
  // main thread, the first update would not return.
  auto gated = std::make_shared<GatedStore>(store_);
  open(true, gated);
  // The keyring holds every call; frames still come.
  for (int i = 0; i < 3; ++i) app_->update();
  EXPECT_TRUE(seen().account_busy);
  EXPECT_EQ(seen().account_status, session::kChecking);
  EXPECT_EQ(seen().key_status, session::kKeyNone);
  gated->open();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(keys_settled());
  // Nothing stored but the key: signed out, the line empty, the key held.
  EXPECT_FALSE(seen().account);
  EXPECT_EQ(seen().account_status, "");
  ASSERT_TRUE(seen().openrouter_key);
  // The first star opens the optional, the second the key kept inside it.
  EXPECT_EQ(**seen().openrouter_key, "sk-stored");
  EXPECT_EQ(seen().key_status, session::kKeySaved);
}

TEST_F(AgentAccount, ASlowBrowserStartKeepsFramesComing) {
  // An xdg-open that waits until the test lets it go.
  const std::filesystem::path bin = std::filesystem::temp_directory_path() /
                                    ("tsr-account-" + std::to_string(::getpid()));
  std::filesystem::create_directories(bin);
  const std::filesystem::path gate = bin / "gate";
  {
    // The inner block closes the file before it is made executable and run, so the script is
    // complete on disk by then.
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nwhile [ ! -e '" << gate.string() << "' ]; do sleep 0.02; done\nexit 0\n";
  }
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // Copied into a string, because setenv may invalidate the pointer that getenv returned.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The test's folder comes first, so its xdg-open is found before a real one, while the old
  // entries still provide the `sleep` that the script calls.
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  open(false);
  act(Action::SignIn{});
  for (int i = 0; i < 3; ++i) app_->update();
  EXPECT_TRUE(seen().account_busy) << "the browser is still starting";
  EXPECT_NE(seen().account_status, session::kAuthStarted);
  act(Action::SignIn{});  // a second press while it starts does nothing
  // Creating the file is what lets the waiting script leave its loop.
  std::ofstream(gate.string()) << "";
  // The outcome is kept in a variable, so that PATH is restored and the folder removed before an
  // ASSERT can leave the test.
  const bool started = until([&] { return seen().account_status == session::kAuthStarted; });
  setenv("PATH", path.c_str(), 1);
  std::filesystem::remove_all(bin);
  ASSERT_TRUE(started) << seen().account_status;
  EXPECT_FALSE(seen().account_busy);
  EXPECT_TRUE(seen().pending);
  EXPECT_TRUE(store_->items().contains(seen().cloud->pending_id())) << "the attempt is saved";
}

TEST_F(AgentAccount, EmailCodeTable) {
  open(false);
  fake_->expect_email("ada@example.com", "123456");
  const ecs::Entity email = field(views::CodeField{views::CodeField::kEmail}, "");
  const ecs::Entity code = field(views::CodeField{views::CodeField::kCode}, "");
  constexpr std::string_view kCodeText = "Enter the numeric code from your latest email.";
  constexpr std::string_view kAddressText = "Enter the email address that received the code.";
  constexpr std::string_view kRejected =
      "The code was rejected. Request a fresh email and use its code before opening the link.";
  // "@example.com" has 12 bytes, so the local part gets 242 and the address comes to 254. One more
  // letter in the table makes 255, the first length refused.
  const std::string long_local(254 - std::string("@example.com").size(), 'a');
  // `auth_status` forces the sign-in server's answer for that row; where it is empty, the fake
  // answers by itself.
  struct Case {
    std::string email, code;
    std::string_view want;
    std::optional<unsigned> auth_status;
  };
  const Case cases[] = {
      {"ada@example.com", "12345", kCodeText, {}},         // five digits
      {"ada@example.com", "12345678901", kCodeText, {}},   // eleven
      {"ada@example.com", "123a56", kCodeText, {}},        // a letter
      {"ada @example.com", "123456", kAddressText, {}},    // a space inside
      {"ada.example.com", "123456", kAddressText, {}},     // no at sign
      {long_local + "b@example.com", "123456", kAddressText, {}},  // 255 bytes
      {"ada example.com", "12", kAddressText, {}},         // both wrong: the address
      {long_local + "@example.com", "123456", kRejected, {}},  // 254 bytes pass
      {"ada@example.com", "654321", kRejected, {}},
      {"ada@example.com", "123456", "Too many sign-in attempts. Wait a moment before trying again.", 429u},
  };
  // The same two fields serve all the rows. Both are set again each time, because the action
  // empties the code field.
  for (const Case& c : cases) {
    fake_->force_auth_status(c.auth_status);
    world().get_mut<ui::EditableText>(email)->get().text = c.email;
    world().get_mut<ui::EditableText>(code)->get().text = c.code;
    act(Action::VerifyEmailCode{});
    // Checked before the job has settled, so it is the action that empties the code, not the
    // server's answer.
    EXPECT_EQ(text_of(code), "") << "the code field starts afresh";
    EXPECT_EQ(text_of(email), c.email) << "the address stays";
    ASSERT_TRUE(settled());
    EXPECT_EQ(seen().account_status, c.want) << c.email << " / " << c.code;
    EXPECT_FALSE(seen().account);
  }
  // Six digits and an address with spaces around them pass; the
  // capabilities cannot be fetched, and the user is still signed in.
  fake_->force_auth_status(std::nullopt);
  world().get_mut<ui::EditableText>(email)->get().text = "  ada@example.com ";
  world().get_mut<ui::EditableText>(code)->get().text = " 123456  ";
  act(Action::VerifyEmailCode{});
  EXPECT_EQ(seen().account_status, session::kVerifying);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(seen().account) << seen().account_status;
  EXPECT_EQ(seen().account->email, "ada@example.com");
  // This test never sets up the capabilities route, so their fetch fails while the sign-in itself
  // stands.
  EXPECT_FALSE(seen().capabilities);
  EXPECT_NE(seen().account_status, "") << "the capabilities' error is shown";
  EXPECT_TRUE(store_->items().contains(seen().cloud->credential_id())) << "the session is stored";
  // Signed in, the action does nothing.
  world().get_mut<ui::EditableText>(code)->get().text = "123456";
  act(Action::VerifyEmailCode{});
  EXPECT_FALSE(seen().account_busy);
  // An accepted action would have emptied the field, so the digits still being there show that it
  // was turned away.
  EXPECT_EQ(text_of(code), "123456");
}

TEST_F(AgentAccount, CapabilitiesRefreshAndSignOut) {
  capabilities_ok();
  open(false);
  sign_in();
  EXPECT_EQ(seen().account_status, "");
  ASSERT_TRUE(seen().capabilities);
  EXPECT_EQ(seen().capabilities->revision, "r1");
  act(Action::Refresh{});
  EXPECT_EQ(seen().account_status, session::kChecking);
  ASSERT_TRUE(settled());
  EXPECT_EQ(seen().account_status, "");
  // One request came from signing in and the second from the refresh.
  EXPECT_EQ(fake_->count(Side::Cloud, "/v1/me"), 2u);
  act(Action::SignOut{});
  ASSERT_TRUE(settled());
  EXPECT_FALSE(seen().account);
  // Signing out also removes the stored session, so a later start has nothing to restore.
  EXPECT_FALSE(store_->items().contains(seen().cloud->credential_id()));
}

TEST_F(AgentAccount, SavingANameReportsWhoTheCloudReturned) {
  capabilities_ok();
  open(false);
  sign_in();
  const common::Uuid ada = seen().account->account->user_id;
  // The marker records which account the field was filled for and with what name; the text is what
  // the user has typed since. The action compares that account with the one signed in.
  const ecs::Entity name = field(views::AccountName{std::pair{ada, std::string("Ada")}}, "  Grace  ");
  act(Action::SaveAccountName{});
  EXPECT_EQ(seen().account_status, session::kSavingName);
  ASSERT_TRUE(settled());
  EXPECT_EQ(seen().account_status, "Account name saved.");
  EXPECT_EQ(seen().account->account->display_name, "Grace") << "sent trimmed";
  // The field forgot its name and the page filled it again from the account.
  EXPECT_EQ(world().get<views::AccountName>(name)->filled, (std::pair{ada, std::string("Grace")}));
  EXPECT_EQ(text_of(name), "Grace");

  // A field filled for another account is not saved from.
  world().get_mut<views::AccountName>(name)->get().filled = std::pair{common::Uuid::new_v4(), std::string("X")};
  act(Action::SaveAccountName{});
  EXPECT_FALSE(seen().account_busy);

  world().get_mut<views::AccountName>(name)->get().filled = std::pair{ada, std::string("Grace")};
  // Answers PATCH requests with a different user id. The reply is well formed, so only the
  // comparison of ids can turn it down, and the name held before must stay.
  fake_->route([](const auto& r) -> std::optional<net::testing::HttpReply> {
    if (r.method != "PATCH") return std::nullopt;
    return net::testing::HttpReply::json(
        200, R"({"account":{"user_id":"00000000-0000-4000-8000-000000000001","display_name":"Eve"}})");
  });
  act(Action::SaveAccountName{});
  ASSERT_TRUE(settled());
  EXPECT_EQ(seen().account_status, "Vandrel Cloud returned a different account.");
  EXPECT_EQ(seen().account->account->display_name, "Grace");
}

TEST_F(AgentAccount, DeletionTakesTwoPressesWithinTenSeconds) {
  const auto t0 = std::chrono::steady_clock::now();
  struct Case {
    std::chrono::milliseconds after;
    bool confirms;
  };
  // The limit itself still counts: 10,000 ms confirms and 10,001 ms does not.
  for (const Case c : {Case{0ms, true}, Case{9'999ms, true}, Case{10'000ms, true}, Case{10'001ms, false}})
    EXPECT_EQ(session::deletion_confirmed(t0, t0 + c.after), c.confirms) << c.after.count();
  // Without a first press there is nothing to confirm, and a second press timed before the first
  // is refused as well.
  EXPECT_FALSE(session::deletion_confirmed(std::nullopt, t0));
  EXPECT_FALSE(session::deletion_confirmed(t0, t0 - 1ms));

  capabilities_ok();
  open(false);
  act(Action::DeleteAccount{});
  EXPECT_FALSE(seen().deletion_armed) << "nobody is signed in";
  sign_in();
  act(Action::DeleteAccount{});
  EXPECT_EQ(seen().account_status, session::kDeleteConfirm);
  // An armed press older than ten seconds arms again.
  state().deletion_armed = std::chrono::steady_clock::now() - 10'001ms;
  // The press comes too late to confirm, so it counts as a new first press. The one after it falls
  // within the ten seconds and starts the deletion.
  act(Action::DeleteAccount{});
  EXPECT_EQ(seen().account_status, session::kDeleteConfirm);
  EXPECT_FALSE(seen().account_busy);
  // The one request is the sign-in's own, so neither of the presses so far has reached the cloud.
  EXPECT_EQ(fake_->count(Side::Cloud, "/v1/me"), 1u) << "no deletion yet";
  act(Action::DeleteAccount{});
  EXPECT_EQ(seen().account_status, session::kDeleting);
  std::string next;
  // Keeps the first status that follows kDeleting. The check runs between frames and stops at
  // once, so a later message cannot replace it before it is compared.
  ASSERT_TRUE(until([&] {
    next = seen().account_status;
    return next != session::kDeleting;
  }));
  EXPECT_EQ(next, session::kDeletionRequested);
  bool deleted = false;
  for (const auto& s : fake_->requests(Side::Cloud)) deleted |= s.request.method == "DELETE";
  EXPECT_TRUE(deleted);
}

TEST_F(AgentAccount, CallbacksCompleteABrowserSignIn) {
  capabilities_ok();
  open(false);
  // The attempt is planted by hand in place of a browser start. Its start time is the present in
  // Unix seconds, so it counts as a fresh one.
  tsr_cloud_client::cloud::PendingAuth pending;
  pending.verifier = std::string(64, 'a');
  pending.state = std::string(32, 'b');
  pending.started = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // The fake ties the code to the challenge made from this verifier, so the exchange works only if
  // the application sends the same verifier.
  const std::string code = fake_->authorize(tsr_cloud_client::cloud::pkce_challenge(pending.verifier));
  state().pending = pending;
  // A callback of another attempt is refused and the attempt kept.
  world().write_message(tsr_agent::AuthCallback{"tessarine://auth/callback?state=" + std::string(32, 'c') + "&code=x"});
  app_->update();
  EXPECT_NE(seen().account_status, "");
  EXPECT_TRUE(seen().pending);
  // This state matches the pending attempt, where the 32 c's above did not, so the code is
  // accepted for exchange.
  world().write_message(tsr_agent::AuthCallback{"tessarine://auth/callback?state=" + pending.state + "&code=" + code});
  app_->update();
  EXPECT_EQ(seen().account_status, session::kCompleting);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(seen().account) << seen().account_status;
  EXPECT_FALSE(seen().pending);
  EXPECT_FALSE(seen().callback_code);
}

// ---- The OpenRouter key

TEST(AgentAccountKey, ValidKeysTable) {
  struct Case {
    std::string pasted;
    std::optional<std::string> want;
  };
  // Spaces and line ends around the key are trimmed, then 1 to 2048 bytes are allowed. Whitespace
  // inside, a control character such as 0x7f and anything outside ASCII make the key invalid.
  const Case cases[] = {
      {"sk-or-v1-abc", "sk-or-v1-abc"},
      {"  sk-abc  ", "sk-abc"},
      {"sk-abc\n", "sk-abc"},  // a trailing newline trimmed
      {std::string(2048, 'k'), std::string(2048, 'k')},
      {std::string(2049, 'k'), std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"sk abc", std::nullopt},
      {"sk\tabc", std::nullopt},
      {"sk-\u00e9", std::nullopt},
      {"sk-\x7f", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(session::valid_key(c.pasted), c.want) << c.pasted.substr(0, 20);
}

TEST_F(AgentAccount, SaveAndRemoveTheKey) {
  open(false);
  const ecs::Entity key = field(views::OpenRouterKey{}, "   ");
  struct Case {
    std::string pasted;
    std::string_view status;
    std::optional<std::string> held;  // none: unchanged from before
  };
  const Case cases[] = {
      {"   ", session::kKeyInvalid, std::nullopt},
      {"sk-abc\n", session::kKeySaved, "sk-abc"},
      {std::string(2048, 'k'), session::kKeySaved, std::string(2048, 'k')},
      {std::string(2049, 'k'), session::kKeyInvalid, std::nullopt},
      {"sk\tabc", session::kKeyInvalid, std::nullopt},
  };
  // Carries the expected key from row to row. It is unset after the first, "sk-abc" after the
  // second and 2048 k's after the third; the two refused rows that follow must leave those in
  // place.
  std::optional<std::string> held;
  for (const Case& c : cases) {
    world().get_mut<ui::EditableText>(key)->get().text = c.pasted;
    act(Action::SaveOpenRouterKey{});
    EXPECT_EQ(text_of(key), "") << "emptied at once";
    ASSERT_TRUE(keys_settled());
    EXPECT_EQ(seen().key_status, c.status) << c.pasted.substr(0, 20);
    if (c.held) held = c.held;
    ASSERT_EQ(seen().openrouter_key.has_value(), held.has_value());
    if (held) {
      EXPECT_EQ(**seen().openrouter_key, *held);
      EXPECT_EQ(store_->items().at(std::string(session::kKeyAccount)), *held);
    }
  }
  // Two saves in one frame: the second finds the field empty.
  world().get_mut<ui::EditableText>(key)->get().text = "sk-two";
  // Written without a frame in between, so the next act() delivers both saves together. The first
  // stores "sk-two", the second finds an empty field and sets the final status.
  world().write_message(Action{Action::SaveOpenRouterKey{}});
  act(Action::SaveOpenRouterKey{});
  ASSERT_TRUE(keys_settled());
  EXPECT_EQ(seen().key_status, session::kKeyInvalid);
  EXPECT_EQ(**seen().openrouter_key, "sk-two");
  // A store that refuses keeps the key.
  store_->set_failing(true);
  world().get_mut<ui::EditableText>(key)->get().text = "sk-three";
  act(Action::SaveOpenRouterKey{});
  ASSERT_TRUE(keys_settled());
  EXPECT_EQ(seen().key_status, session::kKeySaveFailed);
  // The key in use changes only after the store has accepted the new one, so a refused save leaves
  // memory and store in agreement.
  EXPECT_EQ(**seen().openrouter_key, "sk-two");
  act(Action::ClearOpenRouterKey{});
  ASSERT_TRUE(keys_settled());
  EXPECT_EQ(seen().key_status, session::kKeyClearFailed);
  EXPECT_TRUE(seen().openrouter_key);
  store_->set_failing(false);
  // Save with the page closed does nothing; Remove still removes.
  world().despawn(key);
  act(Action::SaveOpenRouterKey{});
  ASSERT_TRUE(keys_settled());
  // The status is still the one from the failed removal, which shows that the save did nothing at
  // all, not even report an invalid key.
  EXPECT_EQ(seen().key_status, session::kKeyClearFailed);
  act(Action::ClearOpenRouterKey{});
  ASSERT_TRUE(keys_settled());
  EXPECT_EQ(seen().key_status, session::kKeyNone);
  EXPECT_FALSE(seen().openrouter_key);
  EXPECT_FALSE(store_->items().contains(std::string(session::kKeyAccount)));
}

}  // namespace tessarine_account_tests
