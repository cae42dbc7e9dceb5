// Undo of a span, revert to a version and change inspection. Both history
// operations work the same way: replay the log into a scratch state (without
// the span's effects, or only up to the version), then write the operations
// that turn the current state into the scratch one. Inverses are therefore
// computed against the current state: an undone insertion deletes only its
// own characters wherever they stand, a deletion comes back where its
// tombstones are, and a map key is restored only while it holds what the span
// wrote, because later writes win in the replay as they did in the state.
#include <algorithm>
#include <charconv>

#include "common/utf8.hpp"
#include "state.hpp"

namespace crdt {
namespace {

Error history_err(ErrorCode code) { return Error{code}; }

std::size_t scalars(std::string_view utf8) {
  std::size_t n = 0;
  for (char ch : utf8)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

// Spans by peer, merged, for quick overlap tests while replaying.
class SpanSet {
 public:
  explicit SpanSet(std::span<const IdSpan> spans) {
    for (auto& sp : spans)
      if (sp.start < sp.end) by_peer_[sp.peer].push_back({sp.start, sp.end});
    for (auto& [peer, v] : by_peer_) {
      std::sort(v.begin(), v.end());
      std::vector<std::pair<Counter, Counter>> merged;
      for (auto& r : v)
        if (!merged.empty() && r.first <= merged.back().second)
          merged.back().second = std::max(merged.back().second, r.second);
        else
          merged.push_back(r);
      v = std::move(merged);
    }
  }
  bool empty() const { return by_peer_.empty(); }
  // The parts of [a, b) of a peer inside the set.
  std::vector<std::pair<Counter, Counter>> inside(PeerId peer, Counter a, Counter b) const {
    std::vector<std::pair<Counter, Counter>> out;
    auto it = by_peer_.find(peer);
    if (it == by_peer_.end()) return out;
    auto& v = it->second;
    auto r = std::upper_bound(v.begin(), v.end(), std::pair<Counter, Counter>{a, INT32_MAX});
    if (r != v.begin()) --r;
    for (; r != v.end() && r->first < b; ++r)
      if (r->second > a) out.push_back({std::max(a, r->first), std::min(b, r->second)});
    return out;
  }

 private:
  std::map<PeerId, std::vector<std::pair<Counter, Counter>>> by_peer_;
};

const ContainerState* find_in(const DocState& s, const ContainerId& id) { return find_container(s, id); }

// A skipped move still places its slot (hidden), since later operations may
// name it as their left neighbour; the element stays where it was.
void place_slot_only(DocState& s, const Op& op, Id id, Lamport lamport) {
  auto& c = container_state(s, op.container);
  c.touched = true;
  c.seq().integrate_slot(op.ref, id, lamport, op.target);
}

// Hides the elements of an insertion [a, b) that stand for an element
// inserted inside `spans`.
void hide_stand_ins(DocState& out, const Op& op, PeerId peer, Counter a, Counter b, const SpanSet& spans,
                    const std::map<Id, Id>& stand_ins) {
  for (Counter k = a; k < b; ++k) {
    Id at{peer, k};
    bool hidden = false;
    for (int hops = 0; hops < 64; ++hops) {
      auto it = stand_ins.find(at);
      if (it == stand_ins.end()) break;
      at = it->second;
      if (!spans.inside(at.peer, at.counter, at.counter + 1).empty()) {
        hidden = true;
        break;
      }
    }
    if (!hidden) continue;
    auto& c = container_state(out, op.container);
    if (c.kind == ContainerKind::MovableList) {
      auto m = c.mov().find(Id{peer, k});
      if (m != c.mov().end() && !m->second.deleted) {
        m->second.deleted = true;
        c.seq().set_hidden({peer, m->second.slot.counter, m->second.slot.counter + 1}, true);
      }
    } else {
      c.seq().set_hidden({peer, k, k + 1}, true);
    }
  }
}

bool is_write(OpKind k) {
  return k == OpKind::MapSet || k == OpKind::MovSet || k == OpKind::Move || k == OpKind::Mark;
}

// The log replayed into a fresh state: only what `upto` includes (all when
// none), with the operations inside `without` neutralised (insertions are
// placed but hidden, everything else skipped) and the last-writer-wins
// writes inside `without_writes` as well (map and value sets, moves, marks).
// Elements that stand for an element inserted inside `without` (through
// `stand_ins`, a chain of undos) are hidden with it.
Result<DocState> replay(const DocState& s, const VersionVector* upto,
                        std::span<const IdSpan> without,
                        std::span<const IdSpan> without_writes = {},
                        const std::map<Id, Id>* stand_ins = nullptr) {
  DocState out;
  if (!s.shallow_base.empty()) {
    codec::Reader r(s.shallow_base);
    if (auto ok = read_state(r, out); !ok) return std::unexpected(ok.error());
    if (upto && !upto->includes_all(s.start_vv))
      return std::unexpected(history_err(ErrorCode::ShallowMismatch));
  }
  for (auto& sp : without)
    if (sp.start < s.start_vv.get(sp.peer)) return std::unexpected(history_err(ErrorCode::ShallowMismatch));
  auto changes = changes_from(s, s.start_vv, upto);
  // Lamport order is causal: a change's number exceeds those of its dependencies.
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    return a.lamport != b.lamport ? a.lamport < b.lamport : a.id.peer < b.id.peer;
  });
  SpanSet out_set(without), writes_set(without_writes);
  for (auto& ch : changes) {
    Counter at = ch.id.counter;
    for (auto& op : ch.ops) {
      Counter a = at, b = at + op.len();
      Id id{ch.id.peer, a};
      Lamport lamport = ch.lamport + static_cast<Lamport>(a - ch.id.counter);
      at = b;
      auto hit = out_set.inside(ch.id.peer, a, b);
      if (hit.empty() && is_write(op.kind)) hit = writes_set.inside(ch.id.peer, a, b);
      if (hit.empty()) {
        apply_op(out, op, id, lamport);
        if (op.kind == OpKind::Insert && stand_ins && !stand_ins->empty())
          hide_stand_ins(out, op, ch.id.peer, a, b, out_set, *stand_ins);
        continue;
      }
      if (op.kind == OpKind::Move) {
        place_slot_only(out, op, id, lamport);
      } else if (op.kind == OpKind::Insert) {
        apply_op(out, op, id, lamport);
        auto& c = container_state(out, op.container);
        if (c.kind == ContainerKind::MovableList) {
          auto it = c.mov().find(id);
          if (it != c.mov().end() && !it->second.deleted) {
            it->second.deleted = true;
            c.seq().set_hidden({id.peer, it->second.slot.counter, it->second.slot.counter + 1}, true);
          }
        } else {
          // Only the part inside the spans; a text run may straddle their edge.
          for (auto [lo, hi] : hit) c.seq().set_hidden({ch.id.peer, lo, hi}, true);
        }
      }
      // Deletes, map and value sets and marks of the spans leave no trace.
    }
    out.vv.set(ch.id.peer, std::max(out.vv.get(ch.id.peer), ch.end()));
  }
  return out;
}

std::optional<Id> parse_elem_key(std::string_view key) {
  auto at = key.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  Id id;
  std::uint64_t peer = 0;
  auto c = std::from_chars(key.data(), key.data() + at, id.counter);
  auto p = std::from_chars(key.data() + at + 1, key.data() + key.size(), peer);
  if (c.ec != std::errc{} || p.ec != std::errc{} || c.ptr != key.data() + at ||
      p.ptr != key.data() + key.size())
    return std::nullopt;
  id.peer = peer;
  return id;
}

// Writes the operations that turn a live container into the target's.
// `base` is the live container compared with the target `tgt_id`; `wid` is
// where the operations go: `base` itself, or the container that replaced it
// (then the change from base to target is carried over there).
class Differ {
 public:
  // `written`: the map keys the undone operations wrote, as container and
  // key joined by a zero byte, and the mark keys, joined by a one byte.
  Differ(Doc& doc, const DocState& target, UndoRemap& remap,
         const std::set<std::string>* written = nullptr)
      : doc_(doc), tgt_(target), remap_(remap), written_(written) {}

  Result<void> diff(const ContainerId& base, const ContainerId& tgt_id, const ContainerId& wid,
                    std::size_t depth) {
    if (depth > kMaxContainerDepth) return {};
    switch (wid.kind()) {
      case ContainerKind::Map:
        return diff_map(base, tgt_id, wid, depth);
      case ContainerKind::List:
      case ContainerKind::Text:
        return diff_seq(base, tgt_id, wid, depth);
      case ContainerKind::MovableList:
        return diff_movable(base, tgt_id, wid, depth);
    }
    return {};
  }

 private:
  const ContainerState* live(const ContainerId& id) { return find_in(doc_.state(), id); }
  const ContainerState* target(const ContainerId& id) { return find_in(tgt_, id); }

  Result<void> map_write(const ContainerId& wid, const std::string& key,
                         std::optional<Value> value) {
    Op op;
    op.kind = OpKind::MapSet;
    op.container = wid;
    op.key = key;
    op.value = std::move(value);
    return local_op(doc_, std::move(op));
  }

  std::optional<Value> map_get(const ContainerId& id, const std::string& key) {
    const auto* c = live(id);
    if (!c) return std::nullopt;
    auto it = c->map.find(key);
    return it == c->map.end() ? std::nullopt : it->second.value;
  }

  Result<void> diff_map(const ContainerId& base, const ContainerId& tgt_id, const ContainerId& wid,
                        std::size_t depth) {
    std::map<std::string, std::optional<Value>> b, t;
    if (const auto* c = live(base))
      for (auto& [k, e] : c->map) b[k] = e.value;
    if (const auto* c = target(tgt_id))
      for (auto& [k, e] : c->map) t[k] = e.value;
    std::set<std::string> keys;
    for (auto& [k, v] : b) keys.insert(k);
    for (auto& [k, v] : t) keys.insert(k);
    for (auto& k : keys) {
      auto bv = b.count(k) ? b[k] : std::nullopt;
      auto tv = t.count(k) ? t[k] : std::nullopt;
      auto wv = map_get(wid, k);
      // A key of a replaced map that the undone operations wrote: the old
      // map's value may be stale (later steps wrote the replacement), so
      // the replacement takes the target's value unless it holds it.
      const bool rewritten = wid != base && written_ && written_->contains(base.repr() + '\0' + k);
      if (!tv) {
        if (wv && (bv || rewritten)) {
          if (auto r = map_write(wid, k, std::nullopt); !r) return r;
        }
        continue;
      }
      if (auto tc = tv->container()) {
        // A map's child is named by its key, so writing it again brings its
        // old content back; the recursion then settles that content.
        auto child = wid.child(k, tc->kind());
        bool held = wv && wv->container() && *wv->container() == child;
        bool was = bv && bv->container() && *bv->container() == *tc;
        if (!held) {
          if (was && wid != base) continue;  // the replacement dropped it since
          if (auto r = map_write(wid, k, Value{child}); !r) return r;
        }
        auto from = was ? base.child(k, tc->kind()) : child;
        if (auto r = diff(from, *tc, child, depth + 1); !r) return r;
        continue;
      }
      if (wv && *wv == *tv) continue;
      if (bv && *bv == *tv && !rewritten) continue;
      if (auto r = map_write(wid, k, *tv); !r) return r;
    }
    return {};
  }

  struct Elem {
    Id id;
    bool shown = false;
    char32_t ch = 0;
    Value value;
  };

  static std::vector<Elem> elements(const ContainerState* c, bool all) {
    std::vector<Elem> out;
    if (!c) return out;
    c->seq().for_each_run([&](const SeqRun& run) {
      if (run.hidden && !all) return;
      std::size_t byte = 0;
      for (std::uint32_t k = 0; k < run.len; ++k) {
        SeqElem e{&run, k};
        char32_t ch = 0;
        if (!run.text.empty()) {
          ch = utf8_scalar_at(run.text, byte);
          byte += utf8_lead_length(run.text[byte]);
        }
        Elem el{e.id(), !run.hidden, ch, {}};
        if (c->kind != ContainerKind::Text) el.value = element_value(*c, e);
        out.push_back(std::move(el));
      }
    });
    return out;
  }

  bool shown_in_target(const ContainerState* t, Id id) {
    if (!t) return false;
    auto e = t->seq().find(id);
    return e && !e->hidden();
  }

  // The target's value of an element (list: as inserted; movable: current).
  Value target_value(const ContainerState* t, Id id) {
    if (!t) return Value{};
    if (t->kind == ContainerKind::MovableList) {
      auto it = t->mov().find(id);
      return it == t->mov().end() ? Value{} : it->second.value;
    }
    auto e = t->seq().find(id);
    return e ? element_value(*t, *e) : Value{};
  }

  // Inserts the target's value of an element at a shown index of `wid`, or
  // right after the element `after` (its own tombstone, so a restored element
  // stands where it stood, also among others restored there); a child
  // container is created anew and filled from the target.
  Result<void> insert_value(const ContainerId& wid, std::size_t index, const Value& v,
                            std::size_t depth, std::optional<Id> after = std::nullopt) {
    ListHandle list = doc_.list_at(wid);
    auto c = v.container();
    if (c && wid.depth() >= kMaxContainerDepth)
      return std::unexpected(Error{ErrorCode::OutOfBounds});
    std::optional<ContainerId> child;
    if (after) {
      const Id next{doc_.state().peer, doc_.state().vv.get(doc_.state().peer)};
      Op op;
      op.kind = OpKind::Insert;
      op.container = wid;
      op.ref = *after;
      if (c) child = wid.child(id_key(next), c->kind());
      op.value = c ? Value{*child} : v;
      if (auto r = local_op(doc_, std::move(op)); !r) return r;
    } else if (c) {
      auto made = list.insert_container(index, c->kind());
      if (!made) return std::unexpected(made.error());
      child = *made;
    } else {
      return list.insert(index, v);
    }
    if (!c) return {};
    remap_.containers[*c] = *child;
    return diff(*child, *c, *child, depth + 1);
  }

  // The change of a container that `wid` replaced, carried over by identity:
  // each element of the replacement stands for the one it was copied or
  // restored from (`remap_.elements`), so an element that goes away takes
  // what stands for it, and one that comes back follows what stands for its
  // tombstone, or else for the nearest element before it. Copies and
  // originals may have parted since (an undo that reached one and not the
  // other), which positions alone would not survive.
  Result<void> replace_seq(const ContainerId& base, const ContainerId& wid, std::size_t depth) {
    const auto* t = target(base);
    const auto* b = live(base);
    if (!b) return {};
    const bool text = wid.kind() == ContainerKind::Text;
    // Counterparts in `wid` of each element they stand for, nearest first.
    std::map<Id, std::vector<Id>> counterparts;
    auto index = [&] {
      counterparts.clear();
      const auto* w = live(wid);
      if (!w) return;
      w->seq().for_each_run([&](const SeqRun& run) {
        for (std::uint32_t k = 0; k < run.len; ++k) {
          Id at = run.id_at(k);
          const Id own = at;
          for (int hops = 0; hops < 64; ++hops) {
            auto it = remap_.elements.find(at);
            if (it == remap_.elements.end()) break;
            at = it->second;
            counterparts[at].push_back(own);
          }
        }
      });
    };
    index();
    auto shown_in_wid = [&](Id id) {
      const auto* w = live(wid);
      auto e = w ? w->seq().find(id) : std::nullopt;
      return e && !e->hidden();
    };
    auto elems = elements(b, true);
    std::vector<IdSpan> dels;
    std::set<Id> restored;          // brought back into `wid` here
    std::optional<Id> last_anchor;  // in `wid`, of the element before the current one
    for (auto& e : elems) {
      const bool want = shown_in_target(t, e.id);
      auto cp = counterparts.find(e.id);
      std::optional<Id> mine;  // what stands for `e`, shown ones first
      if (cp != counterparts.end()) {
        for (auto c : cp->second)
          if (shown_in_wid(c)) mine = c;
        if (!mine) mine = cp->second.front();
      }
      if (e.shown && !want) {
        if (cp != counterparts.end())
          for (auto c : cp->second)
            if (shown_in_wid(c)) dels.push_back({c.peer, c.counter, c.counter + 1});
      } else if (!e.shown && want && !(mine && shown_in_wid(*mine))) {
        const Id made{doc_.state().peer, doc_.state().vv.get(doc_.state().peer)};
        auto anchor = mine ? mine : last_anchor;
        if (text) {
          Op op;
          op.kind = OpKind::Insert;
          op.container = wid;
          op.ref = anchor;
          op.text = std::u32string(1, e.ch);
          if (auto r = local_op(doc_, std::move(op)); !r) return r;
        } else {
          Op op;
          op.kind = OpKind::Insert;
          op.container = wid;
          op.ref = anchor;
          auto v = target_value(t, e.id);
          if (auto c = v.container()) {
            if (wid.depth() >= kMaxContainerDepth) continue;
            auto child = wid.child(id_key(made), c->kind());
            op.value = Value{child};
            if (auto r = local_op(doc_, std::move(op)); !r) return r;
            remap_.containers[*c] = child;
            if (auto r = diff(child, *c, child, depth + 1); !r) return r;
          } else {
            op.value = v;
            if (auto r = local_op(doc_, std::move(op)); !r) return r;
          }
        }
        remap_.elements[made] = e.id;
        restored.insert(made);
        counterparts[e.id].insert(counterparts[e.id].begin(), made);
        mine = made;
      }
      if (mine) last_anchor = mine;
    }
    if (!dels.empty()) {
      Op op;
      op.kind = OpKind::Delete;
      op.container = wid;
      op.dels = std::move(dels);
      if (auto r = local_op(doc_, std::move(op)); !r) return r;
    }
    if (text) return replace_marks(base, wid, t, *b, restored);
    return {};
  }

  // Marks of a replaced text, carried over by identity: a character of the
  // replacement takes the target's marks of the one it stands for where the
  // change altered them (or brought the character back).
  // `restored`: characters just brought back into `wid`, which take the
  // target's marks whole.
  Result<void> replace_marks(const ContainerId& base, const ContainerId& wid,
                             const ContainerState* t, const ContainerState& b,
                             const std::set<Id>& restored) {
    const auto* w = live(wid);
    if (!w || !t) return {};
    // Over deleted characters too: a character of the replacement may stand
    // for one deleted here, and a mark over it still counts.
    std::vector<Id> tids, bids;
    auto tmarks = target_marks(*t, true, &tids);
    auto bmarks = target_marks(b, true, &bids);
    std::map<Id, const std::map<std::string, Value>*> target_by_id, base_by_id;
    for (std::size_t i = 0; i < tids.size() && i < tmarks.size(); ++i)
      target_by_id[tids[i]] = &tmarks[i];
    for (std::size_t i = 0; i < bids.size() && i < bmarks.size(); ++i)
      base_by_id[bids[i]] = &bmarks[i];
    std::size_t n = 0;
    auto wruns = text_runs(*w);
    auto wids = shown_ids(*w);
    std::vector<const std::map<std::string, Value>*> have, from_target, from_base;
    n = 0;
    for (auto& r : wruns)
      for (std::size_t k = scalars(r.text); k > 0; --k, ++n) {
        have.push_back(&r.marks);
        const std::map<std::string, Value>* tm = nullptr;
        const std::map<std::string, Value>* bm = nullptr;
        bool found = false;
        Id at = n < wids.size() ? wids[n] : Id{};
        for (int hops = 0; hops < 64 && !found; ++hops) {
          auto it = remap_.elements.find(at);
          if (it == remap_.elements.end()) break;
          at = it->second;
          if (auto tt = target_by_id.find(at); tt != target_by_id.end()) {
            tm = tt->second;
            auto bb = base_by_id.find(at);
            bm = bb == base_by_id.end() ? nullptr : bb->second;
            found = true;
          }
        }
        from_target.push_back(tm);
        from_base.push_back(n < wids.size() && restored.contains(wids[n]) ? nullptr : bm);
      }
    auto value_at = [](const std::map<std::string, Value>* m, const std::string& k) {
      if (!m) return Value{};
      auto it = m->find(k);
      return it == m->end() ? Value{} : it->second;
    };
    std::set<std::string> keys;
    for (auto* m : have)
      for (auto& [k, v] : *m) keys.insert(k);
    for (auto& m : tmarks)
      for (auto& [k, v] : m) keys.insert(k);
    for (auto& k : keys) {
      // Where the undone operations marked this key, the replaced text's
      // own marks (which later steps may have left behind) say nothing of
      // what they changed: the target's hold.
      const bool remarked = written_ && (written_->contains(base.repr() + '\1' + k) ||
                                         written_->contains(wid.repr() + '\1' + k));
      auto wanted = [&](std::size_t i) {
        if (!from_target[i]) return value_at(have[i], k);
        if (!remarked && from_base[i] && value_at(from_base[i], k) == value_at(from_target[i], k))
          return value_at(have[i], k);
        return value_at(from_target[i], k);
      };
      std::size_t i = 0;
      while (i < have.size()) {
        auto want = wanted(i);
        if (value_at(have[i], k) == want) {
          ++i;
          continue;
        }
        std::size_t j = i + 1;
        while (j < have.size() && value_at(have[j], k) != wanted(j) && wanted(j) == want) ++j;
        if (auto r = doc_.text_at(wid).mark(i, j, k, want); !r) return r;
        i = j;
      }
    }
    return {};
  }

  Result<void> diff_seq(const ContainerId& base, const ContainerId& tgt_id, const ContainerId& wid,
                        std::size_t depth) {
    const auto* t = target(tgt_id);
    bool same = base == tgt_id;
    if (same && base != wid) return replace_seq(base, wid, depth);
    auto b = elements(same ? live(base) : nullptr, true);
    bool text = wid.kind() == ContainerKind::Text;
    std::size_t idx = 0, dels = 0;
    std::string typed;
    std::vector<Id> typed_for;  // the element each typed scalar stands for
    std::optional<Id> typed_after;  // the tombstone the typed scalars follow
    std::vector<std::pair<std::size_t, Elem>> kept;  // children to settle
    auto wsize = [&] {
      const auto* w = live(wid);
      return w ? w->seq().shown() : std::size_t{0};
    };
    auto flush = [&]() -> Result<void> {
      if (dels > 0) {
        std::size_t n = std::min(dels, wsize() - std::min(idx, wsize()));
        dels = 0;
        if (n > 0) {
          auto r = text ? doc_.text_at(wid).remove(idx, n) : doc_.list_at(wid).remove(idx, n);
          if (!r) return r;
        }
      }
      if (!typed.empty()) {
        auto at = std::min(idx, wsize());
        const Id first{doc_.state().peer, doc_.state().vv.get(doc_.state().peer)};
        Result<void> r;
        if (typed_after) {
          // Right after the first one's tombstone, so the characters stand
          // where they stood, before anything later typed after them; by
          // shown index they would land before the tombstones and leave the
          // next restored character behind them.
          Op op;
          op.kind = OpKind::Insert;
          op.container = wid;
          op.ref = *typed_after;
          op.text = decode_utf8(typed);
          r = local_op(doc_, std::move(op));
        } else {
          r = doc_.text_at(wid).insert(at, typed);
        }
        typed_after.reset();
        if (!r) return r;
        for (std::size_t k = 0; k < typed_for.size(); ++k)
          remap_.elements[{first.peer, first.counter + static_cast<Counter>(k)}] = typed_for[k];
        typed_for.clear();
        idx = at + scalars(typed);
        typed.clear();
      }
      return {};
    };
    auto insert_elem = [&](const Elem& e, Id id) -> Result<void> {
      if (text) {
        if (dels > 0) {
          if (auto r = flush(); !r) return r;
        }
        // Restored (not copied into a re-created container, which later
        // undos reach by position) the new characters stand for the old;
        // in their own container they follow their tombstones.
        if (typed.empty() && same && base == wid) typed_after = id;
        common::append_utf8(typed, e.ch);
        typed_for.push_back(id);
        return {};
      }
      if (auto r = flush(); !r) return r;
      auto at = std::min(idx, wsize());
      const Id made{doc_.state().peer, doc_.state().vv.get(doc_.state().peer)};
      // In its own list it follows its tombstone, which stands at `at`.
      const auto after = same && base == wid ? std::optional<Id>(id) : std::nullopt;
      if (auto r = insert_value(wid, at, target_value(t, id), depth, after); !r) return r;
      remap_.elements[made] = id;
      idx = at + 1;
      return {};
    };
    if (!same) {
      for (auto& e : elements(t, false))
        if (auto r = insert_elem(e, e.id); !r) return r;
    } else {
      for (auto& e : b) {
        bool want = shown_in_target(t, e.id);
        if (e.shown && want) {
          if (!typed.empty() || dels > 0) {
            if (auto r = flush(); !r) return r;
          }
          if (!text && e.value.container()) kept.push_back({idx, e});
          ++idx;
        } else if (e.shown) {
          if (!typed.empty()) {
            if (auto r = flush(); !r) return r;
          }
          ++dels;
        } else if (want) {
          if (auto r = insert_elem(e, e.id); !r) return r;
        } else if (!typed.empty()) {
          // A tombstone that stays between restored characters: the run
          // so far goes in first, and the next starts after its own.
          if (auto r = flush(); !r) return r;
        }
      }
    }
    if (auto r = flush(); !r) return r;
    for (auto& [at, e] : kept) {
      auto w = doc_.list_at(wid).get(at);
      if (!w || !w->container() || w->container()->kind() != e.value.container()->kind()) continue;
      if (auto r = diff(*e.value.container(), *e.value.container(), *w->container(), depth + 1); !r)
        return r;
    }
    // A text filled anew takes the target's marks with its characters.
    if (text) return diff_marks(wid, t);
    return {};
  }

  // The target's marks over each shown character. A character an undo
  // restored stands for the one it replaced: a mark older than the
  // restoring covers it as it covered the old one, wherever the restored
  // character came to stand (a run restored behind the first tombstone
  // would otherwise slip into, or out of, a mark that ended at the next).
  static std::vector<Id> shown_ids(const ContainerState& c) {
    std::vector<Id> out;
    c.seq().for_each_run([&](const SeqRun& run) {
      if (!run.hidden)
        for (std::uint32_t k = 0; k < run.len; ++k) out.push_back(run.id_at(k));
    });
    return out;
  }

  // With `every`, over every element, deleted ones included, in order (their
  // ids into `ids`).
  std::vector<std::map<std::string, Value>> target_marks(const ContainerState& t,
                                                         bool every = false,
                                                         std::vector<Id>* ids = nullptr) {
    std::vector<std::map<std::string, Value>> out;
    bool any = every;
    t.seq().for_each_run([&](const SeqRun& run) {
      if (run.hidden || any) return;
      for (std::uint32_t k = 0; k < run.len && !any; ++k)
        any = remap_.elements.contains(run.id_at(k));
    });
    if (!any) {
      for (auto& r : text_runs(t))
        for (std::size_t n = scalars(r.text); n > 0; --n) out.push_back(r.marks);
      return out;
    }
    struct Place {
      std::size_t all = 0;
      Lamport lamport = 0;
    };
    std::map<Id, Place> places;
    std::vector<Id> shown;
    std::size_t all = 0;
    t.seq().for_each_run([&](const SeqRun& run) {
      for (std::uint32_t k = 0; k < run.len; ++k, ++all) {
        places[run.id_at(k)] = {all, run.lamport_at(k)};
        if (!run.hidden || every) shown.push_back(run.id_at(k));
      }
    });
    auto edge = [&](const Anchor& a) -> std::size_t {
      if (!a.id) return 2 * all;
      auto it = places.find(*a.id);
      if (it == places.end()) return 0;
      return 2 * it->second.all + (a.after ? 2 : 0);
    };
    if (ids) *ids = shown;
    for (Id e : shown) {
      std::map<std::string, Value> marks;
      for (auto& m : t.marks()) {
        auto x = e;
        for (int hops = 0; hops < 64; ++hops) {
          auto p = places.find(x);
          auto prior = remap_.elements.find(x);
          if (p == places.end() || p->second.lamport <= m.lamport ||
              prior == remap_.elements.end() || !places.contains(prior->second))
            break;
          x = prior->second;
        }
        const std::size_t at = 2 * places[x].all + 1;
        if (edge(m.start) < at && at < edge(m.end)) {
          if (m.value.is_null())
            marks.erase(m.key);
          else
            marks[m.key] = m.value;
        }
      }
      out.push_back(std::move(marks));
    }
    return out;
  }

  // Marks: where a key's value over a character differs from the target's,
  // one mark sets the target's value (null clears it).
  Result<void> diff_marks(const ContainerId& wid, const ContainerState* t) {
    const auto* w = live(wid);
    if (!w) return {};
    auto per_char = [](const std::vector<TextRun>& runs) {
      std::vector<const std::map<std::string, Value>*> out;
      for (auto& r : runs)
        for (std::size_t n = scalars(r.text); n > 0; --n) out.push_back(&r.marks);
      return out;
    };
    auto wr = text_runs(*w);
    auto wc = per_char(wr);
    auto tmarks = t ? target_marks(*t) : std::vector<std::map<std::string, Value>>{};
    std::vector<const std::map<std::string, Value>*> tc;
    for (auto& m : tmarks) tc.push_back(&m);
    if (wc.size() != tc.size()) return {};
    std::set<std::string> keys;
    for (auto* m : wc)
      for (auto& [k, v] : *m) keys.insert(k);
    for (auto* m : tc)
      for (auto& [k, v] : *m) keys.insert(k);
    auto value_at = [](const std::map<std::string, Value>* m, const std::string& k) {
      auto it = m->find(k);
      return it == m->end() ? Value{} : it->second;
    };
    for (auto& k : keys) {
      std::size_t i = 0;
      while (i < wc.size()) {
        auto want = value_at(tc[i], k);
        if (value_at(wc[i], k) == want) {
          ++i;
          continue;
        }
        std::size_t j = i + 1;
        while (j < wc.size() && value_at(wc[j], k) != value_at(tc[j], k) &&
               value_at(tc[j], k) == want)
          ++j;
        if (auto r = doc_.text_at(wid).mark(i, j, k, want); !r) return r;
        i = j;
      }
    }
    return {};
  }

  Result<void> diff_movable(const ContainerId& base, const ContainerId& tgt_id,
                            const ContainerId& wid, std::size_t depth) {
    const auto* t = target(tgt_id);
    // The target's live elements in order; only the container's own
    // elements carry over (a replacement is filled by position).
    std::vector<Id> order;
    if (t)
      t->seq().for_each_run([&](const SeqRun& run) {
        if (run.hidden) return;
        for (std::uint32_t k = 0; k < run.len; ++k) order.push_back(SeqElem{&run, k}.slot_of());
      });
    ListHandle list = doc_.list_at(wid);
    auto current = [&] {
      std::vector<Id> out;
      for (std::size_t i = 0; i < list.size(); ++i) out.push_back(*list.element_id(i));
      return out;
    };
    if (base != wid || base != tgt_id) {
      // A re-created or replacing list: the target's values by position.
      const auto* b = base == tgt_id ? live(base) : nullptr;
      std::size_t at = 0;
      for (auto e : order) {
        bool had = b && b->mov().contains(e) && !b->mov().at(e).deleted;
        if (!had) {
          if (auto r = insert_value(wid, std::min(at, list.size()), target_value(t, e), depth); !r)
            return r;
        }
        ++at;
      }
      return {};
    }
    std::set<Id> wanted(order.begin(), order.end());
    auto cur = current();
    for (std::size_t i = cur.size(); i-- > 0;)
      if (!wanted.contains(cur[i])) {
        if (auto r = list.remove(i); !r) return r;
        cur.erase(cur.begin() + static_cast<std::ptrdiff_t>(i));
      }
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i < cur.size() && cur[i] == order[i]) continue;
      auto it = std::find(cur.begin() + static_cast<std::ptrdiff_t>(std::min(i, cur.size())),
                          cur.end(), order[i]);
      if (it != cur.end()) {
        auto from = static_cast<std::size_t>(it - cur.begin());
        if (auto r = list.move(from, i); !r) return r;
        auto id = *it;
        cur.erase(it);
        cur.insert(cur.begin() + static_cast<std::ptrdiff_t>(i), id);
      } else {
        const Id made{doc_.state().peer, doc_.state().vv.get(doc_.state().peer)};
        // Right after its old slot, so elements restored one at a time keep
        // their order among each other; by index one restored later could
        // land on the wrong side of one restored before it.
        const auto* w = live(wid);
        auto old = w ? w->mov().find(order[i]) : decltype(w->mov().end()){};
        const auto after =
            w && old != w->mov().end() ? std::optional<Id>(old->second.slot) : std::nullopt;
        if (auto r = insert_value(wid, i, target_value(t, order[i]), depth, after); !r) return r;
        remap_.elements[made] = order[i];
        cur = current();
        auto landed = std::find(cur.begin(), cur.end(), made);
        if (landed != cur.end() && landed != cur.begin() + static_cast<std::ptrdiff_t>(i)) {
          if (auto r = list.move(static_cast<std::size_t>(landed - cur.begin()), i); !r) return r;
          cur = current();
        }
      }
    }
    for (std::size_t i = 0; i < order.size() && i < cur.size(); ++i) {
      if (cur[i] != order[i]) continue;  // re-created above with its value
      auto tv = target_value(t, order[i]);
      auto wv = list.get(i).value_or(Value{});
      if (auto tc = tv.container()) {
        auto child = wid.child(id_key(cur[i]), tc->kind());
        if (!(wv.container() && *wv.container() == child)) {
          auto made = list.set_container(i, tc->kind());
          if (!made) return std::unexpected(made.error());
        }
        if (auto r = diff(child, *tc, child, depth + 1); !r) return r;
      } else if (wv != tv) {
        if (auto r = list.set(i, tv); !r) return r;
      }
    }
    return {};
  }

  Doc& doc_;
  const DocState& tgt_;
  UndoRemap& remap_;
  const std::set<std::string>* written_ = nullptr;
};

// Writes the target state over every root either state has. A replacement
// made before this call receives the change of its old container when the
// undone operations touched that container (`touched`).
Result<void> write_towards(Doc& doc, const DocState& target, UndoRemap& remap,
                           const std::set<ContainerId>& touched = {},
                           const std::set<std::string>* written = nullptr) {
  std::set<ContainerId> roots;
  for (auto& [id, c] : doc.state().containers)
    if (id.is_root()) roots.insert(id);
  for (auto& [id, c] : target.containers)
    if (id.is_root()) roots.insert(id);
  auto earlier = remap.containers;
  Differ d(doc, target, remap, written);
  for (auto& r : roots)
    if (auto ok = d.diff(r, r, r, 1); !ok) return ok;
  for (auto& [old, fresh] : earlier) {
    if (!touched.contains(old) || doc.is_alive(old)) continue;
    auto w = fresh;
    for (std::size_t hops = 0; !doc.is_alive(w) && hops < earlier.size(); ++hops) {
      auto it = earlier.find(w);
      if (it == earlier.end()) break;
      w = it->second;
    }
    if (!doc.is_alive(w) || w.kind() != old.kind()) continue;
    if (auto ok = d.diff(old, old, w, 1); !ok) return ok;
  }
  // A container below a re-created one by map keys (a block's text under
  // its block map) lives on under the same keys of the new one.
  for (auto& t : touched) {
    if (doc.is_alive(t) || earlier.contains(t)) continue;
    std::vector<std::pair<std::string, ContainerKind>> keys;
    std::optional<ContainerId> fresh;
    auto at = t;
    for (std::size_t hops = 0; hops < kMaxContainerDepth && !fresh; ++hops) {
      auto parent = at.parent();
      if (!parent || parent->kind() != ContainerKind::Map) break;
      keys.emplace_back(at.key(), at.kind());
      if (auto it = earlier.find(*parent); it != earlier.end()) fresh = it->second;
      at = *parent;
    }
    if (!fresh) continue;
    auto w = *fresh;
    for (std::size_t hops = 0; !doc.is_alive(w) && hops < earlier.size(); ++hops) {
      auto it = earlier.find(w);
      if (it == earlier.end()) break;
      w = it->second;
    }
    if (!doc.is_alive(w) || w.kind() != ContainerKind::Map) continue;
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) w = w.child(k->first, k->second);
    if (!doc.is_alive(w) || w.kind() != t.kind()) continue;
    if (auto ok = d.diff(t, t, w, 1); !ok) return ok;
  }
  return {};
}

// Commits edits still open under their own options, keeping those set for
// the history operation's commit.
void commit_open(Doc& doc) {
  auto& s = doc.state();
  auto options = std::move(s.next_commit);
  s.next_commit.reset();
  doc.commit();
  s.next_commit = std::move(options);
}

// A map key or a movable-list element's value: where a value write lands.
struct Write {
  Id id;
  Lamport lamport = 0;
  std::optional<Value> value;
  std::size_t hops = 0;  // re-creations between the written container and the place's first
};

std::optional<std::string> value_place(const Op& op, const ContainerId& container) {
  if (op.kind == OpKind::MapSet) return container.repr() + '\0' + "k" + op.key;
  if (op.kind == OpKind::MovSet) return container.repr() + '\0' + "v" + id_key(op.target);
  return std::nullopt;
}

// Every value write of the log by place. With `remap`, a key of a container
// an undo re-created is the same place as that key of the container it
// replaced, and the writes that filled it when it was made are left out
// (they copied what was there).
std::map<std::string, std::vector<Write>> value_writes(const DocState& s, const UndoRemap* remap) {
  std::map<ContainerId, ContainerId> replaced;  // new -> old
  if (remap)
    for (auto& [old, fresh] : remap->containers) replaced[fresh] = old;
  // The change that made a re-created container: its element's insertion.
  auto filling = [&](const ContainerId& c, Id id) {
    auto elem = parse_elem_key(c.key());
    if (!elem || elem->peer != id.peer) return false;
    auto ch = s.log.info(*elem);
    if (!ch) return false;
    return ch->id.counter <= id.counter && id.counter < ch->id.counter + ch->length;
  };
  std::map<std::string, std::vector<Write>> out;
  for (PeerId peer : s.log.peers())
    s.log.visit(peer, INT32_MIN, INT32_MAX, [&](Change&& c) {
      Counter at = c.id.counter;
      for (auto& op : c.ops) {
        Id id{peer, at};
        Lamport l = c.lamport + static_cast<Lamport>(at - c.id.counter);
        at += op.len();
        auto container = op.container;
        if (replaced.contains(container) && filling(container, id)) continue;
        std::size_t hops = 0;
        for (auto it = replaced.find(container); it != replaced.end() && hops < 64;
             it = replaced.find(container)) {
          container = it->second;
          ++hops;
        }
        auto place = value_place(op, container);
        if (!place) continue;
        out[*place].push_back({id, l, std::move(op.value), hops});
      }
    });
  return out;
}

bool inside(std::span<const IdSpan> spans, Id id) {
  for (auto& sp : spans)
    if (sp.peer == id.peer && sp.start <= id.counter && id.counter < sp.end) return true;
  return false;
}

}  // namespace

std::vector<IdSpan> cancelled_writes(Doc& doc, std::span<const StepPair> pairs,
                                     const UndoRemap* remap, std::span<const StepPair> chains) {
  doc.commit();
  // A place a step and its inverse both wrote cancels out when, among the
  // writes before the inverse's (those of pairs found cancelling already left
  // out), the place held what the inverse wrote: a later arrival may have
  // changed that. Moves and marks stay (later edits may name a move's slot
  // as their neighbour), as do an inverse's writes elsewhere, such as a
  // re-created container's content.
  std::vector<IdSpan> out;
  //
  // A pair across a re-created container (the step wrote the old one, the
  // inverse the new one) cancels on the old one only: the new one holds the
  // inverse's value since it was filled, and leaving that out there would
  // bring back the filled value instead.
  for (auto& [place, writes] : value_writes(doc.state(), remap)) {
    struct Candidate {
      std::pair<Lamport, PeerId> at;  // the inverse's last write, in write order
      std::optional<Value> value;
      std::vector<Id> ids;
      std::size_t hops = 0;  // the fewest among the ids: those are left out
      std::vector<std::size_t> id_hops;
    };
    std::vector<Candidate> found;
    for (auto& pair : pairs) {
      const Write* last_undo = nullptr;
      bool did = false;
      for (auto& w : writes) {
        if (inside(pair.inverse, w.id)) {
          if (!last_undo ||
              std::pair(w.lamport, w.id.peer) > std::pair(last_undo->lamport, last_undo->id.peer))
            last_undo = &w;
        } else if (inside(pair.step, w.id)) {
          did = true;
        }
      }
      if (!did || !last_undo) continue;
      Candidate c{{last_undo->lamport, last_undo->id.peer}, last_undo->value, {}, SIZE_MAX, {}};
      for (auto& w : writes)
        if (inside(pair.inverse, w.id) || inside(pair.step, w.id)) {
          c.ids.push_back(w.id);
          c.id_hops.push_back(w.hops);
          c.hops = std::min(c.hops, w.hops);
        }
      found.push_back(std::move(c));
    }
    if (found.empty()) continue;
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.at < b.at; });
    std::set<Id> gone;
    for (auto& c : found) {
      std::set<Id> own(c.ids.begin(), c.ids.end());
      const Write* winner = nullptr;
      for (auto& w : writes) {
        if (std::pair(w.lamport, w.id.peer) >= c.at || own.contains(w.id) || gone.contains(w.id))
          continue;
        if (!winner || w.lamport > winner->lamport ||
            (w.lamport == winner->lamport && w.id.peer > winner->id.peer))
          winner = &w;
      }
      if (!winner && place[place.find('\0') + 1] == 'v') continue;  // an initial value
      if ((winner ? winner->value : std::nullopt) != c.value) continue;
      for (std::size_t k = 0; k < c.ids.size(); ++k) {
        const auto id = c.ids[k];
        gone.insert(id);
        if (c.id_hops[k] == c.hops) out.push_back({id.peer, id.counter, id.counter + 1});
      }
    }
  }
  // Marks of one key on one text: an inverse set every character back to
  // what the replay without its step gave, so a step and its inverse cancel;
  // leaving both out gives what the inverse wrote, and keeps giving the
  // replay's own answer when another step under them is undone later (kept,
  // the inverse would pin what that step had marked).
  // A pair across a re-created text (the step marked the old one, an
  // inverse the new one) cancels on the old one only, as values do: the new
  // one holds what the inverse wrote since it was filled.
  std::map<ContainerId, ContainerId> replaced;  // new -> old
  if (remap)
    for (auto& [old, fresh] : remap->containers) replaced[fresh] = old;
  // The first container of a place: a re-created one, or one inside it
  // (a re-created block map's text), stands for the one it replaced.
  std::function<ContainerId(const ContainerId&, std::size_t&)> first_of =
      [&](const ContainerId& c, std::size_t& hops) -> ContainerId {
    auto at = c;
    for (auto it = replaced.find(at); it != replaced.end() && hops < 64; it = replaced.find(at)) {
      at = it->second;
      ++hops;
    }
    auto parent = at.parent();
    if (!parent || hops >= 64) return at;
    auto up = first_of(*parent, hops);
    return up == *parent ? at : up.child(at.key(), at.kind());
  };
  std::map<std::string, std::vector<Write>> marks, by_first;
  std::map<std::string, std::vector<std::pair<Id, Counter>>> edited;  // every op by text
  const auto& log = doc.state().log;
  for (PeerId peer : log.peers())
    log.visit(peer, INT32_MIN, INT32_MAX, [&](Change&& c) {
      Counter at = c.id.counter;
      for (auto& op : c.ops) {
        Id id{peer, at};
        Lamport l = c.lamport + static_cast<Lamport>(at - c.id.counter);
        at += op.len();
        if (!chains.empty()) edited[op.container.repr()].push_back({id, op.len()});
        if (op.kind != OpKind::Mark) continue;
        marks[op.container.repr() + '\0' + op.key].push_back({id, l, std::nullopt});
        std::size_t hops = 0;
        const auto first = first_of(op.container, hops);
        by_first[first.repr() + '\0' + op.key].push_back({id, l, std::nullopt, hops});
      }
    });
  for (auto& [place, writes] : by_first)
    for (auto& pair : pairs) {
      bool did = false, undid = false;
      std::size_t fewest = SIZE_MAX;
      for (auto& w : writes) {
        const bool step = inside(pair.step, w.id), inverse = inside(pair.inverse, w.id);
        did = did || step;
        undid = undid || inverse;
        if (step || inverse) fewest = std::min(fewest, w.hops);
      }
      if (!did || !undid) continue;
      for (auto& w : writes)
        if ((inside(pair.step, w.id) || inside(pair.inverse, w.id)) && w.hops == fewest)
          out.push_back({w.id.peer, w.id.counter, w.id.counter + 1});
    }
  for (auto& [place, writes] : marks) {
    // Where a step edited a text but marked nothing there, its inverses'
    // marks on it only carry older marks onto the characters they brought
    // back, which the replay's stand-ins give by themselves; kept, they
    // would outlive the marks they copied when those are undone. (A text
    // the step never edited is a re-created one, whose marks stay.)
    const auto& ops = edited[place.substr(0, place.find('\0'))];
    for (auto& chain : chains) {
      const bool edits = std::any_of(ops.begin(), ops.end(), [&](const auto& o) {
        for (auto& sp : chain.step)
          if (sp.peer == o.first.peer && sp.start < o.first.counter + o.second && o.first.counter < sp.end)
            return true;
        return false;
      });
      if (!edits || std::any_of(writes.begin(), writes.end(),
                                [&](const Write& w) { return inside(chain.step, w.id); }))
        continue;
      for (auto& w : writes)
        if (inside(chain.inverse, w.id)) out.push_back({w.id.peer, w.id.counter, w.id.counter + 1});
    }
  }
  return out;
}

Result<bool> Doc::undo_span(const IdSpan& span, UndoRemap& remap) {
  return undo_spans(std::span<const IdSpan>(&span, 1), remap);
}

Result<bool> Doc::undo_spans(std::span<const IdSpan> spans, UndoRemap& remap) {
  return undo_spans_among(*this, spans, {}, remap);
}

Result<bool> undo_spans_among(Doc& doc, std::span<const IdSpan> spans,
                              std::span<const IdSpan> cancelled, UndoRemap& remap) {
  commit_open(doc);
  auto& s = doc.state();
  auto clip = [&](std::span<const IdSpan> in) {
    std::vector<IdSpan> out;
    for (auto sp : in) {
      sp.end = std::min(sp.end, s.vv.get(sp.peer));
      if (sp.start < sp.end) out.push_back(sp);
    }
    return out;
  };
  auto clipped = clip(spans);
  if (clipped.empty()) return false;
  auto target = replay(s, nullptr, clipped, clip(cancelled), &remap.elements);
  if (!target) return std::unexpected(target.error());
  Counter before = s.vv.get(s.peer);
  std::set<ContainerId> touched;
  std::set<std::string> written;
  for (auto& sp : clipped) {
    VersionVector from, upto;
    from.set(sp.peer, sp.start);
    upto.set(sp.peer, sp.end);
    for (auto& c : changes_from(s, from, &upto))
      if (c.id.peer == sp.peer)
        for (auto& op : c.ops) {
          touched.insert(op.container);
          if (op.kind == OpKind::MapSet) written.insert(op.container.repr() + '\0' + op.key);
          if (op.kind == OpKind::Mark) written.insert(op.container.repr() + '\1' + op.key);
        }
  }
  auto ok = write_towards(doc, *target, remap, touched, &written);
  bool wrote = !s.txn_ops.empty();
  doc.commit();
  if (!ok) return std::unexpected(ok.error());
  return wrote && s.vv.get(s.peer) > before;
}

Result<VersionVector> Doc::frontiers_to_version(const Frontiers& frontiers) {
  commit_open(*this);
  auto& s = *state_;
  VersionVector out;
  std::vector<Id> todo(frontiers.ids.begin(), frontiers.ids.end());
  for (auto id : todo)
    if (!s.vv.includes(id)) return std::unexpected(history_err(ErrorCode::NotFound));
  while (!todo.empty()) {
    Id id = todo.back();
    todo.pop_back();
    Counter have = out.get(id.peer);
    if (id.counter < have) continue;
    // Below a shallow start the dependencies are not stored; the start
    // itself must then be part of the version.
    if (id.counter >= s.start_vv.get(id.peer))
      s.log.visit_headers(id.peer, [&](Id start, Counter len, std::span<const Id> deps) {
        if (start.counter + len > have && start.counter <= id.counter)
          todo.insert(todo.end(), deps.begin(), deps.end());
      });
    out.set(id.peer, id.counter + 1);
  }
  if (!out.includes_all(s.start_vv)) return std::unexpected(history_err(ErrorCode::ShallowMismatch));
  return out;
}

Result<bool> Doc::revert_to(const Frontiers& frontiers) {
  commit_open(*this);
  auto vv = frontiers_to_version(frontiers);
  if (!vv) return std::unexpected(vv.error());
  if (*vv == state_->vv) return false;
  auto target = replay(*state_, &*vv, {});
  if (!target) return std::unexpected(target.error());
  Counter before = state_->vv.get(state_->peer);
  UndoRemap remap;
  auto ok = write_towards(*this, *target, remap);
  bool wrote = !state_->txn_ops.empty();
  commit();
  if (!ok) return std::unexpected(ok.error());
  return wrote && state_->vv.get(state_->peer) > before;
}

std::vector<ContainerId> Doc::changed_containers(const IdSpan& span) {
  commit();
  std::vector<ContainerId> out;
  VersionVector from, upto;
  from.set(span.peer, span.start);
  upto.set(span.peer, span.end);
  for (auto& c : changes_from(*state_, from, &upto)) {
    if (c.id.peer != span.peer) continue;
    for (auto& op : c.ops)
      if (std::find(out.begin(), out.end(), op.container) == out.end()) out.push_back(op.container);
  }
  return out;
}

std::optional<std::vector<PathStep>> Doc::path_to(const ContainerId& id) const {
  // Gathered leaf first as (key, position) pairs: g++ 12 misreads a
  // variant built in the loop as maybe uninitialised.
  std::vector<std::pair<std::string, std::optional<std::size_t>>> steps;
  auto at = id;
  while (!at.is_root()) {
    auto parent = at.parent();
    if (!parent) return std::nullopt;
    const auto* p = find_in(*state_, *parent);
    if (!p) return std::nullopt;
    auto key = at.key();
    if (p->kind == ContainerKind::Map) {
      auto it = p->map.find(key);
      if (it == p->map.end() || !it->second.value || !it->second.value->container() ||
          *it->second.value->container() != at)
        return std::nullopt;
      steps.push_back({key, std::nullopt});
    } else {
      auto elem = parse_elem_key(key);
      if (!elem) return std::nullopt;
      Id slot = *elem;
      if (p->kind == ContainerKind::MovableList) {
        auto it = p->mov().find(*elem);
        if (it == p->mov().end() || it->second.deleted || !it->second.value.container() ||
            *it->second.value.container() != at)
          return std::nullopt;
        slot = it->second.slot;
      }
      auto e = p->seq().find(slot);
      auto before = p->seq().before(slot);
      if (!e || e->hidden() || !before) return std::nullopt;
      steps.push_back({{}, before->shown});
    }
    at = *parent;
  }
  std::vector<PathStep> out;
  out.emplace_back(at.key());
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->second)
      out.emplace_back(*it->second);
    else
      out.emplace_back(it->first);
  }
  return out;
}

}  // namespace crdt
