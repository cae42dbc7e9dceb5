// The JSON-RPC 2.0 client side of an Agent Client Protocol connection over
// an agent's standard streams: one message a line, requests numbered from 1
// and matched with their replies, incoming requests and notifications
// dispatched to handlers by method. A request without a handler is answered
// "Method not found" (-32601, the method as data); a notification without
// one is dropped. The agent's output is outside input: a line over 16 MiB
// ends the connection with an error.
//
// A connection lives on the strand of the network job that opens it; every
// call on it is made from that job (or from tasks it spawns on its
// executor). Dropping the last handle closes both streams, which fails what
// is still waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json_text/value.hpp"
#include "net/task.hpp"
#include "net/wait.hpp"

namespace tsr_agent::acp {

inline constexpr std::size_t kMaxLineBytes = 16 * 1024 * 1024;

inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;
inline constexpr std::int64_t kInternalError = -32603;
// The agent's code for a sign-in that has to happen first.
inline constexpr std::int64_t kAuthRequired = -32000;

// A protocol error: the agent's error reply, or one of ours (time-outs,
// mismatches, a broken connection).
struct Error {
  std::int64_t code = kInternalError;
  std::string message;
  std::optional<json_text::Value> data;

  // The message (or the code when it is empty), then ": " and the data as
  // indented JSON when there is data.
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

class Connection {
 public:
  // Takes a request's params and gives its result or an error reply.
  using RequestHandler = std::function<net::Awaitable<Result<json_text::Value>>(json_text::Value params)>;
  using NotificationHandler = std::function<void(const json_text::Value& params)>;

  // Takes both descriptors (the write end of the agent's input, the read end
  // of its output) and starts reading on the calling job's strand.
  static net::Awaitable<std::shared_ptr<Connection>> open(int to_agent, int from_agent);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Register before the first message that can call them arrives.
  void on_request(std::string method, RequestHandler handler);
  void on_notification(std::string method, NotificationHandler handler);

  // Sends a request and waits for its reply; nothing when the deadline
  // passes first (a reply that comes later is dropped).
  net::Awaitable<std::optional<Result<json_text::Value>>> request(std::string method, json_text::Value params,
                                                                  std::chrono::steady_clock::time_point deadline);
  // Without a deadline: waits until the reply comes or the connection fails.
  net::Awaitable<Result<json_text::Value>> request(std::string method, json_text::Value params);

  // Closes both streams; what waits fails with "The ACP connection was
  // closed". Calling it again does nothing.
  void close();
  // Set once the connection has ended, whichever way.
  net::Waitable& ended();
  // Why the connection ended; none while it is open.
  std::optional<Error> failure() const;

  struct State;

 private:
  explicit Connection(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tsr_agent::acp
