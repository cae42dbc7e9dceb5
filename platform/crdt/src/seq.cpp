#include "seq.hpp"

#include <algorithm>

namespace crdt {

namespace {
bool newer(Lamport l1, PeerId p1, Lamport l2, PeerId p2) { return l1 != l2 ? l1 > l2 : p1 > p2; }

std::uint32_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::uint32_t utf8_bytes(const char32_t* s, std::size_t n) {
  std::uint32_t b = 0;
  for (std::size_t i = 0; i < n; ++i) b += utf8_len(s[i]);
  return b;
}
}  // namespace

struct Seq::Leaf {
  std::vector<SeqRun> runs;
  std::size_t count = 0, shown = 0, bytes = 0;
  std::size_t at = 0;  // index in leaves_
};

Seq::Seq() = default;
Seq::~Seq() = default;
Seq::Seq(Seq&&) noexcept = default;
Seq& Seq::operator=(Seq&&) noexcept = default;

bool Seq::joins(const SeqRun& a, const SeqRun& b) {
  return a.id.peer == b.id.peer && static_cast<std::int64_t>(a.id.counter) + a.len == b.id.counter &&
         static_cast<std::uint64_t>(a.lamport) + a.len == b.lamport && a.hidden == b.hidden &&
         a.text.empty() == b.text.empty() && a.values.empty() == b.values.empty() &&
         a.slots.empty() == b.slots.empty() && a.len + std::uint64_t{b.len} < (1u << 31);
}

std::optional<Seq::Pos> Seq::locate(Id id) const {
  auto it = index_.upper_bound(id);
  if (it == index_.begin()) return std::nullopt;
  --it;
  if (it->first.peer != id.peer) return std::nullopt;
  const Leaf& leaf = *it->second;
  for (std::size_t r = 0; r < leaf.runs.size(); ++r) {
    const auto& run = leaf.runs[r];
    if (run.id != it->first) continue;
    if (static_cast<std::int64_t>(id.counter) >= static_cast<std::int64_t>(run.id.counter) + run.len)
      return std::nullopt;
    return Pos{leaf.at, r};
  }
  return std::nullopt;
}

bool Seq::contains(Id id) const { return locate(id).has_value(); }

Seq::Pos Seq::split(Pos pos, std::uint32_t k) {
  Leaf& leaf = *leaves_[pos.leaf];
  SeqRun& a = leaf.runs[pos.run];
  SeqRun b;
  b.id = a.id_at(k);
  b.lamport = a.lamport_at(k);
  b.len = a.len - k;
  b.hidden = a.hidden;
  if (!a.text.empty()) {
    b.text = a.text.substr(k);
    a.text.resize(k);
    b.bytes = utf8_bytes(b.text.data(), b.text.size());
    a.bytes -= b.bytes;
  }
  if (!a.values.empty()) {
    b.values.assign(std::make_move_iterator(a.values.begin() + k),
                    std::make_move_iterator(a.values.end()));
    a.values.resize(k);
  }
  if (!a.slots.empty()) {
    b.slots.assign(a.slots.begin() + k, a.slots.end());
    a.slots.resize(k);
  }
  a.len = k;
  index_[b.id] = &leaf;
  leaf.runs.insert(leaf.runs.begin() + static_cast<std::ptrdiff_t>(pos.run + 1), std::move(b));
  return {pos.leaf, pos.run + 1};
}

void Seq::insert_run(Pos pos, SeqRun run) {
  count_ += run.len;
  shown_ += run.shown();
  shown_bytes_ += run.shown_bytes();
  if (leaves_.empty()) leaves_.push_back(std::make_unique<Leaf>());
  // The run before the position, which a continuing run joins.
  Leaf* prev_leaf = nullptr;
  SeqRun* prev = nullptr;
  if (pos.run > 0) {
    prev_leaf = leaves_[pos.leaf].get();
    prev = &prev_leaf->runs[pos.run - 1];
  } else if (pos.leaf > 0) {
    prev_leaf = leaves_[pos.leaf - 1].get();
    prev = &prev_leaf->runs.back();
  }
  if (prev && joins(*prev, run)) {
    prev->len += run.len;
    prev->bytes += run.bytes;
    prev->text += run.text;
    prev->values.insert(prev->values.end(), std::make_move_iterator(run.values.begin()),
                        std::make_move_iterator(run.values.end()));
    prev->slots.insert(prev->slots.end(), run.slots.begin(), run.slots.end());
    prev_leaf->count += run.len;
    prev_leaf->shown += run.shown();
    prev_leaf->bytes += run.shown_bytes();
    return;
  }
  Leaf& leaf = *leaves_[pos.leaf];
  leaf.count += run.len;
  leaf.shown += run.shown();
  leaf.bytes += run.shown_bytes();
  index_.insert_or_assign(run.id, &leaf);
  leaf.runs.insert(leaf.runs.begin() + static_cast<std::ptrdiff_t>(pos.run), std::move(run));
  rebalance(pos.leaf);
}

void Seq::rebalance(std::size_t at) {
  while (leaves_[at]->runs.size() > kMaxRuns) {
    Leaf& leaf = *leaves_[at];
    auto fresh = std::make_unique<Leaf>();
    std::size_t half = leaf.runs.size() / 2;
    fresh->runs.assign(std::make_move_iterator(leaf.runs.begin() + static_cast<std::ptrdiff_t>(half)),
                       std::make_move_iterator(leaf.runs.end()));
    leaf.runs.resize(half);
    for (auto& run : fresh->runs) {
      fresh->count += run.len;
      fresh->shown += run.shown();
      fresh->bytes += run.shown_bytes();
      if (auto it = index_.find(run.id); it != index_.end() && it->second == &leaf)
        it->second = fresh.get();
    }
    leaf.count -= fresh->count;
    leaf.shown -= fresh->shown;
    leaf.bytes -= fresh->bytes;
    leaves_.insert(leaves_.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(fresh));
    for (std::size_t i = at + 1; i < leaves_.size(); ++i) leaves_[i]->at = i;
    // The first half may still be too long when a leaf grew by many runs.
  }
}

void Seq::integrate(std::optional<Id> ref, SeqRun run) {
  if (run.len == 0) return;
  Pos p{0, 0};
  std::optional<std::size_t> split_leaf;
  if (ref) {
    if (auto loc = locate(*ref)) {
      const auto& r = leaves_[loc->leaf]->runs[loc->run];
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

bool Seq::append(SeqRun run) {
  if (run.len == 0) return true;
  for (std::uint32_t k = 0; k < run.len; ++k)
    if (contains(run.id_at(k))) return false;
  // A run overlapping a later-starting one of the same peer is refused too.
  auto it = index_.upper_bound(run.id);
  if (it != index_.end() && it->first.peer == run.id.peer &&
      static_cast<std::int64_t>(it->first.counter) < static_cast<std::int64_t>(run.id.counter) + run.len)
    return false;
  Pos end{0, 0};
  if (!leaves_.empty()) end = {leaves_.size() - 1, leaves_.back()->runs.size()};
  insert_run(end, std::move(run));
  return true;
}

void Seq::set_hidden(const IdSpan& span, bool hidden) {
  if (span.end <= span.start) return;
  auto it = index_.upper_bound(Id{span.peer, span.start});
  if (it != index_.begin()) {
    auto before = std::prev(it);
    if (before->first.peer == span.peer) it = before;
  }
  while (it != index_.end() && it->first.peer == span.peer && it->first.counter < span.end) {
    Id key = it->first;
    // Splits below add runs only inside this one, which need no visit.
    ++it;
    auto loc = locate(key);
    if (!loc) continue;
    const auto& r = leaves_[loc->leaf]->runs[loc->run];
    if (r.id != key) continue;
    std::int64_t start = r.id.counter, end = start + r.len;
    std::int64_t lo = std::max<std::int64_t>(start, span.start);
    std::int64_t hi = std::min<std::int64_t>(end, span.end);
    if (lo >= hi || r.hidden == hidden) continue;
    Pos p = *loc;
    if (lo > start) p = split(p, static_cast<std::uint32_t>(lo - start));
    if (hi < end) split(p, static_cast<std::uint32_t>(hi - lo));
    Leaf& leaf = *leaves_[p.leaf];
    auto& m = leaf.runs[p.run];
    if (hidden) {
      leaf.shown -= m.len;
      leaf.bytes -= m.bytes;
      shown_ -= m.len;
      shown_bytes_ -= m.bytes;
    } else {
      leaf.shown += m.len;
      leaf.bytes += m.bytes;
      shown_ += m.len;
      shown_bytes_ += m.bytes;
    }
    m.hidden = hidden;
    rebalance(p.leaf);
  }
}

std::optional<SeqElem> Seq::find(Id id) const {
  auto loc = locate(id);
  if (!loc) return std::nullopt;
  const auto& run = leaves_[loc->leaf]->runs[loc->run];
  return SeqElem{&run, static_cast<std::uint32_t>(id.counter - run.id.counter)};
}

std::optional<SeqElem> Seq::shown_at(std::size_t n) const {
  if (n >= shown_) return std::nullopt;
  for (auto& leaf : leaves_) {
    if (n >= leaf->shown) {
      n -= leaf->shown;
      continue;
    }
    for (auto& run : leaf->runs) {
      if (n < run.shown()) return SeqElem{&run, static_cast<std::uint32_t>(n)};
      n -= run.shown();
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> Seq::shown_index_at_bytes(std::size_t bytes) const {
  if (bytes > shown_bytes_) return std::nullopt;
  if (bytes == shown_bytes_) return shown_;
  std::size_t index = 0;
  for (auto& leaf : leaves_) {
    if (bytes >= leaf->bytes) {
      bytes -= leaf->bytes;
      index += leaf->shown;
      continue;
    }
    for (auto& run : leaf->runs) {
      if (run.hidden) continue;
      if (bytes >= run.bytes) {
        bytes -= run.bytes;
        index += run.len;
        continue;
      }
      for (std::size_t k = 0; k < run.text.size(); ++k) {
        if (bytes == 0) return index + k;
        auto n = utf8_len(run.text[k]);
        if (bytes < n) return std::nullopt;
        bytes -= n;
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<Seq::Before> Seq::before(Id id) const {
  auto loc = locate(id);
  if (!loc) return std::nullopt;
  Before out;
  for (std::size_t i = 0; i < loc->leaf; ++i) {
    out.shown += leaves_[i]->shown;
    out.bytes += leaves_[i]->bytes;
    out.all += leaves_[i]->count;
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
    out.bytes += utf8_bytes(run.text.data(), std::min(k, run.text.size()));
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
  if (loc->leaf + 1 < leaves_.size()) return leaves_[loc->leaf + 1]->runs.front().id;
  return std::nullopt;
}

std::vector<IdSpan> Seq::shown_spans(std::size_t from, std::size_t to) const {
  std::vector<IdSpan> out;
  to = std::min(to, shown_);
  if (from >= to) return out;
  std::size_t skip = from, left = to - from;
  for (auto& leaf : leaves_) {
    if (left == 0) break;
    if (skip >= leaf->shown) {
      skip -= leaf->shown;
      continue;
    }
    for (auto& run : leaf->runs) {
      if (left == 0) break;
      if (skip >= run.shown()) {
        skip -= run.shown();
        continue;
      }
      auto take = std::min<std::size_t>(run.len - skip, left);
      Counter a = run.id.counter + static_cast<Counter>(skip);
      Counter b = a + static_cast<Counter>(take);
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

void Seq::for_each_run(const std::function<void(const SeqRun&)>& f) const {
  for (auto& leaf : leaves_)
    for (auto& run : leaf->runs) f(run);
}

}  // namespace crdt
