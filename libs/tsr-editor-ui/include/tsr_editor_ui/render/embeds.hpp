// Embeds in rows: the inline box of every embed kind, its size, its label
// and the video card that stands for one media embed of a block. Chips
// (likes, attachments, media, shapes) are labelled pills; pictures, tables
// and charts are frames of their own size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "gpu/gpu.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_editor_ui/style.hpp"

namespace tsr_editor_ui::render {

// On every inline box: which block (by index) and embed (by id) it shows.
struct EmbedControl {
  static constexpr const char* ecs_type_name = "tsr_editor_ui::render::EmbedControl";
  std::size_t block = 0;
  std::uint64_t embed = 0;
  friend bool operator==(const EmbedControl&, const EmbedControl&) = default;
};

// A poster picture: `key` names it (equality compares keys), `texture` is
// what the host uploaded, null until it has.
struct VideoPoster {
  std::string key;
  gpu::Texture texture{};
  friend bool operator==(const VideoPoster& a, const VideoPoster& b) { return a.key == b.key; }
};

struct VideoLook {
  std::string label;
  std::optional<VideoPoster> poster;
  std::pair<std::uint32_t, std::uint32_t> poster_size{0, 0};
  std::uint64_t embed = 0;
  friend bool operator==(const VideoLook&, const VideoLook&) = default;
};

bool is_chip(const tsr_blocks::EmbedKind& kind);
// The chip metrics' line height + 6.
float chip_height(const style::EditorStyle& style);
// chars × 6.6 × scale + 34, between 60 and 260 × scale (60 wins below a
// scale of 60/260).
float label_width(std::string_view label, const style::EditorStyle& style);
// (width, height) of the embed's box in a text column of this width.
std::pair<float, float> embed_size(const tsr_blocks::EmbedKind& kind, const style::EditorStyle& style, float width);
std::string embed_label(const tsr_blocks::EmbedKind& kind);
// The file name of a path, or the last path piece of an address without
// its query and fragment; "Video" when that is empty.
std::string video_name(std::string_view target);

// The size of a video card in a text column: with a poster the thumbnail
// and the label, else a chip.
struct VideoCardSize {
  float width = 0, height = 0;
  float thumb_width = 0, thumb_height = 0;  // 0 without a poster
};
VideoCardSize video_card_size(const VideoLook& look, const style::EditorStyle& style, float width);

}  // namespace tsr_editor_ui::render
