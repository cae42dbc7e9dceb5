// The state encoding of shallow snapshots: version vector, frontiers, the
// next lamport, then every container with its tombstones, so later concurrent
// edits still find the elements they name.
#include "state.hpp"

namespace crdt {

namespace {
Error err(ErrorCode code) { return Error{code}; }

Value place(const ContainerId& parent, std::string_view key, Value v) {
  if (auto c = v.container()) return Value{parent.child(key, c->kind())};
  return v;
}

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

void write_anchor(codec::Writer& w, const Anchor& a) {
  w.u8(static_cast<std::uint8_t>((a.id ? 1 : 0) | (a.after ? 2 : 0)));
  if (a.id) write_id(w, *a.id);
}

Result<Anchor> read_anchor(codec::Reader& r, Result<Id> (*read_id)(codec::Reader&)) {
  auto flags = r.u8();
  if (!flags) return std::unexpected(flags.error());
  if (*flags > 3) return std::unexpected(err(ErrorCode::Malformed));
  Anchor a;
  a.after = (*flags & 2) != 0;
  if (*flags & 1) {
    auto id = read_id(r);
    if (!id) return std::unexpected(id.error());
    a.id = *id;
  }
  return a;
}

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
      w.u8(e.value ? 1 : 0);
      if (e.value) codec::write_value(w, *e.value);
      w.varint(e.lamport);
      w.varint(e.peer);
    }
    w.varint(c.seq.size());
    for (auto& e : c.seq) {
      write_id(w, e.id);
      w.varint(e.lamport);
      w.u8(e.deleted ? 1 : 0);
      if (c.kind == ContainerKind::Text)
        w.varint(e.ch);
      else if (c.kind == ContainerKind::List)
        codec::write_value(w, e.value);
      else
        write_id(w, e.slot_of);
    }
    w.varint(c.mov.size());
    for (auto& [eid, m] : c.mov) {
      write_id(w, eid);
      codec::write_value(w, m.value);
      w.varint(m.value_lamport);
      w.varint(m.value_peer);
      write_id(w, m.slot);
      w.varint(m.slot_lamport);
      w.varint(m.slot_peer);
      w.u8(m.deleted ? 1 : 0);
    }
    w.varint(c.marks.size());
    for (auto& m : c.marks) {
      write_anchor(w, m.start);
      write_anchor(w, m.end);
      w.str(m.key);
      codec::write_value(w, m.value);
      w.varint(m.lamport);
      w.varint(m.peer);
    }
  }
}

Result<void> read_state(codec::Reader& r, DocState& s) {
  TRY(vvb, r.bytes());
  TRY(vv, VersionVector::decode(*vvb));
  s.vv = *vv;
  TRY(nf, r.count(2));
  for (std::size_t i = 0; i < *nf; ++i) {
    TRY(id, read_id_unchecked(r));
    s.frontiers.insert(*id);
  }
  TRY(lamport, r.varint());
  if (*lamport > UINT32_MAX / 2) return std::unexpected(err(ErrorCode::Malformed));
  s.next_lamport = static_cast<Lamport>(*lamport);
  TRY(nc, r.count(6));
  for (std::size_t i = 0; i < *nc; ++i) {
    TRY(repr, r.str());
    auto cid = ContainerId::parse(*repr);
    if (!cid) return std::unexpected(err(ErrorCode::Malformed));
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
        e.value = place(*cid, *key, std::move(*v));
      }
      TRY(l, r.varint());
      TRY(p, r.varint());
      e.lamport = static_cast<Lamport>(*l);
      e.peer = *p;
      c.map[*key] = std::move(e);
    }
    TRY(ns, r.count(4));
    c.seq.reserve(*ns);
    for (std::size_t k = 0; k < *ns; ++k) {
      SeqElem e;
      TRY(id, read_id_unchecked(r));
      e.id = *id;
      TRY(l, r.varint());
      e.lamport = static_cast<Lamport>(*l);
      TRY(d, r.u8());
      e.deleted = *d != 0;
      if (c.kind == ContainerKind::Text) {
        TRY(ch, r.varint());
        if (*ch > 0x10FFFF) return std::unexpected(err(ErrorCode::Malformed));
        e.ch = static_cast<char32_t>(*ch);
      } else if (c.kind == ContainerKind::List) {
        TRY(v, codec::read_value(r));
        e.value = place(*cid, id_key(e.id), std::move(*v));
      } else {
        TRY(slot, read_id_unchecked(r));
        e.slot_of = *slot;
      }
      c.seq.push_back(std::move(e));
    }
    TRY(nmv, r.count(8));
    for (std::size_t k = 0; k < *nmv; ++k) {
      TRY(eid, read_id_unchecked(r));
      MovElem m;
      TRY(v, codec::read_value(r));
      m.value = place(*cid, id_key(*eid), std::move(*v));
      TRY(vl, r.varint());
      TRY(vp, r.varint());
      TRY(slot, read_id_unchecked(r));
      TRY(sl, r.varint());
      TRY(sp, r.varint());
      TRY(d, r.u8());
      m.value_lamport = static_cast<Lamport>(*vl);
      m.value_peer = *vp;
      m.slot = *slot;
      m.slot_lamport = static_cast<Lamport>(*sl);
      m.slot_peer = *sp;
      m.deleted = *d != 0;
      c.mov[*eid] = std::move(m);
    }
    TRY(nk, r.count(6));
    for (std::size_t k = 0; k < *nk; ++k) {
      MarkOp m;
      TRY(a, read_anchor(r, read_id_unchecked));
      TRY(b, read_anchor(r, read_id_unchecked));
      TRY(key, r.str());
      TRY(v, codec::read_value(r));
      TRY(l, r.varint());
      TRY(p, r.varint());
      m.start = *a;
      m.end = *b;
      m.key = std::move(*key);
      m.value = std::move(*v);
      m.lamport = static_cast<Lamport>(*l);
      m.peer = *p;
      c.marks.push_back(std::move(m));
    }
  }
  s.start_vv = s.vv;
  s.start_frontiers = Frontiers{{s.frontiers.begin(), s.frontiers.end()}};
  return {};
}

}  // namespace crdt
