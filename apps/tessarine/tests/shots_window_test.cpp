// The screenshot tour run by the program under Xvfb from a late stop: every
// remaining stop writes its picture of the window, and the run ends itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class ShotsProgram : public program_test::ProgramDisplay {};

TEST_F(ShotsProgram, TheLastStopsWriteTheirPicturesAndTheTourEnds) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("shots-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const auto run = run_program("TSR_SHOTS_FROM=99zb " + std::string(TSR_TESSARINE_EXE) +
                                   " --window-size 1280x800 --shots '" + (dir / "s").string() + "'",
                               {});
  EXPECT_EQ(run.code, 0);
  const char* names[] = {"99zb-fx-noise-mask", "99zc-nebula-slab", "99zd-nebula-flight", "99ze-nebula-float"};
  for (const char* name : names) {
    const auto shot = load_shot(dir / "s" / (std::string(name) + ".png"));
    ASSERT_EQ(shot.width, 1280U) << name;
    ASSERT_EQ(shot.height, 800U) << name;
    const auto whole = test_support::region(shot, 0, 0, 1280, 800);
    EXPECT_GT(whole.max[0] - whole.min[0], 60) << name << ": " << whole.describe();
  }
  // The editor with its light toolbar, then the presented code slide
  // filling the window in the dark.
  const auto editor = load_shot(dir / "s" / "99zb-fx-noise-mask.png");
  EXPECT_GT(test_support::region(editor, 0, 0, 1280, 40).luminance(), 200);
  const auto presented = load_shot(dir / "s" / "99zc-nebula-slab.png");
  EXPECT_LT(test_support::region(presented, 0, 0, 1280, 800).luminance(), 80);
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / "s")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 4U) << "one picture per stop";
  fs::remove_all(dir);
}

}  // namespace
