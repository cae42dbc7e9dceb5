// The step runner in a world without a window system: frame counts, result
// lines, exit messages, quits, and the events injected by key, typing and
// mouse-drag steps, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/plugins.hpp"
#include "json_text/parse.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/desktop/lifecycle.hpp"
#include "tessarine/document/inbox.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/script/script.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "text_lines.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/import.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/plugin.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace script = tessarine::script;

using text_lines::lines_of;

// What the world saw, by the runner's frame.
struct Seen {
  // The script's own frame counter, not a count of updates, so that an event can be matched to the
  // attempt of a step that sent it.
  std::uint64_t frame = 0;
  std::string what;
};

// The cursor is stored beside the list so that the read position lasts from one frame to the next
// and an event is recorded once.
struct Recorder {
  static constexpr const char* ecs_type_name = "test::Recorder";
  std::vector<Seen> seen;
  ecs::MessageCursor<window::WindowEvent> events;
};

// start() builds the world and installs the script, the test then adds its entities and systems,
// and run() updates the app until an exit is requested. The recorder fills `seen` meanwhile, and
// `exit` keeps the request for the checks afterwards. Systems a test adds must be in place before
// run(), since the first steps run as soon as frame 20 is reached.
class Runner : public ::testing::Test {
 protected:
  // A primary window, input, UI nodes and picking; no window system.
  void start(std::string_view json, bool reactive = false) {
    window::Window primary;
    primary.title = "Tessarine";
    primary.resolution.set_physical(1280, 800);
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(window::InputPlugin{});
    window::WindowPlugin windows(primary);
    // With this and DontExit below, a close request neither closes the window nor ends the app by
    // itself. A quit in these tests thus comes from the runner or from a system the test adds.
    windows.close_when_requested = false;
    windows.exit_condition = window::WindowPlugin::ExitCondition::DontExit;
    app.add_plugins(windows);
    app.add_plugins(ui::UiPlugin{});
    app.add_plugins(ui::PickingPlugin{});
    app.add_plugins(ui::InputFocusPlugin{});
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.init_resource<Recorder>();
    // The recorder sits in Last so that it reads the window events of a frame after the earlier
    // schedules have sent them, while the script's counter still shows that frame.
    app.add_systems(ecs::Last, "test::record", [](ecs::World& world) {
      auto& recorder = *world.get_resource<Recorder>();
      const auto* s = world.get_resource<script::Script>();
      const std::uint64_t frame = s ? s->frame : 0;
      recorder.events.read(
          *world.messages<window::WindowEvent>(), [&](const window::WindowEvent& e) {
            // Keys, mouse buttons and pointer moves become short strings; other window events are
            // dropped. A focus change therefore leaves no entry in `seen` and has to be checked on
            // the window.
            std::visit(
                [&](const auto& m) {
                  using T = std::decay_t<decltype(m)>;
                  std::string what;
                  if constexpr (std::is_same_v<T, window::KeyboardInput>) {
                    what = std::string(m.state == window::ButtonState::Pressed ? "down " : "up ") +
                           std::string(window::key_code_name(m.key_code));
                    // A key that types something carries its text in quotes, as in "down KeyH
                    // 'H'"; a modifier has none and reads "down ControlLeft".
                    if (m.text) what += " '" + *m.text + "'";
                  } else if constexpr (std::is_same_v<T, window::MouseButtonInput>) {
                    what = m.state == window::ButtonState::Pressed ? "press" : "release";
                  } else if constexpr (std::is_same_v<T, window::CursorMoved>) {
                    // Fractions are cut off here, so a drag position such as 110.0 reads as "110".
                    what = "move " + std::to_string(static_cast<int>(m.x)) + "," +
                           std::to_string(static_cast<int>(m.y));
                  } else {
                    return;
                  }
                  recorder.seen.push_back({frame, what});
                },
                e.event);
          });
    });
    // A folder of the test's own: ctest runs each test in a process of its own, in parallel.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name comes from the running test, so several fixtures started inside one test share this
    // folder.
    const std::string out = (std::filesystem::path(::testing::TempDir()) / "tsr-runner-test" /
                             (std::string(test->test_suite_name()) + "." + test->name()))
                                .string();
    std::vector<std::string> args = {"tessarine", "--script", std::string(json), "--out", out};
    if (reactive) args.push_back("--reactive");
    auto loaded = script::Script::from_args(args);
    // Two levels are checked: the outer one holds the error of a script that could not be read,
    // and the inner one is empty when the arguments name no script.
    ASSERT_TRUE(loaded && *loaded) << (loaded ? "no script" : loaded.error());
    script::install(app, std::move(**loaded));
  }

  // Frames until the runner (or anyone) asks to exit; the run's output.
  std::string run(int limit = 800) {
    ::testing::internal::CaptureStdout();
    // The limit keeps a script that does not finish from hanging the test. `exit` then stays
    // empty, which is why tests check it before they read its code.
    for (int i = 0; i < limit && !exit; ++i) {
      app.update();
      exit = app.exit_requested();
    }
    return ::testing::internal::GetCapturedStdout();
  }

  const script::Script& state() { return *app.world().get_resource<script::Script>(); }
  std::vector<Seen>& seen() { return app.world().get_resource<Recorder>()->seen; }
  // Events seen at an attempt of the only step, which started in frame 20.
  std::vector<std::string> at_attempt(std::uint64_t attempt) {
    // Attempt 1 falls on frame 20, hence the offset of 19: attempt 3 is frame 22. This holds just
    // for a script with one step, or for the first step of several.
    std::vector<std::string> out;
    for (const auto& s : seen())
      if (s.frame == attempt + 19) out.push_back(s.what);
    return out;
  }

  ecs::App app;
  std::optional<ecs::AppExit> exit;
};

TEST_F(Runner, AWaitOfThreeFramesEndsOnFrameTwentyThree) {
  // The first attempt, on frame 20, counts as no waiting yet. Attempts 2, 3 and 4 follow on frames
  // 21 to 23, and the last of them ends the step.
  start(R"([{"wait":3}])");
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok waited 3 frames");
  EXPECT_TRUE(
      lines[1].starts_with("TSR_SCRIPT_RESULT pass (1 steps, 0 failed, 23 frames) output in "))
      << lines[1];
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->is_success());
}

TEST_F(Runner, AnEmptyScriptPassesInTwentyFrames) {
  start("[]");
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("TSR_SCRIPT_RESULT pass (0 steps, 0 failed, 20 frames)"))
      << lines[0];
  EXPECT_TRUE(exit && exit->is_success());
}

TEST_F(Runner, SeventyInstantStepsTakeTwoFrames) {
  std::string json = "[";
  // A wait of 0 is done on its first attempt, and steps that finish at once run on in the same
  // frame. Seventy do not fit into frame 20, so the rest spill into frame 21, which is the count
  // checked below. This keeps one frame from running an unlimited number of steps.
  for (int i = 0; i < 70; ++i) json += std::string(i ? "," : "") + R"({"wait":0})";
  start(json + "]");
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 71u);
  EXPECT_TRUE(lines.back().starts_with("TSR_SCRIPT_RESULT pass (70 steps, 0 failed, 21 frames)"))
      << lines.back();
}

TEST_F(Runner, FailuresPrintTheirLinesAndEndWithCodeOne) {
  // The two failing steps end at once in frame 20 and do not stop the script, so the wait still
  // runs and ends on frame 21. Six lines follow: three for the steps, the result, and both
  // failures again in step order.
  start(R"([{"native_menu":"Quit"},{"edit":{"key":"x","value":1}},{"wait":1}])");
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], R"(TSR_SCRIPT 1 FAIL {"native_menu":"Quit"}: native_menu: only on macOS)");
  EXPECT_EQ(
      lines[1],
      R"(TSR_SCRIPT 2 FAIL {"edit":{"key":"x","value":1}}: unknown or malformed field alias: x)");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok waited 1 frames");
  EXPECT_TRUE(
      lines[3].starts_with("TSR_SCRIPT_RESULT fail (3 steps, 2 failed, 21 frames) output in "))
      << lines[3];
  EXPECT_EQ(lines[4],
            R"(TSR_SCRIPT_FAILED step 1 {"native_menu":"Quit"}: native_menu: only on macOS)");
  EXPECT_EQ(
      lines[5],
      R"(TSR_SCRIPT_FAILED step 2 {"edit":{"key":"x","value":1}}: unknown or malformed field alias: x)");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 1);
}

TEST_F(Runner, VerbsOfLaterSubsystemsSayTheyAreNotAvailable) {
  // The remote and the version steps are built: without a document they
  // say so instead.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"version":{"save":"v1"}})",
       "No entities fit the query tessarine::sync::history::script's active document"},
      {R"({"remote":"offline"})", "no active document"},
      {R"({"agent":"hello"})", "agent is not available in this build"},
  };
  // The array is put together from the table, so a new row needs no other change. A size above 1
  // means that a step already follows the opening bracket, so a comma is due.
  std::string json = "[";
  for (const auto& [step, verb] : cases)
    json += std::string(json.size() > 1 ? "," : "") + std::string(step);
  start(json + "]");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Just the end of the line is compared, since its front repeats the step's JSON.
    EXPECT_TRUE(
        lines[i].ends_with(": " + std::string(cases[i].second)))
        << lines[i];
  }
}

// The desktop's requests a script stands in for go where the desktop's own
// go: the open-document inbox and the quit path.
TEST_F(Runner, OpenUrlsReopenAndTerminateReachTheDesktopsEntryPoints) {
  // The inbox outlives this test's app, so it is emptied before the steps run and again
  // afterwards. The lifecycle state is also reset at the end, because "terminate" has asked it to
  // quit.
  tessarine::document::inbox::reset_for_tests();
  start(R"([{"open_urls":["/tmp/a.md","tessarine://auth/x"]},"reopen","terminate"])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok open urls: /tmp/a.md, tessarine://auth/x");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok reopen (a click on the Dock icon)");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok the system asked to quit");
  // One "open_urls" step feeds two queues: the plain path waits with the files, and the address
  // with its own scheme waits with the links.
  EXPECT_EQ(tessarine::document::inbox::waiting_paths(),
            std::vector<std::filesystem::path>{"/tmp/a.md"});
  EXPECT_EQ(tessarine::document::inbox::waiting_links(), std::vector<std::string>{"tessarine://auth/x"});
  tessarine::document::inbox::reset_for_tests();
  tessarine::desktop::lifecycle::reset_for_tests();
}

// A document's export slot with a finished outcome from `seconds_ago`.
tessarine::export_::DocumentExport finished_export(std::string message, bool error, int seconds_ago) {
  // The end time is set back by `seconds_ago` on the steady clock, so a test can order several
  // exports without sleeping between them.
  tessarine::export_::DocumentExport slot;
  slot.end(std::move(message), error, true, std::chrono::steady_clock::now() - std::chrono::seconds(seconds_ago));
  return slot;
}

TEST_F(Runner, WaitExportWithoutAnExportSaysHowToStartOne) {
  start(R"(["wait_export"])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "TSR_SCRIPT 1 FAIL \"wait_export\": no export ran: choose Export\u2026 first "
            "({\"action\": \"export-run\"}) with a dialog_answer for its target");
}

TEST_F(Runner, WaitExportReportsTheLatestFinishedExport) {
  // The success ended 1 second ago and the failure 9 seconds ago, but the failure is spawned
  // second. A choice by spawn order, or a preference for errors, would report the wrong export.
  app.world().spawn(finished_export("Exported 2 pages to /tmp/talk.pdf", false, 1));
  app.world().spawn(finished_export("Export failed: old", true, 9));
  start(R"(["wait_export"])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok Exported 2 pages to /tmp/talk.pdf");
}

TEST_F(Runner, WaitExportFailsWithAFailedExport) {
  app.world().spawn(finished_export("Export failed: the disk is full", true, 0));
  start(R"(["wait_export"])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 FAIL \"wait_export\": Export failed: the disk is full");
}

TEST_F(Runner, FocusingAWindowClicksAndTypesIntoItOnceItIsActive) {
  start(R"([{"focus_window":{"window":"main","click":[10,20],"type":"Hi"}},{"focus_window":{"window":"main","type":"a"}},)"
        R"({"focus_window":{"window":"main","type":"\u00e9"}}])");
  const auto window = script::primary_window(app.world());
  ASSERT_TRUE(window);
  // The number 1 given to the primary window here is the "#1" in the result lines.
  app.world().insert(*window, tessarine::windows::DocumentWindow{app.world().spawn(), 1});
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok focused main; the active window is #1");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok focused main; the active window is #1");
  // A failure quotes the step in its canonical form, with the members sorted by name, so "type"
  // stands before "window" although the script has them the other way round.
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 FAIL {\"focus_window\":{\"type\":\"\u00e9\",\"window\":\"main\"}}: cannot type '\u00e9'")
      << "nothing is sent for a character without a key";
  // The step starts in frame 20 on the window that is already active; its
  // events arrive in the next frame, the release four frames later.
  std::vector<std::string> got;
  // The frame goes in front of each event, so the comparison below checks timing and order
  // together. The second step's "a" arrives on frame 26, after the release on 25, which shows that
  // it waited for the click to finish.
  for (const auto& s : seen()) got.push_back(std::to_string(s.frame) + " " + s.what);
  EXPECT_EQ(got, (std::vector<std::string>{"21 move 10,20", "21 press", "21 down KeyH 'H'", "21 up KeyH", "21 down KeyI 'i'",
                                           "21 up KeyI", "25 release", "26 down KeyA 'a'", "26 up KeyA"}));
}

TEST_F(Runner, DialogAnswersWaitInTheFileRequestsInDialogOrder) {
  // The answers are handed to this resource, so it has to exist before the step runs.
  app.insert_resource(tessarine::document::Files::make(true, std::nullopt));
  // The script gives "save" first, while the report and the stored answers have "open" first. A
  // null answer stands for cancelling the dialog.
  start(R"([{"dialog_answer":{"save":"/tmp/x/Talk.tessarine","open":null}}])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok dialog answers: open → cancel, save → /tmp/x/Talk.tessarine");
  auto* files = app.world().get_resource<tessarine::document::Files>();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->describe_answers(),
            (std::vector<std::string>{"open → cancel", "save → /tmp/x/Talk.tessarine"}));
}

TEST_F(Runner, AShotNeverWrittenFailsSixHundredFramesAfterTheLastStep) {
  start(R"(["shot"])");
  // There is no window system to draw a picture, so the file cannot appear. The limit is raised to
  // 1000 to leave ample room beyond the 621 frames the run needs.
  const auto lines = lines_of(run(1000));
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("TSR_SCRIPT 1 ok shot ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("step-01.png")) << lines[0];
  // The shot completes on its third attempt (frame 22); 600 frames later the
  // run gives up on the file.
  EXPECT_TRUE(lines[1].starts_with("TSR_SCRIPT_RESULT fail (1 steps, 1 failed, 621 frames)"))
      << lines[1];
  EXPECT_EQ(lines[2], "TSR_SCRIPT_FAILED screenshots not written after 600 frames");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->code, 1);
}

TEST_F(Runner, AWindowKindProblemIsBookedOnce) {
  script::Script s;
  const std::vector<std::string> problems = {"a resource of unknown kind"};
  ::testing::internal::CaptureStdout();
  // The same problem is reported twice in a row, as a check repeated over frames would do. It must
  // give one line and one failure, booked under step 0 because it belongs to no step of the
  // script.
  s.check_kinds(problems);
  s.check_kinds(problems);
  const auto lines = lines_of(::testing::internal::GetCapturedStdout());
  EXPECT_EQ(lines, std::vector<std::string>{"TSR_SCRIPT 0 FAIL a resource of unknown kind"});
  EXPECT_EQ(s.failures, std::vector<std::string>{"step 0 a resource of unknown kind"});
}

TEST_F(Runner, AQuitDuringAStepFailsTheRestOfTheScript) {
  start(R"([{"wait":5},{"wait":5},{"wait":5}])");
  app.add_systems(ecs::PostUpdate, "test::quit", [](ecs::World& world) {
    const auto* s = world.get_resource<script::Script>();
    // Step 1 runs from frame 20 to 25, and step 2 would last until frame 30. A quit on frame 28
    // therefore falls inside step 2, which is named as interrupted, and step 3 is counted with it
    // as not run.
    if (s && s->frame == 28) world.write_message(ecs::AppExit::success());
  });
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok waited 5 frames");
  const std::string sentence =
      "the app quit during step 2 {\"wait\":5}; steps 2\u20133 did not run (end the script with "
      "\"expect_quit\" "
      "where it should quit)";
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 FAIL " + sentence);
  EXPECT_TRUE(lines[2].starts_with(
      "TSR_SCRIPT_RESULT fail (3 steps, 1 failed, 28 frames, the app quit) output in "))
      << lines[2];
  EXPECT_EQ(lines[3], "TSR_SCRIPT_FAILED " + sentence);
  ASSERT_TRUE(exit);
  // The app itself asked to exit with success, but the run reports 1: a quit the script did not
  // expect overrides the app's own code.
  EXPECT_EQ(exit->code, 1);
}

TEST_F(Runner, AQuitWhereTheScriptExpectsItPasses) {
  // The system added below is needed, because start() turned off the window plugin's own answer to
  // a close request. Without it nothing would quit and "expect_quit" would have nothing to find.
  start(R"([{"close_window":"main"},"expect_quit"])");
  // The application's own answer to a close request: it ends the run.
  app.add_systems(ecs::PostUpdate, "test::close",
                  [](ecs::MessageReader<window::WindowCloseRequested> requests,
                     ecs::MessageWriter<ecs::AppExit> exit) {
                    if (requests.empty()) return;
                    // Marks the request as handled, so a later frame does not answer it with a
                    // second exit.
                    requests.clear();
                    exit.write(ecs::AppExit::success());
                  });
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 2 ok the app quit");
  // Both steps are settled on frame 20, the frame in which the request went out, so the quit is
  // noticed without another frame passing.
  EXPECT_TRUE(
      lines[1].starts_with("TSR_SCRIPT_RESULT pass (2 steps, 0 failed, 20 frames, the app quit)"))
      << lines[1];
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->is_success());
}

TEST_F(Runner, AKeyChordPressesItsModifiersInOrderAndReleasesThemInReverse) {
  // Three attempts split the chord: modifiers go down on frame 20, the key on 21, and everything
  // comes up on 22. The main key thus arrives while its modifiers are already held, and it is
  // released before them.
  start(R"([{"key":"ctrl+alt+shift+x"}])");
  run();
  EXPECT_EQ(at_attempt(1),
            (std::vector<std::string>{"down ControlLeft", "down AltLeft", "down ShiftLeft"}));
  EXPECT_EQ(at_attempt(2), (std::vector<std::string>{"down KeyX"}));
  EXPECT_EQ(at_attempt(3),
            (std::vector<std::string>{"up KeyX", "up ShiftLeft", "up AltLeft", "up ControlLeft"}));
  EXPECT_TRUE(at_attempt(4).empty());
}

TEST_F(Runner, TypingIntoAFieldSendsTheMainKeysOnly) {
  start(R"([{"type":"Hi there"}])");
  const ecs::Entity field = app.world().spawn(ui::EditableText{});
  // Typing goes to the entity that holds the input focus, so the field must be focused before the
  // step starts.
  app.world().init_resource<ui::InputFocus>().set(field);
  const auto out = run();
  EXPECT_NE(out.find("TSR_SCRIPT 1 ok typed 8 chars"), std::string::npos) << out;
  // The capital H carries its case in the text alone; no Shift is pressed for it. The eight
  // characters give sixteen events, down and up in turn, sent together in a single attempt.
  EXPECT_EQ(at_attempt(1),
            (std::vector<std::string>{"down KeyH 'H'", "up KeyH", "down KeyI 'i'", "up KeyI",
                                      "down Space ' '", "up Space", "down KeyT 't'", "up KeyT",
                                      "down KeyH 'h'", "up KeyH", "down KeyE 'e'", "up KeyE",
                                      "down KeyR 'r'", "up KeyR", "down KeyE 'e'", "up KeyE"}));
}

TEST_F(Runner, ATenFrameMouseDragPressesArrivesReleasesAndEndsOnItsAttempts) {
  // The way is 100 across and 200 down, so ten frames move the pointer by 10,20 each. Moves fall
  // on attempts 5 to 14: attempt 5 reaches 110,120, attempt 13 reaches 190,280 and attempt 14 the
  // goal. The press comes on attempt 3, the release on 16, with a gap before and after the motion.
  start(R"([{"mouse_drag":{"from":[100,100],"to":[200,300],"frames":10}}])");
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 \u2026 mouse dragging point at 100,100 to 200,300");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 1 ok mouse drag 100,100 \u2192 200,300");
  // Done on attempt 18, frame 37.
  EXPECT_TRUE(lines[2].starts_with("TSR_SCRIPT_RESULT pass (1 steps, 0 failed, 37 frames)"))
      << lines[2];
  EXPECT_EQ(at_attempt(1), std::vector<std::string>{"move 100,100"});
  EXPECT_EQ(at_attempt(3), std::vector<std::string>{"press"});
  EXPECT_EQ(at_attempt(5), std::vector<std::string>{"move 110,120"});
  EXPECT_EQ(at_attempt(13), std::vector<std::string>{"move 190,280"});
  EXPECT_EQ(at_attempt(14), std::vector<std::string>{"move 200,300"});
  EXPECT_TRUE(at_attempt(15).empty());
  EXPECT_EQ(at_attempt(16), std::vector<std::string>{"release"});
  EXPECT_TRUE(at_attempt(17).empty());
}

// A labelled node laid out at x, y with size w × h (logical px at scale 1).
ecs::Entity labelled(ecs::World& world, std::string label, float x, float y, float w, float h) {
  // No layout runs in the world this is used with, so the size and position are filled in by hand.
  // The transform holds the centre and not the corner: a node at 10,10 of 100 × 20 is placed at
  // 60,20.
  ui::ComputedNode computed;
  computed.size = ui::Vec2{w, h};
  computed.inverse_scale_factor = 1;
  ui::UiGlobalTransform transform;
  transform.affine = ui::Affine2::from_translation(ui::Vec2{x + w / 2, y + h / 2});
  return world.spawn(ui::Node{}, computed, transform, ui::Text{std::move(label)});
}

TEST(ScriptTargets, SelectorsResolveToTheCentreOfTheirMatch) {
  // A bare world is enough, because resolving a selector reads the nodes directly and needs no
  // frame to pass.
  ecs::World world;
  window::Window primary;
  primary.resolution.set_physical(1280, 800);
  world.spawn(primary, window::PrimaryWindow{});
  labelled(world, "Save", 10, 10, 100, 20);
  labelled(world, "Open", 10, 40, 60, 20);
  labelled(world, "Save", 200, 300, 40, 40);
  struct Case {
    std::string json;
    std::string description;  // empty: a failure
    ui::Vec2 point;
    std::string failure;
  };
  // "nth" counts from 0 while the messages count from 1, so nth 1 is "match 2 of 2" and nth 2 asks
  // for a third match that is not there. Without "nth" the first match is taken, and a text with a
  // single match drops the count. A pair of numbers is used as the point itself, whatever lies
  // under it.
  const Case cases[] = {
      {R"("Save")", R"("Save" (match 1 of 2))", {60, 20}, ""},
      {R"({"text":"Save","nth":1})", R"("Save" (match 2 of 2))", {220, 320}, ""},
      {R"({"text":"Save","nth":2})", "", {}, R"("Save" matches 2 nodes, not 3)"},
      {R"("Open")", R"("Open")", {40, 50}, ""},
      {R"("Nope")", "", {}, R"(no visible node matches "Nope")"},
      {R"([120, 40])", "point", {120, 40}, ""},
  };
  script::Script s;
  for (const auto& c : cases) {
    auto value = json_text::parse(c.json);
    ASSERT_TRUE(value) << c.json;
    // The selector goes through the canonical form first, as find() is given the same shape of
    // value for a string, an object and a pair.
    auto target = script::find(script::canonical(*value));
    ASSERT_TRUE(target) << c.json;
    auto resolved = s.resolve(world, *target);
    if (c.description.empty()) {
      ASSERT_FALSE(resolved) << c.json;
      EXPECT_EQ(resolved.error(), c.failure) << c.json;
      continue;
    }
    ASSERT_TRUE(resolved) << c.json << ": " << resolved.error();
    EXPECT_EQ(resolved->description, c.description) << c.json;
    EXPECT_EQ(resolved->point, c.point) << c.json;
  }
}

TEST_F(Runner, AClickMovesThePointerThenPressesAndReleasesOnItsFrames) {
  // Each pointer step prints one line when it begins and one when it ends, so two steps and the
  // result make five lines.
  start(R"([{"click":[300,200]},{"hover":[10,20]}])");
  std::vector<std::pair<std::uint64_t, ui::PointerInput>> inputs;
  // The system has a cursor of its own, kept between frames, and notes the frame beside each
  // input. Pointer inputs are not window events, so the fixture's recorder does not see them.
  app.add_systems(
      ecs::Last, "test::pointer",
      [&inputs](ecs::World& world, ecs::Local<ecs::MessageCursor<ui::PointerInput>> cursor) {
        const auto* s = world.get_resource<script::Script>();
        cursor->read(*world.messages<ui::PointerInput>(),
                     [&](const ui::PointerInput& p) { inputs.emplace_back(s->frame, p); });
      });
  const auto lines = lines_of(run());
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 \u2026 clicking point at 300,200");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 1 ok clicked");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 2 \u2026 hovering point at 10,20");
  EXPECT_EQ(lines[3], "TSR_SCRIPT 2 ok hovering");
  ASSERT_EQ(inputs.size(), 4u);
  using Kind = ui::PointerAction::Kind;
  // The click: moved on attempt 1 (frame 20), pressed on 3, released on 5.
  EXPECT_EQ(inputs[0].first, 20u);
  EXPECT_EQ(inputs[0].second.action.kind, Kind::Move);
  // The first move starts from 0,0, so its delta equals its position. The hover later gives 10 -
  // 300 = -290 and 20 - 200 = -180.
  EXPECT_EQ(inputs[0].second.action.delta, (ui::Vec2{300, 200}));
  EXPECT_EQ(inputs[0].second.location.position, (ui::Vec2{300, 200}));
  EXPECT_FALSE(inputs[0].second.pointer_id.is_mouse());
  EXPECT_EQ(inputs[1].first, 22u);
  EXPECT_EQ(inputs[1].second.action.kind, Kind::Press);
  EXPECT_EQ(inputs[2].first, 24u);
  EXPECT_EQ(inputs[2].second.action.kind, Kind::Release);
  // The hover waits for ten quiet frames after the click's last one (25),
  // then moves by the difference to its point.
  EXPECT_EQ(inputs[3].first, 35u);
  EXPECT_EQ(inputs[3].second.action.delta, (ui::Vec2{-290, -180}));
}

TEST_F(Runner, EditorStepsMoveTheCaretSelectAndTypeAtIt) {
  // The steps build on one another: the caret goes into "Second" after "Sec", where the X lands,
  // and "world" is then selected in another block. The failed cursor step does not stop the
  // following ones. The last step fails because moving the caret into this plain text selects no
  // element.
  start(
      R"([{"cursor":{"block":"Sec","offset":3}},{"type":"X"},{"select":"world"},{"cursor":"nothing"},)"
      R"({"cursor":{"block":"---","offset":3}},{"type":"Y"},{"prop":{"key":"x","value":1}}])");
  using tsr_blocks::Block;
  using tsr_blocks::BlockKind;
  auto editor = tsr_blocks::Editor::create({Block(0, BlockKind::Paragraph, "Hello world"),
                                            Block(0, BlockKind::Paragraph, "Second"),
                                            Block(0, BlockKind::Paragraph, "---")});
  const ecs::Entity document =
      app.world().spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  app.world().insert(document, tessarine::state::Studio::create(tsr_model::props::Props{}).value());
  // The editor steps work on the active document, so spawning it is not enough.
  ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), document));
  const auto lines = lines_of(run());
  const std::vector<std::string> want = {
      "TSR_SCRIPT 1 ok caret in block 2",
      "TSR_SCRIPT 2 ok typed 1 chars",
      "TSR_SCRIPT 3 ok selected 5 bytes in block 1",
      R"(TSR_SCRIPT 4 FAIL {"cursor":"nothing"}: no block starts with or contains "nothing")",
      "TSR_SCRIPT 5 ok caret in block 3",
      // The caret ends the deck's last separator: the empty slide gets a
      // paragraph for the letter.
      "TSR_SCRIPT 6 ok typed 1 chars",
      R"(TSR_SCRIPT 7 FAIL {"prop":{"key":"x","value":1}}: no element is selected (move the caret first))",
  };
  ASSERT_GE(lines.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]);
  const auto& blocks =
      tsr_document_session::document::editor_document(app.world())->editor.blocks();
  // Three blocks were given and five are there: one stands ahead of them, which is why "Hello
  // world" is block 1 in the result lines, and one was added after "---" for the Y.
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[1].text, "Hello world");
  EXPECT_EQ(blocks[2].text, "SecXond");
  EXPECT_EQ(blocks[3].text, "---");
  EXPECT_EQ(blocks[4].text, "Y");
  EXPECT_EQ(blocks[4].kind, BlockKind(BlockKind::Paragraph));
}

TEST(ScriptPacing, GatedStepsWaitForQuietFrames) {
  // A gated step holds back until earlier steps have had time to take effect. Here "expect_not" is
  // the gated one; nothing matches "x", so it passes on the first frame it may run, and the frame
  // count of the run shows when that was.
  struct Case {
    std::string json;
    bool reactive;
    std::uint64_t frames;  // when the run ends: the gated step ran in it
  };
  const Case cases[] = {
      // Ten quiet frames after the window step's frame 20.
      {R"([{"window":[1000,700]},{"expect_not":"x"}])", false, 30},
      // No settling at all: the same frame.
      {R"([{"settle":0},{"window":[1000,700]},{"expect_not":"x"}])", false, 20},
      // Quiet steps book nothing, so they never hold a gated one back.
      {R"([{"wait":2},{"expect_not":"x"}])", false, 22},
      // Paced by redraws: two frames after the last system frame, and a
      // frame without a redraw request.
      {R"([{"window":[1000,700]},{"expect_not":"x"}])", true, 22},
  };
  for (const auto& c : cases) {
    // A gtest fixture is abstract until TestBody is defined, so the empty body lets the loop
    // create a fresh one per case. The using lines make the protected members callable from the
    // test.
    struct Fixture : Runner {
      using Runner::run;
      using Runner::start;
      void TestBody() override {}
    } f;
    f.start(c.json, c.reactive);
    const auto lines = lines_of(f.run());
    ASSERT_FALSE(lines.empty()) << c.json;
    // The count is searched with its surrounding words, so that 20 frames cannot be mistaken for
    // 120.
    EXPECT_NE(lines.back().find(" failed, " + std::to_string(c.frames) + " frames)"),
              std::string::npos)
        << c.json << (c.reactive ? " (reactive)" : "") << ": " << lines.back();
  }
}

TEST(ScriptPacing, GatedStepsWaitForTheLightTableSheetToStop) {
  // A sheet is at rest when its progress equals its goal: 1 when open and 0 when closed. The first
  // two cases start between these, so the step must wait; the last two start at the goal and let
  // it run on frame 20.
  struct Case {
    const char* name;
    float progress;
    bool open;
    std::uint64_t frames;  // when the run ends: the gated step ran in it
  };
  // The test's sheet reaches its goal at the end of frame 39 when it is
  // moving; ten quiet frames follow.
  const Case cases[] = {
      {"opening", 0.5F, true, 49},
      {"closing", 0.25F, false, 49},
      {"open and still", 1.0F, true, 20},
      {"closed and still", 0.0F, false, 20},
  };
  for (const auto& c : cases) {
    struct Fixture : Runner {
      using Runner::app;
      using Runner::run;
      using Runner::start;
      void TestBody() override {}
    } f;
    f.start(R"([{"expect_not":"x"}])");
    tessarine::layout::Chrome chrome;
    // The layout's flag and the sheet's own flag are set alike, so the goal the system below
    // drives towards is the one the sheet was spawned with.
    chrome.light_table = c.open;
    f.app.world().insert_resource(chrome);
    f.app.world().spawn(tessarine::lighttable::LightTableSheet{c.progress, c.open});
    f.app.add_systems(ecs::Last, "test::sheet", [](ecs::World& world) {
      // Until frame 39 the sheet is left halfway, which keeps it moving in the runner's eyes. From
      // then on it is set to its goal, and 39 plus ten quiet frames gives 49.
      if (world.get_resource<script::Script>()->frame < 39) return;
      const bool open = world.get_resource<tessarine::layout::Chrome>()->light_table;
      // The entities are collected first and changed in a second loop, so no component is altered
      // while the query is still being walked.
      std::vector<ecs::Entity> sheets;
      for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tessarine::lighttable::LightTableSheet>>()) sheets.push_back(e);
      for (const ecs::Entity e : sheets)
        world.get_mut<tessarine::lighttable::LightTableSheet>(e)->get().progress = open ? 1.0F : 0.0F;
    });
    const auto lines = lines_of(f.run());
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_NE(lines.back().find(" failed, " + std::to_string(c.frames) + " frames)"), std::string::npos)
        << c.name << ": " << lines.back();
  }
}

TEST_F(Runner, WindowStepsSizeAndScaleThePrimaryWindow) {
  // The sizes are logical. At factor 2 the third step makes 1800 × 1300 physical pixels, and null
  // in the fourth removes the override, which has to leave the logical 900 × 650 as it was.
  start(R"([{"window":[1000,700]},{"scale_factor":2},{"window":[900,650]},{"scale_factor":null}])");
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok window 1000x700");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok scale factor 2");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok window 900x650");
  EXPECT_EQ(lines[3], "TSR_SCRIPT 4 ok scale factor the display's");
  const auto window = script::primary_window(app.world());
  ASSERT_TRUE(window);
  const auto& resolution = app.world().get<window::Window>(*window)->resolution;
  // Sized at factor 2 (1800 × 1300 physical), then back at the display's 1.
  EXPECT_EQ(resolution.physical_width, 900u);
  EXPECT_EQ(resolution.physical_height, 650u);
  EXPECT_FALSE(resolution.scale_factor_override);
}

TEST_F(Runner, WheelAndFileStepsSendTheirEventsOnTheirFrames) {
  start(
      R"([{"wheel":{"at":[50,60],"by":[0,-120]}},{"file_drop":{"paths":["/a.png","/b.png"],"at":[70,80]}},"file_cancel"])");
  // File and wheel events are not among those the fixture records, so this test collects them with
  // their frames itself.
  std::vector<std::pair<std::uint64_t, std::string>> seen_files;
  app.add_systems(
      ecs::Last, "test::files",
      [&seen_files](ecs::World& world, ecs::Local<ecs::MessageCursor<window::WindowEvent>> cursor) {
        const auto frame = world.get_resource<script::Script>()->frame;
        cursor->read(*world.messages<window::WindowEvent>(), [&](const window::WindowEvent& e) {
          if (const auto* wheel = std::get_if<window::MouseWheel>(&e.event)) {
            // The vertical amount alone is noted, since the script's wheel step moves by 0 across.
            seen_files.emplace_back(frame, "wheel " + std::to_string(static_cast<int>(wheel->y)));
          } else if (const auto* file = std::get_if<window::FileDragAndDrop>(&e.event)) {
            seen_files.emplace_back(frame,
                                    file->kind == window::FileDragAndDrop::Kind::HoveredFileCanceled
                                        ? std::string("cancel")
                                        : "drop " + file->path);
          }
        });
      });
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok wheel 0,-120 at 50,60");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok file drag sent");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok file drag cancelled");
  // Wheel: attempt 3 of a step started on frame 20. The drop is gated: ten
  // quiet frames after the wheel's last (24), files on its attempt 2.
  const std::vector<std::pair<std::uint64_t, std::string>> want = {
      {22, "wheel -120"}, {35, "drop /a.png"}, {35, "drop /b.png"}, {38, "cancel"}};
  EXPECT_EQ(seen_files, want);
}

TEST_F(Runner, AnActionWritesItsCommandAndAnUnknownIdFails) {
  // Three steps but a single command: the unknown id is refused before anything is written, and
  // "dismiss" closes the popover without going through a command.
  start(R"([{"action":"next-slide"},{"action":"no-such-command"},"dismiss"])");
  using tsr_app_commands::command::Command;
  std::vector<Command> commands;
  app.add_systems(ecs::Last, "test::commands", [&commands](ecs::MessageReader<Command> reader) {
    for (const Command* c : reader.read()) commands.push_back(*c);
  });
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok action next-slide");
  EXPECT_EQ(
      lines[1],
      R"(TSR_SCRIPT 2 FAIL {"action":"no-such-command"}: unknown or malformed action: no-such-command)");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok dismissed the popover");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].kind(), Command::Kind::NextSlide);
}

TEST_F(Runner, APickerStepAsksTheFormToOpenThatFieldsPicker) {
  start(R"([{"picker":"settings.theme"},{"picker":"fill"}])");
  using tsr_design::form::spec::OpenPickerFor;
  // The test registers the message itself, because none of the plugins that start() adds is the
  // form's.
  app.add_message<OpenPickerFor>();
  std::vector<OpenPickerFor> asked;
  app.add_systems(ecs::Last, "test::pickers", [&asked](ecs::MessageReader<OpenPickerFor> reader) {
    for (const OpenPickerFor* m : reader.read()) asked.push_back(*m);
  });
  // Both steps succeed although nothing here opens a picker: a step's work ends with the request
  // it writes.
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok picker settings.theme");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok picker fill");
  EXPECT_NE(lines[2].find("pass (2 steps, 0 failed"), std::string::npos) << lines[2];
  const std::vector<OpenPickerFor> want = {{tsr_design::form::field::FieldId::from("settings.theme")},
                                           {tsr_design::form::field::FieldId::from("fill")}};
  EXPECT_EQ(asked, want);
}

// Form edits and steps name their field by its own id or by an inspector
// alias; the alias carries its binding along.
TEST_F(Runner, EditAndStepWriteFormMessagesForTheirFields) {
  // The seven steps mix accepted and refused names. "pane" is a short form that ends as an edit of
  // ui.pane, as its result line shows, and the refused "cm.x" and "zz.top" must leave no message
  // behind.
  start(R"([{"edit":{"key":"ex.format","value":"images"}},{"edit":{"key":"cm.7.resolved","value":true}},)"
        R"({"edit":{"key":"settings.theme","value":null}},{"step":{"key":"el.opacity","by":5}},)"
        R"({"pane":"slide"},{"edit":{"key":"cm.x","value":1}},{"step":{"key":"zz.top","by":1}}])");
  using tsr_design::form::spec::FormEdit;
  using tsr_design::form::spec::FormStep;
  using tsr_inspector_ui::bindings::Binding;
  app.add_message<FormEdit>();
  app.add_message<FormStep>();
  std::vector<FormEdit> edits;
  std::vector<FormStep> steps;
  app.add_systems(ecs::Last, "test::forms", [&](ecs::MessageReader<FormEdit> e, ecs::MessageReader<FormStep> s) {
    for (const FormEdit* m : e.read()) edits.push_back(*m);
    for (const FormStep* m : s.read()) steps.push_back(*m);
  });
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 8u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok edit ex.format");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok edit cm.7.resolved");
  EXPECT_EQ(lines[2], "TSR_SCRIPT 3 ok edit settings.theme");
  EXPECT_EQ(lines[3], "TSR_SCRIPT 4 ok step el.opacity by 5");
  EXPECT_EQ(lines[4], "TSR_SCRIPT 5 ok edit ui.pane");
  EXPECT_EQ(lines[5], R"(TSR_SCRIPT 6 FAIL {"edit":{"key":"cm.x","value":1}}: unknown or malformed field alias: cm.x)");
  EXPECT_EQ(lines[6], R"(TSR_SCRIPT 7 FAIL {"step":{"by":1,"key":"zz.top"}}: unknown or malformed field alias: zz.top)");
  EXPECT_TRUE(exit && !exit->is_success());

  // Five steps ask for an edit if "pane" is counted, and the refused one is missing here. The
  // accepted edits keep the script's order, so "pane" comes fourth.
  ASSERT_EQ(edits.size(), 4u);
  EXPECT_EQ(Binding::from_field(edits[0].key), Binding::decode("ex.format"));
  EXPECT_EQ(edits[0].value, tsr_model::props::PropValue::text("images"));
  // Direct ids carry no binding.
  EXPECT_EQ(edits[1].key.as_str(), "cm.7.resolved");
  EXPECT_EQ(Binding::from_field(edits[1].key), std::nullopt);
  EXPECT_EQ(edits[1].value, tsr_model::props::PropValue::boolean(true));
  // A null in the script arrives as an edit without a value, which keeps it apart from an edit to
  // an empty text.
  EXPECT_EQ(edits[2].value, std::nullopt);
  EXPECT_EQ(Binding::from_field(edits[3].key), Binding::decode("ui.pane"));
  EXPECT_EQ(edits[3].value, tsr_model::props::PropValue::text("slide"));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(Binding::from_field(steps[0].key), Binding::decode("el.opacity"));
  EXPECT_EQ(steps[0].delta, 5);
  // The step puts no limits of its own on the value; the whole range of double is allowed.
  EXPECT_EQ(steps[0].min, std::numeric_limits<double>::lowest());
  EXPECT_EQ(steps[0].max, std::numeric_limits<double>::max());
}

TEST_F(Runner, AClickOnANodeReachesItThroughTheScriptsOwnPointer) {
  // The same label is looked for with "expect" and "expect_not", so exactly one of the two has to
  // fail, and its message gives the rectangle that was found.
  start(R"([{"click":"Save"},{"expect":"Save"},{"expect_not":"Save"},{"expect_not":"Open"}])");
  ecs::World& world = app.world();
  world.spawn(window::Camera{});
  // This node gets its place from the real layout, unlike the hand-placed ones of the selector
  // test. The box at 50,40 of 200 × 100 has its centre at 150,90, where the click goes.
  ui::Node style;
  style.position_type = ui::PositionType::Absolute;
  style.left = ui::Val::px(50);
  style.top = ui::Val::px(40);
  style.width = ui::Val::px(200);
  style.height = ui::Val::px(100);
  // The button holds no text, so the selector "Save" has to match the label of its tooltip.
  tsr_design::tooltip::Tooltip tip;
  tip.label = "Save";
  const ecs::Entity button = world.spawn(style, tip);
  std::vector<ui::Pointer<ui::Click>> clicks;
  app.add_systems(ecs::Last, "test::clicks",
                  [&clicks](ecs::MessageReader<ui::Pointer<ui::Click>> reader) {
                    for (const auto* c : reader.read()) clicks.push_back(*c);
                  });
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 \u2026 clicking \"Save\" at 150,90");
  EXPECT_EQ(lines[1], "TSR_SCRIPT 1 ok clicked");
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "TSR_SCRIPT 2 ok \"Save\" visible (1 matches)");
  EXPECT_EQ(lines[3],
            R"(TSR_SCRIPT 3 FAIL {"expect_not":"Save"}: "Save" is visible at 50,40 200x100)");
  EXPECT_EQ(lines[4], "TSR_SCRIPT 4 ok \"Open\" not visible");
  // A single click message on the button shows that the press and the release met the same node
  // and made one click.
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].hit, button);
  // Not the mouse: eight zero bytes and the driver's tag.
  const auto bytes = clicks[0].pointer_id.bytes();
  EXPECT_FALSE(clicks[0].pointer_id.is_mouse());
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.end()), "TSRSCRPT");
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 8, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(Runner, TheEventBatchArrivesAtTheStartOfTheNextFrameInOrder) {
  // The long wait keeps the runner busy and sending nothing, so the events seen below come from
  // the batch the test fills.
  start(R"([{"wait":100}])");
  // One update runs first so that the world is set up before the test puts events into the batch
  // between two frames.
  app.update();
  ecs::World& world = app.world();
  const auto window = script::primary_window(world);
  ASSERT_TRUE(window);
  auto& s = *world.get_resource<script::Script>();
  s.batch.push_back({script::posted::Focus{*window, true}});
  s.batch.push_back({script::posted::CursorMove{*window, {30, 40}}});
  s.batch.push_back({script::posted::LeftButton{*window, true}});
  auto keys = script::typed_key(U'Q', *window);
  ASSERT_TRUE(keys);
  s.batch.push_back({keys->first});
  s.batch.push_back({keys->second});
  // Drops what the first update recorded, so the comparison covers the batch alone.
  seen().clear();
  app.update();
  // The batch must be used up by a single frame; events left in it would be sent again in the next
  // one.
  EXPECT_TRUE(world.get_resource<script::Script>()->batch.empty());
  std::vector<std::string> events;
  for (const auto& e : seen()) events.push_back(e.what);
  EXPECT_EQ(events, (std::vector<std::string>{"move 30,40", "press", "down KeyQ 'Q'", "up KeyQ"}));
  // The focus event does not show among the recorded strings, so its effect is read from the
  // window. The cursor position likewise shows that the batch changes the window's state and does
  // not merely pass messages on.
  EXPECT_TRUE(world.get<window::Window>(*window)->focused);
  EXPECT_EQ(world.get<window::Window>(*window)->cursor_position, (std::pair{30.0f, 40.0f}));
  EXPECT_FALSE(script::typed_key(U'\u00e9', *window)) << "no key types an accented letter";
  // A character that needs Shift maps to the key it sits on: "+" is typed with the Equal key.
  ASSERT_TRUE(script::typed_key(U'+', *window));
  EXPECT_EQ(script::typed_key(U'+', *window)->first.key_code, window::KeyCode::Equal);
}

TEST_F(Runner, PastingAndTypingGoToTheFocusedField) {
  start(R"([{"paste":"pasted text"},{"type":"caf\u00e9"}])");
  const ecs::Entity field = app.world().spawn(ui::EditableText{});
  app.world().init_resource<ui::InputFocus>().set(field);
  std::vector<ui::TextEdit> pastes;
  // The system runs after the one that drives the script, so it finds an edit in the frame the
  // step queued it. It copies edits and leaves them in the queue, which is why the test looks at
  // the front one and does not count them.
  app.add_systems(ecs::Update,
                  ecs::system("test::edits", [&pastes](ecs::World& world) {
                    for (const auto& [entity, edit] : world.init_resource<ui::TextEdits>().queue)
                      if (edit.kind == ui::TextEdit::Kind::Paste) pastes.push_back(edit);
                  }).after(ecs::SystemSet("tessarine::script::drive")));
  const auto lines = lines_of(run());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TSR_SCRIPT 1 ok pasted 11 chars");
  // No key types an accented letter, so nothing of the text is sent.
  EXPECT_EQ(lines[1],
            "TSR_SCRIPT 2 FAIL {\"type\":\"caf\u00e9\"}: cannot type '\u00e9' into a field");
  // The whole text is checked before the first key goes out. Without that, "caf" would reach the
  // field and the step would fail with half its text typed.
  EXPECT_TRUE(at_attempt(1).empty());
  ASSERT_FALSE(pastes.empty());
  EXPECT_EQ(pastes.front().text, "pasted text");
}

// A keyframe step run against a one-slide document whose only element is
// selected (or not): the result lines and the timeline commands written.
struct KeyframeRun {
  // The owners of the slide and the element are handed back because their keys come from the
  // import; a test needs them to build the commands it expects.
  std::vector<std::string> lines;
  std::vector<tessarine::keyframes::commands::KeyframeCommand> commands;
  std::optional<ecs::AppExit> exit;
  tsr_model::props::Owner slide, element;
};

// The script is installed first and the document added afterwards, which works because steps do
// not start before frame 20.
KeyframeRun run_keyframe_steps(const std::string& json, bool element_selected) {
  struct Fixture : Runner {
    using Runner::app;
    using Runner::exit;
    using Runner::run;
    using Runner::start;
    void TestBody() override {}
  } f;
  using tessarine::keyframes::commands::KeyframeCommand;
  f.start(json);
  f.app.add_message<KeyframeCommand>();
  KeyframeRun out;
  f.app.add_systems(ecs::Last, "test::keyframe_commands",
                    [&out](ecs::MessageReader<KeyframeCommand> reader) {
                      for (const KeyframeCommand* c : reader.read()) out.commands.push_back(*c);
                    });
  // One heading and one shape give a deck with a single slide, so the last element of that slide
  // is the shape.
  auto imported = tsr_model::import::tessarine_markdown("# Keyed\n\n[Shape](rectangle)\n");
  auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
  // The deck is derived from the editor's blocks, so this has to come before the slide is read,
  // and before the editor is moved into the document further down.
  studio.rederive(imported.editor);
  const auto& slide = studio->deck.slides.at(0);
  // EXPECT is used here because gtest's ASSERT works just in functions that return nothing.
  EXPECT_FALSE(slide.elements.empty());
  out.slide = tsr_model::props::Owner::slide(slide.key);
  out.element = tsr_model::props::Owner::element(slide.elements.back().id);
  studio->current = 0;
  // The selected element is part of the studio's state, so it has to be set before the studio is
  // moved into the world.
  if (element_selected) studio->element = slide.elements.back().id;
  const ecs::Entity document = f.app.world().spawn(
      tsr_document_session::document::EditorDocument{std::move(imported.editor)});
  f.app.world().insert(document, std::move(studio));
  EXPECT_TRUE(tsr_document_session::document::activate_document(f.app.world(), document));
  out.lines = lines_of(f.run());
  out.exit = f.exit;
  return out;
}

// Every member and command name reaches the timeline as its own command:
// the dock's switches and playhead commands first, in the step's order, then
// the commands that act on the selected keys.
TEST(KeyframeSteps, EveryNameMapsOntoTheTimelinesCommand) {
  using K = tessarine::keyframes::commands::KeyframeCommand;
  using deck_anim::types::EasingFunction;
  using deck_anim::types::EasingMode;
  using deck_anim::types::KeyframeInterpolation;
  using tessarine::keyframes::commands::AskChoice;
  // Eight members and 27 names in "command" make the 35 commands. "play:x" shows that a name
  // without an argument ignores what follows the colon, and the last step is far below the 32-bit
  // range, so it has to stop at the lowest value and not wrap round.
  const auto run = run_keyframe_steps(
      R"([{"keyframes":{"tab":"clips","search":"op","rehearse":true,"normalized":true,"mode":false,)"
      R"("frame":2.5,"collapsed":true,"auto_key":true,"command":["start","end","play:x","pause",)"
      R"("step:+4","next-key","prev-key","fit","select-all","select-none","delete","copy","paste",)"
      R"("paste-replace","move:-2","move-replace:3","hold","linear","ease-in","ease-out",)"
      R"("ease-in-out","drag:5","drag-commit:6","drag-cancel","ask:add","ask:cancel",)"
      R"("step:-99999999999"]}}])",
      false);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines[0].substr(0, 15), "TSR_SCRIPT 1 ok");
  EXPECT_TRUE(run.lines[0].ends_with(" keyframes \u00b7 35 commands")) << run.lines[0];
  const auto eased = [](EasingMode mode) {
    return K::Interpolation{KeyframeInterpolation::ease(EasingFunction::Cubic, mode)};
  };
  // Members are taken in sorted order, not as written: "auto_key", "collapsed", "command", "frame"
  // and so on to "tab". The names inside "command" keep their own order within each group, so
  // "next-key", fifth from the front of the playhead names, still moves behind "tab".
  const std::vector<K> want = {
      K::AutoKey{true},
      K::Collapse{true},
      K::Start{},
      K::End{},
      K::Play{},
      K::Pause{},
      K::Step{4},
      K::Fit{},
      K::SelectAll{},
      K::SelectNone{},
      K::Ask{AskChoice::AddKey},
      K::Ask{AskChoice::Cancel},
      K::Step{std::numeric_limits<std::int32_t>::min()},
      K::GoTo{2.5},
      K::SetMode{false},
      K::Normalized{true},
      K::Rehearse{true},
      K::Search{"op"},
      K::Tab{tessarine::keyframes::Tab::Clips},
      // Acting on the selected keys.
      K::NextKey{},
      K::PrevKey{},
      K::DeleteSelected{},
      K::Copy{},
      K::Paste{false},
      K::Paste{true},
      K::MoveSelected{-2, false},
      K::MoveSelected{3, true},
      K::Interpolation{KeyframeInterpolation::hold()},
      K::Interpolation{KeyframeInterpolation::linear()},
      eased(EasingMode::EaseIn),
      eased(EasingMode::EaseOut),
      eased(EasingMode::EaseInOut),
      K::DragPreview{5},
      K::DragCommit{6, false},
      K::DragCancel{},
  };
  EXPECT_EQ(run.commands, want);
}

TEST(KeyframeSteps, TheSelectionComesBetweenTheTwoGroups) {
  using K = tessarine::keyframes::commands::KeyframeCommand;
  using tessarine::keyframes::KeySel;
  using tessarine::keyframes::Lane;
  using tsr_model::keyframes::Address;
  using tsr_model::props::Owner;
  // The expected commands are a function because the owners are known just after the import, when
  // the run has finished.
  struct Case {
    std::string step;
    bool element_selected;
    // The commands written, with the owners filled in by the run.
    std::function<std::vector<K>(Owner slide, Owner element)> want;
    std::string line;
  };
  const auto x = Address::property("x");
  // The printed count leaves out the commands that select keys and a lane: the second case writes
  // four and reports 2. That case also shows the split, as "start" is written before the selection
  // and "copy" after it, although the script names "copy" first.
  const Case cases[] = {
      {R"({"keyframes":{"mode":true,"frame":30}})", true,
       [](Owner, Owner) {
         return std::vector<K>{K::GoTo{30}, K::SetMode{true}};
       },
       "TSR_SCRIPT 1 ok keyframes \u00b7 2 commands"},
      {R"({"keyframes":{"command":["copy","start"],"select":{"lane":"x","frames":[0,30]}}})", true,
       [&](Owner, Owner e) {
         return std::vector<K>{K::Start{}, K::SelectKeys{{KeySel{e, x, 0}, KeySel{e, x, 30}}},
                               K::SelectLane{Lane{e, x}}, K::Copy{}};
       },
       "TSR_SCRIPT 1 ok keyframes \u00b7 2 commands"},
      {R"({"keyframes":{"command":"ask:base"}})", false,
       [](Owner, Owner) {
         return std::vector<K>{K::Ask{tessarine::keyframes::commands::AskChoice::EditBase}};
       },
       "TSR_SCRIPT 1 ok keyframes \u00b7 1 commands"},
      {R"({"keyframes":{}})", false, [](Owner, Owner) { return std::vector<K>{}; },
       "TSR_SCRIPT 1 ok keyframes \u00b7 0 commands"},
      // The slide's keys need no element; a lane that reads as an address is
      // that address, not a property of that name.
      {R"({"keyframes":{"select":{"owner":"slide","lane":"d:opacity","frames":[5]}}})", false,
       [](Owner s, Owner) {
         const auto project = Address::project("opacity");
         return std::vector<K>{K::SelectKeys{{KeySel{s, project, 5}}},
                               K::SelectLane{Lane{s, project}}};
       },
       "TSR_SCRIPT 1 ok keyframes \u00b7 0 commands"},
      // An empty frame list clears the selection and still chooses the lane.
      {R"({"keyframes":{"select":{"owner":"deck","lane":"p:y","frames":[]}}})", true,
       [](Owner, Owner e) {
         const auto y = Address::property("y");
         return std::vector<K>{K::SelectKeys{}, K::SelectLane{Lane{e, y}}};
       },
       "TSR_SCRIPT 1 ok keyframes \u00b7 0 commands"},
      // A failed step writes nothing of its own dock commands either.
      {R"({"keyframes":{"mode":true,"command":"delete","select":{"lane":"x","frames":[0]}}})",
       false, [](Owner, Owner) { return std::vector<K>{}; },
       R"(TSR_SCRIPT 1 FAIL {"keyframes":{"command":"delete","mode":true,"select":{"frames":[0],"lane":"x"}}}: )"
       "no element is selected (move the caret first)"},
  };
  for (const auto& c : cases) {
    const auto run = run_keyframe_steps("[" + c.step + "]", c.element_selected);
    ASSERT_FALSE(run.lines.empty()) << c.step;
    EXPECT_EQ(run.lines[0], c.line) << c.step;
    EXPECT_EQ(run.commands, c.want(run.slide, run.element)) << c.step;
    ASSERT_TRUE(run.exit) << c.step;
    // The exit code follows from the expected line: a first step that is not "ok" has to make the
    // run end with 1.
    EXPECT_EQ(run.exit->code, c.line.starts_with("TSR_SCRIPT 1 ok") ? 0 : 1) << c.step;
  }
}

TEST(KeyframeSteps, SelectingKeysNeedsAnOpenDocument) {
  struct Fixture : Runner {
    using Runner::app;
    using Runner::run;
    using Runner::start;
    void TestBody() override {}
  } f;
  // The second step moves the playhead to a frame and needs no document, so it has to succeed
  // right after the selection has failed for want of one.
  f.start(R"([{"keyframes":{"select":{"lane":"x","frames":[0]}}},{"keyframes":{"frame":3}}])");
  // The command type is registered here, since this test does without run_keyframe_steps, which
  // otherwise does it.
  f.app.add_message<tessarine::keyframes::commands::KeyframeCommand>();
  const auto lines = lines_of(f.run());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(": no document is open")) << lines[0];
  EXPECT_EQ(lines[1], "TSR_SCRIPT 2 ok keyframes \u00b7 1 commands");
}

}  // namespace
