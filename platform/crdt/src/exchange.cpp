// Updates, snapshots and the operation log. Update blob: format version,
// kind byte 1, then changes; from version 4 a CRC-32 of all that follows. Full snapshot: version, kind byte 2, the
// shallow base state if any (or none), then every change. Shallow snapshot:
// version, kind byte 3, the state. See platform/crdt/NOTES.md for the layout.
#include <zlib.h>

#include <algorithm>
#include <deque>

#include "common/utf8.hpp"
#include "state.hpp"

namespace crdt {

namespace {
constexpr std::uint8_t kUpdateKind = 1;
constexpr std::uint8_t kFullKind = 2;
constexpr std::uint8_t kShallowKind = 3;

Error err(ErrorCode code) { return Error{code}; }

void write_opt_id(codec::Writer& w, const std::optional<Id>& id) {
  w.u8(id ? 1 : 0);
  if (id) write_id(w, *id);
}

// Reads what write_opt_id wrote: a flag byte, then the id if the flag is 1. Any other flag is
// malformed, and an absent id is a success holding an empty optional, apart from an error.
Result<std::optional<Id>> read_opt_id(codec::Reader& r) {
  auto has = r.u8();
  if (!has) return std::unexpected(has.error());
  if (*has > 1) return std::unexpected(err(ErrorCode::Malformed));
  if (!*has) return std::optional<Id>{};
  auto id = read_id(r);
  if (!id) return std::unexpected(id.error());
  return std::optional<Id>{*id};
}

std::string to_utf8(const std::u32string& t) {
  std::string out;
  for (char32_t c : t) common::append_utf8(out, c);
  return out;
}

// A left neighbour in format 2: tag 2 and the distance back for one of the
// operation's own peer before it (typing names the character just typed).
void write_ref(codec::Writer& w, const std::optional<Id>& ref, std::optional<Id> self) {
  // Typing at counter 10 after the character at counter 9 gives tag 2 and distance 1 in place of a
  // whole id. The strict comparison keeps the distance at 1 or more, which read_ref insists on.
  if (self && ref && ref->peer == self->peer && ref->counter < self->counter) {
    w.u8(2);
    w.varint(static_cast<std::uint64_t>(self->counter - ref->counter));
    return;
  }
  write_opt_id(w, ref);
}

// Without `self`, as in format 1, this is a plain optional id. Tags 0 and 1 mean the same in both
// forms, so only tag 2 needs to know the operation's own id.
Result<std::optional<Id>> read_ref(codec::Reader& r, std::optional<Id> self) {
  if (!self) return read_opt_id(r);
  auto tag = r.u8();
  if (!tag) return std::unexpected(tag.error());
  if (*tag < 2) {
    if (!*tag) return std::optional<Id>{};
    auto id = read_id(r);
    if (!id) return std::unexpected(id.error());
    return std::optional<Id>{*id};
  }
  if (*tag > 2) return std::unexpected(err(ErrorCode::Malformed));
  auto back = r.varint();
  if (!back) return std::unexpected(back.error());
  // The distance must lead to a counter from 0 to just before the operation itself. For an
  // operation at 10, a distance of 10 names counter 0, while 0 and 11 are refused. Checking before
  // the cast also keeps a huge varint from being narrowed.
  if (*back == 0 || *back > static_cast<std::uint64_t>(self->counter))
    return std::unexpected(err(ErrorCode::Malformed));
  return std::optional<Id>{Id{self->peer, self->counter - static_cast<Counter>(*back)}};
}

// The fields after the kind byte and the container. `self` (format 2) is
// the operation's id: references to the peer's earlier ids go by distance,
// and a map's child container by its kind alone (its id follows from the
// map and the key).
// Format 2 names map and mark keys by their place in the blob's table.
void write_key(codec::Writer& w, const std::string& key, const KeyTable* keys) {
  // The key has to be in the table already, so write_changes gathers the keys of MapSet and Mark
  // operations before it writes any operation. A new kind of operation with a key must be added
  // there too.
  if (keys)
    w.varint(keys->at(key));
  else
    w.str(key);
}

Result<std::string> read_key(codec::Reader& r, const std::vector<std::string>* keys) {
  if (keys) {
    auto at = r.varint();
    if (!at) return std::unexpected(at.error());
    // The place comes from the blob, so it is checked against the table before it is used as an
    // index.
    if (*at >= keys->size()) return std::unexpected(err(ErrorCode::Malformed));
    return (*keys)[*at];
  }
  auto key = r.str();
  if (!key) return std::unexpected(key.error());
  if (!codec::valid_utf8(*key)) return std::unexpected(err(ErrorCode::Malformed));
  return std::move(*key);
}

}  // namespace

// Writes the fields in the order in which read_op reads them, so the two must change together. A
// missing `self` selects the format 1 layout; `version` matters to Delete spans alone.
void write_op_body(codec::Writer& w, const Op& op, std::optional<Id> self, const KeyTable* keys,
                   std::uint32_t version) {
  switch (op.kind) {
    case OpKind::MapSet:
      write_key(w, op.key, keys);
      // Tag 2 carries just the child's kind. read_op rebuilds the id as op.container.child(op.key,
      // kind), so the value has to be exactly that child for the round trip to hold.
      if (self && op.value && op.value->container()) {
        w.u8(2);
        w.u8(static_cast<std::uint8_t>(op.value->container()->kind()));
        break;
      }
      w.u8(op.value ? 1 : 0);
      if (op.value) codec::write_value(w, *op.value);
      break;
    case OpKind::Insert:
      write_ref(w, op.ref, self);
      if (op.container.kind() == ContainerKind::Text)
        w.str(to_utf8(op.text));
      else
        codec::write_value(w, op.value.value_or(Value{}));
      break;
    case OpKind::Delete:
      w.varint(op.dels.size());
      for (auto& d : op.dels) {
        // Take an operation at counter 10 that deletes its own peer's span from 4 up to 6. Format
        // 1 writes 4 and 6, format 2 writes 4 and the length 2, and format 3 writes the distance 6
        // and the length 2. Spans of other peers keep their plain start in format 3.
        w.varint(d.peer);
        // Format 3: a span of the operation's own peer by its distance back.
        if (version >= 3 && self && d.peer == self->peer)
          w.zigzag(std::int64_t{self->counter} - d.start);
        else
          w.zigzag(d.start);
        // Format 2: the span's length.
        w.zigzag(self ? d.end - d.start : d.end);
      }
      break;
    case OpKind::MovSet:
      write_id(w, op.target);
      codec::write_value(w, op.value.value_or(Value{}));
      break;
    case OpKind::Move:
      write_id(w, op.target);
      write_ref(w, op.ref, self);
      break;
    case OpKind::Mark:
      write_anchor(w, op.start);
      write_anchor(w, op.end);
      write_key(w, op.key, keys);
      codec::write_value(w, op.value.value_or(Value{}));
      w.u8(static_cast<std::uint8_t>(op.expand));
      break;
  }
}

// Format 1 names each operation's container in full; `last` is the previous
// operation's, which most operations of a change repeat and which then is
// not parsed again. Format 2 names it by its place in the blob's table.
Result<Op> read_op(codec::Reader& r, const ContainerId* last, const std::vector<ContainerId>* table,
                   const std::vector<std::string>* keys, std::optional<Id> self,
                   std::uint32_t version) {
  auto kind = r.u8();
  if (!kind) return std::unexpected(kind.error());
  // Format 3: the kind byte's bit 3 names the previous operation's container.
  const bool same = version >= 3 && (*kind & kSameContainer);
  // The flag is cleared so that the check below sees the bare operation kind. In older formats it
  // stays set, which puts the byte above 5 and gets it refused.
  if (version >= 3) *kind &= static_cast<std::uint8_t>(~kSameContainer);
  // `last` is null for the first operation of a change, so that one cannot claim to repeat a
  // container.
  if (*kind > 5 || (same && !last)) return std::unexpected(err(ErrorCode::Malformed));
  Op op;
  op.kind = static_cast<OpKind>(*kind);
  if (same) {
    op.container = *last;
  } else if (table) {
    auto at = r.varint();
    if (!at) return std::unexpected(at.error());
    if (*at >= table->size()) return std::unexpected(err(ErrorCode::Malformed));
    op.container = (*table)[*at];
  } else {
    auto repr = r.view();
    if (!repr) return std::unexpected(repr.error());
    std::optional<ContainerId> cid;
    if (last && last->repr() == *repr)
      cid = *last;
    else
      cid = ContainerId::parse(*repr);
    if (!cid) return std::unexpected(err(ErrorCode::Malformed));
    op.container = std::move(*cid);
  }
  // The container's kind limits what may be done to it: MapSet needs a map, Mark needs text,
  // MovSet and Move need a movable list, and Insert and Delete take anything but a map. The checks
  // run before the fields are read, as Insert's layout also depends on this kind.
  auto ck = op.container.kind();
  auto need = [&](bool ok) -> Result<void> {
    if (!ok) return std::unexpected(err(ErrorCode::Malformed));
    return {};
  };
  auto value = [&]() -> Result<void> {
    auto v = codec::read_value(r);
    if (!v) return std::unexpected(v.error());
    op.value = std::move(*v);
    return {};
  };
  Result<void> ok;
  switch (op.kind) {
    case OpKind::MapSet: {
      if (!(ok = need(ck == ContainerKind::Map))) return std::unexpected(ok.error());
      auto key = read_key(r, keys);
      if (!key) return std::unexpected(key.error());
      op.key = std::move(*key);
      auto has = r.u8();
      if (!has) return std::unexpected(has.error());
      // Tag 2, a child container by kind, exists only where `self` is given; format 1 stops at 1.
      // Tag 0 leaves op.value empty.
      if (*has > (self ? 2 : 1)) return std::unexpected(err(ErrorCode::Malformed));
      if (*has == 2) {
        auto child = r.u8();
        if (!child) return std::unexpected(child.error());
        // A container already at kMaxContainerDepth may not get a child, so nested ids in a blob
        // cannot grow past the limit.
        if (*child > 3 || op.container.depth() >= kMaxContainerDepth)
          return std::unexpected(err(ErrorCode::Malformed));
        op.value = Value{op.container.child(op.key, static_cast<ContainerKind>(*child))};
        break;
      }
      if (*has && !(ok = value())) return std::unexpected(ok.error());
      break;
    }
    case OpKind::Insert: {
      if (!(ok = need(ck != ContainerKind::Map))) return std::unexpected(ok.error());
      auto ref = read_ref(r, self);
      if (!ref) return std::unexpected(ref.error());
      op.ref = *ref;
      if (ck == ContainerKind::Text) {
        auto t = r.view();
        if (!t) return std::unexpected(t.error());
        // A text insert has to carry at least one character. The bytes are checked here because
        // decode_utf8 hands back plain text with no way to report an error.
        if (t->empty() || !codec::valid_utf8(*t)) return std::unexpected(err(ErrorCode::Malformed));
        op.text = decode_utf8(*t);
      } else if (!(ok = value())) {
        return std::unexpected(ok.error());
      }
      break;
    }
    case OpKind::Delete: {
      if (!(ok = need(ck != ContainerKind::Map))) return std::unexpected(ok.error());
      // A span takes at least three bytes: one each for peer, start, and length or end.
      auto n = r.count(3);
      if (!n) return std::unexpected(n.error());
      for (std::size_t i = 0; i < *n; ++i) {
        auto p = r.varint();
        if (!p) return std::unexpected(p.error());
        auto a = r.counter();
        if (!a) return std::unexpected(a.error());
        if (version >= 3 && self && *p == self->peer) {
          // The distance is turned back into a start: at counter 10, distance 6 gives 4, while 12
          // gives -2 and is refused. The sum is done in 64 bits so that an extreme distance is
          // caught by the range check and does not overflow first.
          const std::int64_t start = std::int64_t{self->counter} - *a;
          if (start < 0 || start > INT32_MAX) return std::unexpected(err(ErrorCode::Malformed));
          *a = static_cast<Counter>(start);
        }
        auto b = r.counter();
        if (!b) return std::unexpected(b.error());
        // From format 2 on, `b` is a length. It must be positive, and start plus length must not
        // pass INT32_MAX; this is tested by subtraction, before the sum on the next line could
        // overflow.
        if (self && (*b <= 0 || *a > INT32_MAX - *b))
          return std::unexpected(err(ErrorCode::Malformed));
        const Counter end = self ? *a + *b : *b;
        // Holds for all formats: no negative start and no empty or reversed span. In format 1,
        // where `b` is already the end, this is the only range check.
        if (*a < 0 || end <= *a) return std::unexpected(err(ErrorCode::Malformed));
        op.dels.push_back({*p, *a, end});
      }
      break;
    }
    case OpKind::MovSet:
    case OpKind::Move: {
      if (!(ok = need(ck == ContainerKind::MovableList))) return std::unexpected(ok.error());
      auto t = read_id(r);
      if (!t) return std::unexpected(t.error());
      op.target = *t;
      if (op.kind == OpKind::MovSet) {
        if (!(ok = value())) return std::unexpected(ok.error());
      } else {
        auto ref = read_ref(r, self);
        if (!ref) return std::unexpected(ref.error());
        op.ref = *ref;
      }
      break;
    }
    case OpKind::Mark: {
      if (!(ok = need(ck == ContainerKind::Text))) return std::unexpected(ok.error());
      auto a = read_anchor(r, read_id);
      if (!a) return std::unexpected(a.error());
      auto b = read_anchor(r, read_id);
      if (!b) return std::unexpected(b.error());
      op.start = *a;
      op.end = *b;
      auto key = read_key(r, keys);
      if (!key) return std::unexpected(key.error());
      op.key = std::move(*key);
      if (!(ok = value())) return std::unexpected(ok.error());
      // A mark holds a plain value, never a container. value() has just succeeded, so op.value is
      // set and may be dereferenced.
      if (op.value->container()) return std::unexpected(err(ErrorCode::Malformed));
      auto e = r.u8();
      if (!e) return std::unexpected(e.error());
      if (*e > 1) return std::unexpected(err(ErrorCode::Malformed));
      op.expand = static_cast<Expand>(*e);
      break;
    }
  }
  return op;
}

namespace {

// Enters a change into the version, the frontiers and the log. The caller must have applied its
// operations and made sure that what it depends on is present. For a change of counters 5 to 7,
// the frontier loses the dependencies and the peer's id 4 and gains id 7, and the peer's version
// becomes 8, as versions hold the next counter.
void record(DocState& s, Change c) {
  for (auto d : c.deps) s.frontiers.erase(d);
  s.frontiers.erase({c.id.peer, c.id.counter - 1});
  s.frontiers.insert({c.id.peer, c.end() - 1});
  s.vv.set(c.id.peer, c.end());
  auto end_lamport = c.lamport + static_cast<Lamport>(c.len());
  // Later local numbers must lie above all that has been seen. A change at Lamport 20 with length
  // 3 uses 20 to 22, so the next is at least 23; a change with lower numbers must not pull it
  // back.
  s.next_lamport = std::max(s.next_lamport, end_lamport);
  log_change(s, c);
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths as uInt; feed large blobs in slices.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    // Passing the running value back in makes the slices give the same sum as one call over the
    // whole blob.
    crc = crc32(crc, bytes.data() + at, static_cast<uInt>(n));
    at += n;
  }
  return static_cast<std::uint32_t>(crc);
}

void append_crc(Bytes& blob) {
  const std::uint32_t crc = crc32_of(blob);
  // The highest byte goes first, the order in which read_blob shifts them back in. The sum is
  // taken before the loop, so it does not cover its own four bytes.
  for (int shift = 24; shift >= 0; shift -= 8) blob.push_back(static_cast<std::uint8_t>(crc >> shift));
}

// Decodes a blob of any kind into its changes and, if it holds a base state, hands that to
// `shallow_into` and sets `is_shallow`. The base is handed over before the changes are read, so a
// caller may use it only when the whole call succeeds. Nothing here touches a live document.
Result<std::vector<Change>> read_blob(std::span<const std::uint8_t> bytes, DocState* shallow_into,
                                      bool* is_shallow, bool verify = false) {
  codec::Reader head(bytes);
  auto version = head.varint();
  if (!version) return std::unexpected(version.error());
  if (*version == 0) return std::unexpected(err(ErrorCode::Malformed));
  if (*version > codec::kChecksummedVersion) {
    // The error carries the version found and the newest one readable here. A version too large
    // for 32 bits is reported as UINT32_MAX rather than cut to a misleading small number.
    auto found = static_cast<std::uint32_t>(std::min<std::uint64_t>(*version, UINT32_MAX));
    return std::unexpected(Error{ErrorCode::NewerVersion, found, codec::kChecksummedVersion});
  }
  if (*version == codec::kChecksummedVersion) {
    if (bytes.size() < 4) return std::unexpected(err(ErrorCode::Truncated));
    const auto body = bytes.first(bytes.size() - 4);
    // Comparing the sum is up to the caller. Without `verify` the four bytes are only cut off, and
    // the structural checks of the decoder still apply.
    if (verify) {
      std::uint32_t stored = 0;
      for (std::size_t i = body.size(); i < bytes.size(); ++i) stored = (stored << 8) | bytes[i];
      if (stored != crc32_of(body)) return std::unexpected(err(ErrorCode::Checksum));
    }
    // The sum has to be out of the span before the second reader is made, or its bytes would count
    // as leftovers in the r.done() check at the end.
    bytes = body;
  }
  codec::Reader r(bytes);
  (void)r.varint();
  // The checksum changes the envelope and not the layout of the changes, so read_changes is given
  // kUpdateVersion at most.
  const auto layout = static_cast<std::uint32_t>(std::min<std::uint64_t>(*version, codec::kUpdateVersion));
  auto kind = r.u8();
  if (!kind) return std::unexpected(kind.error());
  // Both snapshot kinds share one shape: a flag, the base state if the flag is 1, then changes.
  // Whether the blob counts as shallow follows from the flag, not from the kind byte, so a full
  // snapshot of a shallow replica is reported as shallow too.
  if (*kind == kShallowKind || *kind == kFullKind) {
    auto has_base = r.u8();
    if (!has_base) return std::unexpected(has_base.error());
    if (*has_base > 1) return std::unexpected(err(ErrorCode::Malformed));
    if (*has_base) {
      // The state is read into a scratch document, so a failure halfway leaves the caller's
      // untouched.
      DocState scratch;
      if (auto ok = read_state(r, scratch); !ok) return std::unexpected(ok.error());
      if (is_shallow) *is_shallow = true;
      if (shallow_into) *shallow_into = std::move(scratch);
    }
  } else if (*kind != kUpdateKind) {
    return std::unexpected(err(ErrorCode::WrongKind));
  }
  auto changes = read_changes(r, layout);
  if (!changes) return std::unexpected(changes.error());
  if (!r.done()) return std::unexpected(err(ErrorCode::Malformed));
  return changes;
}
}  // namespace

// Format 2: the containers and messages the changes name are written once,
// in tables before the changes (a container whose parent is in the table
// before it as that entry's place, its key and kind), and a change that
// continues the one before it (same peer, next counter and Lamport number,
// depending on it alone, same message) is one flag byte before its
// operations.
void write_changes(codec::Writer& w, const std::vector<Change>& changes) {
  w.varint(changes.size());
  // An empty list is the count alone, with no tables after it. The reader stops at the same point,
  // and export_shallow_snapshot relies on that when it writes a bare 0.
  if (changes.empty()) return;
  std::map<std::string, std::size_t> containers;
  // The message and key lists are views into `changes`, which must stay unaltered until the tables
  // are written.
  std::map<std::string_view, std::size_t> messages;
  std::vector<ContainerId> container_list;
  std::vector<std::string_view> message_list;
  // Adds a container along with those of its ancestors the table lacks. For C inside B inside root
  // A, the chain is gathered as C, B, A and stored backwards, so A gets place 0, B 1 and C 2. The
  // climb ends at a root or at a parent already listed.
  auto add = [&](const ContainerId& id) {
    // Parents first, so each entry can name its parent's place.
    std::vector<ContainerId> chain{id};
    for (std::size_t hops = 0; hops < kMaxContainerDepth && !chain.back().is_root(); ++hops) {
      auto parent = chain.back().parent();
      if (!parent || containers.contains(parent->repr())) break;
      chain.push_back(*parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      if (containers.emplace(it->repr(), container_list.size()).second)
        container_list.push_back(*it);
  };
  KeyTable keys;
  std::vector<std::string_view> key_list;
  for (auto& c : changes) {
    if (c.message && messages.emplace(*c.message, message_list.size()).second)
      message_list.push_back(*c.message);
    for (auto& op : c.ops) {
      if (!containers.contains(op.container.repr())) add(op.container);
      if ((op.kind == OpKind::MapSet || op.kind == OpKind::Mark) &&
          keys.emplace(op.key, key_list.size()).second)
        key_list.push_back(op.key);
    }
  }
  w.varint(container_list.size());
  for (auto& id : container_list) {
    auto parent = id.is_root() ? std::nullopt : id.parent();
    auto at = parent ? containers.find(parent->repr()) : containers.end();
    // The short form is used only if the parent, key and kind rebuild exactly the same id.
    // Otherwise the id is written in full, so nothing is lost for an id that does not follow the
    // pattern.
    if (at != containers.end() && parent->child(id.key(), id.kind()).repr() == id.repr()) {
      w.u8(1);
      w.varint(at->second);
      w.str(id.key());
      w.u8(static_cast<std::uint8_t>(id.kind()));
    } else {
      w.u8(0);
      w.str(id.repr());
    }
  }
  w.varint(message_list.size());
  for (auto m : message_list) w.str(std::string(m));
  w.varint(key_list.size());
  for (auto k : key_list) w.str(std::string(k));
  const Change* prev = nullptr;
  for (auto& c : changes) {
    // If the previous change has counters 0 to 4 and Lamport 10, a change by the same peer at
    // counter 5 and Lamport 15, depending on id 4 alone, needs one flag byte. read_changes_v2
    // fills in these same five fields from the change before, so each must be compared here.
    const bool continues = prev && c.id.peer == prev->id.peer && c.id.counter == prev->end() &&
                           c.lamport == prev->lamport + static_cast<Lamport>(prev->len()) &&
                           c.deps.size() == 1 && c.deps.front() == Id{c.id.peer, prev->end() - 1} &&
                           c.message == prev->message;
    w.u8(continues ? 1 : 0);
    if (!continues) {
      write_id(w, c.id);
      w.varint(c.lamport);
      w.varint(c.deps.size());
      for (auto d : c.deps) write_id(w, d);
      // Places are shifted by one to leave 0 for a change without a message; the first message in
      // the table is 1.
      w.varint(c.message ? messages.at(*c.message) + 1 : 0);
    }
    w.varint(c.ops.size());
    Counter at = c.id.counter;
    // Starts anew for each change, because the reader also forgets the last container between
    // changes.
    const ContainerId* last = nullptr;
    for (auto& op : c.ops) {
      const bool same = last && *last == op.container;
      w.u8(static_cast<std::uint8_t>(static_cast<std::uint8_t>(op.kind) | (same ? kSameContainer : 0)));
      if (!same) w.varint(containers.at(op.container.repr()));
      // `at` is the operation's own counter, moved on by each operation's length. read_ops counts
      // the same way, and any difference would shift every relative reference.
      write_op_body(w, op, Id{c.id.peer, at}, &keys, codec::kUpdateVersion);
      at += op.len();
      last = &op.container;
    }
    prev = &c;
  }
}

namespace {

Result<void> read_ops(codec::Reader& r, Change& c, const std::vector<ContainerId>* table,
                      const std::vector<std::string>* keys, std::uint32_t version) {
  auto no = r.count(3);
  if (!no) return std::unexpected(no.error());
  // A change without operations would take up no counters and have no last id, so it is refused.
  if (*no == 0) return std::unexpected(err(ErrorCode::Malformed));
  std::int64_t len = 0;
  for (std::size_t k = 0; k < *no; ++k) {
    // The check comes before the cast, so an operation's own counter is known to fit a Counter.
    if (c.id.counter + len > INT32_MAX) return std::unexpected(err(ErrorCode::Malformed));
    // Format 1 has no table, and so no `self` either; this is what makes read_op and its helpers
    // pick the older layout.
    const auto self =
        table ? std::optional<Id>(Id{c.id.peer, static_cast<Counter>(c.id.counter + len)})
              : std::nullopt;
    auto op =
        read_op(r, c.ops.empty() ? nullptr : &c.ops.back().container, table, keys, self, version);
    if (!op) return std::unexpected(op.error());
    len += op->len();
    c.ops.push_back(std::move(*op));
  }
  // The whole change must end within the counter range, and its Lamport numbers within half of the
  // 32-bit range. A continuing change takes its start from here without passing read_header's
  // check, so this also keeps derived numbers in bounds.
  if (c.id.counter + len > INT32_MAX || c.lamport + len > UINT32_MAX / 2)
    return std::unexpected(err(ErrorCode::Malformed));
  return {};
}

Result<std::optional<std::string>> read_message(codec::Reader& r) {
  auto m = r.str();
  if (!m) return std::unexpected(m.error());
  if (!codec::valid_utf8(*m)) return std::unexpected(err(ErrorCode::Malformed));
  return std::optional<std::string>(std::move(*m));
}

// A change's id, Lamport time and dependencies, as both formats write them in full.
Result<void> read_header(codec::Reader& r, Change& c) {
  auto id = read_id(r);
  if (!id) return std::unexpected(id.error());
  c.id = *id;
  auto lamport = r.varint();
  if (!lamport) return std::unexpected(lamport.error());
  if (*lamport > UINT32_MAX / 2) return std::unexpected(err(ErrorCode::Malformed));
  c.lamport = static_cast<Lamport>(*lamport);
  // A dependency takes at least two bytes, one for the peer and one for the counter.
  auto nd = r.count(2);
  if (!nd) return std::unexpected(nd.error());
  for (std::size_t k = 0; k < *nd; ++k) {
    auto d = read_id(r);
    if (!d) return std::unexpected(d.error());
    c.deps.push_back(*d);
  }
  return {};
}

// Formats 2 and 3.
Result<std::vector<Change>> read_changes_v2(codec::Reader& r, std::uint32_t version) {
  auto n = r.count(4);
  if (!n) return std::unexpected(n.error());
  std::vector<Change> out;
  if (*n == 0) return out;
  auto nc = r.count(2);
  if (!nc) return std::unexpected(nc.error());
  std::vector<ContainerId> containers;
  containers.reserve(*nc);
  for (std::size_t i = 0; i < *nc; ++i) {
    auto tag = r.u8();
    if (!tag) return std::unexpected(tag.error());
    if (*tag > 1) return std::unexpected(err(ErrorCode::Malformed));
    if (*tag == 1) {
      auto parent = r.varint();
      if (!parent) return std::unexpected(parent.error());
      // A parent must already be in the list, so an entry can name neither itself nor a later one,
      // and no cycle can form.
      if (*parent >= containers.size()) return std::unexpected(err(ErrorCode::Malformed));
      auto key = r.str();
      if (!key) return std::unexpected(key.error());
      auto kind = r.u8();
      if (!kind) return std::unexpected(kind.error());
      const auto& p = containers[*parent];
      if (!codec::valid_utf8(*key) || *kind > 3 || p.depth() >= kMaxContainerDepth)
        return std::unexpected(err(ErrorCode::Malformed));
      containers.push_back(p.child(*key, static_cast<ContainerKind>(*kind)));
      continue;
    }
    auto repr = r.view();
    if (!repr) return std::unexpected(repr.error());
    auto cid = ContainerId::parse(*repr);
    if (!cid) return std::unexpected(err(ErrorCode::Malformed));
    containers.push_back(std::move(*cid));
  }
  auto nm = r.count(1);
  if (!nm) return std::unexpected(nm.error());
  std::vector<std::string> messages;
  messages.reserve(*nm);
  for (std::size_t i = 0; i < *nm; ++i) {
    auto m = read_message(r);
    if (!m) return std::unexpected(m.error());
    messages.push_back(std::move(**m));
  }
  auto nk = r.count(1);
  if (!nk) return std::unexpected(nk.error());
  std::vector<std::string> keys;
  keys.reserve(*nk);
  for (std::size_t i = 0; i < *nk; ++i) {
    // The table itself holds its keys as plain strings, hence no table is passed here; read_key
    // then also checks that they are valid UTF-8.
    auto k = read_key(r, nullptr);
    if (!k) return std::unexpected(k.error());
    keys.push_back(std::move(*k));
  }
  out.reserve(*n);
  for (std::size_t i = 0; i < *n; ++i) {
    Change c;
    auto flag = r.u8();
    if (!flag) return std::unexpected(flag.error());
    // The first change has none before it to continue.
    if (*flag > 1 || (*flag == 1 && out.empty())) return std::unexpected(err(ErrorCode::Malformed));
    if (*flag == 1) {
      const auto& prev = out.back();
      // After a change at counter 3 and Lamport 20 with length 4, this one gets counter 7, Lamport
      // 24 and a dependency on counter 6.
      c.id = {prev.id.peer, prev.end()};
      c.lamport = prev.lamport + static_cast<Lamport>(prev.len());
      c.deps = {Id{prev.id.peer, prev.end() - 1}};
      c.message = prev.message;
    } else {
      if (auto ok = read_header(r, c); !ok) return std::unexpected(ok.error());
      auto m = r.varint();
      if (!m) return std::unexpected(m.error());
      // Being equal to the size is allowed, since the places start at 1 and 0 means no message.
      if (*m > messages.size()) return std::unexpected(err(ErrorCode::Malformed));
      if (*m > 0) c.message = messages[*m - 1];
    }
    if (auto ok = read_ops(r, c, &containers, &keys, version); !ok) return std::unexpected(ok.error());
    out.push_back(std::move(c));
  }
  return out;
}

// Format 1: every change and operation in full.
Result<std::vector<Change>> read_changes_v1(codec::Reader& r) {
  auto n = r.count(6);
  if (!n) return std::unexpected(n.error());
  std::vector<Change> out;
  out.reserve(*n);
  for (std::size_t i = 0; i < *n; ++i) {
    Change c;
    if (auto ok = read_header(r, c); !ok) return std::unexpected(ok.error());
    auto has = r.u8();
    if (!has) return std::unexpected(has.error());
    if (*has > 1) return std::unexpected(err(ErrorCode::Malformed));
    if (*has) {
      auto m = read_message(r);
      if (!m) return std::unexpected(m.error());
      c.message = std::move(*m);
    }
    // Without tables, containers and keys are read in full from each operation.
    if (auto ok = read_ops(r, c, nullptr, nullptr, 1); !ok) return std::unexpected(ok.error());
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

Result<std::vector<Change>> read_changes(codec::Reader& r, std::uint32_t version) {
  return version >= 2 ? read_changes_v2(r, version) : read_changes_v1(r);
}

// Cuts out the counters from `from` up to but not including `to`, which must lie within the
// change. Cutting counters 10 to 19 at Lamport 50 from 14 on gives id 14, Lamport 54 and a single
// dependency on id 13. The original dependencies stay only with a piece that keeps the start, as
// later pieces reach them through it.
Change slice_change(const Change& c, Counter from, Counter to) {
  if (from == c.id.counter && to == c.end()) return c;
  Change out;
  out.id = {c.id.peer, from};
  out.lamport = c.lamport + static_cast<Lamport>(from - c.id.counter);
  out.deps = from == c.id.counter ? c.deps : std::vector<Id>{{c.id.peer, from - 1}};
  out.message = c.message;
  Counter at = c.id.counter;
  for (auto& op : c.ops) {
    Counter a = at, b = at + op.len();
    at = b;
    if (b <= from || a >= to) continue;
    if (a >= from && b <= to) {
      out.ops.push_back(op);
      continue;
    }
    // Only a run of text is longer than one counter.
    Op part = op;
    Counter lo = std::max(a, from), hi = std::min(b, to);
    // For "hello" at counters 10 to 14 cut from 12, the text becomes "llo" and its left neighbour
    // id 11, the character just before the cut. The text holds one element per code point, so
    // counters serve as offsets.
    part.text = op.text.substr(static_cast<std::size_t>(lo - a), static_cast<std::size_t>(hi - lo));
    if (lo > a) part.ref = Id{c.id.peer, lo - 1};
    out.ops.push_back(std::move(part));
  }
  return out;
}

// Gives each logged peer's changes from `from`, or from the shallow start if that is later, up to
// `upto` or all that is held. They come out peer by peer and not in dependency order; a receiver's
// drain_pending sorts that out.
std::vector<Change> changes_from(const DocState& s, const VersionVector& from,
                                 const VersionVector* upto) {
  std::vector<Change> out;
  for (PeerId peer : s.log.peers()) {
    Counter a = std::max(from.get(peer), s.start_vv.get(peer));
    Counter b = upto ? upto->get(peer) : s.vv.get(peer);
    s.log.visit(peer, a, b, [&](Change&& c) {
      // A logged change can reach over either end of the range, so it is cut to fit, and moved as
      // it is when it lies wholly inside.
      const Counter lo = std::max(a, c.id.counter), hi = std::min(b, c.end());
      out.push_back(lo == c.id.counter && hi == c.end() ? std::move(c) : slice_change(c, lo, hi));
    });
  }
  return out;
}

// Applies the incoming changes, and held ones they release, in dependency order. A change that
// lacks something is filed under one missing id and looked at again when that id arrives, so the
// order of `incoming` does not matter. What still waits stays in s.pending for a later call.
// Returns whether any change was applied.
bool drain_pending(DocState& s, std::vector<Change> incoming) {
  auto& p = s.pending;
  p.steps = 0;
  std::deque<std::uint64_t> queue;
  for (auto& c : incoming) {
    ++p.steps;
    if (c.end() <= s.vv.get(c.id.peer)) continue;
    // The same span of the same peer is held already, so a blob imported twice does not pile up
    // copies.
    if (!p.spans.emplace(c.id.peer, c.id.counter, c.end()).second) continue;
    // Slots are plain numbers that are not reused, so the queue and the two wake lists may go on
    // naming a change that has since left `held`; the lookup below skips those.
    auto slot = p.next++;
    // Filed under its last id, so the change is looked at again once the version passes that
    // point. If 5 to 9 is held for another peer's id and the same counters arrive cut differently,
    // this wakes the held copy, which is then dropped as known.
    p.covering.emplace(Id{c.id.peer, c.end() - 1}, slot);
    p.held.emplace(slot, Pending::Held{std::move(c), 0});
    queue.push_back(slot);
  }
  // Wakes the held changes waiting on an id of `peer` in [from, to).
  auto wake = [&](std::multimap<Id, std::uint64_t>& on, PeerId peer, Counter from, Counter to) {
    // Entries are erased as they are taken, so each wakes its change once; a change that still
    // lacks something files itself anew.
    for (auto w = on.lower_bound({peer, from});
         w != on.end() && w->first.peer == peer && w->first.counter < to; w = on.erase(w)) {
      ++p.steps;
      queue.push_back(w->second);
    }
  };
  bool moved = false;
  while (!queue.empty()) {
    auto it = p.held.find(queue.front());
    queue.pop_front();
    if (it == p.held.end()) continue;
    ++p.steps;
    auto& held = it->second;
    auto& c = held.change;
    const PeerId peer = c.id.peer;
    const Counter have = s.vv.get(peer);
    // The key is taken now because the change may be moved away before its span is erased, and its
    // end could not be worked out then.
    const auto span = std::tuple{peer, c.id.counter, c.end()};
    if (c.end() <= have) {
      p.spans.erase(span);
      p.held.erase(it);
      continue;
    }
    std::optional<Id> need;
    if (c.id.counter > have) {
      // There is a gap in the peer's own counters. With 5 known and a change starting at 8, it
      // waits for id 7, the last one before its start.
      need = Id{peer, c.id.counter - 1};
    } else {
      // held.dep keeps its place between visits, so dependencies once met are not checked again;
      // that is sound because the version does not go back here. Those on the change's own peer
      // are skipped, as the counter check above covers what comes before it.
      for (; held.dep < c.deps.size(); ++held.dep, ++p.steps) {
        auto d = c.deps[held.dep];
        if (d.peer != peer && !s.vv.includes(d)) {
          need = d;
          break;
        }
      }
    }
    if (need) {
      p.waiting.emplace(*need, it->first);
      continue;
    }
    // When part of the change is known, only the rest is applied: with the first 5 counters known,
    // a change of 3 to 9 shrinks to 5 to 9. Applying the start again would repeat its operations.
    Change part = have == c.id.counter ? std::move(c) : slice_change(c, have, c.end());
    p.spans.erase(span);
    // This ends the life of `held` and `c`; from here on only `part` and the copied peer and
    // counters may be used.
    p.held.erase(it);
    Counter at = part.id.counter;
    for (auto& op : part.ops) {
      apply_op(s, op, {peer, at}, part.lamport + static_cast<Lamport>(at - part.id.counter));
      at += op.len();
    }
    // Comes after the operations, and before the version is read again, so that the wake calls see
    // the counters just added.
    record(s, std::move(part));
    moved = true;
    Counter now = s.vv.get(peer);
    wake(p.waiting, peer, have, now);
    wake(p.covering, peer, have, now);
  }
  return moved;
}

Result<Bytes> Doc::export_updates(const VersionVector& from) {
  commit();
  // A shallow replica cannot give what lies before its start.
  for (auto [peer, start] : state_->start_vv.entries())
    if (from.get(peer) < start && state_->vv.get(peer) > from.get(peer))
      return std::unexpected(err(ErrorCode::ShallowMismatch));
  codec::Writer w;
  w.varint(codec::kChecksummedVersion);
  w.u8(kUpdateKind);
  write_changes(w, changes_from(*state_, from, nullptr));
  Bytes out = w.take();
  // Goes last, so the sum covers the version and kind bytes as well as the changes.
  append_crc(out);
  return out;
}

Result<Bytes> Doc::export_updates_in(std::span<const IdSpan> spans) {
  commit();
  std::vector<Change> out;
  for (auto& sp : spans) {
    if (sp.start < state_->start_vv.get(sp.peer))
      return std::unexpected(err(ErrorCode::ShallowMismatch));
    VersionVector from, upto;
    from.set(sp.peer, sp.start);
    // The end is cut to what this replica holds, so a span reaching past it yields what there is
    // and no error. Only a start before the shallow start fails, and it fails the whole export.
    upto.set(sp.peer, std::min(sp.end, state_->vv.get(sp.peer)));
    for (auto& c : changes_from(*state_, from, &upto))
      if (c.id.peer == sp.peer) out.push_back(std::move(c));
  }
  codec::Writer w;
  w.varint(codec::kChecksummedVersion);
  w.u8(kUpdateKind);
  write_changes(w, out);
  Bytes blob = w.take();
  append_crc(blob);
  return blob;
}

Result<Bytes> Doc::export_snapshot() {
  commit();
  codec::Writer w;
  w.varint(codec::kSnapshotVersion);
  w.u8(kFullKind);
  w.u8(state_->shallow_base.empty() ? 0 : 1);
  Bytes out = w.take();
  // These are the bytes write_state gave when the base was taken over in import_batch, which is
  // the form read_state expects after the flag. The changes that follow start at start_vv, so the
  // base and the list do not overlap.
  out.insert(out.end(), state_->shallow_base.begin(), state_->shallow_base.end());
  codec::Writer rest;
  write_changes(rest, changes_from(*state_, state_->start_vv, nullptr));
  auto tail = rest.take();
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Result<Bytes> Doc::export_shallow_snapshot() {
  commit();
  codec::Writer w;
  w.varint(codec::kSnapshotVersion);
  w.u8(kShallowKind);
  w.u8(1);
  write_state(w, *state_);
  // The state stands for the whole history, so the list of changes is empty.
  w.varint(0);
  return w.take();
}

// Tells which counters a blob spans without touching a document. With a base, start and end begin
// at the base's version and changes only push the end on. Without one, a peer with changes 5 to 7
// and 8 to 9 gets start 5 and end 10. Gaps between changes do not show in the result.
Result<BlobVersions> read_blob_versions(std::span<const std::uint8_t> bytes, bool verify) {
  DocState base;
  bool shallow = false;
  auto changes = read_blob(bytes, &base, &shallow, verify);
  if (!changes) return std::unexpected(changes.error());
  BlobVersions out;
  if (shallow) {
    out.start = base.vv;
    out.end = base.vv;
  }
  for (const auto& c : *changes) {
    const PeerId peer = c.id.peer;
    // Asked apart from get, so that the first change seen of a peer sets its start whatever get
    // gives for an absent one.
    const bool known_start = out.start.entries().contains(peer);
    if (!shallow && (!known_start || c.id.counter < out.start.get(peer)))
      out.start.set(peer, c.id.counter);
    if (c.end() > out.end.get(peer)) out.end.set(peer, c.end());
  }
  return out;
}

// Runs the normal import on a fresh document, so whatever import accepts works here.
Result<Doc> Doc::from_snapshot(std::span<const std::uint8_t> bytes) {
  Doc doc;
  auto r = doc.import(bytes);
  if (!r) return std::unexpected(r.error());
  return doc;
}

Result<ImportStatus> Doc::import(std::span<const std::uint8_t> bytes) {
  Bytes copy(bytes.begin(), bytes.end());
  return import_batch(std::span<const Bytes>(&copy, 1));
}

// Decodes every blob first, then takes over a base state if there is one, then hands all changes
// together to drain_pending, so blobs may depend on each other in any order.
Result<ImportStatus> Doc::import_batch(std::span<const Bytes> blobs) {
  commit();
  // Everything is decoded before anything is applied, so a bad blob changes nothing.
  std::vector<Change> incoming;
  std::optional<DocState> base;
  for (auto& blob : blobs) {
    DocState scratch;
    bool shallow = false;
    auto changes = read_blob(blob, &scratch, &shallow);
    if (!changes) return std::unexpected(changes.error());
    if (shallow) {
      // A base replaces the whole state, so it is taken only by a replica with no history, and
      // just the first one in the batch. A further shallow blob passes if its version is already
      // covered, and then only its changes are used; otherwise the import fails with
      // ShallowMismatch.
      bool empty = state_->vv.entries().empty() && state_->log.empty();
      if (empty && !base) {
        base = std::move(scratch);
      } else if (!state_->vv.includes_all(scratch.vv) &&
                 !(base && base->vv.includes_all(scratch.vv))) {
        return std::unexpected(err(ErrorCode::ShallowMismatch));
      }
    }
    for (auto& c : *changes) incoming.push_back(std::move(c));
  }
  auto& s = *state_;
  bool moved = false;
  if (base) {
    // The peer id and mark settings belong to this replica and not to the blob, so they are
    // carried over the replacement.
    auto peer = s.peer;
    auto config = std::move(s.mark_config);
    s = std::move(*base);
    s.peer = peer;
    s.mark_config = std::move(config);
    codec::Writer w;
    // Must run before the incoming changes are applied: export_snapshot writes these bytes and
    // then the changes since the base, which would otherwise be counted in both.
    write_state(w, s);
    s.shallow_base = w.take();
    moved = true;
  }
  // drain_pending stands on the left so that it runs even when the base has already set `moved`;
  // the other way round, `||` would skip it.
  moved = drain_pending(s, std::move(incoming)) || moved;
  return ImportStatus{moved, s.pending.size()};
}

std::optional<ChangeInfo> Doc::change_at(Id id) {
  commit();
  return state_->log.info(id);
}

std::string Doc::changes_json(const IdSpan& span) {
  commit();
  VersionVector from, upto;
  from.set(span.peer, span.start);
  // The end is exclusive, and changes that reach over either end are cut, so a listed change can
  // be shorter than the one in the log.
  upto.set(span.peer, span.end);
  std::string out = "[";
  bool first = true;
  for (auto& c : changes_from(*state_, from, &upto)) {
    if (c.id.peer != span.peer) continue;
    if (!first) out += ",";
    first = false;
    out += "{\"peer\":\"" + std::to_string(c.id.peer) +
           "\",\"counter\":" + std::to_string(c.id.counter) +
           ",\"length\":" + std::to_string(c.len()) + ",\"lamport\":" + std::to_string(c.lamport) +
           ",\"deps\":[";
    for (std::size_t i = 0; i < c.deps.size(); ++i)
      out += (i ? ",\"" : "\"") + id_key(c.deps[i]) + "\"";
    // value_json supplies the quotes and escaping for free text such as messages, container names
    // and keys, so none are added around it.
    out += "],\"message\":" + (c.message ? value_json(Value{*c.message}) : std::string("null")) +
           ",\"ops\":[";
    Counter at = c.id.counter;
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
      auto& op = c.ops[i];
      // Indexed by the number of the OpKind, so this list must keep the order of that enum and
      // grow with it.
      static const char* kinds[] = {"map_set", "insert", "delete", "set", "move", "mark"};
      out += std::string(i ? "," : "") + "{\"counter\":" + std::to_string(at) +
             ",\"container\":" + value_json(Value{op.container.repr()}) + ",\"kind\":\"" +
             kinds[static_cast<int>(op.kind)] + "\"";
      if (op.kind == OpKind::MapSet) out += ",\"key\":" + value_json(Value{op.key});
      out += "}";
      at += op.len();
    }
    out += "]}";
  }
  return out + "]";
}

Bytes Cursor::encode() const {
  codec::Writer w;
  w.varint(codec::kCursorVersion);
  w.str(container.repr());
  write_opt_id(w, id);
  // The side runs from -1 to 1 and is stored as 0 to 2, since the byte has no sign; decode takes
  // the one off again.
  w.u8(static_cast<std::uint8_t>(static_cast<int>(side) + 1));
  return w.take();
}

Result<Cursor> Cursor::decode(std::span<const std::uint8_t> bytes) {
  codec::Reader r(bytes);
  if (auto v = codec::read_version(r, codec::kCursorVersion); !v) return std::unexpected(v.error());
  auto repr = r.str();
  if (!repr) return std::unexpected(repr.error());
  auto cid = ContainerId::parse(*repr);
  if (!cid) return std::unexpected(err(ErrorCode::Malformed));
  auto id = read_opt_id(r);
  if (!id) return std::unexpected(id.error());
  auto side = r.u8();
  if (!side) return std::unexpected(side.error());
  // A side above 2 or bytes after it make the cursor malformed, so the cast below gets a value
  // from -1 to 1.
  if (*side > 2 || !r.done()) return std::unexpected(err(ErrorCode::Malformed));
  return Cursor{*cid, *id, static_cast<Side>(static_cast<int>(*side) - 1)};
}

}  // namespace crdt
