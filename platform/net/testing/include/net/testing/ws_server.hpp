// Loopback WebSocket servers for tests, plain or TLS (with a `TestCa`),
// written from raw bytes so that a test can send what a relay should never
// send (masked frames, text, oversized messages) and see every frame the
// client writes, pings and close frames included. Scripts run as
// coroutines on the server's own thread; every read has a deadline and the
// whole server a lifetime after which it stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/task.hpp"
#include "net/testing/ca.hpp"

namespace net::testing {

enum Opcode : std::uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

struct Frame {
  std::uint8_t opcode = 0;
  bool fin = true;
  bool masked = false;
  std::vector<std::uint8_t> payload;
};

class WsServer;

class Connection {
 public:
  struct Impl;
  explicit Connection(std::unique_ptr<Impl> impl);
  ~Connection();

  // The next frame from the client, unmasked and noted ("frame 2 5",
  // "frame 9 0", "frame 8 0"); none at end of stream ("eof" noted), on an
  // error, or at the deadline, which also ends the connection.
  Awaitable<std::optional<Frame>> read_frame(std::chrono::steady_clock::time_point deadline);
  // One frame of the server's; servers never mask, unless a test asks to.
  Awaitable<bool> send(std::uint8_t opcode, std::span<const std::uint8_t> payload, bool masked = false);
  Awaitable<bool> send_raw(std::span<const std::uint8_t> bytes);
  void close();
  // The client's opening request, as received.
  const std::string& request() const;

 private:
  std::unique_ptr<Impl> impl_;
};

struct ServerOptions {
  bool ipv6 = false;
  const TestCa* tls = nullptr;        // TLS with this CA's server certificate
  bool answer_handshake = true;       // false: read the request, never answer
  std::chrono::seconds lifetime{60};  // the server stops after this
};

using Script = std::function<Task(Connection&)>;

class WsServer {
 public:
  static std::expected<std::unique_ptr<WsServer>, std::string> start(ServerOptions options, Script script);
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  std::uint16_t port() const;
  // "ws://127.0.0.1:{port}/relay" (or wss, or [::1]).
  std::string url(std::string_view path = "/relay") const;

  // Notes that scripts and connections leave, readable from any thread.
  void note(std::string text);
  std::vector<std::string> notes() const;
  // Waits until pred holds for the notes, at most timeout; gives pred's last answer.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& pred,
                std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  explicit WsServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether notes holds text, and where (the index of its first occurrence).
std::optional<std::size_t> find_note(const std::vector<std::string>& notes, std::string_view text,
                                     std::size_t from = 0);

}  // namespace net::testing
