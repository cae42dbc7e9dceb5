// The capture picker without a window system: its choice groups, the
// fixture reader, and the driver frame by frame over a scripted lister.
// Screen consent lasts for the process, so the one test that needs it
// missing comes first and the driver tests grant it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json_text/parse.hpp"
#include "tessarine/capture.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/payloads.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace capture = tessarine::capture;
namespace dc = deck_sources::capture;
using capture::CaptureAction;
using capture::Lists;
using tsr_app_commands::command::Command;
using tsr_design::form::spec::ChoiceGroup;
using tsr_design::form::spec::OpenPickerFor;

// Returns a value, so it can't use ASSERT: refused lists are recorded as a failure and replaced by
// empty ones, and the calling test goes on.
Lists fixture(std::string_view json) {
  auto value = json_text::parse(json);
  EXPECT_TRUE(value) << json;
  auto lists = capture::lists_from_json(*value);
  EXPECT_TRUE(lists) << json;
  return lists ? *lists : Lists{};
}

// "title: label (subtitle) = value" per choice, groups as "[title]".
std::vector<std::string> shown(const std::vector<ChoiceGroup>& groups) {
  // Flattening groups and choices into one vector lets a single comparison check titles, texts and
  // order together. Label "Plan", subtitle "Notes" and value "@Notes#5 Plan" give "Plan (Notes) =
  // @Notes#5 Plan".
  std::vector<std::string> out;
  for (const ChoiceGroup& g : groups) {
    out.push_back("[" + g.title + "]");
    for (const auto& c : g.choices) {
      std::string line = c.label;
      if (!c.subtitle.empty()) line += " (" + c.subtitle + ")";
      line += " = " + c.value;
      // A choice that does something instead of naming a source also shows its action, so a right
      // label with the wrong action still fails.
      if (c.action) line += " -> " + c.action->debug();
      out.push_back(std::move(line));
    }
  }
  return out;
}

// Runs a table of lists and current values through both group builders. The order of the expected
// strings matters: it is the order in which the picker offers groups and choices.
TEST(CaptureGroups, ListsBecomeGroupedChoices) {
  using V = std::vector<std::string>;
  // The same choices are expected for windows and displays while nothing has been listed, and
  // likewise below when permission is denied.
  const V looking{"[Looking\u2026]", "Refresh List = capture:refresh -> Refresh"};
  const V denied{"[Screen Recording is off for Tessarine]",
                 "Allow Screen Recording\u2026 = capture:allow -> RequestPermission",
                 "Check Again = capture:refresh -> Refresh"};
  struct Case {
    const char* name;
    Lists lists;
    const char* current;
    // An empty vector means that side is not compared, not that no groups are expected.
    V windows, displays;
  };
  // The second window has no id and gets its place in the array, 2. Its blank title shows as
  // "Untitled Window", is left out of the value "@Notes#2", and sorts before "Plan". The empty
  // display object becomes 1512 × 982, and the first display is the main one.
  const Lists two = fixture(
      R"({"windows":[{"app":"Notes","title":"Plan","id":5},{"app":"Notes","title":"  "},{"app":"Notes","title":"tiny","width":95}],)"
      R"("displays":[{},{"width":1920,"height":1080}]})");
  // A window's value reads "@app#id title". For "@Slides#9 Deck", which is not listed, the label
  // takes just the title, "Deck (not open)", while the value stays whole. The free text " Zebra "
  // gets a trimmed label but keeps its spaces in the value, so choosing it again changes nothing.
  const Case cases[] = {
      {"nothing listed yet", Lists{}, "", looking, looking},
      {"denied", fixture(R"({"permission":"denied","windows":[{"title":"A"}]})"), "", denied, denied},
      {"two windows of one app, two displays",
       two,
       "",
       {"[]", "Refresh List = capture:refresh -> Refresh", "[Notes]", "Untitled Window (Notes) = @Notes#2",
        "Plan (Notes) = @Notes#5 Plan"},
       {"[]", "Refresh List = capture:refresh -> Refresh", "[]", "Display 1 (main) (1512 \u00D7 982) = 1",
        "Display 2 (1920 \u00D7 1080) = 2"}},
      {"a chosen window that closed",
       two,
       "@Slides#9 Deck",
       {"[]", "Refresh List = capture:refresh -> Refresh", "[Chosen]", "Deck (not open) = @Slides#9 Deck", "[Notes]",
        "Untitled Window (Notes) = @Notes#2", "Plan (Notes) = @Notes#5 Plan"},
       {}},
      {"free text matching nothing",
       fixture(R"({"windows":[{"title":"Plan"}]})"),
       " Zebra ",
       {"[]", "Refresh List = capture:refresh -> Refresh", "[Chosen]", "Zebra (no match) =  Zebra ", "[Other]",
        "Plan (Other) = @#1 Plan"},
       {}},
      {"a chosen window that is open", two, "@Notes#5 Plan", {}, {}},
      {"empty lists",
       fixture("{}"),
       "",
       {"[No windows to capture]", "Refresh List = capture:refresh -> Refresh"},
       {"[No displays found]", "Refresh List = capture:refresh -> Refresh"}},
  };
  for (const Case& c : cases) {
    const V windows = shown(capture::window_groups(c.lists, c.current));
    if (!c.windows.empty()) {
      EXPECT_EQ(windows, c.windows) << c.name;
    }
    if (!c.displays.empty()) {
      EXPECT_EQ(shown(capture::display_groups(c.lists)), c.displays) << c.name;
    }
    // This case has no expected vectors; its one check is that an open window gets no extra
    // "[Chosen]" group. The check hangs on the case's name, so change both strings together.
    if (std::string_view(c.name) == "a chosen window that is open") {
      EXPECT_EQ(std::ranges::count(windows, std::string("[Chosen]")), 0) << c.name;
    }
  }
  // A fixture window narrower than 96 pixels is dropped like a live one.
  ASSERT_EQ(two.windows.size(), 2u);
  EXPECT_TRUE(capture::instead_of_list(true, false).empty());
}

// Wrong types and out-of-range numbers fall back to defaults, whereas an unknown permission word
// is an error for the whole fixture.
TEST(CaptureFixture, ReadsDefaultsAndRefusesAnUnknownPermission) {
  const Lists lists = fixture(
      R"({"windows":[{"app":"A","bundle":"org.a","id":4294967297,"width":-5,"height":"tall"},7],)"
      R"("displays":[3,{"width":800.5}]})");
  ASSERT_EQ(lists.windows.size(), 2u) << "an element that is not an object has every default";
  // Sorted by application: the nameless default first.
  EXPECT_EQ(lists.windows[0].id, 2u);
  EXPECT_EQ(lists.windows[0].app, "");
  // The window given first in the JSON comes second here, because the empty application name sorts
  // before "A".
  const dc::WindowInfo& a = lists.windows[1];
  EXPECT_EQ(a.app, "A");
  EXPECT_EQ(a.bundle, "org.a");
  // 4294967297 is 2^32 + 1, so cutting it to 32 bits leaves 1.
  EXPECT_EQ(a.id, 1u) << "the low 32 bits";
  EXPECT_EQ(a.width, 1280u) << "a negative number counts as absent";
  // The text "tall" is no number, so the height takes its default just as the negative width does.
  EXPECT_EQ(a.height, 800u);
  EXPECT_EQ(a.pid, 1u);
  EXPECT_TRUE(a.on_screen && a.visible);
  ASSERT_EQ(lists.displays.size(), 2u);
  // The fields are id, width, height and main: the id 2 is the display's place in the array, and
  // the height was never given.
  EXPECT_EQ(lists.displays[1], (dc::DisplayInfo{2, 1512, 982, false})) << "a fraction counts as absent";
  EXPECT_TRUE(lists.displays[0].main);
  EXPECT_TRUE(lists.listed);
  EXPECT_FALSE(lists.denied);

  const auto bad = capture::lists_from_json(*json_text::parse(R"({"permission":"maybe"})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "capture permission is granted or denied, not \"maybe\"");
  // Neither a permission that is not text nor windows that are not an array is refused; fixture()
  // would record a failure if the reader returned an error here.
  EXPECT_FALSE(fixture(R"({"permission":false,"windows":{}})").denied);
}

// The published lists are shared by the whole process, so the first expectation relies on no
// earlier test having left this same list behind.
TEST(CaptureLists, PublishingSaysWhetherAnythingChanged) {
  Lists one = fixture(R"({"windows":[{"title":"A"}]})");
  EXPECT_TRUE(capture::publish(one));
  EXPECT_FALSE(capture::publish(one));
  EXPECT_EQ(capture::lists(), one);
  // The default height is 800, so this differs from the published list by a single pixel.
  one.windows[0].height = 801;
  EXPECT_TRUE(capture::publish(one)) << "any field of a record counts";
  one.denied = true;
  EXPECT_TRUE(capture::publish(one));
  // Also puts the shared lists back to their unlisted state.
  EXPECT_TRUE(capture::publish(Lists{}));
}

// A document with one screen capture (element 10) and one paragraph (11),
// the chrome, and the driver run by hand over a lister the test answers.
class DriverWorld : public ::testing::Test {
 protected:
  // Published lists outlive a test's App, so they are reset before anything else; otherwise one
  // test's result would decide whether the next one sees a change.
  void SetUp() override {
    (void)capture::publish(Lists{});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(capture::CapturePickerPlugin{});
    app.add_message<Command>();
    app.add_message<OpenPickerFor>();
    app.world().insert_resource(tessarine::layout::Chrome{});
    // Keeps the sender instead of starting a thread. A listing therefore stays running until the
    // test sends an answer or drops the sender, and the size of senders tells how many were
    // started.
    app.world().insert_resource(capture::Lister{[this](capture::Sender s) { senders.push_back(std::move(s)); }});
    tsr_blocks::Block screen(10, tsr_blocks::BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    screen.embeds.push_back(
        {1000, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{tsr_blocks::MediaKind::Screen, ""}}});
    doc = app.world().spawn(tsr_document_session::document::EditorDocument{tsr_blocks::Editor::create(
        {std::move(screen), tsr_blocks::Block(11, tsr_blocks::BlockKind::Paragraph, "Text")})});
    app.world().insert(doc, tessarine::state::Studio::create(tsr_model::props::Props()).value());
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    // The Studio was created from empty props, so it is brought in line with the editor's blocks
    // before an element is selected.
    studio().rederive(app.world().get<tsr_document_session::document::EditorDocument>(doc)->editor);
    // Starts on the paragraph, so a wish to open the picker has no capture to open it for until a
    // test selects element 10.
    select(11);
  }
  // Installing the prompt only sets the answer; the request is what asks for it. A failed ASSERT
  // here leaves this function but not the test that called it.
  static void grant() {
    dc::set_permission_prompt([](dc::ConsentKind) { return dc::Permission::Granted; });
    ASSERT_EQ(dc::request_permission(dc::ConsentKind::Screen), dc::Permission::Granted);
  }
  tessarine::state::Studio& studio() { return app.world().get_mut<tessarine::state::Studio>(doc)->get(); }
  tessarine::layout::Chrome& chrome() { return app.world().resource_mut<tessarine::layout::Chrome>()->get(); }
  capture::Driver& driver() { return app.world().resource_mut<capture::Driver>()->get(); }
  void select(std::uint64_t element) { studio()->element = element; }
  // Runs the driver once by hand. The cursors are members, so the reading position carries over
  // from one frame to the next.
  void frame() {
    capture::drive(app.world(), ecs::Local<ecs::MessageCursor<Command>>(commands),
                   ecs::Local<ecs::MessageCursor<CaptureAction>>(actions));
  }
  void act(CaptureAction a) { app.world().write_message(a); }
  // Counts the requests since the previous call, because the cursor moves past what it reads: a
  // second call in the same frame returns 0.
  std::size_t pickers_opened() {
    std::size_t n = 0;
    pickers.read(*app.world().messages<OpenPickerFor>(), [&](const OpenPickerFor& m) {
      EXPECT_EQ(m.field.as_str(), "el.source");
      ++n;
    });
    return n;
  }
  const std::string& status() { return studio()->status; }

  ecs::App app;
  ecs::Entity doc{};
  std::vector<capture::Sender> senders;
  ecs::MessageCursor<Command> commands;
  ecs::MessageCursor<CaptureAction> actions;
  ecs::MessageCursor<OpenPickerFor> pickers;
};

// Must stay ahead of the tests that call grant(), since consent cannot be taken back within the
// process.
TEST_F(DriverWorld, WithoutConsentTheDeniedListsArePublishedAndNothingLists) {
  act(CaptureAction::Refresh);
  frame();
  EXPECT_TRUE(senders.empty());
  EXPECT_FALSE(driver().listing);
  EXPECT_EQ(capture::lists(), (Lists{{}, {}, true, true}));
  EXPECT_TRUE(status().empty()) << "the lists changed: the picker says it";
  // The denied lists are already published, so this refresh changes nothing the picker could show
  // and the status has to answer.
  act(CaptureAction::Refresh);
  frame();
  EXPECT_EQ(status(), "Screen Recording is still off for Tessarine");
  EXPECT_TRUE(studio()->status_error);
  // Scripted and test runs install no prompt: asking changes nothing.
  act(CaptureAction::RequestPermission);
  frame();
  EXPECT_EQ(dc::permission(dc::ConsentKind::Screen), dc::Permission::Denied);
  EXPECT_TRUE(senders.empty());
  // No system pane exists to open.
  act(CaptureAction::OpenSettings);
  frame();
  EXPECT_EQ(status(), "System Settings did not open: Privacy & Security \u203A Screen & System Audio Recording");
}

TEST_F(DriverWorld, TwoRefreshesInOneFrameStartOneListing) {
  // With consent given, a second refresh has nothing but the running listing to hold it back.
  grant();
  act(CaptureAction::Refresh);
  act(CaptureAction::Refresh);
  frame();
  EXPECT_EQ(senders.size(), 1u);
  EXPECT_TRUE(driver().listing);
  act(CaptureAction::Refresh);
  frame();
  EXPECT_EQ(senders.size(), 1u) << "none starts while one runs";
  // Plays the listing thread's answer: no windows and one display, both successful. The driver
  // takes it up in the next frame.
  senders[0].send({std::vector<dc::WindowInfo>{}, std::vector<dc::DisplayInfo>{{1, 800, 600, true}}});
  frame();
  EXPECT_FALSE(driver().listing);
  EXPECT_EQ(capture::lists(), (Lists{{}, {{1, 800, 600, true}}, true, false}));
}

TEST_F(DriverWorld, UnderAFixtureARefreshNeverLists) {
  // Consent is granted so that the empty sender list can be put down to the fixture and not to a
  // missing permission.
  grant();
  capture::set_fixture(app.world(), fixture(R"({"windows":[{"app":"Notes","title":"Plan"}]})"));
  EXPECT_TRUE(driver().fixture);
  act(CaptureAction::Refresh);
  select(10);
  // The second frame would catch a listing that starts one frame late.
  frame();
  frame();
  EXPECT_TRUE(senders.empty());
  ASSERT_EQ(capture::lists().windows.size(), 1u);
  EXPECT_EQ(capture::lists().windows[0].title, "Plan");
}

// The three cases share one world, so each must leave no listing running and no sender behind for
// the next.
TEST_F(DriverWorld, ListingFailuresReachTheStatus) {
  grant();
  using deck_sources::SourceError;
  struct Case {
    const char* name;
    std::optional<SourceError> error;  // none: the thread ends without an answer
    const char* status;
    bool denied;
  };
  const Case cases[] = {
      {"the thread ends without an answer", std::nullopt, "Windows could not be listed (failed: the listing stopped)",
       false},
      {"another failure", SourceError::not_found("no X server"), "Windows could not be listed (not found: no X server)",
       false},
      {"denial", SourceError::denied("not allowed"), "", true},
  };
  for (const Case& c : cases) {
    // Clears the text left by the case before, which could otherwise pass for this one's.
    studio()->set_status("", false);
    act(CaptureAction::Refresh);
    frame();
    ASSERT_EQ(senders.size(), 1u) << c.name;
    if (c.error)
      senders[0].send({std::unexpected(*c.error), std::unexpected(SourceError::failed("no displays"))});
    // Dropping the sender unanswered is how the first case ends its thread. In the others it
    // discards the used one, so the count is 1 again next time.
    senders.clear();
    frame();
    EXPECT_FALSE(driver().listing) << c.name;
    EXPECT_EQ(status(), c.status) << c.name;
    // An empty expected status, as for denial, skips the error check: the denied lists themselves
    // carry the message.
    if (*c.status) {
      EXPECT_TRUE(studio()->status_error) << c.name;
    }
    EXPECT_EQ(capture::lists(), (Lists{{}, {}, true, c.denied})) << c.name << ": display errors say nothing";
  }
}

// Follows the wish frame by frame: one frame reads the insert, one expands the inspector, one
// switches the tab, three count settle from 4 down to 1, and the seventh opens the picker.
TEST_F(DriverWorld, InsertingAScreenCaptureExpandsTheInspectorThenOpensThePicker) {
  grant();
  capture::set_fixture(app.world(), fixture(R"({"displays":[{}]})"));
  chrome().inspector_collapsed = true;
  studio()->set_subtab(tsr_document_session::SubTab::Animate);
  app.world().write_message(Command::Insert(tsr_app_commands::command::InsertKind::Screen));
  frame();
  EXPECT_TRUE(driver().open_picker);
  // The paragraph is still selected, so the countdown waits at its full value instead of running
  // out before the capture is there.
  EXPECT_EQ(driver().settle, 4u) << "the new element is not current yet";
  select(10);
  frame();
  EXPECT_TRUE(chrome().inspector_expanded());
  // Expanding the inspector uses up a frame without counting, so the countdown starts only after
  // the layout has changed.
  EXPECT_EQ(driver().settle, 4u);
  frame();
  EXPECT_EQ(studio()->subtab, tsr_document_session::SubTab::Style) << "the media section is on the first tab";
  for (std::uint32_t left = 3; left > 0; --left) {
    frame();
    EXPECT_EQ(driver().settle, left);
    EXPECT_EQ(pickers_opened(), 0u);
  }
  frame();
  EXPECT_EQ(driver().settle, 0u);
  EXPECT_EQ(pickers_opened(), 1u);
  EXPECT_FALSE(driver().open_picker);
  frame();
  EXPECT_EQ(pickers_opened(), 0u) << "once";
}

// Whatever fills the dock in the Element pane's place gives way before the
// picker opens: an open picker under a hidden pane would float unanchored.
TEST_F(DriverWorld, TheElementPaneComesBackBeforeThePickerOpens) {
  using tessarine::inspector::panel::DockMode;
  grant();
  capture::set_fixture(app.world(), fixture(R"({"displays":[{}]})"));
  // SetUp does not insert this resource, and the agent page case needs it to exist.
  app.world().insert_resource(DockMode{});
  enum class Hidden { BySlidePane, ByAgentPage, ByProjectSettings };
  const std::pair<const char*, Hidden> cases[] = {{"the Slide pane", Hidden::BySlidePane},
                                                  {"the agent page", Hidden::ByAgentPage},
                                                  {"the project settings", Hidden::ByProjectSettings}};
  select(10);
  for (const auto& [name, hidden] : cases) {
    switch (hidden) {
      case Hidden::BySlidePane:
        studio()->inspector_slide = true;
        break;
      case Hidden::ByAgentPage:
        app.world().resource_mut<DockMode>()->get().value = DockMode::Agent;
        break;
      case Hidden::ByProjectSettings:
        chrome().set_project_settings(true, 0);
        break;
    }
    // With the capture selected, a refresh asks for the picker just as an insert does.
    act(CaptureAction::Refresh);
    std::size_t opened = 0;
    // Eight frames leave room for bringing the pane back plus the countdown from 4. The loop stops
    // at the first frame that opens a picker, so the count of 1 rules out two requests in that
    // frame.
    for (int i = 0; i < 8 && opened == 0; ++i) {
      frame();
      opened = pickers_opened();
    }
    EXPECT_EQ(opened, 1u) << name;
    // All three states are checked in each case, so bringing the pane back from one must not leave
    // another in its way.
    EXPECT_FALSE(studio()->inspector_slide) << name;
    EXPECT_EQ(app.world().get_resource<DockMode>()->value, DockMode::Inspector) << name;
    EXPECT_FALSE(chrome().project_settings) << name;
  }
}

// The paragraph stays selected, so the inserted capture never becomes current and the wish can end
// only by its frame limit.
TEST_F(DriverWorld, AWishNeverReadyIsDroppedAfter900Frames) {
  grant();
  capture::set_fixture(app.world(), Lists{});
  app.world().write_message(Command::Insert(tsr_app_commands::command::InsertKind::Window));
  // Frame 899 must still hold the wish and frame 900 must drop it, which pins the limit exactly.
  for (int i = 0; i < 899; ++i) frame();
  EXPECT_TRUE(driver().open_picker);
  frame();
  EXPECT_FALSE(driver().open_picker);
  // The capture becomes current too late. Ten frames are more than the seven a live wish needs, so
  // no picker means the wish is really gone.
  select(10);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(pickers_opened(), 0u);
}

}  // namespace
