// MCP over a pair of pipes: the handshake, requests side by side, lines
// over the limit, and input that ends early.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "mcp/stdio.hpp"
#include "mcp_test_support.hpp"

namespace {

using json_text::Value;

// Connects an MCP server and client through two pipes, one for each direction, as if they were two
// processes joined by standard input and output. A test spawns serve() on the runtime, writes to
// the server through the client or straight into the pipe, and closes the input to end the
// session. The future from serve() then tells how serving ended. The pipes must stay open until
// that future is ready, since the server holds only descriptor numbers.
struct StdioPipes {
  // As pipe2 fills them, index 0 is the read end and 1 the write end; -1 marks an end that is not
  // open.
  int to_server[2] = {-1, -1};
  int from_server[2] = {-1, -1};
  StdioPipes() {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and a
    // constructor cannot do that.
    EXPECT_EQ(::pipe2(to_server, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(from_server, O_CLOEXEC), 0);
  }
  ~StdioPipes() {
    for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]})
      if (fd >= 0) ::close(fd);
  }
  void close_input() {
    ::close(to_server[1]);
    // Keeps the destructor from closing the number a second time, when it may already belong to
    // another descriptor.
    to_server[1] = -1;
  }
};

using StdioServed = std::expected<void, std::string>;

// Returns at once, unlike mcp_test::run, so the test can play the client while the server runs;
// call get() on the future only after the input is closed.
std::future<StdioServed> serve(net::Runtime& rt, StdioPipes& p, std::shared_ptr<mcp::Handler> handler) {
  auto promise = std::make_shared<std::promise<StdioServed>>();
  auto future = promise->get_future();
  rt.spawn([promise, handler, in = p.to_server[0], out = p.from_server[1]]() -> net::Task {
    promise->set_value(co_await mcp::stdio::serve(handler, in, out));
  });
  return future;
}

TEST(McpStdio, HandshakeRequestsAndTheEnd) {
  auto rt = mcp_test::runtime();
  StdioPipes p;
  auto handler = std::make_shared<mcp_test::TestHandler>();
  auto served = serve(*rt, p, handler);
  // The client takes the opposite ends: it writes where the server reads and reads where the
  // server writes.
  auto transport = mcp::stdio::transport(p.to_server[1], p.from_server[0]);
  auto client = mcp_test::run<std::expected<std::shared_ptr<mcp::Client>, std::string>>(
      *rt, [&]() -> net::Awaitable<std::expected<std::shared_ptr<mcp::Client>, std::string>> {
        co_return co_await mcp::Client::connect(transport);
      });
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ((*client)->server().find("serverInfo")->find("name")->as_string(), "test-server");

  // A line over the limit is dropped; the next one is served.
  mcp::stdio::write_line(p.to_server[1], std::string(mcp::stdio::kLineLimit + 10, 'x'));
  auto echoed = mcp_test::run<std::expected<Value, mcp::ClientError>>(
      *rt, [&]() -> net::Awaitable<std::expected<Value, mcp::ClientError>> {
        co_return co_await (*client)->request("echo", mcp_test::json(R"({"x":1})"));
      });
  ASSERT_TRUE(echoed);
  EXPECT_EQ(json_text::write(*echoed), R"({"x":1})");

  // A waiting request does not hold up the next one.
  auto waiting = std::make_shared<std::promise<std::expected<Value, mcp::ClientError>>>();
  auto waited = waiting->get_future();
  rt->spawn([c = *client, waiting]() -> net::Task { waiting->set_value(co_await c->request("wait", Value::object())); });
  while (!handler->waiting->is_set()) std::this_thread::yield();
  // "wait" ends only when cancelled, so a server taking one request at a time would never answer
  // this one.
  auto missing = mcp_test::run<std::expected<Value, mcp::ClientError>>(
      *rt, [&]() -> net::Awaitable<std::expected<Value, mcp::ClientError>> {
        co_return co_await (*client)->request("completion/complete", Value::object());
      });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "Mcp error: -32601: completion/complete");

  // The end of input ends serving, and the waiting request with it.
  p.close_input();
  // Serving that ends after a completed handshake is a success, so the result holds no error.
  const StdioServed end = served.get();
  EXPECT_TRUE(end) << end.error();
  while (handler->cancelled->load() == 0) std::this_thread::yield();
  EXPECT_EQ(handler->cancelled->load(), 1);
}

TEST(McpStdio, InputEndingBeforeTheHandshakeFails) {
  auto rt = mcp_test::runtime();
  StdioPipes p;
  auto served = serve(*rt, p, std::make_shared<mcp_test::TestHandler>());
  mcp::stdio::write_line(p.to_server[1], R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  // Nothing is left of this line once its carriage return is dropped. The output compared below
  // holds a single answer, so a blank line must be skipped without one.
  mcp::stdio::write_line(p.to_server[1], "\r");
  p.close_input();
  // Waiting for the end first means that whatever the server wrote is in the pipe before the
  // single read below.
  const StdioServed end = served.get();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "connection closed: initialize request");
  // The early request was refused on standard output.
  char buf[512] = {};
  // One byte less than the buffer, so the zero that ends the string is never overwritten.
  const ssize_t n = ::read(p.from_server[0], buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf), "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32600,\"message\":\"Server not initialized\"}}\n");
}

TEST(McpStdio, LinesEndAtLineFeedsWithCarriageReturnsDropped) {
  auto rt = mcp_test::runtime();
  StdioPipes p;
  // Four lines in 15 bytes: one ending in CR LF, one in LF, a blank one, and a last one that only
  // the end of input finishes.
  const std::string text = "one\r\ntwo\n\nthree";
  ASSERT_EQ(::write(p.to_server[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  p.close_input();
  auto lines = mcp_test::run<std::vector<std::string>>(*rt, [&]() -> net::Awaitable<std::vector<std::string>> {
    // The limit of 8 applies to a line and not to the whole input: the longest line here has 5
    // characters.
    mcp::stdio::LineReader reader(p.to_server[0], 8);
    std::vector<std::string> out;
    while (auto line = co_await reader.next()) out.push_back(*line);
    co_return out;
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three"}));
}

}  // namespace
