// An ephemeral store: a key-value store for short-lived state (who is where)
// that is never part of a document's history. Each entry lives for a fixed
// time after it was last set here or received from a peer, on a clock the
// owner can replace. One key's entry, or all of them, encode into a small
// versioned blob that a peer's store applies; a newer write of a key (a
// higher per-key clock, at least the wall time in milliseconds) replaces
// an older one, a stale or repeated one is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/types.hpp"

namespace crdt {

class EphemeralStore {
 public:
  // Milliseconds on any steady scale; only differences are read.
  using Clock = std::function<std::int64_t()>;

  // Entries expire timeout_ms after their last set or receipt; without a
  // clock the steady clock is used.
  explicit EphemeralStore(std::int64_t timeout_ms, Clock clock = {});

  void set(std::string_view key, Value value);
  void remove(std::string_view key);
  // The live value of key, expired entries excluded.
  std::optional<Value> get(std::string_view key) const;
  // Live keys in byte order.
  std::vector<std::string> keys() const;
  std::map<std::string, Value> states() const;
  std::int64_t timeout_ms() const { return timeout_ms_; }

  // One key's entry (a removed key encodes its removal); NotFound when
  // the store holds nothing for it.
  Result<Bytes> encode(std::string_view key) const;
  // Every live entry.
  Bytes encode_all() const;
  // Merges a peer's blob. Malformed bytes change nothing.
  Result<void> apply(std::span<const std::uint8_t> bytes);
  // Drops every entry whose time is up.
  void remove_outdated();

  // The blob's format version.
  static constexpr std::uint32_t kVersion = 1;

  // One decoded entry of a blob, for holders that rewrite entries on the
  // way (a relay adding who sent them).
  struct Entry {
    std::string key;
    std::uint64_t clock = 0;
    std::optional<Value> value;  // none: removed
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  static Result<std::vector<Entry>> decode(std::span<const std::uint8_t> bytes);
  static Bytes encode_entries(std::span<const Entry> entries);

 private:
  struct Slot {
    std::uint64_t clock = 0;
    std::optional<Value> value;
    std::int64_t touched = 0;
  };
  std::int64_t now() const;
  bool expired(const Slot& slot) const;

  std::int64_t timeout_ms_;
  Clock clock_;
  std::map<std::string, Slot, std::less<>> slots_;
};

}  // namespace crdt
