// The slide's Style tab as a user meets it: the program under Xvfb on the
// demo deck. The Background section, a background animation added from
// its picker with its setting rows and "Use Theme Animation", one Undo
// taking both away again, and "Use Theme Animation" handing a list back.
#include <gtest/gtest.h>

#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class SlideStyleScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

TEST_F(SlideStyleScript, ABackgroundAnimationAddsItsRowsUntilUndoOrTheTheme) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)"
      R"({"pane":"slide"},{"slide-tab":"style"},{"wait":3},{"expect":"Background"},"shot",)"
      R"({"edit":{"key":"slbg.add","value":"sine-grid"}},{"wait":4},)"
      R"({"expect":"Sine Grid"},{"expect":"Color 1"},{"expect":"Density"},{"expect":"Use Theme Animation"},)"
      R"("dump","shot",)"
      R"({"action":"undo"},{"wait":4},)"
      R"({"expect_not":"Sine Grid"},{"expect_not":"Color 1"},{"expect_not":"Density"},)"
      R"({"expect_not":"Use Theme Animation"},"dump","shot",)"
      R"({"edit":{"key":"slbg.add","value":"shapes"}},{"wait":4},{"expect":"Color 4"},)"
      R"({"click":"Use Theme Animation"},{"wait":4},{"expect_not":"Color 4"},)"
      R"({"expect_not":"Use Theme Animation"}])");
  expect_passed(result);
  const std::string added = read("step-16.txt");
  EXPECT_NE(added.find("slbg.sine-grid.density = "), std::string::npos) << added.substr(0, 4000);
  EXPECT_NE(added.find("summary:sl-background = \"Sine Grid\""), std::string::npos) << added.substr(0, 4000);
  const std::string undone = read("step-24.txt");
  EXPECT_EQ(undone.find("slbg.sine-grid."), std::string::npos) << undone.substr(0, 4000);
  // The stage draws the grid's lines over the slide's empty lower half
  // while the animation is on, and plain white again after the Undo.
  const auto drawn = shot_region(folder / "step-17.png", 260, 260, 800, 450);
  EXPECT_LT(drawn.min[0], 235) << drawn.describe();
  const auto plain = shot_region(folder / "step-25.png", 260, 260, 800, 450);
  EXPECT_TRUE(plain.all_near({255, 255, 255, 255}, 8)) << plain.describe();
}

}  // namespace
