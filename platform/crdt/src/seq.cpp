/*
 * Keeps a sequence of elements as runs in ordered leaves and merges insertions from several peers
 * into one order that does not depend on arrival. An insertion locates its left neighbour, splits
 * that run if the neighbour lies inside it, walks past newer runs, and then joins the run before
 * or becomes a run of its own. The leaf sums and the sequence totals must change together with the
 * runs, because index and byte lookups skip whole leaves by those sums. Splitting a run can
 * overfill its leaf, so the callers restore the limit through rebalance. Lookups by id try the
 * last found run first, then the single leaf or the index; even const ones write that hint, so
 * concurrent readers need a lock.
 */
#include "seq.hpp"

#include <algorithm>

namespace crdt {

namespace {
// Orders by Lamport number first and breaks ties by peer, so concurrent insertions at one place
// land in the same order on every replica.
bool newer(Lamport l1, PeerId p1, Lamport l2, PeerId p2) { return l1 != l2 ? l1 > l2 : p1 > p2; }

}  // namespace

// The lead byte's mask keeps its payload bits and each following byte adds six. For E2 82 AC the
// length is 3: E2 gives 2, 82 makes it 0x82, and AC makes it 0x20AC. The size check ends the loop
// early on a cut-off sequence.
char32_t utf8_scalar_at(std::string_view text, std::size_t at) {
  const auto n = utf8_lead_length(text[at]);
  auto b = static_cast<unsigned char>(text[at]);
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n && at + k < text.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return c;
}

struct Seq::Leaf {
  std::vector<SeqRun> runs;
  // Leaves are short and many: room grows a few runs at a time rather than
  // doubling, which would leave a third of all runs' room empty.
  void insert(std::size_t at, SeqRun run) {
    if (runs.size() == runs.capacity()) runs.reserve(runs.size() + 4);
    runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(at), std::move(run));
  }
};

// Adjusts the leaf's sums only; the totals for the whole sequence are kept by the callers.
void Seq::add(std::size_t leaf, const SeqRun& run, int sign) {
  auto& sum = sums_[leaf];
  auto n = static_cast<std::size_t>(sign);  // wraps to subtract
  sum.count += n * run.len;
  sum.shown += n * run.shown();
  sum.bytes += n * run.shown_bytes();
}

// These are defined here because destroying or moving the leaf pointers needs the complete Leaf
// type, which the header only declares.
Seq::Seq() = default;
Seq::~Seq() = default;
Seq::Seq(Seq&&) noexcept = default;
Seq& Seq::operator=(Seq&&) noexcept = default;

// True when b continues a without a gap in both counter and Lamport number: a run at counter 5,
// Lamport 20, length 3 takes only one starting at 8 and 23. Hidden state and kind of content must
// match, since one flag serves the whole run and values are found by offset. Sums are widened to
// 64 bits so that they cannot wrap near the top of the range.
bool Seq::joins(const SeqRun& a, const SeqRun& b) {
  return a.id.peer == b.id.peer && static_cast<std::int64_t>(a.id.counter) + a.len == b.id.counter &&
         static_cast<std::uint64_t>(a.lamport) + a.len == b.lamport && a.hidden == b.hidden &&
         a.text.empty() == b.text.empty() && !a.items == !b.items &&
         (!a.items || a.items->values.empty() == b.items->values.empty()) &&
         a.len + std::uint64_t{b.len} < (1u << 31);
}

namespace {
bool holds(const SeqRun& run, Id id) {
  return run.id.peer == id.peer && id.counter >= run.id.counter &&
         static_cast<std::int64_t>(id.counter) < static_cast<std::int64_t>(run.id.counter) + run.len;
}
}  // namespace

// Searches one leaf for the run whose first id is key. The index proves only that this run starts
// at or before id, so holds still decides whether it reaches that far.
std::optional<Seq::Pos> Seq::locate_in(std::size_t leaf, Id key, Id id) const {
  const auto& runs = leaves_[leaf]->runs;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    if (run.id != key) continue;
    if (!holds(run, id)) return std::nullopt;
    hint_ = {leaf, r};
    return hint_;
  }
  return std::nullopt;
}

std::optional<Seq::Pos> Seq::locate(Id id) const {
  // The hinted run and its neighbours first.
  if (hint_.leaf < leaves_.size()) {
    // Insertions and splits may have moved runs since the hint was stored. It is bounds-checked
    // and each candidate is tested against the id, so a stale hint costs a miss and never a wrong
    // answer.
    const auto& runs = leaves_[hint_.leaf]->runs;
    std::size_t lo = hint_.run > 0 ? hint_.run - 1 : 0;
    for (std::size_t r = lo; r < runs.size() && r <= hint_.run + 1; ++r)
      if (holds(runs[r], id)) {
        hint_.run = r;
        return hint_;
      }
  }
  if (!indexed_) {
    if (leaves_.empty()) return std::nullopt;
    const auto& runs = leaves_.front()->runs;
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (holds(runs[r], id)) {
        hint_ = {0, r};
        return hint_;
      }
    return std::nullopt;
  }
  // The run holding id, if there is one, has the greatest first id not above it: the entry just
  // before the upper bound. With runs starting at 10 and 20, id 14 leads to the run at 10. An
  // entry of another peer means the id is absent.
  auto it = index_.upper_bound(id);
  if (it == index_.begin()) return std::nullopt;
  --it;
  if (it->first.peer != id.peer) return std::nullopt;
  return locate_in(where_[it->second], it->first, id);
}

bool Seq::contains(Id id) const { return locate(id).has_value(); }

// Requires 0 < k < len. A run of counters 10 to 14 split at 2 becomes 10 to 11 and 12 to 14. Sums
// and totals stay right because both halves remain in the leaf with the same hidden state. Later
// positions in the leaf shift by one, references to its runs may dangle, and the caller must
// rebalance.
Seq::Pos Seq::split(Pos pos, std::uint32_t k) {
  Leaf& leaf = *leaves_[pos.leaf];
  SeqRun& a = leaf.runs[pos.run];
  SeqRun b;
  b.id = a.id_at(k);
  b.lamport = a.lamport_at(k);
  b.len = a.len - k;
  b.hidden = a.hidden;
  if (!a.text.empty()) {
    // The offset has to be taken while len and bytes still describe the whole text, as their
    // equality is what marks it as ASCII.
    const auto at = a.offset_of(k);
    b.text = a.text.substr(at);
    a.text.resize(at);
    a.text.shrink_to_fit();  // back inside the string when short enough
    b.bytes = static_cast<std::uint32_t>(b.text.size());
    a.bytes -= b.bytes;
  }
  // The second half gets its own items even when both lists are empty, so the halves stay alike
  // for joins. An empty list stays empty, which keeps its meaning of nothing stored per element.
  if (a.items) {
    auto& from = *a.items;
    auto& to = b.list();
    if (from.values.size() > k) {
      to.values.assign(std::make_move_iterator(from.values.begin() + k),
                       std::make_move_iterator(from.values.end()));
      from.values.resize(k);
    }
    if (from.slots.size() > k) {
      to.slots.assign(from.slots.begin() + k, from.slots.end());
      from.slots.resize(k);
    }
  }
  a.len = k;
  if (indexed_) index_[b.id] = sums_[pos.leaf].leaf;
  leaf.insert(pos.run + 1, std::move(b));
  return {pos.leaf, pos.run + 1};
}

// Places the run at pos, where pos.run may equal the leaf's run count to mean its end. The caller
// has already chosen the order; nothing here checks it or looks for duplicate ids.
void Seq::insert_run(Pos pos, SeqRun run) {
  count_ += run.len;
  shown_ += run.shown();
  shown_bytes_ += run.shown_bytes();
  if (leaves_.empty()) {
    leaves_.push_back(std::make_unique<Leaf>());
    sums_.push_back({0, 0, 0, 0});
    where_.push_back(0);
  }
  // The run before the position, which a continuing run joins.
  std::size_t prev_leaf = 0;
  SeqRun* prev = nullptr;
  if (pos.run > 0) {
    prev_leaf = pos.leaf;
    prev = &leaves_[pos.leaf]->runs[pos.run - 1];
  } else if (pos.leaf > 0) {
    prev_leaf = pos.leaf - 1;
    prev = &leaves_[prev_leaf]->runs.back();
  }
  // A joined run gets no index entry, since its first id is now inside the previous run and is
  // found through that run's key. The run count does not grow here either.
  if (prev && joins(*prev, run)) {
    add(prev_leaf, run, 1);
    prev->len += run.len;
    prev->bytes += run.bytes;
    prev->text += run.text;
    if (run.items) {
      auto& to = prev->list();
      to.values.insert(to.values.end(), std::make_move_iterator(run.items->values.begin()),
                       std::make_move_iterator(run.items->values.end()));
      to.slots.insert(to.slots.end(), run.items->slots.begin(), run.items->slots.end());
    }
    return;
  }
  Leaf& leaf = *leaves_[pos.leaf];
  // The sums and the index read the run, so both come before it is moved into the leaf.
  add(pos.leaf, run, 1);
  if (indexed_) index_.insert_or_assign(run.id, sums_[pos.leaf].leaf);
  leaf.insert(pos.run, std::move(run));
  rebalance(pos.leaf);
}

// Splits the leaf at this place until it holds at most kMaxRuns runs: 33 runs become 16 and 17.
// The new leaf goes right after it, so later leaves move up one place and any leaf position or run
// reference held by a caller is stale.
void Seq::rebalance(std::size_t at) {
  // The first half may still be too long when a leaf grew by many runs.
  while (leaves_[at]->runs.size() > kMaxRuns) {
    Leaf& leaf = *leaves_[at];
    auto fresh = std::make_unique<Leaf>();
    // Lasting numbers are handed out in order and not reused, so index entries for untouched
    // leaves stay valid when places shift.
    auto number = static_cast<std::uint32_t>(where_.size());
    Sum sum{0, 0, 0, number};
    std::size_t half = leaf.runs.size() / 2;
    fresh->runs.assign(std::make_move_iterator(leaf.runs.begin() + static_cast<std::ptrdiff_t>(half)),
                       std::make_move_iterator(leaf.runs.end()));
    leaf.runs.resize(half);
    // A leaf split at 33 runs would keep room for 64 otherwise.
    leaf.runs.shrink_to_fit();
    for (auto& run : fresh->runs) {
      sum.count += run.len;
      sum.shown += run.shown();
      sum.bytes += run.shown_bytes();
      if (!indexed_) continue;
      if (auto it = index_.find(run.id); it != index_.end() && it->second == sums_[at].leaf)
        it->second = number;
    }
    // What the new leaf took leaves the old sum; the sequence totals are unaffected because no
    // element was added or removed.
    sums_[at].count -= sum.count;
    sums_[at].shown -= sum.shown;
    sums_[at].bytes -= sum.bytes;
    leaves_.insert(leaves_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(fresh));
    sums_.insert(sums_.begin() + static_cast<std::ptrdiff_t>(at + 1), sum);
    where_.push_back(0);
    // Each leaf from the new one onward now has a different place, so its number must be pointed
    // there before the next indexed lookup.
    for (std::size_t i = at + 1; i < sums_.size(); ++i) where_[sums_[i].leaf] = static_cast<std::uint32_t>(i);
  }
  // Unindexed lookups search the first leaf alone, so the index must exist as soon as there is a
  // second one.
  if (!indexed_ && leaves_.size() > 1) build_index();
}

void Seq::build_index() {
  indexed_ = true;
  for (std::size_t l = 0; l < leaves_.size(); ++l)
    for (auto& run : leaves_[l]->runs) index_.insert_or_assign(run.id, sums_[l].leaf);
}

// The slot starts hidden, so it adds to the element count but not to the shown count; set_hidden
// can show it later.
void Seq::integrate_slot(std::optional<Id> ref, Id id, Lamport lamport, Id target) {
  SeqRun run;
  run.id = id;
  run.lamport = lamport;
  run.len = 1;
  run.hidden = true;
  run.list().slots.push_back(target);
  integrate(ref, std::move(run));
}

// Replicas that receive the same concurrent runs in different orders reach one sequence, because
// the place depends on ref, Lamport number and peer alone.
void Seq::integrate(std::optional<Id> ref, SeqRun run) {
  if (run.len == 0) return;
  Pos p{0, 0};
  std::optional<std::size_t> split_leaf;
  if (ref) {
    if (auto loc = locate(*ref)) {
      const auto& r = leaves_[loc->leaf]->runs[loc->run];
      // The new run belongs directly after ref. With ref at counter 12 in a run of 10 to 14, k is
      // 2 and the split at 3 opens a gap between 12 and 13. If ref is the run's last element, no
      // split is needed.
      auto k = static_cast<std::uint32_t>(ref->counter - r.id.counter);
      if (k + 1 < r.len) {
        p = split(*loc, k + 1);
        split_leaf = p.leaf;
      } else {
        p = {loc->leaf, loc->run + 1};
      }
    }
  }
  // Past every element newer than the run's first; a run's later elements
  // are newer than its first, so whole runs are passed at once.
  while (p.leaf < leaves_.size()) {
    const Leaf& leaf = *leaves_[p.leaf];
    if (p.run >= leaf.runs.size()) {
      if (p.leaf + 1 >= leaves_.size()) break;
      p = {p.leaf + 1, 0};
      continue;
    }
    const auto& next = leaf.runs[p.run];
    if (!newer(next.lamport, next.id.peer, run.lamport, run.id.peer)) break;
    ++p.run;
  }
  // The later leaf first, so the earlier one's place stays put.
  insert_run(p, std::move(run));
  if (split_leaf && *split_leaf != p.leaf) rebalance(*split_leaf);
}

// All checks come before the first change, so a refused run leaves the elements as they were. An
// empty run is accepted and adds nothing.
bool Seq::append(SeqRun run) {
  if (run.len == 0) return true;
  for (std::uint32_t k = 0; k < run.len; ++k)
    if (contains(run.id_at(k))) return false;
  // A run overlapping a later-starting one of the same peer is refused too.
  const auto end_counter = static_cast<std::int64_t>(run.id.counter) + run.len;
  if (indexed_) {
    auto it = index_.upper_bound(run.id);
    if (it != index_.end() && it->first.peer == run.id.peer &&
        static_cast<std::int64_t>(it->first.counter) < end_counter)
      return false;
  } else if (!leaves_.empty()) {
    for (auto& r : leaves_.front()->runs)
      if (r.id.peer == run.id.peer && r.id.counter > run.id.counter && r.id.counter < end_counter)
        return false;
  }
  Pos end{0, 0};
  // One past the last run, so that insert_run can still join the new elements to it.
  if (!leaves_.empty()) end = {leaves_.size() - 1, leaves_.back()->runs.size()};
  insert_run(end, std::move(run));
  return true;
}

// Ids in the span that are not present are skipped. Runs cut here are not joined again, even when
// a later call gives them equal state.
void Seq::set_hidden(const IdSpan& span, bool hidden) {
  if (span.end <= span.start) return;
  // The runs that may hold the span, by first id. Splits below add runs only
  // inside these, which need no visit.
  std::vector<Id> keys;
  if (indexed_) {
    // The upper bound passes a run that starts at or before the span, though its tail may reach
    // into it, so the entry before is taken too when it is the same peer's.
    auto it = index_.upper_bound(Id{span.peer, span.start});
    if (it != index_.begin()) {
      auto before = std::prev(it);
      if (before->first.peer == span.peer) it = before;
    }
    for (; it != index_.end() && it->first.peer == span.peer && it->first.counter < span.end; ++it)
      keys.push_back(it->first);
  } else if (!leaves_.empty()) {
    for (auto& r : leaves_.front()->runs)
      if (r.id.peer == span.peer && r.id.counter < span.end &&
          static_cast<std::int64_t>(r.id.counter) + r.len > span.start)
        keys.push_back(r.id);
    std::sort(keys.begin(), keys.end());
  }
  for (Id key : keys) {
    // Splits and rebalances for earlier keys may have moved this run, so its position is looked up
    // afresh for each key.
    auto loc = locate(key);
    if (!loc) continue;
    const auto& r = leaves_[loc->leaf]->runs[loc->run];
    if (r.id != key) continue;
    std::int64_t start = r.id.counter, end = start + r.len;
    std::int64_t lo = std::max<std::int64_t>(start, span.start);
    std::int64_t hi = std::min<std::int64_t>(end, span.end);
    // A run already in the wanted state must be left alone, or its length would be counted into or
    // out of the sums twice.
    if (lo >= hi || r.hidden == hidden) continue;
    Pos p = *loc;
    // For a run of 10 to 19 and the span [13, 16), the first split leaves p on 13 to 19, and the
    // second cuts off 16 to 19. That piece lands after p, so p still names the middle, 13 to 15.
    // The bounds were copied beforehand because a split may invalidate r.
    if (lo > start) p = split(p, static_cast<std::uint32_t>(lo - start));
    if (hi < end) split(p, static_cast<std::uint32_t>(hi - lo));
    auto& m = leaves_[p.leaf]->runs[p.run];
    auto& sum = sums_[p.leaf];
    if (hidden) {
      sum.shown -= m.len;
      sum.bytes -= m.bytes;
      shown_ -= m.len;
      shown_bytes_ -= m.bytes;
    } else {
      sum.shown += m.len;
      sum.bytes += m.bytes;
      shown_ += m.len;
      shown_bytes_ += m.bytes;
    }
    m.hidden = hidden;
    // Comes last because it may move the run that m refers to.
    rebalance(p.leaf);
  }
}

// The result points into a leaf, so it is good only until the sequence next changes.
std::optional<SeqElem> Seq::find(Id id) const {
  auto loc = locate(id);
  if (!loc) return std::nullopt;
  const auto& run = leaves_[loc->leaf]->runs[loc->run];
  return SeqElem{&run, static_cast<std::uint32_t>(id.counter - run.id.counter)};
}

// Whole leaves are skipped by their shown count: with 20 and 15 shown, n = 27 becomes 7 in the
// second leaf. Hidden runs count as zero and are passed over.
std::optional<SeqElem> Seq::shown_at(std::size_t n) const {
  if (n >= shown_) return std::nullopt;
  for (std::size_t l = 0; l < sums_.size(); ++l) {
    if (n >= sums_[l].shown) {
      n -= sums_[l].shown;
      continue;
    }
    for (auto& run : leaves_[l]->runs) {
      if (n < run.shown()) return SeqElem{&run, static_cast<std::uint32_t>(n)};
      n -= run.shown();
    }
  }
  return std::nullopt;
}

// The total byte count maps to the shown count, the position after the last element. In "aé",
// offset 1 gives index 1, offset 3 gives 2, and offset 2 gives none because it falls inside the
// two-byte scalar.
std::optional<std::size_t> Seq::shown_index_at_bytes(std::size_t bytes) const {
  if (bytes > shown_bytes_) return std::nullopt;
  if (bytes == shown_bytes_) return shown_;
  std::size_t index = 0;
  for (std::size_t l = 0; l < sums_.size(); ++l) {
    if (bytes >= sums_[l].bytes) {
      bytes -= sums_[l].bytes;
      index += sums_[l].shown;
      continue;
    }
    for (auto& run : leaves_[l]->runs) {
      if (run.hidden) continue;
      if (bytes >= run.bytes) {
        bytes -= run.bytes;
        index += run.len;
        continue;
      }
      for (std::size_t at = 0, k = 0; at < run.text.size(); ++k) {
        if (bytes == 0) return index + k;
        auto n = utf8_lead_length(run.text[at]);
        if (bytes < n) return std::nullopt;
        bytes -= n;
        at += n;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Sums the leaves before, then the runs before, then the part of the element's own run ahead of
// it. In a hidden run that part counts towards all but not towards shown or bytes, so each element
// of the run reports the same shown index.
std::optional<Seq::Before> Seq::before(Id id) const {
  auto loc = locate(id);
  if (!loc) return std::nullopt;
  Before out;
  for (std::size_t i = 0; i < loc->leaf; ++i) {
    out.shown += sums_[i].shown;
    out.bytes += sums_[i].bytes;
    out.all += sums_[i].count;
  }
  const auto& leaf = *leaves_[loc->leaf];
  for (std::size_t r = 0; r < loc->run; ++r) {
    out.shown += leaf.runs[r].shown();
    out.bytes += leaf.runs[r].shown_bytes();
    out.all += leaf.runs[r].len;
  }
  const auto& run = leaf.runs[loc->run];
  auto k = static_cast<std::size_t>(id.counter - run.id.counter);
  out.all += k;
  if (!run.hidden) {
    out.shown += k;
    if (!run.text.empty()) out.bytes += run.offset_of(static_cast<std::uint32_t>(std::min<std::size_t>(k, run.len)));
  }
  return out;
}

std::optional<Id> Seq::next_after(Id id) const {
  auto loc = locate(id);
  if (!loc) return std::nullopt;
  const auto& leaf = *leaves_[loc->leaf];
  const auto& run = leaf.runs[loc->run];
  auto k = static_cast<std::uint32_t>(id.counter - run.id.counter);
  if (k + 1 < run.len) return run.id_at(k + 1);
  if (loc->run + 1 < leaf.runs.size()) return leaf.runs[loc->run + 1].id;
  // Taking the front is valid because a leaf gets a run as soon as it is made and splitting leaves
  // runs in both halves.
  if (loc->leaf + 1 < leaves_.size()) return leaves_[loc->leaf + 1]->runs.front().id;
  return std::nullopt;
}

// An end past the shown count is clamped, and an empty or reversed range gives no spans.
std::vector<IdSpan> Seq::shown_spans(std::size_t from, std::size_t to) const {
  std::vector<IdSpan> out;
  to = std::min(to, shown_);
  if (from >= to) return out;
  std::size_t skip = from, left = to - from;
  for (std::size_t l = 0; l < sums_.size() && left > 0; ++l) {
    if (skip >= sums_[l].shown) {
      skip -= sums_[l].shown;
      continue;
    }
    for (auto& run : leaves_[l]->runs) {
      if (left == 0) break;
      if (skip >= run.shown()) {
        skip -= run.shown();
        continue;
      }
      // Only the first run reached can start part-way, so skip is cleared after it. With skip 2
      // and left 4, a run of 10 to 14 yields [12, 15) and leaves 1 to take.
      auto take = std::min<std::size_t>(run.len - skip, left);
      Counter a = run.id.counter + static_cast<Counter>(skip);
      Counter b = a + static_cast<Counter>(take);
      // Separate runs can still have consecutive counters, as after a split, and then share a
      // span: [10, 13) followed by [13, 16) becomes [10, 16).
      if (!out.empty() && out.back().peer == run.id.peer && out.back().end == a)
        out.back().end = b;
      else
        out.push_back({run.id.peer, a, b});
      left -= take;
      skip = 0;
    }
  }
  return out;
}

// Visits hidden runs too, in sequence order. The callback must not change the sequence, since that
// could move the runs and leaves being walked.
void Seq::for_each_run(const std::function<void(const SeqRun&)>& f) const {
  for (auto& leaf : leaves_)
    for (auto& run : leaf->runs) f(run);
}

}  // namespace crdt
