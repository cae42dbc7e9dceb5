// The window's frame driven by step scripts: the program itself under Xvfb
// at 1280 × 800 on the demo deck, its dump lines, the appearance step, the
// window-width rule and the dividers dragged. (Two click steps land further
// apart than the double-click interval when frames are drawn on a software
// GPU, so the double click that restores a divider is tested in the world
// tests.)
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

struct Result {
  std::vector<std::string> lines;
  int code = -1;
};

class ShellScript : public program_test::ProgramDisplay {
 protected:
  Result run(const std::string& script, const std::string& name) {
    out = std::filesystem::path(::testing::TempDir()) / "tsr-shell-script" / name;
    std::filesystem::remove_all(out);
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script +
                                "' 2>/dev/null";
    const auto result = run_program(command);
    return {result.lines, result.code};
  }
  std::string file(const std::string& name) {
    std::ifstream in(out / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path out;
};

TEST_F(ShellScript, TheDumpReadsTheChromeAndTheAppearanceStepDarkensTheFrame) {
  const auto r = run(
      R"js([{"expect_dump":"appearance Light · navigator open (176px) · inspectors open (preview split 52%)"},)js"
      R"js({"expect_dump":"panes editor split 50% · preview shown · layers closed · status bar hidden · notes bar shown · inspector expanded · builds timeline hidden"},)js"
      R"js("shot",{"appearance":"dark"},{"expect_dump":"appearance Dark"},"shot"])js",
      "appearance");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  ASSERT_GE(r.lines.size(), 6u) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[3], "TSR_SCRIPT 4 ok appearance Dark");
  struct Shot {
    const char* file;
    std::array<int, 4> navigator;
  };
  for (const Shot s :
       {Shot{"step-03.png", {247, 247, 248, 255}}, Shot{"step-06.png", {30, 30, 33, 255}}}) {
    const auto image = window::load_png(out / s.file);
    ASSERT_TRUE(image) << s.file << ": " << image.error();
    ASSERT_EQ(image->width, 1280u);
    const auto column = test_support::region(
        test_support::Picture{image->width, image->height, image->rgba}, 8, 720, 168, 762);
    EXPECT_TRUE(column.all_near(s.navigator, 2)) << s.file << ": " << column.describe();
  }
}

TEST_F(ShellScript, TheNavigatorFollowsTheWidthAndTheDividersFollowThePointer) {
  const auto r = run(
      R"js([{"window":[1000,700]},{"expect_dump":"navigator closed"},{"window":[1280,800]},)js"
      R"js({"expect_dump":"navigator open (176px)"},)js"
      R"js({"mouse_drag":{"from":"tip:Resize slides sidebar","by":[100,0]}},{"expect_dump":"(276px)"},)js"
      R"js({"mouse_drag":{"from":"tip:Resize slides sidebar","by":[-100,0]}},{"expect_dump":"(176px)"},)js"
      R"js({"mouse_drag":{"from":"tip:Resize preview and editor","by":[0,-100]}},"dump"])js",
      "dividers");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const std::string dump = file("step-10.txt");
  const auto at = dump.find("(preview split ");
  ASSERT_NE(at, std::string::npos) << dump.substr(0, 2000);
  const int split = std::stoi(dump.substr(at + 15, 3));
  EXPECT_NEAR(split, 38, 1) << dump.substr(at, 40);
}

}  // namespace

namespace {

// Action steps and key steps reach the dispatcher: the status bar shows
// the save state, the navigator closes by its shortcut, and a presentation
// command starts presenting.
TEST_F(ShellScript, ActionAndKeyStepsReachTheDispatcher) {
  const auto r = run(
      R"js(["shot",{"expect_dump":"status bar hidden"},{"action":"toggle-status-bar"},)js"
      R"js({"expect_dump":"status bar shown"},{"expect":"Saved"},"shot",)js"
      R"js({"key":"ctrl+alt+1"},{"expect_dump":"navigator closed"},)js"
      R"js({"action":"present"},)js"
      R"js({"expect_dump":"status \"Presenting: Space or click for the next build"},)js"
      R"js({"expect_dump":"presenting yes"}])js",
      "actions");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  ASSERT_EQ(r.lines.size(), 12u) << ::testing::PrintToString(r.lines);
  // The bottom strip left of the bar's hint is the editor's before, the
  // bar's after.
  std::vector<test_support::RegionStats> strips;
  for (const char* name : {"step-01.png", "step-06.png"}) {
    const auto image = window::load_png(out / name);
    ASSERT_TRUE(image) << name << ": " << image.error();
    ASSERT_EQ(image->height, 800u);
    strips.push_back(test_support::region(test_support::Picture{image->width, image->height, image->rgba}, 320,
                                          800 - 18, 470, 800 - 4));
  }
  EXPECT_TRUE(strips[0].all_near({255, 255, 255, 255}, 3)) << "the editor before: " << strips[0].describe();
  EXPECT_TRUE(strips[1].all_near({247, 247, 248, 255}, 3)) << "the bar after: " << strips[1].describe();
}

// A new slide by its shortcut, taken back by one undo step.
TEST_F(ShellScript, NewSlideByShortcutAndOneUndo) {
  const auto r = run(
      R"js([{"action":"toggle-status-bar"},{"expect_dump":"slide 1/7"},{"key":"ctrl+shift+n"},{"expect_dump":"slide 2/8"},)js"
      // The redo brings back the selection the step was made with.
      R"js({"action":"undo"},{"expect_dump":"slide 1/7"},{"action":"redo"},{"expect_dump":"slide 1/8"},)js"
      R"js({"action":"next-slide"},{"expect_dump":"slide 2/8"},)js"
      R"js({"action":"duplicate-slide"},{"expect":"Duplicated slide 2"},{"expect_dump":"slide 3/9"},)js"
      R"js({"action":"delete-slide"},{"expect":"Deleted slide 3"},{"expect_dump":"/8"},)js"
      R"js({"action":"next-slide"},{"expect_dump":"slide 4/8"},{"action":"prev-slide"},{"action":"prev-slide"},)js"
      R"js({"expect_dump":"slide 2/8"}])js",
      "new-slide");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines.size(), 22u) << ::testing::PrintToString(r.lines);
}

// Inserting a table, growing it and skipping a slide by action steps, each
// with its sentence; one undo takes the column back.
TEST_F(ShellScript, EditActionsReportOneSentenceEach) {
  const auto r = run(
      R"js([{"action":"toggle-status-bar"},{"action":"insert:table"},{"expect":"Inserted Table"},)js"
      R"js({"action":"grid:add-column"},{"expect":"Added a column"},{"action":"undo"},)js"
      R"js({"action":"skip-slide"},{"expect":"Slide 1 is skipped when presenting"},)js"
      R"js({"action":"skip-slide"},{"expect":"Slide 1 is presented again"}])js",
      "edit-actions");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
}

}  // namespace
