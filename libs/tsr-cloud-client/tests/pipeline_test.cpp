/*
 * Sends real HTTP requests from the Cloud client to a fake service and checks the bytes sent, the
 * error sentences returned and when the session is renewed. A test adds routes to fake_, builds a
 * client with signed_in, makes its calls inside run_job and then reads the recorded requests.
 * Options and environment variables are set before the client that uses them is built. Cloud and
 * auth requests are recorded by side, which lets a test prove that no renewal took place. Several
 * tests end with expect_all_signed, which covers the signatures of what they sent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud_fixture.hpp"
#include "json_text/nlohmann.hpp"

namespace tsr_cloud_client::cloud::testing {
namespace {

using net::testing::HttpReply;
using net::testing::HttpRequest;
using Text = std::expected<std::string, std::string>;
using Value = std::expected<json_text::Value, std::string>;

using CloudPipeline = CloudTest;

// A route for one path that answers with reply.
FakeCloud::Route at(std::string path, HttpReply reply) {
  // Path and reply are copied because the route outlives this call.
  return [path, reply](const HttpRequest& r) -> std::optional<HttpReply> {
    // The whole target must match, query included. Targets start with a slash, while the paths
    // given to the client do not.
    if (r.target != path) return std::nullopt;
    return reply;
  };
}

// {"a": padding} of exactly n bytes.
std::string body_of(std::size_t n) { return R"({"a":")" + std::string(n - 8, 'x') + R"("})"; }

TEST_F(CloudPipeline, HeadersGoInOrderAndEverySignatureVerifies) {
  fake_->route([](const HttpRequest& r) -> std::optional<HttpReply> {
    if (!r.target.starts_with("/v1/things")) return std::nullopt;
    return HttpReply::json(200, R"({"ok":true})");
  });
  Cloud cloud = signed_in(fake_->issue());
  const std::string body =
      json_text::dump(nlohmann::json{{"zeta", 1}, {"alpha", {{"y", 2}, {"b", 3}}}});
  // Keys come out sorted at both levels, whatever order they were written in. The signature covers
  // a digest of the body, so this exact text must also be what is sent.
  EXPECT_EQ(body, R"({"alpha":{"b":3,"y":2},"zeta":1})");
  auto posted = run_job<Text>([&] {
    // The last two arguments are the idempotency key and the stream flag. The path has an escaped
    // space and a query out of alphabetical order, to show that neither is rewritten on the way.
    return read_reply(cloud.request(Method::Post, "v1/things/a%20b?z=1&a=2", body, "key-1", false));
  });
  EXPECT_EQ(posted, R"({"ok":true})");
  auto got = run_job<Text>([&] {
    return read_reply(cloud.request(Method::Get, "v1/things?q", std::nullopt, std::nullopt, true));
  });
  EXPECT_TRUE(got.has_value()) << got.error();

  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 2u);
  const HttpRequest& post = seen[0].request;
  EXPECT_EQ(post.target, "/v1/things/a%20b?z=1&a=2");
  // The order is part of the check. The GET further down has no body and no idempotency key, so
  // its list lacks those three headers.
  EXPECT_EQ(post.header_names(),
            (std::vector<std::string>{
                "host", "user-agent", "authorization", "accept", "idempotency-key",
                "x-vandrel-app-key", "x-vandrel-app-timestamp", "x-vandrel-app-nonce",
                "x-vandrel-app-signature", "content-type", "content-length"}));
  EXPECT_EQ(post.header("user-agent"), "Tessarine/0.1.0");
  EXPECT_EQ(post.header("accept"), "application/json");
  EXPECT_EQ(post.header("idempotency-key"), "key-1");
  EXPECT_EQ(post.header("x-vandrel-app-key"), "tessarine-app-v1");
  EXPECT_EQ(post.header("content-type"), "application/json");
  EXPECT_EQ(post.body, body);
  const HttpRequest& get = seen[1].request;
  EXPECT_EQ(get.target, "/v1/things?q");
  // The stream flag changes the accept header from JSON to an event stream.
  EXPECT_EQ(get.header("accept"), "text/event-stream");
  EXPECT_EQ(get.header_names(),
            (std::vector<std::string>{"host", "user-agent", "authorization", "accept",
                                      "x-vandrel-app-key", "x-vandrel-app-timestamp",
                                      "x-vandrel-app-nonce", "x-vandrel-app-signature"}));
  // Nonce and signature have no fixed value to compare with, so only their lengths are checked
  // here; expect_all_signed does the verifying.
  EXPECT_EQ(get.header("x-vandrel-app-nonce")->size(), 36u);
  EXPECT_EQ(get.header("x-vandrel-app-signature")->size(), 88u);
  expect_all_signed();
}

TEST_F(CloudPipeline, TheSignedTextAndTheEmptyDigest) {
  // Six lines joined by line breaks, with none at the end: a format tag, the time in seconds, the
  // nonce, the method, the target with its query and the hex digest of the body, here an empty
  // one. Both sides must build the same text, so any change here breaks verification.
  EXPECT_EQ(signed_text(1700000000, "n", "GET", "/v1/me?x=1", ""),
            "vandrel-app-request-v1\n1700000000\nn\nGET\n/v1/me?x=1\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // A clock before 1970 signs nothing.
  auto key = SigningKey::from_seed(test_seed());
  ASSERT_TRUE(key.has_value());
  std::vector<net::http::Header> headers;
  const common::ManualClock before(-5'000);
  EXPECT_EQ(sign(headers, *key, Method::Get, "http://127.0.0.1/", "", before).error(),
            "The system clock is invalid");
  // A failed signing leaves the list as it was, with no partial set of headers.
  EXPECT_TRUE(headers.empty());
}

TEST_F(CloudPipeline, BodyLimitsAreCheckedBeforeSending) {
  // Answers on every path with the number of bytes received, so a row can tell that the whole body
  // arrived.
  fake_->route([](const HttpRequest& r) -> std::optional<HttpReply> {
    return HttpReply::json(200, "{\"bytes\":" + std::to_string(r.body.size()) + "}");
  });
  Options roomy = options();
  roomy.timeouts.request = 60s;  // 64 MiB take a while in sanitized builds
  Cloud cloud = signed_in(fake_->issue(), roomy);
  struct Case {
    std::string path;
    std::size_t bytes;
    bool stream;
    bool sent;
  };
  // Each limit is tried at its exact size, which passes, and one byte above, which is refused.
  // Streamed run messages have a limit of their own.
  const Case cases[] = {
      {"v1/upload", kMaxRequestBytes, false, true},
      {"v1/upload", kMaxRequestBytes + 1, false, false},
      {"v1/agent/runs/r/messages", kMaxStreamedRunBytes + 1, true, false},
      {"v1/agent/runs/r/messages", kMaxStreamedRunBytes, true, true},
  };
  for (const auto& c : cases) {
    // The fake keeps the requests of earlier rows, so each row compares the count before and after
    // its own call.
    const std::size_t before = fake_->requests(Side::Cloud).size();
    auto got = run_job<Text>([&] {
      return read_reply(
          cloud.request(Method::Post, c.path, body_of(c.bytes), std::nullopt, c.stream));
    });
    const std::size_t after = fake_->requests(Side::Cloud).size();
    if (c.sent) {
      EXPECT_EQ(got, "{\"bytes\":" + std::to_string(c.bytes) + "}") << c.path << " " << c.bytes;
      EXPECT_EQ(after, before + 1);
    } else {
      EXPECT_EQ(got,
                std::unexpected(std::string(
                    "The request is too large. Reduce attachments or start a new conversation.")))
          << c.path << " " << c.bytes;
      // The refusal happens in the client: not even the start of a large body goes out.
      EXPECT_EQ(after, before) << c.path << " " << c.bytes;
    }
  }
  expect_all_signed();
}

TEST_F(CloudPipeline, WithoutASessionNothingIsSent) {
  // Made without stored tokens, unlike signed_in.
  Cloud cloud = make();
  auto got =
      run_job<Value>([&] { return cloud.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  EXPECT_EQ(got.error(), "Sign in to Vandrel Cloud first");
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(CloudPipeline, ASignatureRefusalIsNotRenewed) {
  Cloud cloud = signed_in(fake_->issue());
  fake_->route(at(
      "/v1/sig",
      HttpReply::json(
          401,
          R"({"error":{"code":"APPLICATION_SIGNATURE_REQUIRED","message":"Update Tessarine"}})")));
  fake_->route(at("/v1/sig-bare",
                  HttpReply::json(401, R"({"error":{"code":"APPLICATION_SIGNATURE_REQUIRED"}})")));
  // A 401 normally leads to a renewal, but new tokens cannot cure a signature problem, so this
  // code goes straight back to the caller. Its own message is shown if there is one, otherwise a
  // general sentence.
  EXPECT_EQ(run_job<Value>([&] {
              return cloud.json(Method::Get, "v1/sig", std::nullopt, std::nullopt);
            }).error(),
            "Update Tessarine");
  EXPECT_EQ(run_job<Value>([&] {
              return cloud.json(Method::Get, "v1/sig-bare", std::nullopt, std::nullopt);
            }).error(),
            "Vandrel Cloud could not complete the request");
  // The count also matches the start of a target, as "/auth/v1/token" does in the renewal test, so
  // "/" covers auth requests of any path.
  EXPECT_EQ(fake_->count(Side::Auth, "/"), 0u);

  // A client with another seed is refused by the service itself.
  const std::vector<std::uint8_t> other(32, 1);
  // Must come before the next client is built. Its tokens are valid, so the refusal can only come
  // from the signature.
  setenv("TESSARINE_CLOUD_SIGNING_SEED", tsr_cloud_client::testing::seed_text(other).c_str(), 1);
  Cloud stranger = signed_in(fake_->issue());
  EXPECT_EQ(run_job<Value>([&] {
              return stranger.json(Method::Get, "v1/me", std::nullopt, std::nullopt);
            }).error(),
            "This application is not recognised");
  EXPECT_EQ(fake_->count(Side::Auth, "/"), 0u);
}

TEST_F(CloudPipeline, A401RenewsOnceAndResends) {
  const Tokens old = fake_->issue();
  Cloud cloud = signed_in(old);
  // The client still holds this token and learns that it has expired only from the 401.
  fake_->expire(old.access_token);
  auto got =
      run_job<Value>([&] { return cloud.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(fake_->count(Side::Auth, "/auth/v1/token?grant_type=refresh_token"), 1u);
  const auto seen = fake_->requests(Side::Cloud);
  // The refused request and its repeat; the renewal between them is recorded on the auth side.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].request.header("authorization"), "Bearer " + old.access_token);
  EXPECT_NE(seen[1].request.header("authorization"), seen[0].request.header("authorization"));
  // The repeat is signed afresh. Sending the old headers again would reuse a nonce.
  EXPECT_NE(seen[1].request.header("x-vandrel-app-nonce"),
            seen[0].request.header("x-vandrel-app-nonce"));
  // The keyring follows the renewal.
  auto stored = parse_as<Tokens>(store_->items().at(cloud.credential_id()));
  ASSERT_TRUE(stored.has_value());
  // The stored token is the one the repeat was sent with, so a later start finds the renewed
  // session.
  EXPECT_EQ("Bearer " + stored->access_token, seen[1].request.header("authorization"));
  expect_all_signed();

  // A 401 after the resend comes back to the caller; there is no second renewal.
  fake_->route(
      at("/v1/always",
         HttpReply::json(401, R"({"error":{"code":"UNAUTHORIZED","message":"No access"}})")));
  auto refused = run_job<Value>(
      [&] { return cloud.json(Method::Get, "v1/always", std::nullopt, std::nullopt); });
  EXPECT_EQ(refused.error(), "No access");
  // One renewal from the first part and one from this call. The path itself was asked twice: the
  // first try and one repeat.
  EXPECT_EQ(fake_->count(Side::Auth, "/auth/v1/token"), 2u);
  EXPECT_EQ(fake_->count(Side::Cloud, "/v1/always"), 2u);
}

TEST_F(CloudPipeline, AFailedRenewalKeepsTheOldSession) {
  // The fake issued neither token, so the request gets a 401 and the renewal fails as well.
  const Tokens stale{"access-unknown", "refresh-unknown"};
  Cloud cloud = signed_in(stale);
  auto got =
      run_job<Value>([&] { return cloud.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  EXPECT_EQ(got.error(), "Vandrel could not renew or complete this sign-in. Start sign-in again.");
  // A failed renewal must not erase or replace what is stored.
  EXPECT_EQ(store_->items().at(cloud.credential_id()), stale.to_json());
  // The slot still holds them: the next request goes out with the same token.
  (void)run_job<Value>(
      [&] { return cloud.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  const auto seen = fake_->requests(Side::Cloud);
  EXPECT_EQ(seen.back().request.header("authorization"), "Bearer access-unknown");
}

TEST_F(CloudPipeline, ErrorBodiesBecomeSentences) {
  HttpReply redirect;
  redirect.status = 302;
  // Points to a path that the fake does serve, so following it would leave a trace in the
  // requests.
  redirect.headers.emplace_back("Location", fake_->cloud_url() + "v1/me");
  fake_->route(at("/v1/moved", redirect));
  HttpReply redirect_with_message =
      HttpReply::json(302, R"({"error":{"message":"Moved for maintenance"}})");
  fake_->route(at("/v1/moved-msg", redirect_with_message));
  std::string long_message;
  // Each character takes two bytes in UTF-8, so the message has 600 characters in 1,200 bytes. The
  // client keeps the first 500 characters, or 1,000 bytes; a cut by bytes would keep fewer.
  for (int i = 0; i < 600; ++i) long_message += "\u00e9";
  fake_->route(
      at("/v1/long",
         HttpReply::json(
             400,
             nlohmann::json{{"error", {{"code", "TOO_LONG"}, {"message", long_message}}}}.dump())));
  fake_->route(at("/v1/odd", HttpReply::json(599, "not json")));
  fake_->route(at("/v1/teapot", HttpReply::json(404, R"({"error":"flat"})")));
  Cloud cloud = signed_in(fake_->issue());

  struct Case {
    std::string path;
    std::string want;
  };
  const std::string five_hundred = [&] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += "\u00e9";
    return s;
  }();
  // A message in the body wins, even for a redirect. Without one, the sentence is built from the
  // status, with a placeholder for a number that has no known phrase. A body that is not JSON and
  // an "error" that is not an object both count as having no message.
  const Case cases[] = {
      {"v1/moved", "Vandrel Cloud returned HTTP 302 Found"},
      {"v1/moved-msg", "Moved for maintenance"},
      {"v1/long", five_hundred},
      {"v1/odd", "Vandrel Cloud returned HTTP 599 <unknown status code>"},
      {"v1/teapot", "Vandrel Cloud returned HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    auto got =
        run_job<Value>([&] { return cloud.json(Method::Get, c.path, std::nullopt, std::nullopt); });
    EXPECT_EQ(got.error(), c.want) << c.path;
  }
  EXPECT_EQ(fake_->count(Side::Cloud, "/v1/me"), 0u);  // the redirect was not followed

  // This variant also hands back the service's code; the message is shortened in the same way.
  auto coded = run_job<std::expected<json_text::Value, CodedError>>(
      [&] { return cloud.json_with_error_code(Method::Get, "v1/long"); });
  ASSERT_FALSE(coded.has_value());
  EXPECT_EQ(coded.error().code, "TOO_LONG");
  EXPECT_EQ(coded.error().message, five_hundred);
  // Two characters are three bytes here. The escape takes exactly four digits, so the b after it
  // is a letter of its own.
  EXPECT_EQ(first_chars("a\u00e9b", 2), "a\u00e9");
}

TEST_F(CloudPipeline, RepliesOverTheirLimit) {
  fake_->route(at("/v1/blob", [] {
    HttpReply r;
    r.body = std::string(1000, 'b');
    return r;
  }()));
  // The two quotes count as well: kMaxJsonBytes - 2 letters make a body of exactly the limit, and
  // the next route is one byte longer.
  fake_->route(
      at("/v1/big-json", HttpReply::json(200, "\"" + std::string(kMaxJsonBytes - 2, 'j') + "\"")));
  fake_->route(at("/v1/bigger-json",
                  HttpReply::json(200, "\"" + std::string(kMaxJsonBytes - 1, 'j') + "\"")));
  Cloud cloud = signed_in(fake_->issue());
  // Binary takes its limit from the caller, and a body of exactly that size still passes. JSON
  // replies have the fixed limit tested below.
  EXPECT_EQ(run_job<Text>([&] { return cloud.binary("v1/blob", 1000); })->size(), 1000u);
  EXPECT_EQ(run_job<Text>([&] { return cloud.binary("v1/blob", 999); }).error(),
            "Vandrel Cloud returned too much data");
  EXPECT_TRUE(run_job<Value>([&] {
                return cloud.json(Method::Get, "v1/big-json", std::nullopt, std::nullopt);
              }).has_value());
  EXPECT_EQ(run_job<Value>([&] {
              return cloud.json(Method::Get, "v1/bigger-json", std::nullopt, std::nullopt);
            }).error(),
            "Vandrel Cloud returned too much data");
}

TEST_F(CloudPipeline, TimeOutsAndUnreachableServers) {
  HttpReply late = HttpReply::json(200, "{}");
  late.delay = 3s;
  fake_->route(at("/v1/late", late));
  Options impatient = options();
  // Well below the 3 s delay, so the request limit ends the wait.
  impatient.timeouts.request = 500ms;
  Cloud cloud = signed_in(fake_->issue(), impatient);
  EXPECT_EQ(run_job<Value>([&] {
              return cloud.json(Method::Get, "v1/late", std::nullopt, std::nullopt);
            }).error(),
            "Vandrel Cloud timed out");

  // Nothing listens on this port, so the connection fails at once and gets a different sentence
  // from the timeout. The tokens below can be anything, since no server sees them.
  setenv("TESSARINE_CLOUD_URL",
         ("http://127.0.0.1:" + std::to_string(net::testing::closed_port())).c_str(), 1);
  Cloud nowhere = signed_in({"a", "r"});
  EXPECT_EQ(run_job<Value>([&] {
              return nowhere.json(Method::Get, "v1/me", std::nullopt, std::nullopt);
            }).error(),
            "Could not connect to Vandrel Cloud");
}

// A server that answers, but not in HTTP, was reached: its reply is what
// could not be read.
TEST_F(CloudPipeline, AReplyThatIsNotHttpIsUnreadableNotUnreachable) {
  HttpReply garbage;
  // Sent in place of a status line and headers. The connection is then closed, so the client has a
  // finished answer to judge and no reason to wait.
  garbage.raw = "SSH-2.0-OpenSSH_9.2\r\n";
  garbage.close = true;
  fake_->route(at("/v1/other-server", garbage));
  Cloud cloud = signed_in(fake_->issue());
  EXPECT_EQ(run_job<Value>([&] {
              return cloud.json(Method::Get, "v1/other-server", std::nullopt, std::nullopt);
            }).error(),
            "Could not read the Vandrel response");
}

TEST_F(CloudPipeline, EachRequestGetsItsTimeLimit) {
  HttpReply slow = HttpReply::json(200, "{}");
  slow.delay = 1s;
  fake_->route([slow](const HttpRequest& r) -> std::optional<HttpReply> {
    if (!r.target.starts_with("/v1/tessarine/") && !r.target.starts_with("/shared/tessarine/sync/"))
      return std::nullopt;
    return slow;
  });
  Options o = options();
  // The 1 s reply is too late for the request limit alone; the other two leave ample room. Success
  // or failure therefore shows which limit was applied to a path.
  o.timeouts.request = 300ms;
  o.timeouts.verify = 10s;
  o.timeouts.overall = 10s;
  Cloud cloud = signed_in(fake_->issue(), o);
  struct Case {
    std::string path;
    bool stream;
    bool in_time;
  };
  // Both kinds of verify path get the longer limit. The last two rows share one path and differ
  // only in the stream flag.
  const Case cases[] = {
      {"v1/tessarine/publications/p/verify", false, true},
      {"shared/tessarine/sync/doc/verify", false, true},
      {"v1/tessarine/publications/p", false, false},
      {"v1/tessarine/publications/p", true, true},  // streams have only the overall limit
  };
  for (const auto& c : cases) {
    auto got = run_job<Text>([&] {
      return read_reply(cloud.request(Method::Post, c.path, std::nullopt, std::nullopt, c.stream));
    });
    if (c.in_time) {
      EXPECT_TRUE(got.has_value()) << c.path << ": " << got.error();
    } else {
      EXPECT_EQ(got, std::unexpected(std::string("Vandrel Cloud timed out"))) << c.path;
    }
  }
}

TEST_F(CloudPipeline, CancelAndDeletionPaths) {
  fake_->route([](const HttpRequest& r) -> std::optional<HttpReply> {
    if (!r.target.ends_with("/cancel")) return std::nullopt;
    // The body is not JSON, and cancelling still succeeds: a good status is enough.
    return HttpReply::json(200, "ignored");
  });
  Cloud cloud = signed_in(fake_->issue());
  // Read in capitals but sent in lower case, as the targets below show.
  const auto id = *common::Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
  using Done = std::expected<void, std::string>;
  // True cancels under operations, false under agent runs.
  EXPECT_TRUE(run_job<Done>([&] { return cloud.cancel(id, true); }).has_value());
  EXPECT_TRUE(run_job<Done>([&] { return cloud.cancel(id, false); }).has_value());
  EXPECT_TRUE(run_job<Done>([&] { return cloud.request_account_deletion(); }).has_value());
  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].request.method + " " + seen[0].request.target,
            "POST /v1/operations/67e55044-10b1-426f-9247-bb680e5fe0c8/cancel");
  EXPECT_EQ(seen[1].request.target, "/v1/agent/runs/67e55044-10b1-426f-9247-bb680e5fe0c8/cancel");
  EXPECT_EQ(seen[2].request.method + " " + seen[2].request.target, "DELETE /v1/me");
  // Deleting the account changes nothing locally.
  EXPECT_TRUE(store_->items().contains(cloud.credential_id()));
  expect_all_signed();
}

}  // namespace
}  // namespace tsr_cloud_client::cloud::testing
