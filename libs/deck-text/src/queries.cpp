/*
 * Answers geometric questions about a finished text layout: where lines, inline boxes, selections
 * and hyphen marks lie, and which link is under a point. A layout is a list of parts, each with
 * shaped lines and a TextSource, and the queries speak in source offsets. Line geometry goes out
 * through Part::placement, and query points come back through its inverse. Hyphen marks are not
 * part of the shaped lines, so selection and link_at look at them separately. The Fonts methods
 * lay a block out first and then ask.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_text/flow.hpp"
#include "deck_text/fonts.hpp"
#include "richtext/lines.hpp"
#include "bounds.hpp"

namespace deck_text::flow {

namespace {

using detail::Bounds;

// The bounding box of a rectangle under a map.
Bounds transformed(const Affine& m, double x0, double y0, double x1, double y1) {
  // All four corners are needed, since under a rotation any of them can be the extreme.
  Bounds b;
  b.add(m.apply(x0, y0));
  b.add(m.apply(x1, y0));
  b.add(m.apply(x0, y1));
  b.add(m.apply(x1, y1));
  return b;
}

Rect box_of(const Bounds& b) { return rect_box(b.x0, b.y0, b.x1, b.y1); }

}  // namespace

Rect rect_box(double x0, double y0, double x1, double y1) {
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0),
          static_cast<float>(y1 - y0)};
}

// Lines without an entry are not shifted, so an empty offsets list leaves a part where it was laid
// out.
std::array<float, 2> Part::offset(std::size_t line) const {
  return line < offsets.size() ? offsets[line] : std::array<float, 2>{0.0F, 0.0F};
}

Affine Part::placement(std::size_t line, const writing::Axes& axes) const {
  const auto [dx, dy] = offset(line);
  const auto& lines = layout.layout.lines;
  double top = 0.0, bottom = 0.0;
  if (line < lines.size()) {
    top = lines[line].top + dy;
    bottom = lines[line].bottom + dy;
  }
  // The line is shifted first and projected second, so the extent handed to project must already
  // include dy. A line out of range gets a zero extent.
  return axes.project(top, bottom) * Affine::translate(dx, dy);
}

// Results point into this layout's parts, so they last only while those stay unchanged.
std::vector<TextLine> TextLayout::lines() const {
  std::vector<TextLine> out;
  const writing::Axes ax = axes();
  for (const Part& part : parts) {
    const auto& ls = part.layout.layout.lines;
    for (std::size_t i = 0; i < ls.size(); ++i)
      out.push_back({&part, i, &ls[i], part.placement(i, ax), part.offset(i)});
  }
  return out;
}

std::vector<std::pair<const hyphens::Mark*, Affine>> TextLayout::marks_placed() const {
  std::vector<std::pair<const hyphens::Mark*, Affine>> out;
  const writing::Axes ax = axes();
  // LineHyphen::mark has already added an origin to these coordinates, so only the projection
  // applies here.
  for (const auto& m : marks) out.emplace_back(&m, ax.project(m.y0, m.y1));
  return out;
}

std::vector<std::pair<std::size_t, Rect>> TextLayout::inline_boxes() const {
  std::vector<std::pair<std::size_t, Rect>> out;
  for (const TextLine& tl : lines()) {
    const auto& layout = tl.part->layout.layout;
    for (const auto& li : tl.line->items) {
      if (li.kind != richtext::Item::Kind::Box) continue;
      const auto& box = layout.boxes[li.index];
      const double x0 = li.x, x1 = li.x + box.width;
      // Boxes stand on the baseline: height 12 on a baseline at 30 spans 18 to 30.
      const double y1 = tl.line->baseline, y0 = y1 - box.height;
      out.emplace_back(tl.part->source.index(box.index),
                       box_of(transformed(tl.placement, std::min(x0, x1), std::min(y0, y1),
                                          std::max(x0, x1), std::max(y0, y1))));
    }
  }
  return out;
}

// For each part the range is clipped to the part's source span and turned into shaped offsets.
// With a plain part of base 10 and 20 bytes, 5 to 15 becomes 10 to 15, shaped 0 to 5. Rectangles
// of marks follow those of all parts.
std::vector<Rect> TextLayout::selection(std::size_t start, std::size_t end) const {
  std::vector<Rect> out;
  const writing::Axes ax = axes();
  for (const Part& part : parts) {
    const auto& layout = part.layout.layout;
    const std::size_t lo = part.source.base, hi = part.source.index(layout.text.size());
    const std::size_t s = std::max(start, lo), e = std::min(end, hi);
    if (s >= e) continue;
    const auto from = static_cast<std::uint32_t>(part.source.shaped(s));
    const auto to = static_cast<std::uint32_t>(part.source.shaped(e));
    for (const auto& lr : richtext::selection_rects(layout, from, to)) {
      out.push_back(box_of(transformed(part.placement(lr.line, ax), lr.rect.x0, lr.rect.y0,
                                       lr.rect.x1, lr.rect.y1)));
    }
  }
  for (const auto& [mark, transform] : marks_placed()) {
    if (mark->source_index < start || mark->source_index >= end) continue;
    out.push_back(box_of(transformed(transform, mark->x0, mark->y0, mark->x1, mark->y1)));
  }
  return out;
}

// Returns left, top, right and bottom, whereas selection's rectangles hold width and height: a
// first rectangle {10, 20, 30, 5} becomes {10, 20, 40, 25}. Later rectangles are ignored, and an
// empty selection gives zeros.
Rect TextLayout::range_box(std::size_t start, std::size_t end) const {
  if (parts.size() == 1 && parts[0].offsets.empty() && parts[0].source.is_plain() &&
      marks.empty() && !deck_model::is_vertical(writing_mode)) {
    const auto& layout = parts[0].layout.layout;
    const auto a = richtext::caret(layout, static_cast<std::uint32_t>(start),
                                   richtext::Affinity::Downstream);
    const auto b =
        richtext::caret(layout, static_cast<std::uint32_t>(end), richtext::Affinity::Upstream);
    // An end caret on another line says nothing about the width on this one, so the box collapses
    // to the start caret's x.
    const float x1 = a.y0 == b.y0 ? std::max(a.x0, b.x0) : a.x0;
    return {a.x0, a.y0, x1, a.y1};
  }
  const auto sel = selection(start, end);
  if (sel.empty()) return {0.0F, 0.0F, 0.0F, 0.0F};
  const Rect& r = sel.front();
  return {r[0], r[1], r[0] + r[2], r[1] + r[3]};
}

std::optional<std::string> TextLayout::link_at(const deck_model::TextBlock& block, double x,
                                               double y) const {
  std::optional<std::size_t> hit;
  for (const auto& [mark, transform] : marks_placed()) {
    const auto inv = transform.inverse();
    if (!inv) continue;
    const auto [px, py] = inv->apply(x, y);
    if (mark->x0 <= px && px < mark->x1 && mark->y0 <= py && py < mark->y1) {
      hit = mark->source_index;
      break;
    }
  }
  const writing::Axes ax = axes();
  // Parts are tried last to first, so where they overlap the later one wins.
  for (auto p = parts.rbegin(); !hit && p != parts.rend(); ++p) {
    const auto& layout = p->layout.layout;
    if (!p->offsets.empty() || deck_model::is_vertical(writing_mode)) {
      for (std::size_t i = 0; i < layout.lines.size() && !hit; ++i) {
        const auto inv = p->placement(i, ax).inverse();
        if (!inv) continue;
        const auto [px, py] = inv->apply(x, y);
        const auto& line = layout.lines[i];
        // Top is inclusive and bottom exclusive, so a point on an edge shared by two lines hits
        // one of them.
        if (py < line.top || py >= line.bottom) continue;
        const auto at = richtext::hit_cluster_on_line(layout, i, static_cast<float>(px));
        if (at && *at >= line.start && *at < line.end) hit = p->source.index(*at);
      }
    } else if (const auto at =
                   richtext::hit_cluster(layout, static_cast<float>(x), static_cast<float>(y))) {
      hit = p->source.index(*at);
    }
  }
  if (!hit) return std::nullopt;
  // Walks the joined run lengths: with runs of 5 and 3 bytes, 4 falls in the first and 5 in the
  // second. A hit at or past the end has no link.
  std::size_t end = 0;
  for (const auto& run : block.runs) {
    end += run.text.size();
    if (*hit < end) return run.style.link;
  }
  return std::nullopt;
}

void TextLayout::fit_block_extent(float box_width) {
  // Horizontal text keeps its extent, and infinite, NaN and non-positive widths are ignored.
  if (deck_model::is_vertical(writing_mode) && std::isfinite(box_width) && box_width > 0.0F)
    block_extent = box_width;
}

}  // namespace deck_text::flow

namespace deck_text {

flow::TextLayout Fonts::layout_in_box(const deck_model::TextBlock& block, float width,
                                      float height) {
  const float along = deck_model::inline_extent(block.flow.writing_mode, width, height);
  flow::TextLayout l = layout(block, along);
  l.fit_block_extent(width);
  return l;
}

std::vector<flow::Rect> Fonts::range_boxes(const deck_model::TextBlock& block, float width,
                                           std::span<const std::pair<std::size_t, std::size_t>> ranges) {
  // One layout serves all the ranges, and the boxes come back in their order.
  const flow::TextLayout l = layout(block, width);
  std::vector<flow::Rect> out;
  for (const auto& [s, e] : ranges) out.push_back(l.range_box(s, e));
  return out;
}

std::optional<std::string> Fonts::link_at_in_box(const deck_model::TextBlock& block, float width,
                                                 float height, double x, double y) {
  // Layout is the costly step, so a block without links returns before it.
  const bool links = std::any_of(block.runs.begin(), block.runs.end(),
                                 [](const auto& r) { return r.style.link.has_value(); });
  if (!links) return std::nullopt;
  return layout_in_box(block, width, height).link_at(block, x, y);
}

}  // namespace deck_text
