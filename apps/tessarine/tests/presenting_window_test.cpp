// Presenting in the program's own window under Xvfb: F5 presents the deck
// named on the command line letterboxed to 16:9, Space steps to the next
// slide and Escape returns to the editor at that slide.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "program_display.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class PresentingWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / "tsr-presenting-window" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // Steps are paced by the program's own redraws (`--reactive`): a shot
  // waits until nothing asks for frames any more, so a presentation is shot
  // once its show has started and settled, however long its pipelines take
  // to compile. The wall-clock bound only stops a program that never
  // settles.
  std::vector<std::string> run(const std::string& script, const fs::path& document, int& code) {
    const std::string command = "timeout 240 " + std::string(TSR_TESSARINE_EXE) +
                                " --reactive --window-size 1280x800 --out '" + (dir_ / "out").string() +
                                "' --script '" + script + "' '" + document.string() +
                                "' 2>/dev/null";
    auto result = run_program(command, {"TSR_SCRIPT", "DECK_PRESENT"});
    code = result.code;
    return std::move(result.lines);
  }
  test_support::Picture shot(const std::string& name) {
    const auto picture = load_shot(dir_ / "out" / (name + ".png"));
    EXPECT_EQ(picture.width, 1280U) << name;
    EXPECT_EQ(picture.height, 800U) << name;
    return picture;
  }


  fs::path dir_;
};

TEST_F(PresentingWindow, F5PresentsSpaceStepsAndEscapeReturnsToTheEditor) {
  std::ofstream(dir_ / "deck.md") << "# First\n\n--- :: background: \"#c03030\"\n\n# Second\n\n"
                                     "--- :: background: \"#30a040\"\n\n# Third\n";
  int code = -1;
  const auto lines =
      run(R"([{"shot":"editor"},{"key":"F5"},{"shot":"first"},{"expect_dump":"presenting yes"},)"
          R"({"key":"Space"},{"shot":"second"},{"key":"Escape"},{"shot":"ended"},)"
          R"({"expect_dump":"presenting no"},{"expect_dump":"slide 2/3"}])",
          dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  // The show started (its pipelines compiled, its surfaces drawn) before the
  // first slide was shot.
  const auto at = [&](std::string_view text) {
    const auto it = std::ranges::find_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
    return it == lines.end() ? lines.size() : static_cast<std::size_t>(it - lines.begin());
  };
  EXPECT_LT(at("DECK_PRESENT ready"), at("first.png")) << ::testing::PrintToString(lines);

  // The 1280 x 800 window shows the slide at 1280 x 720 from y 40, between
  // black bars. Regions: the centre, and the slide's bottom corners away
  // from its title; the bars above and below.
  const auto regions = [](const test_support::Picture& p) {
    return std::vector{test_support::region(p, 600, 380, 680, 420), test_support::region(p, 1200, 700, 1280, 760),
                       test_support::region(p, 0, 700, 80, 760)};
  };
  const auto bars = [](const test_support::Picture& p) {
    return std::vector{test_support::region(p, 0, 0, 1280, 40), test_support::region(p, 0, 760, 1280, 800)};
  };
  const std::array<int, 4> white{255, 255, 255, 255}, red{0xc0, 0x30, 0x30, 255}, black{0, 0, 0, 255};
  // The editor's chrome (the inspector beside the stage is white too) is
  // not a slide filling the window: not every region is the slide's white.
  const auto all_white = [&](const std::vector<test_support::RegionStats>& rs) {
    return std::ranges::all_of(rs, [&](const auto& r) { return r.all_near(white, 2); });
  };
  const auto editor = shot("editor");
  EXPECT_FALSE(all_white(regions(editor))) << "the editor's page is not the slide";
  for (const auto& name : {"first", "second"}) {
    const auto p = shot(name);
    const auto& colour = std::string(name) == "first" ? white : red;
    for (const auto& r : regions(p)) EXPECT_TRUE(r.all_near(colour, 2)) << name << " fills its 16:9: " << r.describe();
    for (const auto& r : bars(p)) EXPECT_TRUE(r.all_near(black, 2)) << name << " bars: " << r.describe();
  }
  const auto ended = regions(shot("ended"));
  EXPECT_FALSE(ended[1].all_near(red, 2)) << "the editor is back: " << ended[1].describe();
  EXPECT_FALSE(all_white(ended)) << ended[0].describe() << ended[2].describe();
}

}  // namespace
