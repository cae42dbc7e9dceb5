// Proofreading in the program's window under Xvfb with the real Hunspell
// checker: once typing has paused, a misspelt word gets its underline in
// the spelling colour, a correct one none, and a right click on the word
// shows the dictionary's suggestions at the top of the context menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

class EditorProofreadingWindow : public program_test::ScriptedProgram {};

// Pixels of a strong red, the light theme's spelling underline, in rows
// [y0, y1) of the editor column.
struct Marks {
  int count = 0;
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};
Marks red_marks(const test_support::Picture& shot, int x0, int x1, int y0, int y1) {
  Marks m;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &shot.rgba[(static_cast<std::size_t>(y) * shot.width + x) * 4];
      if (p[0] > 180 && p[1] < 110 && p[2] < 110) {
        ++m.count;
        m.top = std::min(m.top, y);
        m.bottom = std::max(m.bottom, y);
        m.left = std::min(m.left, x);
        m.right = std::max(m.right, x);
      }
    }
  }
  return m;
}

TEST_F(EditorProofreadingWindow, AMisspeltWordIsUnderlinedAndItsMenuOffersTheFix) {
  if (stopped()) return;
  const auto deck = folder / "words.md";
  std::ofstream(deck) << "Speling\n\nThe garden is quiet\n";
  // The check waits for a pause and answers on the checker's own thread:
  // frames for the pause, then real time for the answer.
  const auto result = run_script(
      TSR_TESSARINE_EXE,
      R"([{"new_window":{"import":")" + deck.string() +
          R"("}},{"wait":10},{"expect":"Speling"},{"wait":30},{"wait_ms":800},{"wait":10},"shot",)"
          R"({"right_click":{"text":"Speling","nth":1}},{"wait":6},"shot",{"expect":"Spelling"},"dump"])");
  ASSERT_EQ(result.lines.size(), 14u) << ::testing::PrintToString(result.lines);
  for (const auto& line : result.lines) {
    if (line.starts_with("TSR_SCRIPT ")) {
      EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
    }
  }
  EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);

  // Under "Speling" (the editor's first row, its text from x 232) a thin
  // red line about the word's width; none under the correct second row.
  const auto shot = load_shot(folder / "step-07.png");
  ASSERT_EQ(shot.width, 1280u);
  ASSERT_EQ(shot.height, 800u);
  const Marks word = red_marks(shot, 220, 710, 528, 560);
  EXPECT_GT(word.count, 40) << "underline pixels under the misspelt word";
  EXPECT_LE(word.bottom - word.top, 3) << "one thin line, rows " << word.top << ".." << word.bottom;
  EXPECT_GE(word.left, 226);
  EXPECT_LE(word.left, 240);
  EXPECT_GE(word.right - word.left, 40) << "as wide as the word";
  EXPECT_LE(word.right - word.left, 80) << "no wider than the word";
  const Marks fine = red_marks(shot, 220, 710, 562, 600);
  EXPECT_EQ(fine.count, 0) << "the correct row is not underlined";

  // The menu: the dictionary's guesses first, then the caret menu; the
  // Edit menu's switches are checked.
  const std::string dump = read("step-12.txt");
  const auto guess = dump.find("\nSpelling\n");
  const auto paste = dump.find("\nPaste  Ctrl+V\n");
  ASSERT_NE(guess, std::string::npos) << dump;
  ASSERT_NE(paste, std::string::npos) << dump;
  EXPECT_LT(guess, paste) << "suggestions before the caret menu's items";
  EXPECT_NE(dump.find("Edit > Spelling and Grammar > Check Spelling While Typing  [x]"),
            std::string::npos);
  EXPECT_NE(dump.find("Edit > Spelling and Grammar > Check Grammar While Typing  [x]"),
            std::string::npos);
  // The open menu covers the preview where it opened, white on the grey.
  const auto menu = shot_region(folder / "step-10.png", 480, 300, 690, 350);
  EXPECT_GT(menu.luminance(), 200) << menu.describe();
}

}  // namespace
