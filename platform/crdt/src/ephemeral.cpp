/*
 * Keeps short-lived entries per key, where the higher clock wins and an entry lapses once
 * timeout_ms_ passes without a write or an accepted incoming entry. Local writes raise the key's
 * clock and stamp the local time; encode and encode_all turn slots into bytes, and apply on a
 * receiving store decodes and merges them. Reads merely hide lapsed slots, and remove_outdated is
 * what frees them. A removed key keeps its slot without a value, so its clock still beats older
 * writes until it lapses too.
 */
#include "crdt/ephemeral.hpp"

#include <algorithm>
#include <chrono>

#include "codec.hpp"

namespace crdt {

namespace {

// Expiry runs on the steady clock, so a change of the wall time neither kills nor revives entries.
// Its readings mean nothing to another machine, which is why touched is not encoded.
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A value tag byte after each entry's clock: 0 removed, 1 a value follows.
constexpr std::uint8_t kRemoved = 0;
constexpr std::uint8_t kPresent = 1;

// A write's clock: above the key's last one and at least the wall time, so
// a replica that starts afresh still writes above what its previous
// session left in other stores.
std::uint64_t next_clock(std::uint64_t previous) {
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  // With 1000 before and a wall time of 5000 the result is 5000; if the wall then falls back to
  // 900, the next one is 5001. A time before the epoch becomes 0 first, since the cast would turn
  // it into a huge clock.
  return std::max(previous + 1, static_cast<std::uint64_t>(std::max<std::int64_t>(wall, 0)));
}

}  // namespace

EphemeralStore::EphemeralStore(std::int64_t timeout_ms, Clock clock)
    : timeout_ms_(timeout_ms), clock_(clock ? std::move(clock) : Clock(steady_ms)) {}

std::int64_t EphemeralStore::now() const { return clock_(); }

// The limit itself counts as expired: touched at 1000 with a timeout of 300, a slot is gone at
// 1300.
bool EphemeralStore::expired(const Slot& slot) const { return now() - slot.touched >= timeout_ms_; }

void EphemeralStore::set(std::string_view key, Value value) {
  auto it = slots_.find(key);
  if (it == slots_.end()) it = slots_.emplace(std::string(key), Slot{}).first;
  it->second.clock = next_clock(it->second.clock);
  it->second.value = std::move(value);
  it->second.touched = now();
}

void EphemeralStore::remove(std::string_view key) {
  auto it = slots_.find(key);
  if (it == slots_.end()) return;
  it->second.clock = next_clock(it->second.clock);
  // The slot stays, so encode can still send the removal with its new clock.
  it->second.value.reset();
  it->second.touched = now();
}

std::optional<Value> EphemeralStore::get(std::string_view key) const {
  auto it = slots_.find(key);
  if (it == slots_.end() || !it->second.value || expired(it->second)) return std::nullopt;
  return it->second.value;
}

std::vector<std::string> EphemeralStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, slot] : slots_)
    if (slot.value && !expired(slot)) out.push_back(key);
  return out;
}

std::map<std::string, Value> EphemeralStore::states() const {
  std::map<std::string, Value> out;
  for (const auto& [key, slot] : slots_)
    if (slot.value && !expired(slot)) out.emplace(key, *slot.value);
  return out;
}

Bytes EphemeralStore::encode_entries(std::span<const Entry> entries) {
  codec::Writer w;
  w.varint(kVersion);
  w.varint(entries.size());
  for (const auto& e : entries) {
    w.str(e.key);
    w.varint(e.clock);
    if (e.value) {
      w.u8(kPresent);
      codec::write_value(w, *e.value);
    } else {
      w.u8(kRemoved);
    }
  }
  return w.take();
}

// Fails only for a key without a slot. A removed key encodes as a removal, which encode_all leaves
// out, so this is the call that passes removals on.
Result<Bytes> EphemeralStore::encode(std::string_view key) const {
  auto it = slots_.find(key);
  if (it == slots_.end()) return std::unexpected(Error{ErrorCode::NotFound});
  const Entry entry{it->first, it->second.clock, it->second.value};
  return encode_entries(std::span(&entry, 1));
}

Bytes EphemeralStore::encode_all() const {
  std::vector<Entry> entries;
  for (const auto& [key, slot] : slots_)
    if (slot.value && !expired(slot)) entries.push_back({key, slot.clock, slot.value});
  return encode_entries(entries);
}

Result<std::vector<EphemeralStore::Entry>> EphemeralStore::decode(
    std::span<const std::uint8_t> bytes) {
  codec::Reader r(bytes);
  if (auto v = codec::read_version(r, kVersion); !v) return std::unexpected(v.error());
  // Each entry takes at least its key length, clock and tag.
  auto count = r.count(3);
  if (!count) return std::unexpected(count.error());
  std::vector<Entry> out;
  out.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    Entry e;
    auto key = r.str();
    if (!key) return std::unexpected(key.error());
    if (!codec::valid_utf8(*key)) return std::unexpected(Error{ErrorCode::Malformed});
    e.key = std::move(*key);
    auto clock = r.varint();
    if (!clock) return std::unexpected(clock.error());
    e.clock = *clock;
    auto tag = r.u8();
    if (!tag) return std::unexpected(tag.error());
    if (*tag == kPresent) {
      auto value = codec::read_value(r);
      if (!value) return std::unexpected(value.error());
      // Entries hold plain values; a container id means nothing to a peer.
      if (value->container()) return std::unexpected(Error{ErrorCode::Malformed});
      e.value = std::move(*value);
    } else if (*tag != kRemoved) {
      return std::unexpected(Error{ErrorCode::Malformed});
    }
    out.push_back(std::move(e));
  }
  // Bytes left after the last entry mean the count and the content disagree.
  if (!r.done()) return std::unexpected(Error{ErrorCode::Malformed});
  return out;
}

Result<void> EphemeralStore::apply(std::span<const std::uint8_t> bytes) {
  // Everything is read before anything changes.
  auto entries = decode(bytes);
  if (!entries) return std::unexpected(entries.error());
  const auto t = now();
  for (auto& e : *entries) {
    auto it = slots_.find(e.key);
    // On equal clocks the local entry stays, so applying the same bytes twice changes nothing
    // while it lives. A live slot at 7 refuses 7 and takes 8; an expired slot takes any clock.
    if (it != slots_.end() && !expired(it->second) && it->second.clock >= e.clock) continue;
    if (it == slots_.end()) it = slots_.emplace(std::move(e.key), Slot{}).first;
    it->second = Slot{e.clock, std::move(e.value), t};
  }
  return {};
}

// Removals go as well once they expire, and with them the clock that held back older writes to the
// key.
void EphemeralStore::remove_outdated() {
  std::erase_if(slots_, [this](const auto& kv) { return expired(kv.second); });
}

}  // namespace crdt
