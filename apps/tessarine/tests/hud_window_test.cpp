// The presenting bar and the slide overview in the program's own window
// under Xvfb, at the screen's 1920 × 1080: the bar shows once the pointer
// moves, its buttons step, open the overview and end the show, and the
// "present-hud" command keeps it shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

class PresentingOverlayWindow : public program_test::ScriptedProgram {
 protected:
  program_test::ProgramDisplay::ProgramRun run(const std::string& steps) {
    const std::string command = "cd '" + folder.string() + "' && timeout 240 " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1920x1080 --out '" + folder.string() + "' --script '[" + steps +
                                "]' 2>/dev/null";
    return run_program(command);
  }

  // The rectangles of the nodes carrying `component`, in dump order, from
  // the UI section of a dump the run wrote.
  std::vector<Rect> nodes(const std::string& dump, const std::string& component) {
    std::vector<Rect> out;
    const std::string text = read(dump + ".txt");
    std::size_t at = 0;
    while ((at = text.find(component, at)) != std::string::npos) {
      const std::size_t open = text.find('[', at);
      Rect r;
      if (open != std::string::npos && std::sscanf(text.c_str() + open, "[%f,%f %fx%f]", &r.x, &r.y, &r.w, &r.h) == 4)
        out.push_back(r);
      at += component.size();
    }
    return out;
  }
  // The bar's buttons in order: previous, next, Mute, Invite, overview, end.
  std::vector<Rect> buttons(const std::string& dump) { return nodes(dump, "HudButton"); }
  // The centre of button `index` as a click step's point.
  std::string click(const std::string& dump, std::size_t index) {
    const auto found = buttons(dump);
    EXPECT_EQ(found.size(), 6U) << dump;
    if (index >= found.size()) return R"({"click":[0,0]})";
    const Rect& r = found[index];
    return R"({"click":[)" + std::to_string(static_cast<int>(r.x + r.w / 2)) + "," +
           std::to_string(static_cast<int>(r.y + r.h / 2)) + "]}";
  }
};

constexpr std::size_t kNext = 1, kGrid = 4, kClose = 5;
// Two pointer movements: the first position is only recorded.
const std::string kMove = R"({"hover":[400,300]},{"hover":[500,400]})";

TEST_F(PresentingOverlayWindow, TheBarShowsOnMovementStepsOpensTheOverviewAndEnds) {
  // The bar's own steps are found from a dump of the run so far, since its
  // width follows its texts.
  std::string steps = R"({"action":"play-start"},{"expect_dump":"presenting yes"},{"shot":"before"},)" + kMove +
                      R"(,{"shot":"bar"},{"dump":"first"})";
  auto first = run(steps);
  expect_passed(first);
  // The bar sits centred 20 px above the bottom edge, darker than the
  // slide around it; before the pointer moved the slide shows there. The
  // strip is the bar's padding above its texts, inside its round ends.
  const auto bars = nodes("first", "HudBar");
  ASSERT_EQ(bars.size(), 1U);
  const Rect& b = bars.front();
  EXPECT_NEAR(b.x + b.w / 2, 960, 1) << "centred";
  EXPECT_NEAR(b.y + b.h, 1060, 1) << "20 px above the bottom edge";
  const int x0 = static_cast<int>(b.x + 24), x1 = static_cast<int>(b.x + b.w - 24);
  const int y0 = static_cast<int>(b.y + 2), y1 = static_cast<int>(b.y + 9);
  const auto before = shot_region(folder / "before.png", x0, y0, x1, y1);
  const auto shown = shot_region(folder / "bar.png", x0, y0, x1, y1);
  const auto slide_above = shot_region(folder / "bar.png", x0, y0 - 200, x1, y1 - 200);
  EXPECT_LT(shown.luminance(), slide_above.luminance() - 5) << shown.describe() << " vs " << slide_above.describe();
  EXPECT_LT(shown.mean[2], slide_above.mean[2] - 20) << shown.describe() << " vs " << slide_above.describe();
  EXPECT_NEAR(before.luminance(), slide_above.luminance(), 2) << "no bar before the pointer moved: " << before.describe();

  // The first slide has one build: the right arrow runs it, then moves on.
  steps += "," + click("first", kNext) + "," + click("first", kNext) + R"(,{"expect_dump":"\"2 / 7\""},{"dump":"second"})";
  expect_passed(run(steps));

  steps += "," + click("second", kGrid) +
           R"(,{"expect_dump":"overview 7 cells 438x246 · focus 2"},{"shot":"overview"},)"
           R"({"key":"right"},{"key":"enter"},{"expect_dump":"\"3 / 7\""},{"expect_dump":"overview closed"},)" +
           R"({"hover":[600,300]},{"hover":[700,400]},{"dump":"third"})";
  expect_passed(run(steps));
  // Four columns of 438 px from 48 px in, 24 px apart, over #0E0E10; the
  // second slide (white) is the focused one.
  const auto gap = shot_region(folder / "overview.png", 488, 60, 500, 280);
  EXPECT_TRUE(gap.all_near({14, 14, 16, 255}, 3)) << gap.describe();
  const auto second = shot_region(folder / "overview.png", 700, 200, 900, 280);
  EXPECT_TRUE(second.all_near({255, 255, 255, 255}, 3)) << second.describe();
  const auto eighth = shot_region(folder / "overview.png", 1440, 360, 1860, 580);
  EXPECT_TRUE(eighth.all_near({14, 14, 16, 255}, 3)) << "no eighth cell: " << eighth.describe();

  steps += "," + click("third", kClose) + R"(,{"expect_dump":"presenting no"},{"expect_dump":"hud none · present ui 0"})";
  expect_passed(run(steps));
}

TEST_F(PresentingOverlayWindow, PresentHudKeepsTheBarShownPastItsTime) {
  // 200 frames of 1/60 s: past the 2.5 s after the last movement.
  const std::string pinned = R"({"action":"play-start"},{"action":"present-hud"},)" + kMove +
                             R"(,{"wait":200},{"expect_dump":"hud shown 100% · pinned yes"},{"shot":"pinned"})";
  const std::string unpinned =
      R"({"action":"play-start"},)" + kMove + R"(,{"wait":200},{"expect_dump":"hud hidden 0% · pinned no"})";
  expect_passed(run(pinned));
  expect_passed(run(unpinned));
}

TEST_F(PresentingOverlayWindow, TheWebcamOverlayShowsTheCamerasRefusalAboveTheBarAndEndsIdle) {
  // A scripted run grants no camera, so the overlay's camera is refused
  // and its line offers a retry; the bubble stays hidden.
  // The overlay is switched on for the running show; the pointer moves
  // once the camera had time to refuse, since the bar hides 2.5 s after a
  // movement.
  std::string steps = R"({"action":"play-start"},{"expect_dump":"presenting yes"},)"
                      R"({"action":"toggle-presentation-camera"},{"wait_ms":5000},)" +
                      kMove + R"(,{"wait":20},{"dump":"refused"},{"shot":"refused"})";
  expect_passed(run(steps));
  const std::string refused = read("refused.txt");
  EXPECT_NE(refused.find("webcam placement 2 \u00b7 feed failed \"denied: Camera access has not been allowed for "
                         "this session\" \u00b7 bubble hidden"),
            std::string::npos)
      << refused;
  const auto lines = nodes("refused", "CameraError");
  ASSERT_EQ(lines.size(), 1U);
  const auto bars = nodes("refused", "HudBar");
  ASSERT_EQ(bars.size(), 1U);
  const Rect& line = lines.front();
  EXPECT_LT(line.y + line.h, bars.front().y) << "above the bar";
  EXPECT_NEAR(line.w, bars.front().w - 2, 1) << "as wide as the bar inside its border";
  EXPECT_NE(refused.find("\"Camera access has not been allowed for this session \u00b7 Retry camera\""),
            std::string::npos);
  // The line is the bar's grey glass over the blue slide.
  const int gx = static_cast<int>(line.x + 2), gy = static_cast<int>(line.y + 1);
  const int gh = static_cast<int>(line.h) - 2;
  const auto glass = shot_region(folder / "refused.png", gx, gy, gx + 4, gy + gh);
  const auto slide = shot_region(folder / "refused.png", gx, gy - 100, gx + 4, gy - 100 + gh);
  EXPECT_LT(glass.mean[2], slide.mean[2] - 20) << glass.describe() << " vs " << slide.describe();

  // Retry opens the camera again (refused again); the end leaves it idle.
  const std::string retry = R"({"click":[)" + std::to_string(static_cast<int>(line.x + line.w / 2)) + "," +
                            std::to_string(static_cast<int>(line.y + line.h / 2)) + "]}";
  steps += "," + retry + R"(,{"wait":2},{"wait_ms":5000},{"wait":10},{"dump":"retried"},{"expect_dump":"feed failed \"denied: "},)"
           R"({"key":"escape"},{"expect_dump":"presenting no"},)"
           R"({"expect_dump":"webcam placement 0 \u00b7 feed idle \u00b7 no bubble"})";
  expect_passed(run(steps));
  // The click was the line's: the slide's build did not run.
  const std::string retried = read("retried.txt");
  EXPECT_NE(retried.find("\"Build 0 / 1\""), std::string::npos) << retried;
}

}  // namespace
