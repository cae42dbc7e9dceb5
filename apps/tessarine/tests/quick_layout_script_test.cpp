// Quick layouts driven by step scripts: the program itself under Xvfb at
// 1280 × 800 on the demo deck, its dump lines and shots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "test_support/paths.hpp"

namespace {

class QuickLayoutScript : public program_test::ScriptedProgram {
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

// Slide 4 holds a level-2 title over two paragraphs side by side; the
// title is selected after the navigator click, so it is the subject.
TEST_F(QuickLayoutScript, PreviewsOnTheStageAppliesAndUndoesInOneStep) {
  const std::string laid_out = R"js(\"Two columns\" centre 960,134 size 1700x87)js";
  const std::string previewed = R"js(\"Two columns\" centre 520,134 size 820x87)js";
  const auto r = run(
      R"js([{"click":"tip:4 · Two columns"},{"expect_dump":"slide 4/7"},{"wait":3},)js"
      R"js({"expect_dump":")js" + laid_out + R"js("},"shot",)js"
      R"js({"click":"tip:Quick layouts"},{"wait":3},{"expect":"Headline 2 left"},)js"
      R"js({"key":"tab"},{"wait":3},{"expect_dump":")js" + previewed + R"js("},)js"
      R"js({"expect_dump":"Edit > Undo  Ctrl+Z  disabled"},{"expect_dump":"file untitled · saved"},"shot",)js"
      R"js({"key":"enter"},{"wait":3},{"expect_not":"Headline 2 left"},)js"
      R"js({"expect_dump":")js" + previewed + R"js("},{"expect_dump":"file untitled · edited"},)js"
      R"js({"action":"undo"},{"wait":3},{"expect_dump":")js" + laid_out + R"js("},)js"
      R"js({"expect_dump":"undo crdt · can undo 0 · can redo 1"},"shot"])js",
      "apply");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The top of the slide's right column: empty beside the full-width title,
  // then the first paragraph's text while the first layout is previewed,
  // then empty again after the undo.
  const auto before = shot_region("step-05.png", 462, 124, 676, 148);
  const auto during = shot_region("step-14.png", 462, 124, 676, 148);
  const auto after = shot_region("step-24.png", 462, 124, 676, 148);
  EXPECT_GT(before.luminance(), 245) << before.describe();
  EXPECT_LT(during.luminance(), before.luminance() - 10) << during.describe();
  EXPECT_LT(during.min[0], 120) << "dark text strokes " << during.describe();
  EXPECT_NEAR(after.luminance(), before.luminance(), 3) << after.describe();
}

// On that two-column slide the region editor starts from the slide's own
// arrangement; a block clicked and then a region's empty part moves it.
TEST_F(QuickLayoutScript, TheRegionEditorMovesABlockAndCancelLeavesTheDocument) {
  const std::string left = R"js(\"Left: the editor owns the te…\" centre 520,262 size 820x97)js";
  const std::string below = R"js(\"Left: the editor owns the te…\" centre 960,966 size 1700x49)js";
  const auto r = run(
      R"js([{"click":"tip:4 · Two columns"},{"wait":3},{"click":"tip:Quick layouts"},{"wait":3},)js"
      R"js({"click":"Custom…"},{"wait":3},{"expect":"Drag blocks into regions, or click a block and its destination."},)js"
      R"js({"expect":"Full width above"},)js"
      R"js({"click":"Left: the editor owns the te…"},{"wait":3},{"click":"Full width below"},{"wait":3},)js"
      R"js({"expect_dump":")js" + below + R"js("},"shot",)js"
      R"js({"click":"Cancel"},{"wait":3},{"expect_not":"Full width above"},{"expect_dump":")js" + left + R"js("},)js"
      R"js({"expect_dump":"Edit > Undo  Ctrl+Z  disabled"},{"expect_dump":"file untitled · saved"},"shot"])js",
      "custom");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The slide's bottom band shows the moved paragraph only while the draft
  // is previewed.
  const auto moved = shot_region("step-14.png", 226, 350, 580, 362);
  const auto back = shot_region("step-21.png", 226, 350, 580, 362);
  EXPECT_LT(moved.min[0], 150) << moved.describe();
  EXPECT_LT(moved.luminance(), back.luminance() - 5) << moved.describe();
  EXPECT_GT(back.luminance(), 245) << back.describe();
}

// A block dragged onto another region moves there; "Apply layout" writes
// the draft as one undo step.
TEST_F(QuickLayoutScript, DraggingABlockAndApplyLayoutWriteTheDraft) {
  const std::string right = R"js(\"Right: the inspector writes …\" centre 1400,280 size 820x133)js";
  const std::string above = R"js(\"Right: the inspector writes …\" centre 960,256 size 1700x85)js";
  const auto r = run(
      R"js([{"click":"tip:4 · Two columns"},{"wait":3},{"expect_dump":")js" + right + R"js("},)js"
      R"js({"click":"tip:Quick layouts"},{"wait":3},{"click":"Custom…"},{"wait":3},)js"
      R"js({"mouse_drag":{"from":"Right: the inspector writes …","to":"Full width above","frames":12}},{"wait":3},)js"
      R"js({"expect_dump":")js" + above + R"js("},{"expect_dump":"Edit > Undo  Ctrl+Z  disabled"},)js"
      R"js({"click":"Apply layout"},{"wait":3},{"expect_not":"Full width above"},{"expect_dump":")js" + above + R"js("},)js"
      R"js({"action":"undo"},{"wait":3},{"expect_dump":")js" + right + R"js("}])js",
      "drag");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
}

}  // namespace
