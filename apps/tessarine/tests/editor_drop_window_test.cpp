// A picture dropped from the desktop onto the block editor of the
// program's window under Xvfb, by a scripted file drop: it becomes a
// picture block at the gap under the pointer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"

namespace {

// Gives each test a folder of its own, which serves as the program's working directory, its --out
// folder and the place of the picture to drop. The program runs once per call of run(), and the
// test then reads the dumps it left there.
class EditorDropWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    // The base class may have stopped the test already. folder then stays empty, which is how
    // TearDown knows there is nothing to remove.
    if (stopped()) return;
    // The process id and the test name keep runs side by side out of each other's folder.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("tsr-editor-drop-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  // The shell gets the script between single quotes, so neither the script nor the folder path may
  // contain one. The program's error stream is discarded.
  ProgramRun run(const std::string& script) {
    return run_program("cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                       " --window-size 1280x800 --out '" + folder.string() + "' --script '" +
                       script + "' 2>/dev/null");
  }
  // A file that can't be opened reads as an empty string, so a missing dump shows up in the checks
  // on its text.
  std::string read(const std::string& name) {
    std::ifstream file(folder / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::filesystem::path folder;
};

struct TextRect {
  int x = 0, y = 0, w = 0, h = 0;
};
// Finds the rectangle of the first BlockText entry whose quoted text equals `text` in full, or
// nothing when no entry matches.
std::optional<TextRect> block_text(const std::string& dump, const std::string& text) {
  for (auto i = dump.find("BlockText ["); i != std::string::npos; i = dump.find("BlockText [", i + 1)) {
    // The 4 counts the bracket, the space and the two quotes around the text. Including the
    // closing quote rules out a longer text that merely starts the same way.
    if (dump.compare(dump.find(']', i), text.size() + 4, "] \"" + text + "\"") != 0) continue;
    TextRect r;
    if (std::sscanf(dump.c_str() + i, "BlockText [%d,%d %dx%d]", &r.x, &r.y, &r.w, &r.h) == 4) return r;
  }
  return std::nullopt;
}
// Cuts the dump from "## blocks" to the "## ui" heading, or to the end without one. The dump must
// hold "## blocks", as substr throws on npos.
std::string blocks_of(const std::string& dump) {
  std::string out = dump.substr(dump.find("## blocks"));
  return out.substr(0, out.find("\n## ui"));
}

TEST_F(EditorDropWindow, APictureDroppedBelowABlockBecomesAPictureBlockAfterIt) {
  if (stopped()) return;
  const std::filesystem::path picture = folder / "Dropped.PNG";
  std::filesystem::copy_file(std::filesystem::path(TSR_SOURCE_DIR) / "examples/pictures/harbour.png", picture);
  // Ends in a comma so that further steps can follow. The dump's file is numbered by its place in
  // the script: third here, hence step-03, and fifth after the drop and second wait, hence
  // step-05.
  const std::string open = R"([{"cursor":{"block":"Two columns","offset":0}},{"wait":3},)";
  const auto first = run(open + R"("dump"])");
  ASSERT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  const std::string before = read("step-03.txt");
  const auto rises = block_text(before, "This line rises word by word on a spring.");
  ASSERT_TRUE(rises) << before.substr(0, 2000);
  // Just inside the lower half of the block: the gap after it.
  const std::string at = "[" + std::to_string(rises->x + 40) + "," +
                         std::to_string(rises->y + rises->h - 2) + "]";
  // A new run with the same opening steps, so the point measured in the first run is expected to
  // hit the same block.
  const auto dropped = run(open + R"({"file_drop":{"path":")" + picture.string() + R"(","at":)" + at +
                           R"(}},{"wait":3},"dump"])");
  ASSERT_EQ(dropped.code, 0) << ::testing::PrintToString(dropped.lines);
  for (const auto& line : dropped.lines) EXPECT_EQ(line.find(" FAIL "), std::string::npos) << line;
  const std::string after = blocks_of(read("step-05.txt"));
  const auto rises_at = after.find("Paragraph \"This line rises");
  ASSERT_NE(rises_at, std::string::npos) << after;
  const auto next_line = after.find('\n', rises_at);
  ASSERT_NE(next_line, std::string::npos);
  const std::string following = after.substr(next_line + 1, after.find('\n', next_line + 1) - next_line - 1);
  // The three bytes are U+FFFC, the object replacement character, in UTF-8.
  EXPECT_NE(following.find("Paragraph \"\xEF\xBF\xBC\" > caret 0"), std::string::npos)
      << "the next block is the picture, with the caret: " << after;
  const std::string old_blocks = blocks_of(before);
  const auto old_rises = old_blocks.find("Paragraph \"This line rises");
  ASSERT_NE(old_rises, std::string::npos);
  const auto old_next = old_blocks.find('\n', old_rises);
  // The block number is part of the match, so this also pins where the following paragraph stood
  // before the drop.
  const std::string next = " 12 Paragraph \"This one drops in after it";
  EXPECT_EQ(old_blocks.compare(old_next + 1, next.size(), next), 0)
      << "before, the next block was the following paragraph: " << old_blocks;
}

}  // namespace
