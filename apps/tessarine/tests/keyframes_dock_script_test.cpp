// The keyframe dock as a user meets it: the program on the demo deck at
// 1280 × 800 under Xvfb. Opening it shows the header, the ruler and the
// empty message on the dock's background; Auto-key flips; with Auto-key on
// a stage drag of the heading keys its position at the playhead, the frame
// field moves the playhead, a second drag adds a key there, and playing
// from the start stops on the last key. On Curves the keyed lane plots in
// its colour and hovering the plot reads the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

using program_test::line_of;

class KeyframeDockScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

// The dock is the window's lowest 260 px: y 540..800; its header row runs
// from 545 to 581, the ruler to 603, and the lanes follow 24 px apart.
constexpr std::array<int, 4> kDockBackground{0xF7, 0xF7, 0xF8, 255};

TEST_F(KeyframeDockScript, OpensWithItsHeaderRulerAndMessageAndAutoKeyFlips) {
  const auto result = run(
      R"js([{"action":"keyframes"},{"wait":3},"shot","dump",)js"
      R"js({"expect":"Keyframes"},{"expect":"Curves"},{"expect":"Clips"},{"expect":"Build Preview"},)js"
      R"js({"expect":"Frames \u00b7 30 per second"},)js"
      R"js({"expect":"No keys yet. Turn a diamond on in the inspector, or edit a value with Auto-key on."},)js"
      R"js({"click":"Auto-key"},{"expect_dump":"auto-key on"},{"click":"Auto-key"},{"expect_dump":"auto-key off"}])js");
  expect_passed(result);
  const std::string dock = line_of(read("step-04.txt"), "keyframes ");
  EXPECT_NE(dock.find(" \u00b7 auto-key off \u00b7 dock open 260px \u00b7 page keyframes \u00b7 "), std::string::npos)
      << dock;

  const auto picture = shot("step-03.png");
  // Below the message, across the timeline and the left column.
  const auto empty = test_support::region(picture, 4, 720, 1276, 796);
  EXPECT_TRUE(empty.all_near(kDockBackground, 2)) << empty.describe();
  // The header between the Auto-key button and the "Selected" toggle.
  const auto header = test_support::region(picture, 850, 548, 895, 578);
  EXPECT_TRUE(header.all_near(kDockBackground, 2)) << header.describe();
  // The ruler's ticks draw on it: darker pixels within, but mostly the
  // dock's colour.
  const auto ruler = test_support::region(picture, 240, 584, 1270, 602);
  EXPECT_LT(ruler.min[0], 200) << ruler.describe();
  EXPECT_GT(ruler.mean[0], 225) << ruler.describe();
}

// A scripted run steps its clock by 1/60 s a frame, so playing 30 frames
// at 30 per second takes 60 of them whatever the machine's load.
TEST_F(KeyframeDockScript, AutoKeyDragsKeyThePositionTheFrameFieldMovesAndPlayStopsOnTheLastKey) {
  const auto result = run(
      R"js([{"action":"keyframes"},{"wait":3},{"click":"Auto-key"},{"expect_dump":"auto-key on"},)js"
      R"js({"cursor":{"block":"Tessarine","offset":0}},{"stage_click":"element"},{"wait":3},)js"
      R"js({"stage_drag":{"by":[100,0]}},{"wait":3},"dump",)js"
      R"js({"click":"tip:Frame (30 per second): type a frame and press Return"},{"type":"30"},{"key":"enter"},)js"
      R"js({"wait":3},"dump","shot",{"expect":"00:00:01:00"},)js"
      R"js({"stage_drag":{"by":[100,0]}},{"wait":3},"dump","shot",)js"
      R"js({"click":"tip:Go to the start|Home"},{"expect_dump":"keyframes on \u00b7 frame 0 \u00b7 "},)js"
      R"js({"click":"tip:Play|Space"},{"wait":75},{"expect_dump":"frame 30 \u00b7 paused"},"dump"])js");
  expect_passed(result);

  const std::string first = read("step-10.txt");
  EXPECT_NE(line_of(first, "  lane Element(").find("\"Position X\" p:x \u00b7 number \u00b7 keys 0 \u00b7 "),
            std::string::npos)
      << first;
  const std::string moved = read("step-15.txt");
  EXPECT_NE(line_of(moved, "keyframes ").find(" \u00b7 frame 30 \u00b7 paused \u00b7 "), std::string::npos) << moved;
  const std::string second = read("step-20.txt");
  EXPECT_NE(line_of(second, "  lane Element(").find("\"Position X\" p:x \u00b7 number \u00b7 keys 0 30 \u00b7 "),
            std::string::npos)
      << second;
  const std::string played = read("step-27.txt");
  EXPECT_NE(line_of(played, "keyframes ").find("keyframes on \u00b7 frame 30 \u00b7 paused \u00b7 "), std::string::npos)
      << played;

  // The first lane row (y 628..652): a diamond at frame 0 (x 232 + 10) in
  // both shots, and one at frame 30 (x 232 + 190) only after the second
  // drag; the track between the two is the dock's colour before it.
  const auto one = shot("step-16.png");
  const auto two = shot("step-21.png");
  EXPECT_LT(test_support::region(one, 237, 634, 248, 644).min[0], 150);
  const auto empty_at_30 = test_support::region(one, 412, 630, 432, 650);
  EXPECT_GT(empty_at_30.min[0], 200) << empty_at_30.describe();
  const auto key_at_30 = test_support::region(two, 416, 633, 428, 645);
  EXPECT_LT(key_at_30.min[0], 150) << key_at_30.describe();
}

// The Clips tab on the first slide: the heading's build starts at frame 30
// and its subtitle's follows at 57. A click on the first bar rehearses from
// its start: that bar lights, the later one stays as it was.
TEST_F(KeyframeDockScript, ClipsShowTheBuildsAndABarClickRehearsesFromIt) {
  constexpr const char* kFirst = "Build In \u00b7 Spring Pop \u00b7 On click \u00b7 frames 30\u201357 \u00b7 click 1";
  constexpr const char* kSecond = "Build In \u00b7 Rise \u00b7 After previous \u00b7 frames 57\u201369 \u00b7 click 1";
  const auto result = run(std::string(R"js([{"action":"keyframes"},{"wait":3},{"click":"Clips"},{"wait":3},)js") +
                          R"js({"expect":"Element clips and keys"},"dump",{"click":"tip:)js" + kFirst +
                          R"js("},{"wait":3},{"expect_dump":"keyframes rehearsal on"},"dump","shot"])js");
  expect_passed(result);
  const std::string before = read("step-06.txt");
  const std::string after = read("step-10.txt");
  EXPECT_NE(line_of(after, "keyframes on ").find("keyframes on \u00b7 frame 30 \u00b7 "), std::string::npos) << after;
  const auto bar = [](const std::string& dump, const char* tip) {
    const std::string wanted = std::string("tip=\"") + tip + "\"";
    std::size_t at = dump.find(wanted);
    if (at == std::string::npos) return std::string();
    at = dump.find(" bg=", at);
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
  };
  ASSERT_FALSE(bar(before, kFirst).empty()) << before;
  ASSERT_FALSE(bar(before, kSecond).empty()) << before;
  EXPECT_NE(bar(after, kFirst), bar(before, kFirst)) << "the started bar glows";
  EXPECT_EQ(bar(after, kSecond), bar(before, kSecond)) << "the one starting at 57 waits";
  // The heading's row (y 606..624): the lit bar between x 424 and 582 is
  // darker than the dock, the second row's bar not yet.
  const auto picture = shot("step-11.png");
  const auto lit = test_support::region(picture, 470, 609, 580, 621);
  const auto waiting = test_support::region(picture, 600, 634, 652, 646);
  EXPECT_LT(lit.mean[0], waiting.mean[0]) << lit.describe() << " / " << waiting.describe();
}

// Pixels of [x0, x1) × [y0, y1) within `tolerance` of `rgb` on each channel.
std::size_t near_count(const test_support::Picture& p, int x0, int y0, int x1, int y1, std::array<int, 3> rgb,
                       int tolerance) {
  std::size_t n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, static_cast<int>(p.height)); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, static_cast<int>(p.width)); ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x)) * 4;
      bool near = true;
      for (std::size_t c = 0; c < 3; ++c) near = near && std::abs(int{p.rgba[at + c]} - rgb[c]) <= tolerance;
      n += near ? 1 : 0;
    }
  return n;
}

// The Curves tab on the two keys of "Position X" made by Auto-key drags
// (the drags key "Position Y" too, so both lanes plot until "Position X"
// is focused). The plot spans x 232..1280 and y 633..800; after the last
// key at frame 30 (x 422) the curve holds the last value.
TEST_F(KeyframeDockScript, CurvesPlotTheLaneInItsColourAndTheHoverReadsTheFrame) {
  const auto result = run(
      R"js([{"action":"keyframes"},{"wait":3},{"click":"Auto-key"},)js"
      R"js({"cursor":{"block":"Tessarine","offset":0}},{"stage_click":"element"},{"wait":3},)js"
      R"js({"stage_drag":{"by":[100,0]}},{"wait":3},)js"
      R"js({"click":"tip:Frame (30 per second): type a frame and press Return"},{"type":"30"},{"key":"enter"},)js"
      R"js({"wait":3},{"stage_drag":{"by":[100,0]}},{"wait":3},)js"
      R"js({"click":"Curves"},{"wait":3},{"expect":"Value over frames"},"shot",)js"
      R"js({"click":"tip:Tessarine, drawn by tsr_ecs \u00b7 Position X"},{"wait":3},)js"
      R"js({"hover":[322,700]},{"wait":3},"dump","shot"])js");
  expect_passed(result);
  constexpr std::array<int, 3> kLane{0x25, 0x63, 0xEB};  // the first lane's colour
  const auto plotted = shot("step-18.png");
  // Both lanes share one range: the held value after frame 30 is a 2 px
  // line in the upper band.
  EXPECT_GT(near_count(plotted, 500, 636, 1200, 700, kLane, 8), 1000U);
  EXPECT_GT(near_count(plotted, 14, 644, 26, 656, kLane, 8), 40U) << "the lane's swatch";
  const auto below = test_support::region(plotted, 500, 705, 1200, 770);
  EXPECT_TRUE(below.all_near({255, 255, 255, 255}, 2)) << below.describe();

  // Focused, the lane alone fills the band: the readout at x 322 is frame
  // (322 − 232 − 10) / 6.
  const std::string dump = read("step-23.txt");
  const std::size_t at = dump.find("CurveHoverValue [");
  ASSERT_NE(at, std::string::npos) << dump;
  const std::string line = dump.substr(at, dump.find('\n', at) - at);
  EXPECT_NE(line.find("] \"Frame 13.33 \u00b7 "), std::string::npos) << line;
  EXPECT_EQ(line.find("display-none"), std::string::npos) << line;
  const auto hovered = shot("step-24.png");
  const auto line_px = test_support::region(hovered, 322, 645, 323, 690);
  EXPECT_LT(line_px.max[0], 160) << "the hover line: " << line_px.describe();
  const auto box = test_support::region(hovered, 332, 709, 456, 727);
  EXPECT_LT(box.luminance(), 110) << "the readout's dark box: " << box.describe();
  EXPECT_GT(near_count(hovered, 500, 636, 1280, 800, kLane, 8), 1000U) << "still plotted in its colour";
}

}  // namespace

namespace {

// "Keys For" on the slide form is an edit of "ui.kf-transition": while the
// dock is open, "departure" makes the transition lanes edit the departure
// and the dock's first dump line names that side; "arrival" brings it back.
TEST_F(KeyframeDockScript, KeysForPicksTheTransitionSide) {
  const auto result = run(
      R"js([{"action":"keyframes"},{"wait":3},)js"
      R"js({"edit":{"key":"ui.kf-transition","value":"departure"}},{"wait":3},"dump",)js"
      R"js({"edit":{"key":"ui.kf-transition","value":"arrival"}},{"wait":3},"dump","shot"])js");
  expect_passed(result);
  const std::string departure = line_of(read("step-05.txt"), "keyframes ");
  EXPECT_TRUE(departure.starts_with("keyframes on \u00b7 ")) << departure;
  EXPECT_TRUE(departure.ends_with(" \u00b7 transition side departure")) << departure;
  const std::string arrival = line_of(read("step-08.txt"), "keyframes ");
  EXPECT_TRUE(arrival.ends_with(" \u00b7 transition side arrival")) << arrival;
  // The dock stays open below the work area.
  const auto picture = shot("step-09.png");
  const auto empty = test_support::region(picture, 4, 720, 1276, 796);
  EXPECT_TRUE(empty.all_near(kDockBackground, 2)) << empty.describe();
}

}  // namespace
