#include "tessarine/editor/link.hpp"

#include <ostream>

namespace tessarine::editor::link {

std::ostream& operator<<(std::ostream& os, LinkEdit edit) {
  switch (edit) {
    case LinkEdit::Apply:
      return os << "Apply";
    case LinkEdit::Remove:
      return os << "Remove";
    case LinkEdit::Cancel:
      break;
  }
  return os << "Cancel";
}

std::optional<LinkEdit> field_key(std::string_view logical_key, bool pressed, bool composing) {
  if (!pressed || composing) return std::nullopt;
  if (logical_key == "Enter") return LinkEdit::Apply;
  if (logical_key == "Escape") return LinkEdit::Cancel;
  return std::nullopt;
}

namespace {

bool is_link(const tsr_blocks::Span& span) { return span.style.tag == tsr_blocks::Style::Link; }

}  // namespace

std::string covering_url(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return {};
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= editor.blocks().size()) return {};
  for (const auto& span : editor.blocks()[start.block].spans) {
    if (is_link(span) && span.range.start <= start.offset && span.range.end >= end.offset)
      return span.style.url;
  }
  return {};
}

bool overlaps_link(const tsr_blocks::Editor& editor) {
  const auto selection = editor.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  const auto& blocks = editor.blocks();
  for (std::size_t i = start.block; i <= end.block && i < blocks.size(); ++i) {
    const std::size_t from = i == start.block ? start.offset : 0;
    const std::size_t to = i == end.block ? end.offset : blocks[i].text.size();
    for (const auto& span : blocks[i].spans) {
      if (is_link(span) && span.range.start < to && from < span.range.end) return true;
    }
  }
  return false;
}

std::optional<std::string> applied_url(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(kSpace);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace tessarine::editor::link
