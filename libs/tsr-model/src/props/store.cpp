// The store's write path, single values, history, journal and remote state.
#include <algorithm>

#include "tsr_model/props.hpp"

namespace tsr_model::props {

namespace journal = tsr_blocks::journal;

namespace {

std::chrono::nanoseconds elapsed(Instant since, Instant now) {
  return now > since ? now - since : std::chrono::nanoseconds::zero();
}

bool within_window(Instant since, Instant now) { return elapsed(since, now) < kCoalesceWindow; }

}  // namespace

Clock steady_clock() {
  return [] { return std::chrono::steady_clock::now(); };
}

Props::Props(Clock clock) : clock_(std::move(clock)) {}

std::optional<PropValue> Props::get(const Target& target, std::string_view key) const {
  auto found = values_.find(target);
  if (found == values_.end()) return std::nullopt;
  auto value = found->second.find(key);
  if (value == found->second.end()) return std::nullopt;
  return value->second;
}

const KeyMap* Props::entries(const Target& target) const {
  auto found = values_.find(target);
  return found == values_.end() ? nullptr : &found->second;
}

std::vector<std::string> Props::keys(const Target& target) const {
  std::vector<std::string> out;
  if (const auto* map = entries(target)) {
    for (const auto& [key, value] : *map) out.push_back(key);
  }
  return out;
}

std::vector<Target> Props::targets() const {
  std::vector<Target> out;
  for (const auto& [target, map] : values_) {
    // A remote state may carry a target without keys; it is not listed.
    if (!map.empty()) out.push_back(target);
  }
  return out;
}

bool Props::has_any(const Target& target, std::string_view prefix) const {
  const auto* map = entries(target);
  if (!map) return false;
  auto it = map->lower_bound(prefix);
  return it != map->end() && std::string_view(it->first).starts_with(prefix);
}

std::vector<std::string> Props::content_keys(const Target& target) const {
  std::vector<std::string> out;
  if (target.is_item() && !is_content(target.collection)) return out;
  const std::string comments = order_key(Collection::Comments);
  for (auto& key : keys(target)) {
    if (!target.is_item() && key == comments) continue;
    out.push_back(std::move(key));
  }
  return out;
}

bool Props::accepts_write(const Target& target, std::string_view key) const {
  switch (write_access_) {
    case WriteAccess::All: return true;
    case WriteAccess::None: return false;
    case WriteAccess::CommentsOnly:
      if (target.kind == Target::Slide || target.kind == Target::Element) return key == "@comments";
      return target.is_item() && target.collection == Collection::Comments;
  }
  return false;
}

void Props::write(const Target& target, std::string_view key, const std::optional<PropValue>& value) {
  if (!accepts_write(target, key)) return;
  if (journal_) {
    auto current = get(target, key);
    if (!same_value(current, value)) {
      journal::Stamp stamp = context_origin_  ? journal::Stamp(context_flag_, *context_origin_, context_group_)
                             : open_group_ ? journal::Stamp(context_flag_, journal::kOriginProperty, *open_group_)
                                           : journal::Stamp(context_flag_, journal::kNoOrigin, 0);
      journal_->push_back(PropEntry{stamp, target, std::string(key), std::move(current), value});
    }
  }
  if (value) {
    auto& map = values_[target];
    auto found = map.find(key);
    if (found != map.end()) {
      found->second = *value;
    } else {
      map.emplace(std::string(key), *value);
    }
  } else if (auto found = values_.find(target); found != values_.end()) {
    found->second.erase(std::string(key));
    if (found->second.empty()) values_.erase(found);
  }
  ++revision_;
}

bool Props::set(const Target& target, std::string_view key, std::optional<PropValue> value) {
  if (!accepts_write(target, key)) return false;
  auto current = get(target, key);
  if (same_value(current, value)) return false;
  if (value && value->is_non_finite()) return false;
  const Instant at = now();

  if (history_enabled_ || open_group_) {
    write(target, key, value);
    if (open_group_) {
      const std::uint64_t g = *open_group_;
      bool folded = false;
      for (std::size_t i = undo_.size(); i-- > 0 && undo_[i].group == g;) {
        if (undo_[i].target == target && undo_[i].key == key) {
          undo_[i].after = value;
          undo_[i].at = at;
          folded = true;
          break;
        }
      }
      if (!folded) undo_.push_back(Change{target, std::string(key), std::move(current), value, at, g});
    } else if (!undo_.empty() && undo_.back().group == 0 && undo_.back().target == target &&
               undo_.back().key == key && within_window(undo_.back().at, at)) {
      undo_.back().after = value;
      undo_.back().at = at;
    } else {
      undo_.push_back(Change{target, std::string(key), std::move(current), value, at, 0});
    }
    redo_.clear();
    return true;
  }

  // History off and no group: only the journal records the write.
  if (context_origin_) {
    run_.reset();
    write(target, key, value);
    return true;
  }
  std::uint64_t group = 0;
  if (run_ && run_->target == target && run_->key == key && run_->revision == revision_ &&
      within_window(run_->at, at)) {
    group = run_->group;
  } else {
    group = ++last_group_;
  }
  const std::uint64_t saved_group = context_group_;
  context_origin_ = journal::kOriginProperty;
  context_group_ = group;
  write(target, key, value);
  context_origin_.reset();
  context_group_ = saved_group;
  run_ = PropertyRun{target, std::string(key), at, group, revision_};
  return true;
}

bool Props::set_untracked(const Target& target, std::string_view key, std::optional<PropValue> value) {
  if (!accepts_write(target, key)) return false;
  if (same_value(get(target, key), value)) return false;
  if (value && value->is_non_finite()) return false;
  write(target, key, value);
  return true;
}

// History.

std::uint64_t Props::begin_group() {
  if (open_group_) return *open_group_;
  open_group_ = ++last_group_;
  return *open_group_;
}

void Props::end_group() {
  open_group_.reset();
  if (history_enabled_ || undo_.empty()) return;
  const std::string& key = undo_.front().key;
  const bool one_key = std::all_of(undo_.begin(), undo_.end(), [&](const Change& c) { return c.key == key; });
  if (one_key) {
    run_ = PropertyRun{std::nullopt, key, undo_.back().at, undo_.front().group, revision_};
  } else {
    run_.reset();
  }
  undo_.clear();
}

void Props::cancel_group() {
  if (history_enabled_) {
    if (!open_group_) return;
    const std::uint64_t g = *open_group_;
    open_group_.reset();
    while (!undo_.empty() && undo_.back().group == g) {
      Change c = std::move(undo_.back());
      undo_.pop_back();
      write(c.target, c.key, c.before);
    }
    return;
  }
  run_.reset();
  std::vector<Change> buffered = std::move(undo_);
  undo_.clear();
  for (std::size_t i = buffered.size(); i-- > 0;) {
    const Change& c = buffered[i];
    // A value changed since (by a remote edit) is left alone.
    if (same_value(get(c.target, c.key), c.after)) write(c.target, c.key, c.before);
  }
  open_group_.reset();
}

std::uint64_t Props::begin_coalesced_group(std::string_view key) {
  if (open_group_) return *open_group_;
  const Instant at = now();
  if (!history_enabled_) {
    if (run_ && !run_->target && run_->key == key && run_->revision == revision_ && within_window(run_->at, at)) {
      open_group_ = run_->group;
      return *open_group_;
    }
  } else if (redo_.empty() && !undo_.empty() && undo_.back().group != 0) {
    const std::uint64_t g = undo_.back().group;
    bool same_key = true, recent = false;
    for (std::size_t i = undo_.size(); i-- > 0 && undo_[i].group == g;) {
      same_key = same_key && undo_[i].key == key;
      recent = recent || within_window(undo_[i].at, at);
    }
    if (same_key && recent) {
      open_group_ = g;
      return g;
    }
  }
  return begin_group();
}

void Props::break_coalescing() {
  run_.reset();
  if (!undo_.empty()) undo_.back().at = std::min(undo_.back().at, now() - kCoalesceWindow);
}

// Moves the newest step (one change, or the run of changes of one group)
// from one history list to the other, writing each change's `before` (undo)
// or `after` (redo). Returns the target of the first change moved.
Target Props::move_step(std::vector<Change>& from, std::vector<Change>& to, bool write_after) {
  const Target target = from.back().target;
  const std::uint64_t g = from.back().group;
  do {
    Change c = std::move(from.back());
    from.pop_back();
    write(c.target, c.key, write_after ? c.after : c.before);
    to.push_back(std::move(c));
  } while (g != 0 && !from.empty() && from.back().group == g);
  return target;
}

std::optional<Target> Props::undo() {
  if (!history_enabled_) return std::nullopt;
  open_group_.reset();
  if (undo_.empty()) return std::nullopt;
  return move_step(undo_, redo_, false);
}

std::optional<Target> Props::redo() {
  if (!history_enabled_ || redo_.empty()) return std::nullopt;
  open_group_.reset();
  return move_step(redo_, undo_, true);
}

std::optional<std::uint64_t> Props::last_undo_group() const {
  if (undo_.empty() || undo_.back().group == 0) return std::nullopt;
  return undo_.back().group;
}

std::optional<std::uint64_t> Props::last_redo_group() const {
  if (redo_.empty() || redo_.back().group == 0) return std::nullopt;
  return redo_.back().group;
}

std::pair<std::size_t, std::size_t> Props::history_len() const {
  if (!history_enabled_) return {0, 0};
  return {undo_.size(), redo_.size()};
}

void Props::set_history_enabled(bool on) {
  if (on == history_enabled_) return;
  end_group();
  undo_.clear();
  redo_.clear();
  run_.reset();
  history_enabled_ = on;
}

Props Props::scratch() const {
  Props copy(clock_);
  copy.values_ = values_;
  copy.revision_ = revision_;
  copy.lane_ = lane_;
  copy.group_watermark_ = group_watermark_;
  copy.item_watermark_ = item_watermark_;
  return copy;
}

namespace {

struct Difference {
  Target target;
  std::string key;
  std::optional<PropValue> mine;
  std::optional<PropValue> theirs;
};

// Every (target, key) whose value differs between the two tables, sorted by
// target and key.
std::vector<Difference> differences(const std::unordered_map<Target, KeyMap>& mine,
                                    const std::unordered_map<Target, KeyMap>& theirs) {
  std::vector<Difference> out;
  for (const auto& [target, map] : mine) {
    auto other = theirs.find(target);
    for (const auto& [key, value] : map) {
      std::optional<PropValue> there;
      if (other != theirs.end()) {
        if (auto v = other->second.find(key); v != other->second.end()) there = v->second;
      }
      if (!same_value(value, there)) out.push_back({target, key, value, std::move(there)});
    }
  }
  for (const auto& [target, map] : theirs) {
    auto here = mine.find(target);
    for (const auto& [key, value] : map) {
      if (here != mine.end() && here->second.contains(key)) continue;
      out.push_back({target, key, std::nullopt, value});
    }
  }
  std::sort(out.begin(), out.end(), [](const Difference& a, const Difference& b) {
    return std::tie(a.target, a.key) < std::tie(b.target, b.key);
  });
  return out;
}

}  // namespace

std::optional<std::uint64_t> Props::commit_scratch(const Props& scratch) {
  group_watermark_ = std::max(group_watermark_, scratch.group_watermark_);
  item_watermark_ = std::max(item_watermark_, scratch.item_watermark_);
  auto diffs = differences(values_, scratch.values_);
  if (diffs.empty()) return std::nullopt;
  return grouped([&](Props& store) {
    for (const auto& d : diffs) {
      if (!d.theirs) store.set(d.target, d.key, std::nullopt);
    }
    for (const auto& d : diffs) {
      if (d.theirs) store.set(d.target, d.key, d.theirs);
    }
  });
}

void Props::restore_snapshot(Props snapshot) {
  if (write_access_ != WriteAccess::All) return;
  if (journal_) {
    auto diffs = differences(values_, snapshot.values_);
    const std::uint64_t sequence = journal::next_sequence();
    for (auto& d : diffs) {
      journal_->push_back(PropEntry{journal::Stamp(context_flag_, journal::kOriginCommand, sequence), d.target,
                                    d.key, std::move(d.mine), std::move(d.theirs)});
    }
    snapshot.journal_ = std::move(journal_);
  }
  snapshot.group_watermark_ = std::max(snapshot.group_watermark_, group_watermark_);
  snapshot.item_watermark_ = std::max(snapshot.item_watermark_, item_watermark_);
  snapshot.write_access_ = write_access_;
  *this = std::move(snapshot);
}

// Journal and remote state.

void Props::set_journal_enabled(bool on) {
  if (!on) {
    journal_.reset();
  } else if (!journal_) {
    journal_.emplace();
  }
}

std::vector<PropEntry> Props::drain_journal() {
  if (!journal_) return {};
  return std::exchange(*journal_, {});
}

JournalContext Props::journal_context() const { return {context_flag_, context_origin_, context_group_}; }

void Props::set_journal_context(std::uint8_t flag, std::optional<std::uint64_t> origin, std::uint64_t group) {
  context_flag_ = flag;
  context_origin_ = origin;
  context_group_ = group;
}

void Props::link_journal_group(std::uint64_t group_id, std::uint64_t origin, std::uint64_t group) {
  if (!journal_) return;
  for (std::size_t i = journal_->size(); i-- > 0;) {
    auto& stamp = (*journal_)[i].stamp;
    if (stamp.origin != journal::kOriginProperty || stamp.group != group_id) break;
    stamp.origin = origin;
    stamp.group = group;
  }
}

void Props::apply_remote(const State& state) {
  std::unordered_map<Target, KeyMap> table(state.begin(), state.end());
  if (table == values_) return;
  if (!history_enabled_) {
    for (auto& change : undo_) {
      std::optional<PropValue> remote;
      if (auto t = table.find(change.target); t != table.end()) {
        if (auto v = t->second.find(change.key); v != t->second.end()) remote = v->second;
      }
      if (!same_value(get(change.target, change.key), remote)) {
        change.before = remote;
        change.after = remote;
      }
    }
  }
  values_ = std::move(table);
  ++revision_;
}

}  // namespace tsr_model::props
