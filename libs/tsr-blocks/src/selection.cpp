/*
 * Turns block and byte offset pairs into usable cursor positions and keeps the editor's selection,
 * made of a cursor, an optional anchor and an optional style mark. Incoming positions pass through
 * clamp_position before they index a block, so stale ones land on existing text. Cursor moves
 * first open the closed toggles around their target, then store the clamped position. Checking a
 * task or folding a toggle goes through splice, while revealing changes the toggle in place and
 * writes its own journal entry. Bookmarks hold block ids, so a selection can be found again after
 * blocks have shifted.
 */
#include "tsr_blocks/selection.hpp"

#include <algorithm>

#include "text.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/structure.hpp"

namespace tsr_blocks {

// With no blocks the result is a default Position, so callers that index blocks_ need at least one
// block. The lower bound is capped at the last index because std::clamp requires low <= high.
Position Editor::clamp_position(std::size_t block, std::size_t offset) const {
  if (blocks_.empty()) return {};
  block =
      std::clamp(block, std::min(first_editable_block(), blocks_.size() - 1), blocks_.size() - 1);
  return {block, blocks_[block].snap_offset(offset, Direction::Backward)};
}

// Endpoints are compared after clamping, so an anchor and cursor that land on the same spot count
// as no selection. The pair is in document order, whichever end the cursor is on.
std::optional<std::pair<Position, Position>> Editor::selection() const {
  if (!anchor_) return std::nullopt;
  const Position a = clamp_position(anchor_->block, anchor_->offset);
  const Position c = clamp_position(cursor_.block, cursor_.offset);
  if (a == c) return std::nullopt;
  return std::make_pair(std::min(a, c), std::max(a, c));
}

std::pair<Position, Position> Editor::edit_range() const {
  if (auto s = selection()) return *s;
  const Position c = clamp_position(cursor_.block, cursor_.offset);
  return {c, c};
}

// A selection from block 1 to offset 0 of block 2 covers no text in block 2, so the focus becomes
// the end of block 1.
Position Editor::selection_focus(std::size_t block, std::size_t offset,
                                 std::optional<std::pair<Position, Position>> selection) const {
  if (offset == 0 && selection && selection->first.block < block) {
    return previous_position(block, 0);
  }
  return {block, offset};
}

SelectionState Editor::selection_state() const {
  return {anchor_, cursor_, style_mark_ && *style_mark_ == cursor_};
}

void Editor::restore_selection(const SelectionState& state) {
  cursor_ = clamp_position(state.cursor.block, state.cursor.offset);
  // The mark is set from the clamped cursor, since it only counts while it equals cursor_.
  style_mark_ = state.style_mark ? std::optional(cursor_) : std::nullopt;
  anchor_ = state.anchor ? std::optional(clamp_position(state.anchor->block, state.anchor->offset))
                         : std::nullopt;
}

std::size_t Editor::move_cursor(std::size_t block, std::size_t offset, bool extend) {
  style_mark_.reset();
  reveal_position(block, offset);
  const Position old_cursor = cursor_;
  const std::optional<Position> old_anchor = anchor_;
  // The first extending move anchors at the old cursor, so this must run before cursor_ changes;
  // later ones keep that anchor.
  anchor_ = extend ? std::optional(anchor_.value_or(cursor_)) : std::nullopt;
  cursor_ = clamp_position(block, offset);
  if (cursor_ != old_cursor || anchor_ != old_anchor) ++selection_serial_;
  return cursor_.offset;
}

Position Editor::next_position(std::size_t block, std::size_t offset) const {
  const Position p = clamp_position(block, offset);
  const Block& b = blocks_[p.block];
  const ByteRange segment = b.text_segment_at(p.offset);
  const std::string_view seg =
      std::string_view(b.text).substr(segment.start, segment.end - segment.start);
  if (p.offset >= segment.start) {
    if (auto next = text::next_grapheme_boundary(seg, p.offset - segment.start)) {
      return {p.block, segment.start + *next};
    }
  }
  // An embed is one step.
  if (segment.end < b.text.size()) return {p.block, std::min(segment.end + 3, b.text.size())};
  if (p.block + 1 < blocks_.size()) return {p.block + 1, 0};
  return p;
}

Position Editor::previous_position(std::size_t block, std::size_t offset) const {
  const Position p = clamp_position(block, offset);
  if (p.offset == 0) {
    if (p.block <= first_editable_block()) return p;
    return {p.block - 1, blocks_[p.block - 1].text.size()};
  }
  const Block& b = blocks_[p.block];
  const ByteRange segment = b.text_segment_at(p.offset);
  // At the start of a segment the step goes back over the 3-byte placeholder before it: from
  // offset 5 to offset 2.
  if (p.offset == segment.start && segment.start >= 3) return {p.block, segment.start - 3};
  const std::string_view seg =
      std::string_view(b.text).substr(segment.start, segment.end - segment.start);
  const auto prev = text::previous_grapheme_boundary(seg, p.offset - segment.start);
  return {p.block, segment.start + prev.value_or(0)};
}

// Opens every closed toggle whose nested blocks include the target, outer ones as well as the
// nearest. Cursor and anchor stay as they are.
void Editor::reveal_position(std::size_t block, std::size_t offset) {
  (void)offset;  // a whole block is hidden or not
  if (read_only_ || blocks_.empty()) return;
  block = clamp_position(block, 0).block;
  if (blocks_[block].indent == 0) return;
  if (!structure::hidden_blocks(blocks_)[block]) return;
  const auto levels = list_levels(blocks_);
  for (std::size_t i = 0; i < block; ++i) {
    Block& toggle = blocks_[i];
    if (toggle.kind.tag != BlockKind::Toggle || toggle.kind.open || levels[i] >= levels[block]) {
      continue;
    }
    // The toggle's content is the unbroken run of deeper blocks after it. With levels 0, 1, 2, 0
    // and the toggle at index 0, end is 3.
    std::size_t end = i + 1;
    while (end < blocks_.size() && levels[end] > levels[i]) ++end;
    if (block >= end) continue;
    // The entry must be built before the toggle is opened below, because removed has to hold the
    // closed state. Before and after are equal since revealing moves no selection.
    if (journal_) {
      journal::Splice entry;
      entry.before = entry.after = ends();
      entry.stamp = journal::Stamp(context_flag_, context_origin_.value_or(journal::kNoOrigin),
                                   context_group_);
      entry.removed.push_back(toggle);
      entry.inserted.push_back(toggle);
      entry.inserted.back().kind.open = true;
      entry.role_ids.push_back(toggle.id);
      entry.start = i;
      entry.end = i + 1;
      entry.reveal = true;
      journal_->push_back(std::move(entry));
    }
    toggle.kind = BlockKind::toggle(true);
  }
  ++revision_;
}

std::optional<std::size_t> Editor::visible_neighbor(std::size_t block, bool forward) const {
  const auto hidden = structure::hidden_blocks(blocks_);
  if (forward) {
    if (block >= blocks_.size()) return std::nullopt;
    for (std::size_t i = block + 1; i < blocks_.size(); ++i) {
      if (!hidden[i]) return i;
    }
    return std::nullopt;
  }
  // The test uses i before it is decremented: from block 3 with first editable block 1, it visits
  // 2 and then 1. This also keeps the unsigned index from wrapping inside the body.
  for (std::size_t i = std::min(block, blocks_.size()); i-- > first_editable_block();) {
    if (!hidden[i]) return i;
  }
  return std::nullopt;
}

bool Editor::activate_block(std::size_t index) {
  if (index >= blocks_.size()) return false;
  Block changed = blocks_[index];
  SelectionState after = selection_state();
  if (changed.kind.tag == BlockKind::Task) {
    changed.kind.checked = !changed.kind.checked;
  } else if (changed.kind.tag == BlockKind::Toggle) {
    changed.kind.open = !changed.kind.open;
    if (!changed.kind.open) {
      const auto [start, end] = subtree_range(index);
      // The toggle itself is excluded, as it stays visible when closed. If either selection end
      // lies in the folded content, the selection collapses to a caret at the end of the toggle's
      // text.
      auto inside = [&](const Position& p) { return p.block > start && p.block < end; };
      if (inside(cursor_) || (anchor_ && inside(*anchor_))) {
        after = SelectionState{std::nullopt, {index, changed.text.size()}, false};
      }
    }
  } else {
    return false;
  }
  std::vector<Block> one;
  one.push_back(std::move(changed));
  splice(index, index + 1, std::move(one), after);
  return true;
}

}  // namespace tsr_blocks

namespace tsr_blocks::selection {

SelectionBookmark SelectionBookmark::capture(const Editor& editor) {
  auto endpoint = [&](const Position& p) {
    const Position c = editor.clamp_position(p.block, p.offset);
    return Endpoint{editor.blocks()[c.block].id, c.block, c.offset};
  };
  SelectionBookmark bookmark;
  bookmark.cursor = endpoint(editor.cursor());
  if (editor.anchor()) bookmark.anchor = endpoint(*editor.anchor());
  return bookmark;
}

std::pair<Position, std::optional<Position>> SelectionBookmark::resolve(
    const Editor& editor) const {
  // The id is looked up first, so a block that moved from index 2 to 5 is still found. If the id
  // is gone, the saved index is used, clamped to the present blocks.
  auto find = [&](const Endpoint& e) {
    std::size_t index = e.fallback_index;
    const auto& blocks = editor.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].id == e.block) {
        index = i;
        break;
      }
    }
    return editor.clamp_position(index, e.offset);
  };
  std::optional<Position> anchor_at;
  if (anchor) anchor_at = find(*anchor);
  return {find(cursor), anchor_at};
}

// Assigns the resolved positions directly instead of calling move_cursor, so no toggle is opened.
void SelectionBookmark::restore(Editor& editor) const {
  auto [cursor_at, anchor_at] = resolve(editor);
  editor.cursor_ = cursor_at;
  editor.anchor_ = anchor_at;
}

}  // namespace tsr_blocks::selection
