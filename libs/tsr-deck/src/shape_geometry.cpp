// Named shape kinds drawn into a box, and path data fitted to a box.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/affine.hpp"
#include "geometry/path.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_model/catalog.hpp"

namespace tsr_deck::shape_paths {
namespace {

using deck_model::PathEl;
using deck_model::ShapeGeometry;

// Upper limit for the corners of polygons and stars. A star has two points per corner, so it can
// reach 96 points.
constexpr std::size_t max_corners = 48;
// Control-point distance of a quarter circle of radius 1 drawn as a cubic.
constexpr float kappa = 0.5522848F;

std::vector<PathEl> from_points(std::initializer_list<Point> points, float w, float h) {
  const std::vector<Point> v(points);
  return polygon(v, w, h);
}

Point at(float x, float y, float w, float h) { return {x * w, y * h}; }

// Draws a rounded body in the upper 78 percent of the box, with the tail reaching down to the
// bottom edge. The outline runs clockwise from the top left, so the lower edge is drawn from right
// to left, with the tail tip in between.
std::vector<PathEl> bubble(float w, float h) {
  const float b = 0.78F * h;
  const float r = std::min({0.22F * std::min(w, b), w / 2.0F, b / 2.0F});
  // The distance from the box corner to the control point, not from the start of the arc. That
  // makes it 1 - kappa, or 0.4477152, times the radius.
  const float k = 0.44771522F * r;
  return {PathEl::move_to({r, 0}),
          PathEl::line_to({w - r, 0}),
          PathEl::cubic_to({w - k, 0}, {w, k}, {w, r}),
          PathEl::line_to({w, b - r}),
          PathEl::cubic_to({w, b - k}, {w - k, b}, {w - r, b}),
          PathEl::line_to({std::min(0.24F * w + r, w - r), b}),
          PathEl::line_to({0.1F * w, h}),  // the tail tip
          PathEl::line_to({std::min(0.06F * w + r, w - r), b}),
          PathEl::line_to({r, b}),
          PathEl::cubic_to({k, b}, {0, b - k}, {0, b - r}),
          PathEl::line_to({0, r}),
          PathEl::cubic_to({0, k}, {k, 0}, {r, 0}),
          PathEl::close()};
}

// Cubic outlines given as fractions of the box: a start point, then
// triples of control, control, end.
std::vector<PathEl> curves(Point start, std::initializer_list<std::array<Point, 3>> cubics, float w, float h) {
  // A cubic starts where the one before it ended, which is why a triple has no start point of its
  // own.
  std::vector<PathEl> out{PathEl::move_to(at(start.x, start.y, w, h))};
  for (const auto& c : cubics) {
    out.push_back(PathEl::cubic_to(at(c[0].x, c[0].y, w, h), at(c[1].x, c[1].y, w, h), at(c[2].x, c[2].y, w, h)));
  }
  out.push_back(PathEl::close());
  return out;
}

}  // namespace

// Points are fractions of the box, so (0.5, 1) in a 200 by 100 box becomes (100, 100). An empty
// list gives a path with nothing but a close.
std::vector<PathEl> polygon(std::span<const Point> points, float w, float h) {
  std::vector<PathEl> out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point p{points[i].x * w, points[i].y * h};
    out.push_back(i == 0 ? PathEl::move_to(p) : PathEl::line_to(p));
  }
  out.push_back(PathEl::close());
  return out;
}

// Spreads points evenly around a circle, starting at the top, and then stretches them to fill the
// unit box. For n = 4 the result is (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5). With an inner ratio
// the count doubles and the odd points sit on the smaller radius, which makes a star.
std::vector<Point> radial(std::size_t n, std::optional<float> inner_ratio) {
  const std::size_t count = inner_ratio ? 2 * n : n;
  std::vector<Point> pts;
  for (std::size_t i = 0; i < count; ++i) {
    const double a = static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(count) - std::numbers::pi / 2;
    const double radius = (inner_ratio && i % 2 == 1) ? *inner_ratio : 1.0;
    pts.push_back({static_cast<float>(std::cos(a) * radius), static_cast<float>(std::sin(a) * radius)});
  }
  // Returns early for n = 0, because the bounds below start from the first point.
  if (pts.empty()) return pts;
  Point lo = pts[0], hi = pts[0];
  for (const auto& p : pts) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  // The tiny minimum avoids a division by zero when the points share a coordinate, as a single
  // point does.
  const Point size{std::max(hi.x - lo.x, 0.000001F), std::max(hi.y - lo.y, 0.000001F)};
  for (auto& p : pts) p = {(p.x - lo.x) / size.x, (p.y - lo.y) / size.y};
  return pts;
}

// Appends a closed ellipse to path without clearing it, so several can be combined. It starts at
// the top, and d mirrors the x offsets, which reverses the direction for the same outline.
void ellipse(bool clockwise, std::vector<PathEl>& path, float cx, float cy, float rx, float ry) {
  const float kx = kappa * rx, ky = kappa * ry, d = clockwise ? 1.0F : -1.0F;
  path.push_back(PathEl::move_to({cx, cy - ry}));
  path.push_back(PathEl::cubic_to({cx + d * kx, cy - ry}, {cx + d * rx, cy - ky}, {cx + d * rx, cy}));
  path.push_back(PathEl::cubic_to({cx + d * rx, cy + ky}, {cx + d * kx, cy + ry}, {cx, cy + ry}));
  path.push_back(PathEl::cubic_to({cx - d * kx, cy + ry}, {cx - d * rx, cy + ky}, {cx - d * rx, cy}));
  path.push_back(PathEl::cubic_to({cx - d * rx, cy - ky}, {cx - d * kx, cy - ry}, {cx, cy - ry}));
  path.push_back(PathEl::close());
}

// An arrow that points right in the unit box. The head is a share of the length and the stem a
// share of the height: 0.4 and 0.5 give a shaft from x 0 to 0.6 between y 0.25 and 0.75, with the
// tip at (1, 0.5).
std::array<Point, 7> arrow(float head, float stem) {
  const float s = std::clamp(stem, 0.02F, 1.0F);
  const float h = std::clamp(head, 0.05F, 1.0F);
  return {{{0, 0.5F - s / 2}, {1 - h, 0.5F - s / 2}, {1 - h, 0}, {1, 0.5F}, {1 - h, 1}, {1 - h, 0.5F + s / 2},
           {0, 0.5F + s / 2}}};
}

std::vector<PathEl> path(std::string_view kind, float w, float h, const Options& o) {
  if (kind == "triangle") return from_points({{0.5F, 0}, {1, 1}, {0, 1}}, w, h);
  if (kind == "check")
    return from_points({{0, 0.58F}, {0.14F, 0.43F}, {0.37F, 0.69F}, {0.86F, 0}, {1, 0.15F}, {0.38F, 1}}, w, h);
  if (kind == "chevron")
    return from_points({{0, 0}, {0.72F, 0}, {1, 0.5F}, {0.72F, 1}, {0, 1}, {0.28F, 0.5F}}, w, h);
  if (kind == "lightning")
    return from_points(
        {{0.48F, 0}, {0.88F, 0}, {0.62F, 0.37F}, {1, 0.37F}, {0.24F, 1}, {0.42F, 0.58F}, {0, 0.58F}}, w, h);
  if (kind == "cross")
    return from_points({{0.2F, 0}, {0.5F, 0.3F}, {0.8F, 0}, {1, 0.2F}, {0.7F, 0.5F}, {1, 0.8F}, {0.8F, 1},
                        {0.5F, 0.7F}, {0.2F, 1}, {0, 0.8F}, {0.3F, 0.5F}, {0, 0.2F}},
                       w, h);
  if (kind == "polygon") {
    // Two corners or fewer cannot enclose an area, so they fall back to a hexagon.
    const std::size_t n = o.corners > 2 ? std::min<std::size_t>(o.corners, max_corners) : 6;
    return polygon(radial(n, std::nullopt), w, h);
  }
  if (kind == "star") {
    const std::size_t n = o.corners <= 2 ? 5 : std::min<std::size_t>(o.corners, max_corners);
    float ratio = 0.4F;
    // The ratio places the inner points where the edges of a regular star cross: about 0.38 for
    // five corners. Eight would give about 0.77 and is held at 0.6. For three and four corners the
    // formula gives -1 and 0, so those keep 0.4.
    if (o.corners != 3 && o.corners != 4) {
      const double dn = static_cast<double>(n);
      ratio = static_cast<float>(
          std::clamp(std::cos(2 * std::numbers::pi / dn) / std::cos(std::numbers::pi / dn), 0.3, 0.6));
    }
    return polygon(radial(n, ratio), w, h);
  }
  if (kind == "ring") {
    const float rx = w / 2, ry = h / 2;
    // The inner radius is a percentage of the outer one. The limits keep both the hole and the
    // band from vanishing.
    const float f = std::clamp(o.inner_radius / 100.0F, 0.02F, 0.98F);
    std::vector<PathEl> out;
    ellipse(true, out, rx, ry, rx, ry);
    // Opposite winding makes the hole under non-zero filling.
    ellipse(false, out, rx, ry, rx * f, ry * f);
    return out;
  }
  if (kind == "arrow-up" || kind == "arrow-down" || kind == "arrow-left" || kind == "arrow-right") {
    // The arrow is turned while still in unit coordinates, so the head size is measured along the
    // direction of the arrow: against the height for up and down, against the width for left and
    // right.
    auto pts = arrow(o.head_size / 100.0F, o.stem_length / 100.0F);
    for (auto& p : pts) {
      // The tip at (1, 0.5) goes to (0.5, 0) for up, (0.5, 1) for down and (0, 0.5) for left. The
      // right arrow needs no change.
      if (kind == "arrow-up") p = {p.y, 1 - p.x};
      else if (kind == "arrow-down") p = {p.y, p.x};
      else if (kind == "arrow-left") p = {1 - p.x, p.y};
    }
    return polygon(pts, w, h);
  }
  if (kind == "bubble") return bubble(w, h);
  // Goes from the bottom tip up the left side to the notch at (0.5, 0.18) and back down the right.
  // The second three curves mirror the first three, so a change on one side needs its counterpart.
  if (kind == "heart")
    return curves({0.5F, 1},
                  {{{{0.16F, 0.74F}, {0, 0.52F}, {0, 0.3F}}},
                   {{{0, 0.12F}, {0.12F, 0}, {0.27F, 0}}},
                   {{{0.37F, 0}, {0.46F, 0.07F}, {0.5F, 0.18F}}},
                   {{{0.54F, 0.07F}, {0.63F, 0}, {0.73F, 0}}},
                   {{{0.88F, 0}, {1, 0.12F}, {1, 0.3F}}},
                   {{{1, 0.52F}, {0.84F, 0.74F}, {0.5F, 1}}}},
                  w, h);
  // The last curve ends at (0.76, 1), and closing the path draws the flat base back to (0.25, 1).
  if (kind == "cloud")
    return curves({0.25F, 1},
                  {{{{0.11F, 1}, {0, 0.89F}, {0, 0.75F}}},
                   {{{0, 0.62F}, {0.09F, 0.52F}, {0.2F, 0.5F}}},
                   {{{0.17F, 0.33F}, {0.3F, 0.2F}, {0.43F, 0.25F}}},
                   {{{0.47F, 0.1F}, {0.57F, 0}, {0.69F, 0}}},
                   {{{0.83F, 0}, {0.92F, 0.14F}, {0.88F, 0.42F}}},
                   {{{0.95F, 0.45F}, {1, 0.56F}, {1, 0.7F}}},
                   {{{1, 0.87F}, {0.9F, 1}, {0.76F, 1}}}},
                  w, h);
  // An unknown kind is drawn as the full box instead of failing.
  return from_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, w, h);
}

ShapeGeometry geometry(std::string_view kind, float w, float h, const Options& o) {
  if (kind == "circle") return ShapeGeometry::ellipse();
  if (kind == "rectangle") return ShapeGeometry::rect(0);
  // A negative or NaN box clamps the radius to 0 rather than inverting the range.
  const float half = std::max(std::min(w, h) / 2.0F, 0.0F);
  // std::max returns a NaN that is its first argument, so NaN needs a check of its own.
  const float limit = std::isnan(half) ? 0.0F : half;
  // A line is a rectangle with the largest possible radius, which rounds its ends: 100 by 4 gets a
  // radius of 2.
  if (kind == "line") return ShapeGeometry::rect(limit);
  if (kind == "rounded-rectangle") {
    // The radius cannot exceed half the shorter side, so 50 in a 200 by 60 box becomes 30. NaN is
    // handled first because std::clamp would let it through.
    const float r = std::isnan(o.corner_radius) ? 0.0F : std::clamp(o.corner_radius, 0.0F, limit);
    return ShapeGeometry::rect(r);
  }
  return ShapeGeometry::path(path(kind, w, h, o));
}

// Uses the catalogue's default size if both sides are given and positive, otherwise 400 by 250.
std::pair<float, float> natural_size(std::string_view kind) {
  for (const auto& item : tsr_model::catalog::catalog().items("shapes")) {
    if (item.id != kind) continue;
    if (item.defaultWidth && item.defaultHeight && std::min(*item.defaultWidth, *item.defaultHeight) > 0.0F)
      return {*item.defaultWidth, *item.defaultHeight};
    // The first entry with this id decides; a later duplicate is not looked at.
    break;
  }
  return {400.0F, 250.0F};
}

}  // namespace tsr_deck::shape_paths

namespace tsr_deck::mask {

// Stretches the path so that its bounding box fills w by h, each axis on its own. With bounds of
// 10 to 30 in x and 0 to 10 in y, the point (20, 5) lands at (50, 25) in a 100 by 50 box.
std::optional<std::vector<deck_model::PathEl>> fitted_path(std::string_view text, bool allow_flat, float w,
                                                          float h) {
  using deck_model::PathEl;
  // The length is checked before parsing, which bounds the work done on one path.
  if (text.size() > 65'536) return std::nullopt;
  const auto parsed = geometry::parse_svg_path(text);
  if (!parsed) return std::nullopt;
  const auto box = geometry::bounding_box(*parsed);
  if (!box) return std::nullopt;
  if (!std::isfinite(box->x0) || !std::isfinite(box->y0) || !std::isfinite(box->x1) || !std::isfinite(box->y1))
    return std::nullopt;
  const double bw = box->width(), bh = box->height();
  // With allow_flat, one side may be zero, so a straight horizontal or vertical line is accepted.
  // A path that is a single point is refused either way.
  if (allow_flat ? !(bw > 0.0 || bh > 0.0) : !(bw > 0.0 && bh > 0.0)) return std::nullopt;
  const auto map = [&](geometry::Point p) {
    // A flat axis has no extent to divide by, so its points go to the middle of the box.
    const double fx = bw > 0.0 ? (p.x - box->x0) / bw : 0.5;
    const double fy = bh > 0.0 ? (p.y - box->y0) / bh : 0.5;
    return deck_model::Vec2{static_cast<float>(fx * w), static_cast<float>(fy * h)};
  };
  std::vector<PathEl> out;
  using Op = geometry::PathEl::Op;
  for (const auto& el : parsed->elements) {
    // Control points go through the same mapping as end points. It just scales and shifts, so the
    // mapped curve keeps its course relative to the box.
    switch (el.op) {
      case Op::MoveTo: out.push_back(PathEl::move_to(map(el.p[0]))); break;
      case Op::LineTo: out.push_back(PathEl::line_to(map(el.p[0]))); break;
      case Op::QuadTo: out.push_back(PathEl::quad_to(map(el.p[0]), map(el.p[1]))); break;
      case Op::CurveTo: out.push_back(PathEl::cubic_to(map(el.p[0]), map(el.p[1]), map(el.p[2]))); break;
      case Op::ClosePath: out.push_back(PathEl::close()); break;
    }
  }
  return out;
}

}  // namespace tsr_deck::mask
