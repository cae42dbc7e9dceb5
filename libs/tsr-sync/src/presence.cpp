/*
 * Exchanges short-lived participant states, such as caret, selected elements and pointer, through
 * an expiring key-value store. A state travels as JSON text under "data" in a value map. On the
 * reading side, entries pass a chain of checks, names and colours come from the caller's member
 * lookup, and encoded cursors are resolved against the mirror's document, giving a list of peers
 * sorted by key.
 */
#include "tsr_sync/presence.hpp"

#include <algorithm>
#include <cmath>

#include "common/number.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"

namespace tsr_sync::presence {

namespace {

// Writes bytes as a JSON array of numbers: 1 and 255 give [1,255]. Absent bytes give null, while
// present but empty ones give [].
void append_bytes(std::string& out, const std::optional<crdt::Bytes>& bytes) {
  if (!bytes) {
    out += "null";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    if (i) out += ',';
    out += std::to_string((*bytes)[i]);
  }
  out += ']';
}

}  // namespace

// The text is assembled by hand; nothing needs escaping, as the values are numbers, booleans,
// arrays of numbers or null. The field names must match those in from_json().
std::string State::to_json() const {
  std::string out;
  out.reserve(128);
  out += "{\"slide\":";
  out += slide ? std::to_string(*slide) : "null";
  out += ",\"caret\":";
  append_bytes(out, caret);
  out += ",\"anchor\":";
  append_bytes(out, anchor);
  out += ",\"elements\":[";
  // Elements beyond the limit are dropped from the end without an error.
  const std::size_t n = std::min(elements.size(), kMaxElements);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += std::to_string(elements[i]);
  }
  out += "],\"pointer\":";
  // JSON has no form for a coordinate that is not finite: no pointer then.
  if (pointer && std::isfinite((*pointer)[0]) && std::isfinite((*pointer)[1])) {
    out += '[';
    common::append_f32(out, (*pointer)[0]);
    out += ',';
    common::append_f32(out, (*pointer)[1]);
    out += ']';
  } else {
    out += "null";
  }
  out += ",\"typing\":";
  out += typing ? "true" : "false";
  out += ",\"agent_active\":";
  out += agent_active ? "true" : "false";
  out += '}';
  return out;
}

std::expected<State, std::string> State::from_json(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().message);
  State s;
  const json_text::Reader reader;
  // Fields are registered as optional, and the outcome of the whole chain is checked once, at
  // finish().
  auto done = json_text::Record(reader, *value, "struct State")
                  .optional("slide", s.slide)
                  .optional("caret", s.caret)
                  .optional("anchor", s.anchor)
                  .optional("elements", s.elements)
                  .optional("pointer", s.pointer)
                  .optional("typing", s.typing)
                  .optional("agent_active", s.agent_active)
                  .finish();
  if (!done) return std::unexpected(done.error().message);
  return s;
}

Presence::Presence() : store_(kExpiryMs) {}

Presence::Presence(crdt::EphemeralStore::Clock clock) : store_(kExpiryMs, std::move(clock)) {}

Result<crdt::Bytes> Presence::encode(std::string_view key, const State& state) {
  // The state is stored first because encoding by key reads it back from the store. This replaces
  // the whole value under the key.
  store_.set(key, crdt::Value(crdt::ValueMap{{"data", crdt::Value(state.to_json())}}));
  auto bytes = store_.encode(key);
  if (!bytes) return std::unexpected(Error::encode(bytes.error()));
  return std::move(*bytes);
}

std::expected<void, std::string> Presence::apply(std::span<const std::uint8_t> bytes) {
  auto applied = store_.apply(bytes);
  if (!applied) return std::unexpected(applied.error().display());
  return {};
}

namespace {

// Null means either that the key is absent or that its value is not text. The pointer refers into
// the map and lives no longer than it does.
const std::string* text_entry(const crdt::ValueMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return nullptr;
  return std::get_if<std::string>(&it->second.data);
}

// Bytes that are missing or cannot be decoded give no position, and the peer is still listed
// without it.
std::optional<Position> resolve(Mirror& mirror, const std::optional<crdt::Bytes>& bytes) {
  if (!bytes) return std::nullopt;
  auto cursor = crdt::Cursor::decode(*bytes);
  if (!cursor) return std::nullopt;
  return mirror.resolve_cursor(*cursor);
}

}  // namespace

// An entry that fails a check is skipped, so one malformed state does not hide the other peers.
std::vector<Peer> Presence::peers(Mirror& mirror, const MemberLookup& members) {
  // Expired entries go first, so that they are not listed.
  store_.remove_outdated();
  std::vector<Peer> out;
  for (const auto& [key, value] : store_.states()) {
    const auto* map = std::get_if<std::shared_ptr<crdt::ValueMap>>(&value.data);
    if (!map || !*map) continue;
    const auto* user_text = text_entry(**map, "user");
    if (!user_text) continue;
    auto user = common::Uuid::parse(*user_text);
    if (!user) continue;
    // Without a lookup function nobody counts as a member, and the result is empty.
    auto member = members ? members(*user) : std::nullopt;
    if (!member) continue;
    const auto* data = text_entry(**map, "data");
    if (!data) continue;
    auto state = State::from_json(*data);
    if (!state) continue;
    Peer p;
    p.key = key;
    p.user = *user_text;
    p.name = std::move(member->name);
    p.colour = member->colour;
    p.slide = state->slide;
    p.caret = resolve(mirror, state->caret);
    p.anchor = resolve(mirror, state->anchor);
    p.elements = std::move(state->elements);
    // Checked again on arrival, because the check in to_json() covers just states written by that
    // method.
    if (state->pointer && std::isfinite((*state->pointer)[0]) &&
        std::isfinite((*state->pointer)[1]))
      p.pointer = state->pointer;
    p.typing = state->typing;
    p.agent_active = state->agent_active;
    out.push_back(std::move(p));
  }
  // states() walks a byte-ordered map already; the sort keeps the promise
  // should that ever change.
  std::ranges::sort(out, {}, &Peer::key);
  return out;
}

}  // namespace tsr_sync::presence
