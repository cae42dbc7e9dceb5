// Inline styles and links over a selection or range: each operation copies
// the blocks it touches, rewrites their spans and hands the copies to one
// splice, so it is one undo step and one journal entry.
#include <algorithm>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

namespace {

// Each block's part of the range start..end, in block order.
std::vector<ByteRange> block_ranges(std::span<const Block> blocks, Position start, Position end) {
  std::vector<ByteRange> out;
  for (std::size_t i = start.block; i <= end.block; ++i) {
    const std::size_t size = blocks[i].text.size();
    const std::size_t from = i == start.block ? std::min(start.offset, size) : 0;
    const std::size_t to = i == end.block ? std::min(end.offset, size) : size;
    out.push_back({from, std::max(from, to)});
  }
  return out;
}

bool overlaps(const ByteRange& span, const ByteRange& range) {
  return span.end > range.start && span.start < range.end;
}

// Keeps of every picked span only its parts outside the range.
template <typename Pick>
void cut_spans(Block& block, const ByteRange& range, Pick&& pick) {
  std::vector<Span> kept;
  kept.reserve(block.spans.size() + 1);
  for (Span& s : block.spans) {
    if (!pick(s.style) || !overlaps(s.range, range)) {
      kept.push_back(std::move(s));
      continue;
    }
    if (s.range.start < range.start) kept.push_back({{s.range.start, range.start}, s.style});
    if (s.range.end > range.end) kept.push_back({{range.end, s.range.end}, s.style});
  }
  block.spans = std::move(kept);
}

}  // namespace

void Editor::toggle_style(Style style) {
  const auto range = selection();
  if (!range) return;
  const auto [start, end] = *range;
  std::vector<Block> copies(blocks_.begin() + static_cast<std::ptrdiff_t>(start.block),
                            blocks_.begin() + static_cast<std::ptrdiff_t>(end.block + 1));
  const auto ranges = block_ranges(blocks_, start, end);
  bool present = true;
  for (std::size_t i = 0; i < copies.size() && present; ++i) {
    const ByteRange& r = ranges[i];
    if (r.start == r.end) continue;
    present = std::any_of(copies[i].spans.begin(), copies[i].spans.end(), [&](const Span& s) {
      return s.style == style && s.range.start <= r.start && s.range.end >= r.end;
    });
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const ByteRange& r = ranges[i];
    if (r.start == r.end) continue;
    if (present) {
      cut_spans(copies[i], r, [&](const Style& s) { return s == style; });
    } else {
      copies[i].spans.push_back({r, style});
    }
    copies[i].normalize_spans();
  }
  splice(start.block, end.block + 1, std::move(copies), selection_state());
}

void Editor::set_inline_style(InlineProperty property, std::optional<Style> style) {
  const auto range = selection();
  if (!range) return;
  replace_span_style(
      range->first, range->second, std::move(style),
      [property](const Style& s) { return s.inline_property() == property; },
      [](const Block& b) { return b.supports_inline_properties(); });
}

void Editor::set_link(Position start, Position end, std::optional<std::string> target) {
  std::optional<Style> style;
  if (target) style = Style::link(std::move(*target));
  replace_span_style(
      start, end, std::move(style), [](const Style& s) { return s.tag == Style::Link; },
      [](const Block&) { return true; });
}

void Editor::replace_span_style(Position start, Position end, std::optional<Style> style,
                                const std::function<bool(const Style&)>& span_test,
                                const std::function<bool(const Block&)>& block_test) {
  start = clamp_position(start.block, start.offset);
  end = clamp_position(end.block, end.offset);
  if (!(start < end)) return;
  std::vector<Block> copies(blocks_.begin() + static_cast<std::ptrdiff_t>(start.block),
                            blocks_.begin() + static_cast<std::ptrdiff_t>(end.block + 1));
  const auto ranges = block_ranges(blocks_, start, end);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const ByteRange& r = ranges[i];
    if (r.start == r.end || !block_test(copies[i])) continue;
    cut_spans(copies[i], r, span_test);
    if (style) copies[i].spans.push_back({r, *style});
    copies[i].normalize_spans();
  }
  if (std::equal(copies.begin(), copies.end(),
                 blocks_.begin() + static_cast<std::ptrdiff_t>(start.block))) {
    return;
  }
  splice(start.block, end.block + 1, std::move(copies), selection_state());
}

void Editor::format_delimiters(std::size_t open_start, std::size_t inner_start,
                               std::size_t inner_end, std::size_t close_end, Style style) {
  const Position caret = clamp_position(cursor_.block, cursor_.offset);
  const Block& b = blocks_[caret.block];
  // Offsets out of order or off character boundaries would cut text apart.
  const bool valid = open_start <= inner_start && inner_start <= inner_end &&
                     inner_end <= close_end && close_end <= b.text.size() &&
                     b.is_char_boundary(open_start) && b.is_char_boundary(inner_start) &&
                     b.is_char_boundary(inner_end) && b.is_char_boundary(close_end);
  if (!valid) return;
  Block changed = b.fragment(0, open_start);
  Block inner = b.fragment(inner_start, inner_end);
  if (!inner.text.empty()) inner.spans.push_back({{0, inner.text.size()}, std::move(style)});
  changed.append(inner);
  const std::size_t length = changed.text.size();
  changed.append(b.fragment(close_end, b.text.size()));
  const std::size_t offset = changed.snap_offset(length, Direction::Forward);
  std::vector<Block> one;
  one.push_back(std::move(changed));
  // The mark keeps the next typed character out of the new run.
  splice(caret.block, caret.block + 1, std::move(one),
         SelectionState{std::nullopt, {caret.block, offset}, true});
}

}  // namespace tsr_blocks
