/*
 * Runs two loopback HTTP servers that play the cloud and its sign-in service, and keeps
 * credentials in memory for tests. Each request is checked and recorded first and answered
 * afterwards, so a test can also read back the refused ones. Tokens issued by the auth side, or
 * directly by a test, are the ones the cloud side accepts. Tests and request handlers share the
 * state in Impl under one mutex that is not recursive: code that already holds it must use
 * issue_locked() and must not call record() or the public methods that lock.
 */
#include "tsr_cloud_client/testing/fake_cloud.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <condition_variable>
#include <set>

#include <nlohmann/json.hpp>

#include "common/base64.hpp"
#include "common/uuid.hpp"

namespace tsr_cloud_client::testing {

using net::testing::HttpReply;
using net::testing::HttpRequest;

// ---- MemoryStore ----

std::expected<std::optional<std::string>, std::string> MemoryStore::load(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (failing_) return std::unexpected(std::string(credentials::kReadFailed));
  auto it = items_.find(std::string(account));
  // An unknown account is a success without a value, which keeps "nothing stored" apart from a
  // failed read.
  if (it == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

std::expected<void, std::string> MemoryStore::save(std::string_view account,
                                                   std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (failing_) return std::unexpected(std::string(credentials::kSaveFailed));
  items_[std::string(account)] = std::string(bytes);
  return {};
}

std::expected<void, std::string> MemoryStore::clear(std::string_view account) {
  std::lock_guard lock(mutex_);
  if (failing_) return std::unexpected(std::string(credentials::kRemoveFailed));
  // Erasing an account that is not there changes nothing and still counts as success.
  items_.erase(std::string(account));
  return {};
}

// Returns a copy taken under the lock. It ignores failing_, so a test can look at the contents
// while the store refuses calls.
std::map<std::string, std::string> MemoryStore::items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void MemoryStore::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

// ---- FakeCloud ----

namespace {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Each byte gives its high four bits first, then its low four: 0xA7 becomes "a7". The 32 bytes
  // make 64 digits, leading zeros included.
  for (unsigned char d : digest) {
    out.push_back(digits[d >> 4]);
    out.push_back(digits[d & 15]);
  }
  return out;
}

// The S256 challenge of PKCE: SHA-256 in the URL-safe base64 alphabet without padding. The 32
// bytes encode to 44 characters ending in one "=", which leaves 43.
std::string s256(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  std::string out = common::base64_encode(std::span<const std::uint8_t>(digest, sizeof digest));
  for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

HttpReply error_reply(unsigned status, std::string_view code, std::string_view message) {
  return HttpReply::json(status,
                         nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump());
}

// The first parameter of that name wins, and its value is returned as it stands, without
// percent-decoding. For "/auth/v1/token?grant_type=pkce" the piece "grant_type=pkce" gives "pkce".
// A missing parameter and an empty one look the same.
std::string query_value(std::string_view target, std::string_view name) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  const std::string key = std::string(name) + "=";
  for (std::size_t at = 0; at <= query.size();) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(at, end - at);
    if (piece.starts_with(key)) return std::string(piece.substr(key.size()));
    // When the last piece ends at the query's end, this moves one past it and stops the loop.
    // After a trailing "&" it equals the size, which substr still accepts.
    at = end + 1;
  }
  return {};
}

std::string path_of(std::string_view target) {
  return std::string(target.substr(0, target.find('?')));
}

}  // namespace

struct FakeCloud::Impl {
  EVP_PKEY* key = nullptr;
  // EVP_PKEY_free accepts null, so an Impl dropped before its key was made needs no test here.
  ~Impl() { EVP_PKEY_free(key); }

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<Seen> seen;
  // Nonces seen so far; they are kept as long as the fake lives, so none can be used a second
  // time.
  std::set<std::string> nonces;
  std::set<std::string> valid_access;
  std::set<std::string> valid_refresh;
  std::map<std::string, std::string> codes;   // code -> challenge
  std::map<std::string, std::string> emails;  // address -> code
  std::vector<Route> routes;
  std::optional<unsigned> forced_auth;
  std::optional<StreamScript> turn_script;
  std::optional<StreamScript> generation_script;
  std::chrono::milliseconds refresh_delay{0};
  std::size_t access_length = 0;
  std::size_t issued = 0;
  std::string account =
      R"({"account":{"user_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","display_name":"Ada"},"email":"ada@example.com","efforts":["light","max"]})";

  void record(Seen s) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(s));
    }
    // Notified after the lock is released, so a woken wait_for_requests() does not have to wait
    // for this thread to let go of the mutex.
    changed.notify_all();
  }

  // The caller must hold mutex. Access tokens are padded with "a": the first token "access-1" with
  // an access_length of 12 becomes "access-1aaaa". The running number keeps tokens distinct, and
  // refresh tokens are not padded.
  cloud::Tokens issue_locked() {
    ++issued;
    cloud::Tokens t{"access-" + std::to_string(issued), "refresh-" + std::to_string(issued)};
    if (t.access_token.size() < access_length)
      t.access_token += std::string(access_length - t.access_token.size(), 'a');
    valid_access.insert(t.access_token);
    valid_refresh.insert(t.refresh_token);
    return t;
  }

  // Empty when the request's signature holds.
  std::string verify(const HttpRequest& r) {
    // The checks run from cheap to costly and stop at the first failure, whose reason ends up in
    // Seen::why. The mutex must be free on entry, because the nonce check takes it.
    const auto key_id = r.header("x-vandrel-app-key");
    const auto timestamp = r.header("x-vandrel-app-timestamp");
    const auto nonce = r.header("x-vandrel-app-nonce");
    const auto signature = r.header("x-vandrel-app-signature");
    if (!key_id || !timestamp || !nonce || !signature) return "signature headers missing";
    if (*key_id != "tessarine-app-v1") return "unknown application key";
    std::int64_t stamp = 0;
    auto [end, ec] =
        std::from_chars(timestamp->data(), timestamp->data() + timestamp->size(), stamp);
    // from_chars stops at the first character that is not a digit, so the end must be compared
    // too; otherwise "12x" would pass as 12.
    if (ec != std::errc() || end != timestamp->data() + timestamp->size())
      return "timestamp not decimal";
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // Up to 300 seconds either way are accepted, limits included: at 1000, stamps from 700 to 1300
    // pass.
    if (stamp < now - 300 || stamp > now + 300) return "timestamp out of range";
    if (!common::Uuid::is_canonical(*nonce)) return "nonce not a UUID";
    {
      std::lock_guard lock(mutex);
      // The nonce is used up here, before the signature is looked at, so a request repeated after
      // a later failure needs a new one.
      if (!nonces.insert(std::string(*nonce)).second) return "nonce used before";
    }
    // 64 bytes in padded base64 take 22 groups of 4 characters, hence 88.
    if (signature->size() != 88) return "signature not 88 characters";
    auto bytes = common::base64_decode(*signature);
    if (!bytes || bytes->size() != 64) return "signature not base64 of 64 bytes";
    // Both sides being equal is the mismatch: an empty body with a content type, or a body without
    // one.
    if (r.body.empty() == r.header("content-type").has_value())
      return "content type and body disagree";
    // The signed text must match the client's byte for byte: six parts joined by line feeds, with
    // none at the end. The target includes the query string, and an empty body still contributes
    // the hash of zero bytes.
    const std::string text = "vandrel-app-request-v1\n" + std::string(*timestamp) + "\n" +
                             std::string(*nonce) + "\n" + r.method + "\n" + r.target + "\n" +
                             sha256_hex(r.body);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes the message itself, so OpenSSL wants no digest here and the whole text in a
    // single call. Only 1 means success; other results, negative ones included, count as failure.
    const bool ok =
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, bytes->data(), bytes->size(),
                         reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? "" : "signature does not verify";
  }
};

std::expected<std::unique_ptr<FakeCloud>, std::string> FakeCloud::start(FakeCloudOptions options) {
  std::unique_ptr<FakeCloud> fake(new FakeCloud());
  fake->options_ = std::move(options);
  fake->impl_ = std::make_unique<Impl>();
  if (fake->options_.seed.size() != 32)
    return std::unexpected(std::string("the fake cloud needs a 32-byte seed"));
  // The raw Ed25519 private key is the seed, and OpenSSL derives the public half that verify()
  // needs from it. The key must exist before the servers start, since a handler may use it from
  // then on.
  fake->impl_->key = EVP_PKEY_new_raw_private_key(
      EVP_PKEY_ED25519, nullptr, fake->options_.seed.data(), fake->options_.seed.size());
  if (!fake->impl_->key) return std::unexpected(std::string("OpenSSL refused the seed"));
  // The handlers keep this pointer. It stays valid when the unique_ptr is moved to the caller,
  // because the object itself does not move.
  FakeCloud* raw = fake.get();
  auto cloud = net::testing::HttpServer::start(
      {}, [raw](const HttpRequest& r) { return raw->answer_cloud(r); });
  if (!cloud) return std::unexpected(cloud.error());
  auto auth = net::testing::HttpServer::start(
      {}, [raw](const HttpRequest& r) { return raw->answer_auth(r); });
  if (!auth) return std::unexpected(auth.error());
  fake->cloud_ = std::move(*cloud);
  fake->auth_ = std::move(*auth);
  return fake;
}

// The servers go first, while impl_ and options_, which their handlers use, are still alive.
FakeCloud::~FakeCloud() {
  cloud_.reset();
  auth_.reset();
}

std::string FakeCloud::cloud_url() const { return cloud_->url(); }
std::string FakeCloud::auth_url() const { return auth_->url(); }

cloud::Tokens FakeCloud::issue() {
  std::lock_guard lock(impl_->mutex);
  return impl_->issue_locked();
}

void FakeCloud::set_access_length(std::size_t bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->access_length = bytes;
}

void FakeCloud::expire(const std::string& access_token) {
  std::lock_guard lock(impl_->mutex);
  // The matching refresh token stays valid, so a client can renew its session after the 401.
  impl_->valid_access.erase(access_token);
}

std::string FakeCloud::authorize(const std::string& challenge) {
  std::lock_guard lock(impl_->mutex);
  std::string code = "code-" + common::Uuid::new_v4().to_string();
  // Stored as given and compared with s256() of the verifier at the token endpoint, so it must
  // already be in S256 form.
  impl_->codes[code] = challenge;
  return code;
}

void FakeCloud::expect_email(std::string email, std::string code) {
  std::lock_guard lock(impl_->mutex);
  impl_->emails[std::move(email)] = std::move(code);
}

void FakeCloud::force_auth_status(std::optional<unsigned> status) {
  std::lock_guard lock(impl_->mutex);
  impl_->forced_auth = status;
}

void FakeCloud::set_refresh_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->mutex);
  impl_->refresh_delay = delay;
}

void FakeCloud::set_account(std::string json) {
  std::lock_guard lock(impl_->mutex);
  impl_->account = std::move(json);
}

void FakeCloud::script_turn(StreamScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->turn_script = std::move(script);
}

void FakeCloud::script_generation(StreamScript script) {
  std::lock_guard lock(impl_->mutex);
  impl_->generation_script = std::move(script);
}

namespace {

HttpReply stream_reply(const StreamScript& script) {
  HttpReply reply;
  reply.headers.emplace_back("Content-Type", script.content_type);
  reply.chunk_pause = script.pause;
  reply.before_chunk = script.before_chunk;
  if (script.cut) {
    // Announced longer than it is, then closed: a broken body.
    for (const auto& c : script.chunks) reply.body += c;
    // Chunks "ab" and "cde" set the cut at 5 while the body grows to 69 bytes, so the promised 64
    // spaces are never delivered.
    reply.cut_after = reply.body.size();
    reply.body += std::string(64, ' ');
    return reply;
  }
  reply.chunks = script.chunks;  // none: an empty body
  return reply;
}

bool is_turn_path(std::string_view path) {
  constexpr std::string_view prefix = "/v1/agent/runs/";
  constexpr std::string_view suffix = "/messages";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return false;
  // For "/v1/agent/runs/messages" prefix and suffix share a slash and the length wraps around to
  // npos; substr then yields "messages", which is not a UUID, so the path is still refused.
  return common::Uuid::is_canonical(
      path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

}  // namespace

void FakeCloud::route(Route route) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back(std::move(route));
}

std::vector<Seen> FakeCloud::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::vector<Seen> FakeCloud::requests(Side side) const {
  std::vector<Seen> out;
  for (auto& s : requests())
    if (s.side == side) out.push_back(std::move(s));
  return out;
}

// The prefix is compared with the whole target, leading slash and query included, so "/v1/me" also
// counts "/v1/messages".
std::size_t FakeCloud::count(Side side, std::string_view prefix) const {
  std::size_t n = 0;
  for (const auto& s : requests()) n += s.side == side && s.request.target.starts_with(prefix);
  return n;
}

bool FakeCloud::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // Counts the requests of both sides since the start, not since this call, and returns at once
  // when there are already n. False means the time ran out.
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->seen.size() >= n; });
}

std::string FakeCloud::tokens_reply(const cloud::Tokens& tokens) {
  // The lifetime is only reported: access tokens here do not run out with time, they end through
  // expire().
  return nlohmann::json{{"access_token", tokens.access_token},
                        {"token_type", "bearer"},
                        {"expires_in", 3600},
                        {"refresh_token", tokens.refresh_token},
                        {"user", {{"id", "67e55044-10b1-426f-9247-bb680e5fe0c8"}}}}
      .dump();
}

HttpReply FakeCloud::answer_cloud(const HttpRequest& r) {
  // Recorded before the refusal below, so a request with a bad signature shows up in requests()
  // with its reason.
  Seen seen{Side::Cloud, r, false, impl_->verify(r)};
  seen.signature_ok = seen.why.empty();
  const bool ok = seen.signature_ok;
  impl_->record(std::move(seen));
  if (!ok)
    return error_reply(401, "APPLICATION_SIGNATURE_REQUIRED", "This application is not recognised");

  // Copied so that the routes run without the mutex; a route may then call issue() or other
  // methods that lock. They are tried in the order they were added, and the first one with a reply
  // wins.
  std::vector<Route> routes;
  {
    std::lock_guard lock(impl_->mutex);
    routes = impl_->routes;
  }
  for (const auto& route : routes)
    if (auto reply = route(r)) return *reply;

  const auto authorization = r.header("authorization");
  // Without a "Bearer " prefix the token stays empty, and issue_locked() never makes an empty one,
  // so the request gets the 401 below.
  const std::string token = authorization && authorization->starts_with("Bearer ")
                                ? std::string(authorization->substr(7))
                                : std::string();
  std::string account;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->valid_access.contains(token))
      return error_reply(401, "UNAUTHORIZED", "JWT expired");
    account = impl_->account;
  }
  const std::string path = path_of(r.target);
  if (r.method == "POST" && (is_turn_path(path) || path == "/v1/operations/execute")) {
    std::lock_guard lock(impl_->mutex);
    // A script is not used up: each matching request gets the same stream until another replaces
    // it. Without a script the request falls through to the 404.
    const auto& script = is_turn_path(path) ? impl_->turn_script : impl_->generation_script;
    if (script) return stream_reply(*script);
  }
  if (path == "/v1/me" && r.method == "GET") return HttpReply::json(200, account);
  if (path == "/v1/me" && r.method == "DELETE") {
    HttpReply reply;
    reply.status = 204;
    return reply;
  }
  if (path == "/shared/tessarine/live/account" && r.method == "PATCH") {
    // Parsing without exceptions: bad JSON comes back as discarded and is answered with 400, as is
    // JSON without the name. The new name is only echoed; GET "/v1/me" keeps returning the stored
    // account.
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.contains("display_name"))
      return error_reply(400, "BAD_REQUEST", "No name");
    return HttpReply::json(200,
                           nlohmann::json{{"account",
                                           {{"user_id", "67e55044-10b1-426f-9247-bb680e5fe0c8"},
                                            {"display_name", body["display_name"]}}}}
                               .dump());
  }
  return error_reply(404, "NOT_FOUND", "No such route");
}

HttpReply FakeCloud::answer_auth(const HttpRequest& r) {
  Seen seen{Side::Auth, r, false, {}};
  // A missing header also compares unequal to the key. Later checks overwrite why, so with several
  // failures the last one is what tests see.
  if (r.header("apikey") != options_.publishable_key) seen.why = "wrong publishable key";
  if (r.header("authorization") || r.header("x-vandrel-app-signature"))
    seen.why = "auth requests carry no session";
  if (r.header("content-type") != "application/json") seen.why = "not JSON";
  const std::string why = seen.why;
  impl_->record(std::move(seen));
  // Taken only now because record() locks the same mutex. From here it is held to the end, which
  // is why tokens come from issue_locked().
  std::lock_guard lock(impl_->mutex);
  // A forced status comes before the verdict on the headers, so it also answers requests that
  // would get 401.
  if (impl_->forced_auth) return HttpReply::json(*impl_->forced_auth, R"({"error":"forced"})");
  if (!why.empty()) return HttpReply::json(401, R"({"message":"Invalid API key"})");
  auto body = nlohmann::json::parse(r.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return HttpReply::json(400, R"({"error":"bad_json"})");
  const std::string path = path_of(r.target);
  // An absent field and one that is not a string both read as empty text.
  const auto text = [&](const char* key) {
    return body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                       : std::string();
  };
  if (path == "/auth/v1/token" && r.method == "POST") {
    const std::string grant = query_value(r.target, "grant_type");
    if (grant == "pkce") {
      auto it = impl_->codes.find(text("auth_code"));
      if (it == impl_->codes.end() || it->second != s256(text("code_verifier")))
        return HttpReply::json(400, R"({"error":"invalid_grant"})");
      // A code works once. A wrong verifier leaves it in place, so a second try with the right one
      // still succeeds.
      impl_->codes.erase(it);
      return HttpReply::json(200, tokens_reply(impl_->issue_locked()));
    }
    if (grant == "refresh_token") {
      auto it = impl_->valid_refresh.find(text("refresh_token"));
      if (it == impl_->valid_refresh.end())
        return HttpReply::json(400, R"({"error":"invalid_grant"})");
      impl_->valid_refresh.erase(it);  // refresh tokens are used once
      HttpReply reply = HttpReply::json(200, tokens_reply(impl_->issue_locked()));
      // The delay travels with the reply instead of being slept here, where the mutex is held. The
      // old token is already gone by then, so a second renewal with it gets 400 even while the
      // first reply is pending.
      reply.delay = impl_->refresh_delay;
      return reply;
    }
    return HttpReply::json(400, R"({"error":"unsupported_grant_type"})");
  }
  if (path == "/auth/v1/verify" && r.method == "POST") {
    auto it = impl_->emails.find(text("email"));
    if (text("type") != "email" || it == impl_->emails.end() || it->second != text("token"))
      return HttpReply::json(403, R"({"error":"otp_expired"})");
    // The emailed code is spent only on success; after a wrong one the address can try again.
    impl_->emails.erase(it);
    return HttpReply::json(200, tokens_reply(impl_->issue_locked()));
  }
  return HttpReply::json(404, R"({"error":"not_found"})");
}

std::string seed_text(const std::vector<std::uint8_t>& seed) { return common::base64_encode(seed); }

}  // namespace tsr_cloud_client::testing
