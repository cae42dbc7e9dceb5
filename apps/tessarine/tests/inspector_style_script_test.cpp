// The Style tab as a user meets it: the program under Xvfb on the demo
// deck. A filled paragraph's Text Style and Appearance with its Fill and
// Corners groups, a list's bullet picker choosing a built-in picture, a
// text file dropped on the marker field refused in the status line and
// inserting nothing, and a code block's line numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class StyleFormsScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
  static bool has_line(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(StyleFormsScript, StyleTabsShowTheirSectionsAndTakeBulletPictures) {
  if (stopped()) return;
  const std::filesystem::path notes = folder / "notes.txt";
  std::ofstream(notes) << "not a picture\n";
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Right: the inspector","offset":0}},{"wait":3},)"
      R"({"expect":"Text Style"},{"expect":"Appearance"},)"
      R"({"fold":{"id":"el-appearance","open":true}},{"wait":3},)"
      R"({"fold":{"id":"el-appearance/group/Fill","open":true}},)"
      R"({"fold":{"id":"el-appearance/group/Corners","open":true}},{"wait":3},"dump","shot",)"
      R"({"cursor":{"block":"A block editor","offset":0}},{"wait":3},)"
      R"({"picker":"el.bullet-marker"},{"wait":4},"shot",{"click":"Blue diamond"},{"wait":4},"dump",)"
      R"({"file_drop":{"path":")" +
      notes.string() +
      R"(","at":"key:el.bullet-marker"}},{"wait":3},"dump",)"
      R"({"cursor":{"block":"fn main","offset":0}},{"wait":3},"dump"])");
  expect_passed(result);
  const std::string filled = read("step-12.txt");
  EXPECT_TRUE(has_line(filled, "el.fill.kind = \"color\"")) << filled.substr(0, 4000);
  EXPECT_TRUE(has_line(filled, "el.rounded = \"24\"")) << filled.substr(0, 4000);
  const std::string chosen = read("step-21.txt");
  const auto at = chosen.find("el.bullet-marker = \"bullet-image:");
  ASSERT_NE(at, std::string::npos) << chosen.substr(0, 4000);
  const auto end = chosen.find('\n', at);
  EXPECT_TRUE(chosen.substr(at, end - at).ends_with(".svg\"")) << chosen.substr(at, end - at);
  // A text file dropped on the marker field is refused there, in the
  // status line, and nothing is inserted in the text.
  const std::string dropped = read("step-24.txt");
  EXPECT_TRUE(has_line(dropped, "status \"Drop a PNG, JPEG, SVG, or HDR picture.\" (error)"))
      << dropped.substr(0, 4000);
  EXPECT_EQ(dropped.find("notes.txt"), std::string::npos) << "no attachment is inserted";
  EXPECT_TRUE(has_line(dropped, "el.bullet-marker = \"bullet-image:")) << "the chosen picture stays";
  const std::string code = read("step-27.txt");
  EXPECT_TRUE(has_line(code, "el.numbers = \"true\"")) << code.substr(0, 4000);
  // The open picker lists the built-in pictures: its panel is a light
  // surface over the dock.
  const auto dock = shot_region(folder / "step-18.png", 1300, 300, 1560, 700);
  EXPECT_GT(dock.luminance(), 100) << dock.describe();
}

}  // namespace
