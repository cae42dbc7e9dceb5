// Model requests of ACP agent runs against the protocol's test agent: the
// provider task's replies, permission questions, the reply cap and Stop;
// then a world with the demo deck in which the agent edits the deck through
// the run's MCP listener, relayed by the program in bridge mode.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "agent_world.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/session.hpp"
#include "test_support/paths.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/composer.hpp"
#include "ui/editable.hpp"

namespace {

namespace fs = std::filesystem;
namespace session = tessarine::agent::session;
namespace doc = tsr_document_session::document;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr tsr_document_session::SessionId kDoc{7};
constexpr std::string_view kSignIn =
    "Sign in with your ACP agent’s provider, then try again. See Agent Setup in Settings → AI Models for "
    "instructions.";

fs::path agent_path() { return TSR_ACP_TEST_AGENT; }

// A log file of the agent's in the test's temporary folder.
fs::path log_path(std::string_view name) {
  const fs::path path = fs::path(::testing::TempDir()) / ("acp-" + std::to_string(::getpid()) + "-" + std::string(name));
  fs::remove(path);
  return path;
}

std::vector<json> log_lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
  return lines;
}

// Our answer to the agent's permission request, as it reached the agent.
json permission_answer(const fs::path& log) {
  for (const json& line : log_lines(log))
    if (line.is_object() && line.value("id", json()) == 900 && line.contains("result")) return line["result"];
  return json();
}

// The options are a vector: a braced list of one json value is that value
// to clang and an array of it to g++.
json permission(std::vector<json> options, std::optional<std::string> title) {
  json call = {{"toolCallId", "t-1"}};
  if (title) call["title"] = *title;
  return {{"toolCall", call}, {"options", json(std::move(options))}};
}

json option(std::string id, std::string kind) { return {{"optionId", id}, {"name", id}, {"kind", kind}}; }

// One request of an ACP run, sent by the provider task, and what came back.
struct Request {
  session::Network network;
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  session::Session s;
  std::string streamed;
  std::vector<tsr_agent::acp::Approval> asked;
  std::optional<session::Event::Reply> reply;

  explicit Request(std::vector<std::string> args, bool scripting = false) {
    s.scripting = scripting;
    s.run.emplace();
    s.run->backend = session::Backend{session::Backend::Acp{tsr_agent::acp::Launch{agent_path(), std::move(args), {}}, "", ""}};
    s.run->design = tsr_agent::history::ProfileSettings::design(tsr_cloud_client::Effort::Medium);
    s.run->scripting = s.run->design;
    s.run->target = {kDoc.value, 0};
    s.history.push_back(*json_text::parse(R"({"role":"user","content":"Tidy the deck","row":1})"));
    session::send_turn(s, dispatch, std::nullopt);
  }

  // Events until the reply; `on_ask` sees each permission request first.
  void finish(const std::function<void(tsr_agent::acp::Approval&)>& on_ask = {}, std::chrono::seconds wait = 30s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!reply && std::chrono::steady_clock::now() < until) {
      for (session::Event& e : network.drain()) {
        if (auto* text = std::get_if<session::Event::Text>(&e.value)) streamed += text->text;
        if (auto* approval = std::get_if<session::Event::Approval>(&e.value)) {
          EXPECT_EQ(approval->run, s.run->id);
          if (on_ask) on_ask(approval->approval);
          asked.push_back(std::move(approval->approval));
        }
        if (auto* r = std::get_if<session::Event::Reply>(&e.value)) reply = std::move(*r);
      }
      std::this_thread::sleep_for(2ms);
    }
  }
  std::string error() const {
    const auto* e = reply ? std::get_if<std::string>(&reply->result) : nullptr;
    return e ? *e : std::string();
  }
  std::string text() const {
    const auto* r = reply ? std::get_if<tsr_cloud_client::cloud::Reply>(&reply->result) : nullptr;
    return r ? r->text : std::string();
  }
};

TEST(AgentAcpTurn, RepliesAndPermissionsOfOneRequest) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::optional<bool> answer;  // to the permission request, if one comes
    std::string text, error;
    std::vector<std::string> titles;
    json reached;  // our answer as the agent saw it
  };
  const json cancelled = {{"outcome", {{"outcome", "cancelled"}}}};
  const std::vector<Case> cases = {
      {"no text, end of turn", {}, {}, "The ACP agent ended the turn.", "", {}, json()},
      {"text, then the turn-request limit",
       {"--text", "Half ", "--text", "done.", "--stop-reason", "max_turn_requests"},
       {}, "Half done.", "", {}, json()},
      {"no text, the turn-request limit", {"--stop-reason", "max_turn_requests"}, {},
       "The ACP agent reached its turn limit.", "", {}, json()},
      {"refusal", {"--stop-reason", "refusal"}, {}, "The ACP agent declined the request.", "", {}, json()},
      {"only reject options: cancelled without asking",
       {"--permission", permission({option("no", "reject_once"), option("never", "reject_always")}, "Delete").dump()},
       {}, "The ACP agent ended the turn.", "", {}, cancelled},
      {"no title, allowed",
       {"--permission", permission({option("no", "reject_once"), option("yes", "allow_once")}, {}).dump()},
       true, "The ACP agent ended the turn.", "", {"Run an agent tool"},
       {{"outcome", {{"outcome", "selected"}, {"optionId", "yes"}}}}},
      {"declined with a reject option",
       {"--permission", permission({option("yes", "allow_once"), option("no", "reject_once")}, "Run tests").dump()},
       false, "The ACP agent ended the turn.", "", {"Run tests"},
       {{"outcome", {{"outcome", "selected"}, {"optionId", "no"}}}}},
      {"declined without a reject option",
       {"--permission", permission({option("ok", "allow_always")}, std::string(400, 'x')).dump()}, false,
       "The ACP agent ended the turn.", "", {std::string(300, 'x')}, cancelled},
      {"sign-in needed", {"--session-error", "-32000"}, {}, "", std::string(kSignIn), {}, json()},
      {"another protocol error", {"--session-error", "-32603"}, {}, "",
       "ACP agent: Authentication required", {}, json()},
  };
  for (const Case& c : cases) {
    const fs::path log = log_path("table.log");
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--log", log.string()});
    Request r(args);
    r.finish([&](tsr_agent::acp::Approval& a) {
      if (c.answer) (void)std::move(a.reply).send(*c.answer);
    });
    ASSERT_TRUE(r.reply) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
    EXPECT_EQ(r.text(), c.text) << c.name;
    std::vector<std::string> titles;
    for (const auto& a : r.asked) titles.push_back(a.title);
    EXPECT_EQ(titles, c.titles) << c.name;
    if (!c.reached.is_null()) {
      EXPECT_EQ(permission_answer(log), c.reached) << c.name;
    }
    // What the agent sent is what was streamed; its stop sentence is not.
    EXPECT_EQ(r.streamed, c.text.starts_with("The ACP agent") ? "" : c.text) << c.name;
    fs::remove(log);
  }
}

TEST(AgentAcpTurn, AScriptingRequestStillLeadsWithTheDesignInstructions) {
  const fs::path log = log_path("scripting.log");
  Request r({"--log", log.string()}, true);
  r.finish();
  ASSERT_TRUE(r.reply);
  std::string text;
  for (const json& line : log_lines(log))
    if (line.is_object() && line.value("method", "") == "session/prompt") text = line["params"]["prompt"][0]["text"];
  EXPECT_TRUE(text.starts_with(session::design_prompt())) << text.substr(0, 200);
  EXPECT_EQ(text.find(session::scripting_prompt().substr(0, 60)), std::string::npos);
  EXPECT_NE(text.find("User:\nTidy the deck"), std::string::npos);
  fs::remove(log);
}

TEST(AgentAcpTurn, AChunkPastTheCapIsDroppedAndALaterOneThatFitsKept) {
  // 1,048,000 fit; 600 more would pass 1,048,576; 500 more still fit.
  Request r({"--chunk-sizes", "1048000,600,500"});
  r.finish();
  ASSERT_TRUE(r.reply);
  const std::string want = std::string(1048000, 'a') + std::string(500, 'c');
  EXPECT_EQ(r.text().size(), want.size());
  EXPECT_TRUE(r.text() == want) << "the 'b' chunk is left out";
  EXPECT_TRUE(r.streamed == want) << "and never reported";
}

TEST(AgentAcpTurn, StopEndsTheRequestAndLeavesNoProcessOrFolder) {
  const fs::path log = log_path("stop.log");
  Request r({"--log", log.string(), "--permission", permission({option("yes", "allow_once")}, "Wait").dump()});
  // The agent waits for its permission answer until the run stops.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (r.asked.empty() && std::chrono::steady_clock::now() < until) {
    for (session::Event& e : r.network.drain())
      if (auto* approval = std::get_if<session::Event::Approval>(&e.value))
        r.asked.push_back(std::move(approval->approval));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(r.asked.size(), 1u);
  const json started = log_lines(log).front();
  const int pid = started["pid"].get<int>();
  const fs::path folder = started["cwd"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(folder.filename().string().rfind("tessarine-acp-", 0), 0u) << folder;

  const auto stopped_at = std::chrono::steady_clock::now();
  r.s.run->cancel->store(true);
  r.finish();
  const auto took = std::chrono::steady_clock::now() - stopped_at;
  ASSERT_TRUE(r.reply);
  EXPECT_EQ(r.error(), "Stopped");
  EXPECT_LT(took, 2s) << "the flag is looked at every 100 ms";
  EXPECT_EQ(::kill(pid, 0), -1) << "the agent is gone";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_FALSE(fs::exists(folder));
  fs::remove(log);
}

// The lowest descriptor number not in use, which is what `dup` takes.
int lowest_free_descriptor() {
  const int probe = ::dup(0);
  ::close(probe);
  return probe;
}

// The death test's child: a first request makes the runtime and its
// descriptors; after it not one more descriptor can be opened. Exits 0
// when the next request ended with the listener's text and started no
// agent.
[[noreturn]] void request_without_descriptors(const fs::path& log) {
  Request warm({});
  warm.finish();
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = static_cast<rlim_t>(lowest_free_descriptor());
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) std::_Exit(2);
  Request r({"--log", log.string()});
  r.finish();
  const bool refused = r.error().starts_with("Could not start the MCP listener: ");
  const bool started = fs::exists(log);
  std::fprintf(stderr, "%s|%s\n", r.error().c_str(), started ? "started" : "no agent");
  std::_Exit(refused && !started ? 0 : 1);
}

TEST(AgentAcpTurnDeathTest, AListenerThatCannotStartEndsTheRequestBeforeAnyAgentStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path log = log_path("no-listener.log");
  EXPECT_EXIT(request_without_descriptors(log), ::testing::ExitedWithCode(0),
              "Could not start the MCP listener: .*\\|no agent");
  fs::remove(log);
}

// ---- In a world

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct AcpWorld {
  ecs::App app;
  ecs::Entity document{}, composer{};

  explicit AcpWorld(const std::string& command) {
    tessarine::settings::Settings settings;
    settings.ai_mut().provider = tsr_agent::Provider::Acp;
    settings.ai_mut().acp_command = command;
    document = agent_world::start(app, std::move(settings));
    composer = app.world().spawn(tsr_agent::ComposerPrompt{}, ui::EditableText{});
    for (int i = 0; i < 3; ++i) app.update();
  }
  tsr_blocks::Editor& editor() { return app.world().get_mut<doc::EditorDocument>(document)->get().editor; }
  session::Session& front() {
    session::State& state = app.world().resource_mut<session::State>()->get();
    return state.sessions.at(*state.current);
  }
  void act(tsr_agent::Action::Kind kind) {
    app.world().write_message(tsr_agent::Action{std::move(kind)});
    app.update();
  }
  void submit(std::string prompt) {
    app.world().get_mut<ui::EditableText>(composer)->get().text = std::move(prompt);
    act(tsr_agent::Action::Submit{});
  }
  // Frames, as the window's loop runs them, until `done` or a while passed.
  bool run_until(const std::function<bool()>& done, std::chrono::seconds wait = 30s) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      app.update();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
};

TEST(AgentAcpWorld, AnAgentThatOnlyUsesToolsEditsTheDeckAndEndsTheTurn) {
  const fs::path log = log_path("world.log");
  // Built for the call: the demo deck's first heading.
  tsr_blocks::Editor demo = tsr_blocks::Editor::demo(1);
  std::optional<std::pair<std::uint64_t, std::string>> heading;
  for (const auto& b : demo.blocks())
    if (!heading && b.text.size() > 3 && b.text != "---") heading = {b.id, b.text};
  ASSERT_TRUE(heading);
  const json call = {{"name", "edit_text"},
                     {"arguments", {{"block_id", heading->first}, {"old_text", heading->second},
                                    {"new_text", "Renamed by the agent"}}}};
  // The test program is no bridge: the agent starts the real one with the
  // entry's arguments and environment.
  AcpWorld w(shell_quoted(agent_path().string()) + " --log " + shell_quoted(log.string()) + " --mcp-program " +
             shell_quoted(TSR_TESSARINE_EXE) + " --mcp-call " + shell_quoted(call.dump()));
  w.submit("Rename the first heading");
  ASSERT_TRUE(w.front().run) << (w.front().rows.empty() ? "" : w.front().rows.back().text);
  ASSERT_TRUE(w.run_until([&] { return !w.front().run; }));

  std::vector<std::string> labels;
  for (const auto& row : w.front().rows) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"You", "Tool", "Agent"}));
  EXPECT_TRUE(w.front().rows[1].edit) << w.front().rows[1].text;
  EXPECT_EQ(w.front().rows.back().text, "The ACP agent ended the turn.");
  bool renamed = false;
  for (const auto& b : w.editor().blocks()) renamed |= b.id == heading->first && b.text == "Renamed by the agent";
  EXPECT_TRUE(renamed);

  // The agent got one MCP server: our bridge, the endpoint only in its
  // environment.
  json entry, answer, prompt;
  for (const json& line : log_lines(log)) {
    if (line.is_object() && line.value("method", "") == "session/new") entry = line["params"]["mcpServers"];
    if (line.is_object() && line.value("method", "") == "session/prompt") prompt = line["params"]["prompt"];
    if (line.is_object() && line.contains("mcp")) answer = line["mcp"];
  }
  ASSERT_EQ(entry.size(), 1u) << entry.dump();
  EXPECT_EQ(entry[0]["name"], "tessarine");
  EXPECT_EQ(entry[0]["command"], fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(entry[0]["args"], json::array({"--tessarine-mcp-stdio"}));
  ASSERT_EQ(entry[0]["env"].size(), 1u);
  EXPECT_EQ(entry[0]["env"][0]["name"], "TESSARINE_MCP_ENDPOINT");
  EXPECT_EQ(entry[0]["env"][0]["value"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(answer["result"]["isError"], false) << answer.dump();
  // The design instructions lead the prompt, before the conversation.
  ASSERT_FALSE(prompt.empty());
  const std::string text = prompt[0].value("text", "");
  EXPECT_TRUE(text.starts_with(session::design_prompt())) << text.substr(0, 200);
  EXPECT_NE(text.find("User:\nRename the first heading"), std::string::npos) << text;
  fs::remove(log);
}

// Gone, or a zombie nobody reaped yet: nothing runs under that pid.
bool ended(int pid) {
  // Not a character iterator: a process that ends between the open and the
  // read fails the read (ESRCH), and the iterator throws that out.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream contents;
  contents << stat.rdbuf();
  const std::string text = contents.str();
  const auto close = text.rfind(')');
  return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
}

TEST(AgentAcpWorld, StopWhileTheAgentWaitsForPermission) {
  const fs::path log = log_path("world-stop.log");
  const json call = {{"name", "read_slides"}, {"arguments", json::object()}};
  AcpWorld w(shell_quoted(agent_path().string()) + " --log " + shell_quoted(log.string()) + " --permission " +
             shell_quoted(permission({option("yes", "allow_once")}, "Edit the deck").dump()) + " --mcp-program " +
             shell_quoted(TSR_TESSARINE_EXE) + " --mcp-call " + shell_quoted(call.dump()));
  w.submit("Edit something");
  ASSERT_TRUE(w.run_until([&] { return w.front().approval().has_value(); }));
  EXPECT_EQ(w.front().approval()->first, "Edit the deck");
  const json started = log_lines(log).front();
  const fs::path folder = started["cwd"].get<std::string>();
  EXPECT_TRUE(fs::is_directory(folder));

  w.act(tsr_agent::Action::Stop{});
  EXPECT_FALSE(w.front().run);
  EXPECT_EQ(w.front().rows.back().text, "Stopped");
  // The request notices the flag within its next look.
  const int pid = started["pid"].get<int>();
  int bridge = 0;
  for (const json& line : log_lines(log))
    if (line.is_object() && line.contains("mcp_pid")) bridge = line["mcp_pid"].get<int>();
  ASSERT_GT(bridge, 0) << "the agent started its MCP server";
  EXPECT_TRUE(w.run_until([&] { return ended(pid) && ended(bridge) && !fs::exists(folder); }, 5s))
      << "the agent, the bridge it started and its folder are gone";
  // The dropped question answers cancelled when the agent still listens.
  const json answer = permission_answer(log);
  const json cancelled = {{"outcome", {{"outcome", "cancelled"}}}};
  EXPECT_TRUE(answer.is_null() || answer == cancelled) << answer.dump();
  fs::remove(log);
}

}  // namespace
