// A Markdown deck named on the command line opens in the window: the
// program itself under Xvfb with a step script that reads its dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "program_display.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

class FilesScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    // Short, so the paths the dump's status line quotes stay whole.
    dir_ = fs::path(::testing::TempDir()) / "files-script";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> run(const std::string& script, const fs::path& document, int& code,
                               const std::string& env = "") {
    const std::string command = env + std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                (dir_ / "out").string() + "' --script '" + script + "' '" +
                                document.string() + "' 2>/dev/null";
    auto result = run_program(command);
    code = result.code;
    return std::move(result.lines);
  }

  fs::path dir_;
};

TEST_F(FilesScript, AMarkdownDeckOnTheCommandLineOpensInTheWindow) {
  std::ofstream(dir_ / "deck.md")
      << "# Opening words\n\nHello.\n\n---\n\n# Second thoughts\n\n---\n\n# Last\n";
  int code = -1;
  const auto lines = run(R"js([{"expect_dump":"slide 1/3 \"Opening words\""},)js"
                         R"js({"expect_dump":"status \"Imported deck.md\""},"dump"])js",
                         dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  std::ifstream in(dir_ / "out" / "step-03.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  // Every slide of the deck, by title.
  EXPECT_NE(dump.str().find("slides \"Opening words\" | \"Second thoughts\" | \"Last\""),
            std::string::npos)
      << dump.str().substr(0, 1500);
}

// A very long deck (100,000 blocks, 14,286 slides) opens and shows its first
// slide: each frame's work follows what is on screen, and a slide's
// conversion does not read the rest of the document once per slide.
TEST_F(FilesScript, AHundredThousandBlockDeckShowsItsFirstSlide) {
  {
    std::ofstream deck(dir_ / "long.md");
    for (int slide = 0; slide < 14286; ++slide) {
      if (slide > 0) deck << "---\n\n";
      deck << "# Slide " << slide + 1 << "\n\n";
      for (int i = 0; i < 5; ++i) deck << "Paragraph " << i << " of slide " << slide + 1 << ".\n\n";
    }
  }
  int code = -1;
  const auto lines = run(R"js([{"expect_dump":"slide 1/14286 \"Slide 1\""},{"shot":"first"}])js",
                         dir_ / "long.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  const auto shot = load_shot(dir_ / "out" / "first.png");
  // The stage's slide is white, with the dark title in its top left.
  const auto slide = test_support::region(shot, 400, 300, 700, 380);
  EXPECT_GT(slide.luminance(), 240) << slide.describe();
  const auto title = test_support::region(shot, 225, 122, 330, 162);
  EXPECT_LT(title.min[0], 80) << title.describe();
}

TEST_F(FilesScript, ADocumentFileOnTheCommandLineOpensWithItsPath) {
  auto studio = tessarine::state::Studio::create(tsr_model::props::Props{});
  ASSERT_TRUE(studio);
  tsr_blocks::Block heading;
  heading.id = 1;
  heading.kind = tsr_blocks::BlockKind{tsr_blocks::BlockKind::Heading};
  heading.text = "Stored words";
  auto editor = tsr_blocks::Editor::create({heading});
  auto data = tessarine::document::storage::prepare(editor, *studio);
  ASSERT_TRUE(data) << data.error();
  const fs::path target = dir_ / "Talk.tessarine";
  namespace native = tessarine::document::storage::native;
  ASSERT_TRUE(native::save(target, std::nullopt, 0, *data, native::Replace::No));

  int code = -1;
  const auto lines = run(R"js([{"expect_dump":"slide 1/1 \"Stored words\""},)js"
                         R"js({"expect_dump":"status \"Opened )js" +
                             target.string() + R"js(\""}])js",
                         target, code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);

  // The window system shows the window titled after the file.
  const std::string script = R"js([{"wait":150}])js";
  const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                              (dir_ / "out").string() + "' --script '" + script + "' '" + target.string() +
                              "' >/dev/null 2>&1 & pid=$!; "
                              "for i in $(seq 200); do xdotool search --onlyvisible --name "
                              "'^Talk.tessarine - Tessarine$' >/dev/null 2>&1 && { echo titled; break; }; "
                              "sleep 0.05; done; wait $pid; echo \"exit $?\"";
  const std::string out = test_support::run_with_display(xvfb->display(), command);
  EXPECT_NE(out.find("titled\n"), std::string::npos) << out;
  EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
}

TEST_F(FilesScript, AScriptedRunSavesAndOpensThroughItsDialogAnswers) {
  std::ofstream(dir_ / "deck.md") << "# Opening words\n\n---\n\n# Second thoughts\n";
  const fs::path saved = dir_ / "Saved.tessarine";
  int code = -1;
  // Save without an answer, then with one; the file named on the command
  // line is Markdown, so the save asks where.
  auto lines = run(R"js([{"action":"save"},)js"
                   R"js({"expect_dump":"status \"No file was chosen: a scripted run opens no dialog"},)js"
                   R"js({"dialog_answer":{"save":")js" + (dir_ / "Saved").string() + R"js("}},)js"
                   R"js({"action":"save"},)js"
                   R"js({"expect_dump":"status \"Saved )js" + saved.string() + R"js(\""}])js",
                   dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_TRUE(fs::exists(saved));

  // The unsaved import stays in its window: the stored file opens in a new
  // window, which becomes the active one and is titled after its file.
  std::ofstream(dir_ / "other.md") << "# Other words\n";
  lines = run(R"js([{"dialog_answer":{"open":")js" + saved.string() + R"js("}},)js"
              R"js({"action":"load"},{"wait":8},)js"
              R"js({"expect_dump":"windows 2: #1 \"Untitled - Tessarine\" (inactive · dimmed · document \"Untitled\") · )js"
              R"js(#2 \"Saved.tessarine - Tessarine\" (active · document \"Saved.tessarine\")"},)js"
              R"js({"expect_dump":"status \"Opened )js" + saved.string() + R"js(\""},)js"
              R"js({"expect_dump":"slide 1/2 \"Opening words\""},)js"
              R"js({"expect_dump":"window title \"Saved.tessarine - Tessarine\" · not edited · represents )js" +
                  saved.string() + R"js("},)js"
              R"js({"expect_dump":"document \"Saved.tessarine\" · file )js" + saved.string() +
                  R"js( · saved · 0 pictures (0 bytes)"}])js",
              dir_ / "other.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
}

TEST_F(FilesScript, TheExportAndMediaDialogsTakeTheirAnswers) {
  {
    std::ofstream png(dir_ / "red.png", std::ios::binary);
    const unsigned char bytes[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                   0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                                   0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44,
                                   0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D,
                                   0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42,
                                   0x60, 0x82};
    png.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  std::ofstream(dir_ / "clip.MOV") << "not really a film";
  std::ofstream(dir_ / "deck.md") << "# Pictured\n\n![](red.png)\n";
  int code = -1;
  const auto lines =
      run(R"js([{"dialog_answer":{"export":")js" + (dir_ / "talk").string() + R"js("}},)js"
          R"js({"action":"export"},)js"
          // The dump cuts long status lines short.
          R"js({"expect_dump":"status \"Exported Tessarine Markdown to "},)js"
          R"js({"cursor":"\ufffc"},)js"  // the picture's block
          R"js({"dialog_answer":{"media":")js" + (dir_ / "clip.MOV").string() + R"js("}},)js"
          R"js({"action":"replace-media"},)js"
          R"js({"expect_dump":"status \"Replaced media with clip.MOV\""}])js",
          dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  // The name without an extension was given ".md".
  std::ifstream in(dir_ / "talk.md");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("# Pictured"), std::string::npos) << text.str();
}

TEST_F(FilesScript, TheTourOpensAsAnUnsavedImportWithoutAPath) {
  int code = -1;
  // Unsaved and without a path: Save asks where, and a scripted run without
  // an answer says so. Every picture and video the tour names is beside it,
  // so the import's status carries no notice.
  const auto lines = run(R"js([{"expect_dump":"status \"Imported tour.md\""},)js"
                         R"js({"expect_dump":"slide 1/"},"dump","shot",{"action":"save"},)js"
                         R"js({"expect_dump":"give a dialog_answer for \\\"save\\\" first"}])js",
                         fs::path(TSR_SOURCE_DIR) / "examples" / "tour.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);

  // The first slide shows in the preview: white corners, ink at the top
  // where its heading is. The slide's rectangle comes from the dump's node
  // tree ("PreviewSlide,... [x,y wxh]").
  std::ifstream in(dir_ / "out" / "step-03.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  const std::string text = dump.str();
  const auto at = text.find("PreviewSlide");
  ASSERT_NE(at, std::string::npos) << text.substr(0, 2000);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + text.find('[', at), "[%d,%d %dx%d]", &x, &y, &w, &h), 4)
      << text.substr(at, 120);
  ASSERT_GT(w, 200) << text.substr(at, 120);
  const auto image = window::load_png(dir_ / "out" / "step-04.png");
  ASSERT_TRUE(image) << image.error();
  const test_support::Picture picture{image->width, image->height, image->rgba};
  for (const auto& [name, cx, cy] : {std::tuple{"top left", x + 2, y + 2}, std::tuple{"top right", x + w - 10, y + 2},
                                     std::tuple{"bottom left", x + 2, y + h - 10},
                                     std::tuple{"bottom right", x + w - 10, y + h - 10}}) {
    const auto r = test_support::region(picture, cx, cy, cx + 8, cy + 8);
    EXPECT_TRUE(r.all_near({255, 255, 255, 255}, 2)) << name << ": " << r.describe();
  }
  const auto heading = test_support::region(picture, x, y, x + w, y + h / 3);
  EXPECT_LT(heading.min[0], 80) << "dark heading ink: " << heading.describe();
  EXPECT_LT(heading.luminance(), 250) << heading.describe();
}

TEST_F(FilesScript, ScriptedRunsAutosaveOnlyWhenAsked) {
  auto studio = tessarine::state::Studio::create(tsr_model::props::Props{});
  ASSERT_TRUE(studio);
  tsr_blocks::Block heading;
  heading.id = 1;
  heading.kind = tsr_blocks::BlockKind{tsr_blocks::BlockKind::Heading};
  heading.text = "Stored words";
  auto editor = tsr_blocks::Editor::create({heading});
  auto data = tessarine::document::storage::prepare(editor, *studio);
  ASSERT_TRUE(data) << data.error();
  namespace native = tessarine::document::storage::native;
  for (const bool asked : {false, true}) {
    const fs::path target = dir_ / (asked ? "Asked.tessarine" : "Quiet.tessarine");
    ASSERT_TRUE(native::save(target, std::nullopt, 0, *data, native::Replace::No));
    int code = -1;
    // Typed, then left alone for longer than the autosave's pause; autosave
    // says nothing.
    auto lines = run(R"js([{"type":"New "},{"wait_ms":2200},"dump"])js",
                     target, code, asked ? "TESSARINE_AUTOSAVE=1 " : "");
    std::ifstream in(dir_ / "out" / "step-03.txt");
    std::stringstream dump;
    dump << in.rdbuf();
    EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(dump.str().find("status \"Saved"), std::string::npos) << dump.str().substr(0, 1200);
    auto stored = native::open(target);
    ASSERT_TRUE(stored) << stored.error();
    std::string text;
    for (const auto& block : stored->editor.blocks())
      if (block.text != "---") text += block.text;
    EXPECT_EQ(text, asked ? "New Stored words" : "Stored words") << "TESSARINE_AUTOSAVE " << asked;
  }
}

// Pixels of the error status's red (token 34, #C8321F, and its anti-aliased
// edges) in a rectangle of a shot.
int red_pixels(const test_support::Picture& picture, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, picture.height); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, picture.width); ++x) {
      const auto* p = picture.rgba.data() + (static_cast<std::size_t>(y) * picture.width + x) * 4;
      if (p[0] > 150 && p[1] < 120 && p[2] < 110 && p[0] - p[1] > 60) ++count;
    }
  return count;
}

TEST_F(FilesScript, AStartDocumentThatCannotBeOpenedSaysSoOnStandardErrorAndInTheWindow) {
  {
    std::ofstream bin(dir_ / "binary.md", std::ios::binary);
    const unsigned char bytes[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0xFE, 0x00, 0x01};
    bin.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  fs::create_directories(dir_ / "some-folder");
  std::ofstream(dir_ / "deck.md") << "# Opening words\n";
  struct Case {
    std::string argument;
    std::string sentence;  // empty: the deck opens and nothing is said
  };
  const std::string dir = dir_.string();
  const Case cases[] = {
      {"missing.md", "Import failed: " + dir + "/missing.md: No such file or directory"},
      {"some-folder/", "Open failed: " + dir + "/some-folder/: Is a directory"},
      {"binary.md", "Import failed: " + dir + "/binary.md: binary.md does not contain UTF-8 text"},
      {"deck.md", ""},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "out");
    const fs::path errors = dir_ / "stderr.txt";
    // Relative, as typed: the program names the file by its absolute path.
    const std::string command = "cd '" + dir + "' && " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1280x800 --out '" + (dir_ / "out").string() +
                                R"js(' --script '[{"wait":10},"dump","shot"]' ')js" + c.argument + "' 2>'" +
                                errors.string() + "'";
    const auto result = run_program(command);
    EXPECT_EQ(result.code, 0) << c.argument << ": " << ::testing::PrintToString(result.lines);

    std::ifstream err(errors);
    std::vector<std::string> said;
    for (std::string line; std::getline(err, line);)
      if (line.starts_with("Open failed") || line.starts_with("Import failed")) said.push_back(line);
    if (c.sentence.empty()) {
      EXPECT_TRUE(said.empty()) << c.argument << ": " << ::testing::PrintToString(said);
    } else {
      EXPECT_EQ(said, std::vector<std::string>{c.sentence}) << c.argument;
    }

    std::ifstream in(dir_ / "out" / "step-02.txt");
    std::stringstream dump;
    dump << in.rdbuf();
    const std::string text = dump.str();
    const auto shot = load_shot(dir_ / "out" / "step-03.png");
    ASSERT_EQ(shot.height, 800u) << c.argument;
    // The bottom 24 pixels are the status bar when it shows.
    const int bar_top = static_cast<int>(shot.height) - 24;
    const int red = red_pixels(shot, 0, bar_top + 1, static_cast<int>(shot.width), static_cast<int>(shot.height));
    if (c.sentence.empty()) {
      EXPECT_EQ(red, 0) << c.argument << ": no error ink at the bottom of the window";
      continue;
    }
    // The hidden bar came up for the error: its node is laid out at the
    // bottom of the window and its message is drawn in red, the alert icon
    // first, somewhere in the middle.
    const auto at = text.find("StatusBar [");
    ASSERT_NE(at, std::string::npos) << c.argument << ": " << text.substr(0, 1500);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + text.find('[', at), "[%d,%d %dx%d]", &x, &y, &w, &h), 4)
        << text.substr(at, 80);
    EXPECT_EQ(y, bar_top) << c.argument;
    EXPECT_EQ(h, 24) << c.argument;
    EXPECT_GT(red, 150) << c.argument;
    const auto bar = test_support::region(shot, 0, bar_top + 1, static_cast<int>(shot.width),
                                          static_cast<int>(shot.height));
    EXPECT_LT(bar.min[1], 120) << c.argument << ": " << bar.describe();
    EXPECT_GT(bar.mean[0], 200) << c.argument << ": a light bar, " << bar.describe();
    // The message sits in the bar's middle part, not at its edges.
    EXPECT_EQ(red_pixels(shot, 0, bar_top + 1, 200, static_cast<int>(shot.height)), 0) << c.argument;
    EXPECT_GT(red_pixels(shot, 300, bar_top + 1, 980, static_cast<int>(shot.height)), 150) << c.argument;
    EXPECT_NE(text.find("status \"" + c.sentence.substr(0, 40)), std::string::npos)
        << c.argument << ": " << text.substr(0, 1500);
  }
}

TEST_F(FilesScript, ASlidesIssueCountShowsWithTheStatusBarHidden) {
  std::ofstream(dir_ / "deck.md") << "# Pictured\n\n![](gone1.png)\n\n![](gone2.png)\n\n---\n\n# Two\n";
  int code = -1;
  // A key press puts the import's error away; the issues keep the bar up.
  const auto lines = run(R"js([{"wait":20},{"key":"Escape"},{"wait":5},"dump","shot"])js", dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  std::ifstream in(dir_ / "out" / "step-04.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  const std::string text = dump.str();
  EXPECT_NE(text.find("\nissues 2\n"), std::string::npos) << text.substr(0, 1500);
  EXPECT_NE(text.find("status bar hidden"), std::string::npos) << text.substr(0, 1500);
  EXPECT_NE(text.find("StatusBar [0,776 1280x24]"), std::string::npos) << text.substr(0, 1500);
  const auto label = text.find("\"2 issues\"");
  ASSERT_NE(label, std::string::npos) << text.substr(0, 1500);
  const auto open = text.rfind('[', label);
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(text.c_str() + open, "[%d,%d %dx%d]", &x, &y, &w, &h), 4) << text.substr(open, 80);
  EXPECT_GE(y, 776);
  const auto shot = load_shot(dir_ / "out" / "step-05.png");
  ASSERT_EQ(shot.height, 800u);
  // The count's amber ink (#A15C07 and its edges) where the dump puts it.
  int amber = 0;
  for (int py = y; py < y + h; ++py)
    for (int px = x; px < x + w; ++px) {
      const auto* p = shot.rgba.data() + (static_cast<std::size_t>(py) * shot.width + px) * 4;
      if (p[0] > 120 && p[2] < 70 && p[0] - p[2] > 80 && p[1] > 40 && p[1] < 140) ++amber;
    }
  EXPECT_GT(amber, 40) << test_support::region(shot, x, y, x + w, y + h).describe();
}

// A table taller than the slide on a slide that may shrink its content:
// the converter's warning is the slide's one issue, on the status bar too.
TEST_F(FilesScript, ATableThatDoesNotFitEvenShrunkIsTheSlidesIssue) {
  std::ofstream deck(dir_ / "deck.md");
  deck << "*** :: autoscale: true\n\n# Numbers\n\n| n | square |\n|---|---|\n";
  for (int i = 1; i <= 60; ++i) deck << "| " << i << " | " << i * i << " |\n";
  deck.close();
  int code = -1;
  const auto lines = run(R"js([{"wait":20},{"key":"Escape"},{"wait":5},"dump"])js", dir_ / "deck.md", code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  std::ifstream in(dir_ / "out" / "step-04.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  const std::string text = dump.str();
  EXPECT_NE(text.find("\nissues 1\n  - slide 1: the content does not fit the slide even at its smallest size\n"),
            std::string::npos)
      << text.substr(0, 1500);
  EXPECT_NE(text.find("\"1 issue\""), std::string::npos) << text.substr(0, 1500);
}

}  // namespace
