// A small agent that speaks the Agent Client Protocol on its standard
// streams, for the client's tests. Its arguments choose how it behaves:
//
//   --log FILE             append every line received to FILE (first a line
//                          {"pid": ..., "cwd": ...})
//   --protocol N           the protocol version of the initialize reply
//   --http, --images       advertise MCP over HTTP, image prompts
//   --exit-first CODE      exit with CODE at once (a child of ours keeps
//                          the output open until our input closes)
//   --silent               read everything, answer nothing
//   --garbage              write a line that is not JSON before answering
//   --long-line            answer initialize with 17 MiB and no line feed
//   --no-session           never answer session/new
//   --session-error CODE   answer session/new with that error code
//   --session-json JSON    members added to the session/new reply
//   --text T               a message chunk while prompting (repeatable)
//   --chunk-sizes A,B,...  message chunks of these many bytes ('a', 'b', ...)
//   --thought T            a thought chunk while prompting
//   --tool-call T          a tool call with that title while prompting
//   --other-session T      a message chunk of another session
//   --permission JSON      a permission request with these params (its
//                          sessionId added) while prompting; waits for it
//   --fs-request           a file read request while prompting; waits for it
//   --exit-mid-turn        exit with 7 when the prompt comes
//   --exit-after-init      exit with 4 right after answering initialize
//   --no-config-reply      never answer set_config_option or set_model
//   --stop-reason R        the prompt's stop reason (end_turn)
//   --mcp-call JSON        at session/new, start the stdio MCP server entry
//                          (its command, args and env) and initialize it;
//                          while prompting, after the permission request (if
//                          any, and only when it was allowed), send tools/call
//                          with these params and log the answer as
//                          {"mcp": ...} (its pid first, as {"mcp_pid": ...})
//   --mcp-program PATH     start PATH in place of the entry's command
//   --final-text T         a message chunk after those, before the stop reason
//   --choices              advertise two models and three reasoning efforts
//                          in session/new
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

struct Behaviour {
  std::string log;
  int protocol = 1;
  bool http = false;
  bool images = false;
  bool silent = false;
  bool garbage = false;
  bool long_line = false;
  bool no_session = false;
  int session_error = 0;
  json session_extra = json::object();
  std::vector<std::string> texts;
  std::vector<std::size_t> chunk_sizes;
  std::string thought;
  std::string tool_call;
  std::string other_session;
  json permission;
  bool fs_request = false;
  bool exit_mid_turn = false;
  bool exit_after_init = false;
  bool no_config_reply = false;
  std::string stop_reason = "end_turn";
  json mcp_call;
  std::string mcp_program;
  std::string final_text;
};

// The MCP server the client named, on pipes of ours.
struct McpServer {
  pid_t pid = -1;
  FILE* in = nullptr;   // its standard input
  FILE* out = nullptr;  // its standard output
};
McpServer mcp;

Behaviour behaviour;
json config_options = json::array();

void log_line(const std::string& line) {
  if (behaviour.log.empty()) return;
  std::ofstream out(behaviour.log, std::ios::app);
  out << line << '\n';
}

void send(const json& message) {
  std::cout << message.dump() << '\n';
  std::cout.flush();
}

void notify_update(const json& update) {
  send({{"jsonrpc", "2.0"}, {"method", "session/update"}, {"params", {{"sessionId", "s-1"}, {"update", update}}}});
}

void message_chunk(const std::string& text, const std::string& session = "s-1") {
  send({{"jsonrpc", "2.0"},
        {"method", "session/update"},
        {"params",
         {{"sessionId", session},
          {"update", {{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", text}}}}}}}});
}

bool read_message(json& out) {
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  log_line(line);
  out = json::parse(line, nullptr, false);
  return true;
}

// Sends a request of ours and reads until its answer comes.
bool ask(int id, const std::string& method, const json& params, json* answer = nullptr) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  json message;
  while (read_message(message)) {
    if (message.is_object() && message.contains("id") && message["id"] == id && !message.contains("method")) {
      if (answer) *answer = message;
      return true;
    }
  }
  return false;
}

// One line to the MCP server, then its lines until the answer to `id`
// (none for a notification).
json mcp_exchange(const json& message, int id) {
  const std::string line = message.dump() + "\n";
  std::fputs(line.c_str(), mcp.in);
  std::fflush(mcp.in);
  if (id == 0) return json();
  char* got = nullptr;
  std::size_t size = 0;
  json reply;
  while (::getline(&got, &size, mcp.out) > 0) {
    reply = json::parse(got, nullptr, false);
    if (reply.is_object() && reply.value("id", json()) == id) break;
  }
  std::free(got);
  return reply;
}

// Starts the stdio entry of session/new's "mcpServers" and initializes it.
void start_mcp(const json& servers) {
  if (!servers.is_array()) return;
  for (const json& server : servers) {
    if (!server.contains("command")) continue;
    std::vector<std::string> args{behaviour.mcp_program.empty() ? server["command"].get<std::string>()
                                                                : behaviour.mcp_program};
    for (const json& a : server.value("args", json::array())) args.push_back(a.get<std::string>());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const json& v : server.value("env", json::array()))
      env.push_back(v["name"].get<std::string>() + "=" + v["value"].get<std::string>());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) return;
    // A server that died must not take us with it.
    std::signal(SIGPIPE, SIG_IGN);
    mcp.pid = ::fork();
    if (mcp.pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      ::close(to[1]);
      ::close(from[0]);
      ::execve(argv[0], argv.data(), envp.data());
      std::_Exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    log_line(json{{"mcp_pid", mcp.pid}}.dump());
    mcp.in = ::fdopen(to[1], "w");
    mcp.out = ::fdopen(from[0], "r");
    (void)mcp_exchange({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"},
                        {"params", {{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()},
                                    {"clientInfo", {{"name", "acp-test-agent"}, {"version", "1"}}}}}},
                       1);
    (void)mcp_exchange({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, 0);
    return;
  }
}

void call_mcp() {
  if (mcp.pid < 0) {
    log_line(json{{"mcp", "no stdio MCP server"}}.dump());
    return;
  }
  const json reply = mcp_exchange({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"}, {"params", behaviour.mcp_call}}, 2);
  log_line(json{{"mcp", reply}}.dump());
}

// Whether the answer selected an option of an allow kind.
bool allowed(const json& params, const json& answer) {
  const json outcome = answer.value("result", json::object()).value("outcome", json::object());
  if (outcome.value("outcome", "") != "selected") return false;
  for (const json& option : params.value("options", json::array()))
    if (option.value("optionId", "") == outcome.value("optionId", "") &&
        option.value("kind", "").starts_with("allow"))
      return true;
  return false;
}

void answer(const json& id, const json& result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}); }

void refuse(const json& id, int code, const std::string& message) {
  send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void prompt(const json& id) {
  if (behaviour.exit_mid_turn) std::_Exit(7);
  for (const auto& t : behaviour.texts) message_chunk(t);
  char fill = 'a';
  for (std::size_t size : behaviour.chunk_sizes) message_chunk(std::string(size, fill++));
  if (!behaviour.thought.empty())
    notify_update({{"sessionUpdate", "agent_thought_chunk"}, {"content", {{"type", "text"}, {"text", behaviour.thought}}}});
  if (!behaviour.tool_call.empty())
    notify_update({{"sessionUpdate", "tool_call"}, {"toolCallId", "t-1"}, {"title", behaviour.tool_call}});
  if (!behaviour.other_session.empty()) message_chunk(behaviour.other_session, "s-other");
  bool may_call = true;
  if (!behaviour.permission.is_null()) {
    json params = behaviour.permission;
    params["sessionId"] = "s-1";
    json answer;
    if (!ask(900, "session/request_permission", params, &answer)) return;
    may_call = allowed(params, answer);
  }
  if (!behaviour.mcp_call.is_null() && may_call) call_mcp();
  if (!behaviour.final_text.empty()) message_chunk(behaviour.final_text);
  if (behaviour.fs_request && !ask(901, "fs/read_text_file", {{"sessionId", "s-1"}, {"path", "/etc/hostname"}}))
    return;
  answer(id, {{"stopReason", behaviour.stop_reason}});
}

void serve() {
  json message;
  while (read_message(message)) {
    if (behaviour.silent || !message.is_object() || !message.contains("method")) continue;
    const std::string method = message["method"].get<std::string>();
    const json id = message.value("id", json());
    const json params = message.value("params", json::object());
    if (method == "initialize") {
      if (behaviour.long_line) {
        const std::string block(1024 * 1024, 'x');
        for (int i = 0; i < 17; ++i) std::cout << block;
        std::cout.flush();
        continue;
      }
      if (behaviour.garbage) {
        std::cout << "this is not a JSON-RPC message\n";
        std::cout.flush();
      }
      answer(id, {{"protocolVersion", behaviour.protocol},
                  {"agentCapabilities",
                   {{"loadSession", false},
                    {"mcpCapabilities", {{"http", behaviour.http}, {"sse", false}}},
                    {"promptCapabilities", {{"image", behaviour.images}, {"audio", false}}}}},
                  {"authMethods", json::array()}});
      if (behaviour.exit_after_init) std::_Exit(4);
    } else if (method == "session/new") {
      if (behaviour.no_session) continue;
      if (behaviour.session_error != 0) {
        refuse(id, behaviour.session_error, "Authentication required");
        continue;
      }
      json result = behaviour.session_extra;
      result["sessionId"] = "s-1";
      if (result.contains("configOptions")) config_options = result["configOptions"];
      if (!behaviour.mcp_call.is_null()) start_mcp(params.value("mcpServers", json::array()));
      answer(id, result);
    } else if (behaviour.no_config_reply && method.starts_with("session/set_")) {
      continue;
    } else if (method == "session/set_config_option") {
      for (auto& option : config_options)
        if (option["id"] == params["configId"]) option["currentValue"] = params["value"];
      answer(id, {{"configOptions", config_options}});
    } else if (method == "session/set_model") {
      answer(id, json::object());
    } else if (method == "session/prompt") {
      prompt(id);
    } else if (!id.is_null()) {
      refuse(id, -32601, "Method not found");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int exit_first = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--log") behaviour.log = next();
    else if (arg == "--protocol") behaviour.protocol = std::atoi(next().c_str());
    else if (arg == "--http") behaviour.http = true;
    else if (arg == "--images") behaviour.images = true;
    else if (arg == "--exit-first") exit_first = std::atoi(next().c_str());
    else if (arg == "--silent") behaviour.silent = true;
    else if (arg == "--garbage") behaviour.garbage = true;
    else if (arg == "--long-line") behaviour.long_line = true;
    else if (arg == "--no-session") behaviour.no_session = true;
    else if (arg == "--session-error") behaviour.session_error = std::atoi(next().c_str());
    else if (arg == "--session-json") behaviour.session_extra = json::parse(next());
    else if (arg == "--text") behaviour.texts.push_back(next());
    else if (arg == "--chunk-sizes") {
      std::stringstream list(next());
      for (std::string size; std::getline(list, size, ',');) behaviour.chunk_sizes.push_back(std::stoul(size));
    } else if (arg == "--thought") behaviour.thought = next();
    else if (arg == "--tool-call") behaviour.tool_call = next();
    else if (arg == "--other-session") behaviour.other_session = next();
    else if (arg == "--permission") behaviour.permission = json::parse(next());
    else if (arg == "--fs-request") behaviour.fs_request = true;
    else if (arg == "--exit-mid-turn") behaviour.exit_mid_turn = true;
    else if (arg == "--exit-after-init") behaviour.exit_after_init = true;
    else if (arg == "--no-config-reply") behaviour.no_config_reply = true;
    else if (arg == "--stop-reason") behaviour.stop_reason = next();
    else if (arg == "--mcp-call") behaviour.mcp_call = json::parse(next());
    else if (arg == "--mcp-program") behaviour.mcp_program = next();
    else if (arg == "--final-text") behaviour.final_text = next();
    else if (arg == "--choices") {
      behaviour.session_extra["models"] = {
          {"currentModelId", "swift"},
          {"availableModels", {{{"modelId", "swift"}, {"name", "Swift"}}, {{"modelId", "deep"}, {"name", "Deep"}}}}};
      behaviour.session_extra["configOptions"] = {
          {{"id", "effort"},
           {"name", "Reasoning effort"},
           {"category", "thought_level"},
           {"type", "select"},
           {"currentValue", "medium"},
           {"options", {{{"value", "low"}, {"name", "Low"}}, {{"value", "medium"}, {"name", "Medium"}},
                        {{"value", "high"}, {"name", "High"}}}}}};
    }
  }
  if (!behaviour.log.empty()) {
    char cwd[4096] = {};
    const char* got = ::getcwd(cwd, sizeof cwd);
    log_line(json{{"pid", ::getpid()}, {"cwd", got ? got : ""}}.dump());
  }
  if (exit_first >= 0) {
    if (::fork() == 0) {
      // Holds our output open until the client closes our input.
      char c;
      while (::read(0, &c, 1) > 0) {
      }
      std::_Exit(0);
    }
    std::_Exit(exit_first);
  }
  serve();
  if (mcp.pid > 0) {
    // Our end of its input ends the server.
    std::fclose(mcp.in);
    ::waitpid(mcp.pid, nullptr, 0);
  }
  return 0;
}
