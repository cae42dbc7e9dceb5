// The slide navigator driven by step scripts: the program itself under Xvfb
// at 1280 × 800 on the demo deck, its dump lines and shots. Between a typed
// search and its list, the field's text reaches the window a frame after the
// key and the list 250 ms after that, so scripts wait 300 ms and two frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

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

  // Tops of the thumbnail frames in the navigator's list: where the column
  // of their left borders (x 36) leaves the list's flat background. A ring
  // a few pixels above a frame is taken as part of it.
  std::vector<int> frame_tops(const std::string& name) {
    std::vector<int> tops;
    const auto image = window::load_png(out / name);
    EXPECT_TRUE(image) << name;
    if (!image) return tops;
    const test_support::Picture picture{image->width, image->height, image->rgba};
    bool in_background = true;
    for (int y = 95; y < 766; ++y) {
      const bool flat =
          test_support::region(picture, 36, y, 37, y + 1).all_near({247, 247, 248, 255}, 3);
      if (in_background && !flat) {
        if (!tops.empty() && y - tops.back() <= 6) tops.pop_back();
        tops.push_back(y);
      }
      in_background = flat;
    }
    return tops;
  }
  // Rows of the editor area drawn as one grey line across x 290..600: the
  // rules of the slide separators. The area starts under the panel's header
  // and its toolbar row, whose bottom border is such a line too.
  std::vector<int> rule_rows(const std::string& name) {
    std::vector<int> rows;
    const auto image = window::load_png(out / name);
    EXPECT_TRUE(image) << name;
    if (!image) return rows;
    const test_support::Picture picture{image->width, image->height, image->rgba};
    for (int y = 124; y < 766; ++y) {
      const auto r = test_support::region(picture, 290, y, 600, y + 1);
      const bool uniform = r.max[0] == r.min[0] && r.max[1] == r.min[1] && r.max[2] == r.min[2];
      const bool grey = std::abs(r.mean[0] - r.mean[2]) <= 6 && r.mean[0] < 245;
      if (uniform && grey && (rows.empty() || rows.back() != y - 1)) rows.push_back(y);
    }
    return rows;
  }

  // Pixel rows of the thumbnail column (x 60..140) inside the list that
  // are the red of an edited slide's background.
  int red_rows(const std::string& name) {
    const auto image = window::load_png(out / name);
    EXPECT_TRUE(image) << name;
    if (!image) return 0;
    const test_support::Picture picture{image->width, image->height, image->rgba};
    int rows = 0;
    for (int y = 95; y < 766; ++y)
      if (test_support::region(picture, 60, y, 140, y + 1).all_near({208, 32, 32, 255}, 30)) ++rows;
    return rows;
  }

  std::filesystem::path out;
};

// The list is rebuilt 250 ms after the search's last change, which reaches
// it a few frames after the typing: the margin is in time, not frames.
constexpr const char* kAfterSearch = R"js({"wait_ms":600},{"wait":2})js";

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

TEST_F(NavigatorScript, AlignedThumbnailsFollowTheEditorsSlidesAndItsScroll) {
  // The column is aligned while the preview is hidden.
  const auto r = run(
      std::string(R"js([{"action":"toggle-preview"},{"action":"toggle-navigator-alignment"},)js") +
          R"js({"wait":5},"shot",{"wheel":{"at":"tip:2 · What this spike shows","by":[0,-120]}},)js"
          R"js({"wait":3},"shot",{"action":"toggle-navigator-alignment"},{"wait":5},"shot",)js"
          R"js({"action":"toggle-navigator-alignment"},{"click":"Search slides"},{"type":"Thank"},)js" +
          kAfterSearch + R"js(,{"expect_dump":"listed 1: 7"},"shot"])js",
      "aligned");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const auto on = frame_tops("step-04.png");
  const auto on_rules = rule_rows("step-04.png");
  ASSERT_GE(on.size(), 4U) << ::testing::PrintToString(on);
  ASSERT_GE(on_rules.size(), 3U) << ::testing::PrintToString(on_rules);
  // Slides 2, 3 and 4 start their frames the same distance below their
  // separators' rules: each thumbnail is as tall as its slide's text.
  const int offset = on[1] - on_rules[0];
  EXPECT_GE(offset, 0);
  EXPECT_LE(offset, 20);
  EXPECT_NEAR(on[2] - on_rules[1], offset, 1);
  EXPECT_NEAR(on[3] - on_rules[2], offset, 1);
  // Every slide here is taller than one pitch: the frames are further
  // apart than the free list's 89 px.
  EXPECT_GT(on[2] - on[1], 120);
  // 120 px of wheel over the list scrolls the list and the editor alike.
  const auto scrolled = frame_tops("step-07.png");
  const auto scrolled_rules = rule_rows("step-07.png");
  ASSERT_FALSE(scrolled.empty());
  ASSERT_FALSE(scrolled_rules.empty());
  EXPECT_NEAR(scrolled[0], on[1] - 120, 1) << ::testing::PrintToString(scrolled);
  EXPECT_NEAR(scrolled_rules[0], on_rules[0] - 120, 1) << ::testing::PrintToString(scrolled_rules);
  // Off again: the list is back at its own top with its 16 px gaps (one
  // frame every 88.875 px), and the text under the top edge stayed put.
  const auto off = frame_tops("step-10.png");
  const auto off_rules = rule_rows("step-10.png");
  ASSERT_GE(off.size(), 7U) << ::testing::PrintToString(off);
  EXPECT_NEAR(off[0], 105, 1);
  for (std::size_t i = 1; i < off.size(); ++i) EXPECT_NEAR(off[i] - off[i - 1], 89, 1) << i;
  ASSERT_FALSE(off_rules.empty());
  EXPECT_NEAR(off_rules[0], scrolled_rules[0], 1);
  // A search un-aligns the column: one free row at the list's top, the
  // editor where it was.
  const auto searched = frame_tops("step-17.png");
  const auto searched_rules = rule_rows("step-17.png");
  EXPECT_EQ(searched, std::vector<int>{105});
  ASSERT_FALSE(searched_rules.empty());
  EXPECT_NEAR(searched_rules[0], off_rules[0], 1);
}

TEST_F(NavigatorScript, AligningAScrolledEditorScrollsTheListToIt) {
  const auto r = run(std::string(R"js([{"action":"toggle-preview"},{"wait":3},)js") +
                         R"js({"wheel":{"at":"What this spike shows","by":[0,-300]}},{"wait":5},"shot",)js"
                         R"js({"action":"toggle-navigator-alignment"},{"wait":8},"shot"])js",
                     "scrolled");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const auto before = rule_rows("step-05.png");
  const auto after = rule_rows("step-08.png");
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  // The editor stays where it was scrolled to; the list, free at its top
  // before, now shows the slide at the editor's top edge level with it.
  EXPECT_NEAR(after[0], before[0], 1);
  EXPECT_NEAR(frame_tops("step-05.png").at(0), 105, 1);
  const auto frames = frame_tops("step-08.png");
  ASSERT_FALSE(frames.empty());
  EXPECT_GE(frames[0] - after[0], 0) << ::testing::PrintToString(frames);
  EXPECT_LE(frames[0] - after[0], 20) << ::testing::PrintToString(frames);
}

TEST_F(NavigatorScript, AThumbnailScrolledIntoViewShowsTheEditMadeWhileItWasAway) {
  // Eight new slides after the last make fifteen, more than the list shows.
  // The last one's thumbnail is seen (white) at the list's end, the list is
  // turned back to its top, the slide turns red while out of view, and the
  // list goes back to its end.
  std::string script = R"js([{"click":"tip:7 · Thank you"},{"expect_dump":"slide 7/7"},)js";
  for (int i = 0; i < 8; ++i) script += R"js({"key":"ctrl+shift+n"},{"wait":2},)js";
  script += R"js({"expect_dump":"slide 15/15"},{"wait_ms":400},{"wait":3},)js"
            R"js({"wheel":{"at":"tip:2 · What this spike shows","by":[0,-6000]}},{"wait":6},"shot",)js"
            R"js({"wheel":{"at":"tip:14 · Empty slide","by":[0,6000]}},{"wait":4},)js"
            R"js({"prop":{"target":"slide","key":"background","value":"#d02020"}},)js"
            R"js({"wait_ms":400},{"wait":4},"shot",)js"
            R"js({"wheel":{"at":"tip:2 · What this spike shows","by":[0,-6000]}},{"wait":6},"shot"])js";
  const auto r = run(script, "away");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // At the end before the edit: the last thumbnail (y 678..749) is white.
  const auto seen = shot_region("step-24.png", 40, 682, 160, 745);
  EXPECT_TRUE(seen.all_near({255, 255, 255, 255}, 4)) << seen.describe();
  EXPECT_EQ(red_rows("step-24.png"), 0);
  // At the top after the edit the title slide shows and no thumbnail is red.
  const auto first = shot_region("step-30.png", 39, 107, 161, 174);
  EXPECT_LT(first.luminance(), 120) << first.describe();
  EXPECT_EQ(red_rows("step-30.png"), 0);
  // Back at the end, the last thumbnail is the edited slide: red over most
  // of its height (about 70 px), not the white it had when last seen.
  EXPECT_GT(red_rows("step-33.png"), 50);
  const auto edited = shot_region("step-33.png", 40, 682, 160, 745);
  EXPECT_TRUE(edited.all_near({208, 32, 32, 255}, 30)) << edited.describe();
}

}  // namespace
