// Text replacement across blocks: every edit that replaces the text between
// two positions by a new text ends here, in exactly one splice. Whole blocks
// (objects, separators) are never cut, inserted line feeds may start new
// blocks, inserted text inherits the styles around the insertion point.
#include <algorithm>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

namespace {

SelectionState caret_at(std::size_t block, std::size_t offset) {
  return SelectionState{std::nullopt, {block, offset}, false};
}

std::string normalized_text(std::string_view text, bool has_embed) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  // Placeholders only arise together with their embeds.
  if (!has_embed) {
    for (std::size_t at = out.find(kPlaceholder); at != std::string::npos;
         at = out.find(kPlaceholder, at + 3)) {
      out.replace(at, 3, kReplacement);
    }
  }
  return out;
}

}  // namespace

void Editor::replace_text(Position from, Position to, std::string_view text,
                          std::optional<Embed> embed, Split split) {
  const Position a = clamp_position(from.block, from.offset);
  const Position b = clamp_position(to.block, to.offset);
  replace_text_at(std::min(a, b), std::max(a, b), text, std::move(embed), split);
}

void Editor::replace_range(Position from, Position to, std::string_view text) {
  replace_text(from, to, text, std::nullopt, Split::On);
}

void Editor::insert_within_block(std::string_view text) {
  const auto [start, end] = edit_range();
  replace_text(start, end, text, std::nullopt, Split::Off);
}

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

void Editor::replace_text_at(Position start, Position end, std::string_view text_in,
                             std::optional<Embed> embed, Split split_requested) {
  if (blocks_.empty()) return;
  // Positions from outside that are not what this expects are made so,
  // rather than cutting text at a wrong place.
  auto valid = [&](const Position& p) {
    return p.block < blocks_.size() && p.offset <= blocks_[p.block].text.size() &&
           blocks_[p.block].is_char_boundary(p.offset);
  };
  if (!valid(start) || !valid(end) || end < start) {
    const Position a = clamp_position(start.block, start.offset);
    const Position b = clamp_position(end.block, end.offset);
    start = std::min(a, b);
    end = std::max(a, b);
  }
  if (text_in.empty() && start == end) return;

  // Whole lines: a deletion from a line start to the start of a later block
  // removes the blocks in between and the final line feed before them.
  if (text_in.empty() && end.offset == 0 && start.block < end.block) {
    const Block& first = blocks_[start.block];
    if (start.offset == 0 || first.text[start.offset - 1] == '\n') {
      std::vector<Block> kept;
      if (start.offset > 0) kept.push_back(first.fragment(0, start.offset - 1));
      const std::size_t caret_block = start.block + kept.size();
      splice(start.block, end.block, std::move(kept), caret_at(caret_block, 0));
      return;
    }
  }

  std::tie(start, end) = keep_whole(start, end);
  if (text_in.empty() && start == end) return;
  const Block& a = blocks_[start.block];
  const Block& b = blocks_[end.block];
  const Split split =
      split_requested == Split::On && a.kind.tag != BlockKind::Code ? Split::On : Split::Off;
  std::string text = normalized_text(text_in, embed.has_value());

  // Typing next to an object block puts the text in a paragraph of its own.
  if (start == end && a.is_object() && (start.offset == 0 || start.offset == a.text.size())) {
    const bool after = start.offset == a.text.size();
    bool dropped = false;
    if (split == Split::On) {
      if (after && text.starts_with('\n')) {
        text.erase(0, 1);
        if (embed && embed->offset > 0) --embed->offset;
        dropped = true;
      } else if (!after && text.ends_with('\n')) {
        text.pop_back();
        dropped = true;
      }
    }
    Block head(allocate_id(), BlockKind::Paragraph, "");
    head.indent = a.indent;
    const Block empty_tail(head.id, head.kind, "");
    Composed made =
        compose(std::move(head), text, empty_tail, {}, std::move(embed), split, Identity::First);
    const std::size_t count = made.blocks.size();
    std::vector<Block> blocks;
    blocks.reserve(count + 1);
    if (after) blocks.push_back(a);
    std::move(made.blocks.begin(), made.blocks.end(), std::back_inserter(blocks));
    if (!after) blocks.push_back(a);
    Position caret{start.block + made.caret_block + (after ? 1 : 0), made.caret_offset};
    // Text ending in a line break before an object leaves the caret on it.
    if (!after && dropped) caret = {start.block + count, 0};
    splice(start.block, start.block + 1, std::move(blocks), caret_at(caret.block, caret.offset));
    return;
  }

  Block tail = b.fragment(end.offset, b.text.size());
  std::optional<Block> head;
  bool head_carries_b = false;
  if (start.offset == 0 && a.is_whole()) {
    if (start.block == end.block) {
      if (end.offset != b.text.size()) head = a.fragment(0, 0);
    } else if (!b.is_whole()) {
      // The whole block goes entirely; the block cut at the end keeps its
      // identity.
      Block made(b.id, b.kind, "");
      made.indent = b.indent;
      head = std::move(made);
      head_carries_b = true;
    }
  } else {
    head = a.fragment(0, start.offset);
  }
  const bool head_from_a = head.has_value() && !head_carries_b;

  if (!head) {
    if (text.empty() && tail.text.empty()) {
      if (start.block == 0 && end.block + 1 == blocks_.size()) {
        std::vector<Block> fresh;
        fresh.emplace_back(allocate_id(), BlockKind::Paragraph, "");
        splice(start.block, end.block + 1, std::move(fresh), caret_at(0, 0));
      } else if (end.block + 1 == blocks_.size()) {
        const std::size_t before = start.block == 0 ? 0 : start.block - 1;
        splice(start.block, end.block + 1, {}, caret_at(before, blocks_[before].text.size()));
      } else {
        splice(start.block, end.block + 1, {}, caret_at(start.block, 0));
      }
      return;
    }
    head = Block(allocate_id(), BlockKind::Paragraph, "");
  }

  // Text typed at the end of a run continues it, at its start does not; a
  // replaced range, or a caret on the style mark, takes only the runs that
  // go on past the insertion point.
  std::vector<Style> carried;
  if (head_from_a) {
    const std::size_t at = start.offset;
    const Position caret = clamp_position(cursor_.block, cursor_.offset);
    const bool marked = style_mark_ && *style_mark_ == cursor_ && caret == start;
    const bool extends = start == end && !marked;
    for (const Span& s : a.spans) {
      const bool covers = extends ? s.range.start < at && at <= s.range.end
                                  : s.range.start <= at && at < s.range.end;
      if (covers) carried.push_back(s.style);
    }
  }

  const bool identity_last = split == Split::On && !tail.text.empty() &&
                             text.find('\n') != std::string::npos &&
                             ((start.block == end.block && start.offset == 0) || head_carries_b);

  Composed made = compose(std::move(*head), text, tail, carried, std::move(embed), split,
                          identity_last ? Identity::Last : Identity::First);
  const Position caret{start.block + made.caret_block, made.caret_offset};
  splice(start.block, end.block + 1, std::move(made.blocks), caret_at(caret.block, caret.offset));
}

Composed Editor::compose(Block head, std::string_view text, const Block& tail,
                         std::span<const Style> styles, std::optional<Embed> embed, Split split,
                         Identity identity) {
  const BlockKind original = head.kind;
  if (identity == Identity::Last) head.kind = head.kind.continuation();
  Composed out;
  std::size_t from = 0;
  bool first = true;
  while (true) {
    const std::size_t cut = split == Split::On ? text.find('\n', from) : std::string_view::npos;
    const std::string_view piece =
        text.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
    Block part(head.id, head.kind, std::string(piece));
    if (!piece.empty()) {
      for (const Style& s : styles) part.spans.push_back({{0, piece.size()}, s});
    }
    if (first && embed) part.embeds.push_back(std::move(*embed));
    first = false;
    head.append(part);
    if (cut == std::string_view::npos) break;
    Block next(allocate_id(), original.continuation(), "");
    next.indent = head.indent;
    out.blocks.push_back(std::move(head));
    head = std::move(next);
    from = cut + 1;
  }
  if (identity == Identity::Last && !out.blocks.empty()) {
    // Breaking a block at its very start leaves the fresh block above and the
    // edited block, still the same one, below.
    std::swap(out.blocks.front().id, head.id);
    head.kind = tail.kind;
  }
  const std::size_t length = head.text.size();
  head.append(tail);
  out.caret_offset = head.snap_offset(length, Direction::Forward);
  out.blocks.push_back(std::move(head));
  out.caret_block = out.blocks.size() - 1;
  return out;
}

bool Editor::join_whole(std::size_t a, std::size_t b, Direction direction) {
  if (b != a + 1 || b >= blocks_.size()) return false;
  if (!blocks_[a].is_whole() && !blocks_[b].is_whole()) return false;
  const bool forward = direction == Direction::Forward;
  const std::size_t mine = forward ? a : b;
  const std::size_t other = forward ? b : a;
  const Block& caret_block = blocks_[mine];
  const Block& neighbor = blocks_[other];
  if (!caret_block.text.empty() || caret_block.is_whole()) {
    if (neighbor.is_object()) {
      move_cursor(other, 0, false);
      move_cursor(other, neighbor.text.size(), true);
      return true;
    }
    if (!neighbor.text.empty() || neighbor.is_whole()) return true;
    const SelectionState after = forward ? caret_at(cursor_.block, cursor_.offset) : caret_at(a, 0);
    splice(other, other + 1, {}, after);
    return true;
  }
  const SelectionState after = forward ? caret_at(a, 0) : caret_at(a, blocks_[a].text.size());
  splice(mine, mine + 1, {}, after);
  return true;
}

}  // namespace tsr_blocks
