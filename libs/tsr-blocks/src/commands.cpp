// The text editing commands the key handling, the clipboard, the input rules
// and the vim adapter call. Each reads the caret and selection, works out a
// new run of blocks and hands it to the splice, directly or through the text
// replacement; none touches the history or the journal itself.
#include <algorithm>

#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/structure.hpp"

namespace tsr_blocks {

namespace {

SelectionState caret_at(std::size_t block, std::size_t offset) {
  return SelectionState{std::nullopt, {block, offset}, false};
}

bool opens_nesting(const Block& b) { return b.kind.is_list() || b.kind.tag == BlockKind::Toggle; }

// Rounds an offset up to the start of a character.
std::size_t char_boundary_up(const Block& b, std::size_t offset) {
  offset = std::min(offset, b.text.size());
  while (!b.is_char_boundary(offset)) ++offset;
  return offset;
}

}  // namespace

void Editor::insert_text(std::string_view text) {
  const auto [start, end] = edit_range();
  replace_text(start, end, text, std::nullopt, Split::On);
}

void Editor::insert_soft_break() {
  const auto [start, end] = edit_range();
  replace_text(start, end, "\n", std::nullopt, Split::Off);
}

void Editor::backspace() {
  const auto [start, end] = edit_range();
  if (start == end && start.offset == 0 && list_levels(blocks_)[start.block] > 0) {
    // At the start of a nested block, backspace outdents it.
    indent_blocks(start.block, start.block + 1, -1);
    return;
  }
  if (start != end) {
    with_run(RunKind::DeleteBackward, start, end);
    return;
  }
  const Position previous = previous_position(start.block, start.offset);
  if (previous == start) return;
  if (previous.block != start.block) {
    if (structure::hidden_blocks(blocks_)[previous.block]) {
      reveal_position(previous.block, previous.offset);
      return;
    }
    if (join_whole(previous.block, start.block, Direction::Backward)) return;
  }
  with_run(RunKind::DeleteBackward, previous, start);
}

void Editor::delete_forward() {
  const auto [start, end] = edit_range();
  if (start != end) {
    with_run(RunKind::DeleteForward, start, end);
    return;
  }
  const Position next = next_position(start.block, start.offset);
  if (next == start) return;
  if (next.block != start.block) {
    if (structure::hidden_blocks(blocks_)[next.block]) {
      reveal_position(next.block, next.offset);
      return;
    }
    if (join_whole(start.block, next.block, Direction::Forward)) return;
  }
  with_run(RunKind::DeleteForward, start, next);
}

void Editor::transpose_characters() {
  if (selection()) return;
  const Position caret = clamp_position(cursor_.block, cursor_.offset);
  const Block& b = blocks_[caret.block];
  Position f = caret;
  if (caret.offset < b.text.size() && b.text[caret.offset] != '\r' &&
      b.text[caret.offset] != '\n') {
    f = next_position(caret.block, caret.offset);
  }
  const Position g = previous_position(f.block, f.offset);
  const Position h = previous_position(g.block, g.offset);
  if (f.block != caret.block || h.block != caret.block || g == h || g == f) return;
  const std::string_view swapped = std::string_view(b.text).substr(h.offset, f.offset - h.offset);
  if (swapped.find_first_of("\r\n") != std::string_view::npos ||
      swapped.find(kPlaceholder) != std::string_view::npos) {
    return;
  }
  Block changed = b.fragment(0, h.offset);
  changed.append(b.fragment(g.offset, f.offset));
  changed.append(b.fragment(h.offset, g.offset));
  changed.append(b.fragment(f.offset, b.text.size()));
  const std::size_t offset = changed.snap_offset(f.offset, Direction::Forward);
  std::vector<Block> one;
  one.push_back(std::move(changed));
  splice(caret.block, caret.block + 1, std::move(one), caret_at(caret.block, offset));
}

void Editor::split() {
  const auto [start, end] = edit_range();
  const Block b = blocks_[start.block];
  if (b.kind.tag == BlockKind::Code) {
    if (start.block != end.block) {
      replace_text(start, end, "\n", std::nullopt, Split::On);
    } else if (start != end || start.offset < b.text.size()) {
      replace_text(start, end, "\n", std::nullopt, Split::Off);
    } else if (b.text.empty()) {
      set_kind(BlockKind::Paragraph);
    } else if (!b.text.ends_with('\n')) {
      replace_text(start, end, "\n", std::nullopt, Split::Off);
    } else {
      // Enter on an empty last line leaves the code block.
      std::size_t kept = b.text.size() - 1;
      if (kept > 0 && b.text[kept - 1] == '\r') --kept;
      std::vector<Block> two;
      two.push_back(b.fragment(0, kept));
      Block after(allocate_id(), BlockKind::Paragraph, "");
      after.indent = b.indent;
      two.push_back(std::move(after));
      splice(start.block, start.block + 1, std::move(two), caret_at(start.block + 1, 0));
    }
    return;
  }
  if (b.kind.tag == BlockKind::Toggle && start == end && start.offset != 0) {
    // The rest of the title becomes the toggle's first child.
    const bool opened = !open_group_.has_value();
    if (opened) begin_undo_group();
    Block head = b.fragment(0, start.offset);
    head.kind = BlockKind::toggle(true);
    Block child = b.fragment(start.offset, b.text.size());
    child.id = allocate_id();
    child.kind = BlockKind::Paragraph;
    child.indent = static_cast<std::uint8_t>(
        std::min<int>(list_levels(blocks_)[start.block] + 1, kMaxListLevel));
    std::vector<Block> two;
    two.push_back(std::move(head));
    two.push_back(std::move(child));
    splice(start.block, start.block + 1, std::move(two), caret_at(start.block + 1, 0));
    if (opened) end_undo_group();
    return;
  }
  replace_text(start, end, "\n", std::nullopt, Split::On);
}

std::size_t Editor::insert_paragraph_after(std::size_t index) {
  index = std::min(index, blocks_.size() - 1);
  const std::size_t end = subtree_range(index).second;
  Block paragraph(0, BlockKind::Paragraph, "");
  paragraph.indent = list_levels(blocks_)[index];
  std::vector<Block> one;
  one.push_back(std::move(paragraph));
  replace_blocks(end, end, std::move(one));
  move_cursor(end, 0, false);
  return end;
}

void Editor::insert_block(std::size_t index, Block block) {
  index = std::min(index, blocks_.size());
  std::vector<Block> one;
  one.push_back(std::move(block));
  replace_blocks(index, index, std::move(one));
}

void Editor::set_kind(BlockKind kind) {
  set_kind_where(kind, [](const Block&) { return true; });
}

void Editor::set_kind_where(BlockKind kind, const std::function<bool(const Block&)>& condition) {
  const auto [start, end] = edit_range();
  const Position focus = selection_focus(end.block, end.offset, selection());
  const std::size_t first = start.block;
  const std::size_t last = std::max(focus.block, first);
  const auto levels = list_levels(blocks_);
  // Whether a block lies in the subtree of a toggle before it.
  auto inside_toggle = [&](std::size_t i) {
    std::uint8_t lowest = levels[i];
    for (std::size_t j = i; j-- > 0;) {
      if (levels[j] < lowest && blocks_[j].kind.tag == BlockKind::Toggle) return true;
      lowest = std::min(lowest, levels[j]);
      if (lowest == 0) return false;
    }
    return false;
  };
  const bool keeps_indent = kind.is_list() || kind.tag == BlockKind::Toggle;
  std::vector<Block> copies(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                            blocks_.begin() + static_cast<std::ptrdiff_t>(last + 1));
  for (std::size_t i = first; i <= last; ++i) {
    Block& copy = copies[i - first];
    if (!condition(copy)) continue;
    copy.kind = kind;
    if (!keeps_indent && !inside_toggle(i)) copy.indent = 0;
  }
  splice(first, last + 1, std::move(copies), selection_state());
}

void Editor::convert_prefix(std::size_t prefix_length, BlockKind kind) {
  const Position caret = clamp_position(cursor_.block, cursor_.offset);
  const Block& b = blocks_[caret.block];
  Block changed = b.fragment(char_boundary_up(b, prefix_length), b.text.size());
  changed.kind = kind;
  std::vector<Block> one;
  one.push_back(std::move(changed));
  splice(caret.block, caret.block + 1, std::move(one), caret_at(caret.block, 0));
}

bool Editor::indent(std::int8_t step) {
  const auto [start, end] = edit_range();
  std::size_t last = end.block;
  if (start.block < end.block && end.offset == 0) last = previous_position(end.block, 0).block;
  return indent_blocks(start.block, last + 1, step);
}

bool Editor::indent_blocks(std::size_t first, std::size_t end, std::int8_t step) {
  end = std::min(end, blocks_.size());
  first = std::min(first, blocks_.size());
  if (first >= end) return false;
  const bool allowed =
      std::any_of(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                  blocks_.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const Block& b) { return opens_nesting(b) || b.indent != 0; }) ||
      (first > 0 && opens_nesting(blocks_[first - 1]));
  if (!allowed) return false;
  // The blocks nested under the last one move with it.
  const std::size_t widened = std::max(end, subtree_range(end - 1).second);
  const auto levels = list_levels(blocks_);
  std::vector<Block> copies(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                            blocks_.begin() + static_cast<std::ptrdiff_t>(widened));
  int level_before = first > 0 ? levels[first - 1] : 0;
  bool opens_before = first > 0 && opens_nesting(blocks_[first - 1]);
  int change = step;
  for (std::size_t i = first; i < widened; ++i) {
    Block& copy = copies[i - first];
    const int requested = i < end ? step : change;
    int level = std::clamp(int{levels[i]} + requested, 0, 255);
    level = std::min({level, level_before + (opens_before ? 1 : 0), int{kMaxListLevel}});
    if (i == 0) level = 0;
    change = level - int{levels[i]};
    copy.indent = static_cast<std::uint8_t>(level);
    level_before = level;
    opens_before = opens_nesting(copy);
  }
  const bool opened = !open_group_.has_value();
  if (opened) begin_undo_group();
  splice(first, widened, std::move(copies), selection_state());
  reveal_position(cursor_.block, cursor_.offset);
  if (opened) end_undo_group();
  return true;
}

void Editor::move_block(std::size_t from, std::size_t to) {
  const std::size_t first = first_editable_block();
  if (from == to || from < first || to < first || from >= blocks_.size() || to >= blocks_.size()) {
    return;
  }
  const bool down = to > from;
  std::size_t lo = 0, hi = 0;
  std::vector<Block> moved;
  auto copy_range = [&] {
    moved.assign(blocks_.begin() + static_cast<std::ptrdiff_t>(lo),
                 blocks_.begin() + static_cast<std::ptrdiff_t>(hi));
  };
  std::function<std::size_t(std::size_t)> remap;
  if (blocks_[from].kind.tag == BlockKind::Toggle) {
    // A toggle moves with everything nested under it.
    const auto [s, e] = subtree_range(from);
    const std::size_t target = down ? to + 1 : to;
    if (s <= target && target <= e) return;
    lo = std::min(target, from);
    hi = std::max(target, e);
    copy_range();
    const auto size = static_cast<std::ptrdiff_t>(e - s);
    if (down) {
      std::rotate(moved.begin(), moved.begin() + size, moved.end());
    } else {
      std::rotate(moved.begin(), moved.end() - size, moved.end());
    }
    remap = [&, lo = lo, hi = hi](std::size_t index) {
      if (index < lo || index >= hi) return index;
      for (std::size_t i = 0; i < moved.size(); ++i) {
        if (moved[i].id == blocks_[index].id) return lo + i;
      }
      return index;
    };
  } else {
    lo = std::min(from, to);
    hi = std::max(from, to) + 1;
    copy_range();
    if (down) {
      std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    } else {
      std::rotate(moved.begin(), moved.end() - 1, moved.end());
    }
    remap = [from, to, down](std::size_t index) {
      if (index == from) return to;
      if (down && index > from && index <= to) return index - 1;
      if (!down && index >= to && index < from) return index + 1;
      return index;
    };
  }
  SelectionState after;
  after.cursor = {remap(cursor_.block), cursor_.offset};
  if (anchor_) after.anchor = Position{remap(anchor_->block), anchor_->offset};
  splice(lo, hi, std::move(moved), after);
}

void Editor::paste_blocks(std::vector<Block> blocks) {
  if (blocks.empty()) return;
  auto [start, end] = edit_range();
  if (blocks_[start.block].kind.tag == BlockKind::Code) {
    // Code keeps everything as its own text; embeds become their Markdown.
    std::string joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i > 0) joined += '\n';
      joined += blocks[i].clipboard_text();
    }
    replace_text(start, end, joined, std::nullopt, Split::On);
    return;
  }
  std::tie(start, end) = keep_whole(start, end);
  for (Block& b : blocks) {
    b.validate_metadata();
    b.id = allocate_id();
    for (Embed& e : b.embeds) e.id = allocate_id();
  }
  const std::size_t n = blocks.size();
  const Block& first = blocks_[start.block];

  if (start == end && first.is_whole() && !first.text.empty() &&
      (start.offset == 0 || start.offset == first.text.size())) {
    const std::size_t at = start.offset == 0 ? start.block : start.block + 1;
    const std::size_t caret_offset = blocks.back().text.size();
    splice(at, at, std::move(blocks), caret_at(at + n - 1, caret_offset));
    return;
  }

  const Block& last = blocks_[end.block];
  Block tail = last.fragment(end.offset, last.text.size());
  const bool covers_first = end.block > start.block || end.offset == first.text.size();
  bool head_merge = false;
  auto take_identity = [](Block& pasted, const Block& from) {
    pasted.id = from.id;
    pasted.kind = from.kind;
    pasted.indent = from.indent;
  };
  if (start.offset != 0) {
    head_merge = true;
  } else if (first.is_whole() && covers_first) {
    if (!tail.text.empty()) take_identity(blocks.back(), last);
  } else if (n == 1) {
    if (tail.text.empty()) {
      blocks.front().id = first.id;
    } else {
      head_merge = true;
    }
  } else if (start.block == end.block && !tail.text.empty()) {
    take_identity(blocks.back(), first);
  } else {
    blocks.front().id = first.id;
  }
  if (head_merge) {
    Block head = first.fragment(0, start.offset);
    head.append(blocks.front());
    blocks.front() = std::move(head);
  }
  Block& receiving = blocks.back();
  const std::size_t length = receiving.text.size();
  receiving.append(tail);
  const std::size_t caret_offset = receiving.snap_offset(length, Direction::Forward);
  splice(start.block, end.block + 1, std::move(blocks),
         caret_at(start.block + n - 1, caret_offset));
}

std::string Editor::selected_text() const {
  const auto range = selection();
  if (!range) return {};
  const auto [start, end] = *range;
  if (start.block == end.block) {
    return blocks_[start.block].text.substr(start.offset, end.offset - start.offset);
  }
  std::string out = blocks_[start.block].text.substr(start.offset);
  for (std::size_t i = start.block + 1; i < end.block; ++i) {
    out += '\n';
    out += blocks_[i].text;
  }
  out += '\n';
  out += std::string_view(blocks_[end.block].text).substr(0, end.offset);
  return out;
}

std::vector<Block> Editor::selected_blocks() const {
  const auto range = selection();
  if (!range) return {};
  const auto [start, end] = *range;
  std::vector<Block> out;
  for (std::size_t i = start.block; i <= end.block; ++i) {
    const Block& b = blocks_[i];
    out.push_back(b.fragment(i == start.block ? start.offset : 0,
                             i == end.block ? end.offset : b.text.size()));
  }
  return out;
}

}  // namespace tsr_blocks
