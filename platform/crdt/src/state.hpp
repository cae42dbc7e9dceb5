// The document's internal state: containers, the operation log and the open
// transaction. Shared by the operation, exchange and snapshot sources.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "codec.hpp"
#include "crdt/doc.hpp"
#include "log.hpp"
#include "seq.hpp"

namespace crdt {

enum class OpKind : std::uint8_t {
  MapSet = 0,
  Insert = 1,
  Delete = 2,
  MovSet = 3,
  Move = 4,
  Mark = 5
};

// A mark edge: just before or just after an element; no id is the text's end.
struct Anchor {
  std::optional<Id> id;
  bool after = false;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// Ids and anchors as the update and the state encodings write them.
void write_id(codec::Writer& w, Id id);
// An id as written, its peer and counter unchecked.
Result<Id> read_id_unchecked(codec::Reader& r);
// An id that edits could have made: no reserved peer, no negative counter.
Result<Id> read_id(codec::Reader& r);
void write_anchor(codec::Writer& w, const Anchor& a);
// An anchor whose id is read with the caller's `read_id`.
Result<Anchor> read_anchor(codec::Reader& r, Result<Id> (*read_id)(codec::Reader&));
// The scalars of UTF-8 text that is already known to be well formed.
std::u32string decode_utf8(std::string_view s);

struct Op {
  OpKind kind = OpKind::MapSet;
  Expand expand = Expand::After;  // Mark (beside the kind: no padding of its own)
  ContainerId container;
  std::string key;                // MapSet key, Mark key
  std::optional<Value> value;     // MapSet (none deletes), Insert into lists, MovSet, Mark
  std::optional<Id> ref;          // Insert and Move: the element or slot to the left
  Id target;                      // MovSet and Move: the movable element
  std::u32string text;            // Insert into text: one element per scalar
  std::vector<IdSpan> dels;       // Delete
  Anchor start, end;              // Mark
  Counter len() const {
    return kind == OpKind::Insert && !text.empty() ? static_cast<Counter>(text.size()) : 1;
  }
};

struct Change {
  Id id;
  Lamport lamport = 0;
  std::vector<Id> deps;
  std::optional<std::string> message;
  std::vector<Op> ops;
  Counter len() const {
    Counter n = 0;
    for (auto& op : ops) n += op.len();
    return n;
  }
  Counter end() const { return id.counter + len(); }
};

struct MapEntry {
  std::optional<Value> value;
  Lamport lamport = 0;
  PeerId peer = 0;
};

// Fields ordered so that the two Lamport numbers and the flag share one word.
struct MovElem {
  Value value;
  PeerId value_peer = 0;
  Id slot;
  PeerId slot_peer = 0;
  Lamport value_lamport = 0;
  Lamport slot_lamport = 0;
  bool deleted = false;
};

struct MarkOp {
  Anchor start, end;
  std::string key;
  Value value;
  Lamport lamport = 0;
  PeerId peer = 0;
};

// A map container's entries, sorted by key in one vector: most maps hold a
// handful of keys, for which a tree node per key costs more than the entry.
// Inserting may move the entries.
class MapEntries {
 public:
  using value_type = std::pair<std::string, MapEntry>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }

  iterator find(std::string_view key) {
    auto it = lower(key);
    return it != items_.end() && it->first == key ? it : items_.end();
  }
  const_iterator find(std::string_view key) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), key,
                               [](const value_type& e, std::string_view k) { return e.first < k; });
    return it != items_.end() && it->first == key ? it : items_.end();
  }
  std::pair<iterator, bool> try_emplace(std::string_view key) {
    auto it = lower(key);
    if (it != items_.end() && it->first == key) return {it, false};
    if (items_.size() == items_.capacity()) {
      // Room grows by a quarter, not double: the maps are many and small.
      const auto at = it - items_.begin();
      items_.reserve(items_.size() + items_.size() / 4 + 1);
      it = items_.begin() + at;
    }
    return {items_.insert(it, value_type{std::string(key), MapEntry{}}), true};
  }
  MapEntry& operator[](std::string_view key) { return try_emplace(key).first->second; }

 private:
  iterator lower(std::string_view key) {
    return std::lower_bound(items_.begin(), items_.end(), key,
                            [](const value_type& e, std::string_view k) { return e.first < k; });
  }
  std::vector<value_type> items_;
};

// What lists and texts hold beyond a map's fields.
struct SeqState {
  // Tombstones included. In a movable list the sequence holds position
  // slots that name their element; only an element's current slot shows.
  Seq seq;
  // Movable lists only: texts, the more numerous, hold none.
  std::unique_ptr<std::map<Id, MovElem>> mov;
  std::vector<MarkOp> marks;
};

// A container's state. Maps, the most numerous, hold no sequence: that part
// is made on first use.
struct ContainerState {
  ContainerKind kind = ContainerKind::Map;
  bool touched = false;
  std::uint32_t log_place = Log::kNoPlace;  // in the log's table of containers
  MapEntries map;

  Seq& seq() { return part().seq; }
  const Seq& seq() const { return part_ ? part_->seq : empty().seq; }
  std::map<Id, MovElem>& mov() {
    auto& p = part();
    if (!p.mov) p.mov = std::make_unique<std::map<Id, MovElem>>();
    return *p.mov;
  }
  const std::map<Id, MovElem>& mov() const {
    static const std::map<Id, MovElem> none;
    return part_ && part_->mov ? *part_->mov : none;
  }
  std::vector<MarkOp>& marks() { return part().marks; }
  const std::vector<MarkOp>& marks() const { return part_ ? part_->marks : empty().marks; }

 private:
  SeqState& part() {
    if (!part_) part_ = std::make_unique<SeqState>();
    return *part_;
  }
  static const SeqState& empty();
  std::unique_ptr<SeqState> part_;
};

// Changes held until what they build on is known. Each waits on one id at a
// time (its peer's previous counter, then each missing dependency in turn),
// so an arrival wakes only the changes it may unblock, and an import costs
// work in proportion to the changes and dependencies it brings.
struct Pending {
  struct Held {
    Change change;
    std::size_t dep = 0;  // dependencies before this one are known
  };
  std::map<std::uint64_t, Held> held;                    // by arrival
  std::multimap<Id, std::uint64_t> waiting;              // the id a held change waits on
  std::multimap<Id, std::uint64_t> covering;             // its last id: once known, it is dropped
  std::set<std::tuple<PeerId, Counter, Counter>> spans;  // held once each
  std::uint64_t next = 0;
  std::uint64_t steps = 0;  // work of the last import: changes and dependencies looked at
  std::size_t size() const { return held.size(); }
};

struct DocState {
  PeerId peer = 0;
  std::map<ContainerId, ContainerState> containers;
  // Containers found lately, by the address their id's copies share: most
  // lookups name a container through a copy of an id used just before, and
  // comparing long ids in the map is what a lookup costs. Each slot keeps
  // its id, so the address cannot be reused while it is there.
  struct Recent {
    ContainerId id;
    ContainerState* state = nullptr;
  };
  mutable std::array<Recent, 64> recent;
  Log log;
  VersionVector vv;
  std::set<Id> frontiers;
  Lamport next_lamport = 0;
  Pending pending;
  std::map<std::string, Expand> mark_config;
  std::string last_origin;
  // Options for the next commit that names none.
  std::optional<std::pair<std::string, std::optional<std::string>>> next_commit;
  std::map<std::uint64_t, std::function<void(const CommitEvent&)>> commit_listeners;
  std::uint64_t next_listener = 1;
  // The open transaction.
  std::vector<Op> txn_ops;
  Counter txn_start = 0;
  Lamport txn_lamport = 0;
  std::vector<Id> txn_deps;
  // Shallow documents start from a state instead of history.
  VersionVector start_vv;
  Frontiers start_frontiers;
  Bytes shallow_base;
};

std::string id_key(Id id);
ContainerState& container_state(DocState& s, const ContainerId& id);
// Adds a change to the log, its containers' places kept in their states.
void log_change(DocState& s, const Change& c);
// The container's state, or none when nothing was written to it.
const ContainerState* find_container(const DocState& s, const ContainerId& id);
void apply_op(DocState& s, const Op& op, Id id, Lamport lamport);
// Applies an operation made on this replica and adds it to the open transaction.
Result<void> local_op(Doc& doc, Op op);
// The shown text of a text container in runs of equal marks.
std::vector<TextRun> text_runs(const ContainerState& c);
// Undoes the spans against the current state, as `Doc::undo_spans`, with
// the last-writer-wins writes of `cancelled` (steps and their undos, which
// cancel out) left out of the comparison as well.
Result<bool> undo_spans_among(Doc& doc, std::span<const IdSpan> spans,
                              std::span<const IdSpan> cancelled, UndoRemap& remap);
// A step and the inverse an undo or redo wrote for it.
struct StepPair {
  std::vector<IdSpan> step, inverse;
};
// Of such pairs, the value writes that cancel out (both ids, one a span).
// With `remap`, keys of re-created containers count as their old ones.
// `chains`: each revisited step (step) with its inverses so far (inverse),
// whose marks on texts the step did not mark are left out too.
std::vector<IdSpan> cancelled_writes(Doc& doc, std::span<const StepPair> pairs,
                                     const UndoRemap* remap = nullptr,
                                     std::span<const StepPair> chains = {});
// The value a shown element of a list or movable list holds.
Value element_value(const ContainerState& c, const SeqElem& e);

// Exchange (exchange.cpp).
// Format 3: this bit of an operation's kind byte stands for the container of
// the operation before it in its change.
inline constexpr std::uint8_t kSameContainer = 0x08;
// An operation after its kind byte and container, as formats 2 and 3 write
// it (`self`: the operation's id; `keys`: where map and mark keys are named).
void write_op_body(codec::Writer& w, const Op& op, std::optional<Id> self, const KeyTable* keys,
                   std::uint32_t version);
// An operation with its kind and container: format 1 names the container in
// full, formats 2 and 3 by its place in `table`; `last` is the previous
// operation's.
Result<Op> read_op(codec::Reader& r, const ContainerId* last, const std::vector<ContainerId>* table,
                   const std::vector<std::string>* keys, std::optional<Id> self,
                   std::uint32_t version);
void write_changes(codec::Writer& w, const std::vector<Change>& changes);
// Changes as written in the given format version (1 or 2).
Result<std::vector<Change>> read_changes(codec::Reader& r, std::uint32_t version);
Change slice_change(const Change& c, Counter from, Counter to);
// The changes (sliced) between two versions; no upper version: to the end.
std::vector<Change> changes_from(const DocState& s, const VersionVector& from,
                                 const VersionVector* upto);
// Holds the incoming changes and applies what can be applied of all held
// ones; true when the state moved.
bool drain_pending(DocState& s, std::vector<Change> incoming);
void write_state(codec::Writer& w, const DocState& s);
Result<void> read_state(codec::Reader& r, DocState& s);

}  // namespace crdt
