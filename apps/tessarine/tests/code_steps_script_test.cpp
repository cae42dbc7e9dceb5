// Code steps driven by step scripts: the program itself under Xvfb at
// 1280 × 800 on the demo deck's code slide, its dump lines and shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class CodeStepsScript : public program_test::ScriptedProgram {};

// A step, a highlight on "main" that the slide draws and undo takes back,
// step-editing mode with its gutter line, and Next Step wrapping round.
TEST_F(CodeStepsScript, AStepAHighlightOnMainAndStepEditing) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"cursor":{"block":"fn main","offset":3}},{"wait":3},)js"
      R"js({"action":"code-step:add"},{"wait":3},)js"
      R"js({"expect_dump":"status \"Added step 1 · it shows the code of step 0\""},)js"
      R"js({"expect_dump":"code steps 1 · showing 1/1 · "},"shot",)js"
      R"js({"code_select":"main"},{"action":"code-mark:highlight"},{"wait":3},)js"
      R"js({"expect_dump":"status \"Highlight on “main” from step 1\""},)js"
      R"js({"expect_dump":" highlight \"main\" · style box · steps 1–1"},"shot",)js"
      R"js({"action":"undo"},{"wait":3},{"expect_dump":" · marks 0 · versions 0"},"shot",)js"
      R"js({"action":"code-edit"},{"wait":3},)js"
      R"js({"expect_dump":"status \"Editing Step 1 of 1 · "},{"expect_dump":" · Done or esc to leave\""},)js"
      R"js({"expect_dump":" · step 1 · editor shows the final code, marked for version "},)js"
      R"js({"expect_dump":"code gutter L1 "},"shot",{"expect":"Source Code"},)js"
      R"js({"action":"code-done"},{"wait":3},{"expect_not":"Source Code"},{"dump":"done"},)js"
      R"js({"action":"code-step-next"},{"wait":3},{"expect_dump":"status \"Before step 1 · "}])js");
  expect_passed(r);
  // Done closes the Code Animations sheet that Edit opened, which ends
  // step editing.
  EXPECT_EQ(read("done.txt").find("code step editing"), std::string::npos) << read("done.txt");
  bool selected = false;
  for (const auto& line : r.lines) selected = selected || line.find("ok selected 4 bytes of code in block ") != std::string::npos;
  EXPECT_TRUE(selected) << ::testing::PrintToString(r.lines);
  // The word "main" on the slide (its token centre 261,249 of 1920 × 1080,
  // the slide drawn at 231,101 and 441 px wide): plain before, under the
  // highlight's backing after, plain again after the undo.
  const auto before = shot_region(folder / "step-07.png", 284, 154, 299, 162);
  const auto marked = shot_region(folder / "step-13.png", 284, 154, 299, 162);
  const auto undone = shot_region(folder / "step-17.png", 284, 154, 299, 162);
  EXPECT_GT(std::abs(marked.luminance() - before.luminance()), 8) << before.describe() << " / " << marked.describe();
  EXPECT_NEAR(undone.luminance(), before.luminance(), 3) << undone.describe();
}

// An arrow from "main" waits for its destination; a click on "run" on the
// stage sets it, and Escape lets a second one keep what it had.
TEST_F(CodeStepsScript, AStageClickSetsWhereAWaitingArrowPoints) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"cursor":{"block":"fn main","offset":3}},{"wait":3},)js"
      R"js({"code_select":"main"},{"action":"code-mark:arrow"},{"wait":3},)js"
      R"js({"expect_dump":"status \"Arrow from “main”. Select where it points, then choose Arrow To Here (Ctrl+Alt+A).\""},)js"
      R"js({"expect_dump":" waits for its destination"},)js"
      R"js({"expect_dump":"code tokens \"fn\"@240,249 \"main\"@312,249 "},)js"
      R"js({"stage_click":[411,357]},{"wait":3},)js"
      R"js({"expect_dump":"status \"The arrow points to “run”\""},)js"
      R"js({"expect_dump":" arrow \"main\" · style elbow · steps 0–0 · to \"run\""},)js"
      R"js({"code_select":"App"},{"action":"code-connect"},{"wait":3},{"expect_dump":" waits for its destination"},)js"
      R"js({"key":"escape"},{"wait":3},{"expect_dump":"status \"The arrow keeps its destination.\""}])js");
  expect_passed(r);
}

}  // namespace
