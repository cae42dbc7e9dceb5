// The streamable HTTP server and client on a loopback socket: handshake,
// sessions, routing, refusals, cancellation and shutdown.
#include <gtest/gtest.h>

#include <thread>

#include "mcp/client.hpp"
#include "mcp/http_server.hpp"
#include "mcp_test_support.hpp"
#include "net/http.hpp"

namespace {

using json_text::Value;
using mcp_test::json;

// Runs an MCP server and client against each other in one process. Constructing a Served binds a
// loopback listener and spawns the server on the runtime, and the test's thread then acts as the
// caller. connect() and request() go through the real client and block until its coroutine has a
// result, while raw() writes HTTP by hand where a test must control the headers or see the status.
// The server shares the fixture's handler and token, so a test can watch a request arrive or end
// and can stop the serving.
struct Served {
  // Declared first and so destroyed last, after the destructor has cancelled the token and the
  // other members are gone.
  std::unique_ptr<net::Runtime> rt = mcp_test::runtime();
  mcp::CancellationToken token;
  std::shared_ptr<mcp_test::TestHandler> handler = std::make_shared<mcp_test::TestHandler>();
  std::string url;

  // The socket is already listening when bind_loopback returns, so a client may connect before the
  // serve coroutine has run; the kernel queues the connection.
  Served() {
    const auto bound = mcp_test::bind_loopback();
    url = "http://127.0.0.1:" + std::to_string(bound.port) + "/mcp/abc";
    mcp::http::ServerOptions options;
    options.path = "/mcp/abc";
    options.token = token;
    options.body_limit = 1024;
    // Hands out the one shared handler, so a test can read its counters whichever session a
    // request came through.
    options.factory = [h = handler] { return h; };
    // Captured by value, since the constructor's locals are gone while serve is still running.
    rt->spawn([fd = bound.fd, options]() -> net::Task { co_await mcp::http::serve(fd, options); });
  }
  ~Served() { token.cancel(); }

  std::expected<std::shared_ptr<mcp::Client>, std::string> connect(std::string at = {}) {
    auto transport = mcp::http_transport(at.empty() ? url : at);
    return mcp_test::run<std::expected<std::shared_ptr<mcp::Client>, std::string>>(
        *rt, [t = *transport]() -> net::Awaitable<std::expected<std::shared_ptr<mcp::Client>, std::string>> {
          co_return co_await mcp::Client::connect(t);
        });
  }
  std::expected<Value, mcp::ClientError> request(mcp::Client& c, std::string method, Value params = {}) {
    // Capturing by reference works because run() blocks until the coroutine has its result. For
    // the same reason this must not be called on the runtime's own thread, which would wait for
    // itself.
    return mcp_test::run<std::expected<Value, mcp::ClientError>>(
        *rt, [&]() -> net::Awaitable<std::expected<Value, mcp::ClientError>> {
          co_return co_await c.request(method, params);
        });
  }

  struct Raw {
    // Stays 0 when connecting fails or the reply is too short to hold a status.
    unsigned status = 0;
    std::string body;
    std::optional<std::string> session;
  };
  // One plain HTTP/1.1 exchange on a connection of its own, headers as
  // given ("Host" too, unless one is given).
  Raw raw(std::string method, std::string target, std::vector<net::http::Header> headers, std::string body) const {
    const std::string port = url.substr(url.rfind(':') + 1, url.find("/mcp/") - url.rfind(':') - 1);
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    bool host = false;
    for (const auto& h : headers) {
      text += h.name + ": " + h.value + "\r\n";
      host = host || h.name == "Host";
    }
    if (!host) text += "Host: 127.0.0.1:" + port + "\r\n";
    // "Connection: close" asks the server to hang up after its answer; the read loop below needs
    // that, as it stops only at the end of the stream or an error.
    text += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
    Raw out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return out;
    }
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    // "HTTP/1.1 200" is 12 characters, with the status in the three from index 9; anything shorter
    // has no status to read.
    if (got.size() < 12) return out;
    out.status = static_cast<unsigned>(std::stoi(got.substr(9, 3)));
    const auto split = got.find("\r\n\r\n");
    const std::string head = got.substr(0, split);
    out.body = split == std::string::npos ? "" : got.substr(split + 4);
    // The header name is matched in this exact spelling, and 16 is the length of "Mcp-Session-Id:
    // ". When it is the last header, no line end follows in head; the length then becomes huge and
    // substr stops at the end of head.
    if (const auto at = head.find("Mcp-Session-Id: "); at != std::string::npos)
      out.session = head.substr(at + 16, head.find("\r\n", at) - at - 16);
    return out;
  }
};

// A valid handshake, sent also in the cases where the path, Origin or Host is wrong, so that the
// body gives no other reason for a refusal.
constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";

TEST(McpHttp, HandshakeRequestsAndErrors) {
  Served s;
  auto client = s.connect();
  ASSERT_TRUE(client) << client.error();
  const Value& server = (*client)->server();
  EXPECT_EQ(json_text::write(*server.find("serverInfo")), R"({"name":"test-server","version":"1.2.3"})");
  EXPECT_EQ(json_text::write(*server.find("capabilities")), R"({"prompts":{},"tools":{}})");
  EXPECT_EQ(server.find("instructions")->as_string(), "Be kind.");

  // The keys are out of alphabetical order on purpose: sorting them anywhere on the way would
  // change the text.
  auto echoed = s.request(**client, "echo", json(R"({"b":2,"a":[1]})"));
  ASSERT_TRUE(echoed);
  EXPECT_EQ(json_text::write(*echoed), R"({"b":2,"a":[1]})") << "passed through as written";
  EXPECT_TRUE(s.request(**client, "ping"));

  struct Case {
    const char* method;
    std::string text;
  };
  // The handler knows no "resources/list" and falls through to method-not-found; "fail" carries
  // the data [1], which the client's text appends in parentheses.
  const Case failures[] = {
      {"resources/list", "Mcp error: -32601: resources/list"},
      {"fail", "Mcp error: -32602: no([1])"},
  };
  for (const Case& c : failures) {
    auto got = s.request(**client, c.method);
    ASSERT_FALSE(got) << c.method;
    EXPECT_EQ(got.error().kind, mcp::ClientError::Kind::Mcp);
    EXPECT_EQ(got.error().text(), c.text);
  }
}

TEST(McpHttp, SessionsPathsAndRefusedHeaders) {
  Served s;
  const std::vector<net::http::Header> plain{{"Content-Type", "application/json"}};
  auto opened = s.raw("POST", "/mcp/abc", plain, std::string(kInitialize));
  ASSERT_EQ(opened.status, 200u) << opened.body;
  ASSERT_TRUE(opened.session);
  EXPECT_EQ(opened.session->size(), 32u);
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})";

  struct Case {
    const char* name;
    std::string method, target;
    std::vector<net::http::Header> headers;
    std::string body;
    unsigned status;
    // Only a prefix is compared, so the parse error's row can stop after its code.
    std::string_view text;  // the start of the body
  };
  // The order matters, as the rows share one session: the first ping gets 200, DELETE then ends
  // the session, and the same ping gets 404 in the last row. The oversized body is 2000 spaces
  // against a limit of 1024; it is no JSON either, so expecting 413 rather than 400 also fixes
  // that the size is checked first.
  const std::vector<Case> cases{
      {"the session's ping", "POST", "/mcp/abc", {{"Mcp-Session-Id", *opened.session}}, ping, 200,
       R"({"jsonrpc":"2.0","id":2,"result":{}})"},
      {"a notification", "POST", "/mcp/abc", {{"Mcp-Session-Id", *opened.session}},
       R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
      {"no session", "POST", "/mcp/abc", {}, ping, 400, "Bad Request"},
      {"an unknown session", "POST", "/mcp/abc", {{"Mcp-Session-Id", "nope"}}, ping, 404, "Not Found"},
      {"another path", "POST", "/mcp/abd", {}, std::string(kInitialize), 404, "Not Found"},
      {"a shorter path", "POST", "/mcp/", {}, std::string(kInitialize), 404, "Not Found"},
      {"an Origin", "POST", "/mcp/abc", {{"Origin", "http://127.0.0.1"}}, std::string(kInitialize), 403,
       "Forbidden: Origin header is not allowed"},
      {"a foreign Host", "POST", "/mcp/abc", {{"Host", "evil.example"}}, std::string(kInitialize), 403,
       "Forbidden: Host header is not allowed"},
      {"a body over the limit", "POST", "/mcp/abc", {}, std::string(2000, ' '), 413, "Payload Too Large"},
      {"not JSON", "POST", "/mcp/abc", {}, "{", 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700)"},
      {"GET offers no stream", "GET", "/mcp/abc", {{"Mcp-Session-Id", *opened.session}}, "", 405, ""},
      {"the session ends", "DELETE", "/mcp/abc", {{"Mcp-Session-Id", *opened.session}}, "", 200, ""},
      {"and is gone", "POST", "/mcp/abc", {{"Mcp-Session-Id", *opened.session}}, ping, 404, "Not Found"},
  };
  for (const Case& c : cases) {
    auto got = s.raw(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(got.status, c.status) << c.name << ": " << got.body;
    EXPECT_TRUE(got.body.starts_with(c.text)) << c.name << ": " << got.body;
  }
}

TEST(McpHttp, AnAbandonedRequestIsCancelledAtTheServer) {
  Served s;
  auto client = s.connect();
  ASSERT_TRUE(client);
  // Shared with the coroutine, which passes on a bare pointer to it; its own copy keeps the object
  // alive even if the test returns early.
  auto give_up = std::make_shared<net::Notify>();
  auto result = std::make_shared<std::promise<std::expected<Value, mcp::ClientError>>>();
  auto future = result->get_future();
  // Spawned rather than passed to run(), which would block this thread before it could give up the
  // request.
  s.rt->spawn([c = *client, give_up, result]() -> net::Task {
    result->set_value(co_await c->request("wait", Value::object(), give_up.get()));
  });
  while (!s.handler->waiting->is_set()) std::this_thread::yield();
  // The handler has signalled that it is waiting, so the request is abandoned while the server is
  // working on it, not before it arrived.
  give_up->notify();
  auto got = future.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "task cancelled for reason request abandoned by the caller");
  // The server heard of it: its waiting request ended.
  while (s.handler->cancelled->load() == 0) std::this_thread::yield();
  EXPECT_EQ(s.handler->cancelled->load(), 1);
}

TEST(McpHttp, CancellingTheTokenStopsServing) {
  Served s;
  auto client = s.connect();
  ASSERT_TRUE(client);
  s.token.cancel();
  // Connections are refused or closed from now on.
  for (int i = 0; i < 200; ++i) {
    // A ping may still succeed just after the cancel, so success only means another try; the first
    // failure decides the test.
    auto got = s.request(**client, "ping");
    if (!got) {
      EXPECT_TRUE(got.error().kind == mcp::ClientError::Kind::TransportSend) << got.error().text();
      return;
    }
    // 200 tries with 10 ms between them give the server at least 2 seconds to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "still served after the token was cancelled";
}

TEST(McpHttp, AListenerThatCannotBeAdoptedCancelsItsToken) {
  auto rt = mcp_test::runtime();
  mcp::CancellationToken token;
  mcp::http::ServerOptions options;
  options.token = token;
  options.factory = [] { return std::make_shared<mcp_test::TestHandler>(); };
  // -1 is no open descriptor, so serving cannot start; the cancelled token is how the owner of a
  // spawned server learns of it.
  rt->spawn([options]() -> net::Task { co_await mcp::http::serve(-1, options); });
  while (!token.is_cancelled()) std::this_thread::yield();
  // The loop above is the real check: this line is reached only once the token is cancelled.
  SUCCEED();
}

}  // namespace
