// The one client of the Vandrel Cloud service and its Supabase Auth server.
// `Cloud::create` reads the configuration once (four environment variables
// over the build's deployment values); every cloud call then goes through
// one pipeline: the path resolved against the cloud origin, the JSON body
// (keys sorted) and its size limit, the bearer token of the session slot,
// an Ed25519 signature over each attempt, the time limits, one renewed
// resend after a 401, and the reading of bodies and error bodies into
// sentences for the user. Sign-in, renewal, restore and sign-out keep the
// session slot and the keyring in step.
//
// Clones are handles on one client: they share the HTTP connection pool,
// the keys and the session slot. Asynchronous calls run inside network jobs
// (`runtime::spawn`); the synchronous ones may run on any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/uuid.hpp"
#include "json_text/value.hpp"
#include "net/http.hpp"
#include "net/task.hpp"
#include "net/tls.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/auth.hpp"
#include "tsr_cloud_client/credentials.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tsr_cloud_client::cloud {

enum class Method : std::uint8_t { Get, Post, Put, Patch, Delete };
std::string_view method_name(Method method);

// The default endpoints and publishable key, supplied with a deployment as
// build settings (TSR_VANDREL_CLOUD_URL, TSR_VANDREL_AUTH_URL,
// TSR_VANDREL_PUBLISHABLE_KEY). Empty in a build without them.
struct Deployment {
  std::string cloud_url;
  std::string auth_url;
  std::string publishable_key;
};
Deployment build_deployment();

struct Timeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds overall{600'000};  // streamed requests
  std::chrono::milliseconds request{30'000};
  std::chrono::milliseconds verify{120'000};  // the "/verify" paths
  std::chrono::milliseconds auth{30'000};
};

struct Options {
  Deployment deployment = build_deployment();
  Timeouts timeouts;
  std::shared_ptr<credentials::Store> store;            // none: the Secret Service
  std::shared_ptr<const net::tls::ClientConfig> trust;  // none: the public roots
  std::shared_ptr<const common::WallClock> clock;       // none: the system clock
};

inline constexpr std::size_t kMaxRequestBytes = 67'108'864;
inline constexpr std::size_t kMaxStreamedRunBytes = 25'165'824;
inline constexpr std::size_t kMaxJsonBytes = 2'097'152;
inline constexpr std::string_view kUserAgent = "Tessarine/0.1.0";
inline constexpr std::string_view kAppKeyId = "tessarine-app-v1";
inline constexpr std::string_view kSignIn = "Sign in to Vandrel Cloud first";

using Response = net::http::Response;

// An error with the service's code beside the sentence.
struct CodedError {
  std::optional<std::string> code;
  std::string message;
  friend bool operator==(const CodedError&, const CodedError&) = default;
};

// The origin rule: an https origin, or an http one on localhost, 127.0.0.1
// or [::1]; no user, path below "/", query or fragment. The text it gives
// always ends with "/".
std::expected<std::string, std::string> origin(std::string_view url);

// Which limit bounds one request to a URL path ("/v1/..."): streams only
// the overall one; "/v1/tessarine/..." and "/shared/tessarine/sync/..."
// paths that end with "/verify" the long one; every other the short one.
enum class TimeLimit : std::uint8_t { Request, Verify, Overall };
TimeLimit time_limit(std::string_view url_path, bool stream);

// An Ed25519 key made from a 32-byte seed.
class SigningKey {
 public:
  static std::expected<SigningKey, std::string> from_seed(std::span<const std::uint8_t> seed);
  // 64 bytes (RFC 8032, pure).
  std::expected<std::string, std::string> sign(std::string_view message) const;

  struct Impl;

 private:
  explicit SigningKey(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// The signed text of a request: "vandrel-app-request-v1", the timestamp,
// the nonce, the method, the request target and the body's SHA-256 hex,
// joined by line feeds.
std::string signed_text(std::int64_t timestamp, std::string_view nonce, std::string_view method,
                        std::string_view target, std::string_view body);

// Adds the four signature headers for one attempt, with a fresh timestamp
// and nonce.
std::expected<void, std::string> sign(std::vector<net::http::Header>& headers,
                                      const SigningKey& key, Method method, std::string_view url,
                                      std::string_view body,
                                      const common::WallClock& clock = common::system_clock());

// A 2xx response back, else the sentence of `response_error`.
net::Awaitable<std::expected<Response, std::string>> check(Response response);
// The service's error code and a message: "error.message" (at most 500
// characters) or "Vandrel Cloud returned HTTP {status} {reason}".
net::Awaitable<CodedError> response_error(Response& response);
// The whole body, refusing one byte over limit.
net::Awaitable<std::expected<std::string, std::string>> body(Response& response, std::size_t limit);
// The body (at most 2 MiB) parsed as JSON; the status is not looked at.
net::Awaitable<std::expected<json_text::Value, std::string>> decode(Response& response);

// The first n characters of text (code points), never splitting one.
std::string first_chars(std::string_view text, std::size_t n);

struct Generated {
  std::string bytes;
  std::string extension;
  friend bool operator==(const Generated&, const Generated&) = default;
};

class Cloud {
 public:
  // `Cloud::new`: the configuration from the environment over options.
  static std::expected<Cloud, std::string> create(Options options = {});

  const std::string& cloud_origin() const { return cloud_origin_; }
  const std::string& auth_origin() const { return auth_origin_; }
  // Keyring accounts: auth origin "|" cloud origin, and that plus "|pkce".
  std::string credential_id() const;
  std::string pending_id() const;

  // ---- The request pipeline ----
  // `body` is compact JSON text with sorted keys (`json_text::dump` of an
  // `nlohmann::json`); `path` is relative to the cloud origin, without a
  // leading "/", and may carry a query.
  net::Awaitable<std::expected<Response, std::string>> request_response(
      Method method, std::string path, std::optional<std::string> body,
      std::optional<std::string> idempotency_key, bool stream) const;
  net::Awaitable<std::expected<Response, std::string>> send(
      Method method, std::string url, std::string body, std::optional<std::string> idempotency_key,
      bool stream, std::string access_token) const;
  net::Awaitable<std::expected<Response, std::string>> request(
      Method method, std::string path, std::optional<std::string> body,
      std::optional<std::string> idempotency_key, bool stream) const;
  net::Awaitable<std::expected<json_text::Value, std::string>> json(
      Method method, std::string path, std::optional<std::string> body,
      std::optional<std::string> idempotency_key) const;
  net::Awaitable<std::expected<json_text::Value, CodedError>> json_with_error_code(
      Method method, std::string path) const;
  net::Awaitable<std::expected<std::string, std::string>> binary(std::string path,
                                                                 std::size_t limit) const;
  net::Awaitable<std::expected<void, std::string>> cancel(common::Uuid id, bool operation) const;
  std::expected<std::string, std::string> socket_url(std::string_view path, std::string_view ticket,
                                                     std::string_view kind) const;
  std::string remote_link(const common::Uuid& room) const;

  // ---- Streams ----
  // One agent turn of `run` (the path), `session` (the body) and `request`
  // (the idempotency key); each text piece goes to `text` as it arrives.
  net::Awaitable<std::expected<Reply, std::string>> turn(common::Uuid run, common::Uuid session,
                                                         common::Uuid request,
                                                         TurnSettings settings,
                                                         std::vector<json_text::Value> messages,
                                                         std::vector<json_text::Value> tools,
                                                         StopFlag stop, TextSink text) const;
  // One media generation: the file's bytes and its extension without a dot.
  // The first operation id the stream names goes to `operation`.
  net::Awaitable<std::expected<Generated, std::string>> generate(
      common::Uuid generation, std::vector<json_text::Value> input, StopFlag stop,
      OperationSink operation) const;

  // ---- Sign-in and the session ----
  // Saves a new attempt and opens the sign-in page in the browser.
  std::expected<PendingAuth, std::string> start_auth(
      bool create, std::optional<common::Uuid> web_document) const;
  net::Awaitable<std::expected<Account, std::string>> exchange(PendingAuth pending,
                                                               std::string code) const;
  net::Awaitable<std::expected<Account, std::string>> finish_sign_in(Tokens tokens) const;
  net::Awaitable<std::expected<Tokens, std::string>> email_code_tokens(std::string email,
                                                                       std::string code) const;
  net::Awaitable<std::expected<Account, std::string>> verify_email_code(std::string email,
                                                                        std::string code) const;
  net::Awaitable<std::expected<Tokens, std::string>> auth_token(std::string grant_type,
                                                                std::string body) const;
  net::Awaitable<std::expected<Tokens, std::string>> request_tokens(std::string url,
                                                                    std::string body,
                                                                    std::string failure) const;
  net::Awaitable<std::expected<void, std::string>> save_tokens(Tokens tokens) const;
  net::Awaitable<std::expected<bool, std::string>> restore() const;
  std::expected<std::optional<PendingAuth>, std::string> restore_pending() const;
  net::Awaitable<std::expected<void, std::string>> sign_out() const;
  net::Awaitable<std::expected<void, std::string>> request_account_deletion() const;

  // ---- The account ----
  net::Awaitable<std::expected<Account, std::string>> account() const;
  net::Awaitable<std::expected<AccountIdentity, std::string>> save_account_name(
      std::string name) const;

  struct Shared;

 private:
  Cloud() = default;
  // The session renewal after a 401 refused `refused`: the access token to
  // resend with.
  net::Awaitable<std::expected<std::string, std::string>> renew(std::string refused) const;

  std::shared_ptr<Shared> shared_;
  std::string cloud_origin_;
  std::string auth_origin_;
};

// Stores a record's compact JSON text (`Tokens::to_json`,
// `PendingAuth::to_json`) under account.
std::expected<void, std::string> save_credential(credentials::Store& store,
                                                 std::string_view account, std::string_view json);

}  // namespace tsr_cloud_client::cloud
