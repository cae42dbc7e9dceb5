// The block editor in the program's window under Xvfb, driven by scripts:
// a click into a block's text gives the editor the keyboard, keys move the
// caret and type, Enter and Markdown markers make a heading, Ctrl+Z and
// Ctrl+Shift+Z take it out and bring it back, a double click selects a
// word, and a long imported deck mounts only the rows near the view.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

class EditorViewsWindow : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

std::size_t count_rows(const std::string& dump) {
  std::size_t n = 0;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, 5, "Row [") == 0) ++n;
  }
  return n;
}

TEST_F(EditorViewsWindow, KeysTypeIntoTheClickedBlockAndUndoTakesItBack) {
  if (stopped()) return;
  // The caret step scrolls the block into the editor's view first.
  const auto result = run(
      R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},{"mouse_click":"Two columns"},)"
      R"({"key":"end"},{"key":"!"},{"expect":"Two columns!"},)"
      R"({"expect_dump":"\"Two columns!\" > caret 12"},{"expect_dump":"keyboard the editor"},"shot",)"
      R"({"key":"enter"},{"key":"#"},{"key":"space"},{"key":"h"},{"key":"i"},)"
      R"({"expect_dump":"Heading \"hi\" > caret 2"},)"
      R"({"key":"ctrl+z"},{"wait":2},"dump",{"key":"ctrl+shift+z"},{"expect_dump":"Heading \"hi\""}])");
  ASSERT_EQ(result.lines.size(), 22u) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  EXPECT_EQ(read("step-18.txt").find("Heading \"hi\""), std::string::npos)
      << "Ctrl+Z took the heading out";

  // The shot: the editor area shows dark text in its column, the margin
  // beside it stays the page colour between the slide bar and the gutter
  // buttons.
  const auto image = window::load_png(folder / "step-09.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture shot{image->width, image->height, image->rgba};
  // The rows start under the panel's inline toolbar row.
  const auto column = test_support::region(shot, 232, 521, 700, 760);
  EXPECT_LT(column.luminance(), 250) << column.describe();
  EXPECT_LT(column.min[0], 80) << "ink of the rows: " << column.describe();
  const auto margin = test_support::region(shot, 187, 521, 190, 760);
  EXPECT_TRUE(margin.all_near({255, 255, 255, 255}, 2)) << margin.describe();
}

TEST_F(EditorViewsWindow, ADoubleClickSelectsAWordAndShiftEndTheLine) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)"
      R"({"mouse_click":"Two columns"},{"mouse_click":"Two columns"},{"expect_dump":" > selection from"},)"
      R"({"key":"home"},{"expect_dump":"\"Two columns\" > caret 0"},)"
      R"({"key":"shift+end"},{"expect_dump":"\"Two columns\" > caret 11 > selection from 0"},"shot"])");
  ASSERT_EQ(result.lines.size(), 13u) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(result.code, 0);
  // The selected line shows as a tinted band behind the text.
  const auto image = window::load_png(folder / "step-10.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture shot{image->width, image->height, image->rgba};
  bool tinted = false;
  for (int y = 490; y < 760 && !tinted; y += 4) {
    const auto band = test_support::region(shot, 234, y, 250, y + 3);
    tinted = band.mean[2] > band.mean[0] + 15;  // the selection's blue
  }
  EXPECT_TRUE(tinted) << "a selection band in the editor column";
}

TEST_F(EditorViewsWindow, ALongDeckMountsOnlyTheRowsNearTheView) {
  if (stopped()) return;
  const auto deck = folder / "long.md";
  {
    std::ofstream out(deck);
    for (int i = 0; i < 1000; ++i) out << "Paragraph number " << i << "\n\n";
  }
  const auto result = run(R"([{"new_window":{"import":")" + deck.string() +
                          R"("}},{"wait":10},{"expect":"Paragraph number 3"},"dump",)"
                          R"({"wheel":{"at":"Paragraph number 3","by":[0,-6000]}},{"wait":4},)"
                          R"({"expect_not":"Paragraph number 3"},"dump"])");
  ASSERT_GE(result.lines.size(), 8u) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  // The UI tree of each dump; the block list above it names every block.
  const auto ui_of = [](const std::string& dump) {
    const auto at = dump.find("\n## ui");
    return at == std::string::npos ? std::string() : dump.substr(at);
  };
  const std::string first = ui_of(read("step-04.txt"));
  const std::string scrolled = ui_of(read("step-08.txt"));
  const std::size_t rows = count_rows(first);
  EXPECT_GT(rows, 3u);
  EXPECT_LT(rows, 60u) << first.substr(0, 2000);
  EXPECT_LT(count_rows(scrolled), 60u);
  EXPECT_NE(first.find("\"Paragraph number 3\""), std::string::npos);
  EXPECT_EQ(scrolled.find("\"Paragraph number 3\""), std::string::npos)
      << "the rows left behind are unmounted";
}

TEST_F(EditorViewsWindow, TheSlashMenuOpensAtTheCaretAndEnterPicksItsChoice) {
  if (stopped()) return;
  const auto result = run(
      R"([{"mouse_click":"One process"},{"key":"end"},{"key":"enter"},{"key":"/"},{"key":"h"},)"
      R"({"key":"e"},{"wait":2},{"expect":"Big section heading"},"shot",{"key":"enter"},)"
      R"({"expect_not":"Big section heading"},{"key":"x"},{"expect_dump":"Heading \"x\" > caret 1"}])");
  ASSERT_EQ(result.lines.size(), 15u) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(result.code, 0);
  // The popup: a white card with its highlighted first row over the
  // editor column's upper part.
  const auto image = window::load_png(folder / "step-09.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture shot{image->width, image->height, image->rgba};
  const auto card = test_support::region(shot, 262, 347, 548, 371);
  EXPECT_GT(card.luminance(), 200) << card.describe();
  const auto row = test_support::region(shot, 262, 375, 300, 409);
  EXPECT_GT(row.mean[2], row.mean[0] + 10) << "the highlighted row's tint: " << row.describe();
}

TEST_F(EditorViewsWindow, APressOnATasksCheckboxChecksIt) {
  if (stopped()) return;
  const auto deck = folder / "task.md";
  {
    std::ofstream out(deck);
    out << "- [ ] buy milk\n\nSome paragraph\n";
  }
  const std::string open = R"([{"new_window":{"import":")" + deck.string() + R"("}},{"wait":10},)";
  const auto first = run(open + R"("dump"])");
  ASSERT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  // Where the task's text sits: the checkbox is just before it.
  const std::string dump = read("step-03.txt");
  std::size_t at = std::string::npos;
  for (auto i = dump.find("BlockText ["); i != std::string::npos;
       i = dump.find("BlockText [", i + 1)) {
    if (dump.compare(dump.find(']', i), 12, "] \"buy milk\"") == 0) {
      at = i;
      break;
    }
  }
  ASSERT_NE(at, std::string::npos) << dump.substr(0, 3000);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(dump.c_str() + at, "BlockText [%d,%d %dx%d]", &x, &y, &w, &h), 4);
  EXPECT_NE(dump.find("TaskCheckbox"), std::string::npos);
  EXPECT_NE(dump.find("\"\u2610\""), std::string::npos) << "unchecked";
  const std::string click = "[" + std::to_string(x - 10) + "," + std::to_string(y + h / 2) + "]";
  const auto second = run(open + R"({"mouse_click":)" + click + R"(},{"wait":3},"dump"])");
  ASSERT_EQ(second.code, 0) << ::testing::PrintToString(second.lines);
  const std::string after = read("step-05.txt");
  EXPECT_NE(after.find("\"\u2611\""), std::string::npos) << "checked";
  EXPECT_NE(after.find("Task \"buy milk\""), std::string::npos) << "the text is unchanged";
}

// The rectangle of a row's text node named by its text in a dump.
struct TextRect {
  int x = 0, y = 0, w = 0, h = 0;
};
std::optional<TextRect> block_text(const std::string& dump, const std::string& text) {
  for (auto i = dump.find("BlockText ["); i != std::string::npos;
       i = dump.find("BlockText [", i + 1)) {
    if (dump.compare(dump.find(']', i), text.size() + 4, "] \"" + text + "\"") != 0) continue;
    TextRect r;
    if (std::sscanf(dump.c_str() + i, "BlockText [%d,%d %dx%d]", &r.x, &r.y, &r.w, &r.h) == 4)
      return r;
  }
  return std::nullopt;
}

std::string point(int x, int y) {
  return "[" + std::to_string(x) + "," + std::to_string(y) + "]";
}

TEST_F(EditorViewsWindow, DraggingAfterADoubleClickSelectsWholeWords) {
  if (stopped()) return;
  const std::string open = R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)";
  const auto first = run(open + R"("dump"])");
  ASSERT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  const auto text = block_text(read("step-03.txt"), "Two columns");
  ASSERT_TRUE(text);
  const int y = text->y + text->h / 2;
  // In "columns", then back into "Two": the double click's second press
  // drags.
  const std::string in_columns = point(text->x + 68, y), in_two = point(text->x + 13, y);
  const auto words = run(open + R"({"mouse_click":)" + in_columns + R"(},)" +
                         R"({"mouse_drag":{"from":)" + in_columns + R"(,"to":)" + in_two + R"(}},)" +
                         R"({"expect_dump":"\"Two columns\" > caret 0 > selection from 11"},)" +
                         // A single click elsewhere first: the same drag selects by characters.
                         R"({"mouse_click":)" + point(text->x + 300, y) + R"(},)" +
                         R"({"mouse_drag":{"from":)" + in_columns + R"(,"to":)" + in_two + R"(}},)" +
                         R"("dump"])");
  ASSERT_EQ(words.code, 0) << ::testing::PrintToString(words.lines);
  for (const auto& line : words.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  const std::string after = read("step-08.txt");
  const auto at = after.find("Heading \"Two columns\" > caret ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(after.find("Heading \"Two columns\" > caret 0 > selection from 11"), std::string::npos)
      << "characters, not words: " << after.substr(at, 60);
}

TEST_F(EditorViewsWindow, TheGripDragsABlockPastTheNextOneWithTheDropMarker) {
  if (stopped()) return;
  const std::string open = R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)";
  const auto first = run(open + R"("dump"])");
  ASSERT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  const std::string before = read("step-03.txt");
  const auto rises = block_text(before, "This line rises word by word on a spring.");
  const auto drops = block_text(before, "This one drops in after it, then pulses.");
  ASSERT_TRUE(rises && drops);
  // The grip sits 4 to 22 px left of the text; the release in the upper
  // half of the block after "drops" puts "rises" after "drops".
  const std::string grip = point(rises->x - 12, rises->y + rises->h / 2);
  const std::string drop = point(rises->x - 12, drops->y + drops->h + 6);
  const auto moved = run(open + R"({"mouse_drag":{"from":)" + grip + R"(,"to":)" + drop +
                         R"(,"release":false}},{"wait":2},"shot",)" +
                         R"({"mouse_drag":{"from":)" + drop + R"(,"to":)" + drop + R"(}},)" +
                         R"({"wait":2},"dump"])");
  ASSERT_EQ(moved.code, 0) << ::testing::PrintToString(moved.lines);
  std::string after = read("step-08.txt");
  after = after.substr(after.find("## blocks"));
  after = after.substr(0, after.find("\n## ui"));
  const auto a = after.find("Paragraph \"This one drops");
  const auto b = after.find("Paragraph \"This line rises");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b) << "the dragged block lands after the next one";
  EXPECT_NE(after.find("Paragraph \"This line rises word by word on a spring.\" > caret 41 > "
                       "selection from 0"),
            std::string::npos)
      << "the grip selected the block";

  // Mid-drag: the drop marker's caret-blue line under "drops", the grip's
  // dots and hover fill beside "rises", the current slide's bar.
  const auto image = window::load_png(folder / "step-05.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture shot{image->width, image->height, image->rgba};
  const int line_y = drops->y + drops->h + 2;
  bool marker = false;
  for (int y = line_y - 4; y <= line_y + 4 && !marker; ++y) {
    const auto band = test_support::region(shot, drops->x + 40, y, drops->x + 300, y + 1);
    marker = band.mean[2] > band.mean[0] + 20;
  }
  EXPECT_TRUE(marker) << "a blue line at the drop gap";
  const auto grip_box =
      test_support::region(shot, rises->x - 22, rises->y + rises->h / 2 - 10, rises->x - 4,
                           rises->y + rises->h / 2 + 10);
  EXPECT_LT(grip_box.min[0], 200) << "the grip's dots: " << grip_box.describe();
  EXPECT_LT(grip_box.mean[0], 250) << "on the hover fill: " << grip_box.describe();
  const auto bar = test_support::region(shot, rises->x - 50, rises->y, rises->x - 46, rises->y + rises->h);
  EXPECT_GT(bar.mean[2], bar.mean[0] + 60) << "the slide bar: " << bar.describe();
}

TEST_F(EditorViewsWindow, CtrlFOpensTheFindBarOnItsFieldAndEscapeClosesIt) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"key":"ctrl+f"},{"wait":2},{"expect_dump":"find open"},)js"
      R"js({"expect_dump":"keyboard a text field (find)"},"shot",)js"
      R"js({"key":"escape"},{"wait":2},{"expect_dump":"find closed"},{"expect_dump":"keyboard the editor"},"shot"])js");
  ASSERT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  // The bar is a light strip between the panel's toolbar and the rows;
  // its field's focus ring is the accent blue. Closed, the rows move up.
  const auto open_image = window::load_png(folder / "step-05.png");
  const auto closed_image = window::load_png(folder / "step-10.png");
  ASSERT_TRUE(open_image && closed_image);
  const test_support::Picture open{open_image->width, open_image->height, open_image->rgba};
  const test_support::Picture closed{closed_image->width, closed_image->height, closed_image->rgba};
  bool ring = false;
  for (int y = 484; y < 520 && !ring; ++y) {
    const auto band = test_support::region(open, 300, y, 500, y + 1);
    ring = band.mean[2] > band.mean[0] + 40;
  }
  EXPECT_TRUE(ring) << "the focused find field's ring";
  const auto strip = test_support::region(closed, 300, 488, 500, 514);
  bool closed_ring = false;
  for (int y = 484; y < 520 && !closed_ring; ++y) {
    const auto band = test_support::region(closed, 300, y, 500, y + 1);
    closed_ring = band.mean[2] > band.mean[0] + 40;
  }
  EXPECT_FALSE(closed_ring) << "no field once closed: " << strip.describe();
}

TEST_F(EditorViewsWindow, ARightClickOnTextOpensTheEditorMenuAtTheCaret) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Easing is half","offset":0}},{"wait":3},)js"
      R"js({"right_click":"Easing is half of the animation."},{"wait":3},{"expect":"Select All"},"dump"])js");
  ASSERT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  std::string dump = read("step-06.txt");
  ASSERT_NE(dump.find("## blocks"), std::string::npos);
  dump = dump.substr(dump.find("## blocks"));
  EXPECT_NE(dump.find("Quote \"Easing is half of the animation.\" > caret "), std::string::npos)
      << "the caret moved into the clicked block";
}


TEST_F(EditorViewsWindow, AQueryTypedIntoTheFindFieldWithoutMatchesSaysSo) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"key":"ctrl+f"},{"wait":2},{"expect_dump":"keyboard a text field (find)"},)js"
      R"js({"type":"zzz"},{"wait":2},{"key":"enter"},{"wait":2},)js"
      R"js({"expect_dump":"No matches for \u201czzz\u201d"},)js"
      R"js({"key":"escape"},{"wait":2},{"expect_dump":"find closed"},)js"
      R"js({"expect_not":"No matches for \u201czzz\u201d"}])js");
  expect_passed(result);
  ASSERT_GE(result.lines.size(), 12u) << ::testing::PrintToString(result.lines);
}

TEST_F(EditorViewsWindow, TheLinkBarLinksASelectionShowsItsURLAndRemovesItInOneUndo) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)js"
      R"js({"select":{"text":"Two columns"}},{"action":"inline-link"},{"wait":2},)js"
      R"js({"expect_dump":"keyboard a text field"},)js"
      R"js({"type":"https://example.org"},{"wait":2},{"key":"enter"},{"wait":2},)js"
      R"js({"expect_not":"Remove"},)js"
      // The caret inside the link opens the bar on it.
      R"js({"cursor":{"block":"Two columns","offset":3}},{"action":"inline-link"},{"wait":2},)js"
      R"js({"expect":"https://example.org"},{"expect":"Remove"},{"click":"Remove"},{"wait":2},)js"
      R"js({"expect_not":"https://example.org"},)js"
      // The bar lets go of the keyboard.
      R"js({"expect_dump":"keyboard nothing"},)js"
      // No link under the caret and no selection: nothing opens.
      R"js({"cursor":{"block":"Two columns","offset":3}},{"action":"inline-link"},{"wait":2},)js"
      R"js({"expect_not":"Remove"},)js"
      // One undo brings the whole link back.
      R"js({"action":"undo"},{"wait":2},)js"
      R"js({"cursor":{"block":"Two columns","offset":3}},{"action":"inline-link"},{"wait":2},)js"
      R"js({"expect":"https://example.org"}])js");
  expect_passed(result);
  ASSERT_GE(result.lines.size(), 20u) << ::testing::PrintToString(result.lines);
}

TEST_F(EditorViewsWindow, AClickedCellOpensForEditingAndTheRowPickerAddsARow) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Thank you","offset":0}},{"wait":3},)js"
      R"js({"wheel":{"at":"Web code editor","by":[0,60]}},{"wait":3},{"mouse_click":"Web plan"},{"wait":3},)js"
      R"js({"expect":"+ Row \u25be"},"dump",{"click":"+ Row \u25be"},{"wait":3},)js"
      R"js({"expect":"After row 4"},{"click":"After row 4"},{"wait":3},"dump"])js");
  expect_passed(result);
  const auto cells = [](const std::string& dump) {
    std::size_t n = 0;
    for (auto at = dump.find("CellFrame"); at != std::string::npos; at = dump.find("CellFrame", at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(cells(read("step-08.txt")), 12u) << "four rows of three";
  EXPECT_EQ(cells(read("step-14.txt")), 15u) << "a fifth row after the fourth";
}

// 4 px tiles of [x0, x1) x [y0, y1) whose red outweighs their green by
// `margin` (and their blue too, when `blue` is set): text in a picked red.
std::size_t red_tiles(const test_support::Picture& shot, int x0, int y0, int x1, int y1, double margin,
                      bool blue) {
  std::size_t n = 0;
  for (int y = y0; y + 4 <= y1; y += 4)
    for (int x = x0; x + 4 <= x1; x += 4) {
      const auto tile = test_support::region(shot, x, y, x + 4, y + 4);
      if (tile.mean[0] > tile.mean[1] + margin && (!blue || tile.mean[0] > tile.mean[2] + margin)) ++n;
    }
  return n;
}

TEST_F(EditorViewsWindow, AColourPickedFromTheToolbarColoursTheSelectionInOneUndoStep) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)js"
      R"js({"select":{"text":"Two columns"}},{"wait":2},"shot",)js"
      R"js({"click":"Text color"},{"wait":3},{"expect":"Hex"},)js"
      R"js({"type":"dc2626"},{"wait":2},{"key":"enter"},{"wait":3},{"expect_not":"Hex"},"shot",)js"
      R"js({"action":"undo"},{"wait":3},"shot"])js");
  expect_passed(result);
  ASSERT_GE(result.lines.size(), 18u) << ::testing::PrintToString(result.lines);
  const auto load = [&](const char* name) {
    auto image = window::load_png(folder / name);
    EXPECT_TRUE(image) << name;
    return image;
  };
  const auto before = load("step-05.png");
  const auto picked = load("step-14.png");
  const auto undone = load("step-17.png");
  ASSERT_TRUE(before && picked && undone);
  const auto picture = [](const auto& image) {
    return test_support::Picture{image->width, image->height, image->rgba};
  };
  // On the slide the heading turns red; in the editor's rows the selected
  // words show red through the selection's tint.
  const auto stage = [](const test_support::Picture& p) { return red_tiles(p, 200, 100, 704, 388, 60, true); };
  const auto rows = [](const test_support::Picture& p) { return red_tiles(p, 224, 516, 704, 766, 40, false); };
  EXPECT_EQ(stage(picture(before)), 0u) << "no red before the pick";
  EXPECT_EQ(rows(picture(before)), 0u) << "no red before the pick";
  EXPECT_GE(stage(picture(picked)), 6u) << "the slide's heading turns red";
  EXPECT_GE(rows(picture(picked)), 6u) << "the selected words turn red";
  EXPECT_EQ(stage(picture(undone)), 0u) << "one undo takes the colour off";
  EXPECT_EQ(rows(picture(undone)), 0u) << "one undo takes the colour off";
}

struct DumpRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The rectangle of the first dump line holding `needle` ("[x,y wxh]"), and
// of the line above it when `above`.
std::optional<DumpRect> dump_rect(const std::string& dump, const std::string& needle, bool above = false) {
  std::istringstream lines(dump);
  std::string previous;
  for (std::string line; std::getline(lines, line); previous = line) {
    if (line.find(needle) == std::string::npos) continue;
    const std::string& chosen = above ? previous : line;
    DumpRect r;
    const auto at = chosen.find('[');
    if (at == std::string::npos ||
        std::sscanf(chosen.c_str() + at, "[%d,%d %dx%d]", &r.x, &r.y, &r.w, &r.h) != 4)
      return std::nullopt;
    return r;
  }
  return std::nullopt;
}

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(EditorViewsWindow, AnEditedCellShowsItsCaretAndOutlineUntilTheEditorLosesTheKeyboard) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Thank you","offset":0}},{"wait":3},)js"
      R"js({"wheel":{"at":"Web code editor","by":[0,60]}},{"wait":3},)js"
      R"js({"mouse_click":"Web plan"},{"wait":3},"dump","shot",)js"
      R"js({"key":"ctrl+f"},{"wait":3},{"expect_dump":"keyboard a text field (find)"},"dump","shot"])js");
  expect_passed(result);
  const std::string open = read("step-07.txt"), closed = read("step-12.txt");
  // One caret rectangle inside the cell's text line, no selection.
  ASSERT_EQ(count_of(open, "CellOverlay ["), 1u) << open;
  const auto text = dump_rect(open, "\"Web plan\" color");
  const auto caret = dump_rect(open, "CellOverlay [");
  const auto frame = dump_rect(open, "\"Web plan\"", true);
  ASSERT_TRUE(text && caret && frame);
  EXPECT_EQ(caret->w, 2);
  EXPECT_GE(caret->h, 14);
  EXPECT_LE(caret->h, 20);
  EXPECT_GE(caret->y, text->y - 1);
  EXPECT_LE(caret->y + caret->h, text->y + text->h + 1);
  EXPECT_GE(caret->x, text->x);
  EXPECT_LE(caret->x, text->x + text->w);
  // The keyboard gone to the find field, the overlay goes.
  EXPECT_EQ(count_of(closed, "CellOverlay ["), 0u);

  // On screen the edited cell's frame is outlined in the caret's blue along
  // its left edge (the grid clips the top row's upper edge), and no longer
  // once the editor lost the keyboard.
  const auto open_image = window::load_png(folder / "step-08.png");
  const auto closed_image = window::load_png(folder / "step-13.png");
  ASSERT_TRUE(open_image && closed_image);
  const test_support::Picture shown{open_image->width, open_image->height, open_image->rgba};
  const test_support::Picture gone{closed_image->width, closed_image->height, closed_image->rgba};
  const auto edge = test_support::region(shown, frame->x - 2, frame->y + 4, frame->x, frame->y + frame->h - 4);
  EXPECT_GT(edge.mean[2], edge.mean[0] + 10) << "outlined: " << edge.describe();
  const auto later = dump_rect(closed, "\"Web plan\"", true);
  ASSERT_TRUE(later);
  const auto plain = test_support::region(gone, later->x - 2, later->y + 4, later->x, later->y + later->h - 4);
  EXPECT_LT(plain.mean[2], plain.mean[0] + 6) << "no outline: " << plain.describe();
  // The caret's column shows the blue too.
  const auto bar = test_support::region(shown, caret->x, caret->y + 2, caret->x + 2, caret->y + caret->h - 2);
  EXPECT_GT(bar.mean[2], bar.mean[0] + 10) << bar.describe();
}

// Where two shots differ, by 4 px tiles: how many tiles, their bounding
// box and the mean colour of the second shot over them.
struct Difference {
  std::size_t tiles = 0;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  std::array<double, 3> mean{};
};

Difference difference(const test_support::Picture& a, const test_support::Picture& b,
                      std::optional<DumpRect> skip = std::nullopt) {
  Difference d;
  for (int y = 0; y + 4 <= static_cast<int>(a.height); y += 4)
    for (int x = 0; x + 4 <= static_cast<int>(a.width); x += 4) {
      if (skip && x + 4 > skip->x && x < skip->x + skip->w && y + 4 > skip->y && y < skip->y + skip->h) continue;
      const auto ta = test_support::region(a, x, y, x + 4, y + 4);
      const auto tb = test_support::region(b, x, y, x + 4, y + 4);
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(ta.mean[c] - tb.mean[c]) > 12;
      if (!differs) continue;
      ++d.tiles;
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x + 4);
      d.y1 = std::max(d.y1, y + 4);
      for (int c = 0; c < 3; ++c) d.mean[c] += tb.mean[c];
    }
  for (double& m : d.mean) m /= static_cast<double>(std::max<std::size_t>(d.tiles, 1));
  return d;
}

TEST_F(EditorViewsWindow, TheCablesJoinTheTextEndsToTheSlideInBlueAndTheLightTableHidesThem) {
  if (stopped()) return;
  // The cursor step scrolls the editor, whose overlay thumb then shows for
  // 0.8 s of the run's clock: a frame count outlasts it however slow the
  // frames are (scripted frames are also at least a step apart on the wall
  // clock), where a wall-clock wait did not on a loaded machine.
  const auto result = run(
      R"js([{"hover":[1000,700]},{"cursor":{"block":"Two columns","offset":0}},{"wait":90},"shot",)js"
      R"js({"action":"toggle-editor-cables"},{"wait_ms":300},"dump","shot",)js"
      R"js({"action":"light-table"},{"wait":60},"shot",)js"
      R"js({"action":"toggle-editor-cables"},{"wait":10},"shot"])js");
  expect_passed(result);
  const auto picture_of = [&](const char* name) {
    auto image = window::load_png(folder / name);
    EXPECT_TRUE(image) << name;
    return image;
  };
  const auto before = picture_of("step-04.png"), cabled = picture_of("step-08.png");
  const auto table_on = picture_of("step-11.png"), table_off = picture_of("step-14.png");
  ASSERT_TRUE(before && cabled && table_on && table_off);
  const auto picture = [](const auto& image) { return test_support::Picture{image->width, image->height, image->rgba}; };
  EXPECT_NE(read("step-07.txt").find("CableOverlay [0,0 1280x800]"), std::string::npos) << "over the whole window";
  // The switch's own button shows it on; everything else that changed is
  // the cables.
  const auto button = dump_rect(read("step-07.txt"), "tip=\"Show or hide editor-to-preview connections\"");
  ASSERT_TRUE(button);
  const Difference d = difference(picture(before), picture(cabled), button);
  EXPECT_GE(d.tiles, 40u) << "a cable drawn";
  // Every changed tile lies between the slide preview (from its left edge
  // and top) and the editor text the cable leaves (its end and its line).
  EXPECT_GE(d.x0, 196) << d.x0;
  EXPECT_LE(d.x1, 480) << d.x1;
  EXPECT_GE(d.y0, 96) << d.y0;
  EXPECT_LE(d.y1, 772) << d.y1;
  EXPECT_GT(d.mean[2], d.mean[0] + 20) << "the cables lean to the accent blue: " << d.mean[0] << ", " << d.mean[1]
                                       << ", " << d.mean[2];
  // With the light table open the cables' switch changes nothing on screen.
  EXPECT_EQ(difference(picture(table_on), picture(table_off)).tiles, 0u);
}

TEST_F(EditorViewsWindow, FindTintsEveryMatchOnItsRowTheCurrentOneStrongerUntilTheBarCloses) {
  if (stopped()) return;
  const auto result = run(
      R"js([{"cursor":{"block":"Builds, with more","offset":0}},{"wait":3},)js"
      R"js({"key":"ctrl+f"},{"wait":2},{"type":"word"},{"wait":3},)js"
      R"js({"expect_dump":"query \"word\" \u00b7 1 of 2"},"dump","shot",)js"
      R"js({"key":"escape"},{"wait":3},"dump"])js");
  expect_passed(result);
  const std::string open = read("step-08.txt"), closed = read("step-12.txt");
  EXPECT_EQ(count_of(open, "bg=#E8A21A@0.68"), 1u) << "the current match";
  EXPECT_EQ(count_of(open, "bg=#E8A21A@0.30"), 1u) << "the other match";
  EXPECT_EQ(count_of(closed, "bg=#E8A21A"), 0u) << "closing the bar takes the tints off";
  // Both on the line "This line rises word by word on a spring.", the
  // current one first.
  const auto current = dump_rect(open, "bg=#E8A21A@0.68");
  const auto other = dump_rect(open, "bg=#E8A21A@0.30");
  const auto line = dump_rect(open, "] \"This line rises word by word on a spring.\"");
  ASSERT_TRUE(current && other && line);
  EXPECT_EQ(current->y, other->y);
  EXPECT_LT(current->x, other->x);
  EXPECT_GE(other->y, line->y - 4);
  EXPECT_LE(other->y + other->h, line->y + line->h + 4);
  // On screen the other match is tinted amber behind its text.
  const auto image = window::load_png(folder / "step-09.png");
  ASSERT_TRUE(image);
  const test_support::Picture shot{image->width, image->height, image->rgba};
  const auto tint = test_support::region(shot, other->x, other->y, other->x + other->w, other->y + other->h);
  EXPECT_GT(tint.mean[0], tint.mean[2] + 25) << tint.describe();
}

}  // namespace
