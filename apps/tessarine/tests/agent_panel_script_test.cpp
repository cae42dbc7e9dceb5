// The dock's agent page as a user meets it, in the program under Xvfb on
// the demo deck: the welcome, a finished conversation, a running turn, a
// result whose preview and Insert work, the toolbar's Generate menu
// filling the prompt, the composer's slash commands and keys, and the
// document's sample shared chat with a run addressed to the agent there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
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

// The row of `y0`..`y1` whose pixels between `x0` and `x1` are most
// coloured: its mean of max(green, blue) less red.
double most_tinted(const test_support::Picture& p, int x0, int x1, int y0, int y1) {
  double best = -255;
  for (int y = y0; y < y1; ++y) {
    const auto r = test_support::region(p, x0, y, x1, y + 1);
    best = std::max(best, std::max(r.mean[1], r.mean[2]) - r.mean[0]);
  }
  return best;
}

TEST_F(AgentPanelScript, SlashCommandsKeysAndTheGlow) {
  if (stopped()) return;
  std::ofstream(folder / "settings.json") << R"({"ai": {"provider": "open_router"}})";
  const std::string script =
      R"([{"edit":{"key":"dock.mode","value":"agent"}},{"wait":3},)"
      R"({"click":"Tidy the layout of this slide"},{"wait":2},{"key":"ctrl+a"},{"type":"/"},{"wait":3},)"
      R"({"expect":"Actions"},{"expect":"Mode"},"shot",)"                                   // 10
      R"({"type":"im"},{"wait":3},"dump",{"key":"return"},{"wait":3},"dump",)"              // 13, 16
      R"({"type":"/design"},{"wait":2},{"key":"return"},{"wait":3},"dump",)"                // 21
      R"({"type":"Hi"},{"key":"shift+return"},{"type":"there"},{"key":"return"},{"wait":3},)"
      R"({"expect":"Set your OpenRouter model ID and API key in Settings → AI Models."},"dump","shot"])";  // 28, 29
  const auto result = run_program("cd '" + folder.string() + "' && TESSARINE_SETTINGS='" +
                                  (folder / "settings.json").string() + "' " + TSR_TESSARINE_EXE +
                                  " --window-size 1280x800 --out '" + folder.string() + "' --script '" + script +
                                  "' 2>/dev/null");
  expect_passed(result);
  const auto panel = [&](const char* file) {
    const std::string dump = read(file);
    const auto at = dump.find("agent panel ");
    return at == std::string::npos ? dump : dump.substr(at, dump.find('\n', at) - at);
  };
  EXPECT_NE(panel("step-13.txt").find("popup 2 rows, row 0"), std::string::npos) << panel("step-13.txt");
  EXPECT_NE(panel("step-16.txt").find("prompt \"\""), std::string::npos) << panel("step-16.txt");
  EXPECT_NE(panel("step-16.txt").find("chips \"Image\" \"Unavailable\" \"Automatic\""), std::string::npos)
      << panel("step-16.txt");
  EXPECT_NE(panel("step-21.txt").find("chips \"Design\""), std::string::npos) << panel("step-21.txt");
  EXPECT_EQ(panel("step-21.txt").find("popup"), std::string::npos) << "no popup after the command";
  EXPECT_NE(panel("step-28.txt").find("prompt \"Hi\\nthere\""), std::string::npos) << panel("step-28.txt");

  // The popup's first row is highlighted where the panel is plain later.
  const auto popup = shot("step-10.png"), after = shot("step-29.png");
  const auto row = test_support::region(popup, 790, 280, 1200, 306);
  const auto plain = test_support::region(after, 790, 280, 1200, 306);
  EXPECT_GT(row.mean[2], row.mean[0] + 15) << row.describe();
  EXPECT_LT(std::abs(plain.mean[2] - plain.mean[0]), 4) << plain.describe();
  // The focused prompt's box glows blue and green; the error row is red.
  EXPECT_GT(most_tinted(after, 800, 1200, 660, 672), 60) << test_support::region(after, 800, 660, 1200, 672).describe();
  const auto error = test_support::region(after, 763, 142, 1190, 158);
  EXPECT_GT(error.mean[0], error.mean[2] + 10) << error.describe();
}

// Pixels of the error colour (a strong red) in the dock at the right.
std::size_t error_ink(const test_support::Picture& p) {
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = p.width * 2 / 3; x < p.width; ++x) {
      const std::size_t i = (std::size_t{y} * p.width + x) * 4;
      const int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
      n += r > 150 && r > g + 70 && r > b + 70;
    }
  return n;
}

TEST_F(AgentPanelScript, TheSharedChatMirrorsARunAddressedToTheAgent) {
  if (stopped()) return;
  std::ofstream(folder / "settings.json") << R"({"ai": {"provider": "open_router"}, "version": 1})" << "\n";
  const std::string exe = "TESSARINE_SETTINGS='" + (folder / "settings.json").string() + "' " + TSR_TESSARINE_EXE;
  const auto result = run_script(
      exe,
      R"([{"edit":{"key":"dock.mode","value":"agent"}},{"wait":3},{"click":"Tidy the layout of this slide"},)"
      R"({"wait":2},{"agent":"shared"},{"wait":3},{"expect":"Shared chat"},)"
      R"({"expect":"I increased the title size on slide 1."},{"expect":"Use @agent to ask your agent"},"shot",)"
      R"({"key":"ctrl+a"},{"type":"@agent center the title"},{"key":"return"},{"wait":4},)"
      R"({"expect":"@agent center the title"},)"
      R"({"expect":"Set your OpenRouter model ID and API key in Settings → AI Models."},"dump","shot",)"
      R"({"type":"thanks @b"},{"wait":3},{"expect":"@Bob"},"shot"])");
  expect_passed(result);
  // The mention popup lists Bob above the composer, its row highlighted
  // where the panel is white without it.
  const auto row = test_support::region(shot("step-22.png"), 800, 628, 1250, 642);
  const auto plain = test_support::region(shot("step-18.png"), 800, 628, 1250, 642);
  EXPECT_GT(row.mean[2], row.mean[0] + 15) << row.describe();
  EXPECT_LT(std::abs(plain.mean[2] - plain.mean[0]), 4) << plain.describe();
  const auto before = shot("step-10.png"), after = shot("step-18.png");
  ASSERT_GT(before.width, 0u);
  ASSERT_GT(after.width, 0u);
  // The chat's messages fill the dock; the error message adds red ink.
  const auto dock = test_support::region(before, before.width * 3 / 4, 80, before.width - 20, before.height - 200);
  EXPECT_GT(dock.max[0] - dock.min[0], 80) << dock.describe();
  EXPECT_LT(error_ink(before), 20u);
  EXPECT_GT(error_ink(after), 60u) << "the error message in the chat";
  const std::string dump = read("step-17.txt");
  EXPECT_NE(dump.find("\u00b7 idle \u00b7"), std::string::npos) << "the run ended: " << dump;
}

}  // namespace
