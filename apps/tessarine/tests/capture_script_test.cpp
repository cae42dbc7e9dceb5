// The capture picker as a user meets it: the program under Xvfb at
// 1280 × 800, a fixture of windows in place of the live lists, Insert ›
// Window with the inspector hidden; a bad fixture refuses the script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

class CaptureScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    folder = fs::path(::testing::TempDir()) /
             ("tsr-capture-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!folder.empty() && !::testing::Test::HasFailure()) fs::remove_all(folder);
  }
  ProgramRun run(const std::string& steps) {
    const fs::path deck = folder / "deck.md";
    std::ofstream(deck) << "# Capture\n\nA slide to capture onto.\n";
    const std::string script = R"([{"new_window":{"import":")" + deck.string() + R"("}},{"wait":10},)" + steps + "]";
    const std::string command = "cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1280x800 --out '" + folder.string() + "' --script '" + script +
                                "' 2>&1";
    return run_program(command, {"TSR_SCRIPT", "script"});
  }
  // The dump shows the Element pane in front and the picker's "Plan" inside
  // the inspector's column (right of x 729 at 1280 pixels).
  static ::testing::AssertionResult picked_in_the_inspector(const fs::path& dump) {
    std::ifstream file(dump);
    bool element = false;
    std::optional<int> x;
    for (std::string line; std::getline(file, line);) {
      element = element || (line.starts_with("inspector dock ") && line.ends_with(" on Element"));
      const auto at = line.find(" [");
      if (!x && at != std::string::npos && line.find("] \"Plan\"") != std::string::npos)
        x = std::atoi(line.c_str() + at + 2);
    }
    if (!element) return ::testing::AssertionFailure() << dump << ": the Element pane is not in front";
    if (!x) return ::testing::AssertionFailure() << dump << ": no \"Plan\" node";
    if (*x < 730) return ::testing::AssertionFailure() << dump << ": \"Plan\" at x " << *x << ", outside the inspector";
    return ::testing::AssertionSuccess();
  }
  fs::path folder;
};

// The fixture is installed and noted; inserting a window capture with the
// inspector hidden brings the inspector back and opens the source picker,
// which offers the fixture's window.
TEST_F(CaptureScript, AFixtureIsNotedAndAnInsertedCaptureShowsTheInspector) {
  if (stopped()) return;
  const auto result = run(
      R"({"capture":{"windows":[{"app":"Notes","title":"Plan"}]}},)"
      R"({"action":"toggle-inspector"},{"wait":5},{"expect_not":"Animate"},)"
      R"({"action":"insert:window"},{"wait":30},{"expect":"Animate"},{"expect":"Live in Editor"},{"expect":"Plan"},)"
      R"({"dump":"inserted"},{"shot":"inserted"})");
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  bool noted = false;
  for (const auto& line : result.lines) {
    noted = noted || line.find(" ok capture: 1 windows, 0 displays") != std::string::npos;
    EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  }
  EXPECT_TRUE(noted) << ::testing::PrintToString(result.lines);
  EXPECT_TRUE(picked_in_the_inspector(folder / "inserted.txt"));
  // The inspector's column is shown again: its white panel, right of the
  // source picker and its popover, where the stage's grey (luminance about
  // 232) reaches while it is hidden.
  const auto shot = load_shot(folder / "inserted.png");
  ASSERT_EQ(shot.width, 1280u);
  const auto panel = test_support::region(shot, 1244, 175, 1276, 360);
  EXPECT_GT(panel.luminance(), 248) << panel.describe();
}

// "Choose Window…" while the Slide pane or the agent page fills the dock
// brings the Element pane back first, so the picker opens under its row
// rather than from a control nobody sees.
TEST_F(CaptureScript, ChooseWindowShowsTheElementPaneForThePicker) {
  if (stopped()) return;
  struct Case {
    const char* name;
    const char* step;
  };
  const Case cases[] = {{"the Slide pane", R"({"pane":"slide"})"}, {"the agent page", R"({"click":"Agent"})"}};
  for (const Case& c : cases) {
    // The picker that opens after the insert is dismissed first.
    const auto result = run(std::string(R"({"capture":{"windows":[{"app":"Notes","title":"Plan"}]}},)"
                                        R"({"action":"insert:window"},{"wait":30},{"key":"escape"},{"wait":5},)") +
                            c.step +
                            R"(,{"wait":5},{"expect_not":"Live in Editor"},{"expect_not":"Plan"},)"
                            R"({"right_click":{"text":"Window","nth":0}},{"wait":5},{"click":"Choose Window…"},)"
                            R"({"wait":30},{"expect":"Live in Editor"},{"expect":"Plan"},{"dump":"chosen"})");
    EXPECT_EQ(result.code, 0) << c.name << ": " << ::testing::PrintToString(result.lines);
    for (const auto& line : result.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << c.name << ": " << line;
    EXPECT_TRUE(picked_in_the_inspector(folder / "chosen.txt")) << c.name;
  }
}

TEST_F(CaptureScript, AnUnknownPermissionRefusesTheScript) {
  if (stopped()) return;
  const auto result = run(R"({"capture":{"permission":"maybe"}})");
  EXPECT_EQ(result.code, 2) << ::testing::PrintToString(result.lines);
  bool said = false;
  for (const auto& line : result.lines)
    said = said || line.find("capture permission is granted or denied, not \"maybe\"") != std::string::npos;
  EXPECT_TRUE(said) << ::testing::PrintToString(result.lines);
}

}  // namespace
