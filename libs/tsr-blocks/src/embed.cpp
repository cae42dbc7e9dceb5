#include "tsr_blocks/embed.hpp"

namespace tsr_blocks {

std::string_view label(MediaKind kind) {
  switch (kind) {
    case MediaKind::Video:
      return "Video";
    case MediaKind::Webcam:
      return "Webcam";
    case MediaKind::Window:
      return "Window";
    case MediaKind::Screen:
      return "Screen";
    case MediaKind::WebPage:
      return "Web page";
    case MediaKind::Model:
      return "3D Object";
  }
  return "Video";
}

bool EmbedKind::is_object() const {
  return is<Image>() || is<Table>() || is<Media>() || is<Shape>() || is<Chart>();
}

const table::Rows* EmbedKind::rows() const {
  if (const auto* t = std::get_if<Table>(&value)) return &t->rows;
  if (const auto* c = std::get_if<Chart>(&value)) return &c->rows;
  return nullptr;
}

const table::TableFormatting* EmbedKind::table_formatting() const {
  if (const auto* t = std::get_if<Table>(&value)) return &t->formatting;
  return nullptr;
}

std::optional<EmbedKind> EmbedKind::with_rows(table::Rows rows) const {
  if (is<Table>()) return EmbedKind(Table{std::move(rows), {}});
  if (is<Chart>()) return EmbedKind(Chart{std::move(rows)});
  return std::nullopt;
}

}  // namespace tsr_blocks
