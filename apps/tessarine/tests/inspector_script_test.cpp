// Inspector edits as a user meets them in the program's window under Xvfb,
// driven by the edit steps of a script on the demo deck: a position edit
// moves the element and Undo puts it back, a box shadow darkens a band under
// the element until two Undos clear it, the theme background turns the
// slide red, the pane, tab and Project Settings fields show in the dump's
// line, the notes bar shows the slide's notes once they are set, the
// settings search finds "Locked" and reveals it with a flash, and the layers
// pane selects and renames the heading of "Two columns".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class InspectorScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }

  std::optional<float> centre_x(const std::string& dump) {
    const std::string key = "element frame centre ";
    const auto at = dump.find(key);
    float x = 0;
    if (at == std::string::npos || std::sscanf(dump.c_str() + at + key.size(), "%f,", &x) != 1)
      return std::nullopt;
    return x;
  }
  static double luminance(const test_support::Picture& p, std::size_t i) {
    return 0.2126 * p.rgba[i] + 0.7152 * p.rgba[i + 1] + 0.0722 * p.rgba[i + 2];
  }
};

TEST_F(InspectorScript, APositionEditMovesTheElementAndUndoPutsItBack) {
  if (stopped()) return;
  const auto result = run(R"([{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},"dump",)"
                          R"({"edit":{"key":"el.x","value":40}},{"wait":3},"dump",)"
                          R"({"action":"undo"},{"wait":3},"dump"])");
  expect_passed(result);
  const auto before = centre_x(read("step-03.txt"));
  const auto moved = centre_x(read("step-06.txt"));
  const auto undone = centre_x(read("step-09.txt"));
  ASSERT_TRUE(before && moved && undone) << read("step-03.txt");
  EXPECT_NEAR(*moved, *before + 40, 1);
  EXPECT_NEAR(*undone, *before, 1);
}

TEST_F(InspectorScript, ABoxShadowDarkensABandUntilTwoUndosClearIt) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Right: the inspector","offset":0}},{"wait":3},"shot",)"
      R"({"edit":{"key":"el.box-shadow.enabled","value":true}},{"edit":{"key":"el.box-shadow.y","value":24}},)"
      R"({"wait":3},"shot",{"action":"undo"},{"action":"undo"},{"wait":3},"shot"])");
  expect_passed(result);
  const auto before = load_shot(folder / "step-03.png");
  const auto shadow = load_shot(folder / "step-07.png");
  const auto cleared = load_shot(folder / "step-11.png");
  ASSERT_TRUE(before.width == shadow.width && before.height == shadow.height && before.width > 0);
  // The pixels the shadow darkened by at least 20 levels, and their box.
  std::size_t darker = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  for (std::uint32_t y = 0; y < before.height; ++y)
    for (std::uint32_t x = 0; x < before.width; ++x) {
      const std::size_t i = (std::size_t{y} * before.width + x) * 4;
      if (luminance(before, i) - luminance(shadow, i) < 20) continue;
      ++darker;
      x0 = std::min(x0, static_cast<int>(x));
      y0 = std::min(y0, static_cast<int>(y));
      x1 = std::max(x1, static_cast<int>(x) + 1);
      y1 = std::max(y1, static_cast<int>(y) + 1);
    }
  ASSERT_GE(darker, 300u) << "no band darkened";
  const auto was = test_support::region(before, x0, y0, x1, y1);
  const auto dark = test_support::region(shadow, x0, y0, x1, y1);
  const auto back = test_support::region(cleared, x0, y0, x1, y1);
  EXPECT_LT(dark.luminance(), was.luminance()) << dark.describe() << " vs " << was.describe();
  EXPECT_NEAR(back.luminance(), was.luminance(), 3) << back.describe() << " vs " << was.describe();
}

TEST_F(InspectorScript, TheThemeBackgroundTurnsTheSlideRed) {
  if (stopped()) return;
  const auto result =
      run(R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)"
          R"({"edit":{"key":"dk.theme.background","value":"#FF0000"}},{"wait":5},"shot"])");
  expect_passed(result);
  const auto shot = load_shot(folder / "step-05.png");
  ASSERT_GT(shot.width, 0u);
  std::size_t red = 0;
  for (std::size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
    if (shot.rgba[i] >= 252 && shot.rgba[i + 1] <= 3 && shot.rgba[i + 2] <= 3) ++red;
  // The stage and the preview show the slide: a large share is pure red.
  EXPECT_GT(red, std::size_t{shot.width} * shot.height / 20) << red << " red pixels";
}

TEST_F(InspectorScript, PaneAndTabFieldsShowInTheDump) {
  if (stopped()) return;
  const auto result = run(
      R"([{"pane":"slide"},{"slide-tab":"animate"},{"wait":2},)"
      R"({"expect_dump":"project settings closed · pane slide · subtab animate"},)"
      R"({"key":"ctrl+1"},{"wait":2},{"expect_dump":"project settings closed · pane element · subtab "},)"
      R"({"pane":"deck"},{"wait":2},{"expect_dump":"project settings open on Theme "}])");
  expect_passed(result);
}

TEST_F(InspectorScript, TheNotesBarShowsTheSlidesNotes) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},{"action":"toggle-notes"},{"wait":3},)"
      R"({"prop":{"target":"slide","key":"notes","value":"Say hello"}},{"wait":3},"dump"])");
  expect_passed(result);
  const std::string dump = read("step-07.txt");
  EXPECT_NE(dump.find("\nsl.notes = \"Say hello\"\n"), std::string::npos) << dump;
}

}  // namespace

namespace {

// The dock beside the stage: an element's Arrange form, the slide's Layout
// tab, the element menu, one pane at a time in a narrow window, collapse.
TEST_F(InspectorScript, TheDockShowsTheSelectionsForms) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},)"
      R"({"subtab":"arrange"},{"wait":4},{"expect":"Position & Size"},"shot","dump",)"
      R"({"slide-tab":"layout"},{"wait":3},{"expect":"Template"},)"
      R"({"click":"tip:Element Actions"},{"wait":3},{"expect":"Copy Style"},{"expect":"Paste Style"},)"
      R"({"expect":"Reset Element Changes"},{"key":"escape"},{"wait":2},)"
      R"({"window":[1000,700]},{"wait":5},)"
      R"({"expect_dump":"one pane at a time \u00b7 switcher Element | Slide | Agent on Element"},)"
      R"({"click":"Slide"},{"wait":3},{"expect_dump":"switcher Element | Slide | Agent on Slide"},)"
      R"({"click":"tip:Collapse Inspectors"},{"wait":3},{"expect_dump":"inspector collapsed"},)"
      R"({"click":"tip:Expand Inspectors"},{"wait":3},{"expect_dump":"inspector expanded"},"shot"])");
  expect_passed(result);
  const std::string dump = read("step-09.txt");
  EXPECT_EQ(dump.find("\ninspector dock "), std::string::npos) << "a wide dock shows both panes";
  EXPECT_NE(dump.find("\nel.x = \"0 (inherited)\"\n"), std::string::npos) << dump.substr(0, 4000);
  EXPECT_NE(dump.find("\nui.subtab = \"arrange\"\n"), std::string::npos);
  const auto shot = load_shot(folder / "step-08.png");
  ASSERT_GT(shot.width, 0u);
  // The lower right of the window holds both panes' scroll areas, the
  // element pane's and then the slide pane's: white.
  for (const auto& [x0, x1] : {std::pair{68u, 78u}, std::pair{88u, 98u}}) {
    const auto area = test_support::region(shot, shot.width * x0 / 100, shot.height * 80 / 100,
                                           shot.width * x1 / 100, shot.height * 92 / 100);
    EXPECT_NEAR(area.luminance(), 255, 2) << x0 << "%: " << area.describe();
  }
}

// An opacity edit of the dock's element form fades the element on the
// stage; Undo brings it back.
TEST_F(InspectorScript, AnOpacityEditFadesTheElementOnTheStage) {
  if (stopped()) return;
  const auto result = run(R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},)"
                          R"({"wait":4},"shot",{"edit":{"key":"el.opacity","value":0}},{"wait":4},"shot",)"
                          R"({"action":"undo"},{"wait":4},"shot"])");
  expect_passed(result);
  const auto before = load_shot(folder / "step-05.png");
  const auto faded = load_shot(folder / "step-08.png");
  const auto back = load_shot(folder / "step-11.png");
  ASSERT_TRUE(before.width == faded.width && before.height == faded.height && before.width > 0);
  // The heading's band on the stage: its white text on the dark slide.
  const auto band = [](const test_support::Picture& p) {
    return test_support::region(p, p.width * 20 / 100, p.height * 23 / 100, p.width * 46 / 100, p.height * 30 / 100);
  };
  const auto was = band(before), gone = band(faded), again = band(back);
  EXPECT_LT(gone.luminance(), was.luminance() - 10) << gone.describe() << " vs " << was.describe();
  EXPECT_NEAR(again.luminance(), was.luminance(), 3) << again.describe() << " vs " << was.describe();
}

}  // namespace

namespace {

bool has_line(const std::string& dump, std::string_view start) {
  return dump.find("\n" + std::string(start)) != std::string::npos;
}

// The Animate forms in the dock: the slide's build order, an element's
// Build In added and undone, a transition picked, and the emphasis fold.
TEST_F(InspectorScript, TheAnimateFormsAddBuildsAndPickTransitions) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},)"
      R"({"slide-tab":"animate"},{"wait":4},)"
      R"({"expect":"Spring Pop \u00b7 0.9 s \u00b7 On click"},{"expect":"Rise \u00b7 0.4 s \u00b7 After previous"},)"
      R"("shot",)"
      R"({"cursor":{"block":"Two columns","offset":0}},{"wait":3},{"subtab":"animate"},{"wait":4},)"
      R"({"expect":"Add Build In"},"shot",)"
      R"({"edit":{"key":"el.animate-in","value":"fade"}},{"wait":4},"dump","shot",)"
      R"({"action":"undo"},{"wait":4},{"expect":"Add Build In"},)"
      R"({"edit":{"key":"sl.transition","value":"push"}},{"wait":4},"dump",)"
      R"({"cursor":{"block":"Thank you","offset":0}},{"wait":4},"dump",)"
      R"({"fold":{"id":"anim-emphasis","open":true}},{"wait":4},"dump"])");
  expect_passed(result);
  const std::string added = read("step-18.txt");
  EXPECT_TRUE(has_line(added, "el.animate-in.duration = ")) << added.substr(0, 4000);
  EXPECT_TRUE(has_line(added, "el.animate-in.easing = "));
  const std::string pushed = read("step-25.txt");
  EXPECT_TRUE(has_line(pushed, "sl.transition = \"push\""));
  EXPECT_TRUE(has_line(pushed, "sl.transition.direction = ")) << "push takes a direction";
  const std::string thanks = read("step-28.txt");
  EXPECT_TRUE(has_line(thanks, "sl.transition = \"dissolve\"")) << thanks.substr(0, 4000);
  EXPECT_TRUE(has_line(thanks, "sl.transition.duration = "));
  EXPECT_FALSE(has_line(thanks, "sl.transition.direction"));
  EXPECT_FALSE(has_line(thanks, "el.emphasis.trigger = "));
  EXPECT_TRUE(has_line(read("step-31.txt"), "el.emphasis.trigger = "));

  // The build order's list fills the slide pane; the element's empty Build
  // In and then its Timing rows change what the element pane shows.
  const auto order = load_shot(folder / "step-09.png");
  const auto empty = load_shot(folder / "step-15.png");
  const auto fade = load_shot(folder / "step-19.png");
  ASSERT_TRUE(order.width > 0 && empty.width == fade.width && empty.height == fade.height);
  const auto pane = [](const test_support::Picture& p) {
    return test_support::region(p, p.width * 60 / 100, p.height * 15 / 100, p.width * 79 / 100, p.height * 90 / 100);
  };
  // The first build order item is the selected element's: tinted, not white.
  const auto item = test_support::region(order, order.width * 80 / 100, order.height * 46 / 100,
                                         order.width * 96 / 100, order.height * 48 / 100);
  EXPECT_LT(item.luminance(), 250) << item.describe();
  EXPECT_GT(std::abs(pane(empty).luminance() - pane(fade).luminance()), 0.5)
      << pane(empty).describe() << " vs " << pane(fade).describe();
}

// A folded section says what it holds: the title's build in, the slide's
// build count.
TEST_F(InspectorScript, FoldedSectionsShowTheirSummaries) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},)"
      R"({"subtab":"animate"},{"wait":4},{"fold":{"id":"anim-animate-in","open":false}},{"wait":4},)"
      R"({"expect":"Spring Pop \u00b7 0.9 s"},"shot",)"
      R"({"slide-tab":"animate"},{"wait":4},"dump"])");
  expect_passed(result);
  const std::string dump = read("step-13.txt");
  EXPECT_TRUE(has_line(dump, "summary:sl-builds = \"2 builds\"")) << dump.substr(0, 4000);
  const auto shot = load_shot(folder / "step-10.png");
  ASSERT_GT(shot.width, 0u);
  // The folded Build In's line: grey text on the light title bar, at the
  // bar's right before its play button.
  const auto line = test_support::region(shot, shot.width * 67 / 100, shot.height * 18 / 100, shot.width * 74 / 100,
                                         shot.height * 21 / 100);
  EXPECT_GT(line.luminance(), 150) << line.describe();
  EXPECT_LT(line.luminance(), 250) << "no text in " << line.describe();
}

}  // namespace

namespace {

// A node's laid-out box in the dump's tree: the first shown line whose text,
// past its indent, starts with `start` and ends with `end`.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  std::size_t next = 0;  // where the line after it starts
};
std::optional<Box> box_of(const std::string& dump, std::string_view start, std::string_view end = {}) {
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t stop = dump.find('\n', at);
    if (stop == std::string::npos) stop = dump.size();
    std::string_view line(dump.data() + at, stop - at);
    at = stop + 1;
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    if (!line.starts_with(start) || !line.ends_with(end) || line.find("display-none") != std::string_view::npos)
      continue;
    Box b;
    const std::string text(line.substr(start.size()));
    b.next = at;
    if (std::sscanf(text.c_str(), " [%d,%d %dx%d]", &b.x, &b.y, &b.w, &b.h) == 4) return b;
  }
  return std::nullopt;
}

// A pane 499 wide (1000 × 700, one pane at a time) fits its text tabs and
// its actions button side by side: the tab bar ends before the button
// with the header's own background between them, and no tab label clips.
TEST_F(InspectorScript, ThePaneHeaderFitsItsTabsBesideTheActionsButton) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1000,700]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},{"wait":4},"shot","dump",)"
      R"({"click":"Slide"},{"wait":4},{"expect_dump":"switcher Element | Slide | Agent on Slide"},"shot","dump"])");
  expect_passed(result);
  struct Case {
    const char* pane;
    const char* switcher;
    const char* shot;
    const char* dump;
    const char* actions;
    std::array<const char*, 3> labels;
  };
  for (const Case& c : {Case{"element", "Element", "step-05.png", "step-06.txt", "tip=\"Element Actions\"",
                             {"\"Style\"", "\"Arrange\"", "\"Animate\""}},
                        Case{"slide", "Slide", "step-10.png", "step-11.txt", "tip=\"Slide Actions\"",
                             {"\"Layout\"", "\"Style\"", "\"Animate\""}}}) {
    SCOPED_TRACE(c.pane);
    const std::string dump = read(c.dump);
    const std::string line = "\ninspector dock 499px \u00b7 one pane at a time \u00b7 switcher Element | Slide | Agent on " +
                             std::string(c.switcher) + "\n";
    ASSERT_NE(dump.find(line), std::string::npos) << dump.substr(0, 2000);
    const auto tabs = box_of(dump, "PaneTabs");
    const auto actions = box_of(dump, "FormButton", c.actions);
    ASSERT_TRUE(tabs && actions) << dump;
    EXPECT_EQ(tabs->w, 174) << "the text tabs show";
    EXPECT_LE(tabs->x + tabs->w + 8, actions->x) << "the tab bar reaches into the actions box";
    // The bar's labels, in the lines below it.
    for (const char* label : c.labels) {
      const auto at = dump.find(std::string(label) + " color=", tabs->next);
      ASSERT_NE(at, std::string::npos) << label;
      const auto eol = dump.find('\n', at);
      EXPECT_EQ(dump.substr(at, eol - at).find("clipped"), std::string::npos) << label << " clips";
    }

    const auto shot = load_shot(folder / c.shot);
    ASSERT_EQ(shot.width, 1000u);
    const int y0 = tabs->y + 4, y1 = tabs->y + tabs->h - 4;
    const int end = tabs->x + tabs->w;
    // The bar's own grey reaches its right end; past it, up to the button,
    // lies the header's background, as at the far end of the title area.
    const auto bar_end = test_support::region(shot, end - 2, y0, end, y1);
    const auto gap = test_support::region(shot, end + 1, y0, actions->x - 1, y1);
    const auto title_end = test_support::region(shot, tabs->x - 7, y0, tabs->x - 1, y1);
    EXPECT_LE(gap.max[1] - gap.min[1], 3) << "something drawn in the gap: " << gap.describe();
    EXPECT_NEAR(gap.luminance(), title_end.luminance(), 2) << gap.describe() << " vs " << title_end.describe();
    EXPECT_LT(bar_end.luminance(), gap.luminance() - 4) << bar_end.describe() << " vs " << gap.describe();
    // The button's three dots are drawn whole inside its box.
    const auto dots = test_support::region(shot, actions->x, actions->y, actions->x + actions->w,
                                           actions->y + actions->h);
    EXPECT_LT(dots.min[1], 140) << dots.describe();
  }
}

// Ctrl+Shift+F opens the settings search over the mode switcher; typing
// lists the matching row under its place; Return reveals it on the Arrange
// tab, where it flashes in the highlight colour.
TEST_F(InspectorScript, TheSettingsSearchRevealsAndFlashesTheRow) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},)"
      R"({"subtab":"style"},{"wait":3},{"key":"ctrl+shift+f"},{"wait":3},{"type":"locked"},{"wait":4},)"
      R"({"expect":"Element \u25b8 Arrange \u25b8 Order & Visibility"},)"
      R"({"expect_dump":"inspector search \"locked\" \u00b7"},"shot",)"
      R"({"key":"down"},{"key":"up"},{"wait":2},{"key":"enter"},{"wait":3},)"
      R"({"expect_dump":"inspector search closed"},"shot","dump"])");
  expect_passed(result);
  const std::string dump = read("step-21.txt");
  EXPECT_NE(dump.find("\nui.subtab = \"arrange\"\n"), std::string::npos) << dump.substr(0, 4000);
  const auto found = load_shot(folder / "step-13.png");
  const auto shot = load_shot(folder / "step-20.png");
  ASSERT_GT(shot.width, 0u);
  ASSERT_EQ(found.width, shot.width);
  // Pixels of the flash colour (token 24, E3ECFD in the light theme) in
  // the dock below its header: the right 43 % of the window, below the top
  // 12 %.
  const auto flashed = [](const test_support::Picture& p) {
    std::size_t n = 0;
    int y0 = 1 << 30, y1 = -1;
    for (std::uint32_t y = p.height * 12 / 100; y < p.height; ++y)
      for (std::uint32_t x = p.width * 57 / 100; x < p.width; ++x) {
        const std::size_t i = (std::size_t{y} * p.width + x) * 4;
        if (std::abs(p.rgba[i] - 0xE3) > 3 || std::abs(p.rgba[i + 1] - 0xEC) > 3 || std::abs(p.rgba[i + 2] - 0xFD) > 3)
          continue;
        ++n;
        y0 = std::min(y0, static_cast<int>(y));
        y1 = std::max(y1, static_cast<int>(y) + 1);
      }
    return std::tuple{n, y0, y1};
  };
  const auto [lit, top, bottom] = flashed(shot);
  // One row's band: some thousands of pixels, no taller than a few rows.
  EXPECT_GE(lit, 2000u);
  EXPECT_LE(bottom - top, 120) << top << ".." << bottom;
  // The highlighted result row showed the same colour on the results page.
  EXPECT_GE(std::get<0>(flashed(found)), 2000u);
}

// The layers pane on the demo deck's "Two columns" slide: opened from the
// dock header, a row selects the heading, its menu renames it through the
// popover, and Undo brings the old name back.
TEST_F(InspectorScript, TheLayersPaneSelectsAndRenamesALayer) {
  if (stopped()) return;
  const auto result = run(
      R"([{"window":[1600,960]},{"wait":3},{"cursor":{"block":"Left: the editor","offset":0}},{"wait":3},)"
      R"({"click":"tip:Layers"},{"wait":4},{"expect_dump":"layers open"},"shot",)"
      R"({"click":"tip:Layer \u00b7 Two columns"},{"wait":3},"dump",)"
      R"({"right_click":"tip:Layer \u00b7 Two columns"},{"wait":3},{"expect":"Rename Layer\u2026"},)"
      R"({"expect":"Group Selection"},{"expect":"Arrange"},{"expect":"Add Mask\u2026"},)"
      R"({"click":"Rename Layer\u2026"},{"wait":3},{"expect":"Rename Layer"},)"
      R"({"edit":{"key":"el.layer-name","value":"Title"}},{"wait":4},{"expect":"tip:Layer \u00b7 Title"},"dump","shot",)"
      R"({"key":"escape"},{"wait":3},{"action":"undo"},{"wait":4},{"expect":"tip:Layer \u00b7 Two columns"}])");
  expect_passed(result);
  // The pane: 248 px at the window's right edge in token 2, below its rows.
  const auto shot = load_shot(folder / "step-08.png");
  ASSERT_GT(shot.width, 0u);
  const int scale = static_cast<int>(shot.width / 1600);
  ASSERT_GE(scale, 1);
  const auto pane = test_support::region(shot, (1600 - 240) * scale, 500 * scale, (1600 - 12) * scale, 700 * scale);
  EXPECT_TRUE(pane.all_near({0xF7, 0xF7, 0xF8, 255}, 2)) << pane.describe();
  const auto left = test_support::region(shot, (1600 - 260) * scale, 500 * scale, (1600 - 252) * scale, 700 * scale);
  EXPECT_FALSE(left.all_near({0xF7, 0xF7, 0xF8, 255}, 2)) << "the pane is wider than 248: " << left.describe();
  // The rename popover sits left of the pane, level with the heading's row
  // (y 152): its token-12 border runs down x 1063, its token-4 body inside.
  const auto open = load_shot(folder / "step-25.png");
  ASSERT_EQ(open.width, shot.width);
  const auto border = test_support::region(open, 1063 * scale, 165 * scale, 1064 * scale, 220 * scale);
  EXPECT_TRUE(border.all_near({0xD3, 0xD3, 0xD9, 255}, 2)) << border.describe();
  const auto body = test_support::region(open, 1064 * scale, 165 * scale, 1066 * scale, 220 * scale);
  EXPECT_TRUE(body.all_near({0xFF, 0xFF, 0xFF, 255}, 2)) << body.describe();
  const auto closed = test_support::region(shot, 1063 * scale, 165 * scale, 1064 * scale, 220 * scale);
  EXPECT_FALSE(closed.all_near({0xD3, 0xD3, 0xD9, 255}, 2)) << "no popover before: " << closed.describe();
  // Three rows, one a layer of the slide's three elements.
  {
    const std::string dump = read("step-11.txt");
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = dump.find("tip=\"Layer \u00b7 ", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 3u) << dump;
  }
  // The heading's stack row is selected (the caret had picked the left
  // column), and stays so after the rename.
  const auto stack_line = [](const std::string& dump, std::string_view name) {
    std::size_t at = 0;
    while ((at = dump.find('\n', at)) != std::string::npos) {
      ++at;
      const std::size_t end = dump.find('\n', at);
      const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.rfind("  ", 0) == 0 && line.find(" centre ") != std::string::npos && line.find(name) != std::string::npos)
        return line;
    }
    return std::string();
  };
  const auto selected = [](const std::string& line) {
    return line.size() >= 8 && line.substr(line.size() - 8) == "selected";
  };
  for (const char* step : {"step-11.txt", "step-24.txt"}) {
    const std::string dump = read(step);
    const std::string heading = stack_line(dump, "\"Two columns\"");
    const std::string left = stack_line(dump, "\"Left: the editor");
    ASSERT_FALSE(heading.empty() || left.empty()) << step << "\n" << dump;
    EXPECT_TRUE(selected(heading)) << step << ": " << heading;
    EXPECT_FALSE(selected(left)) << step << ": " << left;
  }
}

}  // namespace
