#include "tsr_blocks/block.hpp"

#include <algorithm>
#include <set>

#include "text.hpp"

namespace tsr_blocks {

BlockKind BlockKind::heading(std::uint8_t level) {
  BlockKind k(Heading);
  k.level = level;
  return k;
}

BlockKind BlockKind::numbered_list(std::uint64_t start, structure::Numbering numbering) {
  BlockKind k(NumberedList);
  k.start = start;
  k.numbering = numbering;
  return k;
}

BlockKind BlockKind::task(bool checked) {
  BlockKind k(Task);
  k.checked = checked;
  return k;
}

BlockKind BlockKind::toggle(bool open) {
  BlockKind k(Toggle);
  k.open = open;
  return k;
}

BlockKind BlockKind::continuation() const {
  switch (tag) {
    case Quote:
      return Quote;
    case ListItem:
      return ListItem;
    case NumberedList:
      return numbered_list(start, numbering);
    case Task:
      return task(false);
    default:
      return Paragraph;
  }
}

bool BlockKind::is_list() const { return tag == ListItem || tag == NumberedList || tag == Task; }

bool operator==(const BlockKind& a, const BlockKind& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case BlockKind::Heading:
      return a.level == b.level;
    case BlockKind::NumberedList:
      return a.start == b.start && a.numbering == b.numbering;
    case BlockKind::Task:
      return a.checked == b.checked;
    case BlockKind::Toggle:
      return a.open == b.open;
    default:
      return true;
  }
}

Block::Block(std::uint64_t id, BlockKind kind, std::string text)
    : id(id), kind(kind), text(std::move(text)) {}

bool Block::is_separator() const {
  return kind.tag == BlockKind::Paragraph && indent == 0 && text::trim(text) == "---";
}

bool Block::is_object() const {
  if (kind.tag == BlockKind::Image || kind.tag == BlockKind::Table) return true;
  if (text != kPlaceholder) return false;
  return std::any_of(embeds.begin(), embeds.end(),
                     [](const Embed& e) { return e.kind.is_object(); });
}

bool Block::supports_inline_properties() const {
  switch (kind.tag) {
    case BlockKind::Code:
    case BlockKind::Image:
    case BlockKind::Table:
      return false;
    default:
      return !is_separator();
  }
}

bool Block::is_char_boundary(std::size_t offset) const {
  return text::is_char_boundary(text, offset);
}

ByteRange Block::text_segment_at(std::size_t offset) const {
  offset = std::min(offset, text.size());
  ByteRange segment{0, text.size()};
  for (const Embed& e : embeds) {
    if (e.offset < offset) {
      segment.start = std::min(e.offset + 3, offset);
    } else {
      segment.end = std::min(e.offset, text.size());
      break;
    }
  }
  return segment;
}

std::size_t Block::snap_offset(std::size_t offset, Direction direction) const {
  offset = std::min(offset, text.size());
  while (offset > 0 && !is_char_boundary(offset)) --offset;
  const ByteRange segment = text_segment_at(offset);
  const std::string_view seg =
      std::string_view(text).substr(segment.start, segment.end - segment.start);
  const std::size_t local = offset - segment.start;
  if (text::is_grapheme_boundary(seg, local)) return offset;
  if (direction == Direction::Forward) {
    return segment.start + text::next_grapheme_boundary(seg, local).value_or(seg.size());
  }
  return segment.start + text::previous_grapheme_boundary(seg, local).value_or(0);
}

Block Block::fragment(std::size_t start, std::size_t end) const {
  end = std::min(end, text.size());
  start = std::min(start, end);
  Block out(id, kind, text.substr(start, end - start));
  out.indent = indent;
  for (const Span& s : spans) {
    const std::size_t lo = std::max(s.range.start, start);
    const std::size_t hi = std::min(s.range.end, end);
    if (lo < hi) out.spans.push_back({{lo - start, hi - start}, s.style});
  }
  for (const Embed& e : embeds) {
    if (e.offset >= start && e.offset + 3 <= end) {
      Embed moved = e;
      moved.offset -= start;
      out.embeds.push_back(std::move(moved));
    }
  }
  out.normalize_spans();
  return out;
}

void Block::append(const Block& other) {
  const std::size_t shift = text.size();
  text += other.text;
  for (const Span& s : other.spans) {
    spans.push_back({{s.range.start + shift, s.range.end + shift}, s.style});
  }
  for (const Embed& e : other.embeds) {
    Embed moved = e;
    moved.offset += shift;
    embeds.push_back(std::move(moved));
  }
  normalize_spans();
}

Block Block::with_preedit(std::size_t start, std::size_t end, std::string_view preedit) const {
  end = std::min(end, text.size());
  start = std::min(start, end);
  Block out = fragment(0, start);
  Block middle(id, kind, std::string(preedit));
  if (!preedit.empty()) middle.spans.push_back({{0, preedit.size()}, Style::Underline});
  out.append(middle);
  out.append(fragment(end, text.size()));
  return out;
}

void Block::normalize_spans() {
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
    if (auto c = a.style <=> b.style; c != 0) return c < 0;
    return a.range < b.range;
  });
  std::vector<Span> merged;
  merged.reserve(spans.size());
  for (Span& s : spans) {
    if (!merged.empty() && merged.back().style == s.style &&
        merged.back().range.end >= s.range.start) {
      merged.back().range.end = std::max(merged.back().range.end, s.range.end);
    } else {
      merged.push_back(std::move(s));
    }
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const Span& a, const Span& b) { return a.range < b.range; });
  spans = std::move(merged);
}

void Block::validate_metadata() {
  std::erase_if(spans, [&](const Span& s) {
    return s.range.start >= s.range.end || !is_char_boundary(s.range.start) ||
           !is_char_boundary(s.range.end);
  });
  std::stable_sort(embeds.begin(), embeds.end(),
                   [](const Embed& a, const Embed& b) { return a.offset < b.offset; });
  std::erase_if(embeds, [&](const Embed& e) {
    return !is_char_boundary(e.offset) ||
           std::string_view(text).substr(e.offset).substr(0, 3) != kPlaceholder;
  });
  // Sorted, so duplicates are neighbours and the first in list order stays.
  embeds.erase(std::unique(embeds.begin(), embeds.end(),
                           [](const Embed& a, const Embed& b) { return a.offset == b.offset; }),
               embeds.end());
  std::size_t next_embed = 0;
  for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
       at = text.find(kPlaceholder, at + 3)) {
    while (next_embed < embeds.size() && embeds[next_embed].offset < at) ++next_embed;
    if (next_embed < embeds.size() && embeds[next_embed].offset == at) continue;
    text.replace(at, 3, kReplacement);
  }
  normalize_spans();
}

}  // namespace tsr_blocks
