// The cloud session and a browser sign-in attempt, as the cloud client
// keeps them in its session slot and in the keyring.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.hpp"
#include "common/uuid.hpp"
#include "json_text/reader.hpp"

namespace tsr_cloud_client::cloud {

struct Tokens {
  std::string access_token;
  std::string refresh_token;

  // {"access_token", "refresh_token"}, compact.
  std::string to_json() const;
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

// Both members required; the auth server's other members are ignored.
json_text::Result<Tokens> read_json(const json_text::Reader&, const json_text::Value&,
                                    std::type_identity<Tokens>);

// One browser sign-in that has been started and not yet finished. It is
// valid for 900 seconds from `started`.
struct PendingAuth {
  static constexpr std::uint64_t kLifetimeSeconds = 900;

  std::string verifier;  // 64 lower-case hex digits: the PKCE code verifier
  std::string state;     // 32 lower-case hex digits the callback must echo
  std::uint64_t started = 0;
  std::optional<common::Uuid> web_document;

  // {"verifier", "state", "started", "web_document"} in that order, the last
  // only when present.
  std::string to_json() const;

  // False exactly while started <= now < started + 900 s; a clock before
  // 1970 makes every attempt expired.
  bool expired(const common::WallClock& clock = common::system_clock()) const;
  // The authorisation code of a callback URL
  // ("tessarine://auth/callback?state=...&code=...").
  std::expected<std::string, std::string> code(
      std::string_view callback, const common::WallClock& clock = common::system_clock()) const;
  // The query part of that work.
  std::expected<std::string, std::string> callback_code(std::string_view query) const;

  friend bool operator==(const PendingAuth&, const PendingAuth&) = default;
};

json_text::Result<PendingAuth> read_json(const json_text::Reader&, const json_text::Value&,
                                         std::type_identity<PendingAuth>);

// "application/x-www-form-urlencoded" pairs: a plus sign is a space and
// percent escapes are decoded (a broken escape stays as it is).
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query);
// The form-encoded "name=value" of one pair: letters, digits and "*-._"
// stay, a space becomes "+", every other byte a %XX escape.
std::string form_pair(std::string_view name, std::string_view value);

// The PKCE S256 challenge of a verifier: base64url of its SHA-256, no
// padding (43 characters).
std::string pkce_challenge(std::string_view verifier);

}  // namespace tsr_cloud_client::cloud
