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

// The runner's prompt form drives a real design run on the demo deck: the
// recorded call writes the slide, the dump shows the session.
TEST_F(AgentScript, APromptRunsADesignTurnWithRecordedReplies) {
  const std::string turn =
      R"js({"agent":{"prompt":"Add a closing slide","replies":[{"calls":[{"name":"write_slide",)js"
      R"js("arguments":{"slide_id":"$slide","title":"Closing","paragraphs":[]}}]}]}})js";
  const std::string line = "agent session 3 rows (You 1 · Tool 1 · Agent 1) · idle · design";
  const std::string saved = (folder / "Closing.tessarine").string();
  // Saved and opened again in a window of its own: the conversation comes
  // back with the deck.
  const auto run = run_script(TSR_TESSARINE_EXE,
                              R"js([{"wait":2},)js" + turn +
                                  R"js(,{"wait_ms":1500},{"expect_dump":"\"Closing\""},{"expect_dump":")js" + line +
                                  R"js("},{"dialog_answer":{"save":")js" + saved + R"js("}},{"action":"save"},{"wait":5},)js"
                                  R"js({"new_window":{"open":")js" + saved + R"js("}},{"wait":10},)js"
                                  R"js({"expect_dump":"windows 2:"},{"expect_dump":")js" + line + R"js("}])js");
  expect_passed(run);
  const auto has = [&](const std::string& line) { return std::ranges::find(run.lines, line) != run.lines.end(); };
  EXPECT_TRUE(has(R"(TSR_SCRIPT 2 ok agent asked "Add a closing slide" (1 replies, 300 ms each))"))
      << ::testing::PrintToString(run.lines);
}

// A run of a document that went behind another window ends there, and the
// dump's background line says so.
TEST_F(AgentScript, ARunBehindAnotherWindowIsReportedDone) {
  const auto run = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"wait":2},{"agent":{"prompt":"Add a closing slide","replies":[{"calls":[{"name":"write_slide",)js"
      R"js("arguments":{"slide_id":"$slide","title":"Closing","paragraphs":[]}}]}]}},{"new_window":{}},)js"
      R"js({"wait_ms":2000},{"expect_dump":"window #1 background · agent 3 rows · idle · run done"}])js");
  expect_passed(run);
}

// The runner's scene names put the session into its sample states; the
// dump's agent line shows each.
TEST_F(AgentScript, ScenesAreNotedAndDumped) {
  const auto run = run_script(
      TSR_TESSARINE_EXE,
      R"js([{"wait":2},{"agent":"done"},)js"
      R"js({"expect_dump":"agent session 8 rows (You 1 · Agent 2 · Tool 5) · idle · design"},)js"
      R"js({"agent":"scripting"},{"expect_dump":"agent session 8 rows (You 1 · Tool 6 · Agent 1) · idle · scripting"},)js"
      R"js({"agent":"working"},{"expect_dump":"· thinking · design"},)js"
      R"js({"agent":"result"},{"expect_dump":"agent session 1 rows (You 1) · showing a result · design"}])js");
  expect_passed(run);
  const auto has = [&](const std::string& line) { return std::ranges::find(run.lines, line) != run.lines.end(); };
  for (const std::string line : {"TSR_SCRIPT 2 ok agent scene done", "TSR_SCRIPT 4 ok agent scene scripting",
                                 "TSR_SCRIPT 6 ok agent scene working", "TSR_SCRIPT 8 ok agent scene result"})
    EXPECT_TRUE(has(line)) << line << "\n" << ::testing::PrintToString(run.lines);
}

TEST_F(AgentScript, AnUnknownSceneFailsItsStep) {
  const auto run = run_script(TSR_TESSARINE_EXE, R"js([{"wait":2},{"agent":"Done"}])js");
  EXPECT_EQ(run.code, 1) << ::testing::PrintToString(run.lines);
  const auto failed = std::ranges::find_if(run.lines, [](const std::string& l) {
    return l.starts_with("TSR_SCRIPT_FAILED ") && l.find(R"({"agent":"Done"})") != std::string::npos;
  });
  ASSERT_NE(failed, run.lines.end()) << ::testing::PrintToString(run.lines);
  EXPECT_TRUE(failed->ends_with(R"(: agent: empty, working, done, stopped, error, scripting or result, not "Done")"))
      << *failed;
}

}  // namespace
