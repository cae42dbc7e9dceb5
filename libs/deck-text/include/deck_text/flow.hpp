// Line flow: a text block shaped, broken into lines at a width, balanced,
// given room for hyphens, distributed over columns around an optional
// dropped initial letter, and recorded as a `TextLayout` of one or two
// `Part`s. The queries answer line placements, marks, inline boxes,
// selection and range boxes and links in the block's own coordinates.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/text.hpp"
#include "deck_text/hyphens.hpp"
#include "deck_text/shape.hpp"
#include "deck_text/writing.hpp"

namespace deck_text {

class Fonts;

namespace flow {

struct Part {
  Shaped layout;
  hyphens::TextSource source;
  writing::UprightClusters upright;
  std::vector<std::array<float, 2>> offsets;

  std::array<float, 2> offset(std::size_t line) const;
  Affine placement(std::size_t line, const writing::Axes& axes) const;
};

struct TextLine {
  const Part* part = nullptr;
  std::size_t index = 0;  // the line within its part
  const richtext::Line* line = nullptr;
  Affine placement;
  std::array<float, 2> offset{};

  const hyphens::TextSource& source() const { return part->source; }
  const writing::UprightClusters& upright() const { return part->upright; }
};

using Rect = std::array<float, 4>;
// (x, y, width, height) from corners.
Rect rect_box(double x0, double y0, double x1, double y1);

struct TextLayout {
  std::vector<Part> parts;
  std::vector<hyphens::Mark> marks;
  float width = 0.0F, height = 0.0F;
  float inline_extent = 0.0F, block_extent = 0.0F;
  deck_model::WritingMode writing_mode = deck_model::WritingMode::HorizontalTb;

  writing::Axes axes() const { return {inline_extent, block_extent, writing_mode}; }
  std::vector<TextLine> lines() const;
  std::vector<std::pair<const hyphens::Mark*, Affine>> marks_placed() const;
  // (source byte offset, box form) of every inline box, in line order.
  std::vector<std::pair<std::size_t, Rect>> inline_boxes() const;
  std::vector<Rect> selection(std::size_t start, std::size_t end) const;
  Rect range_box(std::size_t start, std::size_t end) const;  // corner form
  std::optional<std::string> link_at(const deck_model::TextBlock& block, double x,
                                     double y) const;
  void fit_block_extent(float box_width);
};

// The working record of one fragment before column placement.
struct Body {
  Shaped layout;
  hyphens::TextSource source;
  writing::UprightClusters upright;
  struct Hyphen {
    std::size_t line = 0;
    float shift = 0.0F;
    hyphens::Mark mark;
  };
  std::vector<Hyphen> hyphens;
};

TextLayout compose(Fonts& fonts, const deck_model::TextBlock& block, std::optional<float> width);
Body body(Fonts& fonts, const deck_model::TextBlock& block, std::size_t offset,
          std::optional<float> width, std::size_t indented, float indent);
// Re-breaks line by line with per-line indents, hyphen reserves and
// alignment reductions, then positions the lines.
void break_adjusted(richtext::Layout& layout, std::size_t indented, float indent,
                    const std::vector<float>& reserves, float width, float target,
                    const std::vector<float>& align_reductions = {});
std::vector<hyphens::Mark> place_marks(std::vector<Body::Hyphen> hyphens,
                                       std::vector<std::array<float, 2>>& offsets);

}  // namespace flow

// Evens out line lengths without adding lines; returns the target width.
float balance_lines(richtext::Layout& layout, float width);

}  // namespace deck_text
