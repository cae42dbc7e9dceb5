// Run statuses and attention, window tabs and the window commands, and the
// primary window's description for the state dump.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/desktop/window_sync.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tessarine/windows/tabs.hpp"
#include "tsr_app_commands/command.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace tessarine {
namespace {

namespace rs = windows::run_status;
namespace tabs = windows::tabs;
namespace session = tsr_document_session::document;
using rs::AgentState;
using rs::ExportState;
using tsr_app_commands::command::Command;
using tsr_app_commands::payloads::TabCommand;

// Checks run status and attention as plain values, then the window commands in a small running
// app. The value tests call functions such as title_mark, step and cycle directly on hand-made
// data. The app tests build a Rig, write a command as a message, run frames until it has taken
// effect, and read the world back. Two of the sync tests put statuses or attention into the
// world's resources by hand and call the sync function themselves, so no frame of the app comes
// between the set-up and the check.
TEST(RunStatus, TheTitleMarkIsTheFirstThatApplies) {
  struct Case {
    AgentState agent;
    ExportState export_;
    std::optional<std::string> mark;
  };
  // The rows pin the order of precedence: agent needs you, export failed, agent done, export done,
  // agent working, exporting. With the agent working and the export done, the finished export
  // wins; with both still running, the agent wins.
  const Case cases[] = {
      {AgentState::NeedsYou, ExportState::Failed, "Needs you"},
      {AgentState::NeedsYou, ExportState::Running, "Needs you"},
      {AgentState::Done, ExportState::Failed, "Export failed"},
      {AgentState::Done, ExportState::Done, "Agent done"},
      {AgentState::Working, ExportState::Done, "Export done"},
      {AgentState::Working, ExportState::Running, "Agent working"},
      {AgentState::None, ExportState::Running, "Exporting"},
      {AgentState::None, ExportState::None, std::nullopt},
  };
  for (const auto& c : cases) {
    const rs::RunStatus s{c.agent, c.export_};
    EXPECT_EQ(s.title_mark(), c.mark) << c.mark.value_or("none");
  }
  // Unlike the title mark, the description names both halves. The extra parentheses keep the comma
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ((rs::RunStatus{AgentState::NeedsYou, ExportState::Running}.describe()),
            "agent needs you \xc2\xb7 export running");
  EXPECT_EQ(rs::RunStatus{}.describe(), std::nullopt);
}

// A change is found by comparing each frame with the statuses kept from the one before, so the
// test passes the result of step back in as the next frame's input.
TEST(RunStatus, AttentionComesFromBackgroundChangesAndKeepsTheLastEight) {
  const ecs::Entity front{1, 0}, back{2, 0};
  rs::Attention attention;
  rs::RunStatuses kept;
  // Runs one frame with the first window in front and the second behind it. The numbers 1 and 2 in
  // the observations are the window numbers that attention entries later carry.
  const auto frame = [&](rs::RunStatus f, rs::RunStatus b, bool scripted = false) {
    const rs::Observed seen[] = {{front, 1, true, f}, {back, 2, false, b}};
    kept = rs::step(seen, kept, attention, scripted);
  };
  const rs::RunStatus done{AgentState::None, ExportState::Done};
  const rs::RunStatus running{AgentState::None, ExportState::Running};
  frame(done, running);
  EXPECT_TRUE(attention.entries.empty()) << "the front window never asks; running asks nothing";
  EXPECT_EQ(kept.of(front), done) << "but its status is kept for its title";
  // The back window goes from running to done, which is the change that asks; the front window's
  // status stays as it was.
  frame(done, done);
  ASSERT_EQ(attention.entries.size(), 1u);
  EXPECT_EQ(attention.entries[0], (rs::AttentionEntry{2, "Export done", rs::Bounce::Asked}));
  EXPECT_TRUE(attention.request);
  // Cleared by hand, as a consumer would do, so that the check after the next frame shows the flag
  // was not raised again.
  attention.request = false;
  frame(done, done);
  EXPECT_EQ(attention.entries.size(), 1u) << "an unchanged status raises none";
  EXPECT_FALSE(attention.request);
  // Nine more changes, scripted: the list keeps the last eight and asks
  // nothing of the window system.
  for (int i = 0; i < 9; ++i) {
    // Going back to running raises no entry itself but makes the following status a fresh change.
    // Even rounds end in "Needs you" and odd rounds in "Export done".
    frame(done, running, true);
    frame(done, i % 2 ? done : rs::RunStatus{AgentState::NeedsYou, ExportState::None}, true);
  }
  // One asked entry and nine scripted ones make ten, so the first two are gone. The list now
  // starts at round 1, an "Export done", and ends at round 8, a "Needs you".
  ASSERT_EQ(attention.entries.size(), 8u);
  EXPECT_FALSE(attention.request);
  EXPECT_EQ(attention.entries.back(), (rs::AttentionEntry{2, "Needs you", rs::Bounce::Scripted}));
  EXPECT_EQ(attention.entries.front().mark, "Export done") << "the oldest were dropped";
  rs::Attention two;
  two.add({2, "Export done", rs::Bounce::Asked});
  two.add({3, "Needs you", rs::Bounce::Scripted});
  EXPECT_EQ(two.describe(),
            "attention asked for #2 (Export done \xc2\xb7 Dock asked to bounce) \xc2\xb7 #3 (Needs you \xc2\xb7 "
            "scripted, no bounce)");
  EXPECT_EQ(rs::Attention{}.describe(), std::nullopt);
}

// Cycling starts from the window passed in, not from the one the group shows: stepping on from c
// gives a although b is shown.
TEST(NativeTabs, CyclingWrapsAndAWindowOutsideAGroupIsOneTab) {
  const ecs::Entity a{1, 0}, b{2, 0}, c{3, 0}, lone{4, 0};
  tabs::NativeTabs t;
  // A group is its members in tab order, followed by the member that is shown, if there is one.
  t.groups.push_back({{a, b, c}, b});
  EXPECT_EQ(tabs::cycle(t, c, TabCommand::Next), a);
  EXPECT_EQ(tabs::cycle(t, a, TabCommand::Previous), c);
  EXPECT_EQ(tabs::cycle(t, a, TabCommand::Next), b);
  // With no group there is nothing to switch to, so the answer is empty rather than the window
  // itself, although the window still counts as one tab.
  EXPECT_EQ(tabs::cycle(t, lone, TabCommand::Next), std::nullopt);
  EXPECT_EQ(t.tabs_with(lone), 1u);
  EXPECT_EQ(t.tabs_with(b), 3u);
  t.groups.push_back({{lone}, std::nullopt});
  EXPECT_EQ(tabs::cycle(t, lone, TabCommand::Next), std::nullopt) << "a group of one";
  // The description gets its window numbers through this function. Here the entity's index serves
  // as the number.
  const auto number = [](ecs::Entity e) { return std::optional<std::uint32_t>(e.index); };
  EXPECT_EQ(t.describe(number), "native tabs #1 #2 #3 (#2 shown) \xc2\xb7 #4 (none shown)");
  EXPECT_EQ(tabs::NativeTabs{}.describe(number), std::nullopt);
  // A member that is no document window is "?"; shown, it counts as none.
  const ecs::Entity settings{9, 0};
  const auto documents_only = [&](ecs::Entity e) {
    return e == settings ? std::nullopt : std::optional<std::uint32_t>(e.index);
  };
  tabs::NativeTabs mixed;
  mixed.groups.push_back({{a, settings}, settings});
  EXPECT_EQ(mixed.describe(documents_only), "native tabs #1 ? (none shown)");
}

// The window commands in a world of two document windows, the second in
// front.
struct Rig {
  ecs::App app;
  ecs::Entity one{}, two{};
  // The first window starts without a document of its own; the demo document is spawned and
  // activated before it, and the updates give it number 1. The second is then opened with a
  // separate document, and settling leaves it in front.
  Rig() {
    app.add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.add_message<window::WindowRequest>();
    app.add_plugins(windows::WindowsPlugin{});
    const ecs::Entity d1 = world().spawn(session::EditorDocument{tsr_blocks::Editor::demo(1)}, studio());
    (void)session::activate_document(world(), d1);
    one = world().spawn(window::Window{}, window::PrimaryWindow{});
    app.update();
    two = windows::open_document_window(world(), session::EditorDocument{tsr_blocks::Editor::demo(1)}, studio());
    settle();
  }
  // Makes a new studio from empty properties at every call, so the two documents do not share one.
  static state::Studio studio() { return std::move(*state::Studio::create(tsr_model::props::Props{})); }
  ecs::World& world() { return app.world(); }
  // A command may need several frames to work through, so tests run a fixed number of updates
  // instead of depending on the exact frame in which it lands.
  void settle() {
    for (int i = 0; i < 8; ++i) app.update();
  }
  std::optional<ecs::Entity> front() { return windows::primary_window(world()); }
};

TEST(WindowCommands, FocusWindowFindsItsNumberAndIgnoresAClosedOne) {
  Rig rig;
  // The second window must be in front to begin with, otherwise focusing window 1 later would
  // change nothing and prove nothing.
  ASSERT_EQ(rig.front(), rig.two);
  ASSERT_EQ(rig.world().get<windows::DocumentWindow>(rig.one)->number, 1u);
  rig.world().write_message(Command::FocusWindow(7));
  rig.settle();
  EXPECT_EQ(rig.front(), rig.two) << "no window has number 7";
  rig.world().write_message(Command::FocusWindow(1));
  rig.settle();
  EXPECT_EQ(rig.front(), rig.one);
  // Window 2 closed: its number focuses nothing.
  rig.world().write_message(windows::CloseDocumentWindow{rig.two});
  rig.settle();
  ASSERT_EQ(windows::document_windows(rig.world()).size(), 1u);
  rig.world().write_message(Command::FocusWindow(2));
  rig.settle();
  EXPECT_EQ(rig.front(), rig.one);
  // The numbers that matched no window must not leave an activation waiting for a window that will
  // never come.
  EXPECT_TRUE(rig.world().get_resource<windows::Activation>()->idle());
}

// The windows in this world belong to no tab group, so stepping has no target. The two moves must
// also leave nothing queued in ops.
TEST(WindowCommands, TabCommandsFindNoTabsAndItsMovesAreDropped) {
  Rig rig;
  for (const auto t : {TabCommand::Next, TabCommand::Previous, TabCommand::MoveToNewWindow, TabCommand::MergeAll})
    rig.world().write_message(Command::WindowTab(t));
  rig.settle();
  EXPECT_EQ(rig.front(), rig.two);
  EXPECT_TRUE(rig.world().get_resource<tabs::NativeTabs>()->ops.empty());
  EXPECT_TRUE(rig.world().get_resource<tabs::NativeTabs>()->groups.empty());
}

TEST(WindowSync, AttentionFlashesTheNewestEntrysWindowOnlyWithoutFocus) {
  for (const bool app_focused : {false, true}) {
    Rig rig;
    // Both windows lose focus first, so the flag set on the second one is the sole difference
    // between the two runs.
    for (ecs::Entity w : {rig.one, rig.two}) rig.world().get_mut<window::Window>(w)->get().focused = false;
    // The focused window is not the one the entry names. Focus on any window of the app is enough
    // to hold the flash back.
    rig.world().get_mut<window::Window>(rig.two)->get().focused = app_focused;
    auto& attention = rig.world().resource_mut<rs::Attention>()->get();
    attention.add({1, "Export done", rs::Bounce::Asked});
    attention.request = true;
    desktop::window_sync::request_attention(rig.world());
    // The request is consumed in both runs, also when the focus suppresses the flash, so it cannot
    // fire later when the focus goes away.
    EXPECT_FALSE(rig.world().get_resource<rs::Attention>()->request) << "taken";
    std::vector<window::WindowRequest> asked;
    // A new cursor starts at the oldest message still held, so it sees what the direct call has
    // just written.
    ecs::MessageCursor<window::WindowRequest> cursor;
    cursor.read(*rig.world().messages<window::WindowRequest>(),
                [&](const window::WindowRequest& r) { asked.push_back(r); });
    if (app_focused) {
      EXPECT_TRUE(asked.empty());
    } else {
      // The entry holds the window number 1, while the request must name the entity that has that
      // number.
      EXPECT_EQ(asked, (std::vector<window::WindowRequest>{{window::WindowRequest::Kind::Flash, rig.one}}));
    }
  }
}

TEST(WindowSync, ABackgroundTitleCarriesItsMarkAndTheFrontOneNever) {
  Rig rig;
  const auto title = [&](ecs::Entity w) { return rig.world().get<window::Window>(w)->title; };
  // Statuses as the frame's update would leave them.
  const auto statuses = [&] {
    // The first window has two things to report, and its title must carry the stronger one, "Needs
    // you", and not the running export.
    rig.world().resource_mut<rs::RunStatuses>()->get().statuses = {
        {rig.one, {AgentState::NeedsYou, ExportState::Running}}, {rig.two, {AgentState::Done, ExportState::None}}};
  };
  statuses();
  document::sync_window(rig.world());
  EXPECT_EQ(title(rig.one), "Untitled \xe2\x80\x94 Needs you - Tessarine");
  EXPECT_EQ(title(rig.two), "Untitled - Tessarine") << "the front window";
  rig.world().write_message(Command::FocusWindow(1));
  rig.settle();
  // Settling runs the app's own frames, which observe no exports on these documents, so the
  // statuses are put in again before the titles are synced.
  statuses();
  document::sync_window(rig.world());
  // The status is the same as before; being in front is what removes the mark, and the other
  // window now shows its own.
  EXPECT_EQ(title(rig.one), "Untitled - Tessarine");
  EXPECT_EQ(title(rig.two), "Untitled \xe2\x80\x94 Agent done - Tessarine");
}

// Follows an export from the component on a document entity through one update to the window's
// status, then to the attention entry and the title.
TEST(RunStatus, EachWindowShowsItsDocumentsExport) {
  struct Case {
    const char* name;
    bool running;
    std::optional<std::string> last;
    bool is_error;
    ExportState want;
    // The mark expected in the attention list. It is empty for running rows because running asks
    // for nothing, although a running export has the title mark "Exporting".
    const char* mark;
  };
  const Case cases[] = {
      {"idle", false, std::nullopt, false, ExportState::None, ""},
      {"running", true, std::nullopt, false, ExportState::Running, ""},
      {"running after a failure", true, "Export failed: disk full", true, ExportState::Running, ""},
      {"done", false, "Exported 3 pages", false, ExportState::Done, "Export done"},
      {"failed", false, "Export failed: disk full", true, ExportState::Failed, "Export failed"},
  };
  for (const auto& c : cases) {
    // Each case gets its own world, so the attention list starts empty and one entry can be
    // expected exactly.
    Rig rig;
    const auto document_of = [&](ecs::Entity w) { return rig.world().get<windows::DocumentWindow>(w)->document; };
    export_::DocumentExport back;
    // A pending hand-over is what makes an export count as running, and it outranks an earlier
    // result, even a failed one.
    if (c.running) back.hand_over = export_::HandOver{"Saved", platform::Dialog(nullptr)};
    back.last = c.last;
    back.last_is_error = c.is_error;
    // The component belongs to the document, not to the window. The status reaches the window
    // through its DocumentWindow link.
    rig.world().insert(document_of(rig.one), std::move(back));
    // The front window's finished export is shown but never asks.
    export_::DocumentExport front;
    front.last = "Exported 3 pages";
    rig.world().insert(document_of(rig.two), std::move(front));
    // One update is enough: no status was kept before it, so an export that is already finished
    // counts as a change.
    rig.app.update();
    const auto& statuses = *rig.world().get_resource<rs::RunStatuses>();
    EXPECT_EQ(statuses.of(rig.one), (rs::RunStatus{AgentState::None, c.want})) << c.name;
    EXPECT_EQ(statuses.of(rig.two), (rs::RunStatus{AgentState::None, ExportState::Done})) << c.name;
    const auto& attention = *rig.world().get_resource<rs::Attention>();
    if (*c.mark != 0) {
      ASSERT_EQ(attention.entries.size(), 1u) << c.name;
      EXPECT_EQ(attention.entries[0], (rs::AttentionEntry{1, c.mark, rs::Bounce::Asked})) << c.name;
      document::sync_window(rig.world());
      EXPECT_EQ(rig.world().get<window::Window>(rig.one)->title,
                std::string("Untitled \xe2\x80\x94 ") + c.mark + " - Tessarine")
          << c.name;
    } else {
      EXPECT_TRUE(attention.entries.empty()) << c.name;
    }
  }
  // A document without an export component is not observed.
  Rig rig;
  rig.app.update();
  EXPECT_TRUE(rig.world().get_resource<rs::RunStatuses>()->statuses.empty());
}

TEST(WindowSync, TheWindowDescriptionReadsTitleEditsAndFile) {
  struct Case {
    std::string title;
    document::WindowDocument doc;
    std::string want;
  };
  // The last row gives a title unlike the document's own, so the text must come from the title
  // argument, with quote, backslash and newline escaped. Its path is built with an explicit length
  // of 6 to keep the zero byte, and such a path is described as no file.
  const Case cases[] = {
      {"a.tessarine - Tessarine", {"a.tessarine - Tessarine", std::filesystem::path("/d/a.tessarine"), true},
       "native window title \"a.tessarine - Tessarine\" \xc2\xb7 document edited \xc2\xb7 represents /d/a.tessarine"},
      {"Untitled - Tessarine", {"Untitled - Tessarine", std::nullopt, false},
       "native window title \"Untitled - Tessarine\" \xc2\xb7 document not edited \xc2\xb7 represents no file"},
      {"say \"hi\"\\\n", {"x", std::filesystem::path(std::string("/d/a\0b", 6)), false},
       "native window title \"say \\\"hi\\\"\\\\\\n\" \xc2\xb7 document not edited \xc2\xb7 represents no file"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::window_sync::describe(c.title, c.doc), c.want) << c.title;
  Rig rig;
  EXPECT_EQ(desktop::window_sync::describe_window(rig.world()), std::nullopt) << "no window system window";
}

}  // namespace
}  // namespace tessarine
