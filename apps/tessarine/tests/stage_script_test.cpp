// The stage as a user meets it in the program's window under Xvfb, driven
// by the stage steps of a script on the demo deck: dragging the selected
// element moves it and one Undo puts it back, Ctrl+Z and Ctrl+Shift+Z step
// a drag, a resize or an align back and forth whether the stage or the
// editor has the keyboard, Edit > Undo and Redo of a stage edit say so in
// the status bar, Ctrl+3 turns on no mode while its sheet is not
// built, a handle grab resizes, a click gives the stage the keyboard and a
// double click the editor, right clicks
// open the element and stage menus, a guide pulled from the top ruler is
// added and dragged back removed, and a stage point that is not shown fails
// the step with its sentence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "test_support/paths.hpp"

namespace {

class StageScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }

  // The selected element's frame in a dump: centre x, y and width, height.
  struct Frame {
    float x = 0, y = 0, width = 0, height = 0;
  };
  std::optional<Frame> frame(const std::string& dump) {
    const std::string key = "element frame centre ";
    const auto at = dump.find(key);
    if (at == std::string::npos) return std::nullopt;
    Frame f;
    if (std::sscanf(dump.c_str() + at + key.size(), "%f,%f size %fx%f", &f.x, &f.y, &f.width,
                    &f.height) != 4)
      return std::nullopt;
    return f;
  }


};

TEST_F(StageScript, DraggingTheSelectedElementMovesItAndUndoPutsItBack) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"action":"snap"},{"wait":3},"dump",)"
      R"({"stage_drag":{"by":[100,0]}},{"wait":3},"dump",)"
      R"({"action":"undo"},{"wait":3},"dump"])");
  EXPECT_NE(read("step-04.txt").find("status \"Snapping off\""), std::string::npos) << read("step-04.txt");
  expect_passed(result);
  const auto before = frame(read("step-04.txt"));
  const auto moved = frame(read("step-07.txt"));
  const auto undone = frame(read("step-10.txt"));
  ASSERT_TRUE(before && moved && undone) << read("step-04.txt");
  EXPECT_NEAR(moved->x, before->x + 100, 1);
  EXPECT_NEAR(moved->y, before->y, 1);
  EXPECT_NEAR(undone->x, before->x, 1);
  EXPECT_NEAR(undone->y, before->y, 1);
  bool noted = false;
  for (const auto& line : result.lines)
    noted = noted || line.find("ok stage drag ") != std::string::npos;
  EXPECT_TRUE(noted) << ::testing::PrintToString(result.lines);
}

TEST_F(StageScript, CtrlZAndCtrlShiftZUndoAndRedoAStageEditFromTheStageOrTheEditor) {
  if (stopped()) return;
  struct Edit {
    const char* name;
    const char* step;
  };
  const Edit edits[] = {
      {"a drag", R"({"stage_drag":{"by":[100,0]}})"},
      {"a resize", R"({"stage_drag":{"from":"handle:right","by":[60,0]}})"},
      {"Arrange > Align > Top", R"({"action":"align-elements:top"})"},
  };
  struct Focus {
    const char* name;
    const char* step;  // hands the keyboard over
    const char* owner;
  };
  const Focus focuses[] = {
      {"the stage", R"({"stage_click":"element"})", "keyboard the stage\n"},
      {"the editor", R"({"mouse_click":{"text":"Tessarine, drawn by tsr_ecs","nth":1}})",
       "keyboard the editor\n"},
  };
  const auto same = [](const Frame& a, const Frame& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
           std::abs(a.height - b.height) <= 1;
  };
  for (const Edit& e : edits) {
    for (const Focus& f : focuses) {
      const std::string name = std::string(e.name) + ", " + f.name + " has the keys";
      const auto result = run(
          std::string(R"([{"cursor":{"block":"Tessarine","offset":0}},{"action":"snap"},{"wait":3},"dump",)") +
          e.step + R"(,{"wait":3},"dump",)" + f.step +
          R"(,{"wait":2},"dump",{"key":"ctrl+z"},{"wait":3},"dump",)"
          R"({"key":"ctrl+shift+z"},{"wait":3},"dump"])");
      expect_passed(result);
      EXPECT_NE(read("step-10.txt").find(f.owner), std::string::npos)
          << name << ::testing::PrintToString(result.lines);
      const auto before = frame(read("step-04.txt"));
      const auto edited = frame(read("step-07.txt"));
      const auto undone = frame(read("step-13.txt"));
      const auto redone = frame(read("step-16.txt"));
      ASSERT_TRUE(before && edited && undone && redone) << name << read("step-13.txt");
      EXPECT_FALSE(same(*edited, *before)) << name << ": the edit changed the frame";
      EXPECT_TRUE(same(*undone, *before)) << name << ": Ctrl+Z puts it back, at " << undone->x << ","
                                          << undone->y << " " << undone->width << "x" << undone->height;
      EXPECT_TRUE(same(*redone, *edited)) << name << ": Ctrl+Shift+Z makes it again, at " << redone->x
                                          << "," << redone->y << " " << redone->width << "x" << redone->height;
    }
  }
}

TEST_F(StageScript, EditUndoAndRedoOfAStageEditStepTheDocumentsHistoryQuietly) {
  if (stopped()) return;
  struct Edit {
    const char* name;
    const char* step;
  };
  const Edit edits[] = {
      {"a drag", R"({"stage_drag":{"by":[100,0]}})"},
      {"a resize", R"({"stage_drag":{"from":"handle:right","by":[60,0]}})"},
  };
  // The 24-pixel strip at the bottom of the 1280 x 800 window: without a
  // message its middle holds the editor's hint ("Select text to format …",
  // from x 484). The document's history takes the step back and forth
  // without a message, so the hint stays.
  const auto ink = [&](const std::filesystem::path& shot, int x0, int x1) {
    const auto strip = shot_region(shot, x0, 779, x1, 797);
    return strip.max[0] - strip.min[0];
  };
  for (const Edit& e : edits) {
    const auto result = run(std::string(R"([{"action":"toggle-status-bar"},{"cursor":{"block":"Tessarine","offset":0}},)") +
                            e.step + R"(,{"wait":3},{"shot":"edited"},{"dump":"edited"},)"
                                     R"({"menu":"Edit > Undo"},{"wait":3},{"shot":"undone"},{"dump":"undone"},)"
                                     R"({"menu":"Edit > Redo"},{"wait":3},{"shot":"redone"},{"dump":"redone"}])");
    expect_passed(result);
    const std::string edited = read("edited.txt");
    ASSERT_NE(edited.find("status bar shown"), std::string::npos) << e.name << "\n" << edited;
    EXPECT_EQ(edited.find("\nstatus \""), std::string::npos) << e.name << ": no status before the undo\n" << edited;
    EXPECT_NE(edited.find("\nundo crdt · can undo 1 · can redo 0"), std::string::npos) << e.name << "\n" << edited;
    const std::string undone = read("undone.txt");
    EXPECT_NE(undone.find("\nundo crdt · can undo 0 · can redo 1"), std::string::npos) << e.name << "\n" << undone;
    EXPECT_EQ(undone.find("\nstatus \""), std::string::npos) << e.name << "\n" << undone;
    const std::string redone = read("redone.txt");
    EXPECT_NE(redone.find("\nundo crdt · can undo 1 · can redo 0"), std::string::npos) << e.name << "\n" << redone;
    EXPECT_EQ(redone.find("\nstatus \""), std::string::npos) << e.name << "\n" << redone;
    for (const char* shot : {"edited.png", "undone.png", "redone.png"})
      EXPECT_GT(ink(folder / shot, 440, 580), 80) << e.name << ", " << shot << ": the hint";
  }
}

TEST_F(StageScript, CtrlThreeOpensProjectSettingsWhichHoldsNewSlideBack) {
  if (stopped()) return;
  const auto result = run(
      R"([{"key":"ctrl+3"},{"wait":3},"dump",{"action":"new-slide"},{"wait":3},"dump",)"
      R"({"key":"ctrl+3"},{"wait":3},{"action":"new-slide"},{"wait":3},"dump"])");
  expect_passed(result);
  const std::string first = read("step-03.txt");
  const std::string held = read("step-06.txt");
  const std::string after = read("step-11.txt");
  // "slide 1/7": the deck's slide count after the slash, on the line of the
  // current slide (other lines start with "slide" too).
  const auto count = [](const std::string& dump) -> int {
    std::smatch m;
    static const std::regex line(R"(\nslide \d+/(\d+) )");
    return std::regex_search(dump, m, line) ? std::stoi(m[1].str()) : -1;
  };
  ASSERT_GT(count(first), 0) << first;
  EXPECT_NE(first.find("\nproject settings open on Theme"), std::string::npos) << first;
  EXPECT_EQ(count(held), count(first)) << "New Slide waits while the sheet is open\n" << held;
  EXPECT_NE(after.find("\nproject settings closed"), std::string::npos) << after;
  EXPECT_EQ(count(after), count(first) + 1) << after;
  const auto item = first.find("Project Settings\u2026  Ctrl+3");
  ASSERT_NE(item, std::string::npos) << first;
  const std::string line = first.substr(item, first.find('\n', item) - item);
  EXPECT_FALSE(line.ends_with("disabled")) << line;
  EXPECT_NE(line.find("[x]"), std::string::npos) << "checked while open: " << line;
}

TEST_F(StageScript, ARightHandleGrabWidensTheElement) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"action":"snap"},{"wait":3},"dump",)"
      R"({"stage_drag":{"from":"handle:right","by":[60,0]}},{"wait":3},"dump"])");
  expect_passed(result);
  const auto before = frame(read("step-04.txt"));
  const auto wide = frame(read("step-07.txt"));
  ASSERT_TRUE(before && wide) << read("step-04.txt");
  // The left edge stays; the right one follows the pointer.
  EXPECT_NEAR(wide->width, before->width + 60, 2);
  EXPECT_NEAR(wide->x - wide->width / 2, before->x - before->width / 2, 2);
}

TEST_F(StageScript, AClickTakesTheKeyboardAndADoubleClickHandsItToTheEditor) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"stage_click":"element"},)"
      R"({"expect_dump":"keyboard the stage"},{"stage_hover":[1900,1060]},)"
      R"({"stage_double_click":"element"},{"expect_dump":"keyboard the stage text editor"}])");
  expect_passed(result);
  const std::vector<std::string> notes = {"ok stage click at ", "ok stage pointer at ",
                                          "ok stage double click at "};
  for (const auto& note : notes) {
    bool seen = false;
    for (const auto& line : result.lines) seen = seen || line.find(note) != std::string::npos;
    EXPECT_TRUE(seen) << note << ::testing::PrintToString(result.lines);
  }
}

TEST_F(StageScript, RightClicksOpenTheElementMenuOrTheStageMenu) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"stage_right_click":"element"},)"
      R"({"expect":"Element Inspector"},{"expect_not":"Preview Transition"},{"key":"escape"},)"
      R"({"stage_right_click":[1900,20]},{"expect":"Actual Size"},{"expect":"Preview Transition"},{"expect_not":"Element Inspector"},)"
      R"({"key":"escape"}])");
  expect_passed(result);
}

TEST_F(StageScript, AGuidePulledFromTheTopRulerIsAddedAndDraggedBackRemoved) {
  if (stopped()) return;
  const auto result = run(
      R"(["shot",{"action":"rulers"},{"wait":3},)"
      R"({"expect_dump":"rulers on \u00b7 guides shown \u00b7 vertical [] \u00b7 horizontal [] \u00b7 snap on"},)"
      R"({"stage_drag":{"from":"ruler:top","to":[960,539.6]}},)"
      R"({"expect_dump":"status \"Added a horizontal guide at 540\""},{"expect_dump":"horizontal [540]"},)"
      R"("shot",{"stage_drag":{"from":[60,540],"to":"ruler:top"}},)"
      R"({"expect_dump":"status \"Removed the guide\""},{"expect_dump":"horizontal [] \u00b7 snap on"}])");
  expect_passed(result);
  // Along the preview's top edge: no ticks before, the ruler's light
  // band with dark ticks once the rulers are on.
  const auto before = test_support::region(load_shot(folder / "step-01.png"), 260, 60, 700, 68);
  const auto after = test_support::region(load_shot(folder / "step-08.png"), 260, 60, 700, 68);
  EXPECT_GT(before.min[0], 200) << "no ticks: " << before.describe();
  EXPECT_GT(after.max[0], 230) << after.describe();
  EXPECT_LT(after.min[0], 170) << "the ticks: " << after.describe();
}

TEST_F(StageScript, AStagePointThatIsNotShownFails) {
  if (stopped()) return;
  const auto result = run(R"([{"stage_click":"ruler:left"}])");
  EXPECT_EQ(result.code, 1) << ::testing::PrintToString(result.lines);
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines.back(),
            R"(TSR_SCRIPT_FAILED step 1 {"stage_click":"ruler:left"}: no element selected, or the stage is not shown)")
      << ::testing::PrintToString(result.lines);
}

}  // namespace
