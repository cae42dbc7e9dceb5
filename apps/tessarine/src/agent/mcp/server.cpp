// g++ 12 pairs the coroutine frame's own operator delete with the global new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "tessarine/agent/mcp/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "mcp/http_server.hpp"
#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace tessarine::agent::mcp {

namespace {

using json_text::Member;
using json_text::Value;

// Serves tools and prompts to MCP clients over HTTP on the loopback address. Listener::start opens
// the socket, builds the URL and spawns the serving task, whose factory copies a prepared Harness.
// Harness::request answers lists and prompts on the spot, while call_tool emits an event to the
// session and waits for a ToolResult, which result_json turns into the reply. The harness, the
// server options and the Listener are built from one cancellation token, which Listener::stop
// cancels.
std::string error_text(int code) { return std::strerror(code); }

Value text_value(std::string_view s) { return Value::string(std::string(s)); }

const json_text::Value* function_of(const Value& definition) {
  if (!definition.is_object()) return nullptr;
  const Value* f = definition.find("function");
  return f != nullptr && f->is_object() ? f : nullptr;
}

// Turns the function-style tool definitions into MCP tool entries, publishing "parameters" under
// the name "inputSchema". The profile paired with each definition plays no part here.
Value tools_list() {
  Value::Array tools;
  for (const auto& [profile, definition] : definitions()) {
    const Value* f = function_of(definition);
    if (f == nullptr) continue;
    const Value* name = f->find("name");
    const Value* description = f->find("description");
    const Value* parameters = f->find("parameters");
    // An entry without a string name, a string description and an object of parameters is left
    // out, so one malformed definition does not spoil the whole list.
    if (name == nullptr || !name->is_string() || description == nullptr || !description->is_string() ||
        parameters == nullptr || !parameters->is_object())
      continue;
    tools.push_back(Value::object({Member{"name", {}, {}, *name}, Member{"description", {}, {}, *description},
                                   Member{"inputSchema", {}, {}, *parameters}}));
  }
  return Value::object({Member{"tools", {}, {}, Value::array(std::move(tools))}});
}

Value prompts_list() {
  auto prompt = [](std::string_view name, std::string_view description) {
    return Value::object({Member{"name", {}, {}, text_value(name)}, Member{"description", {}, {}, text_value(description)}});
  };
  // These two names must match the ones prompt_get compares against, or a listed prompt could not
  // be fetched.
  return Value::object({Member{"prompts", {}, {},
                               Value::array({prompt("tessarine-design", "Tessarine's design harness instructions"),
                                             prompt("tessarine-scripting",
                                                    "Tessarine's scripting harness instructions")})}});
}

::mcp::Outcome prompt_get(const Value& params) {
  const Value* name = params.is_object() ? params.find("name") : nullptr;
  // Stays unset for a missing, non-string or unknown name, and all three then end in the same
  // invalid-params error below.
  std::optional<std::string_view> text;
  if (name != nullptr && name->is_string()) {
    if (name->as_string() == "tessarine-design") text = kDesignText;
    if (name->as_string() == "tessarine-scripting") text = scripting_text();
  }
  if (!text) return std::unexpected(::mcp::jsonrpc::Error{::mcp::jsonrpc::kInvalidParams, std::string(kUnknownPrompt), std::nullopt});
  Value content = Value::object({Member{"type", {}, {}, text_value("text")}, Member{"text", {}, {}, text_value(*text)}});
  Value message = Value::object({Member{"role", {}, {}, text_value("user")}, Member{"content", {}, {}, std::move(content)}});
  return Value::object({Member{"messages", {}, {}, Value::array({std::move(message)})}});
}

}  // namespace

::mcp::ServerInfo server_info() {
  ::mcp::ServerInfo info;
  info.name = "tessarine";
  info.version = "0.1.0";
  info.capabilities.tools = true;
  info.capabilities.prompts = true;
  // The same text that prompts/get returns for "tessarine-design".
  info.instructions = std::string(kDesignText);
  return info;
}

// A failed tool call is still an ordinary result with isError set, so the client receives its text
// as content instead of a protocol error.
Value result_json(const ToolResult& result) {
  Value::Array content;
  for (const Content& c : result.content) {
    if (c.kind == Content::Kind::Text)
      content.push_back(Value::object({Member{"type", {}, {}, text_value("text")}, Member{"text", {}, {}, text_value(c.text)}}));
    else
      content.push_back(Value::object({Member{"type", {}, {}, text_value("image")}, Member{"data", {}, {}, text_value(c.text)},
                                       Member{"mimeType", {}, {}, text_value(c.mime)}}));
  }
  return Value::object({Member{"content", {}, {}, Value::array(std::move(content))},
                        Member{"isError", {}, {}, Value::boolean(result.is_error)}});
}

// Only tools/call reaches the session. The other methods are answered from this file's helpers
// without waiting.
net::Awaitable<::mcp::Outcome> Harness::request(std::string method, Value params, ::mcp::RequestContext context) {
  if (method == "tools/list") co_return tools_list();
  if (method == "prompts/list") co_return prompts_list();
  if (method == "prompts/get") co_return prompt_get(params);
  if (method == "tools/call") co_return co_await call_tool(params, std::move(context));
  co_return std::unexpected(::mcp::method_not_found(method));
}

// Waits for whichever comes first, the session's reply or a reason to give up, and turns each of
// them into a ToolResult. A call without a usable name is passed on with an empty one, so judging
// the name is left to the receiver.
net::Awaitable<::mcp::Outcome> Harness::call_tool(const Value& params, ::mcp::RequestContext context) {
  // 1. The reply channel; 2. the call as the session knows it.
  auto [reply, answer] = net::oneshot<ToolResult>();
  std::string name;
  // Used when the client leaves the arguments out or sends null. Anything else is written back to
  // JSON text, since the replayed call carries its arguments as a string.
  std::string arguments = "{}";
  if (params.is_object()) {
    if (const Value* n = params.find("name"); n != nullptr && n->is_string()) name = n->as_string();
    if (const Value* a = params.find("arguments"); a != nullptr && !a->is_null()) arguments = json_text::write(*a);
  }
  Invocation invocation{tsr_cloud_client::cloud::ToolCall::replay(common::Uuid::new_v4().to_string(), std::move(name),
                                                                  std::move(arguments)),
                        token_.flag(), std::move(reply), turn_};
  // 3, 4. To the main thread; a session that is gone drops it with its sender.
  session::Event event{session::Event::Mcp{std::move(invocation)}};
  dispatch_.emit(std::move(event));
  // 5. The first of the reply, the client's cancellation and the listener's
  // stop; no time limit.
  std::optional<ToolResult> result;
  for (;;) {
    // The reply is looked at before the stop and the cancellation, so an answer that has already
    // arrived wins over both. Each break below sets result first, which the dereference after the
    // loop relies on.
    auto got = answer.try_recv();
    if (got.status == net::Received<ToolResult>::Status::Value) {
      result = std::move(*got.value);
      break;
    }
    // A stop explains a dropped reply better than the drop itself: the
    // session drops the calls of a stopped listener unanswered.
    if (token_.is_cancelled()) {
      result = tool_error(std::string(kServerClosed));
      break;
    }
    if (context.cancelled->is_set()) {
      result = tool_error(std::string(kClientCancelled));
      break;
    }
    if (got.status == net::Received<ToolResult>::Status::Closed) {
      result = tool_error(std::string(kStopped));
      break;
    }
    (void)co_await net::wait_any(net::Clock::now() + std::chrono::hours(1), answer, *context.cancelled,
                                 token_.waitable());
  }
  // 7. Leaving drops the receiver: a session that has not started the call
  // finds it cancelled.
  answer.reset();
  co_return result_json(*result);
}

Listener::Listener(Listener&& other) noexcept
    : url_(std::move(other.url_)), token_(std::move(other.token_)), live_(other.live_) {
  // The moved-from object must give up its live flag, or its destructor would cancel the listener
  // that now belongs to this one.
  other.live_ = false;
}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    // The listener held so far is stopped before its token is overwritten, as nothing here could
    // cancel it afterwards.
    stop();
    url_ = std::move(other.url_);
    token_ = std::move(other.token_);
    live_ = other.live_;
    other.live_ = false;
  }
  return *this;
}

Listener::~Listener() { stop(); }

// May be called repeatedly: the flag drops after the first cancel, and an object that was moved
// from does nothing.
void Listener::stop() {
  if (live_) token_.cancel();
  live_ = false;
}

// Returns a running listener or a message for the user. Each failure after the socket is open
// closes it before returning; on success the descriptor goes to the serving task.
std::expected<Listener, std::string> Listener::start(session::Dispatch dispatch, std::optional<common::Uuid> turn) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected("Could not start the MCP listener: " + error_text(errno));
  // The zeroed address leaves the port at 0, which lets the kernel pick a free one. getsockname
  // reads the chosen port back into the same struct for the URL.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    // Saved first because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return std::unexpected("Could not start the MCP listener: " + error_text(e));
  }
  // The current flags are read so that O_NONBLOCK is added to them and does not replace them.
  const int flags = ::fcntl(fd, F_GETFL);
  socklen_t len = sizeof addr;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const int e = errno;
    ::close(fd);
    return std::unexpected(error_text(e));
  }
  std::string uuid = common::Uuid::new_v4().to_string();
  // Without dashes the last part of the path is one unbroken run of hex digits, which is what
  // redacted() looks for.
  std::erase(uuid, '-');
  const std::string path = "/mcp/" + uuid;
  // sin_port is in network byte order, hence ntohs before it is printed.
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + path;
  ::mcp::CancellationToken token;
  Harness harness(std::move(dispatch), token, turn);
  ::mcp::http::ServerOptions options;
  options.path = path;
  options.token = token;
  options.validate_origin = true;
  // Each call of the factory hands out a fresh copy of the harness, all with the same dispatch,
  // token and turn.
  options.factory = [harness] { return std::make_shared<Harness>(harness); };
  tsr_cloud_client::runtime::spawn([fd, options]() -> net::Task { co_await ::mcp::http::serve(fd, options); });
  return Listener(url, token);
}

// Hides the path part that follows "/mcp/" in a text: "/mcp/3f9a/x" becomes "/mcp/…/x". Where no
// hex digit follows, as in "/mcp/settings", the text stays as it is.
std::string redacted(std::string_view text) {
  std::string out(text);
  // The search goes on just behind the prefix. The replacement begins with "/mcp/" too, so
  // starting again at the same place would find it over and over.
  for (std::size_t at = out.find("/mcp/"); at != std::string::npos; at = out.find("/mcp/", at + 5)) {
    std::size_t end = at + 5;
    while (end < out.size() && std::isxdigit(static_cast<unsigned char>(out[end]))) ++end;
    if (end > at + 5) out.replace(at, end - at, "/mcp/…");
  }
  return out;
}

}  // namespace tessarine::agent::mcp
