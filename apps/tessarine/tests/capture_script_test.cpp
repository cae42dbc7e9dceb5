// The capture picker as a user meets it: the program under Xvfb at
// 1280 × 800, a fixture of windows in place of the live lists, Insert ›
// Window with the inspector hidden; a bad fixture refuses the script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
  fs::path folder;
};

// The fixture is installed and noted; inserting a window capture with the
// inspector hidden brings the inspector back for the source picker.
TEST_F(CaptureScript, AFixtureIsNotedAndAnInsertedCaptureShowsTheInspector) {
  if (stopped()) return;
  const auto result = run(
      R"({"capture":{"windows":[{"app":"Notes","title":"Plan"}]}},)"
      R"({"action":"toggle-inspector"},{"wait":5},{"expect_not":"Animate"},)"
      R"({"action":"insert:window"},{"wait":30},{"expect":"Animate"},{"shot":"inserted"})");
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  bool noted = false;
  for (const auto& line : result.lines) {
    noted = noted || line.find(" ok capture: 1 windows, 0 displays") != std::string::npos;
    EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  }
  EXPECT_TRUE(noted) << ::testing::PrintToString(result.lines);
  // The inspector's column is shown again: its white panel where the
  // stage's grey (luminance about 232) reaches while it is hidden.
  const auto shot = load_shot(folder / "inserted.png");
  ASSERT_EQ(shot.width, 1280u);
  const auto panel = test_support::region(shot, 1000, 150, 1200, 400);
  EXPECT_GT(panel.luminance(), 248) << panel.describe();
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
