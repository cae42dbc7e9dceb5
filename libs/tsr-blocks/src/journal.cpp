#include "tsr_blocks/journal.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks::journal {

namespace {
std::atomic<std::uint64_t> sequence_counter{1};
}  // namespace

std::uint64_t next_sequence() { return sequence_counter.fetch_add(1, std::memory_order_relaxed); }

Stamp::Stamp(std::uint8_t flag, std::uint64_t origin, std::uint64_t group)
    : origin(origin), group(group), sequence(next_sequence()), flag(flag) {}

}  // namespace tsr_blocks::journal

namespace tsr_blocks {

journal::Stamp Editor::stamp_for(std::uint64_t origin, std::uint64_t group) const {
  if (context_origin_) return journal::Stamp(context_flag_, *context_origin_, context_group_);
  return journal::Stamp(context_flag_, origin, group);
}

void Editor::set_journal_enabled(bool on) {
  if (on) {
    if (!journal_) journal_.emplace();
  } else {
    journal_.reset();
  }
}

std::vector<journal::Splice> Editor::drain_journal() {
  if (!journal_) return {};
  return std::exchange(*journal_, {});
}

void Editor::set_journal_context(std::uint8_t flag, std::optional<std::uint64_t> origin,
                                 std::uint64_t group) {
  if (!origin) {
    context_flag_ = 0;
    context_origin_.reset();
    context_group_ = 0;
    return;
  }
  context_flag_ = flag;
  context_origin_ = origin;
  context_group_ = group;
}

std::optional<journal::Stamp> Editor::latest_splice_stamp() const {
  if (!journal_ || journal_->empty()) return std::nullopt;
  return journal_->back().stamp;
}

std::optional<std::uint64_t> Editor::last_edit_serial() const {
  if (!history_enabled_) return last_step_;
  return undo_top();
}

std::optional<bool> Editor::step_applied(std::uint64_t step) const {
  if (auto top = undo_top(); top && *top == step) return true;
  for (const Step& s : undo_) {
    if (s.front().serial == step) return true;
  }
  for (const Step& s : redo_) {
    if (s.front().serial == step) return false;
  }
  return std::nullopt;
}

bool Editor::apply_remote(std::vector<Block> blocks) {
  if (blocks.empty()) return false;
  if (leading_separator_ && (blocks.size() == 1 || !blocks.front().is_separator())) return false;
  for (Block& b : blocks) b.validate_metadata();
  std::vector<std::uint64_t> ids;
  std::unordered_set<std::uint64_t> seen;
  for (const Block& b : blocks) {
    ids.push_back(b.id);
    for (const Embed& e : b.embeds) ids.push_back(e.id);
  }
  for (std::uint64_t id : ids) {
    if (id == 0 || !seen.insert(id).second) return false;
  }
  if (blocks == blocks_) return true;

  const auto bookmark = selection::SelectionBookmark::capture(*this);
  for (std::uint64_t id : ids) ids_.reserve_id(id);
  make_history_whole();
  blocks_ = std::move(blocks);
  id_counts_.rebuild(blocks_);
  const auto [cursor, anchor] = bookmark.resolve(*this);
  restore_selection(SelectionState{anchor, cursor, false});
  ++revision_;
  projected_revision_ = revision_;
  last_step_.reset();
  group_step_.reset();
  reset_run();
  return true;
}

}  // namespace tsr_blocks
