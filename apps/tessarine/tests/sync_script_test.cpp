// Collaboration through the in-process room, driven by a step script: the
// program itself under Xvfb at 1280 × 800 on the demo deck. A simulated peer
// types into a heading and moves her caret; the host types beside her text
// and undoes only its own edit. The collaborate button's avatars and the
// participants menu it opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"

namespace {

class SyncScript : public program_test::ProgramDisplay {
 protected:
  ProgramRun run(const std::string& script, const std::string& name) {
    out = std::filesystem::path(::testing::TempDir()) / ("tsr-sync-script-" + std::to_string(::getpid())) / name;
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
  void TearDown() override {
    // For a look at what a run left: TSR_KEEP names a folder to copy it to.
    if (const char* keep = std::getenv("TSR_KEEP"); keep && !out.empty() && std::filesystem::exists(out))
      std::filesystem::copy(out, std::filesystem::path(keep) / out.filename(),
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::path out;
};

// A dump after an edit waits thirty frames (half a second): the navigator's
// rows, which the dump lists, follow an edit 250 ms later.
TEST_F(SyncScript, APeersTextArrivesHerCaretShowsAndUndoKeepsIt) {
  const auto r = run(std::string(R"js([{"sync":{"serve":true}},{"sync":{"peer":"ana"}},)js") +
                         R"js({"peer_edit":{"peer":"ana","block":"Two columns","insert":{"text":"!","offset":11}}},)js"
                         R"js({"wait":5},{"expect_dump":"\"Two columns!\""},{"wait_ms":400},{"wait":2},"shot",)js"
                         R"js({"peer_cursor":{"peer":"ana","block":"Two columns","offset":4}},{"wait":3},)js"
                         R"js({"expect_dump":"sync peers 2 · you · \"ana\" caret block"},{"wait_ms":400},{"wait":2},"shot",)js"
                         R"js({"cursor":{"block":"Two columns!","offset":12}},{"type":"?"},{"wait":3},)js"
                         R"js({"expect_dump":"\"Two columns!?\""},{"key":"ctrl+z"},{"wait":30},)js"
                         R"js({"expect_dump":"\"Two columns!\""},"dump"])js",
                     "peer");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const std::string dump = file("step-22.txt");
  EXPECT_NE(dump.find("\nsync local · live\nsync peers 2 · you · \"ana\" caret block"), std::string::npos)
      << dump.substr(0, 2000);
  EXPECT_EQ(dump.find("Two columns!?"), std::string::npos) << "the host's own edit is undone";
  // Navigator row 4 (the "Two columns" slide, frame y 372..443, right edge
  // x 163): her 6 px dot in peer colour 0 (a blue) sits at its top right
  // once her caret is there, and not before.
  const auto before = shot_region("step-08.png", 150, 375, 161, 385);
  const auto after = shot_region("step-14.png", 150, 375, 161, 385);
  EXPECT_GT(before.luminance(), 200) << before.describe();
  EXPECT_GT(before.min[0], 120) << "no dot yet: " << before.describe();
  // Its darkest pixels are the dot's colour, rgb(39, 96, 176) give or take.
  EXPECT_NEAR(after.min[0], 39, 30) << after.describe();
  EXPECT_NEAR(after.min[1], 96, 30) << after.describe();
  EXPECT_NEAR(after.min[2], 176, 30) << after.describe();
  EXPECT_LT(after.luminance(), before.luminance() - 10) << after.describe();
}

TEST_F(SyncScript, TheCollaborateButtonShowsWhoIsHereAndOpensTheParticipants) {
  const auto r = run(std::string(R"js([{"wait":3},{"expect":"tip:Collaborate on this document"},"shot",)js") +
                         R"js({"sync":{"serve":true}},{"wait":3},{"expect":"tip:Participants"},"shot",)js"
                         R"js({"sync":{"peer":"ana"}},{"sync":{"peer":"bo"}},)js"
                         R"js({"peer_cursor":{"peer":"ana","block":"Two columns","offset":4}},{"wait":5},)js"
                         R"js({"expect":"tip:ana \u00b7 slide 4 \u00b7 editing"},{"expect":"tip:bo \u00b7 editing"},)js"
                         R"js({"wait_ms":400},{"wait":2},"shot",{"click":"tip:Participants"},{"wait":3},)js"
                         R"js({"expect_dump":"popover open"},{"wait_ms":400},{"wait":2},"shot",{"key":"escape"},)js"
                         R"js({"sync":{"offline":true}},{"wait":3},"shot","dump"])js",
                     "avatars");
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The collaborate button (x 940..1016, y 10..42): the icon alone, then two
  // grey placeholders, then ana's blue circle and bo's red one.
  const auto icon = shot_region("step-03.png", 950, 16, 990, 36);
  const auto grey = shot_region("step-07.png", 952, 16, 988, 36);
  const auto ana = shot_region("step-16.png", 949, 18, 961, 32);
  const auto bo = shot_region("step-16.png", 975, 18, 987, 32);
  EXPECT_GT(icon.luminance(), grey.luminance() - 40) << icon.describe();
  EXPECT_NEAR(grey.mean[0], grey.mean[2], 12) << "grey: " << grey.describe();
  EXPECT_LT(grey.luminance(), 235) << grey.describe();
  EXPECT_GT(ana.mean[2], ana.mean[0] + 60) << ana.describe();
  EXPECT_GT(bo.mean[0], bo.mean[2] + 60) << bo.describe();
  // The open menu below the button: a light panel with ana's blue initials disc.
  const auto panel = shot_region("step-22.png", 840, 140, 1000, 150);
  const auto disc = shot_region("step-22.png", 792, 92, 806, 106);
  EXPECT_GT(panel.luminance(), 235) << panel.describe();
  EXPECT_GT(disc.mean[2], disc.mean[0] + 60) << disc.describe();
}

// The line index of the first dump line holding the text, or npos.
std::size_t line_with(const std::vector<std::string>& lines, std::string_view text, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return std::string::npos;
}

// The [x,y WxH] of a dump's UI line.
std::array<int, 4> rect_of(const std::string& line) {
  std::array<int, 4> out{};
  const auto at = line.find('[');
  if (at == std::string::npos ||
      std::sscanf(line.c_str() + at, "[%d,%d %dx%d]", &out[0], &out[1], &out[2], &out[3]) != 4)
    return {};
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(SyncScript, ACommentIsListedPinnedAndResolved) {
  const auto r = run(std::string(R"js([{"sync":{"serve":true}},{"comment":{"text":"Check the title","on":"slide"}},)js") +
                         R"js({"wait":3},{"expect_dump":"comments 1 \u00b7 open 1"},{"click":"tip:Comments"},{"wait":5},)js"
                         R"js({"expect":"Slide 1"},{"expect":"Check the title"},{"wait_ms":400},{"wait":2},"shot","dump",)js"
                         R"js({"click":"Check the title"},{"wait":5},{"expect":"Resolve"},{"click":"Resolve"},{"wait":5},)js"
                         R"js({"expect_dump":"comments 1 \u00b7 open 0"},{"wait_ms":400},{"wait":2},"shot","dump"])js",
                     "comments");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const auto open = split_lines(file("step-12.txt"));
  const std::size_t summary = line_with(open, "comments 1 \u00b7 open 1");
  ASSERT_NE(summary, std::string::npos);
  ASSERT_LT(summary + 1, open.size());
  EXPECT_NE(open[summary + 1].find(" \u00b7 slide \u00b7 open \u00b7 1 replies \u00b7 \"Check the title\" \u00b7 by "
                                   "\"Local reviewer\""),
            std::string::npos)
      << open[summary + 1];
  // The pin sits with its top-left corner on slide point (28, 24): where
  // the dump's preview slide puts that point, the shot shows a 24 px badge
  // in the author's colour (the pin's background in the dump).
  const std::size_t slide_line = line_with(open, "PreviewSlide");
  ASSERT_NE(slide_line, std::string::npos);
  const auto slide = rect_of(open[slide_line]);
  ASSERT_GT(slide[2], 100) << open[slide_line];
  const double scale = slide[2] / 1920.0;
  const int x = static_cast<int>(std::lround(slide[0] + 28 * scale));
  const int y = static_cast<int>(std::lround(slide[1] + 24 * scale));
  const std::size_t pin = line_with(open, "Pin,BlockStage");
  ASSERT_NE(pin, std::string::npos) << "no pin in the UI tree";
  const auto box = rect_of(open[pin]);
  EXPECT_NEAR(box[0], x, 1) << open[pin];
  EXPECT_NEAR(box[1], y, 1) << open[pin];
  EXPECT_EQ(box[2], 24) << open[pin];
  EXPECT_EQ(box[3], 24) << open[pin];
  const auto hex = open[pin].substr(open[pin].find("bg=#") + 4, 6);
  const std::array<int, 4> author{std::stoi(hex.substr(0, 2), nullptr, 16), std::stoi(hex.substr(2, 2), nullptr, 16),
                                  std::stoi(hex.substr(4, 2), nullptr, 16), 255};
  EXPECT_GT(std::max({author[0], author[1], author[2]}) - std::min({author[0], author[1], author[2]}), 40)
      << "an author colour is never grey: " << hex;
  const auto is_author = [&](const test_support::RegionStats& r) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(r.mean[c] - author[static_cast<std::size_t>(c)]) > 20) return false;
    return true;
  };
  struct Band {
    const char* where;
    int x0, y0, x1, y1;
    bool pin;
  };
  // Relative to the pin's corner; the letter fills its middle, the corners
  // but the bottom-left are round.
  const Band bands[] = {
      {"left edge", 1, 9, 5, 15, true},         {"right edge", 19, 9, 23, 15, true},
      {"top edge", 9, 1, 15, 3, true},          {"bottom edge", 9, 21, 15, 23, true},
      {"bottom-left corner", 1, 20, 4, 23, true}, {"top-left corner", 0, 0, 2, 2, false},
      {"left of it", -6, 9, -2, 15, false},     {"right of it", 26, 9, 30, 15, false},
      {"below it", 8, 26, 16, 30, false},
  };
  for (const auto& b : bands) {
    const auto r = shot_region("step-11.png", x + b.x0, y + b.y0, x + b.x1, y + b.y1);
    EXPECT_EQ(is_author(r), b.pin) << b.where << ": " << r.describe() << " against #" << hex;
  }
  // Resolved: the dump says so, and the pin is gone.
  const auto resolved = split_lines(file("step-22.txt"));
  EXPECT_EQ(line_with(resolved, "resolved \u00b7 1 replies"), line_with(resolved, "comments 1") + 1);
  for (const auto& b : bands) {
    const auto r = shot_region("step-21.png", x + b.x0, y + b.y0, x + b.x1, y + b.y1);
    EXPECT_FALSE(is_author(r)) << "the pin is gone, " << b.where << ": " << r.describe();
  }
}

TEST_F(SyncScript, ACommentPlacedOnTheStageIsTypedThereAndPinnedAtItsPoint) {
  const auto r = run(std::string(R"js([{"sync":{"serve":true}},{"wait":3},)js") +
                         R"js({"click":"tip:Add comment \u00b7 click in the preview"},{"wait":3},)js"
                         R"js({"stage_click":[960,700]},{"wait":3},{"type":"Move this"},{"wait":3},)js"
                         R"js({"expect":"Add comment"},{"wait_ms":400},{"wait":2},"shot","dump",{"key":"enter"},{"wait":5},)js"
                         R"js({"expect_dump":"\u00b7 open \u00b7 1 replies \u00b7 \"Move this\""},)js"
                         R"js({"wait_ms":400},{"wait":2},"shot","dump"])js",
                     "placed");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // The draft's panel (340 x 170) opens just below and right of the press,
  // kept 8 px inside the preview area.
  const auto typing = split_lines(file("step-13.txt"));
  const std::size_t slide_line = line_with(typing, "PreviewSlide");
  ASSERT_NE(slide_line, std::string::npos);
  const auto slide = rect_of(typing[slide_line]);
  const double scale = slide[2] / 1920.0;
  const int x = static_cast<int>(std::lround(slide[0] + 960 * scale));
  const int y = static_cast<int>(std::lround(slide[1] + 700 * scale));
  const std::size_t panel_line = line_with(typing, "StageTextPanel");
  ASSERT_NE(panel_line, std::string::npos);
  const auto panel = rect_of(typing[panel_line]);
  const auto area = rect_of(typing[line_with(typing, "PreviewArea")]);
  EXPECT_EQ(panel[2], 340) << typing[panel_line];
  EXPECT_EQ(panel[3], 170) << typing[panel_line];
  EXPECT_NEAR(panel[0], std::min(x + 8, area[0] + area[2] - 340 - 8), 2) << typing[panel_line];
  EXPECT_NEAR(panel[1], std::min(y + 8, area[1] + area[3] - 170 - 8), 2) << typing[panel_line];
  EXPECT_EQ(line_with(typing, "\"Move this\"", panel_line) != std::string::npos, true);
  const auto surface = shot_region("step-12.png", panel[0] + 20, panel[1] + panel[3] - 30, panel[0] + 120,
                                   panel[1] + panel[3] - 10);
  EXPECT_GT(surface.min[0], 200) << "the panel's light surface over the dark slide: " << surface.describe();
  // Saved at the point, with no error; the panel is gone and the pin's
  // corner is on the point.
  const auto saved = split_lines(file("step-20.txt"));
  EXPECT_EQ(line_with(saved, "StageTextPanel"), std::string::npos);
  const std::size_t thread = line_with(saved, "\"Move this\"");
  ASSERT_NE(thread, std::string::npos);
  float px = 0, py = 0;
  const auto point = saved[thread].find(" point ");
  ASSERT_NE(point, std::string::npos) << saved[thread];
  ASSERT_EQ(std::sscanf(saved[thread].c_str() + point, " point %f,%f", &px, &py), 2) << saved[thread];
  EXPECT_NEAR(px, 960, 0.01) << saved[thread];
  EXPECT_NEAR(py, 700, 0.01) << saved[thread];
  EXPECT_EQ(line_with(saved, "(error)"), std::string::npos) << "no failure in the status line";
  const std::size_t pin = line_with(saved, "Pin,BlockStage");
  ASSERT_NE(pin, std::string::npos);
  const auto box = rect_of(saved[pin]);
  EXPECT_NEAR(box[0], x, 1) << saved[pin];
  EXPECT_NEAR(box[1], y, 1) << saved[pin];
  const auto hex = saved[pin].substr(saved[pin].find("bg=#") + 4, 6);
  const auto inside = shot_region("step-19.png", x + 1, y + 9, x + 5, y + 15);
  const int want[] = {std::stoi(hex.substr(0, 2), nullptr, 16), std::stoi(hex.substr(2, 2), nullptr, 16),
                      std::stoi(hex.substr(4, 2), nullptr, 16)};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(inside.mean[c], want[c], 20) << inside.describe() << " against #" << hex;
}

TEST_F(SyncScript, AVersionIsBrowsedOnTheStageAndRestoredAsANewEdit) {
  const auto r = run(std::string(R"js([{"sync":{"serve":true}},{"version":{"save":"v1"}},)js") +
                         R"js({"cursor":{"block":"Two columns","offset":11}},{"type":"!"},{"version":{"browse":"v1"}},)js"
                         R"js({"wait":3},{"version":{"expect_displayed":true}},{"version":{"restore":true}},)js"
                         R"js({"version":{"expect_converged":true}},{"wait":30},"dump"])js",
                     "version");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  const std::string dump = file("step-11.txt");
  EXPECT_NE(dump.find("\"Two columns\""), std::string::npos) << dump.substr(0, 2000);
  EXPECT_EQ(dump.find("Two columns!"), std::string::npos) << "the restore took the typed text away";
  EXPECT_NE(dump.find("versions 1 \u00b7 latest \u201cv1\u201d by You 2000-01-01 00:00 UTC \u00b7 browsing none"),
            std::string::npos);
}

TEST_F(SyncScript, TheHistoryPanelDocksUnderABrowsedVersionAndCentresTheComparison) {
  // The panel opened by the save holds the keys: Escape closes it before
  // the typing.
  const auto r = run(std::string(R"js([{"sync":{"serve":true}},{"version":{"save":"v1"}},{"key":"escape"},{"wait":2},)js") +
                         R"js({"cursor":{"block":"Two columns","offset":11}},{"type":"!"},{"wait":3},)js"
                         R"js({"expect_dump":"\"Two columns!\""},{"wait_ms":400},{"wait":2},"shot",)js"
                         R"js({"version":{"browse":"v1"}},{"wait":3},{"version":{"expect_displayed":true}},)js"
                         R"js({"expect":"Next slide"},{"wait_ms":400},{"wait":2},"shot","dump",)js"
                         R"js({"click":"Compare with current"},{"wait":5},{"expect":"Hide comparison"},)js"
                         R"js({"wait_ms":400},{"wait":2},"shot","dump",{"version":{"restore":true}},)js"
                         R"js({"version":{"expect_converged":true}},{"wait":30},"dump"])js",
                     "panel");
  ASSERT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  // Docked: 580 px wide, centred at the bottom of the 1280 px window, its
  // text inside 18 px of padding; the opened version's first slide only
  // offers the next one.
  const auto docked = split_lines(file("step-19.txt"));
  const std::size_t heading = line_with(docked, "\"v1 \u00b7 You \u00b7 2000-01-01 00:00 UTC \u00b7 Read-only\"");
  ASSERT_NE(heading, std::string::npos) << file("step-19.txt").substr(0, 4000);
  const auto head = rect_of(docked[heading]);
  EXPECT_EQ(head[0], (1280 - 580) / 2 + 19) << docked[heading];
  EXPECT_EQ(head[2], 580 - 38) << docked[heading];
  EXPECT_GT(head[1], 600) << "at the bottom: " << docked[heading];
  // (The stage's own arrows are tooltips, tip="…", not texts.)
  EXPECT_NE(line_with(docked, "\"Slide 1 of 7\"", heading), std::string::npos);
  EXPECT_NE(line_with(docked, "] \"Next slide\"", heading), std::string::npos);
  EXPECT_EQ(line_with(docked, "] \"Previous slide\"", heading), std::string::npos);
  EXPECT_NE(line_with(docked, "versions 1 \u00b7 latest \u201cv1\u201d by You 2000-01-01 00:00 UTC \u00b7 browsing "
                              "00000000-0000-0000-0000-000000000001"),
            std::string::npos);
  // Compared: 980 px wide and centred, the saved slides above the current
  // ones.
  const auto compared = split_lines(file("step-26.txt"));
  const std::size_t saved = line_with(compared, "\"Saved version\"");
  ASSERT_NE(saved, std::string::npos) << file("step-26.txt").substr(0, 4000);
  EXPECT_EQ(rect_of(compared[saved])[0], (1280 - 980) / 2 + 19) << compared[saved];
  EXPECT_EQ(rect_of(compared[saved])[2], 980 - 38) << compared[saved];
  EXPECT_NE(line_with(compared, "\"Current deck\"", saved), std::string::npos);
  EXPECT_NE(line_with(compared, "\"Slide 7\"", saved), std::string::npos);

  // The stage: the live fourth slide (white) before, the version's first
  // (dark blue) while browsing with the panel docked below it, and the
  // scrim over it while comparing. The panel's own surface is light.
  const auto live = shot_region("step-11.png", 400, 110, 460, 190);
  const auto version = shot_region("step-18.png", 400, 110, 460, 190);
  const auto scrim = shot_region("step-25.png", 400, 110, 460, 190);
  const auto surface = shot_region("step-18.png", 700, 735, 900, 765);
  EXPECT_GT(live.luminance(), 230) << live.describe();
  EXPECT_LT(version.luminance(), 70) << version.describe();
  EXPECT_GT(version.mean[2], version.mean[0] + 20) << version.describe();
  EXPECT_GT(scrim.luminance(), version.luminance() + 80) << scrim.describe();
  EXPECT_LT(scrim.luminance(), live.luminance() - 30) << scrim.describe();
  EXPECT_GT(surface.min[0], 235) << surface.describe();

  // Restored as a new edit: the typed mark is gone again.
  const std::string restored = file("step-30.txt");
  EXPECT_NE(restored.find("\"Two columns\""), std::string::npos);
  EXPECT_EQ(restored.find("Two columns!"), std::string::npos) << restored.substr(0, 2000);
}

TEST_F(SyncScript, ACommentOnAnUnsharedDocumentFails) {
  const auto r = run(R"js([{"comment":{"text":"Check the title","on":"slide"}}])js", "unshared");
  EXPECT_EQ(r.code, 1);
  bool said = false;
  for (const auto& line : r.lines) said = said || line.ends_with("Comments are available on shared documents");
  EXPECT_TRUE(said) << ::testing::PrintToString(r.lines);
}

}  // namespace
