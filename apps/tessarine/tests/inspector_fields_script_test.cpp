// Inspector field ids driven by step scripts: the program itself under Xvfb
// at 1280 × 800 on the demo deck. The dump's project settings line, form
// edits that reach the export plan through their field's binding, form
// steps, comment fields read by their own ids and an alias that names no
// field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class InspectorFieldsScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
  static bool has_line(const ProgramRun& r, const std::string& text) {
    return std::ranges::any_of(
        r.lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

TEST_F(InspectorFieldsScript, EditsAndStepsReachTheirFields) {
  const auto r = run(
      R"js([{"expect_dump":"project settings closed · pane element · subtab style"},)js"
      R"js({"action":"export-sheet"},{"wait":3},{"expect_dump":"export sheet open (the ex.* values below) · format pdf"},)js"
      R"js({"edit":{"key":"ex.format","value":"images"}},{"wait":2},)js"
      R"js({"expect_dump":"export sheet open (the ex.* values below) · format images"},{"expect":"JPEG"},)js"
      R"js({"step":{"key":"el.opacity","by":5}},{"edit":{"key":"cm.7.resolved","value":true}},)js"
      R"js({"wait_ms":400},{"wait":3},"shot"])js");
  expect_passed(r);
  EXPECT_TRUE(has_line(r, "TSR_SCRIPT 5 ok edit ex.format")) << ::testing::PrintToString(r.lines);
  EXPECT_TRUE(has_line(r, "TSR_SCRIPT 9 ok step el.opacity by 5"))
      << ::testing::PrintToString(r.lines);
  EXPECT_TRUE(has_line(r, "TSR_SCRIPT 10 ok edit cm.7.resolved"))
      << ::testing::PrintToString(r.lines);
  // The sheet's Images tab is the selected, white segment; the PDF tab
  // beside it is not.
  const auto images = shot_region(folder / "step-13.png", 290, 110, 302, 126);
  const auto pdf = shot_region(folder / "step-13.png", 198, 110, 210, 126);
  EXPECT_TRUE(images.all_near({255, 255, 255, 255}, 6)) << images.describe();
  EXPECT_LT(pdf.luminance() + 4, images.luminance()) << pdf.describe();
}

TEST_F(InspectorFieldsScript, AnAliasThatNamesNoFieldFailsTheRun) {
  const auto r = run(R"js([{"edit":{"key":"cm.x","value":1}}])js");
  EXPECT_EQ(r.code, 1) << ::testing::PrintToString(r.lines);
  EXPECT_TRUE(has_line(
      r,
      R"(TSR_SCRIPT 1 FAIL {"edit":{"key":"cm.x","value":1}}: unknown or malformed field alias: cm.x)"))
      << ::testing::PrintToString(r.lines);
}

}  // namespace
