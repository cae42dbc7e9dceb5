// Version history against the loopback cloud and the test relay: saving a
// named version (name checks, media still uploading, edits the relay has
// not acknowledged), the list fetched again, an editor deleting only its
// own named versions, and a downloaded version previewed read-only and
// restored as a new edit that the collaborator on the relay receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document_test_support.hpp"
#include "json_text/parse.hpp"
#include "relay_worlds.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/state.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/sync/history.hpp"
#include "tessarine/sync/history_ui.hpp"
#include "tsr_app_commands/command.hpp"
#include "ui/editable.hpp"

namespace {

namespace history = tessarine::sync::history;
using history::Action;
using sync_test::kEditor;
using sync_test::kOwner;
using sync_test::SyncWorld;
using tsr_app_commands::command::Command;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::uuid;

// The route in SetUp is built from this id, so a world has to go live under it or its history
// requests are not answered there.
const common::Uuid kVersionsDocument = uuid("6f1d2e3c-4b5a-4968-8776-a5b4c3d2e1f0");

// The cloud's side of the versions: what it lists, newest first, and the
// snapshot it returns for each frontier token.
struct CloudVersions {
  // Guards the fields below. The route handler holds it while it builds an answer, so a test must
  // take it before it reads or changes them.
  std::mutex mutex;
  std::vector<std::string> rows;  // JSON objects
  // Method, space and target with the document's prefix cut off, for example "GET /versions".
  // Snapshot requests are recorded too, even those answered with 404.
  std::vector<std::string> calls;
  // One entry for each recorded request except snapshot downloads, list GETs included. An index
  // here matches the one in calls until the first snapshot is requested.
  std::vector<std::string> bodies;
  std::map<std::string, std::string> snapshots;
  std::optional<std::string> list_body;  // answered instead of the rows
  // Applied to a snapshot that is found and to a list built from rows. The answers to POST and
  // DELETE, the 404 and list_body go out without it.
  std::chrono::milliseconds delay{0};     // before each answer
  int next = 1;
};

// Joins the parts without JSON escaping, so a name must not hold quotes, backslashes or control
// characters. The creation time is fixed, which lets a test compare the whole dump text.
std::string version_row(const std::string& id, const std::string& name, const std::string& kind, const common::Uuid& by,
                const std::string& by_name, const std::string& frontiers) {
  return R"({"id":")" + id + R"(","name":")" + name + R"(","kind":")" + kind + R"(","created_by":")" +
         by.to_string() + R"(","created_by_name":")" + by_name +
         R"(","created_at":"2025-03-04T10:20:30.123Z","frontiers":")" + frontiers + R"("})";
}

// Puts a small version store behind the fake cloud and drives worlds against it. The helpers send
// a message, run a frame and then poll, while the tests compare what the panel shows with what the
// store recorded.
class HistoryCloud : public sync_test::RelayWorlds {
 protected:
  // The tokens must match those that live_owner and live_editor pass on when they connect.
  std::vector<RelayAccount> accounts() override { return {{"t-owner", kOwner}, {"t-editor", kEditor}}; }

  // gtest runs just the most derived SetUp, so the base one has to be called here.
  void SetUp() override {
    RelayWorlds::SetUp();
    // The handler captures its own share of the store instead of the fixture, so the store lives
    // as long as the route does.
    auto versions = versions_;
    const std::string base = "/shared/tessarine/sync/documents/" + kVersionsDocument.to_string();
    fake_->route([versions, base](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
      // Other targets are declined before anything is recorded. That keeps calls to history
      // requests, so the tests can compare exact counts.
      if (!r.target.starts_with(base + "/versions") && !r.target.starts_with(base + "/snapshot"))
        return std::nullopt;
      std::lock_guard lock(versions->mutex);
      versions->calls.push_back(r.method + " " + r.target.substr(base.size()));
      if (r.target.starts_with(base + "/snapshot?at=")) {
        // 13 is the length of "/snapshot?at=". The rest of the target is compared as it arrived,
        // without percent-decoding, so it has to equal the token given to serve_snapshot.
        const auto at = versions->snapshots.find(r.target.substr(base.size() + 13));
        if (at == versions->snapshots.end()) return net::testing::HttpReply::json(404, "{}");
        net::testing::HttpReply reply;
        reply.headers = {{"content-type", "application/octet-stream"}};
        reply.body = at->second;
        reply.delay = versions->delay;
        return reply;
      }
      versions->bodies.push_back(r.body);
      // Each saved version is credited to the owner, whoever sent it, so a test that saves as the
      // editor would see the wrong author.
      if (r.method == "POST") {
        auto body = json_text::parse(r.body);
        // Eleven zeros and one digit fill the twelve places of the last UUID group: the first save
        // gets ...000000000001. The id keeps its length while next is 1 to 9.
        const std::string id = "00000000-0000-4000-8000-" + std::string(11, '0') + std::to_string(versions->next++);
        // Inserting at the front keeps the list newest first, and the tests read the version just
        // saved with front().
        versions->rows.insert(versions->rows.begin(),
                              version_row(id, body->find("name")->as_string(), "named", kOwner.user, "Ada",
                                  body->find("frontiers")->as_string()));
        // The reply carries no version, so a client learns the new id and author from the list it
        // fetches next.
        return net::testing::HttpReply::json(200, "{}");
      }
      if (r.method == "DELETE") {
        auto body = json_text::parse(r.body);
        const std::string id = body->find("id")->as_string();
        // Looks for the id anywhere in the row's text, so a version id must differ from the user
        // ids in the rows. An unknown id removes nothing and still gets 200.
        std::erase_if(versions->rows, [&](const std::string& v) { return v.find(id) != std::string::npos; });
        return net::testing::HttpReply::json(200, "{}");
      }
      if (versions->list_body) return net::testing::HttpReply::json(200, *versions->list_body);
      std::string list;
      // The comma goes before each row but the first; with no rows the body is {"versions":[]}.
      for (const auto& v : versions->rows) list += (list.empty() ? "" : ",") + v;
      auto reply = net::testing::HttpReply::json(200, R"({"versions":[)" + list + "]}");
      reply.delay = versions->delay;
      return reply;
    });
  }

  // A world with the history and its panel, shared under kVersionsDocument and live.
  void live_owner(SyncWorld& a) {
    add_history(a);
    RelayWorlds::go_live(a, kVersionsDocument, "t-owner");
  }
  // World a must be live already, since b joins the document that a shares.
  void live_editor(SyncWorld& a, SyncWorld& b) {
    add_history(b);
    b.studio().media.path = "/nowhere/Shared.tessarine";
    join_live(a, b, kEditor, "t-editor", "editor");
  }
  static void add_history(SyncWorld& w) {
    w.app.add_plugins(history::HistoryPlugin{});
    w.world().insert_resource(tessarine::settings::Settings{});
    w.step();
  }
  // Dereferences without a check, so add_history must have run on this world.
  static const history::History& seen(SyncWorld& w) { return *w.world().get_resource<history::History>(); }
  // Opens the history and waits for the list.
  void open(SyncWorld& w, Command::Kind kind = Command::Kind::VersionHistory) {
    w.world().write_message(Command(kind));
    frame(w);
    ASSERT_TRUE(seen(w).open);
    ASSERT_TRUE(until({&w}, [&] { return !seen(w).pending; })) << seen(w).status;
  }
  // Sends the action and waits until no request is pending.
  void act(SyncWorld& w, Action action) {
    w.world().write_message(std::move(action));
    frame(w);
    ASSERT_TRUE(until({&w}, [&] { return !seen(w).pending; })) << seen(w).status;
  }
  // Types the name into the panel's field and saves.
  std::string save(SyncWorld& w, const std::string& name) {
    if (!seen(w).naming) act(w, Action{history::action::Name{}});
    frame(w);
    // The entities are collected first and changed after the query is done. Exactly one field is
    // required, or the name could go into one that the save does not read.
    std::vector<ecs::Entity> fields;
    for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<history::ui::Name>>()) fields.push_back(e);
    EXPECT_EQ(fields.size(), 1u);
    // ASSERT macros need a void function, so this returns a text that matches no expected status
    // and the caller's check fails too.
    if (fields.size() != 1) return "no name field";
    w.world().get_mut<::ui::EditableText>(fields.front())->get().text = name;
    act(w, Action{history::action::Save{}});
    return seen(w).status;
  }
  // The name typed into the panel's one field.
  void typed_name(SyncWorld& w, const std::string& name) {
    std::vector<ecs::Entity> fields;
    for (ecs::Entity e : w.world().query<ecs::Entity, ecs::With<history::ui::Name>>()) fields.push_back(e);
    ASSERT_EQ(fields.size(), 1u);
    w.world().get_mut<::ui::EditableText>(fields.front())->get().text = name;
  }
  // Returns a copy, so the caller can go through it without holding the lock.
  std::vector<std::string> calls() {
    std::lock_guard lock(versions_->mutex);
    return versions_->calls;
  }
  // Replaces what was stored under the token, which lets a test first serve the wrong content for
  // a version and then the right one.
  void serve_snapshot(const std::string& token, const crdt::Bytes& bytes) {
    std::lock_guard lock(versions_->mutex);
    versions_->snapshots[token] = std::string(bytes.begin(), bytes.end());
  }
  // Any error from the check counts as not acknowledged, so this can be polled with until.
  bool acknowledged(SyncWorld& w) {
    return static_cast<bool>(history::acknowledged_frontier(w.state(), w.editor(), w.studio()));
  }

  std::shared_ptr<CloudVersions> versions_ = std::make_shared<CloudVersions>();
};

// The call counts add up through the test: 1 for the list on opening, 3 after the first save
// (POST, then the list again) and 5 after the second.
TEST_F(HistoryCloud, SavingChecksTheNameTheMediaAndTheRelaysAcknowledgement) {
  SyncWorld a;
  live_owner(a);
  // The File menu offers the versions of a document shared and online.
  const auto menu = tessarine::menu::read_state(a.world());
  ASSERT_TRUE(menu);
  EXPECT_TRUE(menu->online);
  EXPECT_TRUE(menu->can_edit_online);
  // This command opens the panel with the name field showing, so the first save below does not
  // have to send Name.
  open(a, Command::Kind::SaveVersion);
  EXPECT_TRUE(seen(a).naming);
  EXPECT_TRUE(seen(a).versions.empty());
  EXPECT_EQ(seen(a).status, "");
  EXPECT_EQ(calls(), std::vector<std::string>{"GET /versions"});

  EXPECT_EQ(save(a, "  \t "), "Enter a version name.");
  std::string name;
  for (int i = 0; i < 121; ++i) name += "\u00e9";
  EXPECT_EQ(save(a, name), "A version name can have at most 120 characters.");
  name.resize(name.size() - 2);
  // With the three spaces around it the text has 123 characters, so it passes because trimming
  // comes before the length check.
  EXPECT_EQ(save(a, "  " + name + " "), "Version saved.");
  ASSERT_EQ(seen(a).versions.size(), 1u);
  EXPECT_EQ(seen(a).versions.front().name, name) << "trimmed, 120 characters";
  EXPECT_FALSE(seen(a).naming);
  EXPECT_EQ(calls().size(), 3u) << ::testing::PrintToString(calls());
  {
    std::lock_guard lock(versions_->mutex);
    // Entry 0 belongs to the list fetched on opening; entry 1 is the POST.
    auto body = json_text::parse(versions_->bodies.at(1));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->find("name")->as_string(), name);
    EXPECT_EQ(body->find("frontiers")->as_string(),
              history::frontier_token(a.state().mirror.document().frontiers()));
  }

  // An edit the relay has not acknowledged yet: the save waits for it.
  // The relay's state is read before this frame's edit is sent, and its
  // acknowledgement comes in a later frame: typed and saved in one frame,
  // the edit is not acknowledged.
  act(a, Action{history::action::Name{}});
  typed_name(a, "Draft");
  // Offset 11 is the end of "Two columns" (3 + 1 + 7 characters), so the text becomes "Two
  // columns!".
  a.type_at("Two columns", 11, "!");
  // The first frame that act runs handles both the edit and the save. A frame in between could let
  // the acknowledgement in and the save would go through.
  act(a, Action{history::action::Save{}});
  EXPECT_EQ(seen(a).status, "Wait for the latest edits to sync before saving a shared version.");
  ASSERT_TRUE(until({&a}, [&] { return acknowledged(a); }));
  EXPECT_EQ(save(a, "Draft"), "Version saved.");
  ASSERT_EQ(seen(a).versions.size(), 2u);
  EXPECT_EQ(seen(a).versions.front().title(), "Draft");
  // The dump shortens the row's 10:20:30.123Z to minutes.
  EXPECT_EQ(*seen(a).dump(a.studio()->id),
            "versions 2 \u00b7 latest \u201cDraft\u201d by Ada 2025-03-04 10:20 UTC \u00b7 browsing none");

  // A picture still uploading (nothing takes it here): neither a version
  // nor a publication pins the deck.
  auto stored = tessarine::document::store_image(a.studio(), "dot.png", tessarine::testing::tiny_png());
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(tessarine::actions::insert_block(*a.studio(), a.editor(),
                                               tsr_app_commands::command::InsertKind::Image, stored->id));
  a.studio().rederive(a.editor());
  frame(a);
  EXPECT_EQ(save(a, "With picture"), "Media is still synchronizing. Save the version once its upload completes.");
  // Publishing goes through the same kind of media check but words its refusal differently, so
  // both texts are compared.
  const auto pinned = history::publication_frontier(a.studio(), a.editor());
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error(), "Media is still synchronizing. Publish once its upload completes.");
  EXPECT_EQ(calls().size(), 5u) << "refused saves send nothing";

  // Signing out resets the history at the next frame.
  (void)a.world().remove_resource<tessarine::sync::Credentials>();
  frame(a);
  EXPECT_FALSE(seen(a).open);
  EXPECT_FALSE(seen(a).target);
  EXPECT_TRUE(seen(a).versions.empty());
}

TEST_F(HistoryCloud, AnEditorDeletesOnlyItsOwnNamedVersions) {
  {
    std::lock_guard lock(versions_->mutex);
    // One version of the editor's own, one of the owner's and an automatic one without a name.
    // Their "AA" frontiers are never downloaded here.
    versions_->rows = {version_row("11111111-0000-4000-8000-000000000001", "Mine", "named", kEditor.user, "Bo", "AA"),
                       version_row("11111111-0000-4000-8000-000000000002", "Ada's", "named", kOwner.user, "Ada", "AA"),
                       version_row("11111111-0000-4000-8000-000000000003", "", "auto", kEditor.user, "Bo", "AA")};
  }
  const common::Uuid mine = uuid("11111111-0000-4000-8000-000000000001");
  const common::Uuid hers = uuid("11111111-0000-4000-8000-000000000002");
  SyncWorld a;
  live_owner(a);
  SyncWorld b;
  live_editor(a, b);
  open(b);
  ASSERT_EQ(seen(b).versions.size(), 3u);
  // The third row has an empty name, so the title falls back to a fixed text. Its place shows that
  // the list keeps the cloud's order.
  EXPECT_EQ(seen(b).versions[2].title(), "Automatic version");

  act(b, Action{history::action::Delete{hers}});
  EXPECT_EQ(seen(b).confirm_delete, std::nullopt) << "not hers to delete";
  // Deleting takes two steps: Delete just marks the version in confirm_delete, and no request goes
  // out until ConfirmDelete names the same id.
  act(b, Action{history::action::Delete{mine}});
  EXPECT_EQ(seen(b).confirm_delete, mine);
  act(b, Action{history::action::ConfirmDelete{hers}});
  EXPECT_EQ(calls().size(), 1u) << "a confirmation for another id does nothing";
  act(b, Action{history::action::ConfirmDelete{mine}});
  EXPECT_EQ(seen(b).confirm_delete, std::nullopt);
  ASSERT_EQ(seen(b).versions.size(), 2u);
  EXPECT_EQ(seen(b).versions.front().id, hers);
  const auto sent = calls();
  // The list on opening, the DELETE and the list fetched again after it.
  ASSERT_EQ(sent.size(), 3u) << ::testing::PrintToString(sent);
  EXPECT_EQ(sent[1], "DELETE /versions");
  {
    std::lock_guard lock(versions_->mutex);
    ASSERT_EQ(versions_->bodies.size(), 3u);
    EXPECT_EQ(versions_->bodies[1], R"({"id":")" + mine.to_string() + R"("})") << "the DELETE's body";
  }

  // The owner may delete anybody's.
  open(a);
  act(a, Action{history::action::Delete{hers}});
  EXPECT_EQ(seen(a).confirm_delete, hers);
}

TEST_F(HistoryCloud, ARestoredVersionReachesTheCollaborator) {
  SyncWorld a;
  live_owner(a);
  SyncWorld b;
  live_editor(a, b);
  open(a);
  ASSERT_EQ(save(a, "Before"), "Version saved.");
  // A copy, because the list this refers to is fetched again and replaced later in the test.
  const history::Version saved = seen(a).versions.front();
  // Taken before the next edit, so its frontier is still the one the version was saved with.
  auto snapshot = a.state().mirror.shallow_snapshot();
  ASSERT_TRUE(snapshot);
  serve_snapshot(saved.frontiers, *snapshot);

  a.type_at("Two columns", 11, "!");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Two columns")) == "Two columns!"; }));

  // The download's frontier must be the version's.
  auto later = a.state().mirror.shallow_snapshot();
  ASSERT_TRUE(later);
  serve_snapshot(saved.frontiers, *later);
  act(a, Action{history::action::Select{saved.id}});
  EXPECT_EQ(seen(a).status, "The downloaded version has a different history frontier.");
  EXPECT_FALSE(seen(a).preview);
  EXPECT_EQ(seen(a).versions.size(), 1u) << "the list stays";

  serve_snapshot(saved.frontiers, *snapshot);
  act(a, Action{history::action::Select{saved.id}});
  ASSERT_TRUE(seen(a).preview) << seen(a).status;
  EXPECT_EQ(seen(a).status, "");
  frame(a);
  EXPECT_TRUE(a.editor().is_read_only()) << "the live document waits while a version is browsed";
  // The preview has an editor of its own: it shows the old text while the live document still
  // reads "Two columns!".
  EXPECT_TRUE(std::ranges::any_of(seen(a).preview->editor.blocks(),
                                  [](const auto& block) { return block.text == "Two columns"; }));
  EXPECT_EQ(a.text(a.block("Two columns")), "Two columns!");

  act(a, Action{history::action::Restore{}});
  EXPECT_EQ(seen(a).status, "Version restored as a new edit.");
  EXPECT_FALSE(seen(a).preview);
  EXPECT_TRUE(seen(a).open) << "back to the list";
  EXPECT_EQ(a.text(a.block("Two columns")), "Two columns");
  // The text is back as soon as the restore is done, but the read-only state is checked after one
  // more frame.
  frame(a);
  EXPECT_FALSE(a.editor().is_read_only());
  ASSERT_TRUE(until({&a, &b}, [&] { return b.text(b.block("Two columns")) == "Two columns"; }))
      << b.text(b.block("Two columns"));

  // Restoring it again changes nothing.
  act(a, Action{history::action::Select{saved.id}});
  ASSERT_TRUE(seen(a).preview) << seen(a).status;
  act(a, Action{history::action::Restore{}});
  EXPECT_EQ(seen(a).status, "This version matches the current deck.");

  // Opening the history again while a version is shown starts afresh.
  act(a, Action{history::action::Select{saved.id}});
  ASSERT_TRUE(seen(a).preview) << seen(a).status;
  // Several lists have been fetched by now, so the count is taken here and compared as one more
  // afterwards.
  const std::size_t lists = static_cast<std::size_t>(
      std::ranges::count_if(calls(), [](const std::string& c) { return c == "GET /versions"; }));
  // Sent by hand, since open would wait for the reply and the emptied list could not be seen.
  a.world().write_message(Command(Command::Kind::VersionHistory));
  frame(a);
  EXPECT_FALSE(seen(a).preview);
  EXPECT_TRUE(seen(a).versions.empty()) << "the list is fetched anew";
  ASSERT_TRUE(until({&a}, [&] { return !seen(a).pending; }));
  EXPECT_EQ(seen(a).versions.size(), 1u);
  EXPECT_EQ(static_cast<std::size_t>(
                std::ranges::count_if(calls(), [](const std::string& c) { return c == "GET /versions"; })),
            lists + 1);
}

TEST_F(HistoryCloud, AReplyForAWindowInTheBackgroundIsKeptThere) {
  {
    std::lock_guard lock(versions_->mutex);
    versions_->rows = {version_row("11111111-0000-4000-8000-000000000001", "Kept", "named", kOwner.user, "Ada", "AA")};
  }
  SyncWorld a;
  live_owner(a);
  // Sent without open, which would wait for the list; the request has to be still running when the
  // windows change places.
  a.world().write_message(Command(Command::Kind::VersionHistory));
  frame(a);
  ASSERT_TRUE(seen(a).pending);
  // Another window comes in front before the list arrives.
  tessarine::windows::state::WindowState kept;
  // Moves the running request out with its history, then puts a fresh History in the resource. In
  // the other order the request would be lost.
  kept.put(std::move(a.world().resource_mut<history::History>()->get()));
  a.world().resource_mut<history::History>()->get() = history::History{};
  const ecs::Entity window = a.world().spawn(std::move(kept));
  a.world().insert(window, tessarine::windows::DocumentWindow{a.document, 2});
  // Looks the state up anew on each call, because frames run in between, and gives a pointer so
  // that until can test for a missing history.
  const auto held = [&]() -> const history::History* {
    return a.world().get<tessarine::windows::state::WindowState>(window)->get<history::History>();
  };
  ASSERT_TRUE(until({&a}, [&] { return held() && !held()->pending; }));
  ASSERT_EQ(held()->versions.size(), 1u);
  EXPECT_EQ(held()->versions.front().name, "Kept");
  EXPECT_TRUE(seen(a).versions.empty()) << "not the window in front";
  EXPECT_FALSE(seen(a).open);
}

TEST_F(HistoryCloud, AListOverItsLimitOrOfAnotherShapeIsAnError) {
  SyncWorld a;
  live_owner(a);
  {
    std::lock_guard lock(versions_->mutex);
    // The padding alone is 2 MiB (2 x 1024 x 1024 bytes). The JSON is valid and its list empty, so
    // the size is what gets refused, not the shape.
    versions_->list_body = R"({"versions":[],"pad":")" + std::string(2'097'152, 'x') + R"("})";
  }
  open(a);
  EXPECT_EQ(seen(a).status, "Vandrel Cloud returned too much data");
  {
    std::lock_guard lock(versions_->mutex);
    // The row has an id and a name but no kind, author, time or frontiers. One such row fails the
    // whole list instead of being skipped.
    versions_->list_body = R"({"versions":[{"id":"11111111-0000-4000-8000-000000000001","name":"x"}]})";
  }
  act(a, Action{history::action::Refresh{}});
  EXPECT_EQ(seen(a).status, "Could not read the Vandrel response");
  EXPECT_TRUE(seen(a).versions.empty());
  EXPECT_FALSE(seen(a).pending);
}

TEST_F(HistoryCloud, ActionsWaitForTheRequestAndBackDropsADownload) {
  SyncWorld a;
  live_owner(a);
  open(a);
  ASSERT_EQ(save(a, "Before"), "Version saved.");
  const history::Version saved = seen(a).versions.front();
  auto snapshot = a.state().mirror.shallow_snapshot();
  ASSERT_TRUE(snapshot);
  serve_snapshot(saved.frontiers, *snapshot);
  {
    std::lock_guard lock(versions_->mutex);
    // Set after the save, so the steps above stay quick. From here on a list or download stays
    // pending long enough for another action to arrive meanwhile.
    versions_->delay = std::chrono::milliseconds(300);
  }
  // A row pressed while the list is still coming does nothing.
  a.world().write_message(Action{history::action::Refresh{}});
  frame(a);
  ASSERT_TRUE(seen(a).pending);
  EXPECT_EQ(seen(a).status, "Contacting Vandrel Cloud\u2026");
  // The action is dropped, not queued: once the list is in there is still no preview and no
  // snapshot was requested.
  a.world().write_message(Action{history::action::Select{saved.id}});
  frame(a);
  ASSERT_TRUE(until({&a}, [&] { return !seen(a).pending; }));
  EXPECT_FALSE(seen(a).preview);
  EXPECT_EQ(std::ranges::count_if(calls(), [](const std::string& c) { return c.starts_with("GET /snapshot"); }), 0);

  // Back while the download runs drops it; a later Select starts anew.
  a.world().write_message(Action{history::action::Select{saved.id}});
  frame(a);
  ASSERT_TRUE(seen(a).pending);
  a.world().write_message(Action{history::action::Back{}});
  frame(a);
  EXPECT_FALSE(seen(a).pending);
  // Past the answer's delay: a download still listened to would be in.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  for (int i = 0; i < 3; ++i) frame(a);
  EXPECT_FALSE(seen(a).preview) << "the dropped download shows nothing";
  // The same version can be chosen again after Back; act waits through the delay, which still
  // applies.
  act(a, Action{history::action::Select{saved.id}});
  EXPECT_TRUE(seen(a).preview) << seen(a).status;
}

}  // namespace
