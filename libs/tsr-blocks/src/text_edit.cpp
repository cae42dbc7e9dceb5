// The deletion path of text replacement: what a backspace or forward delete
// over a range does to the blocks it touches.
#include <algorithm>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

std::pair<Position, Position> Editor::keep_whole(Position start, Position end) const {
  if (start.block < end.block) {
    const Block& a = blocks_[start.block];
    if (a.is_whole() && !a.text.empty() && start.offset == a.text.size()) {
      start = {start.block + 1, 0};
    }
  }
  if (start.block < end.block) {
    const Block& b = blocks_[end.block];
    if (b.is_whole() && end.offset == 0 && !b.text.empty()) {
      end = {end.block - 1, blocks_[end.block - 1].text.size()};
    }
  }
  if (end < start) end = start;
  return {start, end};
}

void Editor::delete_range(Position from, Position to) {
  const Position a = clamp_position(from.block, from.offset);
  const Position b = clamp_position(to.block, to.offset);
  delete_range_at(std::min(a, b), std::max(a, b));
}

void Editor::delete_range_at(Position start, Position end) {
  if (start == end) return;
  const auto caret = [](std::size_t block, std::size_t offset) {
    return SelectionState{std::nullopt, {block, offset}, false};
  };

  // Whole lines: a range from a line start to the start of a later block
  // removes the blocks in between, and the final line feed before it.
  const Block& first = blocks_[start.block];
  if (end.offset == 0 && start.block < end.block &&
      (start.offset == 0 || first.text[start.offset - 1] == '\n')) {
    std::vector<Block> kept;
    if (start.offset > 0) kept.push_back(first.fragment(0, start.offset - 1));
    const std::size_t caret_block = start.block + kept.size();
    splice(start.block, end.block, std::move(kept), caret(caret_block, 0));
    return;
  }

  std::tie(start, end) = keep_whole(start, end);
  if (start == end) return;
  const Block& a = blocks_[start.block];
  const Block& b = blocks_[end.block];
  Block tail = b.fragment(end.offset, b.text.size());

  std::optional<Block> head;
  if (start.offset == 0 && a.is_whole()) {
    if (start.block == end.block && end.offset != b.text.size()) {
      head = a.fragment(0, 0);
    } else if (start.block < end.block && !b.is_whole()) {
      Block made(b.id, b.kind, "");
      made.indent = b.indent;
      head = std::move(made);
    }
  } else {
    head = a.fragment(0, start.offset);
  }

  if (!head) {
    if (tail.text.empty()) {
      if (start.block == 0 && end.block + 1 == blocks_.size()) {
        std::vector<Block> fresh;
        fresh.emplace_back(allocate_id(), BlockKind::Paragraph, "");
        splice(start.block, end.block + 1, std::move(fresh), caret(0, 0));
      } else if (end.block + 1 == blocks_.size()) {
        const std::size_t before = start.block == 0 ? 0 : start.block - 1;
        splice(start.block, end.block + 1, {}, caret(before, blocks_[before].text.size()));
      } else {
        splice(start.block, end.block + 1, {}, caret(start.block, 0));
      }
      return;
    }
    head = Block(allocate_id(), BlockKind::Paragraph, "");
  }
  const std::size_t offset = head->text.size();
  head->append(tail);
  const std::size_t snapped = head->snap_offset(offset, Direction::Forward);
  std::vector<Block> joined;
  joined.push_back(std::move(*head));
  splice(start.block, end.block + 1, std::move(joined), caret(start.block, snapped));
}

}  // namespace tsr_blocks
