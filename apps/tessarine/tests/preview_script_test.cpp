// The editor's live preview stepped in the program's window under Xvfb at
// 1280 x 800, driven by a script: slide transitions start from what the
// preview showed, however quickly the slides are stepped.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

// Four slides whose titles are told apart by width: the first one's long
// title reaches far to the right; "Three" is wider than "Two" and "Four".
// Each later slide fades in over six seconds.
constexpr const char* kDeck =
    "# Opening words for everyone\n\n"
    "--- :: transition: \"(6;fade)\"\n\n## Two\n\n"
    "--- :: transition: \"(6;fade)\"\n\n## Three\n\n"
    "--- :: transition: \"(6;fade)\"\n\n## Four\n";

class PreviewScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) {
    const auto deck = folder / "steps.md";
    std::ofstream(deck) << kDeck;
    const std::string command = "cd '" + folder.string() + "' && " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1280x800 --out '" + folder.string() + "' --script '" +
                                script + "' '" + deck.string() + "' 2>/dev/null";
    return run_program(command);
  }
};

// Where the slide's title line sits in the preview (window pixels), cut
// into the parts only some titles reach.
struct Title {
  static constexpr int top = 127, bottom = 146;
};
// Reached by the first slide's title alone.
test_support::RegionStats first_only(test_support::Picture shot) {
  return test_support::region(shot, 400, Title::top, 600, Title::bottom);
}
// Reached by "Three" (and the first title), not by "Two" or "Four".
test_support::RegionStats three_tail(test_support::Picture shot) {
  return test_support::region(shot, 266, Title::top, 282, Title::bottom);
}
// The start of every title.
test_support::RegionStats title_start(test_support::Picture shot) {
  return test_support::region(shot, 228, Title::top, 262, Title::bottom);
}

constexpr std::array<int, 4> kWhite{255, 255, 255, 255};

// Stepping 1 -> 4 a frame at a time: the fade into slide 4 leaves slide 3,
// and slide 1's title is nowhere in it.
TEST_F(PreviewScript, QuickStepsFadeInOverTheSlideLastShown) {
  const auto r = run(
      R"js([{"wait":3},"shot",)js"
      R"js({"action":"next-slide"},{"wait":1},{"action":"next-slide"},{"wait":1},{"action":"next-slide"},)js"
      R"js({"settle":0},"shot",{"wait":4},"shot",{"wait_ms":2500},"shot",{"expect_dump":"slide 4/4"}])js");
  expect_passed(r);
  if (HasFailure()) return;
  // Before the steps: slide 1 at rest, its long title across the line.
  const auto before = load_shot(folder / "step-02.png");
  EXPECT_FALSE(first_only(before).all_near(kWhite, 60)) << first_only(before).describe();
  // Right after the last step (it may still show the frame before, slide 3
  // coming in over slide 2), four frames on and halfway through the fade
  // into slide 4: never any ink of slide 1.
  for (const char* name : {"step-09.png", "step-11.png", "step-13.png"}) {
    const auto mid = load_shot(folder / name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(first_only(mid).all_near(kWhite, 8)) << "no ink of slide 1: " << first_only(mid).describe();
    EXPECT_LT(title_start(mid).min[0], 100) << title_start(mid).describe();
  }
  // The fade leaves slide 3: its title is there four frames on, and still
  // shows halfway through.
  const auto soon = load_shot(folder / "step-11.png");
  EXPECT_LT(three_tail(soon).min[0], 100) << "slide 3 under the fade: " << three_tail(soon).describe();
  const auto halfway = load_shot(folder / "step-13.png");
  EXPECT_LT(three_tail(halfway).min[0], 240) << "slide 3 fading: " << three_tail(halfway).describe();
}

}  // namespace
