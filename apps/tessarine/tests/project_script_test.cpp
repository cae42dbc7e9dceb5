// The Project Settings sheet driven by step scripts: the program itself
// under Xvfb at 1280 × 800 on the demo deck, its dump lines and shots.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class ProjectScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
  // The value a dump shows for a form field: the text after "key = ".
  static std::optional<std::string> field(const std::string& dump, const std::string& key) {
    const std::string head = "\n" + key + " = ";
    const auto at = dump.find(head);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + head.size();
    return dump.substr(from, dump.find('\n', from) - from);
  }
};

// Opening, the tabs once settled, a theme edit taken back by Cancel and
// kept by Apply. The theme is read back through the Overrides tab, whose
// theme section names it.
TEST_F(ProjectScript, OpensOnThemeCancelTakesTheThemeBackAndApplyKeepsIt) {
  if (stopped()) return;
  const std::string open = R"js({"action":"project-settings"},{"wait":3},)js";
  const auto edit = [](const std::string& name) {
    return R"js({"edit":{"key":"dk.theme.name","value":"clear"}},{"wait":3},{"dump":")js" + name + R"js("},)js";
  };
  const auto r = run(
      "[" + open +
      R"js({"expect_dump":"project settings open on Theme ("},)js"
      R"js({"expect_dump":" \u00b7 preview 3d on \u00b7 animated background on"},)js"
      R"js({"expect":"Project Settings"},{"expect":"Theme"},{"expect":"Overrides"},{"expect":"Presets"},)js"
      R"js({"expect":"Scripts"},{"expect":"Stats"},{"shot":"theme"},)js"
      R"js({"click":"Overrides"},{"wait":3},{"dump":"before"},)js" +
      edit("edited") +
      R"js({"click":"Cancel"},{"wait":3},{"expect_dump":"project settings closed"},)js" + open +
      R"js({"expect_dump":"project settings open on Overrides ("},{"dump":"cancelled"},)js" +
      edit("edited-again") +
      R"js({"click":"Apply"},{"wait":3},{"expect_dump":"project settings closed"},)js" + open +
      R"js({"dump":"applied"}])js");
  expect_passed(r);
  // The theme section's summary names the theme.
  const std::string key = "summary:dk-theme";
  const auto before = field(read("before.txt"), key);
  const auto edited = field(read("edited.txt"), key);
  ASSERT_TRUE(before && edited) << read("before.txt");
  EXPECT_EQ(*edited, "\"Clear\"");
  EXPECT_NE(*before, *edited);
  EXPECT_EQ(field(read("cancelled.txt"), key), before) << "Cancel took the theme back";
  EXPECT_EQ(field(read("edited-again.txt"), key), edited);
  EXPECT_EQ(field(read("applied.txt"), key), edited) << "Apply kept it";
  // Theme shows the preview area (token 0) right of the settings column.
  const auto preview = shot_region(folder / "theme.png", 1100, 600, 1250, 700);
  EXPECT_TRUE(preview.all_near({233, 233, 236, 255}, 4)) << preview.describe();
}

// A tab without the preview: the column alone, centred, on the sheet's
// own background; Overrides brings "Clear All Overrides".
TEST_F(ProjectScript, PresetsHideThePreviewAndOverridesShowClearAllOverrides) {
  if (stopped()) return;
  const auto r = run(
      R"js([{"action":"project-settings"},{"wait":3},{"click":"Presets"},{"wait":3},{"shot":"presets"},)js"
      R"js({"expect_not":"Clear All Overrides"},{"click":"Overrides"},{"wait":3},{"expect":"Clear All Overrides"},)js"
      R"js({"shot":"overrides"},{"key":"escape"},{"wait":3},{"expect_dump":"project settings closed"}])js");
  expect_passed(r);
  const auto right = shot_region(folder / "presets.png", 1100, 600, 1250, 700);
  EXPECT_TRUE(right.all_near({247, 247, 248, 255}, 4)) << right.describe();
  const auto preview = shot_region(folder / "overrides.png", 1150, 600, 1250, 700);
  EXPECT_TRUE(preview.all_near({233, 233, 236, 255}, 4)) << preview.describe();
}

}  // namespace
