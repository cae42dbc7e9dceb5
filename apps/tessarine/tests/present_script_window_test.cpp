// Scripts while presenting in the program's own window under Xvfb: a saved
// deck whose first slide recolours its title when entered and moves an
// element when clicked, and a 3D deck whose click moves the camera; each
// shot before and after the click, and after stepping back past it; and the
// dump's count of layers added by scripts through a transition.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/scripts.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using tsr_model::scripts::Trigger;

class PresentScriptWindow : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / "tsr-present-script-window" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  struct Attached {
    std::size_t slide;
    Trigger trigger;
    const char* name;
    const char* source;
  };
  // The Markdown deck with its slides' scripts, saved as a document file.
  fs::path save(const char* markdown, std::vector<Attached> scripts) {
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    for (const auto& s : scripts) {
      const auto owner = tsr_model::props::Owner::slide(studio->deck.slides.at(s.slide).key);
      const tsr_model::scripts::NewScript script{tsr_model::scripts::TriggerSpec(s.trigger), s.name, s.source,
                                                 std::nullopt};
      EXPECT_TRUE(tsr_model::scripts::add(studio->props, owner, script).has_value());
    }
    auto data = tessarine::document::storage::prepare(imported.editor, studio);
    EXPECT_TRUE(data) << (data ? "" : data.error());
    const fs::path path = dir_ / "deck.tessarine";
    namespace native = tessarine::document::storage::native;
    if (data) {
      const auto saved = native::save(path, std::nullopt, 0, *data, native::Replace::No);
      EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    }
    return path;
  }

  // Reactive runs hold each step until the window is idle; the others keep
  // their frame count, so a step can land in the middle of a transition.
  std::vector<std::string> run(const std::string& script, const fs::path& document, int& code,
                               bool reactive = true) {
    const std::string command = "timeout 240 " + std::string(TSR_TESSARINE_EXE) + (reactive ? " --reactive" : "") +
                                " --window-size 1280x800 --out '" + (dir_ / "out").string() +
                                "' --script '" + script + "' '" + document.string() +
                                "' 2>'" + (dir_ / "stderr.log").string() + "'";
    auto result = run_program(command);
    code = result.code;
    return std::move(result.lines);
  }
  test_support::Picture shot(const std::string& name) { return load_shot(dir_ / "out" / (name + ".png")); }

  fs::path dir_;
};

// The leftmost and rightmost columns of a band whose pixels are darker than
// the white slide; none without ink.
std::optional<std::pair<int, int>> ink(const test_support::Picture& p, int y0, int y1) {
  std::optional<std::pair<int, int>> span;
  for (int x = 0; x < 1280; ++x)
    for (int y = y0; y < y1; ++y)
      if (test_support::at(p, x, y).luminance() < 128.0) {
        if (!span) span = std::pair{x, x};
        span->second = x;
        break;
      }
  return span;
}

// Pixels in a band that are clearly red.
int reds(const test_support::Picture& p, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 1280; x += 2) {
      const auto c = test_support::at(p, x, y).mean;
      if (c[0] > 180 && c[1] < 90 && c[2] < 90) n += 1;
    }
  return n;
}

TEST_F(PresentScriptWindow, EnterAndClickScriptsChangeTheShownSlideAndGoingBackUndoesTheClick) {
  const auto path = save(R"md(# Title

MOVE

:: animate-in: "(0.50;fade)", type: one
- Built

---

## Second
)md",
                         {{0, Trigger::Enter, "Paint", "fn run(ctx) { let e = ctx.slide.find(\"Title\"); e.color = \"#ff0000\"; }"},
                          {0, Trigger::Click, "Move",
                           "fn run(ctx) { let e = ctx.slide.find(\"MOVE\"); e.x = e.x + 300.0; }"}});
  int code = -1;
  const auto lines = run(R"([{"key":"F5"},{"shot":"entered"},{"key":"Right"},{"shot":"built"},)"
                         R"({"hover":[900,600]},{"mouse_click":[900,600]},{"shot":"clicked"},)"
                         R"({"expect_dump":"script world position"},{"expect_dump":"script scene journal"},{"expect_dump":"## script log ("},)"
                         R"({"key":"Left"},{"shot":"back"}])",
                         path, code);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  const auto entered = shot("entered"), built = shot("built"), clicked = shot("clicked"), back = shot("back");
  // The title sits in the band from y 90 to 180, "MOVE" from 200 to 245.
  EXPECT_GT(reds(entered, 90, 180), 200) << "the enter script recoloured the title";
  const auto home = ink(built, 200, 245), moved = ink(clicked, 200, 245), again = ink(back, 200, 245);
  ASSERT_TRUE(home && moved && again);
  // 300 slide points are 200 window pixels at 1280 × 720.
  EXPECT_NEAR(moved->first - home->first, 200, 4) << home->first << " to " << moved->first;
  EXPECT_NEAR(again->first, home->first, 2) << "back before the click";
  EXPECT_GT(reds(back, 90, 180), 200) << "the enter script's colour stays";
}

// The columns of the middle row that show the slide's white surface.
std::optional<std::pair<int, int>> surface(const test_support::Picture& p) {
  std::optional<std::pair<int, int>> span;
  for (int x = 0; x < 1280; ++x)
    if (test_support::at(p, x, 400).luminance() > 200.0) {
      if (!span) span = std::pair{x, x};
      span->second = x;
    }
  return span;
}

TEST_F(PresentScriptWindow, ACameraOffsetMovesTheSlideInA3dDeckAndGoingBackRestoresIt) {
  // A click moves the camera 0.3 to the right of where the ribbon frames
  // the slide; stepping back past the click undoes it.
  const auto path = save(";; deck defaults and theme (spike keys): theme-arrangement: ribbon\n\n"
                         "# Space\n\n:: animate-in: \"(0.50;fade)\", type: one\n- Built\n\n---\n\n# Two\n",
                         {{0, Trigger::Click, "Camera",
                           "fn run(ctx) { let c = ctx.scene.camera; c.transform = #{ translation: vec3(0.3, 0, 0) }; }"}});
  int code = -1;
  const auto lines = run(R"([{"key":"F5"},{"shot":"start"},{"key":"Right"},{"shot":"built"},)"
                         R"({"hover":[640,400]},{"mouse_click":[640,400]},{"shot":"offset"},)"
                         R"({"key":"Left"},{"shot":"back"}])",
                         path, code);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  const auto built = surface(shot("built")), offset = surface(shot("offset")), back = surface(shot("back"));
  ASSERT_TRUE(built && offset && back);
  EXPECT_NEAR(built->first, 0, 3) << "the ribbon frames the slide to fill the view";
  EXPECT_NEAR(built->second, 1279, 3);
  // The camera moved right, so the slide moved left on the screen.
  EXPECT_LT(offset->second, built->second - 100) << built->second << " to " << offset->second;
  EXPECT_NEAR(back->first, built->first, 3) << "the camera's own pose again";
  EXPECT_NEAR(back->second, built->second, 3);
}

// A slide script that does not compile is listed with the slide's other
// issues, a missing picture here, and counted on the status bar.
TEST_F(PresentScriptWindow, ABrokenScriptIsListedWithItsSlidesIssues) {
  const auto path = save("# Pictured\n\n![](gone.png)\n\n---\n\n## Second\n",
                         {{0, Trigger::Enter, "Paint", "fn run(ctx) { let = ; }"},
                          {1, Trigger::Enter, "Fine", "fn run(ctx) { ctx.log(\"entered\"); }"}});
  int code = -1;
  const auto lines = run(R"([{"wait":20},"dump",{"shot":"editor"}])", path, code);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  std::ifstream in(dir_ / "out" / "step-02.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  const std::string text = dump.str();
  const auto issues = text.find("\nissues ");
  ASSERT_NE(issues, std::string::npos) << text.substr(0, 1500);
  const std::string listed = text.substr(issues, text.find("\n\n", issues) + 1 - issues);
  EXPECT_TRUE(listed.starts_with("\nissues 2\n")) << listed;
  EXPECT_NE(listed.find("  - slide 1: Script \u201cPaint\u201d: line 1: Expecting name of a variable\n"),
            std::string::npos)
      << listed;
  EXPECT_NE(listed.find("gone.png"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("Fine"), std::string::npos) << listed;
  EXPECT_NE(text.find("\"2 issues\""), std::string::npos) << text.substr(0, 1500);
}

// The "presented slide" line of a dump the run wrote: the slide, its layer
// count and the layers added by scripts; none when the dump has no such line.
struct PresentedLine {
  std::string slide;
  int layers = -1;
  int added = -1;
};
std::optional<PresentedLine> presented_line(const fs::path& dump) {
  std::ifstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("presented slide ")) continue;
    PresentedLine out;
    std::istringstream words(line.substr(16));
    std::string dot, word;
    words >> out.slide >> dot >> out.layers >> word >> dot >> out.added;
    if (words.fail()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// Stepping to the second slide with a two-second fade: a dump a sixth of a
// second in, while the outgoing and incoming slides are drawn together,
// and one after the fade. The layers a transition draws are no script's;
// a deck whose second slide adds a shape when entered counts the shape's
// layer once the slide stands alone.
TEST_F(PresentScriptWindow, LayersAddedByScriptsThroughATransition) {
  const char* deck = "# First\n\nHello.\n\n--- :: transition: \"(2.00;fade)\"\n\n# Second\n\nThere.\n";
  struct Case {
    const char* what;
    std::vector<Attached> scripts;
    int added_after;
  };
  const Case cases[] = {
      {"no scripts", {}, 0},
      {"a shape added on entering", {{1, Trigger::Enter, "Star", "fn run(ctx) { ctx.slide.add_shape(#{}); }"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "out");
    fs::remove(dir_ / "deck.tessarine");
    const auto path = save(deck, c.scripts);
    int code = -1;
    const auto lines = run(R"([{"key":"F5"},{"wait":60},{"dump":"first"},{"key":"Right"},{"wait":10},)"
                           R"({"dump":"mid"},{"wait":240},{"dump":"after"}])",
                           path, code, false);
    ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
    const auto first = presented_line(dir_ / "out" / "first.txt");
    const auto mid = presented_line(dir_ / "out" / "mid.txt");
    const auto after = presented_line(dir_ / "out" / "after.txt");
    ASSERT_TRUE(first && mid && after);
    EXPECT_EQ(first->added, 0);
    EXPECT_NE(mid->slide, first->slide) << "the second slide is presented";
    EXPECT_EQ(after->slide, mid->slide);
    EXPECT_GT(mid->layers, after->layers) << "mid-fade both slides are drawn";
    // Mid-fade the entered slide's shape may or may not be drawn yet; the
    // transition's own layers never count.
    EXPECT_TRUE(mid->added == 0 || mid->added == c.added_after) << mid->added;
    EXPECT_EQ(after->added, c.added_after);
  }
}

// A frame script that upper-cases a megabyte over and over is stopped on its
// first frame with the operation limit's error, which the script log shows;
// the presentation keeps drawing frames and moves on to the next slide.
TEST_F(PresentScriptWindow, ARunawayFrameScriptIsStoppedAndThePresentationGoesOn) {
  const auto path = save("# Heavy\n\nStill drawn.\n\n---\n\n# Second\n\nThere.\n",
                         {{0, Trigger::Enter, "Heavy",
                           "fn run(ctx) { } fn frame(ctx) { let s = \"x\"; s.pad(1048576, \"y\"); "
                           "loop { let t = s.to_upper(); } }"}});
  int code = -1;
  const auto lines = run(R"([{"key":"F5"},{"wait":30},{"shot":"presenting"},{"dump":"first"},)"
                         R"({"key":"Right"},{"wait":30},{"dump":"second"}])",
                         path, code, false);
  ASSERT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().starts_with("TSR_SCRIPT_RESULT pass")) << lines.back();
  const std::string first = program_test::read_file(dir_ / "out" / "first.txt");
  const auto log = first.find("## script log (");
  ASSERT_NE(log, std::string::npos) << first.substr(0, 1500);
  EXPECT_NE(first.find("Script \u201cHeavy\u201d: line 1: Too many operations", log), std::string::npos)
      << first.substr(log, 1500);
  const auto shown = presented_line(dir_ / "out" / "first.txt");
  const auto next = presented_line(dir_ / "out" / "second.txt");
  ASSERT_TRUE(shown && next);
  EXPECT_NE(next->slide, shown->slide) << "the next slide is presented";
  // The slide itself is drawn: the title's ink in its band.
  EXPECT_TRUE(ink(shot("presenting"), 90, 180)) << "the title is drawn";
}

}  // namespace
