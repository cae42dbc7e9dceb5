// The client side of MCP: the initialize handshake, requests matched to
// their answers, and a cancellation sent for a request its caller gave up
// on. Two transports: streamable HTTP (one POST per message) and a pair of
// standard-stream pipes (one line per message).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "json_text/value.hpp"
#include "mcp/jsonrpc.hpp"
#include "net/task.hpp"
#include "net/wait.hpp"

namespace mcp {

struct ClientError {
  enum class Kind : std::uint8_t { Mcp, TransportSend, TransportClosed, UnexpectedResponse, Timeout, Cancelled };
  Kind kind = Kind::TransportClosed;
  jsonrpc::Error error;  // with Mcp
  std::string detail;    // the send failure, or the cancellation's reason
  std::chrono::milliseconds timeout{0};

  // "Mcp error: -32602: text", "Transport send error: ...", "Transport
  // closed", "Unexpected response type", "request timeout after PT10S",
  // "task cancelled for reason ...".
  std::string text() const;
};

// Moves one message to the server: the response of a request, none for a
// notification.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual net::Awaitable<std::expected<std::optional<json_text::Value>, ClientError>> exchange(
      json_text::Value message, const json_text::Value* id) = 0;
  // Ends the connection (an HTTP session is deleted).
  virtual net::Awaitable<void> close() = 0;
};

struct ClientInfo {
  std::string name = "mcp-client";
  std::string version = "0.1.0";
};

class Client {
 public:
  // Performs the handshake over the transport; the failure's text.
  static net::Awaitable<std::expected<std::shared_ptr<Client>, std::string>> connect(
      std::shared_ptr<ClientTransport> transport, ClientInfo info);
  // The same with the default client information. (An overload: g++ 12
  // destroys a coroutine's default arguments twice.)
  static net::Awaitable<std::expected<std::shared_ptr<Client>, std::string>> connect(
      std::shared_ptr<ClientTransport> transport);

  // The server's "initialize" result.
  const json_text::Value& server() const { return server_; }

  // Sends a request and waits for its answer, or for `cancel`: then the
  // server is told with "notifications/cancelled" and the reason.
  net::Awaitable<std::expected<json_text::Value, ClientError>> request(std::string method, json_text::Value params,
                                                                       net::Notify* cancel = nullptr);
  net::Awaitable<std::expected<void, ClientError>> notify(std::string method, json_text::Value params);
  net::Awaitable<void> close();

  inline static constexpr std::string_view kAbandoned = "request abandoned by the caller";

 private:
  explicit Client(std::shared_ptr<ClientTransport> transport) : transport_(std::move(transport)) {}
  std::shared_ptr<ClientTransport> transport_;
  json_text::Value server_;
  std::shared_ptr<std::int64_t> next_id_ = std::make_shared<std::int64_t>(0);
};

// Streamable HTTP to `url` (the full endpoint, path included); adds no
// header of its own beyond the transport's.
std::expected<std::shared_ptr<ClientTransport>, std::string> http_transport(std::string url);

}  // namespace mcp
