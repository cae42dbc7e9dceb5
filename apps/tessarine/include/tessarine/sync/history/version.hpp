// A version of a shared document as the cloud lists it (and as the local
// room of scripted runs saves it), and the frontier token that names the
// CRDT state a version stands for. Kept free of the engine and the mirror,
// so the local room can hold its saved versions.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/types.hpp"

namespace tessarine::sync::history {

struct Version {
  common::Uuid id;
  std::string name;
  std::string kind;  // "named", "publish", anything else is automatic
  std::optional<common::Uuid> created_by;
  std::string created_by_name;
  std::string created_at;  // ISO 8601
  std::string frontiers;   // frontier token
  std::vector<std::string> missing_assets;

  // The name; without one "Published version" or "Automatic version".
  std::string title() const;
  // "2025-03-04 10:20 UTC" from "2025-03-04T10:20:30Z".
  std::string time() const;
  // " · 2 media missing", or empty.
  std::string missing() const;
  friend bool operator==(const Version&, const Version&) = default;
};

// The "versions" array of a list reply, in the order given; any version
// lacking a required key makes the whole body unreadable.
std::expected<std::vector<Version>, std::string> read_versions(std::string_view body);

// The ids sorted, as count, then peer and zigzag counter (LEB128 varints),
// in unpadded base64url. The empty frontier is "AA".
std::string frontier_token(const crdt::Frontiers& frontiers);
// The token's bytes (the decoder's message when it is not base64url).
std::expected<std::vector<std::uint8_t>, std::string> token_bytes(std::string_view token);
// The frontiers the token names (the CRDT library's message when its bytes
// are not a frontier).
std::expected<crdt::Frontiers, std::string> decode_token(std::string_view token);

// Unpadded base64url (RFC 4648, "-_" alphabet).
std::string base64url(std::span<const std::uint8_t> bytes);

}  // namespace tessarine::sync::history
