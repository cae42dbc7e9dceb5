// Picker content as a user meets it: the program under Xvfb at 1280 × 800
// on the demo deck. The Style tab's font picker fills the samples of the
// rows on screen and follows scrolling; the Animate tab's Build In picker
// plays the choice under the pointer in its preview pane once.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class PickerContentScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
  // The dump's line that starts with `prefix`, empty when there is none.
  static std::string line(const std::string& dump, const std::string& prefix) {
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);)
      if (l.starts_with(prefix)) return l;
    return {};
  }
  // The pane's rectangle from the dump's picker preview line.
  static std::optional<std::array<int, 4>> pane(const std::string& dump) {
    const std::string l = line(dump, "picker preview ");
    const auto at = l.rfind(" · pane ");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream in(l.substr(at + std::string(" · pane ").size()));
    std::array<float, 4> r{};
    if (!(in >> r[0] >> r[1] >> r[2] >> r[3])) return std::nullopt;
    return std::array<int, 4>{static_cast<int>(std::ceil(r[0])) + 2, static_cast<int>(std::ceil(r[1])) + 2,
                              static_cast<int>(r[2]) - 2, static_cast<int>(r[3]) - 2};
  }
  // The four quarters of the pane in a shot.
  std::array<test_support::RegionStats, 4> quarters(const std::string& shot, const std::array<int, 4>& r) {
    const int mx = (r[0] + r[2]) / 2, my = (r[1] + r[3]) / 2;
    return {shot_region(folder / shot, r[0], r[1], mx, my), shot_region(folder / shot, mx, r[1], r[2], my),
            shot_region(folder / shot, r[0], my, mx, r[3]), shot_region(folder / shot, mx, my, r[2], r[3])};
  }
  static double difference(const std::array<test_support::RegionStats, 4>& a,
                           const std::array<test_support::RegionStats, 4>& b) {
    double d = 0;
    for (std::size_t q = 0; q < 4; ++q)
      for (std::size_t c = 0; c < 3; ++c) d += std::abs(a[q].mean[c] - b[q].mean[c]);
    return d;
  }
};

TEST_F(PickerContentScript, FontRowsOnScreenShowTheirSamples) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},{"expect":"Text Style"},)"
      R"({"picker":"el.font"},{"wait":1},"dump",{"wait":30},"dump","shot",)"
      R"({"wheel":{"at":"Inter","by":[0,-2000]}},{"wait":10},"dump",)"
      R"({"key":"escape"},{"wait":3},"dump"])");
  expect_passed(result);
  // Step numbers: the picker is step 4, the dumps 6, 8, 12 and 15.
  const std::string opened = line(read("step-06.txt"), "font samples ");
  const std::string loaded = line(read("step-08.txt"), "font samples ");
  const std::string scrolled = line(read("step-12.txt"), "font samples ");
  // The list starts with the shipped families, alphabetically.
  // The program registers the theme fonts with the UI text at start, so
  // the shipped rows fill at once (the world tests cover a family that
  // arrives later).
  ASSERT_NE(opened.find("Archivo"), std::string::npos) << opened;
  ASSERT_NE(loaded.find("Archivo"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("Archivo (empty)"), std::string::npos) << "loaded and filled: " << loaded;
  EXPECT_EQ(loaded.find("Fira Sans (empty)"), std::string::npos) << loaded;
  // Scrolled down: the first rows left, others came in.
  EXPECT_EQ(scrolled.find("Archivo"), std::string::npos) << scrolled;
  EXPECT_NE(scrolled, loaded);
  EXPECT_FALSE(scrolled.empty());
  // Closed: no rows, no line.
  EXPECT_EQ(line(read("step-15.txt"), "font samples "), "");
  // The open picker is a light panel over the dock.
  const auto panel = shot_region(folder / "step-09.png", 1000, 200, 1240, 500);
  EXPECT_GT(panel.luminance(), 120) << panel.describe();
}

TEST_F(PickerContentScript, HoveringABuildPlaysItOnceInThePane) {
  if (stopped()) return;
  const auto result = run(
      R"([{"cursor":{"block":"Tessarine","offset":0}},{"wait":3},{"subtab":"animate"},{"wait":4},)"
      R"({"picker":"el.animate-in"},{"wait":4},{"hover":"Fade"},{"wait":2},"dump","shot",{"wait":10},"shot",)"
      R"({"wait":80},"shot",{"wait":80},"shot","dump"])");
  expect_passed(result);
  const std::string playing = read("step-09.txt");
  const std::string l = line(playing, "picker preview ");
  EXPECT_NE(l.find("picker preview el.animate-in \"fade\" (highlighted) · playing"), std::string::npos) << l;
  const auto r = pane(playing);
  ASSERT_TRUE(r) << l;
  EXPECT_NEAR((*r)[2] - (*r)[0], 242, 3) << "the pane spans the panel";
  const auto first = quarters("step-10.png", *r);
  const auto later = quarters("step-12.png", *r);
  const auto done = quarters("step-14.png", *r);
  const auto still = quarters("step-16.png", *r);
  EXPECT_GT(difference(first, later), 1.0) << first[0].describe() << " vs " << later[0].describe();
  EXPECT_LT(difference(done, still), 0.01) << done[0].describe() << " vs " << still[0].describe();
  // The sample's dark background fills the pane.
  EXPECT_LT(done[0].luminance(), 90) << done[0].describe();
  EXPECT_NE(line(read("step-17.txt"), "picker preview ").find("· ended"), std::string::npos);
}

}  // namespace
