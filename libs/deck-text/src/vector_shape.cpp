/*
 * Turns shape layers into vector paths and records their fill and stroke in a scene. draw_shape is
 * the entry point: it builds the outline with shape_path, fills it, then strokes it, cutting the
 * outline short when the stroke is only partly drawn. Paths are in the layer's own coordinates,
 * and the transform is handed to the scene with them. Bad numbers in radii or dash patterns fall
 * back to plain values instead of reaching the scene.
 */
#include "deck_text/vector_shape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace deck_text {
namespace {

using deck_model::ShapeGeometry;
using geometry::Point;

Point pt(deck_model::Vec2 v) { return {static_cast<double>(v.x), static_cast<double>(v.y)}; }

// |r| clamped to half the shorter side of the box.
double clamp_radius(float r, double bw, double bh) {
  // A radius of 30 in a 100 by 40 box becomes 20. A negative radius counts by its size and NaN
  // gives square corners.
  const double a = std::fabs(static_cast<double>(r));
  const double limit = std::min(bw, bh) / 2.0;
  if (std::isnan(a)) return 0.0;
  return std::min(a, limit);
}

}  // namespace

geometry::BezPath shape_path(const ShapeGeometry& geometry, float w, float h) {
  const ShapeGeometry& g = geometry.unstyled();
  const double dw = w, dh = h;
  // Width or height may be negative, in which case the box extends to the other side of the
  // origin. Sorting the corners keeps bw and bh at zero or above, as clamp_radius needs.
  const Point p0{std::min(dw, 0.0), std::min(dh, 0.0)};
  const Point p1{std::max(dw, 0.0), std::max(dh, 0.0)};
  const double bw = p1.x - p0.x, bh = p1.y - p0.y;
  const Point center{dw / 2.0, dh / 2.0};

  if (const auto* r = std::get_if<ShapeGeometry::Rect>(&g.value)) {
    const double radius = clamp_radius(r->corner_radius, bw, bh);
    return geometry::rounded_rect(p0, p1, {radius, radius, radius, radius}, kShapeTolerance);
  }
  if (const auto* r = std::get_if<ShapeGeometry::RoundedRect>(&g.value)) {
    std::array<double, 4> radii{};
    // Each corner is clamped on its own, so one large radius does not shrink the others.
    for (size_t i = 0; i < 4; ++i) radii[i] = clamp_radius(r->radii[i], bw, bh);
    return geometry::rounded_rect(p0, p1, radii, kShapeTolerance);
  }
  if (std::holds_alternative<ShapeGeometry::Ellipse>(g.value)) {
    return geometry::ellipse(center, {std::fabs(dw / 2.0), std::fabs(dh / 2.0)}, kShapeTolerance);
  }
  if (const auto* r = std::get_if<ShapeGeometry::Revolved>(&g.value)) {
    // Profile x values act as fractions of the half size. For a width of 200 and a profile from
    // 0.5 to 1, the outer radius is 100 and the inner one 50. hi starts at 0, so negative values
    // never widen the outline.
    double hi = 0.0;
    std::optional<double> lo;
    for (const auto& v : r->profile) {
      const double x = v.x;
      if (x > hi) hi = x;
      if (!lo || x < *lo) lo = x;
    }
    geometry::BezPath out = geometry::ellipse(center, {std::fabs(dw * hi / 2.0), std::fabs(dh * hi / 2.0)},
                                    kShapeTolerance);
    // A profile that reaches 0 or below touches the axis and stays solid. An empty profile leaves
    // lo unset, and a NaN minimum fails the finite test.
    if (lo && std::isfinite(*lo) && *lo > 0.0) {
      // Reversed, so the non-zero fill leaves a hole: a ring.
      const geometry::BezPath inner = geometry::reverse(geometry::ellipse(
          center, {std::fabs(dw * *lo / 2.0), std::fabs(dh * *lo / 2.0)}, kShapeTolerance));
      out.elements.insert(out.elements.end(), inner.elements.begin(), inner.elements.end());
    }
    return out;
  }
  geometry::BezPath out;
  if (const auto* r = std::get_if<ShapeGeometry::Path>(&g.value)) {
    using E = deck_model::PathEl;
    // Path points are taken as they are and not scaled to w and h. A geometry that matches none of
    // the kinds above, nor this one, yields an empty path.
    for (const auto& el : r->elements) {
      if (const auto* m = std::get_if<E::MoveTo>(&el.value)) {
        out.move_to(pt(m->p));
      } else if (const auto* l = std::get_if<E::LineTo>(&el.value)) {
        out.line_to(pt(l->p));
      } else if (const auto* q = std::get_if<E::QuadTo>(&el.value)) {
        out.quad_to(pt(q->c), pt(q->p));
      } else if (const auto* c = std::get_if<E::CubicTo>(&el.value)) {
        out.curve_to(pt(c->c1), pt(c->c2), pt(c->p));
      } else {
        out.close_path();
      }
    }
  }
  return out;
}

geometry::BezPath path_prefix(const geometry::BezPath& path, double fraction) {
  return geometry::prefix(path, fraction, kArcAccuracy);
}

StrokeStyle stroke_style(const deck_model::Shape& shape) {
  StrokeStyle s;
  if (shape.stroke) s.width = shape.stroke->width;
  const deck_model::PathStyle* style = shape.geometry.innermost_style();
  // Cap, join and dashes come from the path style alone. Without one, only the width differs from
  // the StrokeStyle defaults.
  if (style == nullptr) return s;
  if (style->cap) {
    switch (*style->cap) {
      case deck_model::StrokeCap::Butt: s.cap = Cap::Butt; break;
      case deck_model::StrokeCap::Round: s.cap = Cap::Round; break;
      case deck_model::StrokeCap::Square: s.cap = Cap::Square; break;
    }
  }
  if (style->join) {
    switch (*style->join) {
      case deck_model::StrokeJoin::Miter: s.join = Join::Miter; break;
      case deck_model::StrokeJoin::Round: s.join = Join::Round; break;
      case deck_model::StrokeJoin::Bevel: s.join = Join::Bevel; break;
    }
  }
  // A pattern with a negative or non-finite entry, or one so short that it
  // would draw dust, is ignored rather than drawn wrongly.
  double sum = 0.0;
  bool usable = std::isfinite(style->dash_offset) && !style->dash.empty();
  // Zero entries are allowed as long as the total reaches 0.25: {0, 4} is kept, {0.1, 0.1} is
  // dropped and leaves a solid line.
  for (const float d : style->dash) {
    if (!std::isfinite(d) || d < 0.0F) usable = false;
    sum += static_cast<double>(d);
  }
  if (usable && sum >= 0.25) {
    s.dashes.assign(style->dash.begin(), style->dash.end());
    s.dash_offset = style->dash_offset;
  }
  return s;
}

void draw_shape(Scene& scene, const deck_model::Shape& shape, const geometry::Affine& transform, float w,
                float h) {
  const geometry::BezPath path = shape_path(shape.geometry, w, h);
  const deck_model::PathStyle* style = shape.geometry.innermost_style();
  // The fill goes first so that the stroke lies on top of it. It uses the whole path even while
  // the stroke is partly drawn.
  if (shape.fill) {
    scene.fill({path, style != nullptr && style->even_odd, transform, *shape.fill});
  }
  if (!shape.stroke) return;
  geometry::BezPath stroked = path;
  // A progress of 1 or more, or none at all, strokes the full outline without computing a prefix.
  if (style != nullptr && style->stroke_progress && *style->stroke_progress < 1.0F) {
    const double t = *style->stroke_progress;
    if (!(t > 0.0)) return;  // nothing of the outline is drawn yet
    stroked = path_prefix(path, t);
  }
  // Moving stroked is fine because it is a copy; path itself was needed whole for the fill.
  scene.stroke({std::move(stroked), stroke_style(shape), transform, shape.stroke->color});
}

}  // namespace deck_text
