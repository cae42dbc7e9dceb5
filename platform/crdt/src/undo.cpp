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
  while (undo_.size() > max_steps_) undo_.pop_front();
  if (undo_.empty()) group_has_step_ = false;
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
  auto& spans = chains_[step.chain].members.back();
  return {spans.front().peer, spans.front().start, spans.back().end};
}

void UndoManager::on_commit(const CommitEvent& e) {
  if (applying_ || paused_ || e.span.start >= e.span.end) return;
  for (auto& p : excluded_)
    if (e.origin.starts_with(p)) return;
  if (grouping_ && group_has_step_ && !undo_.empty()) {
    auto& spans = chains_[undo_.back().chain].members.back();
    if (spans.back().end == e.span.start)
      spans.back().end = e.span.end;
    else
      spans.push_back(e.span);
    return;
  }
  chains_.push_back(Chain{{{e.span}}});
  Step step{chains_.size() - 1, on_push_ ? on_push_(UndoSide::Undo, e.span) : StepMeta{}};
  undo_.push_back(std::move(step));
  redo_.clear();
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
  // The target state: an undo takes the whole chain out, a redo only its
  // last undo; of the other chains, those undone are taken out entirely (so
  // a value their undo restored is not mistaken for a later write) and
  // those in effect stay.
  std::vector<IdSpan> without;
  auto take_out = [&](std::size_t c, std::size_t from) {
    auto& members = chains_[c].members;
    for (std::size_t i = from; i < members.size(); ++i)
      without.insert(without.end(), members[i].begin(), members[i].end());
  };
  auto own = chains_[step.chain].members.size();
  take_out(step.chain, own % 2 ? 0 : own - 1);
  for (auto c : revisited_)
    if (c != step.chain && chains_[c].members.size() % 2 == 0) take_out(c, 0);
  Counter before = s.vv.get(s.peer);
  applying_ = true;
  auto done = doc_->undo_spans(without, remap_);
  applying_ = false;
  if (!done) {
    from.push_back(std::move(step));
    return done;
  }
  Counter after = s.vv.get(s.peer);
  if (!*done || after <= before) return false;
  IdSpan span{s.peer, before, after};
  auto& chain = chains_[step.chain];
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
  revisited_.clear();
  group_has_step_ = false;
}

void UndoManager::clear_redo() { redo_.clear(); }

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
