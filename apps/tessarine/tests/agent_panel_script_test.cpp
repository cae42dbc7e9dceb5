// The dock's agent page as a user meets it, in the program under Xvfb on
// the demo deck: the welcome, a finished conversation, a running turn, a
// result whose preview and Insert work, and the toolbar's Generate menu
// filling the prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class AgentPanelScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) { return run_script(TSR_TESSARINE_EXE, script); }
};

// Mean red of the preview's left and right halves: the pixels of the
// sample's blue (200) with little of it in red and green at their edges.
std::pair<double, double> preview_reds(const test_support::Picture& p) {
  int x0 = 1 << 30, x1 = -1;
  const auto is_preview = [&](std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t{y} * p.width + x) * 4;
    const int b = p.rgba[i + 2];
    return b >= 185 && b <= 215 && p.rgba[i] + 40 < b && p.rgba[i + 1] + 40 < b;
  };
  std::uint32_t row = 0;
  std::size_t best = 0;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    std::size_t n = 0;
    for (std::uint32_t x = p.width / 2; x < p.width; ++x) n += is_preview(x, y);
    if (n > best) best = n, row = y;
  }
  if (best < 40) return {0, 0};
  // The preview spans the row's widest run around the best row.
  for (std::uint32_t x = p.width / 2; x < p.width; ++x) {
    const std::size_t i = (std::size_t{row} * p.width + x) * 4;
    const int b = p.rgba[i + 2];
    if (b < 185 || b > 215) continue;
    x0 = std::min(x0, static_cast<int>(x));
    x1 = std::max(x1, static_cast<int>(x));
  }
  const int mid = (x0 + x1) / 2;
  const auto left = test_support::region(p, x0, static_cast<int>(row), mid, static_cast<int>(row) + 1);
  const auto right = test_support::region(p, mid, static_cast<int>(row), x1, static_cast<int>(row) + 1);
  return {left.mean[0], right.mean[0]};
}

TEST_F(AgentPanelScript, WelcomeConversationWorkResultAndTheGenerateMenu) {
  if (stopped()) return;
  const auto result = run(
      R"([{"edit":{"key":"dock.mode","value":"agent"}},{"wait":3},{"expect":"What should change?"},"shot",)"
      R"({"agent":"done"},{"wait":3},{"expect":"Looked at 3 things, made 2 edits"},)"
      R"({"expect":"Centered the title and the subtitle on slide 3."},"shot",)"
      R"({"agent":"working"},{"wait":3},{"expect":"Working"},{"expect":"tip:Stop"},"shot",)"
      R"({"agent":"result"},{"wait":4},{"expect":"Ready to insert · a soft gradient"},"shot",)"
      R"({"click":"Insert"},{"wait":3},{"expect":"Inserted artwork on the requested slide"},)"
      R"({"click":"tip:Generate"},{"wait":2},{"click":"Generate Image"},{"wait":3},"dump","shot"])");
  expect_passed(result);
  const auto shots = {"step-04.png", "step-09.png", "step-14.png", "step-18.png"};
  for (const char* s : shots) EXPECT_GT(shot(s).width, 0u) << s;
  const auto [left, right] = preview_reds(shot("step-18.png"));
  EXPECT_GT(right, left + 40) << "the sample's red grows to the right";
  EXPECT_NE(read("step-26.txt").find("prompt \"Please generate an image that \""), std::string::npos)
      << read("step-26.txt");
}

}  // namespace
