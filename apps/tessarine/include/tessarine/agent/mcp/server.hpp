// The local MCP server: a listener on 127.0.0.1 at a path nobody can guess,
// whose sessions hand tool calls to the agent session; the `Server`
// resource with the endpoint of the settings; the stdio bridge that relays
// an agent's standard streams to an endpoint. Request handlers never touch
// the world: calls travel as `Invocation`s inside session events.
#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/server.hpp"
#include "mcp/token.hpp"
#include "tessarine/agent/mcp/redact.hpp"
#include "tessarine/agent/session.hpp"

namespace mcp {
class Client;
struct ClientError;
}  // namespace mcp

namespace tessarine::agent::mcp {

// One running endpoint. Dropping it stops the server and every call that
// waits on it.
class Listener {
 public:
  // Binds 127.0.0.1 at a port the system picks and serves there on the
  // shared network runtime; tool calls go to `dispatch`, marked with the
  // turn that owns the listener (none for the endpoint of the settings).
  static std::expected<Listener, std::string> start(session::Dispatch dispatch,
                                                    std::optional<common::Uuid> turn);
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  ~Listener();

  const std::string& url() const { return url_; }
  const ::mcp::CancellationToken& token() const { return token_; }

 private:
  Listener(std::string url, ::mcp::CancellationToken token) : url_(std::move(url)), token_(std::move(token)) {}
  void stop();
  std::string url_;
  ::mcp::CancellationToken token_;
  bool live_ = true;
};

// The endpoint of the settings.
struct Server {
  static constexpr const char* ecs_type_name = "tessarine::agent::mcp::Server";
  // The URL while running, the start error after a failed start, else empty.
  std::string endpoint;
  std::optional<Listener> listener;
  // The `mcp_enabled` value last applied.
  bool enabled = false;
};

// What the endpoint and the bridge announce at "initialize".
::mcp::ServerInfo server_info();

// The request handler of one MCP session on a listener.
class Harness final : public ::mcp::Handler {
 public:
  Harness(session::Dispatch dispatch, ::mcp::CancellationToken token, std::optional<common::Uuid> turn)
      : dispatch_(std::move(dispatch)), token_(std::move(token)), turn_(turn) {}
  ::mcp::ServerInfo info() const override { return server_info(); }
  net::Awaitable<::mcp::Outcome> request(std::string method, json_text::Value params,
                                         ::mcp::RequestContext context) override;

 private:
  net::Awaitable<::mcp::Outcome> call_tool(const json_text::Value& params, ::mcp::RequestContext context);
  session::Dispatch dispatch_;
  ::mcp::CancellationToken token_;
  std::optional<common::Uuid> turn_;
};

inline constexpr std::string_view kStopped = "Tessarine stopped the tool call.";
inline constexpr std::string_view kClientCancelled = "The client cancelled the tool call.";
inline constexpr std::string_view kServerClosed = "The Tessarine MCP server closed.";
inline constexpr std::string_view kUnknownPrompt = "Unknown Tessarine prompt";

// The MCP form of a tool result: {"content": [...], "isError": bool}.
json_text::Value result_json(const ToolResult& result);

// The bridge side: the handler that answers an agent on the standard
// streams by relaying to the endpoint's connection.
class StdioBridge final : public ::mcp::Handler {
 public:
  explicit StdioBridge(std::shared_ptr<::mcp::Client> endpoint) : endpoint_(std::move(endpoint)) {}
  ::mcp::ServerInfo info() const override { return server_info(); }
  net::Awaitable<::mcp::Outcome> request(std::string method, json_text::Value params,
                                         ::mcp::RequestContext context) override;

 private:
  std::shared_ptr<::mcp::Client> endpoint_;
};

// Every relay failure alike: -32603 with the client's text of it.
::mcp::jsonrpc::Error relay_error(const ::mcp::ClientError& error);

inline constexpr std::string_view kInvalidEndpoint = "Invalid Tessarine MCP endpoint";
inline constexpr std::string_view kNotLocal = "An ACP bridge requires a local Tessarine MCP endpoint.";
// Only http://127.0.0.1 endpoints pass; the failure's sentence otherwise.
std::optional<std::string> check_endpoint(std::string_view endpoint);
// Serves MCP on standard input and output, relayed to `endpoint`, until
// input ends; the failure's text otherwise. Blocks the calling thread.
std::expected<void, std::string> stdio_bridge(std::string_view endpoint);

// The "MCP server" section of the AI settings: heading, the switch bound
// to `field`, a note, the copy button and the status line (both marked
// `Endpoint`). Returns the section's node.
struct Endpoint {
  static constexpr const char* ecs_type_name = "tessarine::agent::mcp::Endpoint";
};
// The copy button's message.
struct CopyEndpoint {
  friend bool operator==(const CopyEndpoint&, const CopyEndpoint&) = default;
};
std::ostream& operator<<(std::ostream& os, const CopyEndpoint&);
ecs::Entity mount_settings(ecs::World& world, ecs::Entity parent, std::string_view field);
inline constexpr std::string_view kCopied = "Streamable HTTP endpoint copied.";

// The `Server` resource, the wake on `CopyEndpoint` and the status system
// of the settings section (Shell).
void install(ecs::App& app);

}  // namespace tessarine::agent::mcp
