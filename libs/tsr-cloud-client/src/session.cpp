// Sign-in in the browser or with an e-mailed code, the session's renewal,
// restore and sign-out, and the account calls.
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "shared.hpp"
#include "text.hpp"

namespace tsr_cloud_client::cloud {

namespace {

constexpr std::string_view kExpired = "The sign-in link is invalid or has expired";
constexpr std::string_view kBadSignInUrl = "Invalid Cloud sign-in URL";
constexpr std::string_view kClock = "The system clock is invalid";
constexpr std::string_view kBrowser = "Could not open your browser";
constexpr std::string_view kBadAuthUrl = "Invalid Vandrel Auth URL";
constexpr std::string_view kNoAuth = "Could not connect to Vandrel Auth";
constexpr std::string_view kTooMany =
    "Too many sign-in attempts. Wait a moment before trying again.";
constexpr std::string_view kAuthDown =
    "Vandrel Auth is temporarily unavailable. Try again in a moment.";
constexpr std::string_view kTokenRefused =
    "Vandrel could not renew or complete this sign-in. Start sign-in again.";
constexpr std::string_view kCodeRefused =
    "The code was rejected. Request a fresh email and use its code before opening the link.";
constexpr std::string_view kEmptySession = "Vandrel returned an invalid account session";
constexpr std::string_view kBadAddress = "Enter the email address that received the code.";
constexpr std::string_view kBadCode = "Enter the numeric code from your latest email.";
constexpr std::string_view kStoredSession = "The stored account session could not be read";
constexpr std::string_view kStoredAttempt = "Could not read the stored sign-in attempt";
constexpr std::size_t kMaxStoredTokenBytes = 2048;
constexpr std::size_t kMaxAddressBytes = 254;

using text::fail;

using Done = std::expected<void, std::string>;
using Loaded = std::expected<std::optional<std::string>, std::string>;

// Plain functions, not coroutines (see `on_blocking_pool`).
net::Awaitable<Done> store_save(std::shared_ptr<credentials::Store> store, std::string account,
                                std::string bytes) {
  // The job owns a shared_ptr and its own strings, so it can finish after the caller has gone. The
  // second argument is the result if the job vanishes without sending one.
  return on_blocking_pool<Done>([store, account = std::move(account),
                                 bytes = std::move(bytes)] { return store->save(account, bytes); },
                                fail(credentials::kSaveFailed));
}

net::Awaitable<Done> store_clear(std::shared_ptr<credentials::Store> store, std::string account) {
  return on_blocking_pool<Done>(
      [store, account = std::move(account)] { return store->clear(account); },
      fail(credentials::kRemoveFailed));
}

// Three outcomes: an error when reading failed, an empty optional when nothing is stored,
// otherwise the stored text.
net::Awaitable<Loaded> store_load(std::shared_ptr<credentials::Store> store, std::string account) {
  return on_blocking_pool<Loaded>(
      [store, account = std::move(account)] { return store->load(account); },
      fail(credentials::kReadFailed));
}

// Request bodies, built in plain functions: braced lists inside coroutines
// are what g++ 12 mishandles.
std::string pkce_body(const std::string& code, const std::string& verifier) {
  return json_text::dump(nlohmann::json{{"auth_code", code}, {"code_verifier", verifier}});
}
std::string email_body(const std::string& address, const std::string& code) {
  return json_text::dump(nlohmann::json{{"email", address}, {"token", code}, {"type", "email"}});
}
std::string refresh_body(const std::string& refresh_token) {
  return json_text::dump(nlohmann::json{{"refresh_token", refresh_token}});
}
std::string name_body(const std::string& name) {
  return json_text::dump(nlohmann::json{{"display_name", name}});
}

// The JSON that stands for tokens in the keyring: without the access
// token when the whole record would be longer than 2,048 bytes.
std::string stored_form(const Tokens& tokens) {
  std::string json = tokens.to_json();
  // A record of exactly 2,048 bytes is kept whole; at 2,049 the access token becomes empty. The
  // refresh token must stay, since it is all that renew sends to get a new pair.
  if (json.size() > kMaxStoredTokenBytes) json = Tokens{"", tokens.refresh_token}.to_json();
  return json;
}

}  // namespace

net::http::Request auth_request(const Cloud::Shared& shared, std::string url, std::string body) {
  net::http::Request request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.push_back({"apikey", shared.publishable_key});
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  request.timeout = shared.timeouts.auth;
  return request;
}

// Blocks the calling thread, unlike store_save; start_auth uses it because it is not a coroutine.
std::expected<void, std::string> save_credential(credentials::Store& store,
                                                 std::string_view account, std::string_view json) {
  return store.save(account, json);
}

// Blocks on the credential store and on launching the browser. The attempt is stored before the
// browser opens, so that restore_pending can find it if the program restarts while the user is
// signing in.
std::expected<PendingAuth, std::string> Cloud::start_auth(
    bool create, std::optional<common::Uuid> web_document) const {
  PendingAuth pending;
  // Two 32-digit hex strings make 64 characters, within the 43 to 128 that PKCE allows for a
  // verifier.
  pending.verifier = text::uuid_hex() + text::uuid_hex();
  pending.state = text::uuid_hex();
  pending.web_document = web_document;
  auto page = join(cloud_origin_, "desktop-auth");
  if (!page) return fail(kBadSignInUrl);
  // Only the challenge derived from the verifier goes into the URL; the verifier itself stays in
  // pending until exchange sends it.
  const std::string url = *page + "?" + form_pair("challenge", pkce_challenge(pending.verifier)) +
                          "&" + form_pair("state", pending.state) + "&" +
                          form_pair("intent", create ? "create" : "sign-in");
  const std::int64_t ms = shared_->clock->now_ms();
  // Refused before the cast below, which would turn a negative time into a huge unsigned one.
  if (ms < 0) return fail(kClock);
  // Whole seconds, rounded down: 1,999 ms is stored as 1.
  pending.started = static_cast<std::uint64_t>(ms / 1000);
  if (auto saved = save_credential(*shared_->store, pending_id(), pending.to_json()); !saved)
    return std::unexpected(saved.error());
  // Without a browser the attempt cannot go on, so its record is removed. The result of that
  // removal is dropped in favour of the browser error.
  if (!runtime::open_url(url)) {
    (void)shared_->store->clear(pending_id());
    return fail(kBrowser);
  }
  return pending;
}

// Expiry is tested before any request is made, so a stale attempt costs no network call. The
// tokens then take the same path as those from an e-mailed code.
net::Awaitable<std::expected<Account, std::string>> Cloud::exchange(PendingAuth pending,
                                                                    std::string code) const {
  if (pending.expired(*shared_->clock)) co_return fail(kExpired);
  const std::string body = pkce_body(code, pending.verifier);
  auto tokens = co_await auth_token("pkce", body);
  if (!tokens) co_return std::unexpected(tokens.error());
  co_return co_await finish_sign_in(std::move(*tokens));
}

// Common end of both sign-in ways: store the session, publish it in memory, forget the pending
// attempt, then fetch the account.
net::Awaitable<std::expected<Account, std::string>> Cloud::finish_sign_in(Tokens tokens) const {
  // Declared before the guard and so destroyed after it: the mutex is still alive when the guard
  // lets go.
  std::shared_ptr<Shared> shared = shared_;
  {
    // The guard's block ends before account() is called. A renewal started by that call would wait
    // for this same slot, and holding it here would leave both stuck.
    auto guard = co_await lock_slot(*shared);
    auto saved = co_await store_save(shared->store, credential_id(), stored_form(tokens));
    // On a failed save the tokens already in memory stay in use, so memory does not run ahead of
    // the store.
    if (!saved) co_return std::unexpected(saved.error());
    shared->tokens = std::move(tokens);
  }
  // Comes after the session is saved, so a failed save leaves the pending attempt stored. An error
  // here is returned although the new session is already in place.
  auto cleared = co_await store_clear(shared->store, pending_id());
  if (!cleared) co_return std::unexpected(cleared.error());
  co_return co_await account();
}

// Checks both inputs locally first, so a typing mistake is answered without a request.
net::Awaitable<std::expected<Tokens, std::string>> Cloud::email_code_tokens(
    std::string email, std::string code) const {
  const std::string address = text::trim(email);
  const std::string digits = text::trim(code);
  // Outer blanks are already trimmed, so has_space finds only those inside the address. The size
  // limit counts bytes, not characters.
  if (address.empty() || address.find('@') == std::string::npos || text::has_space(address) ||
      address.size() > kMaxAddressBytes)
    co_return fail(kBadAddress);
  const bool numeric = std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
  // The length test also catches an empty code, for which all_of returns true. The code stays
  // text, so leading zeros survive: "001234" is sent with all six digits.
  if (digits.size() < 6 || digits.size() > 10 || !numeric) co_return fail(kBadCode);
  auto url = join(auth_origin_, "auth/v1/verify");
  if (!url) co_return fail(kBadAuthUrl);
  const std::string body = email_body(address, digits);
  // The last argument is the message for a refusal, so the user is told about the code rather than
  // about a renewal.
  co_return co_await request_tokens(std::move(*url), body, std::string(kCodeRefused));
}

net::Awaitable<std::expected<Account, std::string>> Cloud::verify_email_code(
    std::string email, std::string code) const {
  auto tokens = co_await email_code_tokens(std::move(email), std::move(code));
  if (!tokens) co_return std::unexpected(tokens.error());
  co_return co_await finish_sign_in(std::move(*tokens));
}

// Serves both the first exchange ("pkce") and renew ("refresh_token"); the grant type travels in
// the query, the rest in the body.
net::Awaitable<std::expected<Tokens, std::string>> Cloud::auth_token(std::string grant_type,
                                                                     std::string body) const {
  auto url = join(auth_origin_, "auth/v1/token");
  if (!url) co_return fail(kBadAuthUrl);
  co_return co_await request_tokens(*url + "?" + form_pair("grant_type", grant_type),
                                    std::move(body), std::string(kTokenRefused));
}

// Sends one request to the auth server and turns each outcome into a message. Changes no session
// state: storing and publishing the tokens is left to the callers.
net::Awaitable<std::expected<Tokens, std::string>> Cloud::request_tokens(
    std::string url, std::string body, std::string failure) const {
  std::shared_ptr<Shared> shared = shared_;
  auto response =
      co_await shared->http->send(auth_request(*shared, std::move(url), std::move(body)));
  if (!response) co_return fail(kNoAuth);
  const unsigned status = response->status();
  // Tested ahead of the general check below, which would otherwise report 429 with the caller's
  // refusal message.
  if (status == 429) co_return fail(kTooMany);
  if (status >= 500 && status <= 599) co_return fail(kAuthDown);
  // Whatever is left outside 200 to 299 is a refusal, so a 302 fails just as a 400 does.
  if (status < 200 || status > 299) co_return std::unexpected(std::move(failure));
  auto bytes = co_await cloud::body(*response, kMaxJsonBytes);
  if (!bytes) co_return std::unexpected(bytes.error());
  auto tokens = parse_as<Tokens>(*bytes);
  if (!tokens) co_return std::unexpected(tokens.error());
  // An empty access token is normal in the stored form but not in a fresh reply, so the check
  // belongs here and not in the parsing.
  if (tokens->access_token.empty() || tokens->refresh_token.empty()) co_return fail(kEmptySession);
  co_return std::move(*tokens);
}

// Writes the stored copy only; shared->tokens is left as it is.
net::Awaitable<std::expected<void, std::string>> Cloud::save_tokens(Tokens tokens) const {
  co_return co_await store_save(shared_->store, credential_id(), stored_form(tokens));
}

// Loads the stored session into memory: true when there is one, false when nothing is stored. No
// request is made, so true does not mean that the server still accepts it.
net::Awaitable<std::expected<bool, std::string>> Cloud::restore() const {
  std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await lock_slot(*shared);
  auto loaded = co_await store_load(shared->store, credential_id());
  if (!loaded) co_return std::unexpected(loaded.error());
  if (!*loaded) {
    // Nothing stored means signed out, so tokens left in memory are dropped too.
    shared->tokens.reset();
    co_return false;
  }
  auto tokens = parse_as<Tokens>(**loaded);
  // An unreadable record is an error and not "signed out"; memory and the stored record are both
  // left untouched.
  if (!tokens) co_return fail(kStoredSession);
  shared->tokens = std::move(*tokens);
  co_return true;
}

// Calls the store directly and so blocks its caller. An empty optional means there is no attempt
// to resume, either because none was stored or because it had expired.
std::expected<std::optional<PendingAuth>, std::string> Cloud::restore_pending() const {
  auto loaded = shared_->store->load(pending_id());
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::optional<PendingAuth>();
  auto pending = parse_as<PendingAuth>(**loaded);
  if (!pending) return fail(kStoredAttempt);
  if (pending->expired(*shared_->clock)) {
    // An expired attempt is removed as it is found, so the next start does not meet it again.
    if (auto cleared = shared_->store->clear(pending_id()); !cleared)
      return std::unexpected(cleared.error());
    return std::optional<PendingAuth>();
  }
  return std::optional<PendingAuth>(std::move(*pending));
}

// Memory is cleared last: if either removal fails, the session remains in use and the call can be
// repeated.
net::Awaitable<std::expected<void, std::string>> Cloud::sign_out() const {
  std::shared_ptr<Shared> shared = shared_;
  auto guard = co_await lock_slot(*shared);
  auto pending = co_await store_clear(shared->store, pending_id());
  if (!pending) co_return std::unexpected(pending.error());
  auto session = co_await store_clear(shared->store, credential_id());
  if (!session) co_return std::unexpected(session.error());
  shared->tokens.reset();
  co_return std::expected<void, std::string>{};
}

// Reports only whether the request was accepted; it does not clear the tokens itself, which is the
// work of sign_out.
net::Awaitable<std::expected<void, std::string>> Cloud::request_account_deletion() const {
  auto response = co_await request(Method::Delete, "v1/me", std::nullopt, std::nullopt, false);
  if (!response) co_return std::unexpected(response.error());
  co_return std::expected<void, std::string>{};
}

// Takes the access token that was refused and returns one to use instead. If two requests are
// refused with A, the first refreshes to B; the second then finds B in the slot and returns it
// without another refresh.
net::Awaitable<std::expected<std::string, std::string>> Cloud::renew(std::string refused) const {
  std::shared_ptr<Shared> shared = shared_;
  // Held through the refresh request: requests refused with the same token
  // wait here and then find the new one.
  auto guard = co_await lock_slot(*shared);
  if (!shared->tokens) co_return fail(kSignIn);
  // A differing token means that somebody else has renewed or signed in since the refusal.
  if (shared->tokens->access_token != refused) co_return shared->tokens->access_token;
  const std::string body = refresh_body(shared->tokens->refresh_token);
  auto fresh = co_await auth_token("refresh_token", body);
  if (!fresh) co_return std::unexpected(fresh.error());
  // Saved before it is published: after a failed save, memory still holds the old pair.
  auto saved = co_await store_save(shared->store, credential_id(), stored_form(*fresh));
  if (!saved) co_return std::unexpected(saved.error());
  shared->tokens = std::move(*fresh);
  co_return shared->tokens->access_token;
}

net::Awaitable<std::expected<Account, std::string>> Cloud::account() const {
  auto value = co_await json(Method::Get, "v1/me", std::nullopt, std::nullopt);
  if (!value) co_return std::unexpected(value.error());
  co_return read_as<Account>(*value);
}

net::Awaitable<std::expected<AccountIdentity, std::string>> Cloud::save_account_name(
    std::string name) const {
  const std::string body = name_body(name);
  auto value = co_await json(Method::Patch, "shared/tessarine/live/account", body, std::nullopt);
  if (!value) co_return std::unexpected(value.error());
  // The reply is {"account": identity}, the member required once.
  const json_text::Value* account = value->is_object() ? value->find("account") : nullptr;
  // find returns a single member, so repeats have to be counted. Two "account" members give 2 and
  // the reply is refused.
  std::size_t named = 0;
  if (value->is_object())
    for (const auto& m : value->members()) named += m.key == "account";
  if (!account || named != 1) co_return fail(kUnreadable);
  co_return read_as<AccountIdentity>(*account);
}

}  // namespace tsr_cloud_client::cloud
