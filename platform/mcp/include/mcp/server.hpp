// The server side of MCP, apart from any transport: the initialize
// handshake with its protocol versions, ping, request cancellation by
// "notifications/cancelled", and the hand-over of every other request to a
// `Handler`. A method the handler does not answer gets "method not found"
// with the method as its message.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json_text/value.hpp"
#include "mcp/jsonrpc.hpp"
#include "net/task.hpp"
#include "net/wait.hpp"

namespace mcp {

// Oldest first; the last is what a client asking for an unknown one gets.
inline constexpr std::string_view kProtocolVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25",
                                                         "2026-07-28"};
// The version a client asking for `requested` is answered with.
std::string_view negotiate(std::string_view requested);

struct Capabilities {
  bool tools = false;
  bool prompts = false;
  bool resources = false;
  bool logging = false;
};

struct ServerInfo {
  std::string name;
  std::string version;
  Capabilities capabilities;
  std::string instructions;  // left out when empty
};

// The "initialize" result for a protocol version.
json_text::Value initialize_result(const ServerInfo& info, std::string_view version);

// One request being served: set when the client cancels it or goes away.
struct RequestContext {
  std::shared_ptr<net::Notify> cancelled;
  std::string method;
};

using Outcome = std::expected<json_text::Value, jsonrpc::Error>;

class Handler {
 public:
  virtual ~Handler() = default;
  virtual ServerInfo info() const = 0;
  // Every request but "initialize" and "ping"; `method_not_found` for the
  // rest.
  virtual net::Awaitable<Outcome> request(std::string method, json_text::Value params, RequestContext context) = 0;
};

jsonrpc::Error method_not_found(std::string_view method);

// The state of one client connection (a stdio peer or an HTTP session).
// Safe to call from several tasks at once.
class ServerSession {
 public:
  explicit ServerSession(std::shared_ptr<Handler> handler);

  // Handles one incoming message; gives the response text to send back for
  // a request, none for a notification or a response.
  net::Awaitable<std::optional<std::string>> receive(jsonrpc::Message message);
  // The "initialize" request has been answered.
  bool initialized() const;
  // Cancels every request in flight (the peer went away).
  void cancel_all();

 private:
  std::shared_ptr<Handler> handler_;
  mutable std::mutex mutex_;
  bool initialized_ = false;
  std::map<std::string, std::shared_ptr<net::Notify>> in_flight_;
};

}  // namespace mcp
