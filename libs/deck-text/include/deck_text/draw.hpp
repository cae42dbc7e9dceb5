// Drawing laid-out text. `walk_layout` turns a `flow::TextLayout` into an
// ordered stream of drawing operations, already placed in layout space
// (x right, y down): every run background of the whole text first, then each
// glyph run followed by its underline and strikethrough, then hyphen marks.
// Every consumer (the scene drawer here, raster bounds, later 3D and export)
// sees the text through that one walk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "deck_text/flow.hpp"
#include "deck_text/raster_size.hpp"
#include "deck_text/scene.hpp"
#include "deck_text/writing.hpp"
#include "geometry/affine.hpp"

namespace deck_model {
struct TextBlock;
}

namespace deck_text {

// The stretch of one shaped run on one line, in the line's own space.
struct GlyphRun {
  const richtext::Run* run = nullptr;
  const TextBrush* brush = nullptr;
  std::uint32_t first = 0, last = 0;  // the run's clusters on the line, logical order
  float x = 0.0F, baseline = 0.0F, advance = 0.0F;
  std::vector<PlacedGlyph> glyphs;  // visual order
};

namespace op {

struct Background {
  geometry::Rect rect;  // four equal corners of `radius`
  double radius = 0.0;
  Affine transform;
  std::array<float, 4> color{};
};

struct Glyphs {
  std::optional<Affine> glyph_transform;  // synthetic oblique, about each glyph's origin
  GlyphRun run;
  const hyphens::TextSource* source = nullptr;
  std::array<float, 4> color{};
  std::uint32_t first_glyph = 0;  // within its shaped run on this line
  Affine transform;               // the line's placement
};

struct Upright {
  std::optional<Affine> glyph_transform;
  const richtext::Run* run = nullptr;
  std::vector<writing::PositionedUprightGlyph> glyphs;  // layout space
  std::array<float, 4> color{};
};

struct Rule {
  geometry::Rect rect;  // layout space
  std::array<float, 4> color{};
};

struct Mark {
  const hyphens::Mark* mark = nullptr;
  Affine transform;
  std::array<float, 4> color{};
};

}  // namespace op

using Op = std::variant<op::Background, op::Glyphs, op::Upright, op::Rule, op::Mark>;

// Calls `visit` once per operation: backgrounds of every line, then glyph
// runs with their rules and upright glyphs, then hyphen marks. Inline boxes
// are skipped. The operations point into `layout`.
void walk_layout(const flow::TextLayout& layout, const std::function<void(const Op&)>& visit);

// The axis-aligned bounds of an operation in layout space: backgrounds and
// marks by their shapes, glyph runs by their advance and the font's ascent
// and descent, upright glyphs by their ink.
geometry::Rect op_bounds(const Op& op);

// The source byte range of each glyph of the run, in visual order; a
// cluster without glyphs of its own widens the range before it.
std::vector<std::pair<std::size_t, std::size_t>> glyph_ranges(const GlyphRun& run,
                                                              const hyphens::TextSource& source);

// Records the walk into `scene` under `transform`.
void draw_layout(Scene& scene, const flow::TextLayout& layout, const geometry::Affine& transform);

// The layer-space rectangle of a text raster of a w x h layer: a margin of
// 8 units (more when a shaped highlight reaches further), stretched down and
// up to hold every glyph run's line extent, and, for vertical text and
// initial letters, across to hold everything drawn.
RasterRect text_raster_bounds(const flow::TextLayout& layout, const deck_model::TextBlock& block, float w,
                              float h);

}  // namespace deck_text
