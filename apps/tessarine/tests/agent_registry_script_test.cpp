// The ACP agent as a user meets it in the program under Xvfb: with the ACP
// provider and the test agent (two models, three efforts) as the custom
// command in the preferences, the agent page's composer shows the model
// and effort chips, the effort menu's "Agent default · Medium", and a pick
// of "High" in it shows on the chip; the
// settings window's AI Models page shows the models line and the command
// form. (Browsing the registry is the window test's, against a loopback
// registry: the program's own is the public one.)
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class AgentRegistryScript : public program_test::ScriptedProgram {};

TEST_F(AgentRegistryScript, ModelChipsEffortMenuAndTheAgentTab) {
  if (stopped()) return;
  std::ofstream(folder / "settings.json")
      << R"({"ai":{"provider":"acp","acp_command":")" << TSR_ACP_TEST_AGENT << R"( --choices"}})";
  const std::string script =
      R"([{"edit":{"key":"dock.mode","value":"agent"}},{"wait":5},{"wait_ms":4000},{"wait":3},)"
      R"({"expect":"Swift"},{"expect":"Medium"},"shot",)"
      R"({"click":"tip:Reasoning effort"},{"wait":4},{"expect":"Agent default · Medium"},)"
      R"({"expect":"High"},"shot",{"click":"High"},{"wait":4},{"expect_not":"Low"},{"expect":"High"},)"
      R"({"action":"settings"},{"wait":10},{"in_window":"Settings"},)"
      R"({"edit":{"key":"settings.tab","value":"models"}},{"wait":5},)"
      R"({"expect":"2 models and 3 reasoning efforts, kept until you refresh them."},)"
      R"({"expect":"ACP command"},{"expect":"Add Custom Agent…"},)"
      R"({"shot":{"name":"agent-tab","window":"Settings"}}])";
  const std::string command = "cd '" + folder.string() + "' && TESSARINE_SETTINGS='" +
                              (folder / "settings.json").string() + "' " + std::string(TSR_TESSARINE_EXE) +
                              " --window-size 1280x800 --out '" + folder.string() + "' --script '" + script +
                              "' 2>'" + (folder / "stderr").string() + "'";
  const auto run = run_program(command);
  expect_passed(run);
  if (HasFailure()) ADD_FAILURE() << read("stderr");

  // The composer row holds the chips' ink on the panel's surface; the menu
  // shot has more ink in the composer's half than the first.
  std::vector<std::string> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") shots.push_back(entry.path().filename().string());
  std::sort(shots.begin(), shots.end());
  ASSERT_GE(shots.size(), 3u) << ::testing::PrintToString(shots);
  const auto tab = shot("agent-tab.png");
  const auto page = test_support::region(tab, 200, 20, 940, 300);
  EXPECT_LT(page.min[0], 120) << page.describe();      // text ink
  EXPECT_GT(page.luminance(), 170) << page.describe();  // on the light surface

  // The composer's row in the first shot: the chips' ink below the
  // prompt, on the composer's light box.
  const auto composer = test_support::region(shot("step-07.png"), 760, 735, 1000, 765);
  EXPECT_LT(composer.min[0], 140) << composer.describe();
  EXPECT_GT(composer.luminance(), 200) << composer.describe();
  // The effort menu over the transcript in the second.
  const auto menu = test_support::region(shot("step-12.png"), 880, 625, 1070, 725);
  EXPECT_LT(menu.min[0], 140) << menu.describe();
  EXPECT_GT(menu.luminance(), 200) << menu.describe();
  const auto before = test_support::region(shot("step-07.png"), 880, 625, 1070, 725);
  EXPECT_GT(before.min[0], 200) << "no menu yet: " << before.describe();
}

}  // namespace
