// A second document window under Xvfb: the program opens it from a step
// script, the window system focuses it (xdotool), the switch is logged once,
// the new window shows its own slide and the old one keeps its last image.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "program_display.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class WindowsScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / "tsr-windows-script";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(WindowsScript, ASecondWindowFocusedByTheWindowSystemSwitchesOnce) {
  const std::string script =
      R"([{"new_window":{}},{"wait":160},{"shot":{"name":"one","window":"#1","as_shown":true}},)"
      R"({"shot":{"name":"two","window":"#2"}}])";
  // The program runs in the background while xdotool focuses the new
  // window once it is shown.
  const std::string command = "TESSARINE_KEEP_RUNNING= " + std::string(TSR_TESSARINE_EXE) +
                              " --window-size 1280x800 --out '" + (dir_ / "out").string() + "' --script '" + script +
                              "' > '" + (dir_ / "log.txt").string() +
                              "' 2>'" + (dir_ / "err.txt").string() + "' & pid=$!; "
                              "for i in $(seq 200); do [ \"$(xdotool search --onlyvisible --name '^Untitled - Tessarine$' "
                              "2>/dev/null | wc -l)\" -ge 2 ] && break; sleep 0.05; done; "
                              // Both documents are untitled: the newer window has the higher id.
                              "xdotool windowfocus --sync \"$(xdotool search --onlyvisible --name "
                              "'^Untitled - Tessarine$' 2>/dev/null | sort -n | tail -1)\" >/dev/null 2>&1; "
                              "wait $pid; echo \"exit $?\"; cat '" +
                              (dir_ / "log.txt").string() + "'; sed 's/^/stderr: /' '" + (dir_ / "err.txt").string() +
                              "' | tail -5";
  std::istringstream stream(test_support::run_with_display(xvfb->display(), command));
  int code = -1;
  std::vector<std::string> lines, switches;
  for (std::string line; std::getline(stream, line);) {
    if (line.starts_with("exit ")) code = std::stoi(line.substr(5));
    if (line.starts_with("TSR_") || line.starts_with("stderr: ")) lines.push_back(line);
    if (line.starts_with("TSR_WINDOW_SWITCH")) switches.push_back(line);
  }
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_EQ(switches.size(), 1u) << ::testing::PrintToString(lines);
  // The new document's navigator thumbnails are rebuilt well within the
  // 120 frames the line waits for them.
  const std::regex format(
      "TSR_WINDOW_SWITCH to #2 \u00b7 slide in [0-9]+\\.[0-9] ms \\([0-9]+\\.[0-9] ms after the marker moved\\) "
      "\u00b7 thumbnails in [0-9]+\\.[0-9] ms \u00b7 [0-9]+ frames");
  EXPECT_TRUE(std::regex_match(switches.front(), format)) << switches.front();

  const auto one = window::load_png(dir_ / "out" / "one.png");
  const auto two = window::load_png(dir_ / "out" / "two.png");
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(two) << two.error();
  const test_support::Picture old_window{one->width, one->height, one->rgba};
  const test_support::Picture new_window{two->width, two->height, two->rgba};
  // The new window shows the new deck's white slide in its stage, its
  // heading at the top.
  const auto new_slide = test_support::region(new_window, 250, 175, 650, 350);
  EXPECT_TRUE(new_slide.all_near({255, 255, 255, 255}, 4)) << new_slide.describe();
  const auto new_heading = test_support::region(new_window, 220, 120, 420, 160);
  EXPECT_LT(new_heading.min[0], 80) << "the heading's ink: " << new_heading.describe();
  // The old window keeps its last image: the demo deck's dark slide and
  // the editor's white page, both under the 35 % scrim of the page colour.
  const auto old_slide = test_support::region(old_window, 250, 150, 650, 350);
  EXPECT_LT(old_slide.luminance(), 150) << old_slide.describe();
  EXPECT_GT(old_slide.luminance(), 60) << "the scrim lightens it: " << old_slide.describe();
  // The editor area's margin between the gutter's slide bar and the text,
  // above the speaker-notes bar.
  const auto old_editor = test_support::region(old_window, 190, 520, 220, 750);
  EXPECT_TRUE(old_editor.all_near({252, 252, 252, 255}, 4)) << old_editor.describe();
}

}  // namespace
