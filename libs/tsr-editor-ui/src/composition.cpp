#include "tsr_editor_ui/composition.hpp"

#include <algorithm>

namespace tsr_editor_ui::composition {

namespace {

std::size_t back_to_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

}  // namespace

Composition::Composition(std::size_t start_, std::size_t end_, std::string_view text_,
                         std::optional<std::pair<std::size_t, std::size_t>> cursor_, Extra extra_)
    : extra(extra_), text(text_), start(start_), end(end_) {
  if (cursor_)
    cursor = std::pair{back_to_boundary(text, cursor_->first) + start, back_to_boundary(text, cursor_->second) + start};
}

std::size_t Composition::document_offset(std::size_t position) const {
  if (position <= start) return position;
  if (position < start + text.size()) return start;
  const std::size_t replaced = end >= start ? end - start : 0;
  return position + replaced - text.size();
}

}  // namespace tsr_editor_ui::composition
