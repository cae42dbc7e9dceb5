// An ACP agent run as a user meets it: the program under Xvfb with the
// protocol's test agent as its ACP command. The agent asks permission,
// is allowed once, retitles the deck through its stdio MCP entry (the
// program in bridge mode) and replies; one Undo takes the edit back. No
// process of the run shows the endpoint on its command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

fs::path agent_path() { return TSR_ACP_TEST_AGENT; }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The parent of a process, from /proc; 0 when it is gone. A process that
// ends between the open and the read fails the read (ESRCH), which a
// stream's character iterator throws out of; read_file reads it as empty.
int parent_of(int pid) {
  const std::string text = program_test::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

// What the command lines of this test's descendants showed while it looked.
struct Watch {
  std::atomic<bool> done{false};
  std::atomic<bool> endpoint_shown{false};
  std::atomic<bool> bridge_seen{false};
  std::string shown;  // the first command line with the endpoint's path

  void look() {
    const int self = ::getpid();
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      int pid = std::stoi(name);
      bool ours = false;
      for (int up = parent_of(pid), steps = 0; up > 1 && steps < 32; up = parent_of(up), ++steps)
        if (up == self) {
          ours = true;
          break;
        }
      if (!ours) continue;
      std::string line = program_test::read_file(entry.path() / "cmdline");
      for (char& c : line)
        if (c == '\0') c = ' ';
      if (line.find("--tessarine-mcp-stdio") != std::string::npos) bridge_seen = true;
      if (line.find("/mcp/") != std::string::npos && !endpoint_shown.exchange(true)) shown = line;
    }
  }
};

class AgentAcpScript : public program_test::ScriptedProgram {};

TEST_F(AgentAcpScript, AllowedOnceTheAgentRetitlesTheDeckAndOneUndoRevertsIt) {
  if (stopped()) return;
  std::ofstream(folder / "deck.md") << "# Quarterly review\n\nNumbers first.\n";
  const fs::path log = folder / "agent.log";
  // A fresh deck's heading is its first block.
  const json call = {{"name", "edit_text"},
                     {"arguments", {{"block_id", 1}, {"old_text", "Quarterly review"},
                                    {"new_text", "Renamed by the agent"}}}};
  const json permission = {
      {"toolCall", {{"toolCallId", "t-1"}, {"title", "Edit the deck title"}}},
      {"options", json::array({{{"optionId", "once"}, {"name", "Allow"}, {"kind", "allow_once"}},
                               {{"optionId", "no"}, {"name", "Reject"}, {"kind", "reject_once"}}})}};
  const std::string command = quoted(agent_path().string()) + " --log " + quoted(log.string()) + " --permission " +
                              quoted(permission.dump()) + " --mcp-call " + quoted(call.dump()) +
                              " --final-text 'Retitled the deck.' --choices";
  std::ofstream(folder / "settings.json") << json{{"ai", {{"provider", "acp"}, {"acp_command", command}}}}.dump();

  const std::string script =
      R"([{"edit":{"key":"dock.mode","value":"agent"}},{"wait":3},{"expect":"Swift"},)"
      R"({"click":[1000,700]},{"type":"Retitle the deck"},{"click":"tip:Send|↩"},{"wait_ms":6000},)"
      R"({"expect":"ACP agent requests permission"},{"expect":"Edit the deck title"},{"shot":{"name":"asked"}},)"
      R"({"click":"Allow Once"},{"wait_ms":6000},{"expect":"Retitled the deck."},)"
      R"({"expect_dump":"slides \"Renamed by the agent\""},{"shot":{"name":"edited"}},)"
      R"({"action":"undo"},{"wait_ms":1500},{"expect_dump":"slides \"Quarterly review\""},"dump",)"
      R"({"shot":{"name":"undone"}}])";
  const std::string run_line = "cd " + quoted(folder.string()) + " && TESSARINE_SETTINGS=" +
                               quoted((folder / "settings.json").string()) + " " + TSR_TESSARINE_EXE +
                               " --window-size 1280x800 --out " + quoted(folder.string()) + " --script " +
                               quoted(script) + " deck.md 2>" + quoted((folder / "stderr").string());
  Watch watch;
  std::thread looking([&] {
    while (!watch.done) {
      watch.look();
      std::this_thread::sleep_for(20ms);
    }
  });
  const ProgramRun run = run_program(run_line);
  watch.done = true;
  looking.join();
  expect_passed(run);
  EXPECT_TRUE(watch.bridge_seen) << "the bridge ran while the agent waited";
  EXPECT_FALSE(watch.endpoint_shown) << watch.shown;

  // The agent's answer was the allow option; the tool call went through.
  bool allowed = false, edited = false;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const json j = json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    if (j.value("id", json()) == 900 && j.contains("result"))
      allowed = j["result"] == json{{"outcome", {{"outcome", "selected"}, {"optionId", "once"}}}};
    if (j.contains("mcp")) edited = j["mcp"]["result"]["isError"] == false;
  }
  EXPECT_TRUE(allowed);
  EXPECT_TRUE(edited) << program_test::read_file(log);
  std::string dump;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".txt") dump = program_test::read_file(entry.path());
  EXPECT_NE(dump.find("slides \"Quarterly review\""), std::string::npos) << "one Undo reverted the edit";
  EXPECT_EQ(dump.find("Renamed by the agent"), std::string::npos);

  // The stage's title: "Renamed by the agent" reaches past the end of
  // "Quarterly review", so ink shows there only while the edit stands.
  const auto past_title = [&](const char* name) { return test_support::region(shot(name), 450, 128, 640, 158); };
  EXPECT_LT(past_title("edited.png").min[0], 100) << past_title("edited.png").describe();
  EXPECT_GT(past_title("undone.png").min[0], 200) << past_title("undone.png").describe();
  EXPECT_GT(past_title("asked.png").min[0], 200) << "nothing changed before the answer";
  // The question's filled "Allow Once" button above the composer, gone
  // once it is answered.
  const auto button = [&](const char* name) { return test_support::region(shot(name), 758, 626, 850, 640); };
  EXPECT_GT(button("asked.png").mean[2], 180) << button("asked.png").describe();
  EXPECT_LT(button("asked.png").mean[0], 120) << button("asked.png").describe();
  EXPECT_GT(button("edited.png").luminance(), 200) << button("edited.png").describe();
}

}  // namespace
