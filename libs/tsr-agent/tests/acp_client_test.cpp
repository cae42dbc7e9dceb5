// The ACP client: selectors over configuration options, the prompt's
// content, and set-up and prompt turns with a test agent of ours
// (acp-test-agent, built beside this program) whose arguments choose how it
// behaves.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json_text/nlohmann.hpp"
#include "net/asio.hpp"
#include "run_job.hpp"
#include "tsr_agent/acp_session.hpp"
#include "tsr_agent/acp_turn.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using namespace tsr_agent::acp;
using tsr_cloud_client::cloud::Reply;

// The tests write JSON with nlohmann, while the client works on json_text values. Conversion
// happens here and nowhere else, so the expected and the sent data can be written as ordinary
// literals.
json_text::Value value(const json& j) { return json_text::from_nlohmann(j); }

using tsr_agent_test::run_job;

// The path comes from the running program's own link in /proc, not from the current folder, so the
// tests can be started from any place. It needs Linux, and the test agent must lie in the same
// folder as this program.
fs::path agent_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "acp-test-agent"; }

// The work folders of this process's temporary folder (each test process
// has a folder of its own, and its tests run one after another).
std::set<fs::path> work_folders() {
  // A temporary folder that cannot be opened gives an empty set: with an error code the iterator
  // starts at its end and does not throw.
  std::set<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
    if (entry.path().filename().string().starts_with(kWorkFolderPrefix)) out.insert(entry.path());
  return out;
}

// Gives each run of the agent a log file of its own and a snapshot of the work folders from before
// it. GoogleTest calls SetUp and TearDown once around a test, and the table tests call them again
// around each case, so both must bear being repeated. The helpers read the log afterwards to see
// what the client really sent.
class AcpAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(agent_path())) << agent_path();
    // The process id keeps test processes apart and the counter keeps runs within one process
    // apart. Without a fresh name, received() and started() could read the lines of an earlier
    // case.
    log_ = fs::temp_directory_path() / ("acp-log-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    // Taken before any agent starts, so that expect_released() can ask for exactly this set again.
    // A folder that was there beforehand does not count as left behind.
    before_ = work_folders();
  }
  void TearDown() override {
    // The error code makes removing a missing log harmless. That happens when a test has called
    // TearDown by hand and GoogleTest then calls it once more, or when no agent ever wrote a log.
    std::error_code ec;
    fs::remove(log_, ec);
  }

  // The log argument goes in front of the case's own arguments, so every launch made here leaves a
  // record for received() and started() to read.
  Launch launch(std::vector<std::string> args) const {
    Launch l;
    l.executable = agent_path();
    l.args = {"--log", log_.string()};
    l.args.insert(l.args.end(), args.begin(), args.end());
    return l;
  }

  // Every line the agent received, parsed, after its first line (pid, cwd).
  std::vector<json> received() const {
    // A line that is not JSON becomes a discarded value and not an exception. It stays in the
    // list, so readers must check is_object() before they look up a member, since value() throws
    // on anything that is not an object.
    std::vector<json> out;
    std::ifstream in(log_);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
      if (first) {
        first = false;
        continue;
      }
      out.push_back(json::parse(line, nullptr, false));
    }
    return out;
  }
  std::vector<json> requests(std::string_view method) const {
    // Keeps the order in which the agent received them, so at(0) is the first request of that
    // method. Answers carry no method and fall out through the empty default.
    std::vector<json> out;
    for (const auto& m : received())
      if (m.is_object() && m.value("method", "") == method) out.push_back(m);
    return out;
  }
  // The agent's answer from us to its own request `id`.
  std::optional<json> answer_to(int id) const {
    // Our own requests carry ids as well, and these may equal the id the agent chose. The missing
    // method member tells an answer from a request. Nothing is returned when the agent got no
    // answer, which TurnStops relies on.
    for (const auto& m : received())
      if (m.is_object() && !m.contains("method") && m.value("id", -1) == id) return m;
    return std::nullopt;
  }
  // With a missing or empty log the line stays empty and parsing gives a discarded value. Callers
  // can tell from is_object() that no agent wrote its first line.
  json started() const {
    std::ifstream in(log_);
    std::string line;
    std::getline(in, line);
    return json::parse(line, nullptr, false);
  }
  // The agent process and its folder are gone, and no other folder is left.
  void expect_released() const {
    const json start = started();
    // A turn stopped early may have started no agent, and then there is no process to look for.
    // The comparison of the folders below is made in either case.
    if (start.is_object()) {
      const int pid = start["pid"].get<int>();
      // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
      // nobody has waited for still exists for this call, so the check also demands that the
      // client has reaped it.
      EXPECT_EQ(::kill(pid, 0), -1) << "the agent still runs";
      // ESRCH means there is no such process. Another error, such as EPERM, would also return -1
      // although the process is there.
      EXPECT_EQ(errno, ESRCH);
      EXPECT_FALSE(fs::exists(start["cwd"].get<std::string>()));
    }
    EXPECT_EQ(work_folders(), before_);
  }

  // The probe is a coroutine. run_job takes a function that makes it and hands back its plain
  // result, so the tests stay ordinary blocking code. Default timeouts apply unless a test
  // shortens one.
  std::expected<void, std::string> probe_with(std::vector<std::string> args, Timeouts t = {}) {
    Launch l = launch(std::move(args));
    return run_job<std::expected<void, std::string>>([l, t] { return probe(l, t); });
  }
  std::expected<Configuration, std::string> discover_with(std::vector<std::string> args, Options o,
                                                          Timeouts t = {}) {
    Launch l = launch(std::move(args));
    return run_job<std::expected<Configuration, std::string>>([l, o, t] { return discover(l, o, t); });
  }

  // The inputs of one turn, with defaults for an ordinary one: a single user message, no saved
  // options and no stop. The default approval handler lets the approval go unanswered, which the
  // client reports to the agent as cancelled.
  struct TurnRun {
    TurnRun(std::vector<std::string> a) : args(std::move(a)) {}
    std::vector<std::string> args;
    Options options{};
    std::vector<json> messages{json::parse(R"({"role":"user","content":"Hi"})")};
    std::function<void(Approval)> on_approval{[](Approval) {}};
    bool stop_at_start = false;
  };
  struct TurnResult {
    std::expected<Reply, std::string> reply;
    std::vector<std::string> texts;
    std::vector<Approval> approvals;
  };
  TurnResult run_turn(TurnRun run, Timeouts t = {}) {
    Launch l = launch(run.args);
    // The flag is shared with the turn, which may look at it at any time while it runs. Setting it
    // before the start covers a stop that comes before any work; TurnStops sets its own flag in
    // mid-turn.
    auto stop = std::make_shared<std::atomic<bool>>(run.stop_at_start);
    // Shared ownership lets the text callback append for as long as the turn holds it. The pieces
    // are copied out below, once run_job has returned.
    auto texts = std::make_shared<std::vector<std::string>>();
    std::vector<json_text::Value> messages;
    for (const auto& m : run.messages) messages.push_back(value(m));
    auto approve = run.on_approval;
    auto on_approval = [approve, stop](Approval a) { approve(std::move(a)); };
    // The endpoint and the flag for the stdio server are fixed here, and
    // TurnTellsTheAgentAboutOurMcpServer expects the same strings in session/new. The instructions
    // are the single letter I, which is why expected prompts begin with it.
    auto reply = run_job<std::expected<Reply, std::string>>([=] {
      return turn(l, run.options, "http://127.0.0.1:4000/mcp", "--tessarine-mcp-stdio", "I", messages, stop,
                  on_approval, [texts](std::string piece) { texts->push_back(std::move(piece)); }, t);
    });
    return {std::move(reply), *texts, {}};
  }

  fs::path log_;
  std::set<fs::path> before_;
  // Static because GoogleTest makes a new fixture object for each test. A plain member would start
  // again at zero and give the log names of earlier tests once more.
  static inline int counter_ = 0;
};

// The models state as session/new reports it. It offers m1 and m2, and just m2 has a description,
// so the conversion is tested with and without one.
const json kModels = {{"currentModelId", "m1"},
                      {"availableModels",
                       {{{"modelId", "m1"}, {"name", "One"}}, {{"modelId", "m2"}, {"name", "Two"}, {"description", "Second"}}}}};
// Offers m1 and m3, while kModels offers m1 and m2. A saved m2 or m3 therefore shows which of the
// two sources the client consulted when a session has both.
const json kModelOption = {{"id", "model"},       {"name", "Model"},    {"category", "model"},
                           {"type", "select"},    {"currentValue", "m1"},
                           {"options", {{{"value", "m1"}, {"name", "One"}}, {{"value", "m3"}, {"name", "Three"}}}}};
// Offers low and high with low as current. The tests use high as a choice that needs a request,
// low as one that needs none, and max as one that is not offered.
const json kEffortOption = {{"id", "effort"},      {"name", "Effort"},    {"category", "thought_level"},
                            {"type", "select"},    {"currentValue", "low"},
                            {"options", {{{"value", "low"}, {"name", "Low"}}, {{"value", "high"}, {"name", "High"}}}}};

// The reader takes a pointer, so the converted list needs a name of its own. A failed read is
// recorded as a test failure and gives an empty list, on which the callers' at(0) throws instead
// of reading past the end.
std::vector<ConfigOption> options_of(const json& list) {
  auto v = value(list);
  auto read = read_config_options(&v);
  EXPECT_TRUE(read.has_value());
  return read.value_or(std::vector<ConfigOption>{});
}

// A select with the fewest members the reader accepts. Without a category the member is left out
// altogether, not set to null, which is how the cases express an option that has none.
json option(std::string id, std::optional<std::string> category) {
  json o = {{"id", id}, {"name", id}, {"type", "select"}, {"currentValue", "a"}, {"options", json::array()}};
  if (category) o["category"] = *category;
  return o;
}

// Pins the defaults, because the other tests lean on them: a case shortens the one wait it wants
// to run out and leaves the rest at these values.
TEST(AcpTimeouts, TheFixedValues) {
  const Timeouts t;
  EXPECT_EQ(t.probe_initialize, 90s);
  EXPECT_EQ(t.discover, 60s);
  EXPECT_EQ(t.initialize, 30s);
  EXPECT_EQ(t.session, 60s);
  EXPECT_EQ(t.configure, 30s);
  EXPECT_EQ(t.stop_poll, 100ms);
}

TEST(AcpSelector, FindsTheModelAndEffortOptions) {
  struct Case {
    const char* name;
    json list;
    bool model;
    std::optional<std::size_t> want;  // index into the list
  };
  // The category is tried before the id: in [id model, category model] the second option wins
  // although the first has a fitting id. The id pass then ignores the category, so an option with
  // id model is found even under mode or thought_level. One option can thus answer both the search
  // for the model and the one for the effort.
  const Case cases[] = {
      {"id model without category", json::array({option("x", std::nullopt), option("model", std::nullopt)}), true, 1},
      {"a later category model wins",
       json::array({option("model", std::nullopt), option("picker", std::string("model"))}), true, 1},
      {"thought_level whatever the id", json::array({option("effort", std::nullopt), option("depth", std::string("thought_level"))}),
       false, 1},
      {"id effort without the category", json::array({option("x", std::nullopt), option("effort", std::nullopt)}), false, 1},
      {"the first candidate id wins",
       json::array({option("thought_level", std::nullopt), option("reasoning_effort", std::nullopt)}), false, 0},
      {"mode never selects", json::array({option("picker", std::string("mode"))}), true, std::nullopt},
      {"mode with id model by the id pass", json::array({option("model", std::string("mode"))}), true, 0},
      {"unknown category passed over", json::array({option("m", std::string("other"))}), true, std::nullopt},
      {"model id, thought_level category: effort", json::array({option("model", std::string("thought_level"))}), false,
       0},
      {"model id, thought_level category: model", json::array({option("model", std::string("thought_level"))}), true,
       0},
      {"nothing", json::array(), false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto list = options_of(c.list);
    const ConfigOption* got = selector(list, c.model);
    if (!c.want) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      // The result points into the list, so the addresses are compared and not the contents. The
      // list must outlive the pointer, which is why it has a name in the loop.
      EXPECT_EQ(got, list.data() + *c.want) << c.name;
    }
  }
}

TEST(AcpSelector, ConvertsOptionsAndModels) {
  using tsr_design::form::spec::Choice;
  // A flat list of choices becomes one group without a title. A choice without a description gets
  // an empty subtitle, which is not the same as having no subtitle when choices are compared.
  const auto flat = options_of(json::array({kEffortOption}));
  const Selector effort = Selector::from_option(flat.at(0));
  EXPECT_EQ(effort.current, "low");
  ASSERT_EQ(effort.groups.size(), 1u);
  EXPECT_EQ(effort.groups[0].title, "");
  EXPECT_EQ(effort.groups[0].choices,
            (std::vector<Choice>{Choice::new_("low", "Low").with_subtitle(""),
                                 Choice::new_("high", "High").with_subtitle("")}));

  // An option with no choices at all still gives one group, so a reader of groups[0] finds
  // something there.
  json empty = option("effort", std::nullopt);
  EXPECT_EQ(Selector::from_option(options_of(json::array({empty})).at(0)).groups.size(), 1u);

  // Choices that come in groups keep their groups, titled by name and not by the group's id. The
  // empty group Deep is kept as well, so two groups go in and two come out.
  json grouped = option("model", std::nullopt);
  grouped["options"] = {{{"group", "g1"}, {"name", "Fast"}, {"options", {{{"value", "a"}, {"name", "A"}, {"description", "quick"}}}}},
                        {{"group", "g2"}, {"name", "Deep"}, {"options", json::array()}}};
  const Selector groups = Selector::from_option(options_of(json::array({grouped})).at(0));
  ASSERT_EQ(groups.groups.size(), 2u);
  EXPECT_EQ(groups.groups[0].title, "Fast");
  EXPECT_EQ(groups.groups[0].choices, (std::vector<Choice>{Choice::new_("a", "A").with_subtitle("quick")}));
  EXPECT_EQ(groups.groups[1].title, "Deep");
  EXPECT_TRUE(groups.groups[1].choices.empty());

  auto session = read_new_session(value({{"sessionId", "s"}, {"models", kModels}}));
  ASSERT_TRUE(session.has_value());
  const Selector models = Selector::from_models(*session->models);
  EXPECT_EQ(models.current, "m1");
  ASSERT_EQ(models.groups.size(), 1u);
  EXPECT_EQ(models.groups[0].choices,
            (std::vector<Choice>{Choice::new_("m1", "One").with_subtitle(""),
                                 Choice::new_("m2", "Two").with_subtitle("Second")}));
  EXPECT_TRUE(session->config_options.empty());

  // The match is exact: case and spaces count, and the empty string, which stands for nothing
  // saved, is not contained.
  EXPECT_TRUE(models.contains("m2"));
  EXPECT_FALSE(models.contains("M2"));
  EXPECT_FALSE(models.contains(" m2"));
  EXPECT_FALSE(models.contains(""));
}

TEST(AcpSelector, RefusesMalformedSessions) {
  // In turn: no session id, an id that is not a string, a models state without a current model,
  // and a configuration option with nothing but an id. Each must fail the whole session and not
  // just drop the bad part.
  const json cases[] = {
      json::object(),
      {{"sessionId", 3}},
      {{"sessionId", "s"}, {"models", {{"availableModels", json::array()}}}},
      {{"sessionId", "s"}, {"configOptions", {{{"id", "model"}}}}},
  };
  for (const auto& c : cases) {
    auto got = read_new_session(value(c));
    ASSERT_FALSE(got.has_value()) << c.dump();
    EXPECT_EQ(got.error().code, kInternalError);
  }
  // Kinds other than a select are passed over.
  auto other = read_new_session(value({{"sessionId", "s"}, {"configOptions", {{{"id", "x"}, {"type", "toggle"}}}}}));
  ASSERT_TRUE(other.has_value());
  EXPECT_TRUE(other->config_options.empty());
}

// Reads the first block, where the prompt keeps its text; pictures follow in blocks of their own.
// An empty prompt would throw at at(0).
std::string prompt_text(const std::vector<json_text::Value>& blocks) {
  return blocks.at(0).find("text")->as_string();
}

TEST(AcpPrompt, FlattensTheConversation) {
  // Instructions, an empty line, the note and a line end. This head is present even without
  // messages, and every message that counts adds an empty line, its role and its text.
  const std::string head = std::string("I\n\n") + std::string(kMcpNote) + "\n";
  struct Case {
    const char* name;
    json messages;
    std::string want;
  };
  // A message counts with its string content, or with its first part if that part is text; later
  // parts add no text, so x and Look are left out. The role must be exactly user or assistant:
  // User with a capital is passed over, like system, tool and a missing role. Empty texts leave no
  // heading behind.
  const Case cases[] = {
      {"no messages", json::array(), head},
      {"a user message", json::parse(R"([{"role":"user","content":"Hi"}])"), head + "\nUser:\nHi\n"},
      {"an assistant's first part",
       json::parse(R"([{"role":"assistant","content":[{"type":"text","text":"Done"},{"type":"text","text":"x"}]}])"),
       head + "\nAssistant:\nDone\n"},
      {"a picture first",
       json::parse(R"([{"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,AA"}},
                       {"type":"text","text":"Look"}]}])"),
       head},
      {"other roles and empty texts",
       json::parse(R"([{"role":"system","content":"S"},{"role":"tool","content":"T"},{"role":"user","content":""},
                       {"content":"none"},{"role":"User","content":"case"}])"),
       head},
  };
  for (const auto& c : cases) {
    std::vector<json_text::Value> messages;
    for (const auto& m : c.messages) messages.push_back(value(m));
    const auto blocks = prompt("I", messages, true);
    ASSERT_GE(blocks.size(), 1u) << c.name;
    EXPECT_EQ(*blocks[0].find("type"), json_text::Value::string("text")) << c.name;
    EXPECT_EQ(prompt_text(blocks), c.want) << c.name;
    // The picture may add a block, so this case is excused from the count. The name is wrapped in
    // a string_view because comparing two char pointers would compare addresses.
    if (std::string_view(c.name) != "a picture first") {
      EXPECT_EQ(blocks.size(), 1u) << c.name;
    }
  }
  // Empty instructions do not remove the empty line after them, so the text then begins with two
  // line ends.
  EXPECT_EQ(prompt_text(prompt("", {}, false)), "\n\n" + std::string(kMcpNote) + "\n");
}

TEST(AcpPrompt, SendsTheNewestPngPictures) {
  const auto picture = [](const char* url) { return json{{"type", "image_url"}, {"image_url", {{"url", url}}}}; };
  // This picture would qualify by its type, but it sits in an earlier message and must not be
  // sent.
  const json earlier = {{"role", "user"}, {"content", {picture("data:image/png;base64,OLD")}}};
  const json last = {{"role", "assistant"},
                     {"content",
                      {{{"type", "text"}, {"text", "Here"}}, picture("data:image/png;base64,AAA"),
                       picture("data:image/jpeg;base64,JJJ"), picture("https://example.com/a.png"),
                       picture("data:image/png;base64,BBB")}}};
  const std::vector<json_text::Value> messages{value(earlier), value(last)};
  const auto with = prompt("I", messages, true);
  // One text block and two pictures. Of the four pictures in the last message the JPEG and the web
  // address are passed over, and AAA and BBB keep their order. The data member holds what follows
  // the comma of the data URL.
  ASSERT_EQ(with.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(*with[i].find("type"), json_text::Value::string("image"));
    EXPECT_EQ(*with[i].find("mimeType"), json_text::Value::string("image/png"));
  }
  EXPECT_EQ(with[1].find("data")->as_string(), "AAA");
  EXPECT_EQ(with[2].find("data")->as_string(), "BBB");
  // An agent that takes no pictures gets the text block alone.
  EXPECT_EQ(prompt("I", messages, false).size(), 1u);
}

TEST_F(AcpAgent, ProbeReportsEachWayAnAgentFails) {
  // Only the wait that is meant to run out is shortened, so that a slow
  // machine never fails the others.
  Timeouts quick;
  quick.probe_initialize = 300ms;
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> want;  // none: success
  };
  // The garbage case succeeds: a line that is not JSON does not end the handshake. The failures
  // keep apart an agent that exits, where the exit status is told, from one that runs but answers
  // wrongly, too late or at too great a length.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--garbage"}, std::nullopt},
      {{"--protocol", "2"}, "The ACP agent could not start: This agent does not support ACP version 1"},
      {{"--exit-first", "3"}, "The ACP agent exited before initialization: exit status: 3"},
      {{"--silent"}, "The ACP agent could not start: The ACP agent did not initialize in time"},
      {{"--long-line"}, "The ACP agent could not start: The ACP agent sent a message longer than 16 MiB"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The list is checked for being empty first, since the well-behaved case has no args[0] to
    // read.
    const bool silent = !c.args.empty() && c.args[0] == "--silent";
    const auto got = probe_with(c.args, silent ? quick : Timeouts{});
    const std::string name = c.args.empty() ? "well-behaved" : c.args[0];
    if (c.want) {
      // ASSERT leaves the test at once, which is needed here: calling error() on a result that
      // holds a value is undefined.
      ASSERT_FALSE(got.has_value()) << name;
      EXPECT_EQ(got.error(), *c.want) << name;
    } else {
      EXPECT_TRUE(got.has_value()) << name << ": " << got.error();
    }
    // Checked after failures too, because each way out of the probe must end the agent and remove
    // its folder.
    expect_released();
    TearDown();
  }

  // With no such program there is no agent and no log, so the folders are compared directly. The
  // reason after the colon comes from the system and is left open.
  Launch missing;
  missing.executable = "/nonexistent/acp-agent";
  const auto got = run_job<std::expected<void, std::string>>([missing] { return probe(missing); });
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().starts_with("Could not start /nonexistent/acp-agent: ")) << got.error();
  EXPECT_EQ(work_folders(), before_);
}

TEST_F(AcpAgent, ProbeSendsTheHandshake) {
  ASSERT_TRUE(probe_with({}).has_value());
  const auto init = requests("initialize");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]["jsonrpc"], "2.0");
  // The whole object is compared, so a capability added to the handshake fails here as well. The
  // client offers neither file access nor a terminal, which is why file requests are later
  // answered with method not found.
  EXPECT_EQ(init[0]["params"],
            json::parse(R"({"protocolVersion":1,"clientCapabilities":{"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false},"clientInfo":{"name":"tessarine","title":"Tessarine","version":"0.1.0"}})"));
}

TEST_F(AcpAgent, DiscoverReportsFailures) {
  Timeouts no_session;
  no_session.discover = 3s;  // the handshake still has time to complete
  Timeouts silent;
  silent.initialize = 300ms;
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // The agent sends the same message with different codes. Code -32000 is turned into the advice
  // to sign in, while -32001 shows the agent's own words behind a prefix. It is the code that
  // decides, not the text.
  const Case cases[] = {
      {{"--session-error", "-32000"}, "Sign in with the ACP agent’s provider, then refresh the choices."},
      {{"--session-error", "-32001"}, "Could not load ACP model choices: Authentication required"},
      {{"--no-session"}, "The ACP agent did not return model options in time."},
      {{"--silent"}, "Could not load ACP model choices: The ACP agent did not initialize in time"},
  };
  for (const auto& c : cases) {
    SetUp();
    // Each shortened set belongs to one case. The two silent ways differ: one agent never answers
    // initialize, the other answers it but not session/new, so a different wait runs out and
    // another message is expected.
    const auto got = discover_with(c.args, {}, c.args[0] == "--no-session" ? no_session
                                               : c.args[0] == "--silent"   ? silent
                                                                           : Timeouts{});
    ASSERT_FALSE(got.has_value()) << c.args[0];
    EXPECT_EQ(got.error(), c.want) << c.args[0];
    expect_released();
    TearDown();
  }
}

TEST_F(AcpAgent, DiscoverAppliesSavedChoices) {
  using Json = json;
  struct Case {
    const char* name;
    Json session;
    Options options;
    std::vector<std::string> sent;  // the configuration methods, in order
    std::string model;              // the reported model selector's current value
    std::string effort;             // "" = no effort selector
  };
  // With the models state alone, m2 is sent by session/set_model yet m1 stays the reported current
  // model. With a configuration option the report does follow, to m3 and high. Where an option for
  // the model exists the models state is ignored, so m2 is not sent. A choice that is already
  // current or not offered causes no request, and discovery still succeeds.
  const Case cases[] = {
      {"models only", {{"models", kModels}}, {"m2", ""}, {"session/set_model"}, "m1", ""},
      {"models only, already current", {{"models", kModels}}, {"m1", ""}, {}, "m1", ""},
      {"option and models",
       {{"models", kModels}, {"configOptions", {kModelOption, kEffortOption}}},
       {"m3", "high"},
       {"session/set_config_option", "session/set_config_option"},
       "m3",
       "high"},
      {"an option ignores the models state", {{"models", kModels}, {"configOptions", {kModelOption}}}, {"m2", ""}, {}, "m1", ""},
      {"nothing saved", {{"models", kModels}, {"configOptions", {kModelOption, kEffortOption}}}, {"", ""}, {}, "m1", "low"},
      {"effort already current", {{"configOptions", {kEffortOption}}}, {"", "low"}, {}, "", "low"},
      {"effort not offered", {{"configOptions", {kEffortOption}}}, {"", "max"}, {}, "", "low"},
  };
  for (const auto& c : cases) {
    SetUp();
    const auto got = discover_with({"--session-json", c.session.dump()}, c.options);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error();
    // Keeps just the requests that change the session, in the order received, so that an extra or
    // repeated one shows up as a difference.
    std::vector<std::string> sent;
    for (const auto& m : received())
      if (m.is_object() && m.value("method", "").starts_with("session/set_")) sent.push_back(m["method"]);
    EXPECT_EQ(sent, c.sent) << c.name;
    if (c.model.empty()) {
      EXPECT_FALSE(got->model.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got->model.has_value()) << c.name;
      EXPECT_EQ(got->model->current, c.model) << c.name;
    }
    if (c.effort.empty()) {
      EXPECT_FALSE(got->effort.has_value()) << c.name;
    } else {
      ASSERT_TRUE(got->effort.has_value()) << c.name;
      EXPECT_EQ(got->effort->current, c.effort) << c.name;
    }
    // Discovery opens exactly one session and gives it no MCP server. The folder named to the
    // agent must be the one its process really runs in.
    const auto session = requests("session/new");
    ASSERT_EQ(session.size(), 1u) << c.name;
    EXPECT_EQ(session[0]["params"]["mcpServers"], json::array()) << c.name;
    EXPECT_EQ(session[0]["params"]["cwd"], started()["cwd"]) << c.name;
    expect_released();
    TearDown();
  }
  // The parameters of each request.
  SetUp();
  ASSERT_TRUE(discover_with({"--session-json", json{{"models", kModels}}.dump()}, {"m2", ""}).has_value());
  // The case's session JSON has no id, so s-1 is what the test agent supplies. The client must
  // repeat it in each later request.
  EXPECT_EQ(requests("session/set_model").at(0)["params"], (json{{"sessionId", "s-1"}, {"modelId", "m2"}}));
  TearDown();
  SetUp();
  ASSERT_TRUE(discover_with({"--session-json", json{{"configOptions", {kEffortOption}}}.dump()}, {"", "high"}).has_value());
  EXPECT_EQ(requests("session/set_config_option").at(0)["params"],
            (json{{"sessionId", "s-1"}, {"configId", "effort"}, {"value", "high"}}));
}

json_text::Value new_session_params(const fs::path& cwd) {
  return value(json{{"cwd", cwd.string()}, {"mcpServers", json::array()}});
}

// The set-up steps by hand over a connection of our own.
net::Awaitable<Result<Configuration>> configure_directly(Launch launch, Options options, bool strict) {
  // The parameters are taken by value because a coroutine keeps its own copies of those, while a
  // reference could dangle after a suspension. Locals are destroyed in reverse order: first the
  // connection, then the child, then the folder it ran in. Keep the declarations in this order.
  auto folder = WorkFolder::create();
  if (!folder) co_return std::unexpected(Error{kInternalError, folder.error(), std::nullopt});
  auto child = launch.start(folder->path());
  if (!child) co_return std::unexpected(Error{kInternalError, child.error(), std::nullopt});
  // The connection takes over both pipe ends of the child, so from here on the child object no
  // longer holds them.
  auto connection = co_await Connection::open(child->release_input(), child->release_output());
  auto init = co_await initialize(*connection, 30s);
  if (!init) co_return std::unexpected(init.error());
  auto reply = co_await connection->request("session/new", new_session_params(folder->path()));
  if (!reply) co_return std::unexpected(reply.error());
  auto session = read_new_session(*reply);
  if (!session) co_return std::unexpected(session.error());
  co_return co_await configure(*connection, std::move(*session), options, strict);
}

TEST_F(AcpAgent, ConfigureRefusesUnavailableChoicesOnlyWhenStrict) {
  // This agent offers models but no effort option, so a saved effort can never be met. That makes
  // high unavailable here, although kEffortOption has it.
  const Launch l = launch({"--session-json", json{{"models", kModels}}.dump()});
  struct Case {
    Options options;
    bool strict;
    std::optional<std::string> refusal;
  };
  // The same unavailable choices, m9 and high, are refused when strict and passed over when not.
  // The last case shows that strictness does not hinder a choice that is offered.
  const Case cases[] = {
      {{"m9", ""}, true, "The selected model is unavailable. Choose another in the Agent composer."},
      {{"", "high"}, true, "The selected reasoning effort is unavailable. Choose another in the Agent composer."},
      {{"m9", "high"}, false, std::nullopt},
      {{"m2", ""}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = run_job<Result<Configuration>>([=] { return configure_directly(l, c.options, c.strict); });
    if (c.refusal) {
      ASSERT_FALSE(got.has_value()) << *c.refusal;
      EXPECT_EQ(got.error(), (Error{kInvalidParams, *c.refusal, std::nullopt}));
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().display();
      ASSERT_TRUE(got->model.has_value());
      // The model list keeps the model that session/new called current.
      EXPECT_EQ(got->model->current, "m1");
      EXPECT_FALSE(got->effort.has_value());
    }
  }
}

TEST(AcpError, DisplaysMessageCodeAndData) {
  // The message stands alone if there is no data. An empty message is replaced by the code, so the
  // user does not see an empty line, and data follows a colon as indented JSON.
  EXPECT_EQ((Error{-32000, "Authentication required", std::nullopt}).display(), "Authentication required");
  EXPECT_EQ((Error{-32000, "", std::nullopt}).display(), "-32000");
  EXPECT_EQ((Error{-32601, "Method not found", value(json{{"method", "x"}})}).display(),
            "Method not found: {\n  \"method\": \"x\"\n}");
}

TEST_F(AcpAgent, TurnTellsTheAgentAboutOurMcpServer) {
  const auto stdio = run_turn(TurnRun({}));
  ASSERT_TRUE(stdio.reply.has_value()) << stdio.reply.error();
  const auto sessions = requests("session/new");
  ASSERT_EQ(sessions.size(), 1u);
  const json servers = sessions[0]["params"]["mcpServers"];
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0]["name"], "tessarine");
  // The agent is told to start this very program again as the MCP server. The flag selects that
  // role, and the endpoint travels in the environment, not among the arguments.
  EXPECT_EQ(servers[0]["command"], fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(servers[0]["args"], json::array({"--tessarine-mcp-stdio"}));
  EXPECT_EQ(servers[0]["env"], json::parse(R"([{"name":"TESSARINE_MCP_ENDPOINT","value":"http://127.0.0.1:4000/mcp"}])"));
  EXPECT_EQ(sessions[0]["params"]["cwd"], started()["cwd"]);
  expect_released();
  TearDown();

  SetUp();
  // A second run needs the fresh log from SetUp, or at(0) would find the session/new of the stdio
  // run. With this flag the agent is given the address directly and no command.
  const auto http = run_turn(TurnRun({"--http"}));
  ASSERT_TRUE(http.reply.has_value()) << http.reply.error();
  EXPECT_EQ(requests("session/new").at(0)["params"]["mcpServers"],
            json::parse(R"([{"type":"http","name":"tessarine","url":"http://127.0.0.1:4000/mcp","headers":[]}])"));
}

TEST_F(AcpAgent, TurnRepliesWithTheTextOrTheStopReason) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // Text from the agent wins over the stop reason, so Done. is the reply even to a refusal. Pieces
  // are joined without anything between them: Do and ne. make Done. With no text at all the reason
  // is put into words, so the reply is not empty.
  const Case cases[] = {
      {{}, "The ACP agent ended the turn."},
      {{"--stop-reason", "max_tokens"}, "The ACP agent reached its turn limit."},
      {{"--stop-reason", "max_turn_requests"}, "The ACP agent reached its turn limit."},
      {{"--stop-reason", "refusal"}, "The ACP agent declined the request."},
      {{"--stop-reason", "cancelled"}, "The ACP agent cancelled the request."},
      {{"--text", "Done.", "--stop-reason", "refusal"}, "Done."},
      {{"--text", "Do", "--text", "ne."}, "Done."},
  };
  for (const auto& c : cases) {
    SetUp();
    const auto got = run_turn(TurnRun(c.args));
    const std::string name = c.args.empty() ? "end_turn" : c.args.back();
    ASSERT_TRUE(got.reply.has_value()) << name << ": " << got.reply.error();
    EXPECT_EQ(got.reply->text, c.want) << name;
    // Stays stop for every reason, max_tokens and refusal included, so callers cannot tell the
    // reasons apart by this field.
    EXPECT_EQ(got.reply->finish_reason, "stop") << name;
    expect_released();
    TearDown();
  }
}

TEST_F(AcpAgent, TurnSendsTheConversationAsOnePrompt) {
  const json last = {{"role", "user"},
                     {"content",
                      {{{"type", "text"}, {"text", "Hi"}},
                       {{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,AAA"}}}}}}};
  // The same message is sent to an agent with and without support for pictures. The text must be
  // the same both times, and the picture must appear just for the agent that announced it.
  for (const bool images : {false, true}) {
    SetUp();
    std::vector<std::string> args;
    if (images) args.push_back("--images");
    TurnRun run(args);
    run.messages = {last};
    ASSERT_TRUE(run_turn(run).reply.has_value());
    const auto prompts = requests("session/prompt");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0]["params"]["sessionId"], "s-1");
    const json blocks = prompts[0]["params"]["prompt"];
    ASSERT_EQ(blocks.size(), images ? 2u : 1u);
    EXPECT_EQ(blocks[0]["text"], "I\n\n" + std::string(kMcpNote) + "\n\nUser:\nHi\n");
    if (images) {
      EXPECT_EQ(blocks[1], (json{{"type", "image"}, {"data", "AAA"}, {"mimeType", "image/png"}}));
    }
    EXPECT_TRUE(requests("authenticate").empty());
    // A turn that ends by itself must not be cancelled afterwards.
    EXPECT_TRUE(requests("session/cancel").empty());
    TearDown();
  }
}

TEST_F(AcpAgent, TurnReportsFailures) {
  Timeouts quick;
  quick.session = 300ms;
  const json unavailable_model = {{"models", kModels}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Options options;
    std::string want;
  };
  // Apart from the advice to sign in, each message carries the prefix of the ACP agent. The last
  // two cases show that a turn is strict: a saved choice that is not offered ends it, while
  // discovery passes over the same choice.
  const Case cases[] = {
      {"sign-in", {"--session-error", "-32000"}, {}, "Sign in with your ACP agent’s provider, then try again. See Agent Setup in Settings → AI Models for instructions."},
      {"another error", {"--session-error", "-32002"}, {}, "ACP agent: Authentication required"},
      {"late session", {"--no-session"}, {}, "ACP agent: The ACP agent did not start a session in time"},
      {"protocol 2", {"--protocol", "2"}, {}, "ACP agent: This agent does not support ACP version 1"},
      {"exit mid-turn", {"--exit-mid-turn"}, {}, "ACP agent: The ACP agent closed its output"},
      {"options not applied",
       {"--no-config-reply", "--session-json", unavailable_model.dump()},
       {"m2", ""},
       "ACP agent: The ACP agent did not apply model options in time"},
      {"unavailable model",
       {"--session-json", unavailable_model.dump()},
       {"m9", ""},
       "ACP agent: The selected model is unavailable. Choose another in the Agent composer."},
      {"unavailable effort",
       {"--session-json", json{{"configOptions", {kEffortOption}}}.dump()},
       {"", "max"},
       "ACP agent: The selected reasoning effort is unavailable. Choose another in the Agent composer."},
  };
  Timeouts no_options;
  // The saved m2 is offered, so a request does go out and its missing answer lets this wait run
  // out. An unavailable model would have been refused before any waiting.
  no_options.configure = 300ms;
  for (const auto& c : cases) {
    SetUp();
    TurnRun run(c.args);
    run.options = c.options;
    const std::string_view name = c.name;
    // The name is a string_view, so these comparisons go by content. Each timed case shortens one
    // wait, and the others keep the defaults.
    const auto got = run_turn(run, name == "late session" ? quick : name == "options not applied" ? no_options : Timeouts{});
    ASSERT_FALSE(got.reply.has_value()) << c.name;
    EXPECT_EQ(got.reply.error(), c.want) << c.name;
    expect_released();
    TearDown();
  }
}

TEST_F(AcpAgent, AnAgentGoneBeforeOurNextRequestEndsTheTurn) {
  const auto got = run_turn(TurnRun({"--exit-after-init"}));
  ASSERT_FALSE(got.reply.has_value());
  // Just the prefix is checked, since the lost agent can show itself when we write the request or
  // when we read the answer, and the two may be worded differently.
  EXPECT_TRUE(got.reply.error().starts_with("ACP agent: ")) << got.reply.error();
  expect_released();
}

TEST_F(AcpAgent, TurnSkipsALineThatIsNotJson) {
  const auto got = run_turn(TurnRun({"--garbage", "--text", "fine"}));
  ASSERT_TRUE(got.reply.has_value()) << got.reply.error();
  EXPECT_EQ(got.reply->text, "fine");
  // The bad line is answered with the JSON-RPC parse error. Its id is null because no id could be
  // read from the line, and the turn then goes on to its text.
  bool parse_error = false;
  for (const auto& m : received())
    if (m.is_object() && m.contains("error") && m["error"]["code"] == -32700 && m["id"].is_null()) parse_error = true;
  EXPECT_TRUE(parse_error);
}

TEST_F(AcpAgent, TurnAnswersOtherRequestsMethodNotFound) {
  const auto got = run_turn(TurnRun({"--fs-request", "--text", "still here"}));
  ASSERT_TRUE(got.reply.has_value()) << got.reply.error();
  EXPECT_EQ(got.reply->text, "still here");
  // The test agent uses id 901 for its file request. The answer names the refused method in its
  // data, and the turn carries on, as the text still arrives.
  const auto answer = answer_to(901);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ((*answer)["error"], (json{{"code", -32601}, {"message", "Method not found"}, {"data", "fs/read_text_file"}}));
}

TEST_F(AcpAgent, TurnStops) {
  // Set before the turn starts.
  TurnRun early_run({"--text", "never"});
  early_run.stop_at_start = true;
  const auto early = run_turn(early_run);
  ASSERT_FALSE(early.reply.has_value());
  // A stop has a message of its own without the prefix, so it can be told from a failure of the
  // agent.
  EXPECT_EQ(early.reply.error(), "Stopped");
  expect_released();
  TearDown();

  // Set while the agent waits for a permission answer.
  SetUp();
  // The turn is called directly, not through run_turn, because the approval handler here has to
  // reach the stop flag.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  Launch l = launch({"--permission", R"({"toolCall":{"toolCallId":"t","title":"Edit"},"options":[{"optionId":"y","name":"Yes","kind":"allow_once"}]})"});
  auto kept = std::make_shared<std::vector<Approval>>();
  auto got = run_job<std::expected<Reply, std::string>>([=] {
    return turn(l, {}, "http://127.0.0.1:4000/mcp", "--tessarine-mcp-stdio", "I", {}, stop,
                [kept, stop](Approval a) {
                  // The approval must be kept alive. Letting go of it unanswered counts as
                  // cancelled and would send an answer, and the check on id 900 below wants none
                  // to have been sent before the stop.
                  kept->push_back(std::move(a));
                  stop->store(true);
                },
                [](std::string) {});
  });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Stopped");
  EXPECT_EQ(kept->size(), 1u);
  EXPECT_FALSE(answer_to(900).has_value()) << "the agent got an answer";
  expect_released();
}

TEST_F(AcpAgent, PermissionsPickTheOfferedOptions) {
  const json allow_once = {{"optionId", "once"}, {"name", "Once"}, {"kind", "allow_once"}};
  const json allow_always = {{"optionId", "always"}, {"name", "Always"}, {"kind", "allow_always"}};
  const json reject_once = {{"optionId", "no"}, {"name", "No"}, {"kind", "reject_once"}};
  const json reject_always = {{"optionId", "never"}, {"name", "Never"}, {"kind", "reject_always"}};
  const json cancelled = {{"outcome", {{"outcome", "cancelled"}}}};
  const auto picked = [](const char* id) { return json{{"outcome", {{"outcome", "selected"}, {"optionId", id}}}}; };
  enum class Answer { Yes, No, Drop };
  struct Case {
    const char* name;
    json options;
    Answer answer;
    bool asked;
    bool allow_always;
    json want;
  };
  // A yes picks allow_once even when allow_always is listed before it, and falls back to
  // allow_always if nothing else allows. The handler is told so through allow_always, as the
  // consent then lasts. A no picks reject_once and does not fall back to reject_always; it becomes
  // cancelled. If nothing offered allows, the user is not asked at all.
  const Case cases[] = {
      {"yes with allow_once", {allow_always, allow_once, reject_once}, Answer::Yes, true, false, picked("once")},
      {"no with reject_once", {allow_always, allow_once, reject_once}, Answer::No, true, false, picked("no")},
      {"yes with allow_always", {allow_always, reject_always}, Answer::Yes, true, true, picked("always")},
      {"no without reject_once", {allow_always, reject_always}, Answer::No, true, true, cancelled},
      {"reject kinds only", {reject_once, reject_always}, Answer::Yes, false, false, cancelled},
      {"no options", json::array(), Answer::Yes, false, false, cancelled},
      {"dropped unanswered", {allow_once, reject_once}, Answer::Drop, true, false, cancelled},
  };
  for (const auto& c : cases) {
    SetUp();
    const json params = {{"toolCall", {{"toolCallId", "t"}, {"title", "Edit the deck"}}}, {"options", c.options}};
    auto seen = std::make_shared<std::vector<std::pair<std::string, bool>>>();
    const Answer answer = c.answer;
    TurnRun run({"--permission", params.dump(), "--text", "ok"});
    run.on_approval = [seen, answer](Approval a) {
      // The answer is sent through an rvalue, so it can be given once. In the Drop case neither
      // line runs, and the approval ends unanswered with this handler.
      seen->emplace_back(a.title, a.allow_always);
      if (answer == Answer::Yes) std::move(a.reply).send(true);
      if (answer == Answer::No) std::move(a.reply).send(false);
    };
    const auto got = run_turn(run);
    ASSERT_TRUE(got.reply.has_value()) << c.name << ": " << got.reply.error();
    // Must hold before front() is used, which is undefined on an empty vector.
    ASSERT_EQ(seen->size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      EXPECT_EQ(seen->front().first, "Edit the deck") << c.name;
      EXPECT_EQ(seen->front().second, c.allow_always) << c.name;
    }
    const auto sent = answer_to(900);
    ASSERT_TRUE(sent.has_value()) << c.name;
    EXPECT_EQ((*sent)["result"], c.want) << c.name;
    TearDown();
  }
}

TEST_F(AcpAgent, PermissionTitles) {
  // Each é takes two bytes in UTF-8, so the title has 400 characters in 800 bytes. The expected
  // 300 characters are 600 bytes: the limit counts characters, and a cut at 300 bytes would leave
  // 150 of them.
  std::string long_title;
  for (int i = 0; i < 400; ++i) long_title += "é";
  std::string kept;
  for (int i = 0; i < 300; ++i) kept += "é";
  struct Case {
    json call;
    std::string want;
  };
  // A call without a title gets a general one, so the question put to the user is not empty. A
  // short title passes unchanged.
  const Case cases[] = {
      {{{"toolCallId", "t"}}, "Run an agent tool"},
      {{{"toolCallId", "t"}, {"title", long_title}}, kept},
      {{{"toolCallId", "t"}, {"title", "Short"}}, "Short"},
  };
  for (const auto& c : cases) {
    SetUp();
    const json params = {{"toolCall", c.call}, {"options", {{{"optionId", "y"}, {"name", "Y"}, {"kind", "allow_once"}}}}};
    auto titles = std::make_shared<std::vector<std::string>>();
    TurnRun run({"--permission", params.dump()});
    run.on_approval = [titles](Approval a) {
      titles->push_back(a.title);
      std::move(a.reply).send(true);
    };
    const auto got = run_turn(run);
    ASSERT_TRUE(got.reply.has_value()) << got.reply.error();
    ASSERT_EQ(titles->size(), 1u);
    EXPECT_EQ(titles->front(), c.want);
    TearDown();
  }
}

TEST_F(AcpAgent, StreamedTextIsCappedAndForwarded) {
  // The second piece would bring the total to 1,100,000 and is dropped whole, not cut. The third
  // still fits, at 600,000 + 400,000 = 1,000,000, and the single character after it as well. One
  // piece too large therefore does not end the stream.
  const auto got = run_turn(TurnRun({"--chunk-sizes", "600000,500000,400000", "--thought", "secret thought",
                                      "--tool-call", "Tool title", "--other-session", "!"}));
  ASSERT_TRUE(got.reply.has_value()) << got.reply.error();
  ASSERT_EQ(got.texts.size(), 3u);
  EXPECT_EQ(got.texts[0], std::string(600'000, 'a'));
  EXPECT_EQ(got.texts[1], std::string(400'000, 'c'));
  EXPECT_EQ(got.texts[2], "!");
  // The reply is the same text that was forwarded, piece by piece, so what was shown during the
  // turn agrees with its result. Thoughts and tool titles reach neither.
  EXPECT_EQ(got.reply->text, std::string(600'000, 'a') + std::string(400'000, 'c') + "!");
  EXPECT_EQ(got.reply->text.find("secret"), std::string::npos);
  EXPECT_EQ(got.reply->text.find("Tool title"), std::string::npos);
}

}  // namespace
