// The inspector's key buttons as a user meets them: the program on the demo
// deck at 1280 × 800 under Xvfb. With the keyframe timeline shown, the
// heading's Arrange fields carry diamonds; a click on the Position X
// diamond keys the position at the playhead (the lane appears in the
// dump and the diamond fills), and hiding the timeline takes the diamonds
// away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

using program_test::line_of;

class InspectorKeyframeKeysScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

TEST_F(InspectorKeyframeKeysScript, ADiamondKeysThePositionAndGoesWithTheTimeline) {
  const auto result = run(
      R"js([{"action":"keyframes"},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},)js"
      R"js({"subtab":"arrange"},{"wait":3},{"expect":"tip:Add a key for Position X\n at frame 0"},"shot","dump",)js"
      R"js({"click":"tip:Add a key for Position X\n at frame 0"},{"wait":3},)js"
      R"js({"expect":"tip:Remove the key of Position X\n at frame 0"},"dump","shot",)js"
      R"js({"action":"keyframes"},{"wait":3},{"expect_not":"tip:Remove the key of Position X\n at frame 0"},"shot"])js");
  expect_passed(result);

  // No lane before the click; the heading's position lane keyed at 0 after.
  EXPECT_EQ(line_of(read("step-08.txt"), "  lane Element("), "") << read("step-08.txt");
  const std::string keyed = read("step-12.txt");
  EXPECT_NE(line_of(keyed, "  lane Element(").find("\"Position X\" p:x \u00b7 number \u00b7 keys 0 \u00b7 "),
            std::string::npos)
      << keyed;

  // The Arrange pane's diamonds sit right of the fields (x 1222..1238):
  // Scale's (y 369..385) draws its outline on the pane; the Offset X one
  // (centred at 1206, 231) is hollow before the click and filled with the
  // accent colour after it.
  const auto before = shot("step-07.png");
  const auto scale = test_support::region(before, 1222, 369, 1238, 385);
  EXPECT_LT(scale.min[0], 200) << scale.describe();
  EXPECT_GT(scale.mean[0], 200) << scale.describe();
  const auto hollow = test_support::region(before, 1203, 228, 1209, 234);
  EXPECT_GT(hollow.mean[0], 200) << hollow.describe();
  const auto filled = test_support::region(shot("step-13.png"), 1203, 228, 1209, 234);
  EXPECT_GT(filled.mean[2], filled.mean[0] + 60) << filled.describe();
  // With the timeline hidden the fields widen to the pane's edge and no
  // diamond is left beyond them.
  const auto hidden = shot("step-17.png");
  for (const auto& [y0, y1] : {std::pair{188, 276}, std::pair{366, 420}}) {
    const auto gone = test_support::region(hidden, 1242, y0, 1262, y1);
    EXPECT_GT(gone.min[0], 235) << y0 << ": " << gone.describe();
  }
}

}  // namespace
