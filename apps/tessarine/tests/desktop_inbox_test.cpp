// Documents, links, reopens and quit requests from outside the event loop:
// the inbox's limits and order, and the terminate handshake from the quit
// event to the answer, in one world without a window system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ui_base.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/desktop/lifecycle.hpp"
#include "tessarine/desktop/plugin.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/document/plugin.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/plugin.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/open.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/system_events.hpp"
#include "window/window.hpp"

namespace tessarine {
namespace {

using tsr_app_commands::command::Command;
using CommandKind = Command::Kind;
namespace inbox = document::inbox;
namespace lifecycle = desktop::lifecycle;
namespace session = tsr_document_session::document;
using namespace std::chrono_literals;

// Pads the accepted auth prefix with x to an exact total length. The prefix is 17 bytes, so
// link_of(8192) holds 8175 x's. A size below 17 would cut into the prefix instead.
std::string link_of(std::size_t bytes) {
  std::string link = "tessarine://auth/";
  link.resize(bytes, 'x');
  return link;
}

// The inbox and the lifecycle are called without a world, so what they hold outlives a test's App.
// Both are reset before and after each test, so neither a waiting link nor an open terminate
// request leaks into the next one. The aliases Inbox and Terminate only give the suites their
// names.
class Fresh : public ::testing::Test {
 protected:
  void SetUp() override {
    inbox::reset_for_tests();
    lifecycle::reset_for_tests();
  }
  void TearDown() override {
    inbox::reset_for_tests();
    lifecycle::reset_for_tests();
  }
};

using Inbox = Fresh;

// The first link already waits, so of the six only 0, 1 and 2 join and the queue stands at four.
// The overflow is dropped from the end: what came earlier is kept, in order.
TEST_F(Inbox, SixLinksWhileOneWaitsLetOnlyThreeJoin) {
  inbox::deliver({}, {"tessarine://auth/first"});
  std::vector<std::string> six;
  for (int i = 0; i < 6; ++i) six.push_back("tessarine://auth/" + std::to_string(i));
  inbox::deliver({}, six);
  EXPECT_EQ(inbox::waiting_links(), (std::vector<std::string>{"tessarine://auth/first", "tessarine://auth/0",
                                                              "tessarine://auth/1", "tessarine://auth/2"}));
}

TEST_F(Inbox, LinksAreTakenUpTo8192BytesAndOnlyOfKnownKinds) {
  struct Case {
    std::string link;
    bool accepted;
  };
  // The limit is inclusive: 8192 bytes pass and 8193 do not. An auth link may be empty after its
  // prefix, while an open link needs a complete document id; the shortened one is refused.
  const Case cases[] = {
      {link_of(8192), true},
      {link_of(8193), false},
      {"tessarine://auth/", true},
      {"https://example.com/", false},
      {"tessarine://elsewhere/x", false},
      {"tessarine://open?doc=67e55044-10b1-426f-9247-bb680e5fe0c8", true},
      {"tessarine://open?doc=67e55044", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inbox::accepted(c.link), c.accepted) << c.link.size() << " bytes: " << c.link.substr(0, 30);
    // Emptied for each case, so the queue length below is 0 or 1 for this link alone. It shows
    // that deliver applies the same rule as accepted.
    inbox::reset_for_tests();
    inbox::deliver({}, {c.link});
    EXPECT_EQ(inbox::waiting_links().size(), c.accepted ? 1u : 0u) << c.link.substr(0, 30);
  }
}

// The document windows and file commands of a scripted run, with the
// desktop plugin; the first document "a.tessarine" in the first window.
struct Rig {
  ecs::App app;
  ecs::Entity d1{}, w1{};
  ecs::MessageCursor<Command> commands_seen;
  ecs::MessageCursor<ecs::AppExit> exits_seen;

  // Ends with one frame, so the plugins have seen the document and the window, if there is one,
  // before a test acts. Without a window, w1 stays a default entity.
  explicit Rig(bool with_window = true) {
    ui_base::add_ui(app);
    app.add_plugins(windows::WindowsPlugin{});
    app.add_plugins(document::DocumentPlugin(true));
    app.add_plugins(desktop::DesktopPlugin(true));
    auto studio = std::move(*state::Studio::create(tsr_model::props::Props{}));
    studio->path = std::filesystem::path("/tmp/a.tessarine");
    d1 = world().spawn(session::EditorDocument{tsr_blocks::Editor::demo(2)}, std::move(studio));
    (void)session::activate_document(world(), d1);
    if (with_window) w1 = world().spawn(window::Window{}, window::PrimaryWindow{});
    step();
  }
  ecs::World& world() { return app.world(); }
  void step() {
    // Time advances by a fixed 16 ms a frame, so results do not depend on how fast the test
    // machine runs.
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(16ms));
    app.update();
  }
  // The cursor keeps its place between calls, so this counts the exits since the last call, not
  // since the start. A loop over frames has to add the results up.
  std::size_t exits() {
    std::size_t n = 0;
    exits_seen.read(*world().messages<ecs::AppExit>(), [&](const ecs::AppExit&) { ++n; });
    return n;
  }
  std::size_t new_documents() {
    std::size_t n = 0;
    commands_seen.read(*world().messages<Command>(), [&](const Command& c) {
      if (c.kind() == CommandKind::NewDocument) ++n;
    });
    return n;
  }
  // Marks the current revisions as saved and then types, so the document is one edit past its
  // marker. In the other order the marker would cover the edit and there would be nothing unsaved
  // to review.
  void edit() {
    auto& ed = (*world().get_mut<session::EditorDocument>(d1))->editor;
    auto& s = (*world().get_mut<state::Studio>(d1)).get();
    s->saved = tsr_document_session::SavedMarker{ed.revision(), s->props.revision()};
    ed.insert_text("more ");
  }
};

TEST_F(Inbox, PathsKeepTheirOrderInTheQueue) {
  Rig rig;
  inbox::deliver({"/d/one.tessarine", "/d/two.md"}, {});
  inbox::deliver({"/d/three.tessarine"}, {"tessarine://auth/callback"});
  // Taken at the start of the next frame, before the file commands.
  ecs::MessageCursor<tsr_agent::AuthCallback> callbacks;
  ASSERT_NE(rig.world().messages<tsr_agent::AuthCallback>(), nullptr);
  // Moves the cursor past what is already there, so the read below sees only what queue_open
  // writes.
  callbacks.clear(*rig.world().messages<tsr_agent::AuthCallback>());
  inbox::queue_open(rig.world());
  EXPECT_TRUE(inbox::waiting_links().empty()) << "a sign-in callback is taken";
  // and handed on to the agent session as it came.
  std::vector<std::string> handed;
  callbacks.read(*rig.world().messages<tsr_agent::AuthCallback>(),
                 [&](const tsr_agent::AuthCallback& c) { handed.push_back(c.url); });
  EXPECT_EQ(handed, (std::vector<std::string>{"tessarine://auth/callback"}));
  const auto& incoming = rig.world().get_resource<document::Files>()->incoming;
  std::vector<std::filesystem::path> paths;
  // The path is optional; an entry without one shows up as an empty path and fails the comparison.
  for (const auto& p : incoming) paths.push_back(p.path.value_or(""));
  EXPECT_EQ(paths, (std::vector<std::filesystem::path>{"/d/one.tessarine", "/d/two.md", "/d/three.tessarine"}));
  EXPECT_TRUE(inbox::waiting_paths().empty());
}

TEST_F(Inbox, AppLinksOfSharedDocumentsBecomeOpenLinks) {
  Rig rig;
  // Registered by hand before queue_open runs, because the read below dereferences this message
  // store.
  rig.app.add_message<tsr_sync_ui::open::OpenLink>();
  const std::string doc = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  inbox::deliver({}, {"tessarine://open?doc=" + doc, "tessarine://auth/callback"});
  inbox::queue_open(rig.world());
  EXPECT_TRUE(inbox::waiting_links().empty());
  std::vector<common::Uuid> links;
  ecs::MessageCursor<tsr_sync_ui::open::OpenLink> seen;
  seen.read(*rig.world().messages<tsr_sync_ui::open::OpenLink>(),
            [&](const tsr_sync_ui::open::OpenLink& link) { links.push_back(link.document); });
  // Only the open link turns into an OpenLink, carrying the parsed id. The callback leaves the
  // queue too but adds nothing here, and neither link ends up among the incoming files.
  EXPECT_EQ(links, std::vector<common::Uuid>{*common::Uuid::parse(doc)});
  EXPECT_TRUE(rig.world().get_resource<document::Files>()->incoming.empty());
}

TEST_F(Inbox, AReopenWithAWindowQueuesNothingAndWithNoneOneNewDocument) {
  {
    Rig rig;
    // The document window lifecycle adopted the primary window and
    // published the count.
    ASSERT_EQ(windows::window_count(), 1u);
    // True says that a window exists, judged by the published count, so no command follows.
    EXPECT_TRUE(inbox::deliver_reopen());
    rig.step();
    EXPECT_EQ(rig.new_documents(), 0u);
  }
  {
    Rig rig(false);
    // The count is read without a world, so the second Rig must have brought it to 0 after the
    // first one's 1.
    ASSERT_EQ(windows::window_count(), 0u);
    EXPECT_FALSE(inbox::deliver_reopen());
    lifecycle::reopen();
    rig.step();
    rig.step();
    EXPECT_EQ(rig.new_documents(), 1u) << "two reopens in one frame ask once";
  }
}

using Terminate = Fresh;

TEST_F(Terminate, TheRepliesOfAnInteractiveRun) {
  // Nothing to review: at once; something to review: later, and a second
  // request meanwhile is cancelled.
  inbox::needs_review(false);
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Now);
  inbox::needs_review(true);
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Later);
  // The Later above left a request open, and while it is open a further one is refused rather than
  // reviewed twice.
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Cancel);
  EXPECT_FALSE(inbox::system_waits_for_answer());
  // Records the answer without delivering it. From here until it is delivered,
  // system_waits_for_answer is true; it was still false while the review had no answer.
  lifecycle::answer_terminate(false);
  EXPECT_TRUE(inbox::system_waits_for_answer());
  lifecycle::answer_terminate(true);  // no request waits any more
  ecs::App app;
  // Delivery takes two calls: the first post leaves the answer waiting, the second hands it over.
  // The late yes above must not have replaced the no, or an AppExit would appear.
  lifecycle::post(app.world());
  EXPECT_TRUE(inbox::system_waits_for_answer()) << "delivered after the frame that gave it";
  lifecycle::post(app.world());
  EXPECT_FALSE(inbox::system_waits_for_answer());
  EXPECT_EQ(app.world().messages<ecs::AppExit>()->size(), 0u) << "the answer was no";
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Later) << "a new request reviews again";
}

TEST_F(Terminate, AScriptsTerminateTakesTheSystemsPath) {
  ecs::App app;
  // Counts the stored messages directly. No app.update() runs in this test, so none age out, and a
  // count that stays at 1 means no second exit was written.
  const auto exits = [&] { return app.world().messages<ecs::AppExit>()->size(); };
  inbox::needs_review(true);
  lifecycle::terminate();
  lifecycle::post(app.world());
  EXPECT_EQ(exits(), 0u) << "something to review: later";
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Cancel) << "the review waits";
  // Drops the open review; otherwise the next terminate would be cancelled like the request above.
  lifecycle::reset_for_tests();
  inbox::needs_review(false);
  lifecycle::terminate();
  lifecycle::post(app.world());
  EXPECT_EQ(exits(), 1u) << "nothing to review: at once";
  lifecycle::post(app.world());
  EXPECT_EQ(exits(), 1u) << "asked once";
}

TEST_F(Terminate, AScriptedRunReviewsEvenWithNothingToSaveAndEndsOnceTheAnswerIsOut) {
  Rig rig;
  rig.world().write_message(window::QuitRequested{});
  std::size_t exits = 0;
  int frames = 0;
  // When the loop ends, frames equals the number of steps run. An exit in the very first step
  // would leave it at 1, so at least 2 proves a frame passed between the request and the end.
  for (; frames < 10 && exits == 0; ++frames) {
    rig.step();
    exits += rig.exits();
  }
  EXPECT_EQ(exits, 1u);
  EXPECT_GE(frames, 2) << "the refusal is delivered before the run ends";
  EXPECT_FALSE(inbox::system_waits_for_answer());
}

TEST_F(Terminate, AnUnsavedDocumentIsReviewedBeforeTheRunEnds) {
  Rig rig;
  rig.edit();
  rig.step();
  rig.world().write_message(window::QuitRequested{});
  rig.step();
  rig.step();
  // The review names the document being asked about and notes that a system quit started it. While
  // it is active the run goes on, hence no exit yet.
  const auto& review = rig.world().get_resource<document::Files>()->quit_review;
  ASSERT_TRUE(review.active);
  EXPECT_TRUE(review.for_system);
  EXPECT_EQ(review.current, rig.d1);
  EXPECT_EQ(rig.exits(), 0u);
  // A repeated quit during the review must neither end the run nor close the review.
  rig.world().write_message(window::QuitRequested{});
  rig.step();
  EXPECT_TRUE(rig.world().get_resource<document::Files>()->quit_review.active) << "a second quit changes nothing";

  rig.world().write_message(Command(CommandKind::ConfirmDiscard));
  // The earlier exits() call moved the cursor on, so this sum holds only exits written after the
  // discard. The loop stops at the first one and gives up after 10 frames.
  std::size_t exits = 0;
  for (int i = 0; i < 10 && exits == 0; ++i) {
    rig.step();
    exits += rig.exits();
  }
  EXPECT_EQ(exits, 1u) << "Don't Save ends the run";
}

TEST_F(Terminate, CancelKeepsTheRunAndAnswersNo) {
  Rig rig;
  rig.edit();
  rig.step();
  rig.world().write_message(window::QuitRequested{});
  rig.step();
  rig.step();
  ASSERT_TRUE(rig.world().get_resource<document::Files>()->quit_review.active);
  rig.world().write_message(Command(CommandKind::ConfirmCancel));
  // A fixed number of frames, without stopping early, gives a wrongly written exit time to appear
  // and the no time to be delivered.
  for (int i = 0; i < 6; ++i) rig.step();
  EXPECT_EQ(rig.exits(), 0u);
  EXPECT_FALSE(rig.world().get_resource<document::Files>()->quit_review.active);
  EXPECT_FALSE(inbox::system_waits_for_answer());
  // Later depends on two things: the cancelled request is closed, or the reply would be Cancel,
  // and there is still something to review, or it would be Now.
  EXPECT_EQ(lifecycle::should_terminate(), lifecycle::TerminateReply::Later)
      << "no request waits: a new quit reviews again";
}

}  // namespace
}  // namespace tessarine
