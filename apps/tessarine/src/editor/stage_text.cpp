#include "tessarine/editor/stage_text.hpp"

#include <ostream>

namespace tessarine::editor::stage_text {

std::ostream& operator<<(std::ostream& os, Finish finish) {
  return os << (finish == Finish::Apply ? "Apply" : "Cancel");
}

namespace {

const char* style_name(tsr_blocks::Style::Tag tag) {
  switch (tag) {
    case tsr_blocks::Style::Bold:
      return "Bold";
    case tsr_blocks::Style::Italic:
      return "Italic";
    case tsr_blocks::Style::Underline:
      return "Underline";
    case tsr_blocks::Style::Link:
      return "Link";
    default:
      return "Style";
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Edit& edit) {
  if (const auto* style = std::get_if<tsr_blocks::Style>(&edit.value))
    return os << "Style(" << style_name(style->tag) << ")";
  return os << "Finish(" << std::get<Finish>(edit.value) << ")";
}

std::string tooltip(const StyleButton& button, bool macos) {
  return std::string(button.name) + " selection|" + (macos ? "\u2318" : "Ctrl+") + button.label;
}

bool covers_selection(const tsr_blocks::Editor& draft, const tsr_blocks::Style& style) {
  const auto selection = draft.selection();
  if (!selection) return false;
  const auto [start, end] = *selection;
  if (start.block != end.block || start.block >= draft.blocks().size()) return false;
  for (const auto& span : draft.blocks()[start.block].spans) {
    if (span.style == style && span.range.start <= start.offset && span.range.end >= end.offset)
      return true;
  }
  return false;
}

bool pressed_outside(std::optional<std::pair<float, float>> press, std::optional<Rect> panel) {
  if (!press || !panel) return false;
  const auto [x, y] = *press;
  return x < panel->x0 || y < panel->y0 || x > panel->x1 || y > panel->y1;
}

std::string comment_text(std::span<const tsr_blocks::Block> blocks) {
  std::string out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) out += '\n';
    out += blocks[i].text;
  }
  return out;
}

WriteBack write_back(tsr_blocks::Editor& document, const tsr_blocks::Block& copy,
                     const tsr_blocks::Block& edited) {
  const auto& blocks = document.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].id != copy.id || !(blocks[i] == copy)) continue;
    if (edited == copy) return WriteBack::Unchanged;
    if (document.undo_group_is_open()) document.end_undo_group();
    document.replace_block(i, edited, std::nullopt);
    return WriteBack::Written;
  }
  return WriteBack::SourceChanged;
}

}  // namespace tessarine::editor::stage_text
