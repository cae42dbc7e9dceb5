// The Code Animations sheet driven by step scripts: the program itself under
// Xvfb at 1280 × 800 on the demo deck's code slide, with the caret in
// "fn main". Its texts and button states come from the dumps, what moved
// where from the shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class CodeAnimationsScript : public program_test::ScriptedProgram {
 protected:
  // The line of the ui node right before the text `label` (a button's own
  // line comes before its text's).
  static std::string owner_line(const std::string& dump, const std::string& label) {
    const auto at = dump.find("\"" + label + "\"");
    if (at == std::string::npos) return {};
    const auto line_start = dump.rfind('\n', at);
    if (line_start == std::string::npos || line_start == 0) return {};
    const auto previous = dump.rfind('\n', line_start - 1);
    return dump.substr(previous + 1, line_start - previous - 1);
  }
  // The stage's zoom label ("33 %"), empty when the dump has none shown.
  static std::string zoom_label(const std::string& dump) {
    std::smatch m;
    static const std::regex label(R"re(\n *Lbl \[[^\]]*\] "([0-9]+ %)")re");
    return std::regex_search(dump, m, label) ? m[1].str() : std::string();
  }
  // The sheet's status text line.
  static std::string feedback_line(const std::string& dump) { return program_test::line_of(dump, "      Feedback"); }
};

const std::string kOpen = R"js([{"cursor":{"block":"fn main","offset":3}},{"wait":3},)js";

// Opening shows the sheet with the block's editor, the preview and the code
// sections; a step enables the preview buttons and brings the strip; Escape
// closes a menu first, then cancels a waiting arrow, then the sheet, which
// puts the editor, the preview and the stage's zoom back.
TEST_F(CodeAnimationsScript, OpenAStepEscapesAndClosingPutsEverythingBack) {
  if (stopped()) return;
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      kOpen + R"js({"action":"zoom-in"},{"wait":20},{"shot":{"name":"before"}},{"dump":"before"},)js"
              R"js({"action":"code-animations"},{"wait":5},)js"
              R"js({"expect":"Code Animations"},{"expect":"Source Code"},{"expect":"Preview"},)js"
              R"js({"expect":"Expand Selection"},{"shot":{"name":"open"}},{"dump":"open"},)js"
              R"js({"action":"code-step:add"},{"wait":5},{"expect":"Editing steps"},{"dump":"step"},)js"
              R"js({"action":"code-step-prev"},{"wait":3},{"action":"code-focus"},{"wait":3},)js"
              R"js({"dump":"error"},)js"
              R"js({"click":"Add Mark"},{"wait":3},{"expect":"Inline Note"},{"key":"escape"},{"wait":3},)js"
              R"js({"expect_not":"Inline Note"},{"expect":"Source Code"},)js"
              R"js({"code_select":"main"},{"action":"code-mark:arrow"},{"wait":3},{"key":"escape"},{"wait":3},)js"
              R"js({"expect_dump":"status \"The arrow keeps its destination.\""},{"expect":"Source Code"},)js"
              R"js({"key":"escape"},{"wait":20},{"expect_not":"Source Code"},{"shot":{"name":"closed"}},)js"
              R"js({"dump":"closed"}])js");
  expect_passed(r);
  const std::string open = read("open.txt");
  EXPECT_NE(owner_line(open, "Show Start").find(" disabled"), std::string::npos) << owner_line(open, "Show Start");
  EXPECT_NE(owner_line(open, "Play Builds").find(" disabled"), std::string::npos) << owner_line(open, "Play Builds");
  const std::string step = read("step.txt");
  EXPECT_EQ(owner_line(step, "Show Start").find(" disabled"), std::string::npos) << owner_line(step, "Show Start");
  EXPECT_EQ(owner_line(step, "Play Builds").find(" disabled"), std::string::npos) << owner_line(step, "Play Builds");
  // An error on the status bar is in token 34, other texts in token 15.
  EXPECT_NE(feedback_line(step).find("color=#484850"), std::string::npos) << feedback_line(step);
  const std::string error = feedback_line(read("error.txt"));
  EXPECT_NE(error.find("Go to a step first"), std::string::npos) << error;
  EXPECT_NE(error.find("color=#C8321F"), std::string::npos) << error;
  const std::string closed = read("closed.txt");
  EXPECT_EQ(closed.find("code step editing"), std::string::npos) << "step editing ends with the sheet";
  ASSERT_FALSE(zoom_label(read("before.txt")).empty());
  EXPECT_EQ(zoom_label(closed), zoom_label(read("before.txt"))) << "the zoom from before the sheet";

  // The Source Code section's white under its header; the slide, dark, in
  // the Preview section where the editor column's page is white without
  // the sheet; the stage as it was before.
  const auto source = shot_region(folder / "open.png", 60, 250, 780, 310);
  EXPECT_GT(source.luminance(), 245) << source.describe();
  const auto slide_open = shot_region(folder / "open.png", 300, 560, 600, 680);
  const auto slide_closed = shot_region(folder / "closed.png", 300, 560, 600, 680);
  EXPECT_LT(slide_open.luminance(), 60) << slide_open.describe();
  EXPECT_GT(slide_closed.luminance(), 150) << slide_closed.describe();
  const auto stage_before = shot_region(folder / "before.png", 200, 110, 700, 380);
  const auto stage_after = shot_region(folder / "closed.png", 200, 110, 700, 380);
  EXPECT_NEAR(stage_after.luminance(), stage_before.luminance(), 4)
      << stage_before.describe() << " / " << stage_after.describe();
}

// The export sheet refuses it; another element closes it; the block's
// editor in the sheet takes typing; Done closes it.
TEST_F(CodeAnimationsScript, TheExportSheetRefusesItAndAnotherElementOrDoneClosesIt) {
  if (stopped()) return;
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      kOpen + R"js({"action":"export-sheet"},{"wait":5},{"action":"code-animations"},{"wait":5},)js"
              R"js({"expect_not":"Source Code"},{"action":"export-sheet"},{"wait":5},)js"
              R"js({"action":"code-animations"},{"wait":5},{"expect":"Source Code"},)js"
              R"js({"cursor":{"block":"Thank you","offset":0}},{"wait":5},{"expect_not":"Source Code"},)js"
              R"js({"dump":"elsewhere"},)js"
              R"js({"cursor":{"block":"fn main","offset":3}},{"wait":3},{"action":"code-animations"},{"wait":5},)js"
              R"js({"expect":"Source Code"},{"type":"zz"},{"wait":3},{"expect_dump":"code shown \"fn zzmain() {"},)js"
              R"js({"click":"Done"},{"wait":5},{"expect_not":"Source Code"}])js");
  expect_passed(r);
  EXPECT_EQ(read("elsewhere.txt").find("code step editing"), std::string::npos);
}

// Another window and back: the sheet comes up again, and closing it then
// restores the zoom from before it first opened.
TEST_F(CodeAnimationsScript, AWindowSwitchAndBackRemountsItWithTheSavedView) {
  if (stopped()) return;
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      kOpen + R"js({"action":"zoom-in"},{"wait":20},{"dump":"before"},)js"
              R"js({"action":"code-animations"},{"wait":5},{"expect":"Source Code"},)js"
              R"js({"new_window":{}},{"wait":60},{"focus_window":"#2"},{"wait":30},{"dump":"away"},)js"
              R"js({"focus_window":"#1"},{"wait":30},{"expect":"Source Code"},{"shot":{"name":"back"}},)js"
              R"js({"action":"close-code-animations"},{"wait":20},{"expect_not":"Source Code"},{"dump":"closed"}])js");
  expect_passed(r);
  EXPECT_EQ(read("away.txt").find("\"Source Code\""), std::string::npos) << "the other window has no sheet";
  ASSERT_FALSE(zoom_label(read("before.txt")).empty());
  EXPECT_EQ(zoom_label(read("closed.txt")), zoom_label(read("before.txt")));
  // The slide, dark, in the sheet's Preview section again.
  const auto slide = shot_region(folder / "back.png", 300, 560, 600, 680);
  EXPECT_LT(slide.luminance(), 60) << slide.describe();
}

}  // namespace
