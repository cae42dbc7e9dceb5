// The element sequence of a list, movable list or text: runs of elements
// with consecutive ids and Lamport numbers from one peer, kept in leaves of
// at most kMaxRuns runs under one flat level of leaf summaries (element
// count, shown count, shown UTF-8 bytes), with an index from each run's
// first id to its leaf. Typing appends to the run before the caret, so a typed
// stretch costs one run, not one element each.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crdt/types.hpp"

namespace crdt {

// What list elements hold, apart so text runs stay small.
struct SeqItems {
  std::vector<Value> values;  // list: one value per element
  std::vector<Id> slots;      // movable list: the element each move's slot names
};

// The length of the UTF-8 sequence a lead byte begins.
inline std::size_t utf8_lead_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
}
// The scalar whose UTF-8 form begins at text[at], which is well formed.
char32_t utf8_scalar_at(std::string_view text, std::size_t at);

struct SeqRun {
  Id id;  // the first element's; the others follow by counter
  Lamport lamport = 0;  // the first element's; the others follow by one
  std::uint32_t len = 0;
  std::uint32_t bytes = 0;  // UTF-8 bytes of `text`
  // Text and list: deleted. Movable list: not the shown slot of its element.
  bool hidden = false;
  // Text: one scalar per element, in UTF-8, so that short runs need no
  // heap of their own.
  std::string text;
  std::unique_ptr<SeqItems> items;  // lists

  // Where element k's UTF-8 form begins in `text` (k up to len).
  std::size_t offset_of(std::uint32_t k) const {
    if (bytes == len) return k;  // ASCII
    std::size_t at = 0;
    for (std::uint32_t n = 0; n < k && at < text.size(); ++n) at += utf8_lead_length(text[at]);
    return at;
  }

  SeqItems& list() {
    if (!items) items = std::make_unique<SeqItems>();
    return *items;
  }

  Id id_at(std::uint32_t k) const { return {id.peer, id.counter + static_cast<Counter>(k)}; }
  Lamport lamport_at(std::uint32_t k) const { return lamport + k; }
  std::uint32_t shown() const { return hidden ? 0 : len; }
  std::uint32_t shown_bytes() const { return hidden ? 0 : bytes; }
};

// One element as read back.
struct SeqElem {
  const SeqRun* run = nullptr;
  std::uint32_t offset = 0;
  Id id() const { return run->id_at(offset); }
  char32_t ch() const {
    return run->text.empty() ? 0 : utf8_scalar_at(run->text, run->offset_of(offset));
  }
  const Value* value() const {
    return run->items && offset < run->items->values.size() ? &run->items->values[offset] : nullptr;
  }
  // A movable list's element that a slot shows. An insertion's slots show
  // their own elements and store nothing; a move's name theirs.
  Id slot_of() const {
    return run->items && offset < run->items->slots.size() ? run->items->slots[offset]
                                                           : run->id_at(offset);
  }
  bool hidden() const { return run->hidden; }
};

class Seq {
 public:
  static constexpr std::size_t kMaxRuns = 32;

  Seq();
  ~Seq();
  Seq(Seq&&) noexcept;
  Seq& operator=(Seq&&) noexcept;

  std::size_t size() const { return count_; }
  std::size_t shown() const { return shown_; }
  std::size_t shown_bytes() const { return shown_bytes_; }
  bool contains(Id id) const;

  // Inserts a run of fresh elements after `ref` (none: the start) by RGA
  // order: past every element newer than the run's first. An unknown ref
  // counts as the start, which keeps malformed input deterministic.
  void integrate(std::optional<Id> ref, SeqRun run);
  // Integrates one hidden movable-list slot `id` for element `target`: a move
  // places one, shown or not, since later operations may name it as their
  // left neighbour.
  void integrate_slot(std::optional<Id> ref, Id id, Lamport lamport, Id target);
  // Appends elements in order (a stored state being read); false when an id
  // is already present.
  bool append(SeqRun run);
  // Hides or shows the elements of a span that exist.
  void set_hidden(const IdSpan& span, bool hidden);

  std::optional<SeqElem> find(Id id) const;
  // The n-th shown element.
  std::optional<SeqElem> shown_at(std::size_t n) const;
  // The shown index at a UTF-8 byte offset; none inside a scalar or past the end.
  std::optional<std::size_t> shown_index_at_bytes(std::size_t bytes) const;
  // Shown elements (and their UTF-8 bytes) before an element.
  struct Before {
    std::size_t shown = 0, bytes = 0, all = 0;
  };
  std::optional<Before> before(Id id) const;
  // The element right after one, tombstones included.
  std::optional<Id> next_after(Id id) const;
  // Ids of the shown elements [from, to), as spans of consecutive counters.
  std::vector<IdSpan> shown_spans(std::size_t from, std::size_t to) const;

  void for_each_run(const std::function<void(const SeqRun&)>& f) const;

 private:
  struct Leaf;
  struct Sum {
    std::size_t count = 0, shown = 0, bytes = 0;
    std::uint32_t leaf = 0;  // the leaf's lasting number
  };
  struct Pos {
    std::size_t leaf = 0, run = 0;
  };
  std::optional<Pos> locate(Id id) const;
  std::optional<Pos> locate_in(std::size_t leaf, Id key, Id id) const;
  void add(std::size_t leaf, const SeqRun& run, int sign);
  // Splits the run at pos so that its element `k` starts a run; returns the
  // position of that run.
  Pos split(Pos pos, std::uint32_t k);
  void insert_run(Pos pos, SeqRun run);
  void rebalance(std::size_t leaf);
  static bool joins(const SeqRun& a, const SeqRun& b);

  // Leaves in order with their summaries; a leaf's lasting number finds
  // its place through where_, so a split renumbers only small integers.
  std::vector<std::unique_ptr<Leaf>> leaves_;
  std::vector<Sum> sums_;
  std::vector<std::uint32_t> where_;
  // Each run's first id: its leaf's number. Kept only once the sequence
  // has more than one leaf; a single leaf is searched directly, so the many
  // short texts of a document hold no index.
  std::map<Id, std::uint32_t> index_;
  bool indexed_ = false;
  void build_index();
  // The run found last: edits mostly land where the previous one did.
  mutable Pos hint_;
  std::size_t count_ = 0, shown_ = 0, shown_bytes_ = 0;
};

}  // namespace crdt
