/*
 * Stores changes per peer as compact encoded entries and turns them back into changes on request.
 * Appending either extends the most recently written entry, when the new change directly continues
 * it, or encodes a fresh entry at the end of the byte chunks. Entries refer by index to tables of
 * containers, keys, messages and dependencies that the whole log shares, so decoding needs those
 * tables as well as the bytes. The start of each joined change is kept aside, which lets a lookup
 * by id recover its bounds after joining. Lookups search by counter, so each peer's changes must
 * be appended in ascending counter order.
 */
#include "log.hpp"

#include <algorithm>

#include "state.hpp"

namespace crdt {

namespace {
// An entry stays small, so that reading one change back out of it costs
// little whatever the history's length.
constexpr std::uint32_t kMaxOps = 64;
// Tested against the entry's size before a join, so the joining change may carry the entry past
// it. A single large change is not split either.
constexpr std::uint32_t kMaxBytes = 2048;
constexpr std::uint32_t kChunkBytes = 64 * 1024;

bool is_text_insert(const Op& op) { return op.kind == OpKind::Insert && !op.text.empty(); }
}  // namespace

Log::Log() = default;
Log::~Log() = default;
Log::Log(Log&&) noexcept = default;
Log& Log::operator=(Log&&) noexcept = default;

std::vector<PeerId> Log::peers() const {
  std::vector<PeerId> out;
  out.reserve(peers_.size());
  for (auto& [peer, log] : peers_) out.push_back(peer);
  return out;
}

// The slot hands back a reference to the remembered position for this id. Writing the new position
// through it makes later calls return the same index.
std::uint32_t Log::container_index(const ContainerId& id, const PlaceSlot& slot) {
  auto& place = slot(id);
  if (place != kNoPlace) return place;
  place = static_cast<std::uint32_t>(containers_.size());
  // Room grows by a quarter: the table holds every container for good.
  if (containers_.size() == containers_.capacity())
    containers_.reserve(containers_.size() + containers_.size() / 4 + 16);
  containers_.push_back(id);
  return place;
}

// Returns 0 for no message and otherwise the table position plus one, so the first stored message
// yields 1. Equal texts share an index, which lets append compare messages as integers.
std::uint32_t Log::message_index(const std::optional<std::string>& message) {
  if (!message) return 0;
  auto it = message_index_.find(*message);
  if (it != message_index_.end()) return it->second + 1;
  const auto at = static_cast<std::uint32_t>(messages_.size());
  messages_.push_back(*message);
  message_index_.emplace(*message, at);
  return at + 1;
}

void Log::encode_op(codec::Writer& w, const Op& op, Id self, const PlaceSlot& slot,
                    const ContainerId* prev) {
  // The key must be in the index before the body is written, because the body is encoded against
  // that index. On a repeated key the emplace fails and the table stays as it is.
  if (op.kind == OpKind::MapSet || op.kind == OpKind::Mark)
    if (key_index_.emplace(op.key, keys_.size()).second) keys_.push_back(op.key);
  const bool same = prev && *prev == op.container;
  w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(op.kind) | (same ? kSameContainer : 0)));
  if (!same) w.varint(container_index(op.container, slot));
  write_op_body(w, op, self, &key_index_, codec::kUpdateVersion);
}

// Reserves n contiguous bytes, so an encoded entry never spans two chunks. If the last chunk has
// too little room, its remainder is left and a new chunk is opened, larger than kChunkBytes when n
// demands it.
std::pair<std::uint32_t, std::uint32_t> Log::place(std::size_t n) {
  if (chunks_.empty() || chunks_.back().size - chunks_.back().used < n) {
    Chunk c;
    c.size = static_cast<std::uint32_t>(std::max<std::size_t>(n, kChunkBytes));
    c.bytes = std::make_unique<std::uint8_t[]>(c.size);
    chunks_.push_back(std::move(c));
  }
  auto& c = chunks_.back();
  const auto at = c.used;
  c.used += static_cast<std::uint32_t>(n);
  return {static_cast<std::uint32_t>(chunks_.size() - 1), at};
}

void Log::append(const Change& c, const PlaceSlot& slot) {
  const PeerId peer = c.id.peer;
  auto& log = peers_[peer];
  const auto message = message_index(c.message);
  // Joining: the peer's last entry is the last one written, its bytes end
  // the last chunk, and the change continues it.
  if (!log.entries.empty() && tail_.last_op && tail_.peer == peer &&
      tail_.entry + 1 == log.entries.size()) {
    auto& e = log.entries.back();
    auto& chunk = chunks_.back();
    // Counter, Lamport time, sole dependency and message must all follow on, since an entry stores
    // these only once. The entry's bytes must end the used part of the last chunk, and its starts
    // must end starts_, because both grow in place.
    const bool continues =
        e.counter + e.len == c.id.counter && e.lamport + static_cast<Lamport>(e.len) == c.lamport &&
        c.deps.size() == 1 && c.deps.front() == Id{peer, c.id.counter - 1} &&
        e.message == message && e.chunk + 1 == chunks_.size() && e.offset + e.size == chunk.used &&
        e.ops + c.ops.size() <= kMaxOps && e.size < kMaxBytes && starts_.size() < UINT32_MAX &&
        e.joined_at + e.joined == starts_.size();
    if (continues) {
      // The first operation may type on from the entry's last one.
      Op last = *tail_.last_op;
      Counter last_at = tail_.last_op_counter;
      std::uint32_t rewrite_from = e.offset + e.size;  // bytes kept before this point
      std::uint32_t ops = e.ops;
      codec::Writer w;
      Counter at = c.id.counter;
      std::size_t k = 0;
      // Two text inserts merge when the second directly follows the first in counter and refers to
      // its last id. With the last insert at counter 5 and length 2, the next must start at 7 and
      // refer to 6. The merged operation is then written over the old one, and the operation count
      // does not rise.
      if (!c.ops.empty() && is_text_insert(c.ops[0]) && is_text_insert(last) &&
          last.container == c.ops[0].container && last_at + last.len() == at &&
          c.ops[0].ref == Id{peer, at - 1}) {
        last.text += c.ops[0].text;
        rewrite_from = tail_.last_op_at;
        // Its container in full: the operation before it is not at hand.
        encode_op(w, last, Id{peer, last_at}, slot, nullptr);
        at += c.ops[0].len();
        k = 1;
      }
      std::uint32_t last_op_at = tail_.last_op_at;
      for (; k < c.ops.size(); ++k) {
        last_op_at = rewrite_from + static_cast<std::uint32_t>(w.size());
        // Copied because last is overwritten on the next line, while the encoder still has to
        // compare against the earlier container.
        const ContainerId prev = last.container;
        last = c.ops[k];
        last_at = at;
        encode_op(w, c.ops[k], Id{peer, at}, slot, &prev);
        at += c.ops[k].len();
        ++ops;
      }
      const auto bytes = w.take();
      // A chunk never grows, so a join that doesn't fit falls through to a new entry. Container
      // and key indexes assigned while encoding remain valid and are reused there.
      if (rewrite_from + bytes.size() <= chunk.size) {
        std::copy(bytes.begin(), bytes.end(), chunk.bytes.get() + rewrite_from);
        chunk.used = rewrite_from + static_cast<std::uint32_t>(bytes.size());
        e.size = chunk.used - e.offset;
        e.ops = ops;
        e.len += at - c.id.counter;
        // Only joined changes are recorded here; the first change's start is the entry's own
        // counter.
        starts_.push_back(c.id.counter);
        ++e.joined;
        *tail_.last_op = std::move(last);
        tail_.last_op_at = last_op_at;
        tail_.last_op_counter = last_at;
        return;
      }
    }
  }
  Entry e;
  e.counter = c.id.counter;
  e.lamport = c.lamport;
  e.message = message;
  // A change depending only on its own predecessor stores a marker instead of a row in deps_;
  // deps_of rebuilds that id from the counter.
  if (c.deps.size() == 1 && c.deps.front() == Id{peer, c.id.counter - 1}) {
    e.deps = kChained;
    e.deps_count = 1;
  } else {
    e.deps = static_cast<std::uint32_t>(deps_.size());
    e.deps_count = static_cast<std::uint32_t>(c.deps.size());
    deps_.insert(deps_.end(), c.deps.begin(), c.deps.end());
  }
  codec::Writer w;
  Counter at = c.id.counter;
  std::uint32_t last_op_at = 0;
  Counter last_at = at;
  // The first operation has no predecessor, so it names its container in full and the entry can be
  // decoded without reading another one.
  const ContainerId* prev = nullptr;
  for (auto& op : c.ops) {
    last_op_at = static_cast<std::uint32_t>(w.size());
    last_at = at;
    encode_op(w, op, Id{peer, at}, slot, prev);
    prev = &op.container;
    at += op.len();
  }
  e.len = at - c.id.counter;
  e.ops = static_cast<std::uint32_t>(c.ops.size());
  const auto bytes = w.take();
  auto [chunk, offset] = place(bytes.size());
  std::copy(bytes.begin(), bytes.end(), chunks_[chunk].bytes.get() + offset);
  e.chunk = chunk;
  e.offset = offset;
  e.size = static_cast<std::uint32_t>(bytes.size());
  e.joined_at = static_cast<std::uint32_t>(starts_.size());
  log.entries.push_back(e);
  tail_.peer = peer;
  tail_.entry = log.entries.size() - 1;
  // The position was relative to this entry's bytes; adding the offset makes it relative to the
  // chunk, as a later rewrite needs.
  tail_.last_op_at = offset + last_op_at;
  tail_.last_op_counter = last_at;
  // Without a last operation the next change cannot join, so it starts its own entry.
  if (c.ops.empty())
    tail_.last_op.reset();
  else
    tail_.last_op = std::make_unique<Op>(c.ops.back());
}

void Log::deps_of(PeerId peer, const Entry& e, std::vector<Id>& out) const {
  if (e.deps == kChained) {
    out.push_back({peer, e.counter - 1});
    return;
  }
  out.insert(out.end(), deps_.begin() + e.deps, deps_.begin() + e.deps + e.deps_count);
}

Change Log::decode(PeerId peer, const Entry& e) const {
  Change c;
  c.id = {peer, e.counter};
  c.lamport = e.lamport;
  deps_of(peer, e, c.deps);
  if (e.message) c.message = messages_[e.message - 1];
  codec::Reader r(std::span<const std::uint8_t>(chunks_[e.chunk].bytes.get() + e.offset, e.size));
  c.ops.reserve(e.ops);
  Counter at = e.counter;
  for (std::uint32_t k = 0; k < e.ops; ++k) {
    // Mirrors encode_op: the previous operation's container resolves the same-container flag, and
    // the running counter supplies each operation's own id.
    auto op = read_op(r, c.ops.empty() ? nullptr : &c.ops.back().container, &containers_, &keys_,
                      Id{peer, at}, codec::kUpdateVersion);
    // The bytes are our own writing; a failure would be a fault here, and
    // what was read stays usable.
    if (!op) break;
    at += op->len();
    c.ops.push_back(std::move(*op));
  }
  return c;
}

// Passes whole entries that overlap the half-open range from..to. The first may begin before from
// and the last may end after to, so trimming is left to the callback.
void Log::visit(PeerId peer, Counter from, Counter to,
                const std::function<void(Change&&)>& f) const {
  auto it = peers_.find(peer);
  if (it == peers_.end() || from >= to) return;
  auto& entries = it->second.entries;
  auto e = std::upper_bound(entries.begin(), entries.end(), from,
                            [](Counter x, const Entry& en) { return x < en.counter; });
  // The search finds the first entry starting after from; the one before it may still cover from.
  if (e != entries.begin()) --e;
  for (; e != entries.end() && e->counter < to; ++e)
    if (e->counter + e->len > from) f(decode(peer, *e));
}

std::optional<ChangeInfo> Log::info(Id id) const {
  auto it = peers_.find(id.peer);
  if (it == peers_.end()) return std::nullopt;
  auto& entries = it->second.entries;
  auto e = std::upper_bound(entries.begin(), entries.end(), id.counter,
                            [](Counter x, const Entry& en) { return x < en.counter; });
  if (e == entries.begin()) return std::nullopt;
  --e;
  if (id.counter >= e->counter + e->len) return std::nullopt;
  // The joined change holding the id.
  const auto first = starts_.begin() + e->joined_at, last = first + e->joined;
  // For an entry at counter 10 with length 12 and joined starts 14 and 18, id 15 finds 18 as the
  // end and 14 as the start. The length is 4, and the Lamport time is the entry's plus 4.
  auto s = std::upper_bound(first, last, id.counter);
  const Counter start = s == first ? e->counter : *(s - 1);
  const Counter end = s == last ? e->counter + e->len : *s;
  ChangeInfo out;
  out.id = {id.peer, start};
  out.length = end - start;
  out.lamport = e->lamport + static_cast<Lamport>(start - e->counter);
  // Only the first change in an entry has stored dependencies. A joined one was accepted because
  // it depended solely on the id just before it.
  if (start == e->counter)
    deps_of(id.peer, *e, out.deps);
  else
    out.deps.push_back({id.peer, start - 1});
  if (e->message) out.message = messages_[e->message - 1];
  return out;
}

// Reports one header per entry, so joined changes appear as a single span. No operations are
// decoded. The dependency span points into a buffer reused for the next entry, so the callback
// must copy what it wants to keep.
void Log::visit_headers(PeerId peer,
                        const std::function<void(Id, Counter, std::span<const Id>)>& f) const {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  std::vector<Id> deps;
  for (auto& e : it->second.entries) {
    deps.clear();
    deps_of(peer, e, deps);
    f(Id{peer, e.counter}, e.len, deps);
  }
}

}  // namespace crdt
