// Who else looks at a shared document and where: each replica publishes one
// `State` under its replica id in an ephemeral store whose entries expire
// 30 s after they were last set or received; the relay forwards the bytes
// and adds the publishing account as "user". `peers` turns the live entries
// into the records the overlays draw, afresh on every call.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/uuid.hpp"
#include "crdt/ephemeral.hpp"
#include "tsr_sync/error.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync::presence {

inline constexpr std::int64_t kExpiryMs = 30'000;
// At most this many selected elements are written.
inline constexpr std::size_t kMaxElements = 512;

struct State {
  std::optional<std::uint64_t> slide;
  std::optional<crdt::Bytes> caret;   // an encoded `crdt::Cursor`
  std::optional<crdt::Bytes> anchor;  // the selection's other end
  std::vector<std::uint64_t> elements;
  std::optional<std::array<float, 2>> pointer;
  bool typing = false;
  bool agent_active = false;

  // Compact JSON, keys in declaration order.
  std::string to_json() const;
  // An object in any key order (unknown keys skipped, a repeated key
  // refused) or the seven values as an array; the reader's error text.
  static std::expected<State, std::string> from_json(std::string_view text);
  friend bool operator==(const State&, const State&) = default;
};

struct Peer {
  std::string key;
  std::string user;
  std::string name;
  std::uint8_t colour = 0;
  std::optional<std::uint64_t> slide;
  std::optional<Position> caret;
  std::optional<Position> anchor;
  std::vector<std::uint64_t> elements;
  std::optional<std::array<float, 2>> pointer;  // both coordinates finite
  bool typing = false;
  bool agent_active = false;
  friend bool operator==(const Peer&, const Peer&) = default;
};

// A member's display name and colour, looked up by account.
struct MemberInfo {
  std::string name;
  std::uint8_t colour = 0;
};
using MemberLookup = std::function<std::optional<MemberInfo>(const common::Uuid& user)>;

class Presence {
 public:
  // An empty store with the 30 s expiry on the steady clock.
  Presence();
  // The same on a clock of the caller's (milliseconds).
  explicit Presence(crdt::EphemeralStore::Clock clock);

  // Sets key to {"data": the state's JSON} and gives that entry's bytes.
  Result<crdt::Bytes> encode(std::string_view key, const State& state);
  // Merges bytes from the relay; the store is unchanged on an error.
  std::expected<void, std::string> apply(std::span<const std::uint8_t> bytes);
  // The other replicas' readable entries, expired ones removed first,
  // sorted by key bytes.
  std::vector<Peer> peers(Mirror& mirror, const MemberLookup& members);

  crdt::EphemeralStore& store() { return store_; }

 private:
  crdt::EphemeralStore store_;
};

}  // namespace tsr_sync::presence
