/*
 * Lays out text for the vertical writing modes. Shaping runs up to twice: the block is shaped
 * normally, the clusters that should stand upright are shaped again with vertical metrics, and the
 * whole block is then reshaped with the advance differences so that line breaking sees the upright
 * heights. The upright glyphs come back beside the shaped text, keyed by the byte offset where
 * their cluster starts. The affine helpers map line coordinates, with x along the line and y
 * across lines, to box coordinates with y pointing down, and give the ink box of upright glyphs.
 */
#include "deck_text/writing.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_text/fonts.hpp"
#include "richtext/glyphs.hpp"

namespace deck_text {

// Returns nothing when the determinant is zero, infinite or NaN, since no usable inverse exists
// then. The translation is the original one run backwards through the inverted 2×2 part.
std::optional<Affine> Affine::inverse() const {
  const double det = a * d - b * c;
  if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return Affine{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

namespace writing {

// a and b are the two block-direction edges of a band and matter only for vertical-lr. With a
// block extent of 100, vertical-rl puts y = 0 at x = 100, so the first line is at the right edge.
Affine Axes::project(double a, double b) const {
  using deck_model::WritingMode;
  switch (writing_mode) {
    case WritingMode::HorizontalTb:
      return {};
    case WritingMode::VerticalRl:
    case WritingMode::SidewaysRl:
      // (x, y) -> (block − y, x)
      return {0.0, 1.0, -1.0, 0.0, static_cast<double>(block_extent), 0.0};
    // Mirrors the band in place, so lines still progress rightwards while the top of each line
    // faces right. With a = 10 and b = 30, y = 10 lands at x = 30 and y = 30 at x = 10.
    case WritingMode::VerticalLr:
      // (x, y) -> (a + b − y, x)
      return {0.0, 1.0, -1.0, 0.0, a + b, 0.0};
    case WritingMode::SidewaysLr:
      // (x, y) -> (y, inline − x)
      return {0.0, -1.0, 1.0, 0.0, 0.0, static_cast<double>(inline_extent)};
  }
  return {};
}

const UprightCluster* UprightClusters::get(std::uint32_t start) const {
  const auto it = map_.find(start);
  return it == map_.end() ? nullptr : &it->second;
}

// Finds clusters whose start lies in [start, end), in text order; one that starts earlier and
// reaches into the range is left out. The pointers refer to entries of this object and must not
// outlive it.
std::vector<const UprightCluster*> UprightClusters::in_run(std::uint32_t start,
                                                           std::uint32_t end) const {
  std::vector<const UprightCluster*> out;
  for (auto it = map_.lower_bound(start); it != map_.end() && it->first < end; ++it)
    out.push_back(&it->second);
  return out;
}

std::vector<UprightRange> UprightClusters::ranges() const {
  std::vector<UprightRange> out;
  for (const auto& [start, cl] : map_) out.push_back({cl.start, cl.end, cl.advance_adjust});
  return out;
}

// Rotated characters and any value ICU may report beyond the three named ones share the default,
// so they lie on their side.
Orientation vertical_orientation(char32_t c) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_VERTICAL_ORIENTATION)) {
    case U_VO_UPRIGHT:
      return Orientation::U;
    case U_VO_TRANSFORMED_ROTATED:
      return Orientation::Tr;
    case U_VO_TRANSFORMED_UPRIGHT:
      return Orientation::Tu;
    default:
      return Orientation::R;
  }
}

namespace {

// Decodes the first character of the byte range. The range must be non-empty, within the text and
// cut no UTF-8 sequence at either end. Callers must test `boundary`, not the result, because a
// real U+0000 also returns 0.
char32_t first_char(const std::string& text, std::uint32_t start, std::uint32_t end,
                    bool& boundary) {
  boundary = false;
  if (start >= end || end > text.size()) return 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  if (U8_IS_TRAIL(s[start]) || (end < text.size() && U8_IS_TRAIL(s[end]))) return 0;
  auto i = static_cast<int32_t>(start);
  UChar32 c = 0;
  U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
  if (c < 0) return 0;
  boundary = true;
  return static_cast<char32_t>(c);
}

// Rejects the object replacement character and the C0, DEL and C1 controls before asking for the
// orientation.
bool candidate(char32_t c) {
  if (c == 0xFFFC || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  return vertical_orientation(c) != Orientation::R;
}

}  // namespace

// Centres the glyph across the line: the midpoint of top and bottom is projected together with the
// position u along the line.
std::pair<double, double> glyph_origin(std::pair<double, double> offset, const Affine& p, double u,
                                       double top, double bottom) {
  const double mid = (top + bottom) / 2.0;
  return {p.e + p.a * u + p.c * mid + offset.first, p.f + p.b * u + p.d * mid + offset.second};
}

// Font bounds have y pointing up, so they are negated and swapped into y-down coordinates. The
// transform acts about each glyph's own origin before its position is added.
std::array<float, 4> upright_ink(const richtext::Run& run,
                                 std::span<const PositionedUprightGlyph> glyphs,
                                 const std::optional<Affine>& glyph_transform) {
  if (!run.font) return {0.0F, 0.0F, 0.0F, 0.0F};
  const Affine t = glyph_transform.value_or(Affine{});
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  bool any = false;
  for (const auto& g : glyphs) {
    double bx0 = 0.0, by0 = 0.0, bx1 = 0.0, by1 = 0.0;
    if (const auto b = richtext::glyph_bounds(run.font, g.id, run.size, run.variations)) {
      bx0 = b->x_min;
      by0 = -b->y_max;
      bx1 = b->x_max;
      by1 = -b->y_min;
    } else if (richtext::glyph_has_colour(run.font, g.id)) {
      by0 = -run.metrics.ascent;
      bx1 = run.size;
      by1 = run.metrics.descent;
    } else {
      continue;
    }
    // All four corners are needed, since a rotation or skew can make any of them the extreme one.
    for (const auto& [cx, cy] : {std::pair{bx0, by0}, std::pair{bx1, by0}, std::pair{bx0, by1},
                                 std::pair{bx1, by1}}) {
      const auto [px, py] = t.apply(cx, cy);
      x0 = std::min(x0, px + g.x);
      y0 = std::min(y0, py + g.y);
      x1 = std::max(x1, px + g.x);
      y1 = std::max(y1, py + g.y);
    }
    any = true;
  }
  if (!any) return {0.0F, 0.0F, 0.0F, 0.0F};
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
          static_cast<float>(y1)};
}

std::pair<Shaped, UprightClusters> shape(Fonts& fonts, const deck_model::TextBlock& block) {
  using deck_model::WritingMode;
  Shaped first = fonts.shape(block);
  const auto mode = block.flow.writing_mode;
  // The sideways modes rotate whole lines, so like horizontal text they need no upright clusters.
  if (mode != WritingMode::VerticalRl && mode != WritingMode::VerticalLr) return {first, {}};
  const std::string text = block.text();
  bool any = false;
  {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    for (int32_t i = 0; i < static_cast<int32_t>(text.size()) && !any;) {
      UChar32 c = 0;
      U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
      // A quick scan that spares most text the second pass. It is looser than `candidate`, so
      // passing it does not promise that a cluster will qualify. Ill-formed bytes decode as
      // negative and are skipped.
      if (c > 0 && c != 0xFFFC && vertical_orientation(static_cast<char32_t>(c)) != Orientation::R)
        any = true;
    }
  }
  if (!any) return {first, {}};

  std::vector<std::pair<std::size_t, const deck_model::TextStyle*>> ends;
  std::size_t total = 0;
  for (const auto& run : block.runs) {
    total += run.text.size();
    ends.emplace_back(total, &run.style);
  }
  // Finds the style of a byte offset by the first cumulative end beyond it. With runs of 3 and 4
  // bytes the ends are 3 and 7, so offset 3 belongs to the second run. Empty runs are never
  // picked.
  const auto style_at = [&](std::size_t n) -> const deck_model::TextStyle* {
    for (const auto& [end, style] : ends)
      if (end > n) return style;
    return nullptr;
  };

  UprightClusters map;
  const richtext::Layout& layout = first.layout;
  for (const auto& run : layout.runs) {
    if (!run.font) continue;
    // Converts font units to the run's size; the minimum of 1 prevents a division by zero.
    const float scale = run.size / static_cast<float>(std::max<std::uint32_t>(run.font.units_per_em(), 1));
    for (const auto& cl : run.clusters) {
      bool boundary = false;
      const char32_t c = first_char(layout.text, cl.start, cl.end, boundary);
      if (!boundary || !candidate(c)) continue;
      const deck_model::TextStyle* style = style_at(cl.start);
      if (style == nullptr) continue;
      std::vector<richtext::Feature> features;
      if (!style->typography.features.empty()) {
        if (auto f = richtext::parse_features(style->typography.features)) features = *f;
      }
      const std::string_view language = richtext::is_language_tag(style->typography.language)
                                            ? std::string_view(style->typography.language)
                                            : std::string_view();
      const auto glyphs = richtext::shape_vertical(
          run.font, std::string_view(layout.text).substr(cl.start, cl.end - cl.start),
          run.variations, features, language);
      UprightCluster up;
      up.start = cl.start;
      up.end = cl.end;
      double pen_x = 0.0, pen_y = 0.0;
      for (const auto& g : glyphs) {
        // Font y points up and layout y down, hence the subtractions: a downward advance of −1000
        // units moves the pen to +1000.
        up.glyphs.push_back({(pen_x + g.x_offset) * scale, (pen_y - g.y_offset) * scale, g.id});
        pen_x += g.x_advance;
        pen_y -= g.y_advance;
      }
      const double v = pen_y * scale;
      // Without glyphs or a positive downward advance the cluster cannot stand upright and keeps
      // its rotated form.
      if (up.glyphs.empty() || v <= 0.0) continue;
      // These characters should be rotated unless the font has a vertical alternate, which shows
      // as glyph ids that differ from those of the horizontal shaping.
      if (vertical_orientation(c) == Orientation::Tr) {
        bool same = up.glyphs.size() == cl.glyph_count;
        for (std::uint32_t g = 0; same && g < cl.glyph_count; ++g)
          same = run.glyphs[cl.glyph_start + g].id == up.glyphs[g].id;
        if (same) continue;  // no vertical form: drawn rotated
      }
      // The change to the advance along the line. A height of 20, a horizontal advance of 12 and a
      // letter spacing of 1 give 20 − 12 + 2 = 10.
      up.advance_adjust =
          static_cast<float>(v) - cl.advance + 2.0F * style->letter_spacing;
      map.insert(std::move(up));
    }
  }
  if (map.empty()) return {first, {}};
  const auto ranges = map.ranges();
  // The upright advances can move line breaks, so the block is shaped again and the first result
  // dropped. The map stays usable because it is keyed by text offset, not by line or run.
  Shaped again = fonts.shape(block, ranges);
  return {std::move(again), std::move(map)};
}

}  // namespace writing
}  // namespace deck_text
