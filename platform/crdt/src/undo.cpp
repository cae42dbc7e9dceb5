#include "crdt/undo.hpp"

#include "state.hpp"

namespace crdt {

UndoManager::UndoManager(Doc& doc) : doc_(&doc) {
  subscription_ = doc.subscribe_local_commits([this](const CommitEvent& e) { on_commit(e); });
}

UndoManager::~UndoManager() { doc_->unsubscribe_local_commits(subscription_); }

void UndoManager::set_max_undo_steps(std::size_t steps) {
  max_steps_ = steps;
  trim();
}

void UndoManager::trim() {
  while (undo_.size() > max_steps_) {
    release(undo_.front());
    undo_.pop_front();
  }
  if (undo_.empty()) group_has_step_ = false;
}

void UndoManager::release(const Step& step) {
  auto it = chains_.find(step.chain);
  if (it == chains_.end()) return;
  if (it->second.steps > 0) --it->second.steps;
  if (it->second.steps == 0 && it->second.members.size() < 2) chains_.erase(it);
}

void UndoManager::clear_steps(std::deque<Step>& steps) {
  for (auto& step : steps) release(step);
  steps.clear();
}

void UndoManager::add_exclude_origin_prefix(std::string prefix) {
  excluded_.push_back(std::move(prefix));
}

void UndoManager::group_start() {
  grouping_ = true;
  group_has_step_ = false;
}

void UndoManager::group_end() {
  grouping_ = false;
  group_has_step_ = false;
}

IdSpan UndoManager::hull(const Step& step) const {
  auto& spans = chains_.at(step.chain).members.back();
  return {spans.front().peer, spans.front().start, spans.back().end};
}

void UndoManager::on_commit(const CommitEvent& e) {
  if (applying_ || paused_ || e.span.start >= e.span.end) return;
  for (auto& p : excluded_)
    if (e.origin.starts_with(p)) return;
  if (grouping_ && group_has_step_ && !undo_.empty()) {
    auto& spans = chains_.at(undo_.back().chain).members.back();
    if (spans.back().end == e.span.start)
      spans.back().end = e.span.end;
    else
      spans.push_back(e.span);
    return;
  }
  const auto number = next_chain_++;
  chains_[number] = Chain{{{e.span}}, 1};
  Step step{number, on_push_ ? on_push_(UndoSide::Undo, e.span) : StepMeta{}};
  undo_.push_back(std::move(step));
  clear_steps(redo_);
  group_has_step_ = grouping_;
  trim();
}

Result<bool> UndoManager::apply(bool redo) {
  group_end();
  // Edits still open become a step of their own first; the options the
  // caller set are for the inverse.
  auto& s = doc_->state();
  auto options = std::move(s.next_commit);
  s.next_commit.reset();
  doc_->commit();
  s.next_commit = std::move(options);
  auto& from = redo ? redo_ : undo_;
  if (from.empty()) return false;
  Step step = std::move(from.back());
  from.pop_back();
  if (on_pop_) on_pop_(redo ? UndoSide::Redo : UndoSide::Undo, hull(step), step.meta);
  // The target state: the chain's last member taken out. A member and the
  // inverse after it cancel out where both wrote a value, so those writes
  // are left out too (sequence edits compose by identity and stay): a value
  // an undo or redo restored is then not mistaken for a later write. A chain
  // in effect keeps its first member, the step's own writes in their order.
  std::vector<StepPair> pairs;
  auto pairs_of = [&](const Chain& chain, std::size_t count) {
    for (std::size_t i = count % 2; i + 1 < count; i += 2)
      pairs.push_back({chain.members[i], chain.members[i + 1]});
  };
  auto& own = chains_.at(step.chain);
  auto last = own.members.back();
  pairs_of(own, own.members.size() - 1);
  for (auto c : revisited_)
    if (c != step.chain) pairs_of(chains_.at(c), chains_.at(c).members.size());
  // Each revisited step with its inverses: their marks that only carried
  // older marks onto restored characters stay out of the replay.
  std::vector<StepPair> carried;
  auto carried_of = [&](const Chain& chain, std::size_t count) {
    if (count < 2) return;
    StepPair p{chain.members[0], {}};
    for (std::size_t i = 1; i < count; ++i)
      p.inverse.insert(p.inverse.end(), chain.members[i].begin(), chain.members[i].end());
    carried.push_back(std::move(p));
  };
  carried_of(own, own.members.size() - 1);
  for (auto c : revisited_)
    if (c != step.chain) carried_of(chains_.at(c), chains_.at(c).members.size());
  auto cancelled = cancelled_writes(*doc_, pairs, &remap_, carried);
  Counter before = s.vv.get(s.peer);
  applying_ = true;
  auto done = undo_spans_among(*doc_, last, cancelled, remap_);
  applying_ = false;
  if (!done) {
    from.push_back(std::move(step));
    return done;
  }
  Counter after = s.vv.get(s.peer);
  if (!*done || after <= before) {
    release(step);
    return false;
  }
  IdSpan span{s.peer, before, after};
  auto& chain = chains_.at(step.chain);
  chain.members.push_back({span});
  if (chain.members.size() == 2) revisited_.push_back(step.chain);
  auto side = redo ? UndoSide::Undo : UndoSide::Redo;
  Step inverse{step.chain, on_push_ ? on_push_(side, span) : StepMeta{}};
  if (redo) {
    undo_.push_back(std::move(inverse));
    trim();
  } else {
    redo_.push_back(std::move(inverse));
  }
  return true;
}

Result<bool> UndoManager::undo() { return apply(false); }
Result<bool> UndoManager::redo() { return apply(true); }

void UndoManager::clear() {
  undo_.clear();
  redo_.clear();
  chains_.clear();
  next_chain_ = 0;
  revisited_.clear();
  group_has_step_ = false;
}

void UndoManager::clear_redo() { clear_steps(redo_); }

void UndoManager::take_steps(UndoManager& other) {
  if (&other == this) return;
  clear();
  // Every span carries its peer, so the chains read the same in any
  // document that holds the operations.
  chains_ = std::move(other.chains_);
  next_chain_ = other.next_chain_;
  revisited_ = std::move(other.revisited_);
  undo_ = std::move(other.undo_);
  redo_ = std::move(other.redo_);
  remap_ = std::move(other.remap_);
  other.clear();
  other.remap_ = {};
  group_end();
  trim();
}

std::optional<IdSpan> UndoManager::top_undo_span() const {
  if (undo_.empty()) return std::nullopt;
  return hull(undo_.back());
}

std::optional<IdSpan> UndoManager::top_redo_span() const {
  if (redo_.empty()) return std::nullopt;
  return hull(redo_.back());
}

std::optional<StepMeta> UndoManager::top_undo_meta() const {
  if (undo_.empty()) return std::nullopt;
  return undo_.back().meta;
}

std::optional<StepMeta> UndoManager::top_redo_meta() const {
  if (redo_.empty()) return std::nullopt;
  return redo_.back().meta;
}

}  // namespace crdt
