// A presented picture that moves by itself, in the program's own window
// under Xvfb: an SVG picture with SMIL animation shows its animated frames
// while the deck is presented.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

// Launches the program on a one-picture Markdown deck, presents it with F5 and judges by pixel
// counts whether the SVG's animation moves on between screenshots. SetUp gives each test its own
// emptied directory under the temp dir, and the test writes the picture and the deck there. The
// run helper hands the program a script of keys, waits and shots with that directory's out folder
// as output, and shot reads the named PNG back from it, so a run has to finish before its shots
// are loaded.
class PresentingMotionWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / "tsr-present-motion-window" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  std::vector<std::string> run(const std::string& script, const fs::path& document, int& code) {
    // The script and the paths stand in single quotes on the command line, so none of them may
    // contain one; the JSON steps use double quotes for this reason.
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x720 --out '" +
                                (dir_ / "out").string() + "' --script '" + script + "' '" +
                                document.string() + "' 2>/dev/null";
    auto result = run_program(command);
    code = result.code;
    // The lines are a member of result, not a local of their own, so a plain return would copy
    // them.
    return std::move(result.lines);
  }
  test_support::Picture shot(const std::string& name) { return load_shot(dir_ / "out" / (name + ".png")); }

  fs::path dir_;
};

TEST_F(PresentingMotionWindow, AnAnimatedSvgPictureChangesWhilePresented) {
  // Red for the first second of every two, then blue.
  std::ofstream(dir_ / "spin.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
         "<rect width='400' height='300' fill='#ff0000'>"
         "<animate attributeName='fill' values='#ff0000;#0000ff' calcMode='discrete' dur='2s' "
         "repeatCount='indefinite'/></rect></svg>";
  std::ofstream(dir_ / "deck.md") << "![](spin.svg)\n";
  int code = -1;
  // Each colour holds for one second of the two-second cycle. The two equal waits of 60 must each
  // carry the animation into the other colour, so the shots read red, blue, red.
  const auto lines =
      run(R"([{"wait":30},{"key":"F5"},{"wait":20},{"shot":"early"},{"wait":60},{"shot":"late"},)"
          R"({"wait":60},{"shot":"again"},{"key":"Escape"},{"wait":10}])",
          dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);

  // The picture's pixels: how many are mostly red and how many mostly blue.
  const auto count = [](const test_support::Picture& p) {
    std::pair<std::size_t, std::size_t> n{0, 0};
    for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
      const int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
      // A blended pixel such as (128, 0, 128) counts for neither colour.
      if (r > 200 && g < 60 && b < 60) ++n.first;
      if (b > 200 && g < 60 && r < 60) ++n.second;
    }
    return n;
  };
  const auto early = count(shot("early"));
  const auto late = count(shot("late"));
  const auto again = count(shot("again"));
  // The expected colour needs more than 10,000 pixels, while up to 999 stray pixels of the other
  // are tolerated.
  const std::size_t some = 10'000;
  EXPECT_GT(early.first, some) << "red in the first second";
  EXPECT_LT(early.second, some / 10);
  EXPECT_GT(late.second, some) << "blue in the second";
  EXPECT_LT(late.first, some / 10);
  EXPECT_GT(again.first, some) << "red again: it loops";
}

}  // namespace
