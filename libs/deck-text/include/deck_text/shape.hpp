// Shaped text: the brush every shaped run carries (colours, decorations,
// background shape, upright flag) and the shaped paragraph of one block.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "richtext/layout.hpp"

namespace deck_text {

struct TextBrush {
  std::optional<std::array<float, 4>> shape;  // padding x, padding y, radius, skew degrees
  std::array<float, 4> color{};
  std::array<float, 4> background{};  // transparent without a highlight
  bool underline = false;
  bool strikethrough = false;
  bool upright = false;  // a cluster that vertical text keeps upright

  friend bool operator==(const TextBrush&, const TextBrush&) = default;
};

// A byte range of the block's text that vertical text keeps upright, and the
// letter spacing it carries.
struct UprightRange {
  std::uint32_t start = 0, end = 0;
  float letter_spacing = 0.0F;
};

// A block shaped but not broken into lines. Runs name their brush by index
// into `brushes`.
struct Shaped {
  richtext::Layout layout;
  std::vector<TextBrush> brushes;

  const TextBrush& brush(const richtext::Run& run) const {
    return brushes[layout.styles[run.style].brush];
  }
};

}  // namespace deck_text
