// On-stage text editing as a user meets it in the program's window under
// Xvfb, on the demo deck: a double click on the title opens the panel over
// the slide, typed keys go into it and not into the document, Enter writes
// the heading back as one undo step, Escape drops the edit and a click on
// the stage outside the panel applies it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "test_support/paths.hpp"

namespace {

class StageTextScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

// The title's heading in the dump's block list.
constexpr const char* kOld = R"(1 Heading \"Tessarine, drawn by tsr_ecs\" >)";
constexpr const char* kNew = R"(1 Heading \"Tessarine, drawn by tsr_ecs now\" >)";

TEST_F(StageTextScript, TypingIntoThePanelAndEnterRewriteTheHeadingInOneUndoStep) {
  if (stopped()) return;
  const auto result = run(std::string(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},"shot",)"
      R"({"stage_double_click":"element"},{"wait":3},{"type":" now"},{"wait":3},"shot",)") +
      R"({"expect_dump":")" + kOld + R"("},{"key":"enter"},{"wait":3},)" +
      R"({"expect_dump":")" + kNew + R"("},"shot",{"action":"undo"},{"wait":3},)" +
      R"({"expect_dump":")" + kOld + R"("}])");
  expect_passed(result);
  // Over the lower part of the title element: the dark slide, then the
  // panel's light surface while the draft is open, then the slide again.
  const auto before = test_support::region(load_shot(folder / "step-03.png"), 450, 330, 660, 355);
  const auto open = test_support::region(load_shot(folder / "step-08.png"), 450, 330, 660, 355);
  const auto after = test_support::region(load_shot(folder / "step-13.png"), 450, 330, 660, 355);
  EXPECT_LT(before.max[0], 120) << "the slide: " << before.describe();
  EXPECT_GT(open.min[0], 200) << "the panel: " << open.describe();
  EXPECT_LT(after.max[0], 120) << "the panel is gone: " << after.describe();
  // The typed word shows in the panel, on its second line: dark glyphs on
  // the light surface.
  const auto word = test_support::region(load_shot(folder / "step-08.png"), 238, 312, 300, 342);
  EXPECT_LT(word.min[0], 80) << word.describe();
  EXPECT_GT(word.max[0], 200) << word.describe();
}

TEST_F(StageTextScript, EscapeDropsTheEditAndAClickOutsideThePanelAppliesIt) {
  if (stopped()) return;
  const auto result = run(std::string(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},)"
      R"({"stage_double_click":"element"},{"wait":3},{"type":" now"},{"key":"escape"},{"wait":3},)") +
      R"({"expect_dump":")" + kOld + R"("},)" +
      R"({"stage_double_click":"element"},{"wait":3},{"type":" now"},{"wait":2},)" +
      R"({"stage_click":[1900,1060]},{"wait":3},{"expect_dump":")" + kNew + R"("}])");
  expect_passed(result);
}

}  // namespace
