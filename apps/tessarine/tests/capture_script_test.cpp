// The capture picker as a user meets it: the program under Xvfb at
// 1280 × 800, a fixture of windows in place of the live lists, Insert ›
// Window with the inspector collapsed, and the source picker opening by
// itself; a bad fixture refuses the script.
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

TEST_F(CaptureScript, AFixtureWindowIsOfferedWhenTheInsertedCapturesPickerOpens) {
  if (stopped()) return;
  const auto result = run(
      R"({"capture":{"windows":[{"app":"Notes","title":"Plan"}]}},)"
      R"({"action":"toggle-inspector"},{"wait":5},{"expect_not":"Live in Editor"},)"
      R"({"action":"insert:window"},{"wait":30},{"expect":"Live in Editor"},{"expect":"Plan"},)"
      R"({"expect":"Refresh List"},{"shot":"picker"})");
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  ASSERT_FALSE(result.lines.empty());
  EXPECT_NE(result.lines[1].find("ok capture: 1 windows, 0 displays"), std::string::npos) << result.lines[1];
  for (const auto& line : result.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  const auto shot = load_shot(folder / "picker.png");
  EXPECT_GT(shot.width, 0u) << "the shot was taken";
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
