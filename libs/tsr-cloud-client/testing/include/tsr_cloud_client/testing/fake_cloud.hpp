// A loopback Vandrel Cloud and Vandrel Auth for tests. The cloud side
// checks every request's signature with the public key of the client's
// seed (a request that fails is answered as the service would, 401
// "APPLICATION_SIGNATURE_REQUIRED") and its bearer token; the auth side
// checks the publishable key and issues, renews and refuses tokens like
// the Supabase endpoints. Tests add routes of their own and read back every
// request with its verdict. Also an in-memory credential store.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/testing/http_server.hpp"
#include "tsr_cloud_client/auth.hpp"
#include "tsr_cloud_client/credentials.hpp"

namespace tsr_cloud_client::testing {

class MemoryStore final : public credentials::Store {
 public:
  std::expected<std::optional<std::string>, std::string> load(std::string_view account) override;
  std::expected<void, std::string> save(std::string_view account, std::string_view bytes) override;
  std::expected<void, std::string> clear(std::string_view account) override;

  std::map<std::string, std::string> items() const;
  // Every call fails with its sentence while set.
  void set_failing(bool failing);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> items_;
  bool failing_ = false;
};

enum class Side : std::uint8_t { Cloud, Auth };

struct Seen {
  Side side = Side::Cloud;
  net::testing::HttpRequest request;
  bool signature_ok = false;  // cloud requests: the four headers verified
  std::string why;            // what failed, when something did
};

struct FakeCloudOptions {
  std::vector<std::uint8_t> seed;  // the client's 32-byte signing seed
  std::string publishable_key = "sb_publishable_fake_key_for_tests_only_00000";
};

// The answer of a stream endpoint: the body in these chunks with pauses
// between them, under a content type; `cut` breaks the body off instead of
// ending it.
struct StreamScript {
  std::vector<std::string> chunks;
  std::chrono::milliseconds pause{0};
  std::string content_type = "text/event-stream";
  bool cut = false;
  std::function<void(std::size_t)> before_chunk;  // see `HttpReply::before_chunk`

  static StreamScript of(std::vector<std::string> chunks) {
    StreamScript script;
    script.chunks = std::move(chunks);
    return script;
  }
};

class FakeCloud {
 public:
  using Route =
      std::function<std::optional<net::testing::HttpReply>(const net::testing::HttpRequest&)>;

  static std::expected<std::unique_ptr<FakeCloud>, std::string> start(FakeCloudOptions options);
  ~FakeCloud();

  std::string cloud_url() const;  // "http://127.0.0.1:{port}/"
  std::string auth_url() const;
  const std::string& publishable_key() const { return options_.publishable_key; }

  // A fresh valid session; access tokens are padded to at least
  // `access_length` bytes (see `set_access_length`).
  cloud::Tokens issue();
  void set_access_length(std::size_t bytes);
  // Cloud requests carrying this access token are refused with 401 from now on.
  void expire(const std::string& access_token);
  // The desktop sign-in page's part: a code that the token endpoint
  // exchanges for a session when the verifier matches challenge.
  std::string authorize(const std::string& challenge);
  void expect_email(std::string email, std::string code);
  // Every auth request is answered with this status (none: normal answers).
  void force_auth_status(std::optional<unsigned> status);
  void set_refresh_delay(std::chrono::milliseconds delay);
  // The body of GET "v1/me".
  void set_account(std::string json);

  // The answers of POST "v1/agent/runs/{run}/messages" (any run) and POST
  // "v1/operations/execute" for a valid session.
  void script_turn(StreamScript script);
  void script_generation(StreamScript script);

  // Tried, for signed cloud requests, before the token check and the
  // built-in routes ("v1/me" GET and DELETE, the account name PATCH).
  void route(Route route);

  std::vector<Seen> requests() const;
  std::vector<Seen> requests(Side side) const;
  // Requests of that side whose target starts with prefix.
  std::size_t count(Side side, std::string_view prefix) const;
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  FakeCloud() = default;
  net::testing::HttpReply answer_cloud(const net::testing::HttpRequest& request);
  net::testing::HttpReply answer_auth(const net::testing::HttpRequest& request);
  std::string tokens_reply(const cloud::Tokens& tokens);

  FakeCloudOptions options_;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<net::testing::HttpServer> cloud_;
  std::unique_ptr<net::testing::HttpServer> auth_;
};

// The standard base64 text of a seed, as TESSARINE_CLOUD_SIGNING_SEED holds it.
std::string seed_text(const std::vector<std::uint8_t>& seed);

}  // namespace tsr_cloud_client::testing
