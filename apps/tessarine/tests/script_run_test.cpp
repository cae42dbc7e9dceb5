// Scripted runs of the program itself under Xvfb at 1280 × 800: the result
// lines, exit codes, quits, and the shots and dumps written to the output
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "program_display.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

// The default code -1 lies outside the 0 to 255 of a normal exit, so a Result nobody filled in
// cannot pass for a script's success or failure.
struct Result {
  std::vector<std::string> lines;  // standard output
  int code = -1;
};

// One run() starts the built program through a shell and waits for its lines and exit code; `out`
// then names the output folder of that latest run. The tests compare the printed lines first and
// open files under `out` afterwards.
class ScriptRun : public program_test::ProgramDisplay {
 protected:

  // The script in single quotes for the shell; the scripts here hold none.
  // With `default_out` the run writes where it does without "--out": under
  // the working directory, here the test's folder.
  Result run(const std::string& script, const std::string& name, bool default_out = false) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "tsr-script-run" / name;
    // Clearing the folder first means that a shot or dump left by an earlier run cannot satisfy a
    // test whose program wrote nothing. Two runs whose files are both wanted need different names.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The default path is relative to the folder the shell enters, not to the test process, so it
    // serves for comparing the printed path and not for opening files.
    out = default_out ? std::filesystem::path("target/tsr-script/inline") : folder;
    // The `cd` puts the default output folder inside the test's own, so the program's path must
    // still resolve after it. The window size is the 1280 × 800 that the shot and dump tests
    // expect. Standard error is dropped so that it cannot add to the lines counted.
    const std::string command = "cd '" + folder.string() + "' && " +
                                std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 " +
                                (default_out ? "" : "--out '" + out.string() + "' ") +
                                "--script '" + script + "' 2>/dev/null";
    const auto result = run_program(command);
    return {result.lines, result.code};
  }

  std::filesystem::path out;
};

TEST_F(ScriptRun, AWaitEndsOnFrameTwentyThreeAndAnEmptyScriptOnTwenty) {
  // Steps begin on frame 20, so a wait of 3 frames ends on 23. Without steps the run is over on
  // frame 20 itself.
  auto wait = run(R"([{"wait":3}])", "wait", true);
  ASSERT_EQ(wait.lines.size(), 2u) << ::testing::PrintToString(wait.lines);
  EXPECT_EQ(wait.lines[0], "TSR_SCRIPT 1 ok waited 3 frames");
  EXPECT_EQ(
      wait.lines[1],
      "TSR_SCRIPT_RESULT pass (1 steps, 0 failed, 23 frames) output in target/tsr-script/inline");
  EXPECT_EQ(wait.code, 0);

  // This second run replaces `out`, so the path compared below is the folder of the empty script.
  auto empty = run("[]", "empty");
  ASSERT_EQ(empty.lines.size(), 1u) << ::testing::PrintToString(empty.lines);
  EXPECT_EQ(empty.lines[0],
            "TSR_SCRIPT_RESULT pass (0 steps, 0 failed, 20 frames) output in " + out.string());
  EXPECT_EQ(empty.code, 0);
}

TEST_F(ScriptRun, AShotIsTheWindowsPictureAtItsSize) {
  auto shot = run(R"(["shot"])", "shot");
  ASSERT_EQ(shot.lines.size(), 2u) << ::testing::PrintToString(shot.lines);
  EXPECT_EQ(shot.lines[0], "TSR_SCRIPT 1 ok shot " + (out / "step-01.png").string());
  EXPECT_EQ(shot.code, 0);
  const auto image = window::load_png(out / "step-01.png");
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 1280u);
  EXPECT_EQ(image->height, 800u);
  // A drawn frame: opaque, and the light page colour where no control sits
  // (the toolbar between the preview toggle and the title).
  const test_support::Picture picture{image->width, image->height, image->rgba};
  // The mean of the alpha channel over 1,024,000 pixels: above 254.5, no more than about 2,000 of
  // them could be fully transparent.
  const auto whole = test_support::region(picture, 0, 0, 1280, 800);
  EXPECT_GT(whole.mean[3], 254.5) << whole.describe();
  const auto empty = test_support::region(picture, 310, 4, 500, 46);
  EXPECT_TRUE(empty.all_near({247, 247, 248, 255}, 12)) << empty.describe();
}

TEST_F(ScriptRun, WindowShotsNameTheirWindowByNumberOrTitle) {
  // The third step names a window that does not exist. Its failure sets the exit code to 1, yet
  // the two shots before it must still be on disk at full size.
  auto shots = run(
      R"([{"shot":{"name":"front","window":"#1","as_shown":true}},)"
      R"({"shot":{"name":"titled","window":"untitled - tessarine"}},{"shot":{"name":"x","window":"Nope"}}])",
      "window-shots");
  // Three step lines, the result line, and the failure repeated after it.
  ASSERT_EQ(shots.lines.size(), 5u) << ::testing::PrintToString(shots.lines);
  EXPECT_EQ(shots.lines[0],
            "TSR_SCRIPT 1 ok shot of window #1 as shown " + (out / "front.png").string());
  EXPECT_EQ(shots.lines[1],
            "TSR_SCRIPT 2 ok shot of window untitled - tessarine " + (out / "titled.png").string());
  EXPECT_EQ(shots.lines[2],
            R"(TSR_SCRIPT 3 FAIL {"shot":{"name":"x","window":"Nope"}}: no window "Nope")");
  EXPECT_EQ(shots.code, 1);
  for (const char* name : {"front.png", "titled.png"}) {
    const auto image = window::load_png(out / name);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image->width, 1280u) << name;
    EXPECT_EQ(image->height, 800u) << name;
  }
}

TEST_F(ScriptRun, ADumpOpensWithItsHeaderAndTheWindowLines) {
  auto dump = run(R"(["dump"])", "dump");
  EXPECT_EQ(dump.code, 0) << ::testing::PrintToString(dump.lines);
  // A dump that was not written leaves the stream empty, so the check of the header below fails
  // rather than the read.
  std::ifstream file(out / "step-01.txt");
  std::stringstream text;
  text << file.rdbuf();
  const std::string report = text.str();
  EXPECT_TRUE(report.starts_with("# Tessarine dump \"step-01\" (frame 20)\n"))
      << report.substr(0, 200);
  // The leading newline ties each text to the start of a line. The slide and block counts belong
  // to the document the program shows when no file is named, so a change to that document changes
  // them too.
  for (const std::string_view want :
       {"\nwindow 1280x800 @1x\n", "\nwindows 1: #1", "\nslide 1/7 \"Tessarine, drawn by tsr_ecs\"",
        "\n## blocks (26; > is the caret's)\n", "\n## ui (rect = x,y wxh in logical px)\n"}) {
    EXPECT_NE(report.find(want), std::string::npos) << want << " in\n" << report;
  }
}

TEST_F(ScriptRun, TypingAtACaretShowsInTheDump) {
  // "Two columns" is 11 characters long, so offset 11 is its end; the "!" lands there and moves
  // the caret to 12.
  auto typed = run(R"([{"cursor":{"block":"Two columns","offset":11}},{"type":"!"},)"
                   R"({"expect_dump":"\"Two columns!\" > caret 12"}])",
                   "typed");
  ASSERT_EQ(typed.lines.size(), 4u) << ::testing::PrintToString(typed.lines);
  EXPECT_TRUE(typed.lines[0].starts_with("TSR_SCRIPT 1 ok caret in block ")) << typed.lines[0];
  EXPECT_EQ(typed.lines[1], "TSR_SCRIPT 2 ok typed 1 chars");
  // The result line quotes the wanted text again, so the quotes inside it come out escaped once
  // more.
  EXPECT_EQ(typed.lines[2], "TSR_SCRIPT 3 ok dump contains \"\\\"Two columns!\\\" > caret 12\"");
  EXPECT_TRUE(typed.lines[3].starts_with("TSR_SCRIPT_RESULT pass (3 steps, 0 failed, "))
      << typed.lines[3];
  EXPECT_EQ(typed.code, 0);
}

TEST_F(ScriptRun, AnExpectationThatFailsIsBookedOnce) {
  auto nope = run(R"([{"expect":"Nope"}])", "nope");
  ASSERT_EQ(nope.lines.size(), 3u) << ::testing::PrintToString(nope.lines);
  EXPECT_EQ(nope.lines[0],
            R"(TSR_SCRIPT 1 FAIL {"expect":"Nope"}: no visible node matches "Nope")");
  // The prefix stops before the frame count, which leaves open how long the step looked for the
  // node.
  EXPECT_TRUE(nope.lines[1].starts_with("TSR_SCRIPT_RESULT fail (1 steps, 1 failed, "))
      << nope.lines[1];
  EXPECT_EQ(nope.lines[2],
            R"(TSR_SCRIPT_FAILED step 1 {"expect":"Nope"}: no visible node matches "Nope")");
  EXPECT_EQ(nope.code, 1);
}

TEST_F(ScriptRun, ClosingTheWindowQuitsWhereTheScriptExpectsIt) {
  // Step 1 prints no line: the quit comes before its result is booked, and "expect_quit" then
  // accounts for the quit as step 2.
  auto expected = run(R"([{"close_window":"main"},"expect_quit"])", "quit");
  ASSERT_EQ(expected.lines.size(), 2u) << ::testing::PrintToString(expected.lines);
  EXPECT_EQ(expected.lines[0], "TSR_SCRIPT 2 ok the app quit");
  EXPECT_NE(expected.lines[1].find(", the app quit) output in "), std::string::npos)
      << expected.lines[1];
  EXPECT_TRUE(expected.lines[1].starts_with("TSR_SCRIPT_RESULT pass (2 steps, 0 failed, "))
      << expected.lines[1];
  EXPECT_EQ(expected.code, 0);

  // The same quit without "expect_quit" is a failure. It is charged to step 1, which was still
  // running, and the range 1–3 counts that step among those that did not finish.
  auto early = run(R"([{"close_window":"main"},{"wait":5},{"wait":1}])", "early");
  ASSERT_EQ(early.lines.size(), 3u) << ::testing::PrintToString(early.lines);
  const std::string sentence =
      "the app quit during step 1 {\"close_window\":\"main\"}; steps 1\u20133 did not run (end the "
      "script with "
      "\"expect_quit\" where it should quit)";
  EXPECT_EQ(early.lines[0], "TSR_SCRIPT 1 FAIL " + sentence);
  EXPECT_TRUE(early.lines[1].starts_with("TSR_SCRIPT_RESULT fail (3 steps, 1 failed, "))
      << early.lines[1];
  EXPECT_EQ(early.lines[2], "TSR_SCRIPT_FAILED " + sentence);
  EXPECT_EQ(early.code, 1);
}

}  // namespace
