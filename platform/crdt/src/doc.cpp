// Container semantics. Sequences are RGA: each element names the element to
// its left when it was inserted, and siblings order by descending
// (lamport, peer). Map entries and movable-list values and positions are
// last-writer-wins by (lamport, peer). A move inserts a new position slot and
// the element's newest slot is the one shown, so concurrent moves leave it once.
#include <algorithm>
#include <random>

#include "common/utf8.hpp"
#include "state.hpp"

namespace crdt {

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

namespace {
bool newer(Lamport l1, PeerId p1, Lamport l2, PeerId p2) { return l1 != l2 ? l1 > l2 : p1 > p2; }

std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::optional<std::size_t> find_elem(const ContainerState& c, Id id) {
  for (std::size_t i = 0; i < c.seq.size(); ++i)
    if (c.seq[i].id == id) return i;
  return std::nullopt;
}

// A child placed in a container takes its id from the container and key.
Value place(const ContainerId& parent, std::string_view key, const Value& v) {
  if (auto c = v.container()) return Value{parent.child(key, c->kind())};
  return v;
}

// Visible indices of a sequence.
std::vector<std::size_t> shown(const ContainerState& c) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < c.seq.size(); ++i)
    if (visible(c, c.seq[i])) out.push_back(i);
  return out;
}

Error err(ErrorCode code) { return Error{code}; }
}  // namespace

std::string id_key(Id id) { return std::to_string(id.counter) + "@" + std::to_string(id.peer); }

bool visible(const ContainerState& c, const SeqElem& e) {
  if (c.kind != ContainerKind::MovableList) return !e.deleted;
  auto it = c.mov.find(e.slot_of);
  return it != c.mov.end() && !it->second.deleted && it->second.slot == e.id;
}

ContainerState& container_state(DocState& s, const ContainerId& id) {
  auto [it, fresh] = s.containers.try_emplace(id);
  if (fresh) it->second.kind = id.kind();
  return it->second;
}

namespace {
void integrate(ContainerState& c, std::optional<Id> ref, std::vector<SeqElem> elems) {
  std::size_t pos = 0;
  if (ref) {
    auto at = find_elem(c, *ref);
    // A reference this replica never saw: malformed input; the start keeps it deterministic.
    pos = at ? *at + 1 : 0;
  }
  const auto& first = elems.front();
  while (pos < c.seq.size() &&
         newer(c.seq[pos].lamport, c.seq[pos].id.peer, first.lamport, first.id.peer))
    ++pos;
  c.seq.insert(c.seq.begin() + static_cast<std::ptrdiff_t>(pos),
               std::make_move_iterator(elems.begin()), std::make_move_iterator(elems.end()));
}
}  // namespace

void apply_op(DocState& s, const Op& op, Id id, Lamport lamport) {
  auto& c = container_state(s, op.container);
  c.touched = true;
  switch (op.kind) {
    case OpKind::MapSet: {
      auto [it, fresh] = c.map.try_emplace(op.key);
      auto& e = it->second;
      if (fresh || newer(lamport, id.peer, e.lamport, e.peer)) {
        e.value =
            op.value ? std::optional<Value>(place(op.container, op.key, *op.value)) : std::nullopt;
        e.lamport = lamport;
        e.peer = id.peer;
      }
      break;
    }
    case OpKind::Insert: {
      std::vector<SeqElem> elems;
      if (c.kind == ContainerKind::Text) {
        elems.reserve(op.text.size());
        for (std::size_t k = 0; k < op.text.size(); ++k) {
          SeqElem e;
          e.id = {id.peer, id.counter + static_cast<Counter>(k)};
          e.lamport = lamport + static_cast<Lamport>(k);
          e.ch = op.text[k];
          elems.push_back(std::move(e));
        }
      } else {
        SeqElem e;
        e.id = id;
        e.lamport = lamport;
        e.value = place(op.container, id_key(id), op.value.value_or(Value{}));
        e.slot_of = id;
        if (c.kind == ContainerKind::MovableList) {
          MovElem m{e.value, lamport, id.peer, id, lamport, id.peer, false};
          c.mov[id] = m;
          e.value = Value{};
        }
        elems.push_back(std::move(e));
      }
      integrate(c, op.ref, std::move(elems));
      break;
    }
    case OpKind::Delete:
      for (auto& span : op.dels) {
        if (c.kind == ContainerKind::MovableList) {
          for (auto it = c.mov.lower_bound({span.peer, span.start});
               it != c.mov.end() && it->first.peer == span.peer && it->first.counter < span.end;
               ++it)
            it->second.deleted = true;
        } else {
          for (auto& e : c.seq)
            if (e.id.peer == span.peer && e.id.counter >= span.start && e.id.counter < span.end)
              e.deleted = true;
        }
      }
      break;
    case OpKind::MovSet: {
      auto it = c.mov.find(op.target);
      if (it != c.mov.end() &&
          newer(lamport, id.peer, it->second.value_lamport, it->second.value_peer)) {
        it->second.value = place(op.container, id_key(op.target), op.value.value_or(Value{}));
        it->second.value_lamport = lamport;
        it->second.value_peer = id.peer;
      }
      break;
    }
    case OpKind::Move: {
      SeqElem e;
      e.id = id;
      e.lamport = lamport;
      e.slot_of = op.target;
      integrate(c, op.ref, {e});
      auto it = c.mov.find(op.target);
      if (it != c.mov.end() &&
          newer(lamport, id.peer, it->second.slot_lamport, it->second.slot_peer)) {
        it->second.slot = id;
        it->second.slot_lamport = lamport;
        it->second.slot_peer = id.peer;
      }
      break;
    }
    case OpKind::Mark:
      c.marks.push_back({op.start, op.end, op.key, op.value.value_or(Value{}), lamport, id.peer});
      // Kept in (lamport, peer) order so the newest mark of a key wins when read.
      std::sort(c.marks.begin(), c.marks.end(), [](const MarkOp& a, const MarkOp& b) {
        return newer(b.lamport, b.peer, a.lamport, a.peer);
      });
      break;
  }
}

// ---- Doc: local operations --------------------------------------------------

namespace {
Result<void> local(Doc& doc, Op op) {
  auto& s = doc.state();
  Counter next = s.vv.get(s.peer);
  Counter n = op.len();
  if (next > INT32_MAX - n) return std::unexpected(err(ErrorCode::CounterOverflow));
  if (s.txn_ops.empty()) {
    s.txn_start = next;
    s.txn_lamport = s.next_lamport;
    s.txn_deps.assign(s.frontiers.begin(), s.frontiers.end());
  }
  Lamport lamport = s.next_lamport;
  apply_op(s, op, {s.peer, next}, lamport);
  s.vv.set(s.peer, next + n);
  s.next_lamport = lamport + static_cast<Lamport>(n);
  s.txn_ops.push_back(std::move(op));
  return {};
}

const ContainerState* find(const DocState& s, const ContainerId& id) {
  auto it = s.containers.find(id);
  return it == s.containers.end() ? nullptr : &it->second;
}

Value read_value(const ContainerState& c, const SeqElem& e) {
  if (c.kind == ContainerKind::MovableList) return c.mov.at(e.slot_of).value;
  return e.value;
}
}  // namespace

Doc::Doc() : state_(std::make_unique<DocState>()) {
  // A fresh replica takes a random peer id; callers normally set their own.
  std::random_device rd;
  state_->peer = (static_cast<PeerId>(rd()) << 32 | rd()) & 0x7FFFFFFFFFFFFFFFull;
}
Doc::~Doc() = default;
Doc::Doc(Doc&&) noexcept = default;
Doc& Doc::operator=(Doc&&) noexcept = default;

Result<void> Doc::set_peer_id(PeerId peer) {
  if (peer == kReservedPeer) return std::unexpected(err(ErrorCode::InvalidPeer));
  commit();
  state_->peer = peer;
  return {};
}

PeerId Doc::peer_id() const { return state_->peer; }

void Doc::configure_mark(std::string_view key, Expand expand) {
  state_->mark_config[std::string(key)] = expand;
}

void Doc::commit(std::string_view origin, std::optional<std::string> message) {
  auto& s = *state_;
  if (s.txn_ops.empty()) return;
  Change c;
  c.id = {s.peer, s.txn_start};
  c.lamport = s.txn_lamport;
  c.deps = std::move(s.txn_deps);
  c.message = std::move(message);
  c.ops = std::move(s.txn_ops);
  s.txn_ops.clear();
  s.txn_deps.clear();
  for (auto d : c.deps) s.frontiers.erase(d);
  s.frontiers.erase({s.peer, s.txn_start - 1});
  s.frontiers.insert({s.peer, c.end() - 1});
  s.log[s.peer].push_back(std::move(c));
  s.last_origin = std::string(origin);
}

std::string Doc::last_commit_origin() const { return state_->last_origin; }

VersionVector Doc::version() {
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

bool Doc::is_alive(const ContainerId& id) const {
  if (id.is_root()) return true;
  auto parent = id.parent();
  if (!parent || !is_alive(*parent)) return false;
  const auto* p = find(*state_, *parent);
  if (!p) return false;
  auto key = id.key();
  if (p->kind == ContainerKind::Map) {
    auto it = p->map.find(key);
    return it != p->map.end() && it->second.value && it->second.value->container() &&
           *it->second.value->container() == id;
  }
  for (auto& e : p->seq)
    if (visible(*p, e)) {
      Value v = read_value(*p, e);
      if (v.container() && *v.container() == id) return true;
    }
  return false;
}

// ---- Map --------------------------------------------------------------------

Result<void> MapHandle::set(std::string_view key, Value value) {
  if (value.container()) return std::unexpected(err(ErrorCode::WrongKind));
  Op op;
  op.kind = OpKind::MapSet;
  op.container = id_;
  op.key = std::string(key);
  op.value = std::move(value);
  return local(*doc_, std::move(op));
}

Result<void> MapHandle::remove(std::string_view key) {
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
  if (auto v = get(key); v && v->container() && *v->container() == child) return child;
  Op op;
  op.kind = OpKind::MapSet;
  op.container = id_;
  op.key = std::string(key);
  op.value = Value{child};
  if (auto r = local(*doc_, std::move(op)); !r) return std::unexpected(r.error());
  return child;
}

std::optional<Value> MapHandle::get(std::string_view key) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto it = c->map.find(std::string(key));
  if (it == c->map.end()) return std::nullopt;
  return it->second.value;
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
  auto vis = shown(c);
  if (index > vis.size()) return std::unexpected(err(ErrorCode::OutOfBounds));
  Op op;
  op.kind = OpKind::Insert;
  op.container = id;
  if (index > 0) op.ref = c.seq[vis[index - 1]].id;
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
  Id next{doc_->state().peer, doc_->state().vv.get(doc_->state().peer)};
  auto child = id_.child(id_key(next), kind);
  if (auto r = list_insert(*doc_, id_, index, Value{child}); !r) return std::unexpected(r.error());
  return child;
}

Result<void> ListHandle::remove(std::size_t index, std::size_t count) {
  auto& c = container_state(doc_->state(), id_);
  auto vis = shown(c);
  if (index > vis.size() || count > vis.size() - index)
    return std::unexpected(err(ErrorCode::OutOfBounds));
  if (count == 0) return {};
  Op op;
  op.kind = OpKind::Delete;
  op.container = id_;
  for (std::size_t k = index; k < index + count; ++k) {
    Id e = c.kind == ContainerKind::MovableList ? c.seq[vis[k]].slot_of : c.seq[vis[k]].id;
    if (!op.dels.empty() && op.dels.back().peer == e.peer && op.dels.back().end == e.counter)
      ++op.dels.back().end;
    else
      op.dels.push_back({e.peer, e.counter, e.counter + 1});
  }
  return local(*doc_, std::move(op));
}

Result<void> ListHandle::set(std::size_t index, Value value) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::MovableList) return std::unexpected(err(ErrorCode::WrongKind));
  auto vis = shown(c);
  if (index >= vis.size()) return std::unexpected(err(ErrorCode::OutOfBounds));
  Op op;
  op.kind = OpKind::MovSet;
  op.container = id_;
  op.target = c.seq[vis[index]].slot_of;
  op.value = std::move(value);
  return local(*doc_, std::move(op));
}

Result<ContainerId> ListHandle::set_container(std::size_t index, ContainerKind kind) {
  if (id_.depth() >= kMaxContainerDepth) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto e = element_id(index);
  if (!e) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto child = id_.child(id_key(*e), kind);
  if (auto r = set(index, Value{child}); !r) return std::unexpected(r.error());
  return child;
}

Result<void> ListHandle::move(std::size_t from, std::size_t to) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::MovableList) return std::unexpected(err(ErrorCode::WrongKind));
  auto vis = shown(c);
  if (from >= vis.size() || to >= vis.size()) return std::unexpected(err(ErrorCode::OutOfBounds));
  if (from == to) return {};
  Op op;
  op.kind = OpKind::Move;
  op.container = id_;
  op.target = c.seq[vis[from]].slot_of;
  auto rest = vis;
  rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(from));
  if (to > 0) op.ref = c.seq[rest[to - 1]].id;
  return local(*doc_, std::move(op));
}

std::optional<Value> ListHandle::get(std::size_t index) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto vis = shown(*c);
  if (index >= vis.size()) return std::nullopt;
  return read_value(*c, c->seq[vis[index]]);
}

std::size_t ListHandle::size() const {
  const auto* c = find(doc_->state(), id_);
  return c ? shown(*c).size() : 0;
}

std::optional<Id> ListHandle::element_id(std::size_t index) const {
  const auto* c = find(doc_->state(), id_);
  if (!c) return std::nullopt;
  auto vis = shown(*c);
  if (index >= vis.size()) return std::nullopt;
  return c->kind == ContainerKind::MovableList ? c->seq[vis[index]].slot_of : c->seq[vis[index]].id;
}

// ---- Text -------------------------------------------------------------------

namespace {
// Visible index of a position; UTF-8 positions must fall between scalars.
Result<std::size_t> to_index(const ContainerState& c, const std::vector<std::size_t>& vis,
                             std::size_t pos, PosKind kind) {
  if (kind == PosKind::Unicode) {
    if (pos > vis.size()) return std::unexpected(err(ErrorCode::OutOfBounds));
    return pos;
  }
  std::size_t bytes = 0;
  for (std::size_t i = 0; i <= vis.size(); ++i) {
    if (bytes == pos) return i;
    if (bytes > pos || i == vis.size()) break;
    bytes += utf8_len(c.seq[vis[i]].ch);
  }
  return std::unexpected(err(ErrorCode::OutOfBounds));
}
}  // namespace

Result<void> TextHandle::insert(std::size_t pos, std::string_view utf8, PosKind kind) {
  if (!codec::valid_utf8(utf8)) return std::unexpected(err(ErrorCode::Malformed));
  if (utf8.empty()) return {};
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto vis = shown(c);
  auto index = to_index(c, vis, pos, kind);
  if (!index) return std::unexpected(index.error());
  Op op;
  op.kind = OpKind::Insert;
  op.container = id_;
  if (*index > 0) op.ref = c.seq[vis[*index - 1]].id;
  op.text = decode_utf8(utf8);
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::remove(std::size_t pos, std::size_t len, PosKind kind) {
  auto& c = container_state(doc_->state(), id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto vis = shown(c);
  auto a = to_index(c, vis, pos, kind);
  if (!a) return std::unexpected(a.error());
  auto b = to_index(c, vis, pos + len, kind);
  if (!b) return std::unexpected(b.error());
  if (*a == *b) return {};
  Op op;
  op.kind = OpKind::Delete;
  op.container = id_;
  for (std::size_t k = *a; k < *b; ++k) {
    Id e = c.seq[vis[k]].id;
    if (!op.dels.empty() && op.dels.back().peer == e.peer && op.dels.back().end == e.counter)
      ++op.dels.back().end;
    else
      op.dels.push_back({e.peer, e.counter, e.counter + 1});
  }
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::mark(std::size_t start, std::size_t end, std::string_view key, Value value,
                              PosKind kind) {
  if (value.container()) return std::unexpected(err(ErrorCode::WrongKind));
  auto& s = doc_->state();
  auto& c = container_state(s, id_);
  if (c.kind != ContainerKind::Text) return std::unexpected(err(ErrorCode::WrongKind));
  auto vis = shown(c);
  auto a = to_index(c, vis, start, kind);
  if (!a) return std::unexpected(a.error());
  auto b = to_index(c, vis, end, kind);
  if (!b) return std::unexpected(b.error());
  if (*a >= *b) return std::unexpected(err(ErrorCode::OutOfBounds));
  auto rule = s.mark_config.find(std::string(key));
  Expand expand = rule == s.mark_config.end() ? Expand::After : rule->second;
  Op op;
  op.kind = OpKind::Mark;
  op.container = id_;
  op.key = std::string(key);
  op.value = std::move(value);
  op.expand = expand;
  op.start = Anchor{c.seq[vis[*a]].id, false};
  std::size_t last = vis[*b - 1];
  if (expand == Expand::None) {
    op.end = Anchor{c.seq[last].id, true};
  } else if (last + 1 < c.seq.size()) {
    // Before whatever follows, so text typed at the end lands inside.
    op.end = Anchor{c.seq[last + 1].id, false};
  } else {
    op.end = Anchor{std::nullopt, false};
  }
  return local(*doc_, std::move(op));
}

Result<void> TextHandle::unmark(std::size_t start, std::size_t end, std::string_view key,
                                PosKind kind) {
  return mark(start, end, key, Value{}, kind);
}

std::string TextHandle::to_string() const {
  std::string out;
  if (const auto* c = find(doc_->state(), id_))
    for (auto& e : c->seq)
      if (!e.deleted) common::append_utf8(out, e.ch);
  return out;
}

std::size_t TextHandle::len(PosKind kind) const {
  std::size_t n = 0;
  if (const auto* c = find(doc_->state(), id_))
    for (auto& e : c->seq)
      if (!e.deleted) n += kind == PosKind::Unicode ? 1 : utf8_len(e.ch);
  return n;
}

std::vector<TextRun> TextHandle::runs() const {
  std::vector<TextRun> out;
  const auto* c = find(doc_->state(), id_);
  if (!c) return out;
  std::map<Id, std::size_t> index;
  for (std::size_t i = 0; i < c->seq.size(); ++i) index[c->seq[i].id] = i;
  // Element i sits at 2i+1; the edges before and after it at 2i and 2i+2.
  auto edge = [&](const Anchor& a) -> std::size_t {
    if (!a.id) return 2 * c->seq.size();
    auto it = index.find(*a.id);
    if (it == index.end()) return 0;
    return 2 * it->second + (a.after ? 2 : 0);
  };
  struct Span {
    std::size_t from, to;
    const MarkOp* mark;
  };
  std::vector<Span> spans;
  for (auto& m : c->marks) spans.push_back({edge(m.start), edge(m.end), &m});
  for (std::size_t i = 0; i < c->seq.size(); ++i) {
    if (c->seq[i].deleted) continue;
    std::size_t at = 2 * i + 1;
    std::map<std::string, Value> marks;
    for (auto& sp : spans)
      if (sp.from < at && at < sp.to) {
        if (sp.mark->value.is_null())
          marks.erase(sp.mark->key);
        else
          marks[sp.mark->key] = sp.mark->value;
      }
    if (out.empty() || out.back().marks != marks) out.push_back({{}, std::move(marks)});
    common::append_utf8(out.back().text, c->seq[i].ch);
  }
  return out;
}

std::optional<Cursor> TextHandle::capture_cursor(std::size_t pos, Side side, PosKind kind) const {
  const auto* c = find(doc_->state(), id_);
  Cursor cursor{id_, std::nullopt, side};
  if (!c) return pos == 0 ? std::optional<Cursor>(cursor) : std::nullopt;
  auto vis = shown(*c);
  auto index = to_index(*c, vis, pos, kind);
  if (!index) return std::nullopt;
  // Left sticks to the character before the position, the others to the one after it.
  if (side == Side::Left && *index > 0) {
    cursor.id = c->seq[vis[*index - 1]].id;
    return cursor;
  }
  if (side == Side::Left) cursor.side = Side::Middle;
  if (*index < vis.size()) cursor.id = c->seq[vis[*index]].id;
  return cursor;
}

std::optional<ResolvedCursor> Doc::resolve_cursor(const Cursor& cursor) const {
  if (cursor.container.kind() != ContainerKind::Text || !is_alive(cursor.container))
    return std::nullopt;
  const auto* c = find(*state_, cursor.container);
  ResolvedCursor out;
  if (!c) return cursor.id ? std::nullopt : std::optional<ResolvedCursor>(out);
  bool found = !cursor.id;
  for (auto& e : c->seq) {
    if (cursor.id && e.id == *cursor.id) {
      found = true;
      if (cursor.side == Side::Left && !e.deleted) {
        ++out.unicode;
        out.utf8 += utf8_len(e.ch);
      }
      break;
    }
    if (!e.deleted) {
      ++out.unicode;
      out.utf8 += utf8_len(e.ch);
    }
  }
  if (!found) return std::nullopt;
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
  if (depth > 256) return Value{};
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
      if (c)
        for (auto& e : c->seq)
          if (visible(*c, e)) l.push_back(deep_of(s, read_value(*c, e), depth));
      return Value{std::move(l)};
    }
    case ContainerKind::Text: {
      std::string t;
      if (c)
        for (auto& e : c->seq)
          if (!e.deleted) common::append_utf8(t, e.ch);
      return Value{std::move(t)};
    }
  }
  return Value{};
}
}  // namespace

std::string Doc::deep_value_json() const {
  ValueMap roots;
  for (auto& [id, c] : state_->containers)
    if (id.is_root() && c.touched) roots[id.key()] = deep(*state_, id, 0);
  return value_json(Value{std::move(roots)});
}

}  // namespace crdt
