// Text in a script that no loaded font covers, in the program's window under
// Xvfb: the block editor shows the Arabic heading from its right end, and
// the presented slide draws it where its element is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "richtext/collection.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kArabic = "مرحبا";
const std::string kHebrew = "שלום";

class SystemFontsWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    // The Arabic letters of the heading, and the Hebrew of the body line.
    richtext::FontCollection system(richtext::SystemFonts::Enabled);
    for (const char32_t c : {U'\u0645', U'\u0631', U'\u062D', U'\u0628', U'\u0627', U'\u05E9', U'\u05DC'}) {
      if (system.system_fallback(c)) continue;
      if (std::getenv("CI") != nullptr) FAIL() << "no installed font covers U+" << std::hex << unsigned(c);
      GTEST_SKIP() << "no installed font covers U+" << std::hex << unsigned(c);
    }
    dir_ = fs::path(::testing::TempDir()) / "tsr-system-fonts-window" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / "out" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
};

TEST_F(SystemFontsWindow, AnArabicHeadingShowsInTheEditorAndOnThePresentedSlide) {
  if (stopped()) return;
  std::ofstream(dir_ / "deck.md") << "# " << kArabic << "\n\n" << kHebrew << "\n";
  const std::string script = R"(["dump",{"shot":"editor"},{"key":"F5"},{"shot":"slide"},"dump"])";
  const auto run = run_program("timeout 240 " + std::string(TSR_TESSARINE_EXE) +
                               " --reactive --window-size 1280x800 --out '" + (dir_ / "out").string() +
                               "' --script '" + script + "' '" + (dir_ / "deck.md").string() + "' 2>/dev/null");
  ASSERT_EQ(run.code, 0) << ::testing::PrintToString(run.lines);

  // The editor: the heading's text box from the dump; right-to-left text
  // starts at its right end, so its ink is there and its left half is empty.
  const std::string editor_dump = read("step-01.txt");
  const auto label = editor_dump.find("BlockText [");
  ASSERT_NE(label, std::string::npos) << editor_dump.substr(0, 1500);
  ASSERT_NE(editor_dump.find(kArabic, label), std::string::npos);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(editor_dump.c_str() + label, "BlockText [%d,%d %dx%d]", &x, &y, &w, &h), 4)
      << editor_dump.substr(label, 80);
  const auto editor = load_shot(dir_ / "out" / "editor.png");
  ASSERT_EQ(editor.width, 1280U);
  const auto right = test_support::region(editor, x + w * 3 / 4, y, x + w, y + h);
  const auto left = test_support::region(editor, x, y, x + w / 2, y + h);
  EXPECT_LT(right.min[0], 100) << "ink at the right end: " << right.describe();
  EXPECT_GT(left.min[0], 200) << "nothing at the left: " << left.describe();

  // The slide, 1280 x 720 from y 40 (two thirds of its 1920 x 1080): the
  // heading element's centre from the dump, its text from the element's left.
  const std::string slide_dump = read("step-05.txt");
  const auto element = slide_dump.find("presented element 1 · at ");
  ASSERT_NE(element, std::string::npos) << slide_dump.substr(0, 1500);
  int cx = 0, cy = 0;
  ASSERT_EQ(std::sscanf(slide_dump.c_str() + element, "presented element 1 · at %d,%d", &cx, &cy), 2);
  EXPECT_NE(slide_dump.find("text \"" + kArabic + "\"", element), std::string::npos);
  const auto slide = load_shot(dir_ / "out" / "slide.png");
  ASSERT_EQ(slide.width, 1280U);
  const int px = cx * 2 / 3, py = 40 + cy * 2 / 3;
  const auto heading = test_support::region(slide, px - 60, py - 25, px + 60, py + 25);
  EXPECT_LT(heading.min[0], 80) << "the heading's ink: " << heading.describe();
  EXPECT_LT(heading.mean[0], 235) << "more than a speck: " << heading.describe();
  // Right of the element (its centre mirrored past the slide's margin) the
  // slide is blank.
  const auto beyond = test_support::region(slide, px + (px - 40) + 20, py - 40, px + (px - 40) + 400, py + 40);
  EXPECT_TRUE(beyond.all_near({255, 255, 255, 255}, 2)) << beyond.describe();
}

}  // namespace
