// The light table driven by step scripts: the program itself under Xvfb at
// 1280 × 800 on the demo deck, its dump lines and shots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "test_support/paths.hpp"

namespace {

class LightTableScript : public program_test::ScriptedProgram {
 protected:
  // Each run of a test writes into a folder of its own, `name`.
  ProgramRun run(const std::string& script, const std::string& name) {
    out = folder / name;
    return run_script(TSR_TESSARINE_EXE, script, out);
  }
  test_support::RegionStats shot_region(const std::string& name, int x0, int y0, int x1, int y1) {
    return ScriptedProgram::shot_region(out / name, x0, y0, x1, y1);
  }

  std::filesystem::path out;
};

TEST_F(LightTableScript, OpensMovesAndClosesToTheEditor) {
  const auto r = run(R"js([{"action":"light-table"},{"wait":3},{"expect_dump":"light table open · 7 cells ·"},)js"
                     R"js({"expect":"7 slides · drag to rearrange"},{"wait_ms":400},{"wait":3},"shot",)js"
                     R"js({"key":"right"},{"expect_dump":"slide 2/7"},)js"
                     R"js({"key":"enter"},{"expect_dump":"light table closed"},{"expect_dump":"keyboard the editor"}])js",
                     "open");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The sheet covers the work area in its background, token 0.
  const auto sheet = shot_region("step-07.png", 1100, 700, 1200, 760);
  EXPECT_TRUE(sheet.all_near({233, 233, 236, 255}, 4)) << sheet.describe();
  // The first cell's thumbnail shows the dark title slide.
  const auto first = shot_region("step-07.png", 230, 140, 400, 200);
  EXPECT_LT(first.luminance(), 120) << first.describe();
}

TEST_F(LightTableScript, DeletesUndoesDragsResizesAndClosesOnADoubleClick) {
  const auto r = run(
      R"js([{"action":"light-table"},{"wait":3},{"expect_dump":"light table open · 7 cells ·"},)js"
      R"js({"key":"delete"},{"wait":2},{"expect_dump":"light table open · 6 cells ·"},)js"
      R"js({"key":"ctrl+z"},{"wait":2},{"expect_dump":"light table open · 7 cells ·"},)js"
      R"js({"mouse_drag":{"from":"tip:Slide 2 · What this spike shows","to":"tip:Slide 5 · Code","frames":12}},)js"
      R"js({"wait":3},{"expect_dump":"status \"Moved slide 2 to "},)js"
      R"js({"click":"tip:Larger thumbnails"},{"wait":2},{"expect_dump":"(size 280)"},)js"
      R"js({"click":"tip:Slide 1 · Tessarine, drawn by tsr_ecs"},{"click":"tip:Slide 1 · Tessarine, drawn by tsr_ecs"},)js"
      R"js({"expect_dump":"light table closed"},{"expect_dump":"slide 1/7"}])js",
      "edit");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
}

// A click focuses the cell it lands on; the grid keeps its keys.
TEST_F(LightTableScript, KeysStillWorkAfterAClickOnACell) {
  const auto r = run(R"js([{"action":"light-table"},{"wait":3},{"expect_dump":"light table open · 7 cells ·"},)js"
                     R"js({"click":"tip:Slide 2 · What this spike shows"},{"wait_ms":700},)js"
                     R"js({"expect_dump":"slide 2/7"},{"key":"right"},{"wait":2},{"expect_dump":"slide 3/7"},)js"
                     R"js({"key":"escape"},{"wait":2},{"expect_dump":"light table closed"}])js",
                     "click-keys");
  expect_passed(r);
}

}  // namespace
