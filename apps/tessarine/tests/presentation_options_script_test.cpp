// The "Present Fullscreen" sheet as a user meets it: the program itself
// under Xvfb (a 1920 × 1080 screen, a 1280 × 800 window) on the demo deck,
// driven by step scripts: the sheet's texts and form values in the dump, a
// shot of the card, and an automatic show started from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

class PresentationOptionsScript : public program_test::ScriptedProgram {
 protected:
  // The first line of the dump file whose name starts with `name` that
  // starts with `prefix`.
  std::string dump_line(const std::string& name, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (!entry.path().filename().string().starts_with(name)) continue;
      std::ifstream file(entry.path());
      std::string line;
      while (std::getline(file, line))
        if (line.starts_with(prefix)) return line;
    }
    return {};
  }
};

TEST_F(PresentationOptionsScript, TheSheetShowsItsOptionsAndCancelClosesIt) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"action":"present-fullscreen"},{"wait":3},{"expect":"Present Fullscreen"},)js"
      R"js({"expect":"Presentation display"},{"expect":"Limit frame rate"},)js"
      R"js({"expect_dump":"present.frame-rate = \"0\""},{"expect_dump":"present.fullscreen = \"true\""},)js"
      R"js({"wait_ms":300},{"wait":3},{"shot":"sheet"},)js"
      R"js({"click":"key:present.autoplay"},{"wait":3},{"expect":"Each slide"},)js"
      R"js({"expect":"Timings apply where a click is needed."},{"wait_ms":300},{"wait":3},{"shot":"autoplay"},)js"
      R"js({"click":"Cancel"},{"wait":3},{"expect_dump":"presenting no"}])js");
  expect_passed(r);
  // The card stands centred on the 1280 × 800 window: its header in the
  // sheet's background beside the title, dark label text in its rows and
  // the accent Present button at the footer's end.
  const auto header = shot_region(folder / "sheet.png", 620, 222, 860, 248);
  EXPECT_TRUE(header.all_near({247, 247, 248, 255}, 4)) << header.describe();
  const auto labels = shot_region(folder / "sheet.png", 416, 285, 560, 510);
  EXPECT_LT(labels.min[0], 90) << labels.describe();
  const auto present = shot_region(folder / "sheet.png", 790, 556, 858, 570);
  EXPECT_GT(present.mean[2], present.mean[0] + 60) << present.describe();
  // Autoplay on shows its rows: the card grows by them.
  const auto grown = shot_region(folder / "autoplay.png", 416, 465, 560, 580);
  EXPECT_LT(grown.min[0], 90) << "Each slide, Each build, Loop and the note: " << grown.describe();
  const auto before = shot_region(folder / "sheet.png", 416, 540, 560, 580);
  EXPECT_GT(before.min[0], 200) << "the footer stood there before: " << before.describe();
}

TEST_F(PresentationOptionsScript, AutoplayStartedFromTheSheetReachesTheNextSlideAlone) {
  const auto r = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"action":"present-fullscreen"},{"wait":3},{"click":"key:present.autoplay"},{"wait":3},)js"
      R"js({"click":"key:present.slide-duration"},{"key":"ctrl+a"},{"type":"1"},{"click":"Present"},)js"
      R"js({"wait":5},{"expect_dump":"presenting yes"},{"dump":"first"},)js"
      // Scripted runs step the clock a frame at a time: 300 frames are 5 s
      // of the show, past the first slide's build (2 s) and its second.
      R"js({"wait":300},{"dump":"later"},{"key":"escape"},{"wait":5},)js"
      R"js({"expect_dump":"presenting no"}])js");
  expect_passed(r);
  const std::string first = dump_line("first", "presented slide ");
  const std::string later = dump_line("later", "presented slide ");
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(later.empty());
  EXPECT_NE(first, later) << "the show moved on by itself";
}

}  // namespace
