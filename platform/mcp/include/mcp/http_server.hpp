// The streamable HTTP transport, server side: one path on an already bound
// loopback socket; POST carries one JSON-RPC message and is answered with
// one JSON body (202 for a notification), DELETE ends a session; sessions
// are named by the "Mcp-Session-Id" header and live in memory. Requests
// with a foreign "Host", or any "Origin" not allowed, get 403; bodies over
// the limit get 413; every other path gets 404. Cancelling the token stops
// taking connections, lets each open one finish its exchange, and ends.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcp/server.hpp"
#include "mcp/token.hpp"
#include "net/task.hpp"

namespace mcp::http {

inline constexpr std::size_t kBodyLimit = std::size_t{16} << 20;

struct ServerOptions {
  std::string path;  // served exactly
  std::vector<std::string> allowed_hosts{"localhost", "127.0.0.1", "::1"};
  bool validate_origin = true;
  std::vector<std::string> allowed_origins;  // "scheme://host[:port]"
  std::size_t body_limit = kBodyLimit;
  CancellationToken token;
  // A handler for every new session.
  std::function<std::shared_ptr<Handler>()> factory;
};

// Serves on `listening_fd` (bound, listening, non-blocking; adopted and
// closed here) until the token is cancelled, then cancels it itself when
// serving ends for any other reason.
net::Task serve(int listening_fd, ServerOptions options);

// The refusal text of a request's Host and Origin headers, or none when
// they pass.
std::optional<std::string> check_host(std::string_view host, const ServerOptions& options);
std::optional<std::string> check_origin(std::string_view origin, const ServerOptions& options);

}  // namespace mcp::http
