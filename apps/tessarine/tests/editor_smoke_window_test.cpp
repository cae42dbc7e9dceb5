// `tessarine --smoke` under Xvfb, in a working folder of the test's own:
// the self-test drives the editor to its pass line, exits 0 and writes its
// screenshots; the slash menu's picture shows the popup at the caret. An
// argument that only begins with "--smoke" starts no self-test.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"

namespace {

class EditorSmokeWindow : public program_test::ScriptedProgram {};

TEST_F(EditorSmokeWindow, TheSelfTestPassesAndWritesEveryScreenshot) {
  if (stopped()) return;
  const auto run = run_program("cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                                   " --smoke 2>smoke-errors.txt",
                               {"SMOKE"});
  ASSERT_EQ(run.code, 0) << read("smoke-errors.txt");
  ASSERT_EQ(run.lines.size(), 1u) << ::testing::PrintToString(run.lines);
  const std::regex pass(
      "SMOKE PASS: keyboard, undo, Vim, inline button, table cell, block drag, resize, slash "
      "menu, 1000-block scrollbar; ([0-9]+) rows mounted");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(run.lines[0], found, pass)) << run.lines[0];
  EXPECT_LT(std::stoi(found[1].str()), 50);
  EXPECT_GT(std::stoi(found[1].str()), 0);

  std::vector<std::string> files{"editor.png", "large-document.png", "drop-indicator.png",
                                 "slash-menu.png"};
  for (int n = 34; n <= 40; ++n) files.push_back("selection-" + std::to_string(n) + ".png");
  for (const auto& name : files) {
    const auto picture = load_shot(folder / "artifacts" / name);
    EXPECT_GT(picture.width, 0u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "artifacts" / "selection-33.png"));
  EXPECT_FALSE(std::filesystem::exists(folder / "artifacts" / "selection-41.png"));

  // The window is 700 x 850 by then. "/table" is typed into the last
  // block at the bottom of the editor, and the menu opens above it.
  const auto shot = folder / "artifacts" / "slash-menu.png";
  const auto picture = load_shot(shot);
  ASSERT_EQ(picture.width, 700u);
  ASSERT_EQ(picture.height, 850u);
  // The popup's white top, right of its filter line, where the rows'
  // text would otherwise show.
  const auto top = shot_region(shot, 112, 649, 388, 656);
  EXPECT_TRUE(top.all_near({255, 255, 255, 255}, 10)) << top.describe();
  const auto beside_filter = shot_region(shot, 200, 658, 385, 676);
  EXPECT_TRUE(beside_filter.all_near({255, 255, 255, 255}, 10)) << beside_filter.describe();
  // Its chosen entry, in the selection's blue.
  const auto chosen = shot_region(shot, 112, 684, 385, 712);
  EXPECT_GT(chosen.mean[2], chosen.mean[0] + 15) << chosen.describe();
  EXPECT_LT(chosen.luminance(), 235) << chosen.describe();
  // Row text goes on beside the popup.
  const auto beside = shot_region(shot, 400, 645, 640, 665);
  EXPECT_LT(beside.min[0], 120) << beside.describe();
  // The typed "/table" under it, at the caret.
  const auto typed = shot_region(shot, 56, 752, 98, 770);
  EXPECT_LT(typed.min[0], 120) << typed.describe();
}

TEST_F(EditorSmokeWindow, AnArgumentThatOnlyBeginsWithSmokeStartsNoSelfTest) {
  if (stopped()) return;
  // Long enough for the whole self-test, had it started.
  const auto run = run_program("cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                                   " --smoke-x --window-size 1280x800 --out '" + folder.string() +
                                   "' --script '[{\"wait\":200}]' 2>&1",
                               {"SMOKE", "TSR_SCRIPT", "assertion", "inline control", "smoke"});
  EXPECT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);
  for (const auto& line : run.lines) EXPECT_TRUE(line.starts_with("TSR_SCRIPT")) << line;
  EXPECT_FALSE(run.lines.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "artifacts"));
}

}  // namespace
