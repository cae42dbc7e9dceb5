// A deck's own heading face in the program's window under Xvfb: a deck that
// names one of its theme's font files (EB Garamond) draws its title on the
// stage with the glyphs the headless picture export draws, and the same
// title in the fallback face is measurably another shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::Picture;

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The title's ink across the slide, as fractions of the slide's width.
struct Span {
  double left = 0, right = 0;
};

class DeckFontWindow : public program_test::ScriptedProgram {
 protected:
  // The white slide on the stage: the runs of white pixels through a row
  // and a column from a point inside it.
  static std::optional<Rect> stage_slide(const Picture& p, int x, int y) {
    const auto white = [&](int px, int py) {
      const auto c = test_support::at(p, px, py);
      return c.min[0] >= 250 && c.min[1] >= 250 && c.min[2] >= 250;
    };
    if (!white(x, y)) return std::nullopt;
    Rect r{x, y, x, y};
    while (r.x0 > 0 && white(r.x0 - 1, y)) --r.x0;
    while (r.x1 + 1 < int(p.width) && white(r.x1 + 1, y)) ++r.x1;
    while (r.y0 > 0 && white(x, r.y0 - 1)) --r.y0;
    while (r.y1 + 1 < int(p.height) && white(x, r.y1 + 1)) ++r.y1;
    return r;
  }

  // Columns of `slide` holding a dark neutral pixel (the title's ink, not
  // the blue selection frame) between the heights `top` and `bottom`, as
  // fractions of the slide's height.
  static std::optional<Span> ink(const Picture& p, const Rect& slide, double top, double bottom) {
    const int h = slide.y1 - slide.y0 + 1, w = slide.x1 - slide.x0 + 1;
    const int y0 = slide.y0 + int(top * h), y1 = slide.y0 + int(bottom * h);
    std::optional<int> first, last;
    for (int x = slide.x0; x <= slide.x1; ++x) {
      for (int y = y0; y < y1; ++y) {
        const auto c = test_support::at(p, x, y);
        if (c.max[0] < 110 && c.max[1] < 110 && c.max[2] < 110) {
          if (!first) first = x;
          last = x;
          break;
        }
      }
    }
    if (!first) return std::nullopt;
    return Span{double(*first - slide.x0) / w, double(*last + 1 - slide.x0) / w};
  }

  struct Seen {
    std::optional<Span> window, picture;
  };
  // The deck with `face` as its heading font (none: the theme's own),
  // shown in the window and exported as pictures.
  Seen run_face(const std::string& face, const std::string& name) {
    const fs::path out = folder / name, pictures = folder / (name + "-pictures");
    fs::create_directories(pictures);
    const std::string prop =
        face.empty()
            ? ""
            : R"({"prop":{"target":"deck","key":"theme.heading-font","value":")" + face + R"("}},)";
    const std::string script =
        "[" + prop +
        R"({"cursor":{"block":"Wide water","offset":0}},{"wait":90},{"shot":"window"},)"
        R"({"dialog_answer":{"export-folder":")" +
        pictures.string() +
        R"("}},{"action":"export-sheet"},{"click":"Images"},{"action":"export-run"},)"
        R"("wait_export"])";
    const std::string command = "cd '" + folder.string() + "' && " +
                                std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' deck.md 2>/dev/null";
    const auto run = run_program(command);
    expect_passed(run);
    Seen seen;
    const Picture window = load_shot(out / "window.png");
    // Left of the text boxes, so the walk up meets no selection frame.
    const auto slide = stage_slide(window, 210, 300);
    EXPECT_TRUE(slide) << name << ": no slide on the stage";
    if (slide) seen.window = ink(window, *slide, 0.06, 0.2);
    const fs::path exported = pictures / "01-quiet-harbour-mornings.png";
    EXPECT_TRUE(fs::exists(exported)) << name << ::testing::PrintToString(run.lines);
    if (!fs::exists(exported)) return seen;
    const Picture picture = load_shot(exported);
    seen.picture =
        ink(picture, Rect{0, 0, int(picture.width) - 1, int(picture.height) - 1}, 0.06, 0.2);
    return seen;
  }
};

TEST_F(DeckFontWindow, TheDecksOwnHeadingFaceDrawsInTheWindowAsInTheExportedPicture) {
  if (stopped()) return;
  std::ofstream(folder / "deck.md") << "# Quiet Harbour Mornings\n\nWide water\n";
  const Seen own = run_face("EB Garamond", "own");
  const Seen fallback = run_face("", "fallback");
  ASSERT_TRUE(own.window && own.picture && fallback.window && fallback.picture)
      << bool(own.window) << bool(own.picture) << bool(fallback.window) << bool(fallback.picture);
  // The stage draws the slide at about a quarter of the picture's size: a
  // pixel there is 0.2 % of the width.
  constexpr double kSame = 0.012, kOther = 0.04;
  EXPECT_NEAR(own.window->left, own.picture->left, kSame);
  EXPECT_NEAR(own.window->right, own.picture->right, kSame)
      << "the window's title ends at " << own.window->right << " of the slide, the picture's at "
      << own.picture->right;
  EXPECT_NEAR(fallback.window->right, fallback.picture->right, kSame);
  // The faces differ: each title ends elsewhere.
  EXPECT_GT(std::abs(own.window->right - fallback.picture->right), kOther)
      << "own face " << own.window->right << ", fallback " << fallback.picture->right;
  EXPECT_GT(std::abs(own.picture->right - fallback.window->right), kOther);
}

}  // namespace
