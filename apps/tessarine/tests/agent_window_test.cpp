// The agent in the program under Xvfb: the runner's file answers for the
// agent's picks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"

namespace {

class AgentScript : public program_test::ScriptedProgram {};

TEST_F(AgentScript, PickAnswersAreNotedAndQueued) {
  const auto run = run_script(TSR_TESSARINE_EXE, R"js([{"wait":2},{"agent":{"pick":"/abs/a.png"}},)js"
                                                 R"js({"agent":{"pick":null}},{"wait":2}])js");
  expect_passed(run);
  const auto has = [&](const std::string& line) { return std::ranges::find(run.lines, line) != run.lines.end(); };
  EXPECT_TRUE(has("TSR_SCRIPT 2 ok agent pick /abs/a.png")) << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(has("TSR_SCRIPT 3 ok agent pick cancelled")) << ::testing::PrintToString(run.lines);
}

}  // namespace
