// The slide navigator driven by step scripts: the program itself under Xvfb
// at 1280 × 800 on the demo deck, its dump lines and shots. Between a typed
// search and its list, the field's text reaches the window a frame after the
// key and the list 250 ms after that, so scripts wait 300 ms and two frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"

namespace {

class NavigatorScript : public program_test::ProgramDisplay {
 protected:
  ProgramRun run(const std::string& script, const std::string& name) {
    out = std::filesystem::path(::testing::TempDir()) /
          ("tsr-navigator-script-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(out);
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" + out.string() +
                                "' --script '" + script + "' 2>/dev/null";
    return run_program(command);
  }
  std::string file(const std::string& name) {
    std::ifstream in(out / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  test_support::RegionStats shot_region(const std::string& name, int x0, int y0, int x1, int y1) {
    const auto image = window::load_png(out / name);
    EXPECT_TRUE(image) << name << ": " << (image ? "" : image.error());
    if (!image) return {};
    return test_support::region(test_support::Picture{image->width, image->height, image->rgba}, x0, y0, x1, y1);
  }

  std::filesystem::path out;
};

constexpr const char* kAfterSearch = R"js({"wait_ms":300},{"wait":2})js";

TEST_F(NavigatorScript, RowsListTheDeckAndClicksPickOrAddSlides) {
  const auto r = run(std::string(R"js([{"expect_dump":"navigator search \"\" · hide skipped off · listed 7: 1 2 3 4 5 6 7"},)js") +
                         R"js({"click":"tip:4 · Two columns"},{"expect_dump":"slide 4/7"},)js"
                         R"js({"click":"tip:New slide|Ctrl+Shift+N"},{"expect_dump":"listed 8: 1 2 3 4 5 6 7 8"},)js"
                         R"js({"expect_dump":"slide 5/8"},{"wait_ms":400},{"wait":2},"shot"])js",
                     "rows");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The first thumbnail (x 37..163, y 105..176) shows the title slide: a
  // dark picture with light text, not the flat placeholder.
  const auto first = shot_region("step-09.png", 39, 107, 161, 174);
  EXPECT_GT(first.max[0] - first.min[0], 80) << first.describe();
  EXPECT_LT(first.luminance(), 120) << first.describe();
  // The new fifth slide is empty and white, inside the current ring.
  const auto fifth = shot_region("step-09.png", 40, 462, 160, 528);
  EXPECT_TRUE(fifth.all_near({255, 255, 255, 255}, 4)) << fifth.describe();
  // Its ring, 2 px wide and 2 px outside the frame's left edge at x 36,
  // token 19.
  const auto ring = shot_region("step-09.png", 32, 480, 34, 510);
  EXPECT_TRUE(ring.all_near({37, 99, 235, 255}, 24)) << ring.describe();
}

TEST_F(NavigatorScript, SearchNarrowsTheListAndEscapeBringsEverySlideBack) {
  const auto r = run(std::string(R"js([{"click":"Search slides"},{"type":"Thank"},)js") + kAfterSearch +
                         R"js(,{"expect_dump":"navigator search \"Thank\" · hide skipped off · listed 1: 7"},"shot",)js"
                         R"js({"key":"escape"},{"expect_dump":"navigator search \"\""},)js" +
                         kAfterSearch +
                         R"js(,{"expect_dump":"listed 7: 1 2 3 4 5 6 7"},"dump",)js"
                         R"js({"click":"Search slides"},{"type":"nothing like it"},)js" +
                         kAfterSearch + R"js(,{"expect":"No slides match"},"shot"])js",
                     "search");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // Escape left the field: the keyboard is nowhere.
  const std::string dump = file("step-12.txt");
  EXPECT_EQ(dump.find("keyboard a text field"), std::string::npos) << dump.substr(0, 600);
  // One row: slide 7's dark picture at the top of the list; below it the
  // empty column.
  const auto row = shot_region("step-06.png", 39, 107, 161, 174);
  EXPECT_LT(row.luminance(), 120) << row.describe();
  const auto below = shot_region("step-06.png", 8, 200, 168, 700);
  EXPECT_TRUE(below.all_near({247, 247, 248, 255}, 3)) << below.describe();
  // The focused field's ring while typing: the blue border at its left edge.
  const auto border = shot_region("step-06.png", 8, 778, 9, 790);
  EXPECT_GT(border.mean[2], 180) << border.describe();
  EXPECT_LT(border.mean[0], 120) << border.describe();
  // No rows with nothing found: the column is flat again.
  const auto empty = shot_region("step-18.png", 8, 200, 168, 700);
  EXPECT_TRUE(empty.all_near({247, 247, 248, 255}, 3)) << empty.describe();
}

TEST_F(NavigatorScript, RowsAreDraggedOntoLaterRowsUnlessASearchIsActive) {
  const auto r = run(
      std::string(R"js([{"mouse_drag":{"from":"tip:2 · What this spike shows","to":"tip:5 · Code","frames":12}},)js") +
          R"js({"wait":3},{"expect_dump":"status \"Moved slide 2 to "},{"expect_dump":"listed 7: 1 2 3 4 5 6 7"},)js"
          R"js({"click":"Search slides"},{"type":"i"},)js" +
          kAfterSearch +
          R"js(,"dump",{"mouse_drag":{"from":"tip:2 · Builds, with more options","to":"tip:5 · What this spike shows","frames":12}},)js"
          R"js({"wait":3},"dump"])js",
      "drag");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const std::string before = file("step-09.txt");
  const std::string after = file("step-12.txt");
  ASSERT_NE(before.find("navigator search \"i\""), std::string::npos) << before.substr(0, 600);
  // The second drag moved nothing: the slide list reads as before it.
  const auto slides_line = [](const std::string& dump) {
    const auto at = dump.find("\nslides ");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at + 1) - at);
  };
  EXPECT_FALSE(slides_line(before).empty());
  EXPECT_EQ(slides_line(before), slides_line(after));
}

}  // namespace
