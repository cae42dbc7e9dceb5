/*
 * Exercises the HTTP client against a real server on loopback whose handler shapes each reply:
 * delayed, chunked, cut short, raw or closing. The test thread stays synchronous: it hands a
 * coroutine to one shared runtime and blocks on a future for the outcome. Most tests gather a
 * response into a plain record of status, chunks and error, then compare it with what the server
 * saw. Several time limits are checked by making the server slower than the limit.
 */
#include "net/http.hpp"

#include <gtest/gtest.h>

#include <future>

#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "net/testing/http_server.hpp"

namespace net::http {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

// Created at the first call and shared by the tests after it, so they do not each start threads.
Runtime& runtime() {
  static auto made = Runtime::create({2, 1, "http-test"});
  return **made;
}

// Bridges coroutine and test: the job fulfils a promise and the caller blocks on its future. The
// job refers to make and promise on this stack, so the function must not return before the job has
// finished.
template <class T>
T run_job(std::function<Awaitable<T>()> make) {
  std::promise<T> promise;
  auto result = promise.get_future();
  runtime().spawn([&]() -> Task { promise.set_value(co_await make()); });
  EXPECT_EQ(result.wait_for(60s), std::future_status::ready);
  return result.get();
}

// Status 0 means that no response came. Chunks received before an error are kept, so a test can
// tell a failure at the start from one in mid-body.
struct Read {
  unsigned status = 0;
  std::vector<std::string> chunks;
  std::optional<ErrorKind> error;
};

// Sends request and reads the whole body, chunk by chunk.
Read exchange(Client& client, Request request) {
  return run_job<Read>([&]() -> Awaitable<Read> {
    Read out;
    auto response = co_await client.send(request);
    if (!response) {
      out.error = response.error().kind;
      co_return out;
    }
    out.status = response->status();
    for (;;) {
      auto chunk = co_await response->next_chunk();
      if (!chunk) {
        out.error = chunk.error().kind;
        break;
      }
      // Three outcomes are told apart: an error, an empty optional for the regular end of the
      // body, and a piece of data.
      if (!*chunk) break;
      out.chunks.push_back(**chunk);
    }
    co_return out;
  });
}

std::string joined(const Read& r) {
  std::string out;
  for (const auto& c : r.chunks) out += c;
  return out;
}

// Fills in a user agent only if the test gave none, which makes the header predictable.
std::shared_ptr<Client> make_client(ClientOptions options = {}) {
  if (options.user_agent.empty()) options.user_agent = "Test/1.0";
  return *Client::create(std::move(options));
}

// A body handed over piece by piece arrives whole, announced by its
// length; a source that fails, or gives more or less than announced, ends
// the exchange without a response.
TEST(HttpClient, StreamsABodyFromItsSource) {
  auto server = HttpServer::start({}, [](const HttpRequest& r) {
    return HttpReply::json(200, "{\"got\":" + std::to_string(r.body.size()) + "}");
  });
  ASSERT_TRUE(server.has_value()) << server.error();
  auto client = make_client();
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // then an empty piece
    std::uint64_t length;
    bool fails_at_end;  // the source errs instead of ending
    bool ok;
  };
  // The announced length of the first case is 3 + 100,000 + 1 = 100,004. The last two miss theirs
  // by one byte, 4 and 2 against 3.
  const std::vector<Case> cases = {
      {"three pieces", {"abc", std::string(100'000, 'x'), "z"}, 100'004, false, true},
      {"nothing", {}, 0, false, true},
      {"a failing source", {"abc"}, 3, true, false},
      {"more than announced", {"abcd"}, 3, false, false},
      {"less than announced", {"ab"}, 3, false, false},
  };
  for (const auto& c : cases) {
    // The position is held by pointer, so copies of the source continue from the same piece
    // instead of starting over.
    auto next = std::make_shared<std::size_t>(0);
    Request request;
    request.method = "PUT";
    request.url = (*server)->url() + "put";
    Client::BodySource source = [next, c]() -> Awaitable<std::expected<std::string, std::string>> {
      const std::size_t i = (*next)++;
      if (i < c.pieces.size()) co_return c.pieces[i];
      if (c.fails_at_end) co_return std::unexpected(std::string("disk gone"));
      co_return std::string();
    };
    // The server is shared by all cases, so a success is judged by the increase in requests and
    // not by the total.
    const auto before = (*server)->requests().size();
    auto read = run_job<Read>([&]() -> Awaitable<Read> {
      Read out;
      auto response = co_await client->send_streamed(request, source, c.length);
      if (!response) {
        out.error = response.error().kind;
        co_return out;
      }
      out.status = response->status();
      co_return out;
    });
    if (c.ok) {
      EXPECT_FALSE(read.error) << c.name;
      EXPECT_EQ(read.status, 200u) << c.name;
      std::string whole;
      for (const auto& p : c.pieces) whole += p;
      ASSERT_EQ((*server)->requests().size(), before + 1) << c.name;
      // The last request is this case's own, because the cases run one after another.
      const auto got = (*server)->requests().back();
      EXPECT_EQ(got.body, whole) << c.name;
      EXPECT_EQ(got.header("content-length"), std::to_string(c.length)) << c.name;
    } else {
      // A failing source and a wrong length are reported alike, as Io, although the server itself
      // did nothing wrong.
      EXPECT_EQ(read.error, ErrorKind::Io) << c.name;
    }
  }
}

TEST(HttpClient, SendsHeadersInOrderAndReusesTheConnection) {
  auto server = HttpServer::start({}, [](const HttpRequest& r) {
    return HttpReply::json(200, "{\"got\":" + std::to_string(r.body.size()) + "}");
  });
  ASSERT_TRUE(server.has_value()) << server.error();
  auto client = make_client();
  // The query holds an escaped space, which must reach the server as %20, neither decoded nor
  // escaped twice.
  Request request{"POST",
                  (*server)->url() + "v1/things?a=1&b=%20",
                  {{"X-First", "1"}, {"x-second", "2"}},
                  "hello",
                  {}};
  const Read first = exchange(*client, request);
  EXPECT_EQ(first.status, 200u);
  EXPECT_EQ(joined(first), "{\"got\":5}");
  request.method = "GET";
  request.body.clear();
  const Read second = exchange(*client, request);
  EXPECT_EQ(second.status, 200u);

  const auto seen = (*server)->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/things?a=1&b=%20");
  // The client's own host and user-agent come first, then the caller's headers in their given
  // order, then the length.
  EXPECT_EQ(seen[0].header_names(), (std::vector<std::string>{"host", "user-agent", "x-first",
                                                              "x-second", "content-length"}));
  EXPECT_EQ(seen[0].header("user-agent"), "Test/1.0");
  EXPECT_EQ(seen[0].body, "hello");
  // A GET without a body says nothing of a length.
  EXPECT_EQ(seen[1].header_names(),
            (std::vector<std::string>{"host", "user-agent", "x-first", "x-second"}));
  // The server's connection number and the client's own count must agree that one connection
  // carried both requests.
  EXPECT_EQ(seen[1].connection, seen[0].connection);
  EXPECT_EQ(client->connections_opened(), 1u);
}

TEST(HttpClient, ClosedAndStaleConnectionsAreNotReused) {
  // Counts requests over all connections, so each of the three exchanges gets its own kind of
  // reply.
  int n = 0;
  auto server = HttpServer::start({}, [&](const HttpRequest&) {
    HttpReply r;
    if (++n == 1) {
      r.body = "bye";
      r.close = true;  // "Connection: close"
    } else if (n == 2) {
      // Looks kept alive, but the server closes right after it.
      r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    } else {
      r.body = "fresh";
    }
    return r;
  });
  ASSERT_TRUE(server.has_value());
  auto client = make_client();
  const Request get{"GET", (*server)->url(), {}, {}, {}};
  EXPECT_EQ(joined(exchange(*client, get)), "bye");
  EXPECT_EQ(joined(exchange(*client, get)), "ok");
  // Without the pause the client could pick the old connection before the close arrives, and the
  // third exchange would race with it.
  std::this_thread::sleep_for(100ms);  // the server's close reaches us
  const Read third = exchange(*client, get);
  EXPECT_FALSE(third.error.has_value());
  EXPECT_EQ(joined(third), "fresh");
  // One connection for each exchange: the first was announced as closing, the second was found
  // closed.
  EXPECT_EQ((*server)->connections(), 3u);
}

TEST(HttpClient, RedirectsComeBackUnfollowed) {
  auto server = HttpServer::start({}, [](const HttpRequest&) {
    HttpReply r;
    r.status = 302;
    // Following this would lead away from the test server. The 302, the missing error and the
    // single request together show that the client stayed put.
    r.headers.emplace_back("Location", "http://127.0.0.1:1/elsewhere");
    return r;
  });
  ASSERT_TRUE(server.has_value());
  auto client = make_client();
  const Read got = exchange(*client, {"GET", (*server)->url() + "a", {}, {}, {}});
  EXPECT_EQ(got.status, 302u);
  EXPECT_FALSE(got.error.has_value());
  EXPECT_EQ((*server)->requests().size(), 1u);
}

TEST(HttpClient, StreamedBodiesArriveAsTheyAreSent) {
  auto server = HttpServer::start({}, [](const HttpRequest&) {
    HttpReply r;
    r.chunks = {"data: one\n\n", "data: two\n\n"};
    // The pause keeps the two pieces apart in time. A client that gathered the body before handing
    // it on would yield one chunk, not two.
    r.chunk_pause = 300ms;
    return r;
  });
  ASSERT_TRUE(server.has_value());
  auto client = make_client();
  const Read got = exchange(*client, {"GET", (*server)->url(), {}, {}, {}});
  EXPECT_EQ(got.chunks, (std::vector<std::string>{"data: one\n\n", "data: two\n\n"}));
}

TEST(HttpClient, TimeLimitsAndFailures) {
  auto server = HttpServer::start({}, [](const HttpRequest& r) {
    HttpReply reply;
    // Two seconds here and in the slow body are well beyond the 500 ms that each request below is
    // given.
    if (r.target == "/late") reply.delay = 2s;
    if (r.target == "/slow-body") {
      reply.chunks = {"a", "b"};
      reply.chunk_pause = 2s;
    }
    if (r.target == "/cut") {
      reply.body = "0123456789";
      // Four of the ten announced bytes are sent, so the client gets one chunk and then an error
      // instead of a regular end.
      reply.cut_after = 4;
    }
    if (r.target == "/garbage") reply.raw = "NOT HTTP AT ALL\r\n\r\n";
    return reply;
  });
  ASSERT_TRUE(server.has_value());
  auto client = make_client();
  struct Case {
    std::string url;
    std::optional<ErrorKind> want;
    std::size_t chunks_before;
  };
  // The chunk count shows where a failure struck: "late" fails before any data, "slow-body" after
  // "a", and "cut" after its first bytes. The last three never reach this server.
  const Case cases[] = {
      {(*server)->url() + "late", ErrorKind::Timeout, 0},
      {(*server)->url() + "slow-body", ErrorKind::Timeout, 1},
      {(*server)->url() + "cut", ErrorKind::Io, 1},
      {(*server)->url() + "garbage", ErrorKind::Protocol, 0},
      {"http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/", ErrorKind::Connect, 0},
      {"ftp://127.0.0.1/", ErrorKind::InvalidUrl, 0},
      {"http:///nohost", ErrorKind::InvalidUrl, 0},
  };
  for (const auto& c : cases) {
    const Read got = exchange(*client, {"GET", c.url, {}, {}, 500ms});
    EXPECT_EQ(got.error, c.want) << c.url;
    EXPECT_EQ(got.chunks.size(), c.chunks_before) << c.url;
  }
}

TEST(HttpClient, ACutBodyStaysFailed) {
  auto server = HttpServer::start({}, [](const HttpRequest&) {
    HttpReply reply;
    reply.body = std::string(100, 'x');
    reply.cut_after = 10;
    return reply;
  });
  ASSERT_TRUE(server.has_value());
  auto client = make_client();
  // Built outside the coroutine: g++ 12 mishandles braced lists inside one.
  const Request get{"GET", (*server)->url(), {}, {}, 5s};
  auto errors = run_job<std::vector<bool>>([&]() -> Awaitable<std::vector<bool>> {
    std::vector<bool> failed;
    auto response = co_await client->send(get);
    if (!response) co_return failed;
    // Reads on past the failure on purpose: each entry is true if that call failed. A missing
    // response leaves the list empty, which fails the comparison too.
    for (int i = 0; i < 4; ++i) failed.push_back(!(co_await response->next_chunk()).has_value());
    co_return failed;
  });
  // The bytes that came, then the failure, and the failure again.
  EXPECT_EQ(errors, (std::vector<bool>{false, true, true, true}));
}

TEST(HttpClient, TheOverallLimitAppliesWithoutARequestLimit) {
  auto server = HttpServer::start({}, [](const HttpRequest&) {
    HttpReply reply;
    reply.delay = 2s;
    return reply;
  });
  ASSERT_TRUE(server.has_value());
  ClientOptions options;
  // The request carries no limit of its own, so only these 300 ms can end the wait for a reply
  // that is delayed by 2 s.
  options.overall_timeout = 300ms;
  auto client = make_client(options);
  EXPECT_EQ(exchange(*client, {"GET", (*server)->url(), {}, {}, {}}).error, ErrorKind::Timeout);
}

TEST(HttpClient, HttpsPeersAreVerified) {
  auto ca = testing::TestCa::create();
  ASSERT_TRUE(ca.has_value());
  testing::HttpServerOptions options;
  // The options point at the authority, which therefore has to outlive the server; declaring it
  // first ensures that.
  options.tls = &*ca;
  auto server =
      HttpServer::start(options, [](const HttpRequest&) { return HttpReply::json(200, "{}"); });
  ASSERT_TRUE(server.has_value());
  ClientOptions trusting;
  trusting.trust = *tls::ClientConfig::with_test_root(ca->ca_pem);
  const Request get{"GET", (*server)->url(), {}, {}, 5s};
  // Both calls use the same request, and a new client each time, so trust is all that differs and
  // no open connection carries over.
  EXPECT_EQ(joined(exchange(*make_client(trusting), get)), "{}");
  // Without the test root the certificate is refused.
  EXPECT_EQ(exchange(*make_client(), get).error, ErrorKind::Connect);
}

TEST(HttpClient, TargetsAndReasonPhrases) {
  // The target is taken over as written: escapes stay, a missing path becomes "/", and a bare "?"
  // is kept.
  EXPECT_EQ(request_target("https://a.example/v1/x%20y?q=1"), "/v1/x%20y?q=1");
  EXPECT_EQ(request_target("https://a.example"), "/");
  EXPECT_EQ(request_target("https://a.example/p?"), "/p?");
  EXPECT_EQ(reason_phrase(302), "Found");
  EXPECT_EQ(reason_phrase(404), "Not Found");
  // Codes without a known phrase give an empty string, even inside a valid class such as 2xx.
  EXPECT_EQ(reason_phrase(599), "");
  EXPECT_EQ(reason_phrase(299), "");
}

}  // namespace
}  // namespace net::http
