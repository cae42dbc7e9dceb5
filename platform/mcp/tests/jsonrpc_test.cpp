// JSON-RPC messages, the client's failure texts and the HTTP server's
// header checks, as tables.
#include <gtest/gtest.h>

#include "mcp/client.hpp"
#include "mcp/http_server.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp_test_support.hpp"

namespace {

namespace rpc = mcp::jsonrpc;

// Checks the protocol's pure functions on the test's own thread, with no runtime or socket.
// Messages are read from text, sorted by kind and written back, and refused ones must yield the
// right error code. The other tests compare the client's failure texts, the negotiated version,
// the initialize result and the verdicts on Host and Origin headers with exact expected values.
// Most checks are rows of a table, so a new case usually needs only a new row.
TEST(McpJsonRpc, ReadsEachKindAndRefusesTheRest) {
  struct Case {
    const char* text;
    int kind;  // 0 request, 1 notification, 2 response, 3 error response, -1 refused
    // Compared only for refused rows; the 0 in the others is a filler.
    std::int64_t code;
  };
  // Text that is not complete JSON gives kParseError, while well-formed JSON that is no valid
  // message gives kInvalidRequest. A batch is in the second group: its one element would be
  // accepted alone, but the array around it is refused.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", 0, 0},
      {R"({"jsonrpc":"2.0","id":"a","method":"x","params":{"k":1}})", 0, 0},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 1, 0},
      {R"({"jsonrpc":"2.0","id":7,"result":{}})", 2, 0},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":-32602,"message":"m","data":[1]}})", 3, 0},
      {R"({"id":1,"method":"x"})", -1, rpc::kInvalidRequest},                       // no version
      {R"({"jsonrpc":"1.0","id":1,"method":"x"})", -1, rpc::kInvalidRequest},       // wrong version
      {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", -1, rpc::kInvalidRequest},     // fractional id
      {R"({"jsonrpc":"2.0","id":1,"method":"x","params":3})", -1, rpc::kInvalidRequest},
      {R"({"jsonrpc":"2.0","id":1})", -1, rpc::kInvalidRequest},                    // neither result nor error
      {R"([{"jsonrpc":"2.0","id":1,"method":"x"}])", -1, rpc::kInvalidRequest},     // a batch
      {R"({"jsonrpc":"2.0",)", -1, rpc::kParseError},
  };
  for (const Case& c : cases) {
    auto read = rpc::read(std::string_view(c.text));
    if (c.kind < 0) {
      ASSERT_TRUE(std::holds_alternative<rpc::ReadError>(read)) << c.text;
      EXPECT_EQ(std::get<rpc::ReadError>(read).error.code, c.code) << c.text;
      // A refused text has no message to classify or write back.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<rpc::Message>(read)) << c.text;
    const rpc::Message& m = std::get<rpc::Message>(read);
    // A response is a single type whose outcome tells success from error, so the last two kinds
    // need a look inside it. For {"id":7,"result":{}} the first two tests fail, the outcome is no
    // Error, and the kind is 2.
    const int kind = std::holds_alternative<rpc::Request>(m)        ? 0
                     : std::holds_alternative<rpc::Notification>(m) ? 1
                     : std::holds_alternative<rpc::Error>(std::get<rpc::Response>(m).outcome) ? 3
                                                                                               : 2;
    EXPECT_EQ(kind, c.kind) << c.text;
    // Written back, a message reads the same.
    EXPECT_EQ(rpc::write(m), json_text::write(mcp_test::json(c.text))) << c.text;
  }
  // An invalid request keeps its id for the answer.
  auto bad = rpc::read(std::string_view(R"({"jsonrpc":"2.0","id":"q","method":5})"));
  // The method is a number, so the message is refused, yet the id "q" was readable. Returning it
  // lets the caller match the error to its request.
  EXPECT_EQ(rpc::write_error(std::get<rpc::ReadError>(bad).id, std::get<rpc::ReadError>(bad).error),
            R"({"jsonrpc":"2.0","id":"q","error":{"code":-32600,"message":"Invalid Request"}})");
}

TEST(McpJsonRpc, ClientFailureTexts) {
  using Kind = mcp::ClientError::Kind;
  struct Case {
    // Filled in order with the kind, the peer's error, a reason and a timeout; a row sets just the
    // parts its kind puts into the text.
    mcp::ClientError error;
    std::string_view text;
  };
  // Error data follows the message as JSON in parentheses, and without data there are none.
  // Timeouts are written as ISO 8601 durations in seconds, so 1500 ms becomes PT1.5S. A
  // cancellation without a reason still names one, as <unknown>.
  const Case cases[] = {
      {{Kind::Mcp, {-32602, "Unknown Tessarine prompt", std::nullopt}, {}, {}},
       "Mcp error: -32602: Unknown Tessarine prompt"},
      {{Kind::Mcp, {-1, "m", mcp_test::json(R"({"a":1})")}, {}, {}}, R"(Mcp error: -1: m({"a":1}))"},
      {{Kind::TransportSend, {}, "refused", {}}, "Transport send error: refused"},
      {{Kind::TransportClosed, {}, {}, {}}, "Transport closed"},
      {{Kind::UnexpectedResponse, {}, {}, {}}, "Unexpected response type"},
      {{Kind::Timeout, {}, {}, std::chrono::seconds(10)}, "request timeout after PT10S"},
      {{Kind::Timeout, {}, {}, std::chrono::milliseconds(1500)}, "request timeout after PT1.5S"},
      {{Kind::Cancelled, {}, "gone", {}}, "task cancelled for reason gone"},
      {{Kind::Cancelled, {}, {}, {}}, "task cancelled for reason <unknown>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST(McpProtocol, VersionsAndInitializeResult) {
  EXPECT_EQ(mcp::negotiate("2025-03-26"), "2025-03-26");
  EXPECT_EQ(mcp::negotiate("2024-11-05"), "2024-11-05");
  // A version the server does not know is answered with one it does, not with a failure; the
  // client then decides whether to go on.
  EXPECT_EQ(mcp::negotiate("1999-01-01"), "2026-07-28");
  // The version is passed in already negotiated and is written as given. Of the four capability
  // flags, the two set ones appear as empty objects and the two unset ones leave no key.
  EXPECT_EQ(json_text::write(mcp::initialize_result({"n", "1", {true, true, false, false}, "I"}, "2025-06-18")),
            R"({"protocolVersion":"2025-06-18","capabilities":{"prompts":{},"tools":{}},)"
            R"("serverInfo":{"name":"n","version":"1"},"instructions":"I"})");
}

TEST(McpHttpChecks, HostAndOriginHeaders) {
  // Default options: loopback hosts are accepted and no origin is.
  const mcp::http::ServerOptions options;
  struct Case {
    std::string_view header;
    // nullopt means the header is accepted; otherwise this is the full refusal text.
    std::optional<std::string_view> refused;
  };
  // The port and letter case do not count, so "LOCALHOST:1" passes as localhost. The name must
  // match as a whole: "127.0.0.1.evil.example" starts like a loopback address but is another host.
  const Case hosts[] = {
      {"127.0.0.1:4000", std::nullopt},
      {"localhost", std::nullopt},
      {"LOCALHOST:1", std::nullopt},
      {"[::1]:80", std::nullopt},
      {"evil.example", "Forbidden: Host header is not allowed"},
      {"127.0.0.1.evil.example:80", "Forbidden: Host header is not allowed"},
      {"", "Forbidden: Host header is not allowed"},
  };
  for (const Case& c : hosts) EXPECT_EQ(mcp::http::check_host(c.header, options), c.refused) << c.header;
  // Even a loopback origin is refused by default. The texts keep three cases apart: a well-formed
  // origin that is not allowed, a value that is not an origin (such as one with a path), and bytes
  // outside ASCII.
  const Case origins[] = {
      {"http://127.0.0.1:4000", "Forbidden: Origin header is not allowed"},
      {"https://evil.example", "Forbidden: Origin header is not allowed"},
      {"null", "Forbidden: Invalid Origin header"},
      {"http://a/b", "Forbidden: Invalid Origin header"},
      {"http://\xc3\xa9", "Forbidden: Invalid Origin header encoding"},
  };
  for (const Case& c : origins) EXPECT_EQ(mcp::http::check_origin(c.header, options), c.refused) << c.header;
  mcp::http::ServerOptions allowing;
  allowing.allowed_origins = {"http://app.example"};
  // Listing an origin allows it, and the host is compared without regard to case.
  EXPECT_EQ(mcp::http::check_origin("http://APP.example", allowing), std::nullopt);
}

}  // namespace
