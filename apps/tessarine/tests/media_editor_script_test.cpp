// The media editor as a user meets it: the program under Xvfb at
// 1280 × 800 on a deck with one video (a 2 s MP4 made with ffmpeg) or one
// picture, driven by step scripts; its texts, the dump's form values and
// the stored range, and shots of the zoomed picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"
#include "window/screenshot.hpp"

namespace {

namespace fs = std::filesystem;

class MediaEditorScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    folder = fs::path(::testing::TempDir()) /
             ("tsr-media-editor-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!folder.empty() && !::testing::Test::HasFailure()) fs::remove_all(folder);
  }
  ProgramRun run(const std::string& deck_text, const std::string& steps) {
    const fs::path deck = folder / "deck.md";
    std::ofstream(deck) << deck_text;
    const std::string script = R"([{"new_window":{"import":")" + deck.string() +
                               R"("}},{"wait":10},{"stage_click":[960,540]},)" + steps + "]";
    const std::string command = "cd '" + folder.string() + "' && " +
                                std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                folder.string() + "' --script '" + script + "' 2>/dev/null";
    return run_program(command);
  }
  std::string read(const std::string& name) {
    std::ifstream file(folder / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  void expect_passed(const ProgramRun& result) {
    EXPECT_EQ(result.code, 0) << ::testing::PrintToString(result.lines);
    for (const auto& line : result.lines) EXPECT_EQ(line.find(" FAIL"), std::string::npos) << line;
  }
  fs::path folder;
};

TEST_F(MediaEditorScript, AVideoElementsRangeIsTypedAppliedAndUndone) {
  if (stopped()) return;
  const fs::path clip = folder / "clip.mp4";
  (void)test_support::run_with_display(
      xvfb->display(),
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x180:rate=30:duration=2 "
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
          clip.string() + "' 2>/dev/null");
  ASSERT_TRUE(fs::exists(clip));
  // The range is read back as the user meets it: the editor opened again
  // shows the stored end, and after one Undo the whole video again. The End
  // readout is clicked by its whole text: a bare "2" also matches the
  // inspector's source path behind the sheet whenever the folder's process
  // number has a 2 in it.
  const auto result = run(
      "# Clip\n\n::x: 570, y: 79\n[Video](" + clip.string() + ")\n",
      R"({"action":"edit-media"},{"expect":"Edit Video"},{"expect":"Play Range"},)"
      R"({"expect":"Stop"},{"wait":30},{"expect":"Begin"},{"expect":"End"},{"shot":"video"},)"
      R"({"expect_dump":"media-editor.end = \"2\""},)"
      R"({"mouse_click":"2 s"},{"key":"ctrl+a"},{"type":"1.5"},{"key":"enter"},{"wait":3},)"
      R"({"expect_dump":"media-editor.end = \"1.5\""},{"click":"Apply"},{"wait":3},)"
      R"({"expect_dump":"media editor closed"},{"action":"edit-media"},{"wait":30},)"
      R"({"expect_dump":"media-editor.end = \"1.5\""},{"click":"Cancel"},{"wait":3},{"action":"undo"},{"wait":3},)"
      R"({"expect_dump":" · can redo 1"},{"action":"edit-media"},{"wait":30},)"
      R"({"expect_dump":"media-editor.end = \"2\""},{"click":"Stop"},{"wait":3},{"expect_dump":"zoom 1.00 · stopped"},)"
      R"({"expect":"Play"},)"
      R"({"key":"escape"},{"wait":3},{"expect_dump":"media editor closed"})");
  expect_passed(result);
}

TEST_F(MediaEditorScript, APictureOpensAsImageAndTheWheelEnlargesItUntilResetZoom) {
  if (stopped()) return;
  window::Image red;
  red.width = 400;
  red.height = 300;
  red.rgba.resize(std::size_t{400} * 300 * 4);
  for (std::size_t i = 0; i < red.rgba.size(); i += 4) {
    red.rgba[i] = 220;
    red.rgba[i + 1] = 20;
    red.rgba[i + 2] = 20;
    red.rgba[i + 3] = 255;
  }
  ASSERT_TRUE(window::save_png(red, folder / "red.png"));
  const auto result = run(
      "# Picture\n\n::x: 570, y: 79\n![](" + (folder / "red.png").string() + ")\n",
      R"({"action":"edit-media"},{"expect":"Image"},{"expect":"Close"},{"wait":10},{"shot":"fit"},)"
      R"({"wheel":{"at":[500,400],"by":[0,150]}},{"wheel":{"at":[500,400],"by":[0,150]}},{"wait":10},{"shot":"zoomed"},)"
      R"({"click":"Reset Zoom"},{"wait":10},{"shot":"reset"},{"click":"Close"},{"expect_dump":"media editor closed"})");
  expect_passed(result);
  // The preview area's left part, beside the picture at its own size; red
  // covers it only once zoomed.
  const auto red_share = [&](const char* name) {
    const auto shot = load_shot(folder / name);
    return test_support::region(shot, 150, 200, 300, 300);
  };
  const auto fit = red_share("fit.png");
  const auto zoomed = red_share("zoomed.png");
  const auto reset = red_share("reset.png");
  EXPECT_LT(fit.mean[0], 120) << fit.describe();
  EXPECT_GT(zoomed.mean[0], 180) << zoomed.describe();
  EXPECT_LT(zoomed.mean[1], 60) << zoomed.describe();
  EXPECT_LT(reset.mean[0], 120) << reset.describe();
}

}  // namespace
