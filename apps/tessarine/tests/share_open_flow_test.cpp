// The shared-document open flow in a headless world against the loopback
// cloud, time moved by hand: a link waiting for sign-in, a link and a
// command in one frame, a link to the document already in front, the
// time-out, the cloud list and its failures, and a change of account.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "crdt/types.hpp"
#include "relay_worlds.hpp"
#include "session_fixture.hpp"
#include "sync_world.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/open/cache.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace open_flow_test {
namespace {

namespace open = tessarine::sync::open;
namespace so = tsr_sync_ui::open;
using sync_test::SyncWorld;
using tsr_app_commands::command::Command;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::uuid;

// Fixed ids rather than generated ones, so a request target built from them can be compared as
// plain text. Most tests open kShared; kOtherShared is the competing document, whose call count
// must stay at zero.
const common::Uuid kShared = uuid("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const common::Uuid kOtherShared = uuid("0d9f8e7c-6b5a-4493-8271-605f4e3d2c1b");
// Two accounts, so a test can sign in as one and then switch to the other while an open is still
// under way.
const common::Uuid kAna = uuid("aaaaaaaa-0000-4000-8000-00000000000a");
const common::Uuid kBo = uuid("bbbbbbbb-0000-4000-8000-00000000000b");

// The test thread steps the world while the route handler answers on another thread, so what both
// touch (hold_, member_, calls_, list_) is read and written under mutex_. The rest of the fixture
// belongs to the test thread.
class OpenFlow : public tsr_sync_ui::testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A random part in the name keeps two runs on one machine from finding each other's saved
    // copies.
    scratch = std::filesystem::temp_directory_path() /
              ("tsr-open-flow-" + common::Uuid::new_v4().to_string());
    // Saved copies land beside the settings file, so this must be set before anything calls the
    // copy cache. Otherwise the tests would write into the real user's folder.
    setenv("TESSARINE_SETTINGS", (scratch / "config" / "settings.json").c_str(), 1);
    // The list and the membership of each document; a held membership
    // answers only once released.
    fake_->route(
        [this](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
          const std::string prefix = "/shared/tessarine/sync/documents";
          // Returning nullopt means this handler does not answer. Ticket requests leave here
          // before they are recorded, so calls_ holds list and membership requests and no others.
          if (!r.target.starts_with(prefix) || r.target.find("/tickets") != std::string::npos)
            return std::nullopt;
          std::unique_lock lock(mutex_);
          // Recorded before any waiting, so a test can see that a held request has reached the
          // cloud.
          calls_.push_back(r.method + " " + r.target);
          // Answered ahead of the hold check: with hold_ set the catalogue can still become Ready
          // while a membership request hangs.
          if (r.target == prefix) return net::testing::HttpReply::json(200, list_);
          // The wait gives up the lock, so release(), calls() and sign_in() can take it meanwhile.
          // After 20 seconds the reply goes out even if nobody released it, which bounds a failing
          // test.
          if (hold_) held_.wait_for(lock, std::chrono::seconds(20), [&] { return !hold_; });
          // member_ is read after the wait, so a held reply names whichever account is signed in
          // when it is let go, not the one that asked.
          return net::testing::HttpReply::json(
              200, R"({"user":")" + member_.to_string() + R"(","role":"editor","title":"Plan"})");
        });
    clock = std::make_shared<ecs::ManualClock>();
    w.emplace();
    // With the hand-moved clock in place, the open's deadline passes when a test calls advance()
    // and not because a machine is slow.
    w->world().insert_resource(tsr_ui_schedule::DeadlineClock{clock});
    w->app.add_message<tessarine::settings::OpenAccount>();
    w->world().insert_resource(tessarine::document::Files{});
    w->app.add_plugins(open::OpenPlugin{});
    // One step before the test body: some tests read the catalogue or the pending state before
    // running a frame of their own.
    w->step();
  }
  void TearDown() override {
    // Comes first, so a handler still waiting in the route ends now and does not hold up the rest
    // of the teardown for its 20 seconds.
    release();
    w.reset();
    unsetenv("TESSARINE_SETTINGS");
    // The error_code overload does not throw, so a folder that was never created or cannot be
    // removed leaves the test result alone.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    SessionTest::TearDown();
  }

  // The cloud's idea of the member changes before the world's credentials do, so a membership
  // request sent by the next frame is answered for the right account. The flow notices the new
  // credentials when a frame runs, not inside this call.
  void sign_in(const common::Uuid& account) {
    {
      std::lock_guard lock(mutex_);
      member_ = account;
    }
    tessarine::sync::Credentials credentials;
    credentials.account = account;
    credentials.cloud = signed_in();
    w->world().insert_resource(std::move(credentials));
  }
  // One step of the world, then a count of the sign-in prompts written since the last read.
  // prompted is a running total, so a step taken without frame() would delay the count, not lose
  // it on purpose: tests should step through here.
  void frame() {
    w->step();
    prompts.read(*w->world().messages<tessarine::settings::OpenAccount>(),
                 [&](const tessarine::settings::OpenAccount&) { ++prompted; });
  }
  // Runs a frame before every look at the predicate, because results from the cloud reach the
  // world when it steps. Plain eventually() waits without stepping.
  bool until(const std::function<bool()>& pred) {
    return eventually([&] {
      frame();
      return pred();
    });
  }
  // The flag changes under the mutex, so a handler cannot test it and then miss the wake-up.
  // Calling it again is harmless, and TearDown does so after tests that already released.
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    held_.notify_all();
  }
  // Hands out a copy, so callers can search it without holding the lock against the handler
  // thread.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Matches the whole "GET <target>" text, so it counts membership lookups for one document. The
  // list request has a shorter target and does not match.
  std::size_t calls_to(const common::Uuid& document) {
    const std::string target = "GET /shared/tessarine/sync/documents/" + document.to_string();
    return static_cast<std::size_t>(std::ranges::count(calls(), target));
  }
  // Both accessors dereference without a check; they need the plugin added and stepped, as SetUp
  // does.
  const open::Pending& pending() { return *w->world().get_resource<open::Pending>(); }
  const so::Catalog& catalog() { return *w->world().get_resource<so::Catalog>(); }
  // Files to be opened wait here. No opener runs in these tests to take them out, so what the flow
  // queues stays for inspection.
  std::deque<tessarine::platform::Picked>& queued() {
    return w->world().resource_mut<tessarine::document::Files>()->get().incoming;
  }

  // A working copy of kShared for the account, already on this device.
  std::filesystem::path saved_copy(const common::Uuid& account) {
    // Goes through the same prepare and write_copy steps that produce a real copy, so the flow
    // finds a proper record beside the file. The document itself is empty; these tests look at the
    // path and the invitation, not the text.
    auto editor = tsr_blocks::Editor::create({});
    tsr_model::props::Props props;
    auto mirror = tsr_sync::Mirror::from_stores(editor, props,
                                                tsr_sync::replica_peer_id(common::Uuid::new_v4()));
    EXPECT_TRUE(mirror);
    so::Initial initial;
    initial.document = kShared.to_string();
    initial.replica = common::Uuid::new_v4().to_string();
    initial.role = "editor";
    initial.lane = 5;
    initial.version = crdt::VersionVector().encode();
    initial.snapshot = mirror->snapshot().value_or(crdt::Bytes{});
    const open::cache::Membership membership{tsr_sync_protocol::Role::Editor, "Plan"};
    const open::Preparation preparation{"Plan", account, kShared, std::nullopt};
    auto dir = open::cache::prepare(membership, preparation);
    EXPECT_TRUE(dir) << dir.error();
    auto picked = open::cache::write_copy(*dir, membership, preparation, initial);
    EXPECT_TRUE(picked) << picked.error();
    // On failure the EXPECT above has already marked the test as failed, and the empty path will
    // match no queued file.
    return picked ? *picked->path : std::filesystem::path();
  }

  std::filesystem::path scratch;
  std::shared_ptr<ecs::ManualClock> clock;
  std::optional<SyncWorld> w;
  // Keeps its place between frames, so one prompt is counted once.
  ecs::MessageCursor<tessarine::settings::OpenAccount> prompts;
  int prompted = 0;
  std::mutex mutex_;
  std::condition_variable held_;
  bool hold_ = false;
  common::Uuid member_ = kAna;
  std::vector<std::string> calls_;
  std::string list_ = R"({"documents":[]})";
};

TEST_F(OpenFlow, AWaitingLinkOpensOnceSignedInAndTheAccountPageCloses) {
  // With a copy already saved, the open needs the membership answer and no download from the
  // relay.
  const auto copy = saved_copy(kAna);
  w->world().write_message(so::OpenLink{kShared});
  frame();
  // Signed out, the link asks for an account once and is kept, but opening() stays false because
  // no job has started.
  EXPECT_EQ(prompted, 1);
  EXPECT_FALSE(pending().opening());
  // The settings window shows its Account page; no second prompt.
  tessarine::settings::Settings settings;
  settings.requested = true;
  settings.tab = tessarine::settings::Tab::Account;
  w->world().insert_resource(std::move(settings));
  // Several frames with the page showing: the waiting link must neither ask again nor call the
  // cloud.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(prompted, 1);
  EXPECT_TRUE(calls().empty()) << "nothing goes to the cloud while signed out";

  sign_in(kAna);
  frame();
  // The same frame that sees the credentials closes the settings window and starts the open that
  // was waiting.
  EXPECT_FALSE(w->world().get_resource<tessarine::settings::Settings>()->requested);
  EXPECT_TRUE(pending().opening());
  EXPECT_EQ(w->studio()->status, open::kOpening);
  ASSERT_TRUE(until([&] { return !queued().empty(); }));
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(queued()[0].path, copy);
  ASSERT_TRUE(queued()[0].invitation);
  // The role comes from the cloud's membership reply, and the account from the credentials the
  // link was opened under.
  EXPECT_EQ(queued()[0].invitation->role, tsr_sync_protocol::Role::Editor);
  EXPECT_EQ(queued()[0].invitation->account, kAna);
  EXPECT_FALSE(pending().opening());
  EXPECT_EQ(prompted, 1);
  EXPECT_EQ(calls_to(kShared), 1u);
}

TEST_F(OpenFlow, InOneFrameTheCommandWinsOverTheLink) {
  sign_in(kAna);
  frame();
  // Both messages are written before a single frame, so the flow must choose between them.
  w->world().write_message(so::OpenLink{kOtherShared});
  w->world().write_message(Command::OpenShared(kShared));
  frame();
  ASSERT_TRUE(pending().opening());
  // No copy was saved here, and how the open ends is not checked. What matters is that the link
  // was dropped: were it queued behind the command, kOtherShared would show a call.
  ASSERT_TRUE(until([&] { return !pending().opening(); }));
  EXPECT_EQ(calls_to(kShared), 1u);
  EXPECT_EQ(calls_to(kOtherShared), 0u);
  EXPECT_EQ(prompted, 0);
}

TEST_F(OpenFlow, ACommandFromTheWelcomeScreenIsDeliveredToItsWindow) {
  const auto copy = saved_copy(kAna);
  tessarine::layout::Chrome chrome;
  // The welcome screen is up, and the document entity carries a DocumentFiles to receive the
  // result. In this setting the answer goes to the window that asked and not to the shared queue.
  chrome.welcome = true;
  w->world().insert_resource(std::move(chrome));
  w->world().insert(w->document, tessarine::document::DocumentFiles{});
  sign_in(kAna);
  frame();
  // Taken before the command, since the delivery is labelled with the session that asked for it.
  const auto session = w->studio()->id;
  w->world().write_message(Command::OpenShared(kShared));
  frame();
  ASSERT_TRUE(pending().opening());
  EXPECT_TRUE(pending().opening_in_browser(session));
  // A neighbouring id stands for some other window, which must not show the open as its own.
  EXPECT_FALSE(pending().opening_in_browser(tsr_document_session::SessionId{session.value + 1}));
  // Looks the component up afresh on each call, so every poll sees what the latest frame left
  // there.
  const auto delivered = [&] {
    return w->world().get<tessarine::document::DocumentFiles>(w->document)->delivered;
  };
  ASSERT_TRUE(until([&] { return delivered().has_value(); }));
  // The delivery is a pair: the session, then either the picked file or an error text.
  EXPECT_EQ(delivered()->first, session);
  ASSERT_TRUE(delivered()->second) << delivered()->second.error();
  EXPECT_EQ(delivered()->second->path, copy);
  EXPECT_TRUE(queued().empty()) << "a window's result does not go through the open queue";
  EXPECT_FALSE(pending().opening());
}

TEST_F(OpenFlow, ALinkToTheDocumentInFrontStartsNothing) {
  // Binding the front document to kShared is all that makes the link point at what is already
  // showing.
  w->state().binding.document = kShared.to_string();
  sign_in(kAna);
  frame();
  // Cleared so that the status check at the end reflects what the link did and nothing left from
  // signing in.
  w->studio()->set_status("", false);
  w->world().write_message(so::OpenLink{kShared});
  frame();
  EXPECT_FALSE(pending().opening());
  EXPECT_FALSE(pending().request);
  // Extra frames give a mistaken request time to show up as a call or a queued file.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(calls_to(kShared), 0u);
  EXPECT_TRUE(queued().empty());
  EXPECT_NE(w->studio()->status, open::kOpening);
}

TEST_F(OpenFlow, NinetySecondsWithoutAResultTimeOutAndALateResultIsIgnored) {
  {
    std::lock_guard lock(mutex_);
    // Set before the command, so the membership reply cannot slip through ahead of the time-out.
    hold_ = true;
  }
  (void)saved_copy(kAna);
  sign_in(kAna);
  frame();
  w->world().write_message(Command::OpenShared(kShared));
  frame();
  ASSERT_TRUE(pending().opening());
  EXPECT_EQ(w->studio()->status, open::kOpening);
  // Waits without stepping the world until the request is at the cloud. The later release then
  // produces a real late reply, not a request that was never sent.
  ASSERT_TRUE(eventually([&] { return calls_to(kShared) == 1; }));
  // The clock has not moved since the open began: at 89 seconds it is still opening, and one more
  // second, exactly 90, ends it. The limit itself counts as too late.
  clock->advance(std::chrono::seconds(89));
  frame();
  EXPECT_TRUE(pending().opening());
  clock->advance(std::chrono::seconds(1));
  frame();
  EXPECT_FALSE(pending().opening());
  EXPECT_EQ(w->studio()->status, open::kTimedOut);
  EXPECT_TRUE(w->studio()->status_error);
  release();
  // The late reply now has frames in which to arrive. It must queue no file and must not replace
  // the time-out message.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(w->studio()->status, open::kTimedOut);
}

TEST_F(OpenFlow, TheListFillsTheCatalogueAndItsFailuresShow) {
  {
    std::lock_guard lock(mutex_);
    list_ = R"({"documents":[{"id":")" + kShared.to_string() + R"(","title":"Plan"}]})";
  }
  EXPECT_EQ(catalog().state, so::CatalogState::SignedOut);
  sign_in(kAna);
  frame();
  // Signing in asks for the list by itself; no command is needed.
  EXPECT_EQ(catalog().state, so::CatalogState::Loading);
  ASSERT_TRUE(until([&] { return catalog().state == so::CatalogState::Ready; }));
  ASSERT_EQ(catalog().documents.size(), 1u);
  EXPECT_EQ(catalog().documents[0], (std::pair<common::Uuid, std::string>{kShared, "Plan"}));

  // A list job that ends without delivering anything.
  {
    // The receiver takes the place of the running list job, and the sender is destroyed at the end
    // of this block. The next frame meets a closed channel with nothing in it, as if the job had
    // died.
    auto [sender, receiver] = net::channel<so::Outcome<so::List>>(1);
    w->world().resource_mut<open::Pending>()->get().listing = std::move(receiver);
  }
  frame();
  EXPECT_EQ(catalog().state, so::CatalogState::Failed);
  EXPECT_EQ(w->studio()->status, open::kListInterrupted);
  EXPECT_TRUE(w->studio()->status_error);
  EXPECT_EQ(catalog().documents.size(), 1u) << "the last list stays";

  // A reply that does not read.
  {
    std::lock_guard lock(mutex_);
    // The id is not a UUID, so the whole reply is refused although it is valid JSON.
    list_ = R"({"documents":[{"id":"x"}]})";
  }
  // Asks for the list again after a failure. Waiting on the status text rather than the state
  // matters, since the state is already Failed from the step before.
  w->world().write_message(Command(Command::Kind::RefreshShared));
  ASSERT_TRUE(until([&] { return w->studio()->status == "Could not read the Vandrel response"; }))
      << w->studio()->status;
  EXPECT_EQ(catalog().state, so::CatalogState::Failed);
}

TEST_F(OpenFlow, AnotherAccountEmptiesTheCatalogueAndDropsTheRequest) {
  {
    std::lock_guard lock(mutex_);
    list_ = R"({"documents":[{"id":")" + kShared.to_string() + R"(","title":"Plan"}]})";
    // Holds membership replies while the list still answers, so the account changes with an open
    // in progress and a full catalogue.
    hold_ = true;
  }
  sign_in(kAna);
  ASSERT_TRUE(until([&] { return catalog().state == so::CatalogState::Ready; }));
  auto& copies = w->world().resource_mut<so::Catalog>()->get().copies;
  // Planted by hand, so there is a copies entry whose removal can be seen.
  copies.emplace_back(kShared, common::Uuid::new_v4());
  w->world().write_message(Command::OpenShared(kShared));
  frame();
  ASSERT_TRUE(pending().opening());
  // Also makes the cloud answer as kBo, so the new account's list and the old request's held reply
  // are both in play from here.
  sign_in(kBo);
  frame();
  EXPECT_TRUE(catalog().documents.empty());
  EXPECT_TRUE(catalog().copies.empty());
  EXPECT_EQ(catalog().state, so::CatalogState::Loading);
  EXPECT_FALSE(pending().opening());
  // The request is forgotten, not kept for the new account: one person's link must not open under
  // another's name.
  EXPECT_FALSE(pending().request);
  EXPECT_EQ(pending().account, kBo);
  release();
  ASSERT_TRUE(until([&] { return catalog().state == so::CatalogState::Ready; }));
  // The first account's reply, released above, may arrive during these frames and must queue
  // nothing.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(queued().empty());
}

// Two worlds on the loopback cloud and the test relay: the owner shares,
// an invited editor opens the app link.
class OpenEndToEnd : public sync_test::RelayWorlds {
 protected:
  // The first value of each pair is the token the test later passes to go_live or sign_in; the
  // relay maps it to the account beside it.
  std::vector<tsr_sync_ui::testing::RelayAccount> accounts() override {
    return {{"t-owner-secret", sync_test::kOwner}, {"b", sync_test::kEditor}};
  }
  void SetUp() override {
    RelayWorlds::SetUp();
    scratch = std::filesystem::temp_directory_path() /
              ("tsr-open-e2e-" + common::Uuid::new_v4().to_string());
    setenv("TESSARINE_SETTINGS", (scratch / "config" / "settings.json").c_str(), 1);
    // Answers one exact request and leaves the others, ticket requests included, to whatever else
    // handles them. The reply names the editor whoever asks, which suffices because the owner does
    // not open a link.
    fake_->route([](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
      if (r.method != "GET" ||
          r.target != "/shared/tessarine/sync/documents/" + kShared.to_string())
        return std::nullopt;
      return net::testing::HttpReply::json(200, R"({"user":")" +
                                                    sync_test::kEditor.user.to_string() +
                                                    R"(","role":"editor","title":"Plan"})");
    });
  }
  void TearDown() override {
    unsetenv("TESSARINE_SETTINGS");
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    RelayWorlds::TearDown();
  }
  // A world of the editor's that opens shared documents.
  static void add_open_flow(SyncWorld& w) {
    w.app.add_message<tessarine::settings::OpenAccount>();
    w.world().insert_resource(tessarine::document::Files{});
    w.app.add_plugins(open::OpenPlugin{});
    w.step();
  }
  static std::deque<tessarine::platform::Picked>& queued(SyncWorld& w) {
    return w.world().resource_mut<tessarine::document::Files>()->get().incoming;
  }
  // The number of ticket requests so far. Joining the relay needs a ticket, so an unchanged count
  // shows that no download took place.
  std::size_t tickets() {
    std::lock_guard lock(route_->mutex);
    return route_->targets.size();
  }
  std::filesystem::path scratch;
};

TEST_F(OpenEndToEnd, AnInvitedEditorOpensTheLinkEditsLiveAndReusesTheCopy) {
  SyncWorld a;
  go_live(a, kShared, "t-owner-secret");
  // Offset 11 is the length of "Two columns", so the text is added at its end and becomes "Two
  // columns by Ada".
  a.type_at("Two columns", 11, " by Ada");
  // Frames for the owner's edit to leave for the relay before the editor downloads the document.
  for (int i = 0; i < 10; ++i) frame(a);
  std::optional<SyncWorld> b;
  b.emplace();
  add_open_flow(*b);
  sign_in(*b, sync_test::kEditor, "b");
  b->world().write_message(so::OpenLink{kShared});
  // Steps both worlds, so the owner stays live while the editor's download runs.
  ASSERT_TRUE(until({&a, &*b}, [&] { return !queued(*b).empty(); })) << b->studio()->status;
  // A copy, because the queue is emptied on the next line and a reference into it would dangle.
  const tessarine::platform::Picked picked = queued(*b).front();
  queued(*b).clear();
  ASSERT_TRUE(picked.path);
  const std::filesystem::path copy = *picked.path;
  // The folder runs from the settings file's directory through account and document ids, so two
  // accounts on one device keep separate copies.
  EXPECT_EQ(copy, scratch / "config" / "Shared Documents" / sync_test::kEditor.user.to_string() /
                      kShared.to_string() / "Tessarine - Plan.tessarine");
  ASSERT_TRUE(picked.invitation);
  EXPECT_EQ(picked.invitation->role, tsr_sync_protocol::Role::Editor);

  // The opener loads it as itself and installs it: the owner's text, the
  // editor's role, live on the relay.
  auto loaded = tessarine::document::storage::native::open_invite(copy, picked.invitation);
  ASSERT_TRUE(loaded) << loaded.error();
  (void)std::move(*loaded).install(b->editor(), b->studio());
  b->studio()->path = copy;
  b->studio().rederive(b->editor());
  ASSERT_TRUE(b->studio().sync);
  EXPECT_EQ(b->state().binding.document, kShared.to_string());
  EXPECT_EQ(b->state().binding.role, "editor");
  EXPECT_EQ(b->text(b->block("Two columns")), "Two columns by Ada");
  ASSERT_TRUE(until({&a, &*b}, [&] { return is_live(*b); })) << b->studio()->status;
  // Inserted at offset 0 in the editor's world; finding the joined text in the owner's editor
  // shows the edit crossed the relay.
  b->type_at("Two columns by Ada", 0, "Re: ");
  ASSERT_TRUE(until({&a, &*b}, [&] {
    return tessarine::sync::local::position(a.editor(), "Re: Two columns by Ada", 0).has_value();
  }));

  // The link again in a window of the same device: the saved copy is
  // reused, with no second download.
  b.reset();
  // A new world with no memory of the first open, so reuse can come from the files on disk and
  // nowhere else.
  SyncWorld c;
  add_open_flow(c);
  sign_in(c, sync_test::kEditor, "b");
  c.step();
  // Counted after a step with the account signed in, so the comparison covers the link alone.
  const std::size_t before = tickets();
  c.world().write_message(so::OpenLink{kShared});
  ASSERT_TRUE(until({&a, &c}, [&] { return !queued(c).empty(); })) << c.studio()->status;
  EXPECT_EQ(queued(c).front().path, copy);
  EXPECT_EQ(tickets(), before) << "no relay ticket, so no snapshot";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(copy.parent_path()))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, hence the sort. Two names mean that reuse left neither a
  // second copy nor a temporary file.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Tessarine - Plan.tessarine", "original.json"}));
}

}  // namespace
}  // namespace open_flow_test
