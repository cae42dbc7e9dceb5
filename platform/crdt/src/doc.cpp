// Container semantics. Sequences are RGA: each element names the element to
// its left when it was inserted, and siblings order by descending
// (lamport, peer); seq.hpp keeps them as runs. Map entries and movable-list
// values and positions are last-writer-wins by (lamport, peer). A move inserts a new position slot
// and the element's newest slot is the one shown, so concurrent moves leave it once.
#include <algorithm>
#include <functional>
#include <random>

#include "common/utf8.hpp"
#include "state.hpp"

namespace crdt {

// Assumes well-formed UTF-8 and checks nothing itself, which is why TextHandle::insert runs
// valid_utf8 first. The lead byte gives the length and the top bits, and each following byte adds
// six more: C3 A9 starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // The bound on i + k keeps a sequence cut off at the end of the input from reading past it.
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

namespace {
// Strict order on (lamport, peer): the peer breaks a lamport tie, so (5, peer 3) beats (5, peer 2)
// and (4, peer 9) loses to both. Equal stamps are not newer, so applying the same write twice
// changes nothing.
bool newer(Lamport l1, PeerId p1, Lamport l2, PeerId p2) { return l1 != l2 ? l1 > l2 : p1 > p2; }

// Bytes the scalar takes in UTF-8, so a cursor can step over one character in both units: 0xE9
// takes 2.
std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// A child placed in a container takes its id from the container and key;
// an id that is that already is kept, so the copies share its text.
Value place(const ContainerId& parent, std::string_view key, const Value& v) {
  // Only the kind of a misplaced container value survives; its id is rebuilt from this parent and
  // key.
  if (auto c = v.container(); c && !c->is_child_of(parent, key))
    return Value{parent.child(key, c->kind())};
  return v;
}

Error err(ErrorCode code) { return Error{code}; }
}  // namespace

// Counter first, then peer: counter 12 of peer 7 gives "12@7". It is the key of a container held
// in a list, so insert_container, set_container and apply_op must all build it here to arrive at
// the same child id.
std::string id_key(Id id) { return std::to_string(id.counter) + "@" + std::to_string(id.peer); }

const SeqState& ContainerState::empty() {
  static const SeqState none;
  return none;
}

namespace {
// Picks a slot of a small direct-mapped cache by the identity address, dropping its low four bits
// before the modulo. Different ids can share a slot, so callers must compare identities before
// using what it holds. An id with a null identity is not cached.
DocState::Recent* recent_slot(const DocState& s, const ContainerId& id) {
  const auto key = reinterpret_cast<std::uintptr_t>(id.identity());
  if (!key) return nullptr;
  return &s.recent[(key >> 4) % s.recent.size()];
}
}  // namespace

// Creates the state on first use, even for a call that then fails its checks. Such a state keeps
// touched unset until an op is applied, and deep_value_json relies on that to leave it out. Use
// find_container to look without creating.
ContainerState& container_state(DocState& s, const ContainerId& id) {
  auto* slot = recent_slot(s, id);
  if (slot && slot->state && slot->id.identity() == id.identity()) return *slot->state;
  auto [it, fresh] = s.containers.try_emplace(id);
  // The kind comes from the id and is set once, at creation; later code branches on it.
  if (fresh) it->second.kind = id.kind();
  if (slot) *slot = {id, &it->second};
  return it->second;
}

void log_change(DocState& s, const Change& c) {
  // The log keeps its per-container place inside the container's own state, reached through this
  // callback, which creates the state if there is none yet.
  s.log.append(c, [&](const ContainerId& id) -> std::uint32_t& { return container_state(s, id).log_place; });
}

// Lookup without creation: null means no state exists for the id, and readers take that as an
// empty container. A miss is not cached, so a state created later is found.
const ContainerState* find_container(const DocState& s, const ContainerId& id) {
  auto* slot = recent_slot(s, id);
  if (slot && slot->state && slot->id.identity() == id.identity()) return slot->state;
  auto it = s.containers.find(id);
  if (it == s.containers.end()) return nullptr;
  // The map's nodes stay put, so the address stays good.
  if (slot) *slot = {id, const_cast<ContainerState*>(&it->second)};
  return &it->second;
}

namespace {
IdSpan one(Id id) { return {id.peer, id.counter, id.counter + 1}; }
}  // namespace

// Applies one op to the container state alone; the version vector, frontiers and log are the
// caller's work. Conflicts are settled by comparing stamps here, so a late op with an older stamp
// loses to what is already stored.
void apply_op(DocState& s, const Op& op, Id id, Lamport lamport) {
  auto& c = container_state(s, op.container);
  c.touched = true;
  switch (op.kind) {
    case OpKind::MapSet: {
      auto [it, fresh] = c.map.try_emplace(op.key);
      auto& e = it->second;
      // A fresh entry has no real stamp to compare with, so the first write is taken whatever its
      // stamp.
      if (fresh || newer(lamport, id.peer, e.lamport, e.peer)) {
        // An op without a value is a removal. The entry stays with an empty value and its stamp,
        // so an older set that arrives afterwards still loses to it.
        e.value =
            op.value ? std::optional<Value>(place(op.container, op.key, *op.value)) : std::nullopt;
        e.lamport = lamport;
        e.peer = id.peer;
      }
      break;
    }
    case OpKind::Insert: {
      SeqRun run;
      run.id = id;
      run.lamport = lamport;
      if (c.kind == ContainerKind::Text) {
        if (op.text.empty()) break;
        for (char32_t ch : op.text) common::append_utf8(run.text, ch);
        // The length counts scalars, one id each, while bytes counts their UTF-8 form: "é!" has
        // len 2 and bytes 3.
        run.len = static_cast<std::uint32_t>(op.text.size());
        run.bytes = static_cast<std::uint32_t>(run.text.size());
      } else {
        run.len = 1;
        // The insert's own id is the key for a nested container, matching the id insert_container
        // has already handed to its caller.
        Value v = place(op.container, id_key(id), op.value.value_or(Value{}));
        if (c.kind == ContainerKind::MovableList) {
          // The insert's id names both the element and its first slot. The value lives in this
          // table, not in the run, so a move can change the slot and a set the value, each under
          // its own stamp.
          c.mov()[id] = MovElem{.value = std::move(v),
                                .value_peer = id.peer,
                                .slot = id,
                                .slot_peer = id.peer,
                                .value_lamport = lamport,
                                .slot_lamport = lamport,
                                .deleted = false};
        } else {
          run.list().values.push_back(std::move(v));
        }
      }
      c.seq().integrate(op.ref, std::move(run));
      break;
    }
    case OpKind::Delete:
      for (auto& span : op.dels) {
        if (c.kind == ContainerKind::MovableList) {
          // For a movable list the spans name elements, not slots. The table is ordered by peer
          // and then counter, so one walk from the span's start covers it and skips ids that have
          // no element.
          for (auto it = c.mov().lower_bound({span.peer, span.start});
               it != c.mov().end() && it->first.peer == span.peer && it->first.counter < span.end;
               ++it) {
            if (it->second.deleted) continue;
            // The flag stays set: a later move checks it and does not show the element again. Only
            // the current slot needs hiding, since each winning move hid the one before.
            it->second.deleted = true;
            c.seq().set_hidden(one(it->second.slot), true);
          }
        } else {
          // Deleted elements are hidden, not erased, so anchors and cursors that name them can
          // still be placed.
          c.seq().set_hidden(span, true);
        }
      }
      break;
    case OpKind::MovSet: {
      // A set on an element that is not in the table has no effect. One on a deleted element
      // updates the value but leaves it hidden.
      auto it = c.mov().find(op.target);
      if (it != c.mov().end() &&
          newer(lamport, id.peer, it->second.value_lamport, it->second.value_peer)) {
        it->second.value = place(op.container, id_key(op.target), op.value.value_or(Value{}));
        it->second.value_lamport = lamport;
        it->second.value_peer = id.peer;
      }
      break;
    }
    case OpKind::Move: {
      // The slot joins the sequence even when this move loses, so its id has a place there and
      // later ops can refer to it.
      c.seq().integrate_slot(op.ref, id, lamport, op.target);
      auto it = c.mov().find(op.target);
      if (it != c.mov().end() &&
          newer(lamport, id.peer, it->second.slot_lamport, it->second.slot_peer)) {
        // The element shows at its newest slot only.
        if (!it->second.deleted) c.seq().set_hidden(one(it->second.slot), true);
        // The old slot had to be hidden before this line, because its id is overwritten here. If
        // moves with lamports 8 and 9 meet, the element ends at the slot of 9 in whichever order
        // they arrive.
        it->second.slot = id;
        it->second.slot_lamport = lamport;
        it->second.slot_peer = id.peer;
        if (!it->second.deleted) c.seq().set_hidden(one(id), false);
      }
      break;
    }
    case OpKind::Mark:
      c.marks().push_back({op.start, op.end, op.key, op.value.value_or(Value{}), lamport, id.peer});
      // Kept in (lamport, peer) order so the newest mark of a key wins when read.
      std::sort(c.marks().begin(), c.marks().end(), [](const MarkOp& a, const MarkOp& b) {
        // The arguments are swapped to sort ascending, oldest first; text_runs lets later entries
        // override earlier ones.
        return newer(b.lamport, b.peer, a.lamport, a.peer);
      });
      break;
  }
}

// ---- Doc: local operations --------------------------------------------------

Result<void> local_op(Doc& doc, Op op) {
  auto& s = doc.state();
  Counter next = s.vv.get(s.peer);
  Counter n = op.len();
  // Compares by subtraction because next + n could itself overflow. With n = 10 the largest next
  // allowed is 2147483637. The check comes before any change, so a refused op leaves nothing
  // behind.
  if (next > INT32_MAX - n) return std::unexpected(err(ErrorCode::CounterOverflow));
  if (s.txn_ops.empty()) {
    // The first op fixes the change's id, lamport and dependencies. They must be taken before the
    // counters advance below.
    s.txn_start = next;
    s.txn_lamport = s.next_lamport;
    s.txn_deps.assign(s.frontiers.begin(), s.frontiers.end());
  }
  Lamport lamport = s.next_lamport;
  apply_op(s, op, {s.peer, next}, lamport);
  // An op of length n uses n counters and n lamports: with next 10 and n 3 it covers 10 to 12, and
  // the next op starts at 13.
  s.vv.set(s.peer, next + n);
  s.next_lamport = lamport + static_cast<Lamport>(n);
  // Typing on from the previous insert extends it, so a typed stretch is one
  // operation in the change.
  if (!s.txn_ops.empty() && op.kind == OpKind::Insert && !op.text.empty()) {
    auto& last = s.txn_ops.back();
    // The reference must be the id just before this one, the last character of the previous op. If
    // "abc" holds 10 to 12 and "d" arrives as 13 with reference 12, the stored op becomes "abcd"
    // over 10 to 13, with the same ids as already applied.
    if (last.kind == OpKind::Insert && !last.text.empty() && op.ref == Id{s.peer, next - 1} &&
        last.container == op.container) {
      last.text += op.text;
      return {};
    }
  }
  s.txn_ops.push_back(std::move(op));
  return {};
}

namespace {
Result<void> local(Doc& doc, Op op) { return local_op(doc, std::move(op)); }

const ContainerState* find(const DocState& s, const ContainerId& id) { return find_container(s, id); }

Value read_value(const ContainerState& c, const SeqElem& e) { return element_value(c, e); }

// Each shown element's value, in order.
void for_each_shown(const ContainerState& c, const std::function<void(const Value&)>& f) {
  c.seq().for_each_run([&](const SeqRun& run) {
    if (run.hidden) return;
    for (std::uint32_t k = 0; k < run.len; ++k) f(read_value(c, SeqElem{&run, k}));
  });
}
}  // namespace

// A movable list's slot leads to its element, whose value sits in the table; other lists keep it
// in the run. A value that cannot be found reads as null.
Value element_value(const ContainerState& c, const SeqElem& e) {
  if (c.kind == ContainerKind::MovableList) {
    auto it = c.mov().find(e.slot_of());
    return it == c.mov().end() ? Value{} : it->second.value;
  }
  return e.value() ? *e.value() : Value{};
}

Doc::Doc() : state_(std::make_unique<DocState>()) {
  // A fresh replica takes a random peer id; callers normally set their own.
  std::random_device rd;
  // Two draws fill the 64 bits and the mask clears the top one, so the id also fits a signed
  // 64-bit integer.
  state_->peer = (static_cast<PeerId>(rd()) << 32 | rd()) & 0x7FFFFFFFFFFFFFFFull;
}
Doc::~Doc() = default;
// The state moves with the object, leaving the source without any, so do not call methods on a
// moved-from Doc.
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;

Result<void> Doc::set_peer_id(PeerId peer) {
  if (peer == kReservedPeer) return std::unexpected(err(ErrorCode::InvalidPeer));
  // Pending ops were numbered under the old peer, and commit stamps the change with the current
  // one, so they must be committed before the switch.
  commit();
  state_->peer = peer;
  return {};
}

PeerId Doc::peer_id() const { return state_->peer; }

void Doc::configure_mark(std::string_view key, Expand expand) {
  // Read when a mark is made and turned into its end anchor then, so a change here does not alter
  // marks already made.
  state_->mark_config[std::string(key)] = expand;
}

// Closes the open transaction as one change, moves the frontiers to it, logs it and then tells the
// listeners. With no pending ops it does nothing, and stored commit options wait for the next real
// commit.
void Doc::commit(std::string_view origin, std::optional<std::string> message) {
  auto& s = *state_;
  if (s.txn_ops.empty()) return;
  std::string chosen(origin);
  // Stored options apply only when the caller gives neither origin nor message. They are dropped
  // below either way, so they cover one commit at most.
  if (origin.empty() && !message && s.next_commit) {
    chosen = std::move(s.next_commit->first);
    message = std::move(s.next_commit->second);
  }
  s.next_commit.reset();
  Change c;
  c.id = {s.peer, s.txn_start};
  c.lamport = s.txn_lamport;
  c.deps = std::move(s.txn_deps);
  c.message = std::move(message);
  c.ops = std::move(s.txn_ops);
  // A moved-from vector has no promised contents, so it is cleared explicitly. This must happen
  // before the listeners run, or a commit made by one of them would see these ops again.
  s.txn_ops.clear();
  s.txn_deps.clear();
  for (auto d : c.deps) s.frontiers.erase(d);
  // The previous op of this peer is an ancestor of the new change, so it cannot remain a head. For
  // a peer's first change this names counter -1, and the erase finds nothing.
  s.frontiers.erase({s.peer, s.txn_start - 1});
  // Heads name the last op, not the end: a change over 10 to 12 has end 13 and leaves head 12.
  s.frontiers.insert({s.peer, c.end() - 1});
  CommitEvent event{{s.peer, c.id.counter, c.end()}, chosen, c.message};
  log_change(s, c);
  s.last_origin = std::move(chosen);
  // A listener may unsubscribe (or commit) while called, so call a copy.
  auto listeners = s.commit_listeners;
  // Because this is a copy, a listener removed during the round may still be called once more, and
  // one added during it waits for the next commit.
  for (auto& [id, f] : listeners) f(event);
}

std::string Doc::last_commit_origin() const { return state_->last_origin; }

void Doc::set_next_commit_options(std::string origin, std::optional<std::string> message) {
  // There is one slot, so a second call before the commit replaces the first.
  state_->next_commit.emplace(std::move(origin), std::move(message));
}

void Doc::clear_next_commit_options() { state_->next_commit.reset(); }

std::uint64_t Doc::subscribe_local_commits(std::function<void(const CommitEvent&)> listener) {
  auto id = state_->next_listener++;
  state_->commit_listeners.emplace(id, std::move(listener));
  return id;
}

void Doc::unsubscribe_local_commits(std::uint64_t id) { state_->commit_listeners.erase(id); }

VersionVector Doc::version() {
  // The vector already counts pending ops, as local_op advances it. Committing puts them in the
  // log too, so the version returned agrees with the frontiers. This can call commit listeners.
  commit();
  return state_->vv;
}

Frontiers Doc::frontiers() {
  commit();
  return Frontiers{{state_->frontiers.begin(), state_->frontiers.end()}};
}

VersionVector Doc::shallow_since_version() const { return state_->start_vv; }
Frontiers Doc::shallow_since_frontiers() const { return state_->start_frontiers; }
bool Doc::is_shallow() const { return !state_->shallow_base.empty(); }

// A container is alive when the chain up to its root is unbroken: every ancestor must be alive and
// its parent must still show it. Roots are alive by definition.
bool Doc::is_alive(const ContainerId& id) const {
  if (id.is_root()) return true;
  auto parent = id.parent();
  if (!parent || !is_alive(*parent)) return false;
  const auto* p = find(*state_, *parent);
  if (!p) return false;
  auto key = id.key();
  if (p->kind == ContainerKind::Map) {
    auto it = p->map.find(key);
    // Having an entry under the key is not enough; it may since have been overwritten by a plain
    // value or a container of another kind.
    return it != p->map.end() && it->second.value && it->second.value->container() &&
           *it->second.value->container() == id;
  }
  bool alive = false;
  // Looks through every shown element, as the holding element may have been deleted or given
  // another value. The cost grows with the length of the parent.
  for_each_shown(*p, [&](const Value& v) {
    if (v.container() && *v.container() == id) alive = true;
  });
  return alive;
}

// ---- Map --------------------------------------------------------------------

Result<void> MapHandle::set(std::string_view key, Value value) {
  // Containers go in through child(), which derives the id from this map and the key.
  if (value.container()) return std::unexpected(err(ErrorCode::WrongKind));
  Op op;
  op.kind = OpKind::MapSet;
  op.container = id_;
  op.key = std::string(key);
  op.value = std::move(value);
  return local(*doc_, std::move(op));
}

Result<void> MapHandle::remove(std::string_view key) {
  // A key that is absent or already removed produces no op. A key holding an explicit null does
  // have a value, so it is removed normally.
  if (!get(key)) return {};
  Op op;
  op.kind = OpKind::MapSet;
  op.container = id_;
  op.key = std::string(key);
  return local(*doc_, std::move(op));
}

Result<ContainerId> MapHandle::child(std::string_view key, ContainerKind kind) {
  if (id_.depth() >= kMaxContainerDepth) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto child = id_.child(key, kind);
  // Asking again for a child that is already in place returns it without writing an op. The id
  // depends only on parent, key and kind, so replicas that create the same child separately agree
  // on it.
  if (auto v = get(key); v && v->container() && *v->container() == child) return child;
  Op op;
  op.kind = OpKind::MapSet;
  op.container = id_;
  op.key = std::string(key);
  op.value = Value{child};
  if (auto r = local(*doc_, std::move(op)); !r) return std::unexpected(r.error());
  return child;
}

// Returns nothing for a missing container, an unknown key and a removed key alike; a stored null
// comes back as a value.
std::optional<Value> MapHandle::get(std::string_view key) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto it = c->map.find(std::string(key));
  if (it == c->map.end()) return std::nullopt;
  return it->second.value;
}

std::optional<PeerId> MapHandle::writer(std::string_view key) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto it = c->map.find(std::string(key));
  if (it == c->map.end() || !it->second.value) return std::nullopt;
  // The peer whose write won, which need not be the last one to arrive.
  return it->second.peer;
}

std::vector<std::string> MapHandle::keys() const {
  std::vector<std::string> out;
  if (const auto* c = find(doc_->state(), id_))
    for (auto& [k, e] : c->map)
      if (e.value) out.push_back(k);
  return out;
}

std::size_t MapHandle::size() const { return keys().size(); }

// ---- Lists ------------------------------------------------------------------

namespace {
Result<void> list_insert(Doc& doc, const ContainerId& id, std::size_t index, Value value) {
  auto& c = container_state(doc.state(), id);
  if (c.kind == ContainerKind::Text || c.kind == ContainerKind::Map)
    return std::unexpected(err(ErrorCode::WrongKind));
  // An index equal to the shown count is allowed and appends.
  if (index > c.seq().shown()) return std::unexpected(err(ErrorCode::OutOfBounds));
  Op op;
  op.kind = OpKind::Insert;
  op.container = id;
  // The reference is the element to the left, and none at index 0. In a movable list this is the
  // slot's id, since position belongs to slots.
  if (index > 0) op.ref = c.seq().shown_at(index - 1)->id();
  op.value = std::move(value);
  return local(doc, std::move(op));
}
}  // namespace

Result<void> ListHandle::insert(std::size_t index, Value value) {
  if (value.container()) return std::unexpected(err(ErrorCode::WrongKind));
  return list_insert(*doc_, id_, index, std::move(value));
}

Result<ContainerId> ListHandle::insert_container(std::size_t index, ContainerKind kind) {
  if (id_.depth() >= kMaxContainerDepth) return std::unexpected(err(ErrorCode::OutOfBounds));
  // Predicts the id local_op will give the insert, so no other op may come between. If the two
  // differed, apply_op would store a child with another id than the one returned.
  Id next{doc_->state().peer, doc_->state().vv.get(doc_->state().peer)};
  auto child = id_.child(id_key(next), kind);
  if (auto r = list_insert(*doc_, id_, index, Value{child}); !r) return std::unexpected(r.error());
  return child;
}

Result<void> ListHandle::remove(std::size_t index, std::size_t count) {
  auto& c = container_state(doc_->state(), id_);
  std::size_t shown = c.seq().shown();
  // The first test keeps shown - index from wrapping, and subtracting avoids overflow in index +
  // count: with 5 shown, index 3 and count 3, 3 > 2 is refused.
  if (index > shown || count > shown - index) return std::unexpected(err(ErrorCode::OutOfBounds));
  if (count == 0) return {};
  Op op;
  op.kind = OpKind::Delete;
  op.container = id_;
  if (c.kind != ContainerKind::MovableList) {
    op.dels = c.seq().shown_spans(index, index + count);
  } else {
    for (std::size_t k = index; k < index + count; ++k) {
      Id e = c.seq().shown_at(k)->slot_of();
      // Neighbours with rising counters from one peer share a span: 4, 5 and 9 become [4, 6) and
      // [9, 10). Falling counters, as in 5 then 4, stay separate.
      if (!op.dels.empty() && op.dels.back().peer == e.peer && op.dels.back().end == e.counter)
        ++op.dels.back().end;
      else
        op.dels.push_back({e.peer, e.counter, e.counter + 1});
    }
  }
  return local(*doc_, std::move(op));
}

Result<void> ListHandle::set(std::size_t index, Value value) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::MovableList) return std::unexpected(err(ErrorCode::WrongKind));
  if (index >= c.seq().shown()) return std::unexpected(err(ErrorCode::OutOfBounds));
  Op op;
  op.kind = OpKind::MovSet;
  op.container = id_;
  // Targets the element rather than its slot, so the new value follows it through concurrent
  // moves.
  op.target = c.seq().shown_at(index)->slot_of();
  op.value = std::move(value);
  return local(*doc_, std::move(op));
}

Result<ContainerId> ListHandle::set_container(std::size_t index, ContainerKind kind) {
  if (id_.depth() >= kMaxContainerDepth) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto e = element_id(index);
  if (!e) return std::unexpected(err(ErrorCode::OutOfBounds));
  // Keyed by the element's id, as apply_op does for this op, so the id returned is the one stored.
  auto child = id_.child(id_key(*e), kind);
  if (auto r = set(index, Value{child}); !r) return std::unexpected(r.error());
  return child;
}

Result<void> ListHandle::move(std::size_t from, std::size_t to) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::MovableList) return std::unexpected(err(ErrorCode::WrongKind));
  std::size_t shown = c.seq().shown();
  if (from >= shown || to >= shown) return std::unexpected(err(ErrorCode::OutOfBounds));
  if (from == to) return {};
  Op op;
  op.kind = OpKind::Move;
  op.container = id_;
  op.target = c.seq().shown_at(from)->slot_of();
  // The slot left of `to` once the element is out of its place.
  if (to > 0) op.ref = c.seq().shown_at(to - 1 < from ? to - 1 : to)->id();
  return local(*doc_, std::move(op));
}

std::optional<Value> ListHandle::get(std::size_t index) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto e = c->seq().shown_at(index);
  if (!e) return std::nullopt;
  return read_value(*c, *e);
}

std::size_t ListHandle::size() const {
  const auto* c = find(doc_->state(), id_);
  return c ? c->seq().shown() : 0;
}

std::optional<Id> ListHandle::element_id(std::size_t index) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto e = c->seq().shown_at(index);
  if (!e) return std::nullopt;
  // A movable element keeps this id when moved, while its slot's id changes.
  return c->kind == ContainerKind::MovableList ? e->slot_of() : e->id();
}

// ---- Text -------------------------------------------------------------------

namespace {
// Shown index of a position; UTF-8 positions must fall between scalars.
Result<std::size_t> to_index(const ContainerState& c, std::size_t pos, PosKind kind) {
  if (kind == PosKind::Unicode) {
    if (pos > c.seq().shown()) return std::unexpected(err(ErrorCode::OutOfBounds));
    return pos;
  }
  // Byte offsets past the end and inside a character both fail: in "é!" offsets 0, 2 and 3 map to
  // 0, 1 and 2, and offset 1 is refused.
  auto index = c.seq().shown_index_at_bytes(pos);
  if (!index) return std::unexpected(err(ErrorCode::OutOfBounds));
  return *index;
}
}  // namespace

Result<void> TextHandle::insert(std::size_t pos, std::string_view utf8, PosKind kind) {
  // Must come before decoding, which does no checking of its own.
  if (!codec::valid_utf8(utf8)) return std::unexpected(err(ErrorCode::Malformed));
  if (utf8.empty()) return {};
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto index = to_index(c, pos, kind);
  if (!index) return std::unexpected(index.error());
  Op op;
  op.kind = OpKind::Insert;
  op.container = id_;
  if (*index > 0) op.ref = c.seq().shown_at(*index - 1)->id();
  op.text = decode_utf8(utf8);
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::remove(std::size_t pos, std::size_t len, PosKind kind) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto a = to_index(c, pos, kind);
  if (!a) return std::unexpected(a.error());
  auto b = to_index(c, pos + len, kind);
  if (!b) return std::unexpected(b.error());
  // Nothing to delete, so no op is written and no counter is used.
  if (*a == *b) return {};
  Op op;
  op.kind = OpKind::Delete;
  op.container = id_;
  op.dels = c.seq().shown_spans(*a, *b);
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::mark(std::size_t start, std::size_t end, std::string_view key, Value value,
                              PosKind kind) {
  if (value.container()) return std::unexpected(err(ErrorCode::WrongKind));
  auto& s = doc_->state();
  auto& c = container_state(s, id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto a = to_index(c, start, kind);
  if (!a) return std::unexpected(a.error());
  auto b = to_index(c, end, kind);
  if (!b) return std::unexpected(b.error());
  if (*a >= *b) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto rule = s.mark_config.find(std::string(key));
  // A key without a configured rule grows at its end.
  Expand expand = rule == s.mark_config.end() ? Expand::After : rule->second;
  Op op;
  op.kind = OpKind::Mark;
  op.container = id_;
  op.key = std::string(key);
  op.value = std::move(value);
  op.expand = expand;
  // Anchored before the first marked character, so text typed directly in front of it stays
  // outside.
  op.start = Anchor{c.seq().shown_at(*a)->id(), false};
  Id last = c.seq().shown_at(*b - 1)->id();
  if (expand == Expand::None) {
    // Tied to the far side of the last character, so text typed after it stays outside.
    op.end = Anchor{last, true};
  } else {
    // Before whatever follows, so text typed at the end lands inside.
    op.end = Anchor{c.seq().next_after(last), false};
  }
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::unmark(std::size_t start, std::size_t end, std::string_view key,
                                PosKind kind) {
  // Records a null value as a mark of its own, so it competes by stamp with other marks of the key
  // and a newer one can set the key again.
  return mark(start, end, key, Value{}, kind);
}

namespace {
std::string shown_text(const ContainerState& c) {
  std::string out;
  out.reserve(c.seq().shown_bytes());
  c.seq().for_each_run([&](const SeqRun& run) {
    if (run.hidden) return;
    out += run.text;
  });
  return out;
}
}  // namespace

std::string TextHandle::to_string() const {
  const auto* c = find(doc_->state(), id_);
  return c ? shown_text(*c) : std::string();
}

std::size_t TextHandle::len(PosKind kind) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return 0;
  return kind == PosKind::Unicode ? c->seq().shown() : c->seq().shown_bytes();
}

std::vector<TextRun> TextHandle::runs() const {
  const auto* c = find(doc_->state(), id_);
  return c ? text_runs(*c) : std::vector<TextRun>{};
}

std::vector<TextRun> text_runs(const ContainerState& cs) {
  std::vector<TextRun> out;
  const auto* c = &cs;
  // Element i sits at 2i+1; the edges before and after it at 2i and 2i+2.
  auto edge = [&](const Anchor& a) -> std::size_t {
    // Positions count hidden elements too, so marks anchored to deleted characters keep their
    // place. A closed mark on elements 1 and 2 runs from 2 to 6, which holds 3 and 5 but not 1 or
    // 7.
    if (!a.id) return 2 * c->seq().size();
    auto at = c->seq().before(*a.id);
    if (!at) return 0;
    return 2 * at->all + (a.after ? 2 : 0);
  };
  struct Span {
    std::size_t from, to;
    const MarkOp* mark;
  };
  std::vector<Span> spans;
  std::vector<std::size_t> edges;
  for (auto& m : c->marks()) {
    spans.push_back({edge(m.start), edge(m.end), &m});
    edges.push_back(spans.back().from);
    edges.push_back(spans.back().to);
  }
  std::sort(edges.begin(), edges.end());
  // The marks over a character change only where it passes an edge.
  std::size_t next_edge = 0, i = 0;
  // Forces the first shown character to open a run even with no marks, so out.back() below has
  // something to refer to.
  bool fresh = true;
  c->seq().for_each_run([&](const SeqRun& run) {
    if (run.hidden) {
      // Still counts the hidden elements; edges passed here are caught up at the next shown
      // character.
      i += run.len;
      return;
    }
    std::size_t byte = 0;
    for (std::uint32_t k = 0; k < run.len; ++k, ++i) {
      std::size_t at = 2 * i + 1;
      bool moved = fresh;
      while (next_edge < edges.size() && edges[next_edge] < at) {
        ++next_edge;
        moved = true;
      }
      if (moved) {
        std::map<std::string, Value> marks;
        for (auto& sp : spans)
          if (sp.from < at && at < sp.to) {
            // Spans follow the stored stamp order, so a later mark of the same key replaces an
            // earlier one and a null removes it.
            if (sp.mark->value.is_null())
              marks.erase(sp.mark->key);
            else
              marks[sp.mark->key] = sp.mark->value;
          }
        // Passing an edge need not change the result: two touching spans with equal marks come out
        // as one run.
        if (out.empty() || out.back().marks != marks) out.push_back({{}, std::move(marks)});
        fresh = false;
      }
      const auto n = utf8_lead_length(run.text[byte]);
      out.back().text.append(run.text, byte, n);
      byte += n;
    }
  });
  return out;
}

std::optional<Cursor> TextHandle::capture_cursor(std::size_t pos, Side side, PosKind kind) const {
  const auto* c = find(doc_->state(), id_);
  Cursor cursor{id_, std::nullopt, side};
  // A container without state is empty, so position 0 is the only valid one.
  if (!c) return pos == 0 ? std::optional<Cursor>(cursor) : std::nullopt;
  auto index = to_index(*c, pos, kind);
  if (!index) return std::nullopt;
  // Left sticks to the character before the position, the others to the one after it.
  if (side == Side::Left && *index > 0) {
    cursor.id = c->seq().shown_at(*index - 1)->id();
    return cursor;
  }
  // With nothing to the left, the cursor attaches to the first character instead. Keeping Left
  // would make resolve_cursor step past that character.
  if (side == Side::Left) cursor.side = Side::Middle;
  // At the end there is no character to hold, and a cursor without an id resolves to the end of
  // the text at that later time.
  if (*index < c->seq().shown()) cursor.id = c->seq().shown_at(*index)->id();
  return cursor;
}

std::optional<ResolvedCursor> Doc::resolve_cursor(const Cursor& cursor) const {
  if (cursor.container.kind() != ContainerKind::Text || !is_alive(cursor.container))
    return std::nullopt;
  const auto* c = find(*state_, cursor.container);
  ResolvedCursor out;
  if (!c) return cursor.id ? std::nullopt : std::optional<ResolvedCursor>(out);
  if (!cursor.id) return ResolvedCursor{c->seq().shown(), c->seq().shown_bytes()};
  auto at = c->seq().before(*cursor.id);
  if (!at) return std::nullopt;
  out = {at->shown, at->bytes};
  auto e = c->seq().find(*cursor.id);
  // Left means just after its character, so the character's size is added: in "aé", Left on é goes
  // from 1 and 1 to index 2 and byte 3. If it was deleted, the cursor stays where it stood.
  if (cursor.side == Side::Left && !e->hidden()) {
    ++out.unicode;
    out.utf8 += utf8_len(e->ch());
  }
  return out;
}

// ---- Deep value -------------------------------------------------------------

namespace {
Value deep(const DocState& s, const ContainerId& id, int depth);

Value deep_of(const DocState& s, const Value& v, int depth) {
  if (auto c = v.container()) return deep(s, *c, depth + 1);
  return v;
}

Value deep(const DocState& s, const ContainerId& id, int depth) {
  const auto* c = find(s, id);
  // Stops the recursion; anything nested deeper reads as null.
  if (depth > 256) return Value{};
  // Uses the kind from the id because there may be no state, in which case the result is an empty
  // value of that kind.
  switch (id.kind()) {
    case ContainerKind::Map: {
      ValueMap m;
      if (c)
        for (auto& [k, e] : c->map)
          if (e.value) m[k] = deep_of(s, *e.value, depth);
      return Value{std::move(m)};
    }
    case ContainerKind::List:
    case ContainerKind::MovableList: {
      ValueList l;
      if (c) for_each_shown(*c, [&](const Value& v) { l.push_back(deep_of(s, v, depth)); });
      return Value{std::move(l)};
    }
    case ContainerKind::Text:
      return Value{c ? shown_text(*c) : std::string()};
  }
  return Value{};
}
}  // namespace

std::string Doc::deep_value_json() const {
  ValueMap roots;
  // Every root exists implicitly, so an empty one reads as absent: a root
  // emptied by a revert equals one never written.
  for (auto& [id, c] : state_->containers) {
    // Skips nested containers, which are reached through their parents, and states created by a
    // lookup without any op applied.
    if (!id.is_root() || !c.touched) continue;
    auto v = deep(*state_, id, 0);
    bool empty = std::visit(
        [](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::string>)
            return x.empty();
          else if constexpr (std::is_same_v<T, std::shared_ptr<ValueList>> ||
                             std::is_same_v<T, std::shared_ptr<ValueMap>>)
            return x->empty();
          else
            return false;
        },
        v.data);
    // Applies to roots alone: an empty container nested in a map or list stays in the output.
    if (!empty) roots[id.key()] = std::move(v);
  }
  return value_json(Value{std::move(roots)});
}

}  // namespace crdt
