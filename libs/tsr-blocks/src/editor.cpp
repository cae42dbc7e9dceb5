#include "tsr_blocks/editor.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "text.hpp"
#include "tsr_blocks/list_keys.hpp"
#include "tsr_blocks/structure.hpp"

namespace tsr_blocks {

namespace {

std::size_t add_sat(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

bool same_blocks(std::span<const Block> a, std::span<const Block> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A small set of ids: a few probes are faster scanned than hashed.
class IdSet {
 public:
  bool contains(std::uint64_t id) const {
    if (!large_.empty()) return large_.contains(id);
    return std::find(small_.begin(), small_.end(), id) != small_.end();
  }
  void insert(std::uint64_t id) {
    if (!large_.empty()) {
      large_.insert(id);
      return;
    }
    small_.push_back(id);
    if (small_.size() > 16) {
      large_.insert(small_.begin(), small_.end());
      small_.clear();
    }
  }

 private:
  std::vector<std::uint64_t> small_;
  std::unordered_set<std::uint64_t> large_;
};

// Ids of blocks outside [start, end) and of their embeds, plus those added.
// An id lies outside when the document holds it more often than the range
// does, so only the range is looked at; a range of many ids is counted once.
template <typename Counts>
class OutsideIds {
 public:
  OutsideIds(std::span<const Block> range, const Counts& document)
      : range_(range), document_(document) {
    std::size_t ids = 0;
    for (const Block& b : range) ids += 1 + b.embeds.size();
    if (ids <= 16) return;
    counted_ = true;
    for (const Block& b : range) {
      ++in_range_[b.id];
      for (const Embed& e : b.embeds) ++in_range_[e.id];
    }
  }
  bool contains(std::uint64_t id) const {
    if (added_.contains(id)) return true;
    const std::size_t total = document_.count(id);
    if (total == 0) return false;
    return total > in_range(id);
  }
  void add(std::uint64_t id) { added_.insert(id); }

 private:
  std::size_t in_range(std::uint64_t id) const {
    if (counted_) {
      const auto it = in_range_.find(id);
      return it == in_range_.end() ? 0 : it->second;
    }
    std::size_t n = 0;
    for (const Block& b : range_) {
      n += b.id == id;
      for (const Embed& e : b.embeds) n += e.id == id;
    }
    return n;
  }

  std::span<const Block> range_;
  const Counts& document_;
  bool counted_ = false;
  std::unordered_map<std::uint64_t, std::size_t> in_range_;
  IdSet added_;
};

}  // namespace

Editor::Editor() : Editor(create({})) {}

void Editor::IdCounts::add(const Block& block) {
  ++counts_[block.id];
  for (const Embed& e : block.embeds) ++counts_[e.id];
}

void Editor::IdCounts::remove(const Block& block) {
  auto drop = [this](std::uint64_t id) {
    const auto it = counts_.find(id);
    if (it == counts_.end()) return;
    if (--it->second == 0) counts_.erase(it);
  };
  drop(block.id);
  for (const Embed& e : block.embeds) drop(e.id);
}

void Editor::IdCounts::rebuild(std::span<const Block> blocks) {
  counts_.clear();
  counts_.reserve(blocks.size());
  for (const Block& b : blocks) add(b);
}

std::size_t Editor::IdCounts::count(std::uint64_t id) const {
  const auto it = counts_.find(id);
  return it == counts_.end() ? 0 : it->second;
}

Editor Editor::fragment(std::vector<Block> blocks) {
  Editor editor{Empty{}};
  if (blocks.empty()) blocks.emplace_back(editor.allocate_id(), BlockKind::Paragraph, "");
  editor.prepare_blocks(0, 0, blocks);
  editor.blocks_ = std::move(blocks);
  editor.id_counts_.rebuild(editor.blocks_);
  return editor;
}

Editor Editor::create(std::vector<Block> blocks) {
  Editor editor = fragment(std::move(blocks));
  editor.ensure_leading_separator();
  return editor;
}

std::uint64_t Editor::ensure_leading_separator() {
  if (!leading_separator_) {
    // Recorded edits move down with the blocks they edit, so undo never
    // swaps the new separator away.
    auto shift = [](Step& step) {
      for (Transaction& t : step) {
        t.start = add_sat(t.start, 1);
        for (SelectionState* s : {&t.before, &t.after}) {
          s->cursor.block = add_sat(s->cursor.block, 1);
          if (s->anchor) s->anchor->block = add_sat(s->anchor->block, 1);
        }
      }
    };
    for (Step& step : undo_) shift(step);
    for (Step& step : redo_) shift(step);
    if (open_group_) shift(*open_group_);
    blocks_.insert(blocks_.begin(), Block(allocate_id(), BlockKind::Paragraph, "---"));
    id_counts_.add(blocks_.front());
    leading_separator_ = true;
    cursor_.block = add_sat(cursor_.block, 1);
    if (anchor_) anchor_->block = add_sat(anchor_->block, 1);
  }
  return blocks_.front().id;
}

std::pair<std::size_t, std::size_t> Editor::subtree_range(std::size_t index) const {
  return tsr_blocks::subtree_range(blocks_, index);
}

void Editor::prepare_blocks(std::size_t start, std::size_t end, std::vector<Block>& blocks) {
  end = std::min(end, blocks_.size());
  start = std::min(start, end);
  // Every id the document holds is recorded as used already, which spares
  // a keystroke the search of the whole used set.
  auto note = [this](std::uint64_t id) {
    if (id == 0) return;
    if (id_counts_.count(id) > 0) {
      ids_.raise_past(id);
    } else {
      ids_.note_id(id);
    }
  };
  for (const Block& b : blocks) {
    note(b.id);
    for (const Embed& e : b.embeds) note(e.id);
  }
  OutsideIds taken(std::span<const Block>(blocks_.data() + start, end - start), id_counts_);
  for (Block& b : blocks) {
    b.validate_metadata();
    if (b.id == 0 || taken.contains(b.id)) b.id = allocate_id();
    taken.add(b.id);
    for (Embed& e : b.embeds) {
      if (e.id == 0 || taken.contains(e.id)) e.id = allocate_id();
      taken.add(e.id);
    }
  }
}

void Editor::splice(std::size_t start, std::size_t end, std::vector<Block> blocks,
                    SelectionState after) {
  if (read_only_) return;
  for (Block& b : blocks) b.normalize_spans();
  std::vector<stable_keys::IdPair> pairs;

  if (leading_separator_) {
    // The document keeps its leading separator.
    if (start == 0) {
      const Block* first = !blocks.empty()        ? &blocks.front()
                           : end < blocks_.size() ? &blocks_[end]
                                                  : nullptr;
      if (!first || !first->is_separator()) {
        if (start == end) {
          start = end = 1;
        } else {
          const std::uint64_t first_id = blocks_.front().id;
          for (Block& b : blocks) {
            if (b.id == first_id) {
              b.id = allocate_id();
              break;
            }
          }
          blocks.insert(blocks.begin(), blocks_.front());
        }
        after.cursor.block = add_sat(after.cursor.block, 1);
        if (after.anchor) after.anchor->block = add_sat(after.anchor->block, 1);
      }
    }
    // At least one editable block.
    if (blocks_.size() - (end - start) + blocks.size() == 1) {
      if (end < blocks_.size()) {
        blocks.push_back(blocks_[end]);
        ++end;
      }
      blocks.emplace_back(allocate_id(), BlockKind::Paragraph, "");
    }
    // A slide keeps its separator, and with it its identity, with its old
    // content; a separator inserted above that content starts a new slide.
    if (start > 0 && blocks_[start - 1].is_separator()) {
      const bool range_has_separator =
          std::any_of(blocks_.begin() + static_cast<std::ptrdiff_t>(start),
                      blocks_.begin() + static_cast<std::ptrdiff_t>(end),
                      [](const Block& b) { return b.is_separator(); });
      std::optional<std::size_t> last_separator;
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].is_separator()) last_separator = i;
      }
      if (!range_has_separator && last_separator) {
        const std::size_t k = *last_separator;
        bool carries_old_id = false;
        for (std::size_t i = k + 1; i < blocks.size() && !carries_old_id; ++i) {
          for (std::size_t j = start; j < end; ++j) {
            if (blocks[i].id == blocks_[j].id) {
              carries_old_id = true;
              break;
            }
          }
        }
        if ((end < blocks_.size() && !blocks_[end].is_separator()) || carries_old_id) {
          --start;
          Block former = std::move(blocks[k]);
          blocks[k] = blocks_[start];
          blocks.insert(blocks.begin(), std::move(former));
        }
      }
    }
    // Lists keep the ids of their heads.
    bool same_roles = blocks.size() == end - start;
    for (std::size_t i = 0; same_roles && i < blocks.size(); ++i) {
      same_roles = blocks[i].id == blocks_[start + i].id &&
                   blocks[i].kind.is_list() == blocks_[start + i].kind.is_list();
    }
    if (!same_roles) {
      std::size_t s = start;
      while (s > 0 && blocks_[s - 1].kind.is_list()) --s;
      std::size_t v = end;
      while (v < blocks_.size() && blocks_[v].kind.is_list()) ++v;
      const std::span<const Block> old_range(blocks_.data() + s, v - s);
      if (std::any_of(old_range.begin(), old_range.end(),
                      [](const Block& b) { return b.kind.is_list(); })) {
        std::vector<Block> widened(blocks_.begin() + static_cast<std::ptrdiff_t>(s),
                                   blocks_.begin() + static_cast<std::ptrdiff_t>(start));
        std::move(blocks.begin(), blocks.end(), std::back_inserter(widened));
        widened.insert(widened.end(), blocks_.begin() + static_cast<std::ptrdiff_t>(end),
                       blocks_.begin() + static_cast<std::ptrdiff_t>(v));
        pairs = stable_keys::preserve_list_heads(old_range, widened);
        std::unordered_set<std::uint64_t> renamed;
        for (const auto& p : pairs) renamed.insert(p.second);
        const std::size_t limit = std::min(old_range.size(), widened.size());
        std::size_t lead = 0;
        while (lead < limit && old_range[lead] == widened[lead] &&
               !renamed.contains(widened[lead].id)) {
          ++lead;
        }
        std::size_t trail = 0;
        while (trail < limit - lead &&
               old_range[old_range.size() - 1 - trail] == widened[widened.size() - 1 - trail] &&
               !renamed.contains(widened[widened.size() - 1 - trail].id)) {
          ++trail;
        }
        blocks.assign(std::make_move_iterator(widened.begin() + static_cast<std::ptrdiff_t>(lead)),
                      std::make_move_iterator(widened.end() - static_cast<std::ptrdiff_t>(trail)));
        start = s + lead;
        end = v - trail;
      }
    }
  }

  const RunKind kind = run_kind_;
  run_kind_ = RunKind::None;

  if (pairs.empty() &&
      same_blocks(blocks, std::span<const Block>(blocks_.data() + start, end - start))) {
    restore_selection(after);
    return;
  }

  // Typing and deleting runs merge into the previous step.
  const bool eligible = !open_group_ && kind != RunKind::None && end - start == 1 &&
                        blocks.size() == 1 && blocks.front().id == blocks_[start].id;
  bool merges = false;
  std::optional<std::string> typed;
  if (eligible) {
    const Block& edited = blocks.front();
    if (kind == RunKind::Typing && !anchor_) {
      const Position c = clamp_position(cursor_.block, cursor_.offset);
      if (c.block == start && after.cursor.block == start && after.cursor.offset >= c.offset &&
          edited.is_char_boundary(c.offset) && edited.is_char_boundary(after.cursor.offset)) {
        typed = edited.text.substr(c.offset, after.cursor.offset - c.offset);
      }
    }
    merges = run_.cls != 2 && run_.block == edited.id && run_.kind == kind &&
             run_.revision == revision_ && run_.selection_serial == selection_serial_ &&
             run_.cursor == cursor_ && !anchor_;
    // After white space, a new word starts a new step.
    if (merges && typed && run_.cls == 1 && !typed->empty() &&
        !text::starts_with_white_space(*typed)) {
      merges = false;
    }
  }
  const std::uint64_t edited_id = eligible ? blocks.front().id : 0;

  const std::uint64_t serial = next_serial_++;
  const std::uint64_t step =
      group_step_ ? *group_step_ : (merges && last_step_ ? *last_step_ : serial);
  Transaction t;
  t.before = selection_state();
  t.after = after;
  for (Block& b : blocks) t.blocks.push_back(StoredBlock{std::move(b)});
  t.role_pairs = std::move(pairs);
  t.start = start;
  t.count = end - start;
  t.serial = serial;
  t.swap(*this, Direction::Forward, journal::kOriginHistory, step);
  last_step_ = step;

  if (!open_group_) {
    if (history_enabled_) {
      if (merges && !undo_.empty()) {
        undo_.back().push_back(std::move(t));
      } else {
        undo_.push_back(Step{});
        undo_.back().push_back(std::move(t));
      }
      redo_.clear();
    }
  } else {
    group_step_ = step;
    if (history_enabled_) {
      open_group_->push_back(std::move(t));
      redo_.clear();
    }
  }

  if (open_group_ || !eligible) {
    reset_run();
  } else {
    run_.cursor = cursor_;
    run_.revision = revision_;
    run_.selection_serial = selection_serial_;
    run_.block = edited_id;
    run_.kind = kind;
    run_.cls = typed && text::ends_with_white_space(*typed) ? 1 : 0;
  }
}

void Editor::replace_blocks(std::size_t start, std::size_t end, std::vector<Block> blocks) {
  start = std::min(start, blocks_.size());
  end = std::min(std::max(end, start), blocks_.size());
  if (end == blocks_.size() && start == 0 && blocks.empty()) {
    blocks.emplace_back(0, BlockKind::Paragraph, "");
  }
  if (start == end && blocks.empty()) return;
  prepare_blocks(start, end, blocks);
  const std::size_t resulting = blocks_.size() - (end - start) + blocks.size();
  const std::size_t caret_block = std::min(start, resulting == 0 ? 0 : resulting - 1);
  splice(start, end, std::move(blocks), SelectionState{std::nullopt, {caret_block, 0}, false});
}

void Editor::replace_block(std::size_t index, Block block, std::size_t caret_offset) {
  if (index < first_editable_block() || index >= blocks_.size()) return;
  std::vector<Block> one;
  one.push_back(std::move(block));
  prepare_blocks(index, index + 1, one);
  splice(index, index + 1, std::move(one),
         SelectionState{std::nullopt, {index, caret_offset}, false});
}

void Editor::replace_block(std::size_t index, Block block,
                           std::optional<std::size_t> caret_offset) {
  if (caret_offset) return replace_block(index, std::move(block), *caret_offset);
  if (index < first_editable_block() || index >= blocks_.size()) return;
  std::vector<Block> one;
  one.push_back(std::move(block));
  prepare_blocks(index, index + 1, one);
  splice(index, index + 1, std::move(one), selection_state());
}

void Editor::with_run(RunKind kind, Position from, Position to) {
  run_kind_ = kind;
  replace_range(from, to, "");
  run_kind_ = RunKind::None;
}

bool Editor::undo() {
  if (read_only_) return false;
  group_step_.reset();
  end_undo_group();
  if (undo_.empty()) return false;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  const std::uint64_t id = step.front().serial;
  for (auto it = step.rbegin(); it != step.rend(); ++it) {
    it->swap(*this, Direction::Backward, journal::kOriginHistory, id);
  }
  redo_.push_back(std::move(step));
  reset_run();
  reveal_position(cursor_.block, cursor_.offset);
  if (anchor_) reveal_position(anchor_->block, anchor_->offset);
  return true;
}

bool Editor::drop_last_step() {
  if (!undo()) return false;
  redo_.pop_back();
  return true;
}

bool Editor::redo() {
  if (read_only_) return false;
  group_step_.reset();
  end_undo_group();
  if (redo_.empty()) return false;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  const std::uint64_t id = step.front().serial;
  for (Transaction& t : step) t.swap(*this, Direction::Forward, journal::kOriginHistory, id);
  undo_.push_back(std::move(step));
  reset_run();
  reveal_position(cursor_.block, cursor_.offset);
  if (anchor_) reveal_position(anchor_->block, anchor_->offset);
  return true;
}

std::optional<std::uint64_t> Editor::undo_top() const {
  if (open_group_ && !open_group_->empty()) return open_group_->front().serial;
  if (!undo_.empty()) return undo_.back().front().serial;
  return std::nullopt;
}

std::optional<std::uint64_t> Editor::redo_top() const {
  if (!redo_.empty()) return redo_.back().front().serial;
  return std::nullopt;
}

void Editor::begin_undo_group() {
  reset_run();
  if (!open_group_) open_group_.emplace();
}

void Editor::end_undo_group() {
  group_step_.reset();
  if (!open_group_) return;
  if (!open_group_->empty()) {
    undo_.push_back(std::move(*open_group_));
    reset_run();
  }
  open_group_.reset();
}

void Editor::set_history_enabled(bool on) {
  if (on == history_enabled_) return;
  group_step_.reset();
  end_undo_group();
  reset_run();
  undo_.clear();
  redo_.clear();
  last_step_.reset();
  history_enabled_ = on;
}

void Editor::set_read_only(bool on) {
  read_only_ = on;
  if (on) reset_run();
}

Editor Editor::scratch() const {
  Editor copy{Empty{}};
  copy.blocks_ = blocks_;
  copy.id_counts_ = id_counts_;
  copy.cursor_ = cursor_;
  copy.anchor_ = anchor_;
  copy.style_mark_ = style_mark_;
  copy.revision_ = revision_;
  copy.selection_serial_ = selection_serial_;
  copy.ids_ = ids_;
  copy.next_serial_ = next_serial_;
  copy.leading_separator_ = leading_separator_;
  return copy;
}

std::optional<std::uint64_t> Editor::commit_scratch(const Editor& scratch) {
  const auto& mine = blocks_;
  const auto& theirs = scratch.blocks_;
  const std::size_t limit = std::min(mine.size(), theirs.size());
  std::size_t lead = 0;
  while (lead < limit && mine[lead] == theirs[lead]) ++lead;
  if (lead == mine.size() && lead == theirs.size()) return std::nullopt;
  std::size_t trail = 0;
  while (trail < limit - lead &&
         mine[mine.size() - 1 - trail] == theirs[theirs.size() - 1 - trail]) {
    ++trail;
  }
  const auto [cursor, anchor] = selection::SelectionBookmark::capture(*this).resolve(scratch);
  std::vector<Block> changed(theirs.begin() + static_cast<std::ptrdiff_t>(lead),
                             theirs.end() - static_cast<std::ptrdiff_t>(trail));
  const std::size_t end = mine.size() - trail;
  prepare_blocks(lead, end, changed);
  reset_run();
  if (!open_group_) open_group_.emplace();
  splice(lead, end, std::move(changed), SelectionState{anchor, cursor, false});
  end_undo_group();
  return last_edit_serial();
}

std::size_t Editor::history_bytes() const {
  std::size_t bytes = 0;
  auto add_step = [&](const Step& step) {
    bytes += step.capacity() * sizeof(Transaction);
    for (const Transaction& t : step) bytes += t.heap_bytes();
  };
  for (const Step& s : undo_) add_step(s);
  for (const Step& s : redo_) add_step(s);
  if (open_group_) add_step(*open_group_);
  return bytes + (undo_.capacity() + redo_.capacity()) * sizeof(Step);
}

void Editor::make_history_whole() {
  auto any_shared = [](const Step& step) {
    return std::any_of(step.begin(), step.end(), [](const Transaction& t) {
      return std::any_of(t.blocks.begin(), t.blocks.end(),
                         [](const StoredBlock& b) { return b.shared; });
    });
  };
  if (std::none_of(undo_.begin(), undo_.end(), any_shared) &&
      std::none_of(redo_.begin(), redo_.end(), any_shared) &&
      !(open_group_ && any_shared(*open_group_))) {
    return;
  }
  std::vector<Block> document = blocks_;
  if (open_group_) {
    for (auto t = open_group_->rbegin(); t != open_group_->rend(); ++t) t->make_whole(document);
  }
  for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) {
    for (auto t = step->rbegin(); t != step->rend(); ++t) t->make_whole(document);
  }
  document = blocks_;
  for (auto step = redo_.rbegin(); step != redo_.rend(); ++step) {
    for (Transaction& t : *step) t.make_whole(document);
  }
}

}  // namespace tsr_blocks
