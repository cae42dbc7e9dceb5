/*
 * Turns sign-in tokens and a pending sign-in attempt into JSON text and back, judges the callback
 * link that ends an attempt, and supplies the form encoding and the PKCE challenge. A callback
 * goes first through code, which checks the shape of the link and the age of the attempt, then
 * through callback_code, which decodes the query with form_decode, matches the state and only then
 * takes the authorization code. No state is kept between calls; the checks rely on the state and
 * start time held by the attempt itself.
 */
#include <openssl/sha.h>

#include <algorithm>
#include <limits>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "common/base64.hpp"
#include "json_text/write.hpp"
#include "text.hpp"
#include "tsr_cloud_client/auth.hpp"

namespace tsr_cloud_client::cloud {

namespace {

using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::Value;

constexpr std::string_view kInvalidCallback = "Invalid sign-in callback";
constexpr std::string_view kExpired = "The sign-in link is invalid or has expired";
constexpr std::string_view kOtherAttempt = "The sign-in link belongs to a different attempt";
constexpr std::string_view kCallbackError =
    "Vandrel couldn\u2019t complete this sign-in link. Start sign-in again.";
constexpr std::string_view kNoCode = "The sign-in link has no authorization code";
// Bounds the code after unescaping, so an escaped byte such as %2F counts once, not three times.
constexpr std::size_t kMaxCodeBytes = 4096;

using text::fail;

// Gives -1 for a character that is not a hex digit, which form_unescape uses to tell a real escape
// from a stray percent sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Never fails: a malformed or cut-off escape stays as literal text. "a%2Bb+c" becomes "a+b c",
// while "%4" and "%zz" come out unchanged.
std::string form_unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Iterates as unsigned char so that bytes above 127 index the digit table correctly. Multi-byte
// UTF-8 is escaped byte by byte: "a b/é" is appended as "a+b%2F%C3%A9".
void form_escape(std::string& out, std::string_view s) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
        c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
}

}  // namespace

std::string Tokens::to_json() const {
  Value::Object members;
  members.push_back({"access_token", {}, {}, Value::string(access_token)});
  members.push_back({"refresh_token", {}, {}, Value::string(refresh_token)});
  return json_text::write(Value::object(std::move(members)));
}

Result<Tokens> read_json(const Reader& r, const Value& v, std::type_identity<Tokens>) {
  Tokens out;
  auto done = Record(r, v, "struct Tokens")
                  .required("access_token", out.access_token)
                  .required("refresh_token", out.refresh_token)
                  .finish();
  return json_text::finished(std::move(done), std::move(out));
}

std::string PendingAuth::to_json() const {
  Value::Object members;
  members.push_back({"verifier", {}, {}, Value::string(verifier)});
  members.push_back({"state", {}, {}, Value::string(state)});
  members.push_back({"started", {}, {}, Value::unsigned_integer(started)});
  // Left out when there is none; read_json takes the member as optional, so both forms read back.
  if (web_document)
    members.push_back({"web_document", {}, {}, Value::string(web_document->to_string())});
  return json_text::write(Value::object(std::move(members)));
}

Result<PendingAuth> read_json(const Reader& r, const Value& v, std::type_identity<PendingAuth>) {
  PendingAuth out;
  std::optional<std::string> document;
  auto done = Record(r, v, "struct PendingAuth")
                  .required("verifier", out.verifier)
                  .required("state", out.state)
                  .required("started", out.started)
                  .optional("web_document", document)
                  .finish();
  if (!done) return std::unexpected(std::move(done.error()));
  // The id is read as plain text and converted only after the record as a whole has passed, so a
  // malformed UUID fails the read instead of being dropped.
  if (document) {
    auto parsed = common::Uuid::parse(*document);
    if (!parsed) return std::unexpected(r.custom("UUID parsing failed", v));
    out.web_document = *parsed;
  }
  return out;
}

// The valid span is half open: with started 1000, an attempt is live from second 1000 up to but
// not including 1000 + kLifetimeSeconds. A start in the future counts as expired, as does a clock
// before the epoch, whose negative value must not reach the unsigned conversion.
bool PendingAuth::expired(const common::WallClock& clock) const {
  const std::int64_t ms = clock.now_ms();
  if (ms < 0) return true;
  const auto now = static_cast<std::uint64_t>(ms / 1000);
  // Saturates instead of wrapping: a huge started value read from JSON would otherwise give a
  // small end.
  const std::uint64_t end = started > std::numeric_limits<std::uint64_t>::max() - kLifetimeSeconds
                                ? std::numeric_limits<std::uint64_t>::max()
                                : started + kLifetimeSeconds;
  return !(started <= now && now < end);
}

std::expected<std::string, std::string> PendingAuth::code(std::string_view callback,
                                                          const common::WallClock& clock) const {
  auto parsed = boost::urls::parse_uri(callback);
  if (!parsed) return fail(kInvalidCallback);
  const boost::urls::url_view& u = *parsed;
  std::string scheme(u.scheme());
  // URI schemes are case-insensitive, so "Tessarine" passes; host and path are compared exactly.
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool port = u.has_port() && !u.port().empty();
  if (scheme != "tessarine" || !u.has_authority() || u.encoded_host() != "auth" ||
      u.encoded_path() != "/callback" || u.has_userinfo() || port || u.has_fragment())
    return fail(kExpired);
  if (expired(clock)) return fail(kExpired);
  return callback_code(u.has_query() ? std::string_view(u.encoded_query()) : std::string_view());
}

// The state is checked before anything else in the query is believed, so an error or code from
// another attempt is reported as kOtherAttempt.
std::expected<std::string, std::string> PendingAuth::callback_code(std::string_view query) const {
  const auto pairs = form_decode(query);
  std::size_t states = 0;
  bool state_matches = false;
  for (const auto& [name, value] : pairs) {
    if (name != "state") continue;
    ++states;
    state_matches = value == state;
  }
  // Exactly one state is required. The loop keeps only the last comparison, which is enough
  // because a repeated state fails on the count.
  if (states != 1 || !state_matches) return fail(kOtherAttempt);
  for (const auto& [name, value] : pairs)
    if (name == "error" || name == "error_code") return fail(kCallbackError);
  std::optional<std::string> code;
  std::size_t codes = 0;
  for (const auto& [name, value] : pairs) {
    if (name != "code") continue;
    ++codes;
    code = value;
  }
  // The count is tested first: with exactly one match, code is known to hold a value when it is
  // dereferenced.
  if (codes != 1 || code->empty() || code->size() > kMaxCodeBytes) return fail(kNoCode);
  return *code;
}

// Splits before unescaping, so an escaped & or = stays inside its value. Order and duplicates are
// kept, which lets callback_code count repeats. "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c,
// x=y).
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(at, end - at);
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(form_unescape(piece), std::string());
      } else {
        out.emplace_back(form_unescape(piece.substr(0, eq)), form_unescape(piece.substr(eq + 1)));
      }
    }
    // Steps past the separator; after the last piece this is size + 1, which ends the loop even
    // for an empty query.
    at = end + 1;
  }
  return out;
}

std::string form_pair(std::string_view name, std::string_view value) {
  std::string out;
  form_escape(out, name);
  out.push_back('=');
  form_escape(out, value);
  return out;
}

// The S256 form of PKCE: SHA-256 of the verifier in unpadded URL-safe base64. The 32 digest bytes
// give 44 base64 characters, 43 once the padding is removed.
std::string pkce_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  std::string out = common::base64_encode(std::span<const std::uint8_t>(digest, sizeof digest));
  for (auto& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

}  // namespace tsr_cloud_client::cloud
