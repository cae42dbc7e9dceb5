#include "tsr_editor_ui/render/embeds.hpp"

#include <algorithm>
#include <variant>

#include "tsr_model/catalog.hpp"

namespace tsr_editor_ui::render {

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Unicode scalar values of UTF-8 text.
std::size_t chars(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

float table_row_height(const style::EditorStyle& style) { return style.table.line_height + 11; }

}  // namespace

bool is_chip(const tsr_blocks::EmbedKind& kind) {
  return kind.is<tsr_blocks::EmbedKind::Like>() || kind.is<tsr_blocks::EmbedKind::Attachment>() ||
         kind.is<tsr_blocks::EmbedKind::Media>() || kind.is<tsr_blocks::EmbedKind::Shape>();
}

float chip_height(const style::EditorStyle& style) { return style.chip.line_height + 6; }

float label_width(std::string_view label, const style::EditorStyle& style) {
  const float w = static_cast<float>(chars(label)) * 6.6f * style.text_scale + 34;
  // With a tiny scale the upper bound falls below 60; 60 then wins.
  return std::max(std::min(w, 260 * style.text_scale), 60.0f);
}

std::pair<float, float> embed_size(const tsr_blocks::EmbedKind& kind, const style::EditorStyle& style, float width) {
  using K = tsr_blocks::EmbedKind;
  if (kind.is<K::Image>()) return {130, 72.5f};
  if (kind.is<K::InlineImage>()) return {32, 20};
  if (const auto* rows = kind.rows()) {
    const float n = static_cast<float>(std::max<std::size_t>(rows->size(), 1));
    float h = n * table_row_height(style) + 1;
    if (kind.is<K::Chart>()) h += 24 * style.text_scale;
    return {std::max(width, 120.0f), h};
  }
  return {std::min(label_width(embed_label(kind), style), width), chip_height(style)};
}

std::string embed_label(const tsr_blocks::EmbedKind& kind) {
  using K = tsr_blocks::EmbedKind;
  return std::visit(Overload{
                        [](const K::Like& l) { return "Like  " + std::to_string(l.count); },
                        [](const K::Attachment& a) { return a.name; },
                        [](const K::Media& m) {
                          if (m.kind == tsr_blocks::MediaKind::Video) return video_name(m.target);
                          std::string s(tsr_blocks::label(m.kind));
                          if (!m.target.empty()) s += " · " + m.target;
                          return s;
                        },
                        [](const K::Shape& s) {
                          return "Shape · " + tsr_model::catalog::catalog().title("shapes", s.shape);
                        },
                        [](const auto&) { return std::string(); },
                    },
                    kind.value);
}

std::string video_name(std::string_view target) {
  std::string_view s = target;
  if (s.find("://") != std::string_view::npos) {
    const std::size_t cut = s.find_first_of("?#");
    if (cut != std::string_view::npos) s = s.substr(0, cut);
  }
  const std::size_t slash = s.find_last_of("/\\");
  if (slash != std::string_view::npos) s = s.substr(slash + 1);
  return s.empty() ? std::string("Video") : std::string(s);
}

VideoCardSize video_card_size(const VideoLook& look, const style::EditorStyle& style, float width) {
  VideoCardSize out;
  const float label = label_width(look.label, style);
  if (look.poster) {
    const float max_width = std::min(0.45f * width, 130.0f);
    const float pw = static_cast<float>(std::max<std::uint32_t>(look.poster_size.first, 1));
    const float ph = static_cast<float>(std::max<std::uint32_t>(look.poster_size.second, 1));
    const float scale = std::min(max_width / pw, 72.5f / ph);
    out.thumb_width = pw * scale;
    out.thumb_height = ph * scale;
    out.width = std::min(out.thumb_width + label + 8, width);
    out.height = 72.5f;
  } else {
    out.width = std::min(label, width);
    out.height = chip_height(style);
  }
  return out;
}

}  // namespace tsr_editor_ui::render
