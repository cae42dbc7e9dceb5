// The request pipeline: signing, sending, the renewed resend after a 401,
// and the reading of bodies and error bodies.
#include <openssl/evp.h>

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive; Asio allocates and frees through
// its own pair).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <charconv>

#include <boost/url/parse.hpp>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "json_text/parse.hpp"
#include "shared.hpp"
#include "text.hpp"

namespace tsr_cloud_client::cloud {

namespace {

constexpr std::string_view kTooLarge =
    "The request is too large. Reduce attachments or start a new conversation.";
constexpr std::string_view kTimedOut = "Vandrel Cloud timed out";
constexpr std::string_view kNoConnection = "Could not connect to Vandrel Cloud";
constexpr std::string_view kTooMuch = "Vandrel Cloud returned too much data";
constexpr std::string_view kClock = "The system clock is invalid";
constexpr std::string_view kNotCompleted = "Vandrel Cloud could not complete the request";
constexpr std::size_t kMaxMessageChars = 500;

using text::fail;

// The error object of a parsed error body, if it has one.
const json_text::Value* error_object(const json_text::Value& body) {
  // Callers pass a default value when the body could not be read or parsed, so the lookup has to
  // cope with something that is not an object.
  const json_text::Value* error = body.find("error");
  return error && error->is_object() ? error : nullptr;
}

// Returns a copy, so the result may outlive the parsed body.
std::optional<std::string> string_member(const json_text::Value* object, std::string_view key) {
  if (!object) return std::nullopt;
  const json_text::Value* v = object->find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::string decimal(std::int64_t n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the buffer can't
  // overflow and the result code needs no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  return std::string(buf, end);
}

// The session's access token, copied under the slot's lock.
net::Awaitable<std::optional<std::string>> access_token(std::shared_ptr<Cloud::Shared> shared) {
  auto guard = co_await lock_slot(*shared);
  // No tokens means nobody is signed in; `request_response` turns that into the sign-in error.
  if (!shared->tokens) co_return std::nullopt;
  co_return shared->tokens->access_token;
}

}  // namespace

// One signed cloud request. Built outside the coroutines that send it, as
// g++ 12 mishandles braced lists inside coroutines.
std::expected<net::http::Request, std::string> cloud_request(
    const Cloud::Shared& shared, Method method, std::string url, std::string body,
    const std::optional<std::string>& idempotency_key, bool stream,
    const std::string& access_token) {
  net::http::Request request;
  request.method = std::string(method_name(method));
  request.url = std::move(url);
  request.headers.push_back({"Authorization", "Bearer " + access_token});
  request.headers.push_back({"Accept", stream ? "text/event-stream" : "application/json"});
  if (idempotency_key) request.headers.push_back({"Idempotency-Key", *idempotency_key});
  // Signing reads the URL and the body, so it must come before the body is moved into the request.
  // Without a signing key the request goes out unsigned.
  if (shared.signing_key) {
    auto signed_ok =
        sign(request.headers, *shared.signing_key, method, request.url, body, *shared.clock);
    if (!signed_ok) return std::unexpected(signed_ok.error());
  }
  if (!body.empty()) request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  // Only requests that are not streams get a time limit here, as a stream may stay open far longer
  // than an ordinary reply.
  if (!stream) {
    const auto target = net::http::request_target(request.url).value_or("/");
    // The limit depends on the path alone, so the query is cut off: "/v1/x?a=1" becomes "/v1/x".
    // With no question mark the whole target is kept.
    const std::string path = target.substr(0, target.find('?'));
    request.timeout = time_limit(path, false) == TimeLimit::Verify ? shared.timeouts.verify
                                                                   : shared.timeouts.request;
  }
  return request;
}

// Sole owner of the OpenSSL key. Freeing null is allowed, so an `Impl` whose key could not be
// created is also destroyed without trouble.
struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

// Expects the raw 32-byte Ed25519 private key, not an encoded form such as PEM.
std::expected<SigningKey, std::string> SigningKey::from_seed(std::span<const std::uint8_t> seed) {
  if (seed.size() != 32) return fail("the signing seed is not 32 bytes");
  auto impl = std::make_shared<Impl>();
  impl->key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (!impl->key) return fail("OpenSSL refused the signing seed");
  return SigningKey(std::move(impl));
}

// Returns the 64 raw signature bytes, not text; `sign` encodes them for the header. Each call uses
// its own context.
std::expected<std::string, std::string> SigningKey::sign(std::string_view message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) return fail("OpenSSL could not sign");
  std::string out(64, '\0');
  std::size_t len = out.size();
  const bool ok =
      EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, impl_->key) == 1 &&
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // Freed before the result is looked at, so success and failure both release it.
  EVP_MD_CTX_free(ctx);
  if (!ok || len != 64) return fail("OpenSSL could not sign");
  return out;
}

// Builds the exact bytes that get signed: six lines joined by "\n", with none after the last. They
// are the version tag, the time in seconds, the nonce, the method, the target and the hash of the
// body. The verifier must rebuild the same text, so any change of order or separator breaks every
// signature.
std::string signed_text(std::int64_t timestamp, std::string_view nonce, std::string_view method,
                        std::string_view target, std::string_view body) {
  std::string out = "vandrel-app-request-v1\n";
  out += decimal(timestamp);
  out += "\n";
  out += nonce;
  out += "\n";
  out += method;
  out += "\n";
  out += target;
  out += "\n";
  out += text::sha256_hex(body);
  return out;
}

// Adds the four signature headers, but only once everything has succeeded, so a failure leaves the
// list as it was. Each call takes a new time and nonce, which gives the resend after a 401 a
// signature of its own.
std::expected<void, std::string> sign(std::vector<net::http::Header>& headers,
                                      const SigningKey& key, Method method, std::string_view url,
                                      std::string_view body, const common::WallClock& clock) {
  const std::int64_t ms = clock.now_ms();
  if (ms < 0) return fail(kClock);
  // Whole seconds, rounded down: 1700000000123 ms becomes 1700000000. The header and the signed
  // text must carry this same number.
  const std::int64_t timestamp = ms / 1000;
  const std::string nonce = common::Uuid::new_v4().to_string();
  const auto target = net::http::request_target(url);
  if (!target) return fail("Invalid Cloud endpoint");
  auto signature = key.sign(signed_text(timestamp, nonce, method_name(method), *target, body));
  if (!signature) return std::unexpected(signature.error());
  headers.push_back({"x-vandrel-app-key", std::string(kAppKeyId)});
  headers.push_back({"x-vandrel-app-timestamp", decimal(timestamp)});
  headers.push_back({"x-vandrel-app-nonce", nonce});
  headers.push_back({"x-vandrel-app-signature", common::base64_encode(*signature)});
  return {};
}

// Counts UTF-8 characters, not bytes, so a cut never splits a valid one: "é1" with `n` = 1 returns
// the two bytes of "é".
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < n && at < text.size(); ++count) {
    const std::size_t len = common::utf8_sequence_length(text, at);
    // A length of 0 marks an invalid sequence; its byte counts as one character, so the loop still
    // moves on.
    at += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, at));
}

// Reads the body to its end, which uses it up, so it can be done once per response.
net::Awaitable<std::expected<std::string, std::string>> body(Response& response,
                                                             std::size_t limit) {
  std::string out;
  for (;;) {
    auto chunk = co_await response.next_chunk();
    if (!chunk) co_return fail(kUnreadable);
    // A successful read without a chunk marks the end of the body.
    if (!*chunk) break;
    // Checked before appending, so `out` never grows past the limit. With a limit of 10 and 6
    // bytes held, a chunk of 4 still fits and one of 5 fails.
    if (out.size() + (*chunk)->size() > limit) co_return fail(kTooMuch);
    out += **chunk;
  }
  co_return out;
}

net::Awaitable<std::expected<json_text::Value, std::string>> decode(Response& response) {
  auto bytes = co_await body(response, kMaxJsonBytes);
  if (!bytes) co_return std::unexpected(bytes.error());
  auto parsed = json_text::parse(*bytes);
  if (!parsed) co_return fail(kUnreadable);
  co_return std::move(*parsed);
}

// Always yields a message. If the body can't be read, isn't JSON or has no message, the text is
// made from the status; a code that was found is kept even when the message is missing.
net::Awaitable<CodedError> response_error(Response& response) {
  json_text::Value parsed;
  if (auto bytes = co_await body(response, kMaxJsonBytes)) {
    if (auto value = json_text::parse(*bytes)) parsed = std::move(*value);
  }
  const json_text::Value* error = error_object(parsed);
  CodedError out;
  out.code = string_member(error, "code");
  if (auto message = string_member(error, "message")) {
    out.message = first_chars(*message, kMaxMessageChars);
  } else {
    const std::string_view reason = net::http::reason_phrase(response.status());
    out.message = "Vandrel Cloud returned HTTP " + std::to_string(response.status()) + " " +
                  std::string(reason.empty() ? "<unknown status code>" : reason);
  }
  co_return out;
}

// Passes a 2xx response on with its body unread. For any other status the body is used up to build
// the error text.
net::Awaitable<std::expected<Response, std::string>> check(Response response) {
  if (response.status() >= 200 && response.status() <= 299) co_return std::move(response);
  CodedError error = co_await response_error(response);
  co_return std::unexpected(std::move(error.message));
}

// Sends once and reports only transport failures; a 401 or 500 is still a successful result here,
// left for the caller to judge.
net::Awaitable<std::expected<Response, std::string>> Cloud::send(
    Method method, std::string url, std::string body, std::optional<std::string> idempotency_key,
    bool stream, std::string access_token) const {
  // This copy keeps the shared state alive across the suspensions, even if the `Cloud` object goes
  // away meanwhile.
  std::shared_ptr<Shared> shared = shared_;
  auto request = cloud_request(*shared, method, std::move(url), std::move(body), idempotency_key,
                               stream, access_token);
  if (!request) co_return std::unexpected(request.error());
  auto response = co_await shared->http->send(std::move(*request));
  if (!response) {
    // A peer that answered in something other than HTTP was reached.
    switch (response.error().kind) {
      case net::http::ErrorKind::Timeout: co_return fail(kTimedOut);
      case net::http::ErrorKind::Protocol: co_return fail(kUnreadable);
      default: co_return fail(kNoConnection);
    }
  }
  co_return std::move(*response);
}

// Returns the response whatever its status, after at most one renewal of the token and one resend.
net::Awaitable<std::expected<Response, std::string>> Cloud::request_response(
    Method method, std::string path, std::optional<std::string> body,
    std::optional<std::string> idempotency_key, bool stream) const {
  std::shared_ptr<Shared> shared = shared_;
  auto url = join(cloud_origin_, path);
  if (!url) co_return std::unexpected(url.error());
  std::string bytes = body ? std::move(*body) : std::string();
  // Streamed calls under "v1/agent/runs/" have a size cap of their own. The size is checked before
  // the token is fetched, so an oversized body costs no network traffic.
  const std::size_t limit =
      stream && path.starts_with("v1/agent/runs/") ? kMaxStreamedRunBytes : kMaxRequestBytes;
  if (bytes.size() > limit) co_return fail(kTooLarge);

  auto held = co_await access_token(shared);
  if (!held) co_return fail(kSignIn);
  const std::string token = std::move(*held);
  // The URL, body and idempotency key are copied here because a resend needs them again; the last
  // `send` may move them.
  auto first = co_await send(method, *url, bytes, idempotency_key, stream, token);
  if (!first || first->status() != 401) co_return std::move(first);

  json_text::Value reply;
  // A 401 has two meanings, and only the body tells them apart. If it can't be read, `reply` stays
  // at its default and the token is taken to be the cause.
  if (auto read = co_await cloud::body(*first, kMaxJsonBytes)) {
    if (auto value = json_text::parse(*read)) reply = std::move(*value);
  }
  const json_text::Value* error = error_object(reply);
  // The server objects to the application's signature, not to the token, so renewing the token
  // would not help and the server's message is returned.
  if (string_member(error, "code") == "APPLICATION_SIGNATURE_REQUIRED") {
    auto message = string_member(error, "message");
    co_return fail(message ? first_chars(*message, kMaxMessageChars) : std::string(kNotCompleted));
  }
  auto renewed = co_await renew(token);
  if (!renewed) co_return std::unexpected(renewed.error());
  // The resend carries the same idempotency key, so the server can recognise both attempts as one
  // operation. A second 401 goes back to the caller without another renewal.
  co_return co_await send(method, std::move(*url), std::move(bytes), std::move(idempotency_key),
                          stream, std::move(*renewed));
}

// Like `request_response`, but a status outside 2xx becomes an error, so a returned response is
// always a success with its body still to be read.
net::Awaitable<std::expected<Response, std::string>> Cloud::request(
    Method method, std::string path, std::optional<std::string> body,
    std::optional<std::string> idempotency_key, bool stream) const {
  auto response = co_await request_response(method, std::move(path), std::move(body),
                                            std::move(idempotency_key), stream);
  if (!response) co_return response;
  co_return co_await check(std::move(*response));
}

net::Awaitable<std::expected<json_text::Value, std::string>> Cloud::json(
    Method method, std::string path, std::optional<std::string> body,
    std::optional<std::string> idempotency_key) const {
  auto response =
      co_await request(method, std::move(path), std::move(body), std::move(idempotency_key), false);
  if (!response) co_return std::unexpected(response.error());
  co_return co_await decode(*response);
}

// Goes through `request_response` instead of `request`, because `check` would keep only the
// message and lose the server's code. Failures without a server error body, such as no connection
// or a bad JSON reply, have no code.
net::Awaitable<std::expected<json_text::Value, CodedError>> Cloud::json_with_error_code(
    Method method, std::string path) const {
  auto response =
      co_await request_response(method, std::move(path), std::nullopt, std::nullopt, false);
  if (!response) co_return std::unexpected(CodedError{std::nullopt, response.error()});
  if (response->status() >= 200 && response->status() <= 299) {
    auto value = co_await decode(*response);
    if (!value) co_return std::unexpected(CodedError{std::nullopt, value.error()});
    co_return std::move(*value);
  }
  co_return std::unexpected(co_await response_error(*response));
}

net::Awaitable<std::expected<std::string, std::string>> Cloud::binary(std::string path,
                                                                      std::size_t limit) const {
  auto response = co_await request(Method::Get, std::move(path), std::nullopt, std::nullopt, false);
  if (!response) co_return std::unexpected(response.error());
  co_return co_await cloud::body(*response, limit);
}

// Chooses between the two cancel paths by `operation`; false gives "v1/agent/runs/", the id and
// "/cancel". Any 2xx status counts as success, and the body of the answer is not read.
net::Awaitable<std::expected<void, std::string>> Cloud::cancel(common::Uuid id,
                                                               bool operation) const {
  std::string path =
      std::string(operation ? "v1/operations/" : "v1/agent/runs/") + id.to_string() + "/cancel";
  auto response =
      co_await request(Method::Post, std::move(path), std::nullopt, std::nullopt, false);
  if (!response) co_return std::unexpected(response.error());
  co_return std::expected<void, std::string>{};
}

}  // namespace tsr_cloud_client::cloud
