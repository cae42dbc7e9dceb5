// The local MCP server in a world with the demo deck in front: what an
// outside client sees over HTTP, tool calls that edit the deck, calls that
// end early, and the endpoint's address and refusals.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "agent_world.hpp"
#include "common/base64.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/ecs.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "mcp/client.hpp"
#include "mcp/stdio.hpp"
#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/mcp/server.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "test_support/paths.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/text.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace {

namespace mcp = tessarine::agent::mcp;
namespace session = tessarine::agent::session;
namespace doc = tsr_document_session::document;
using json_text::Value;
using Answer = std::expected<Value, ::mcp::ClientError>;

Value parsed(std::string_view text) { return *json_text::parse(text); }

struct McpWorld {
  ecs::App app;
  ecs::Entity document{};
  std::unique_ptr<net::Runtime> rt = std::move(*net::Runtime::create({1, 1, "mcp-client"}));

  explicit McpWorld(bool saved_on) {
    tessarine::settings::Settings settings;
    settings.ai_mut().mcp_enabled = saved_on;
    document = agent_world::start(app, std::move(settings));
  }
  ~McpWorld() { switch_to(false); }

  const mcp::Server& server() { return *app.world().get_resource<mcp::Server>(); }
  tsr_blocks::Editor& editor() { return app.world().get_mut<doc::EditorDocument>(document)->get().editor; }
  void switch_to(bool on) {
    app.world().resource_mut<tessarine::settings::Settings>()->get().ai_mut().mcp_enabled = on;
    app.update();
  }
  // A tool call's event is waiting for the next frame.
  bool event_waiting() {
    const auto& receiver = app.world().get_resource<session::Network>()->receiver;
    const std::uint64_t id = receiver->subscribe([] {});
    if (id == 0) return true;
    receiver->unsubscribe(id);
    return false;
  }
  void until_event() {
    while (!event_waiting()) std::this_thread::yield();
  }

  std::shared_ptr<::mcp::Client> connect(const std::string& url) {
    auto promise = std::make_shared<std::promise<std::shared_ptr<::mcp::Client>>>();
    auto future = promise->get_future();
    rt->spawn([url, promise]() -> net::Task {
      auto client = co_await ::mcp::Client::connect(*::mcp::http_transport(url));
      promise->set_value(client ? *client : nullptr);
    });
    return future.get();
  }
  std::future<Answer> start(std::shared_ptr<::mcp::Client> client, std::string method, Value params) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    rt->spawn([client, method, params, promise]() -> net::Task {
      promise->set_value(co_await client->request(method, params));
    });
    return future;
  }
  // Frames run while the answer is awaited, as the window's loop would.
  Answer call(std::shared_ptr<::mcp::Client> client, std::string method, Value params = Value::object()) {
    auto future = start(std::move(client), std::move(method), std::move(params));
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app.update();
    return future.get();
  }
};

std::string tool_text(const Answer& answer) {
  if (!answer) return "error: " + answer.error().text();
  const Value* content = answer->find("content");
  if (content == nullptr || !content->is_array() || content->items().size() != 1) return "?";
  return content->items()[0].find("text")->as_string();
}
bool tool_failed(const Answer& answer) { return answer && answer->find("isError")->as_bool(); }

struct Raw {
  unsigned status = 0;
  std::string head, body;
};
// One HTTP/1.1 exchange on a connection of its own.
Raw raw(const std::string& url, std::string method, std::string target, std::string headers, std::string body) {
  const auto colon = url.rfind(':');
  const int port = std::stoi(url.substr(colon + 1));
  if (target.empty()) target = url.substr(url.find('/', colon));
  std::string text = method + " " + target + " HTTP/1.1\r\n" + headers;
  if (headers.find("Host:") == std::string::npos) text += "Host: 127.0.0.1\r\n";
  text += "Connection: close\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\n\r\n" + body;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  Raw out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    if (got.size() >= 12) {
      out.status = static_cast<unsigned>(std::stoi(got.substr(9, 3)));
      const auto split = got.find("\r\n\r\n");
      out.head = got.substr(0, split);
      out.body = split == std::string::npos ? "" : got.substr(split + 4);
    }
  }
  ::close(fd);
  return out;
}

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"raw","version":"1"}}})";

std::string session_of(const Raw& r) {
  const auto at = r.head.find("Mcp-Session-Id: ");
  return at == std::string::npos ? "" : r.head.substr(at + 16, 32);
}

TEST(AgentMcpServer, AnOutsideClientSeesTheServerAndEditsTheDeck) {
  McpWorld w(true);
  ASSERT_TRUE(w.server().listener) << "saved on: running from the first frame: " << w.server().endpoint;
  const std::string url = w.server().endpoint;
  EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://127\.0\.0\.1:[0-9]+/mcp/[0-9a-f]{32})"))) << url;
  auto client = w.connect(url);
  ASSERT_TRUE(client);

  // The identity and the instructions.
  const Value& server = client->server();
  EXPECT_EQ(json_text::write(*server.find("serverInfo")), R"({"name":"tessarine","version":"0.1.0"})");
  EXPECT_EQ(json_text::write(*server.find("capabilities")), R"({"prompts":{},"tools":{}})");
  EXPECT_EQ(server.find("instructions")->as_string(), mcp::kDesignText);
  EXPECT_EQ(mcp::kDesignText.size(), 912u);

  // The fifteen design tools, then the scripting tools they lack.
  auto tools = w.call(client, "tools/list");
  ASSERT_TRUE(tools) << tools.error().text();
  std::vector<std::string> names;
  for (const Value& t : tools->find("tools")->items()) {
    names.push_back(t.find("name")->as_string());
    EXPECT_TRUE(t.find("inputSchema")->is_object()) << names.back();
  }
  ASSERT_EQ(names.size(), 23u);
  const std::vector<std::string> scripting(names.begin() + 15, names.end());
  EXPECT_EQ(scripting, (std::vector<std::string>{"script_api", "list_scripts", "read_script", "check_script",
                                                 "write_script", "edit_script", "test_script", "finish_scripting"}));
  EXPECT_EQ(names[0], "read_slides");
  EXPECT_FALSE(tools->find("nextCursor"));

  // Prompts: exact names only.
  auto prompts = w.call(client, "prompts/list");
  ASSERT_TRUE(prompts);
  EXPECT_EQ(json_text::write(*prompts),
            R"({"prompts":[{"name":"tessarine-design","description":"Tessarine's design harness instructions"},)"
            R"({"name":"tessarine-scripting","description":"Tessarine's scripting harness instructions"}]})");
  auto design = w.call(client, "prompts/get", parsed(R"({"name":"tessarine-design"})"));
  ASSERT_TRUE(design);
  const Value& message = design->find("messages")->items().at(0);
  EXPECT_EQ(message.find("role")->as_string(), "user");
  EXPECT_EQ(message.find("content")->find("text")->as_string(), mcp::kDesignText);
  auto scripting_prompt = w.call(client, "prompts/get", parsed(R"({"name":"tessarine-scripting"})"));
  ASSERT_TRUE(scripting_prompt);
  EXPECT_EQ(scripting_prompt->find("messages")->items().at(0).find("content")->find("text")->as_string(),
            mcp::scripting_text());
  for (const char* wrong : {"Tessarine-design", "tessarine-design ", "tessarine"}) {
    auto refused = w.call(client, "prompts/get", Value::object({{"name", {}, {}, Value::string(wrong)}}));
    ASSERT_FALSE(refused) << wrong;
    EXPECT_EQ(refused.error().error.code, -32602);
    EXPECT_EQ(refused.error().error.message, "Unknown Tessarine prompt");
  }
  // Capabilities that are not declared are not there.
  for (const char* method : {"resources/list", "logging/setLevel", "completion/complete"}) {
    auto missing = w.call(client, method);
    ASSERT_FALSE(missing) << method;
    EXPECT_EQ(missing.error().text(), std::string("Mcp error: -32601: ") + method);
  }

  // edit_text changes the deck; one Undo reverts it.
  std::uint64_t block = 0;
  std::string word;
  for (const auto& b : w.editor().blocks())
    if (const auto space = b.text.find(' '); space != std::string::npos && space > 0 && block == 0) {
      block = b.id;
      word = b.text.substr(0, space);
    }
  ASSERT_NE(block, 0u);
  const Value args = parsed(R"({"name":"edit_text","arguments":{"block_id":)" + std::to_string(block) +
                            R"(,"old_text":")" + word + R"(","new_text":"Renamed"}})");
  auto edited = w.call(client, "tools/call", args);
  ASSERT_TRUE(edited) << edited.error().text();
  EXPECT_FALSE(tool_failed(edited)) << tool_text(edited);
  EXPECT_EQ(parsed(tool_text(edited)).find("outcome")->as_string(), "changed");
  auto text_of = [&] {
    for (const auto& b : w.editor().blocks())
      if (b.id == block) return b.text;
    return std::string();
  };
  EXPECT_TRUE(text_of().starts_with("Renamed")) << text_of();
  ASSERT_TRUE(w.editor().undo());
  EXPECT_TRUE(text_of().starts_with(word)) << text_of();

  // A name in no catalogue reaches the session, which refuses it.
  auto unknown = w.call(client, "tools/call", parsed(R"({"name":"no_such_tool"})"));
  EXPECT_TRUE(tool_failed(unknown));
  EXPECT_EQ(tool_text(unknown), "Unknown Tessarine tool.");
}

// A scripting session from outside, end to end: the prompt, a script
// written on an element, its test run with pictures, and one undo.
TEST(AgentMcpScripting, AnOutsideClientWritesTestsAndUndoesAScript) {
  McpWorld w(true);
  auto client = w.connect(w.server().endpoint);
  ASSERT_TRUE(client);
  auto prompt = w.call(client, "tools/call", parsed(R"({"name":"use_scripting"})"));
  ASSERT_TRUE(prompt) << prompt.error().text();
  EXPECT_EQ(tool_text(prompt), mcp::scripting_text());

  auto& studio = w.app.world().get_mut<tessarine::state::Studio>(w.document)->get();
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(w.editor().blocks());
  ASSERT_FALSE(deck.slides.empty());
  ASSERT_FALSE(deck.slides[0].elements.empty());
  const std::uint64_t element = deck.slides[0].elements.front().id;
  std::string count_up;
  for (const auto& example : tsr_agent::scripting::examples())
    if (example.key == "count-up") count_up = std::string(example.source);
  ASSERT_FALSE(count_up.empty());

  Value::Object arguments;
  const auto add = [&](std::string key, Value value) { arguments.push_back({std::move(key), {}, {}, std::move(value)}); };
  add("target", Value::string("element:" + std::to_string(element)));
  add("trigger", Value::string("build-in"));
  add("description", Value::string("Counts up to five"));
  add("source", Value::string(count_up));
  add("params", parsed(R"({"to":5})"));
  Value::Object call;
  call.push_back({"name", {}, {}, Value::string("write_script")});
  call.push_back({"arguments", {}, {}, Value::object(std::move(arguments))});
  auto written = w.call(client, "tools/call", Value::object(std::move(call)));
  ASSERT_TRUE(written) << written.error().text();
  ASSERT_FALSE(tool_failed(written)) << tool_text(written);
  const Value receipt = parsed(tool_text(written));
  ASSERT_TRUE(receipt.find("saved")->as_bool()) << tool_text(written);
  const std::string script = receipt.find("script")->as_string();
  ASSERT_EQ(tsr_model::scripts::all_attached(studio->props).size(), 1u);

  auto tested = w.call(client, "tools/call",
                       parsed(R"({"name":"test_script","arguments":{"script":")" + script + R"(","times":[0,2]}})"));
  ASSERT_TRUE(tested) << tested.error().text();
  ASSERT_FALSE(tested->find("isError")->as_bool());
  const auto& content = tested->find("content")->items();
  ASSERT_EQ(content.size(), 3u) << json_text::write(*tested);
  const Value result = parsed(content[0].find("text")->as_string());
  const auto& steps = result.find("steps")->items();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1].find("time")->as_double(), 2.0);
  EXPECT_GT(steps[1].find("operations")->as_double(), 0.0) << content[0].find("text")->as_string();
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(content[i].find("type")->as_string(), "image");
    EXPECT_EQ(content[i].find("mimeType")->as_string(), "image/png");
    EXPECT_FALSE(content[i].find("data")->as_string().empty());
  }

  ASSERT_TRUE(studio->props.undo());
  EXPECT_TRUE(tsr_model::scripts::all_attached(studio->props).empty()) << "one undo removes the script";
}

TEST(AgentMcpServer, CallsThatEndBeforeTheSessionRunsThem) {
  McpWorld w(true);
  const std::string url = w.server().endpoint;

  // The client cancels before the next frame: told so, and the deck stays.
  const Raw opened = raw(url, "POST", "", "", std::string(kInitialize));
  const std::string id = session_of(opened);
  ASSERT_EQ(id.size(), 32u) << opened.head;
  const std::string header = "Mcp-Session-Id: " + id + "\r\n";
  auto waiting = std::async(std::launch::async, [&] {
    return raw(url, "POST", "", header,
               R"({"jsonrpc":"2.0","id":"call","method":"tools/call","params":{"name":"write_slide","arguments":{"title":"T","paragraphs":["p"]}}})");
  });
  w.until_event();
  const std::size_t slides = w.editor().blocks().size();
  const Raw cancelled = raw(url, "POST", "", header,
                            R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"call"}})");
  EXPECT_EQ(cancelled.status, 202u);
  const Raw answered = waiting.get();
  EXPECT_EQ(answered.status, 200u);
  const Value result = *parsed(answered.body).find("result");
  EXPECT_TRUE(result.find("isError")->as_bool());
  EXPECT_EQ(result.find("content")->items().at(0).find("text")->as_string(), "The client cancelled the tool call.");
  w.app.update();
  EXPECT_EQ(w.editor().blocks().size(), slides) << "the session skipped the cancelled call";

  // The switch goes off while a call waits.
  auto client = w.connect(url);
  ASSERT_TRUE(client);
  auto pending = w.start(client, "tools/call", parsed(R"({"name":"read_slides"})"));
  w.until_event();
  w.switch_to(false);
  const Answer closed = pending.get();
  EXPECT_TRUE(tool_failed(closed));
  EXPECT_EQ(tool_text(closed), "The Tessarine MCP server closed.");
  EXPECT_FALSE(w.server().listener);
  EXPECT_EQ(w.server().endpoint, "");
}

TEST(AgentMcpServer, EveryStartHasItsOwnAddressAndRefusesStrangers) {
  McpWorld w(false);
  EXPECT_FALSE(w.server().listener) << "off: nothing listens";
  EXPECT_EQ(w.server().endpoint, "");
  w.switch_to(true);
  const std::string first = w.server().endpoint;
  w.switch_to(false);
  w.switch_to(true);
  const std::string second = w.server().endpoint;
  ASSERT_TRUE(w.server().listener);
  EXPECT_NE(first.substr(first.find("/mcp/")), second.substr(second.find("/mcp/")));
  EXPECT_EQ(raw(first, "POST", "", "", std::string(kInitialize)).status, 0u) << "the old endpoint is gone";
  EXPECT_EQ(raw(second, "POST", "", "", std::string(kInitialize)).status, 200u);

  struct Case {
    const char* name;
    std::string target, headers;
    unsigned status;
    std::string_view body;
  };
  const std::string path = second.substr(second.find("/mcp/"));
  const std::vector<Case> cases{
      {"another uuid", "/mcp/0123456789abcdef0123456789abcdef", "", 404, "Not Found"},
      {"no uuid", "/mcp/", "", 404, "Not Found"},
      {"a longer path", path + "/x", "", 404, "Not Found"},
      {"a web page's request", path, "Origin: http://127.0.0.1\r\n", 403, "Forbidden: Origin header is not allowed"},
      {"a foreign host", path, "Host: evil.example\r\n", 403, "Forbidden: Host header is not allowed"},
  };
  for (const Case& c : cases) {
    const Raw got = raw(second, "POST", c.target, c.headers, std::string(kInitialize));
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.body, c.body) << c.name;
  }
}

TEST(AgentMcpServer, TextsThatCouldHoldTheEndpointHideItsPath) {
  struct Case {
    std::string_view text, shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:4000/mcp/0123456789abcdef0123456789abcdef", "http://127.0.0.1:4000/mcp/…"},
      {"Transport send error: x /mcp/ab and /mcp/cd!", "Transport send error: x /mcp/… and /mcp/…!"},
      {"no endpoint here", "no endpoint here"},
      {"a bare /mcp/ path", "a bare /mcp/ path"},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::redacted(c.text), c.shown) << c.text;
}

TEST(AgentMcpSettings, TheStatusLineAndCopyButtonFollowTheServer) {
  McpWorld w(false);
  const ecs::Entity page = w.app.world().spawn(ui::Node{});
  (void)mcp::mount_settings(w.app.world(), page, "ai.default.mcp-enabled");
  w.app.update();
  ecs::Entity status{}, copy{};
  for (const ecs::Entity e : w.app.world().storage_if<mcp::Endpoint>()->entities) {
    if (w.app.world().get<ui::Text>(e)) status = e;
    if (w.app.world().get<tsr_design::tokens::Disabled>(e)) copy = e;
  }
  ASSERT_TRUE(w.app.world().is_alive(status));
  ASSERT_TRUE(w.app.world().is_alive(copy));
  auto shown = [&] { return w.app.world().get<ui::Text>(status)->text; };
  auto disabled = [&] { return w.app.world().get<tsr_design::tokens::Disabled>(copy)->value; };
  EXPECT_EQ(shown(), "") << "off";
  EXPECT_TRUE(disabled());

  w.switch_to(true);
  w.app.update();
  EXPECT_EQ(shown(), w.server().endpoint) << "on: the URL";
  EXPECT_TRUE(shown().starts_with("http://127.0.0.1:"));
  EXPECT_FALSE(disabled());
  // Without a system clipboard nothing is copied and the URL stays.
  w.app.world().write_message(mcp::CopyEndpoint{});
  w.app.update();
  EXPECT_EQ(shown(), w.server().endpoint);

  // A start that failed shows its error, with the button off.
  {
    mcp::Server& server = w.app.world().resource_mut<mcp::Server>()->get();
    server.listener.reset();
    server.endpoint = "Could not start the MCP listener: Address already in use";
  }
  w.app.update();
  EXPECT_EQ(shown(), "Could not start the MCP listener: Address already in use");
  EXPECT_TRUE(disabled());
}

// The program in bridge mode as an agent starts it: the endpoint only in
// its environment, our stdio client on its pipes.
struct Bridge {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;

  explicit Bridge(const std::string& endpoint) {
    int to[2], from[2], errs[2];
    EXPECT_EQ(::pipe2(to, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(errs, O_CLOEXEC), 0);
    // Everything the child needs is made before the fork: the test has
    // threads, so the child may only call what is safe after one.
    std::string variable = "TESSARINE_MCP_ENDPOINT=" + endpoint;
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (!std::string_view(*e).starts_with("TESSARINE_MCP_ENDPOINT=")) env.push_back(*e);
    env.push_back(variable.data());
    env.push_back(nullptr);
    const char* exe = TSR_TESSARINE_EXE;
    char flag[] = "--tessarine-mcp-stdio";
    char* argv[] = {const_cast<char*>(exe), flag, nullptr};
    pid = ::fork();
    if (pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      ::dup2(errs[1], 2);
      ::execve(exe, argv, env.data());
      ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    ::close(errs[1]);
    in = to[1];
    out = from[0];
    err = errs[0];
  }
  ~Bridge() {
    for (int fd : {in, out, err})
      if (fd >= 0) ::close(fd);
    if (pid > 0) (void)finish();
  }
  std::string command_line() const {
    std::ifstream f("/proc/" + std::to_string(pid) + "/cmdline");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  void close_input() {
    ::close(in);
    in = -1;
  }
  // The exit code and standard error, once the process ends.
  std::pair<int, std::string> finish() {
    if (in >= 0) close_input();
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    (void)::waitpid(pid, &status, 0);
    pid = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
  }
  std::string rest_of_output() {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
};

TEST(AgentMcpBridge, RelaysAnAgentOnItsStandardStreamsToTheEndpoint) {
  McpWorld w(true);
  const std::string url = w.server().endpoint;
  Bridge bridge(url);
  auto promise = std::make_shared<std::promise<std::shared_ptr<::mcp::Client>>>();
  auto future = promise->get_future();
  auto transport = ::mcp::stdio::transport(bridge.in, bridge.out);
  w.rt->spawn([transport, promise]() -> net::Task {
    auto client = co_await ::mcp::Client::connect(transport);
    promise->set_value(client ? *client : nullptr);
  });
  auto client = future.get();
  ASSERT_TRUE(client);
  EXPECT_EQ(bridge.command_line().find("/mcp/"), std::string::npos) << "the endpoint stays off the command line";

  // Answered by the bridge itself, with the endpoint's identity.
  const Value& server = client->server();
  EXPECT_EQ(json_text::write(*server.find("serverInfo")), R"({"name":"tessarine","version":"0.1.0"})");
  EXPECT_EQ(json_text::write(*server.find("capabilities")), R"({"prompts":{},"tools":{}})");
  EXPECT_EQ(server.find("instructions")->as_string(), mcp::kDesignText);

  // Relayed: a tool call on the deck, the lists.
  auto slides = w.call(client, "tools/call", parsed(R"({"name":"read_slides"})"));
  ASSERT_TRUE(slides) << slides.error().text();
  EXPECT_FALSE(tool_failed(slides)) << tool_text(slides);
  EXPECT_TRUE(parsed(tool_text(slides)).is_object());
  auto tools = w.call(client, "tools/list");
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->find("tools")->items().size(), 23u);

  struct Case {
    const char* method;
    std::string params;
    std::int64_t code;
    std::string message;
  };
  const std::vector<Case> refused{
      {"resources/list", "{}", -32601, "resources/list"},
      {"resources/read", R"({"uri":"x"})", -32601, "resources/read"},
      {"prompts/get", R"({"name":"nope"})", -32603, "Mcp error: -32602: Unknown Tessarine prompt"},
  };
  for (const Case& c : refused) {
    auto got = w.call(client, c.method, parsed(c.params));
    ASSERT_FALSE(got) << c.method;
    EXPECT_EQ(got.error().error.code, c.code) << c.method;
    EXPECT_EQ(got.error().error.message, c.message) << c.method;
    EXPECT_FALSE(got.error().error.data) << c.method;
  }

  // The listener stops: relays fail, the bridge goes on until its input ends.
  w.switch_to(false);
  auto gone = w.call(client, "tools/list");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().error.code, -32603);
  EXPECT_TRUE(gone.error().error.message.starts_with("Transport")) << gone.error().error.message;
  EXPECT_TRUE(w.call(client, "ping")) << "answered by the bridge";
  const auto [code, errors] = bridge.finish();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "");
}

TEST(AgentMcpBridge, InputEndingBeforeTheHandshakeEndsWithCode2) {
  McpWorld w(true);
  Bridge bridge(w.server().endpoint);
  bridge.close_input();
  const auto [code, errors] = bridge.finish();
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(errors.empty());
  EXPECT_EQ(errors.find("/mcp/"), std::string::npos) << errors;
  EXPECT_EQ(bridge.rest_of_output(), "");
}

}  // namespace

namespace {

// The design tools from outside: a slide background found by inspection,
// then set with its revision. The edit's answer is the call's result.
Answer restyle(McpWorld& w, const std::shared_ptr<::mcp::Client>& client, std::uint64_t slide, std::string_view colour) {
  const std::string target = "slide:" + std::to_string(slide);
  auto inspected = w.call(client, "tools/call",
                          parsed(R"({"name":"inspect_design","arguments":{"target":")" + target +
                                 R"(","query":"background","page":0}})"));
  if (!inspected || tool_failed(inspected)) {
    ADD_FAILURE() << "inspect_design: " << tool_text(inspected);
    return inspected;
  }
  const Value answer = parsed(tool_text(inspected));
  const auto& controls = answer.find("controls")->items();
  EXPECT_TRUE(std::ranges::any_of(controls, [](const Value& c) { return c.find("id")->as_string() == "sl.background"; }))
      << tool_text(inspected);
  return w.call(client, "tools/call",
                parsed(R"({"name":"edit_design","arguments":{"target":")" + target + R"(","revision":")" +
                       answer.find("revision")->as_string() + R"(","edits":[{"control":"sl.background","value":")" +
                       std::string(colour) + R"("}]}})"));
}

std::string slide_background(McpWorld& w, std::uint64_t slide) {
  auto& studio = w.app.world().get_mut<tessarine::state::Studio>(w.document)->get();
  const auto value = studio->props.get(tsr_model::props::Target::slide(slide), "background");
  return value && value->as_str() ? std::string(*value->as_str()) : std::string();
}

std::uint64_t first_slide(McpWorld& w) {
  auto& studio = w.app.world().get_mut<tessarine::state::Studio>(w.document)->get();
  studio.rederive(w.editor());
  return studio->deck.slides.at(0).key;
}

}  // namespace

TEST(AgentMcpServer, AnOutsideClientRestylesASlideBackground) {
  McpWorld w(true);
  ASSERT_TRUE(w.server().listener);
  auto client = w.connect(w.server().endpoint);
  ASSERT_TRUE(client);
  const std::uint64_t slide = first_slide(w);
  auto edited = restyle(w, client, slide, "#D02040");
  ASSERT_TRUE(edited) << edited.error().text();
  ASSERT_FALSE(tool_failed(edited)) << tool_text(edited);
  EXPECT_EQ(parsed(tool_text(edited)).find("outcome")->as_string(), "changed");
  EXPECT_EQ(slide_background(w, slide), "#D02040");
  ASSERT_TRUE(w.app.world().get_mut<tessarine::state::Studio>(w.document)->get()->props.undo());
  EXPECT_NE(slide_background(w, slide), "#D02040");
}

namespace {

// The first text and the first picture of a call's answer.
struct Seen {
  std::string text;
  std::optional<deck_comp::ImageData> picture;
};
Seen seen(const Answer& answer) {
  Seen out;
  if (!answer) return out;
  for (const Value& c : answer->find("content")->items()) {
    const std::string type = c.find("type")->as_string();
    if (type == "text" && out.text.empty()) out.text = c.find("text")->as_string();
    if (type != "image" || out.picture) continue;
    EXPECT_EQ(c.find("mimeType")->as_string(), "image/png");
    auto bytes = common::base64_decode(c.find("data")->as_string());
    if (!bytes) continue;
    auto decoded = deck_runtime::assets::decode_image(deck_model::AssetId{}, *bytes);
    if (decoded) out.picture = std::move(*decoded);
  }
  return out;
}

// The picture's pixel at its centre, as RGB.
std::array<int, 3> centre(const deck_comp::ImageData& picture) {
  const std::size_t at = (static_cast<std::size_t>(picture.height / 2) * picture.width + picture.width / 2) * 4;
  const auto& bytes = *picture.bytes;
  return {bytes.at(at), bytes.at(at + 1), bytes.at(at + 2)};
}
bool near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance) {
  for (std::size_t i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance) return false;
  return true;
}
// "r,g,b", for messages.
std::string rgb(const std::array<int, 3>& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

}  // namespace

// The same edit with the program's renderer: the changed slide's picture
// comes with the answer, and after one Undo a render shows the old colour.
TEST(AgentMcpDesign, ARestyledBackgroundShowsInTheRenderUntilUndone) {
  McpWorld w(true);
  w.app.world().insert_resource(tessarine::engine::Engine{});
  w.app.world().init_resource<tessarine::engine::SlideImages>();
  auto client = w.connect(w.server().endpoint);
  ASSERT_TRUE(client);
  const std::uint64_t slide = first_slide(w);
  const auto render = [&] {
    return seen(w.call(client, "tools/call",
                       parsed(R"({"name":"render_slide","arguments":{"slide_id":)" + std::to_string(slide) + "}}")));
  };
  const Seen before = render();
  ASSERT_TRUE(before.picture) << before.text;
  const std::array<int, 3> old = centre(*before.picture);
  const std::array<int, 3> red{0xD0, 0x20, 0x40};
  ASSERT_FALSE(near(old, red, 60)) << "the demo background " << rgb(old) << " is far from the new colour";

  const Seen edited = seen(restyle(w, client, slide, "#D02040"));
  const auto receipt = json_text::parse(edited.text);
  ASSERT_TRUE(receipt && receipt->find("outcome")) << edited.text;
  EXPECT_EQ(receipt->find("outcome")->as_string(), "changed") << edited.text;
  ASSERT_TRUE(edited.picture) << "the changed slide is rendered with the answer: " << edited.text;
  EXPECT_EQ(edited.picture->width, 960u);
  EXPECT_TRUE(near(centre(*edited.picture), red, 2)) << rgb(centre(*edited.picture));

  ASSERT_TRUE(w.app.world().get_mut<tessarine::state::Studio>(w.document)->get()->props.undo());
  const Seen after = render();
  ASSERT_TRUE(after.picture) << after.text;
  EXPECT_TRUE(near(centre(*after.picture), old, 2)) << rgb(centre(*after.picture)) << " against " << rgb(old);
}
