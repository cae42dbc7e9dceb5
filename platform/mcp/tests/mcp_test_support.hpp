// Shared by the MCP tests: a runtime to run coroutines to their end from a
// test's thread, a loopback socket to serve on, and a small handler.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <string>

#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "mcp/server.hpp"
#include "net/asio.hpp"
#include "net/runtime.hpp"

namespace mcp_test {

inline std::unique_ptr<net::Runtime> runtime() { return std::move(*net::Runtime::create({1, 1, "mcp-test"})); }

// Runs the coroutine on the runtime and waits for its value.
template <class T, class F>
T run(net::Runtime& rt, F make) {
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  rt.spawn([promise, make]() -> net::Task {
    promise->set_value(co_await make());
  });
  return future.get();
}

struct Bound {
  int fd = -1;
  unsigned port = 0;
};
inline Bound bind_loopback() {
  Bound b;
  b.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::bind(b.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  (void)::listen(b.fd, 16);
  (void)::fcntl(b.fd, F_SETFL, ::fcntl(b.fd, F_GETFL) | O_NONBLOCK);
  socklen_t len = sizeof addr;
  (void)::getsockname(b.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  b.port = ntohs(addr.sin_port);
  return b;
}

inline json_text::Value json(std::string_view text) { return *json_text::parse(text); }

// "echo" answers its params, "fail" an invalid-params error, "wait" waits
// for its cancellation and records it.
class TestHandler final : public mcp::Handler {
 public:
  std::shared_ptr<std::atomic<int>> cancelled = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<net::Notify> waiting = std::make_shared<net::Notify>();

  mcp::ServerInfo info() const override { return {"test-server", "1.2.3", {true, true, false, false}, "Be kind."}; }
  net::Awaitable<mcp::Outcome> request(std::string method, json_text::Value params,
                                       mcp::RequestContext context) override {
    if (method == "echo") co_return params.is_null() ? json_text::Value::object() : params;
    if (method == "fail")
      co_return std::unexpected(mcp::jsonrpc::Error{mcp::jsonrpc::kInvalidParams, "no", json("[1]")});
    if (method == "wait") {
      waiting->notify();
      while (!context.cancelled->is_set())
        (void)co_await net::wait_any(net::Clock::now() + std::chrono::seconds(1), *context.cancelled);
      ++*cancelled;
      co_return json_text::Value::object();
    }
    co_return std::unexpected(mcp::method_not_found(method));
  }
};

}  // namespace mcp_test
