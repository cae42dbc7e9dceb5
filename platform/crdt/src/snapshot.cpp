// The state encoding of shallow snapshots: version vector, frontiers, the
// next lamport, then every container with its tombstones, so later concurrent
// edits still find the elements they name.
#include "common/utf8.hpp"
#include "state.hpp"

namespace crdt {

namespace {
Error snapshot_err(ErrorCode code) { return Error{code}; }

// A container value read from bytes carries only its kind under a placeholder id, so its real id
// is built here from the parent and the key it sits under. Any other value passes through
// unchanged. Sequence elements have no map key and use the text of their element id instead.
Value snapshot_place(const ContainerId& parent, std::string_view key, Value v) {
  if (auto c = v.container()) return Value{parent.child(key, c->kind())};
  return v;
}

// A peer that wrote something: never the reserved one.
Result<PeerId> read_peer(codec::Reader& r) {
  auto p = r.varint();
  if (!p) return std::unexpected(p.error());
  if (*p == kReservedPeer) return std::unexpected(snapshot_err(ErrorCode::Malformed));
  return *p;
}

// Expands to two statements in the caller's block: `var` stays a Result, read afterwards as
// `*var`, and an error returns from the enclosing function. It cannot stand as the lone body of an
// `if`, and a name can be used once per scope.
#define TRY(var, expr) \
  auto var = (expr);   \
  if (!var) return std::unexpected(var.error())
}  // namespace

void write_id(codec::Writer& w, Id id) {
  w.varint(id.peer);
  w.zigzag(id.counter);
}

Result<Id> read_id_unchecked(codec::Reader& r) {
  auto p = r.varint();
  if (!p) return std::unexpected(p.error());
  auto c = r.counter();
  if (!c) return std::unexpected(c.error());
  return Id{*p, *c};
}

Result<Id> read_id(codec::Reader& r) {
  auto id = read_id_unchecked(r);
  if (!id) return id;
  if (id->peer == kReservedPeer || id->counter < 0) return std::unexpected(snapshot_err(ErrorCode::Malformed));
  return id;
}

void write_anchor(codec::Writer& w, const Anchor& a) {
  // Bit 0 says that an id follows, bit 1 gives the side. Just after an element is 3 and then the
  // id; the default anchor is 0 with nothing behind it.
  w.u8(static_cast<std::uint8_t>((a.id ? 1 : 0) | (a.after ? 2 : 0)));
  if (a.id) write_id(w, *a.id);
}

// The parameter `read_id` hides the function of that name, so the call below goes to the reader
// the caller passed. read_state passes the strict one.
Result<Anchor> read_anchor(codec::Reader& r, Result<Id> (*read_id)(codec::Reader&)) {
  auto flags = r.u8();
  if (!flags) return std::unexpected(flags.error());
  if (*flags > 3) return std::unexpected(snapshot_err(ErrorCode::Malformed));
  Anchor a;
  a.after = (*flags & 2) != 0;
  if (*flags & 1) {
    auto id = read_id(r);
    if (!id) return std::unexpected(id.error());
    a.id = *id;
  }
  return a;
}

// The order of writes is the format, and read_state takes the fields in the same order. The
// version vector comes first because elements are checked against it, and the sequence comes
// before the movable elements because those make their slots visible.
void write_state(codec::Writer& w, const DocState& s) {
  auto vv = s.vv.encode();
  w.bytes(vv);
  w.varint(s.frontiers.size());
  for (auto id : s.frontiers) write_id(w, id);
  w.varint(s.next_lamport);
  w.varint(s.containers.size());
  for (auto& [id, c] : s.containers) {
    w.str(id.repr());
    w.u8(c.touched ? 1 : 0);
    w.varint(c.map.size());
    for (auto& [k, e] : c.map) {
      w.str(k);
      // A deleted key has no value, yet its lamport and peer are still written, so a concurrent
      // write can be ordered against the deletion.
      w.u8(e.value ? 1 : 0);
      if (e.value) codec::write_value(w, *e.value);
      w.varint(e.lamport);
      w.varint(e.peer);
    }
    w.varint(c.seq().size());
    // One record per element; a movable list's slots show by its elements.
    c.seq().for_each_run([&](const SeqRun& run) {
      // Scalars differ in width, so the byte offset is carried along beside the element index: for
      // "aé" it goes 0, 1, 3 while k goes 0, 1.
      std::size_t byte = 0;
      for (std::uint32_t k = 0; k < run.len; ++k) {
        write_id(w, run.id_at(k));
        w.varint(run.lamport_at(k));
        // For movable lists the flag is written as 0 whatever the run says; the reader works out
        // visibility from the elements.
        w.u8(c.kind != ContainerKind::MovableList && run.hidden ? 1 : 0);
        if (c.kind == ContainerKind::Text) {
          w.varint(utf8_scalar_at(run.text, byte));
          byte += utf8_lead_length(run.text[byte]);
        } else if (c.kind == ContainerKind::List)
          codec::write_value(w, SeqElem{&run, k}.value() ? *SeqElem{&run, k}.value() : Value{});
        else
          write_id(w, SeqElem{&run, k}.slot_of());
      }
    });
    w.varint(c.mov().size());
    for (auto& [eid, m] : c.mov()) {
      write_id(w, eid);
      codec::write_value(w, m.value);
      w.varint(m.value_lamport);
      w.varint(m.value_peer);
      write_id(w, m.slot);
      w.varint(m.slot_lamport);
      w.varint(m.slot_peer);
      w.u8(m.deleted ? 1 : 0);
    }
    w.varint(c.marks().size());
    for (auto& m : c.marks()) {
      write_anchor(w, m.start);
      write_anchor(w, m.end);
      w.str(m.key);
      codec::write_value(w, m.value);
      w.varint(m.lamport);
      w.varint(m.peer);
    }
  }
}

// Fills `s` while reading and adds to its sets and containers, so it expects a fresh state. An
// error midway leaves the part read so far in `s`. Bytes after the state stay unread for the
// caller.
Result<void> read_state(codec::Reader& r, DocState& s) {
  TRY(vvb, r.bytes());
  TRY(vv, VersionVector::decode(*vvb));
  // VersionVector::decode lets the reserved peer through, so it is refused here.
  if (vv->entries().contains(kReservedPeer)) return std::unexpected(snapshot_err(ErrorCode::Malformed));
  s.vv = *vv;
  TRY(nf, r.count(2));
  for (std::size_t i = 0; i < *nf; ++i) {
    TRY(id, read_id(r));
    s.frontiers.insert(*id);
  }
  TRY(lamport, r.varint());
  if (*lamport > UINT32_MAX / 2) return std::unexpected(snapshot_err(ErrorCode::Malformed));
  s.next_lamport = static_cast<Lamport>(*lamport);
  // Six is the fewest bytes a container takes: one each for its id's length, the touched flag and
  // its four counts. The other counts below likewise pass a lower bound for one entry.
  TRY(nc, r.count(6));
  for (std::size_t i = 0; i < *nc; ++i) {
    TRY(repr, r.str());
    auto cid = ContainerId::parse(*repr);
    if (!cid) return std::unexpected(snapshot_err(ErrorCode::Malformed));
    auto& c = container_state(s, *cid);
    TRY(touched, r.u8());
    c.touched = *touched != 0;
    TRY(nm, r.count(4));
    for (std::size_t k = 0; k < *nm; ++k) {
      TRY(key, r.str());
      MapEntry e;
      TRY(has, r.u8());
      if (*has) {
        TRY(v, codec::read_value(r));
        e.value = snapshot_place(*cid, *key, std::move(*v));
      }
      TRY(l, r.varint());
      TRY(p, read_peer(r));
      e.lamport = static_cast<Lamport>(*l);
      e.peer = *p;
      c.map[*key] = std::move(e);
    }
    TRY(ns, r.count(4));
    for (std::size_t k = 0; k < *ns; ++k) {
      SeqRun e;
      TRY(id, read_id(r));
      // Only elements that the state's version covers.
      if (id->counter >= s.vv.get(id->peer)) return std::unexpected(snapshot_err(ErrorCode::Malformed));
      e.id = *id;
      e.len = 1;
      TRY(l, r.varint());
      if (*l > UINT32_MAX / 2) return std::unexpected(snapshot_err(ErrorCode::Malformed));
      e.lamport = static_cast<Lamport>(*l);
      TRY(d, r.u8());
      // Slots show once their elements are read.
      e.hidden = c.kind == ContainerKind::MovableList || *d != 0;
      if (c.kind == ContainerKind::Text) {
        TRY(ch, r.varint());
        if (*ch > 0x10FFFF) return std::unexpected(snapshot_err(ErrorCode::Malformed));
        common::append_utf8(e.text, static_cast<char32_t>(*ch));
        e.bytes = static_cast<std::uint32_t>(e.text.size());
      } else if (c.kind == ContainerKind::List) {
        TRY(v, codec::read_value(r));
        e.list().values.push_back(snapshot_place(*cid, id_key(e.id), std::move(*v)));
      } else {
        TRY(slot, read_id(r));
        // A slot that names itself is the common start of an element and stores nothing; only a
        // differing name is kept.
        if (*slot != e.id) e.list().slots.push_back(*slot);
      }
      // Each element once.
      if (!c.seq().append(std::move(e))) return std::unexpected(snapshot_err(ErrorCode::Malformed));
    }
    TRY(nmv, r.count(8));
    for (std::size_t k = 0; k < *nmv; ++k) {
      TRY(eid, read_id(r));
      MovElem m;
      TRY(v, codec::read_value(r));
      m.value = snapshot_place(*cid, id_key(*eid), std::move(*v));
      TRY(vl, r.varint());
      TRY(vp, read_peer(r));
      TRY(slot, read_id(r));
      TRY(sl, r.varint());
      TRY(sp, read_peer(r));
      TRY(d, r.u8());
      m.value_lamport = static_cast<Lamport>(*vl);
      m.value_peer = *vp;
      m.slot = *slot;
      m.slot_lamport = static_cast<Lamport>(*sl);
      m.slot_peer = *sp;
      m.deleted = *d != 0;
      // An element shows at its slot when that slot names it.
      if (!m.deleted)
        if (auto at = c.seq().find(m.slot); at && at->slot_of() == *eid)
          c.seq().set_hidden({m.slot.peer, m.slot.counter, m.slot.counter + 1}, false);
      c.mov()[*eid] = std::move(m);
    }
    TRY(nk, r.count(6));
    for (std::size_t k = 0; k < *nk; ++k) {
      MarkOp m;
      TRY(a, read_anchor(r, read_id));
      TRY(b, read_anchor(r, read_id));
      TRY(key, r.str());
      TRY(v, codec::read_value(r));
      TRY(l, r.varint());
      TRY(p, read_peer(r));
      m.start = *a;
      m.end = *b;
      m.key = std::move(*key);
      m.value = std::move(*v);
      m.lamport = static_cast<Lamport>(*l);
      m.peer = *p;
      c.marks().push_back(std::move(m));
    }
  }
  // The loaded state has no earlier history, so the document's shallow start equals its current
  // version. This must run after the version and frontiers are read.
  s.start_vv = s.vv;
  s.start_frontiers = Frontiers{{s.frontiers.begin(), s.frontiers.end()}};
  return {};
}

}  // namespace crdt
