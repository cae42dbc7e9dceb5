// 2D path geometry: points, line, quadratic and cubic Bézier segments, and
// paths made of move, line, curve and close elements. Measures and cuts
// them: flattening to polylines within a distance tolerance, arc length and
// its inverse within an absolute accuracy, and the prefix of a path up to a
// fraction of its length. Reads and writes SVG path data. Coordinates are
// f64 in whatever space the caller uses; nothing here draws or fills.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace geometry {

struct Point {
  double x = 0.0, y = 0.0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
  friend Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
  friend bool operator==(const Point&, const Point&) = default;
};

double distance(Point a, Point b);
Point lerp(Point a, Point b, double t);

struct Line {
  Point p0, p1;
  friend bool operator==(const Line&, const Line&) = default;
};

struct QuadBez {
  Point p0, p1, p2;
  friend bool operator==(const QuadBez&, const QuadBez&) = default;
};

struct CubicBez {
  Point p0, p1, p2, p3;
  friend bool operator==(const CubicBez&, const CubicBez&) = default;
};

using PathSeg = std::variant<Line, QuadBez, CubicBez>;

// The point at parameter t in 0..1.
Point eval(const PathSeg& seg, double t);
Point start(const PathSeg& seg);
Point end(const PathSeg& seg);
// The same curve over parameters t0..t1, reparameterised to 0..1.
PathSeg subsegment(const PathSeg& seg, double t0, double t1);
// Arc length within `accuracy` (absolute, in path units).
double arclen(const PathSeg& seg, double accuracy);
// The parameter at which the arc length from the start equals `length`,
// within `accuracy`; 0 for lengths at or below 0, 1 at or past the end.
double inv_arclen(const PathSeg& seg, double length, double accuracy);
// Appends points along the segment, its start excluded and its end
// included, such that no point of the curve lies farther than `tolerance`
// from the polyline.
void flatten(const PathSeg& seg, double tolerance, std::vector<Point>& out);

struct PathEl {
  enum class Op : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };
  Op op = Op::MoveTo;
  // MoveTo and LineTo use p[0]; QuadTo p[0] (control) and p[1]; CurveTo
  // p[0], p[1] (controls) and p[2]; ClosePath none.
  std::array<Point, 3> p{};

  static PathEl move_to(Point p) { return {Op::MoveTo, {p, {}, {}}}; }
  static PathEl line_to(Point p) { return {Op::LineTo, {p, {}, {}}}; }
  static PathEl quad_to(Point c, Point p) { return {Op::QuadTo, {c, p, {}}}; }
  static PathEl curve_to(Point c1, Point c2, Point p) { return {Op::CurveTo, {c1, c2, p}}; }
  static PathEl close_path() { return {Op::ClosePath, {}}; }
  friend bool operator==(const PathEl&, const PathEl&) = default;
};

struct BezPath {
  std::vector<PathEl> elements;

  void move_to(Point p) { elements.push_back(PathEl::move_to(p)); }
  void line_to(Point p) { elements.push_back(PathEl::line_to(p)); }
  void quad_to(Point c, Point p) { elements.push_back(PathEl::quad_to(c, p)); }
  void curve_to(Point c1, Point c2, Point p) { elements.push_back(PathEl::curve_to(c1, c2, p)); }
  void close_path() { elements.push_back(PathEl::close_path()); }
  bool empty() const { return elements.empty(); }
  friend bool operator==(const BezPath&, const BezPath&) = default;
};

// Walks a path's elements keeping the current point and the subpath start.
// A drawing element before any move starts at the origin. A close gives its
// closing line only when the current point differs from the subpath start.
class SegmentWalker {
 public:
  // The segment the element draws from the current point, if any, and moves
  // the current point past it.
  std::optional<PathSeg> step(const PathEl& el);
  Point current() const { return current_; }
  Point subpath_start() const { return start_; }

 private:
  Point current_{}, start_{};
};

// The drawn segments of a path in order.
std::vector<PathSeg> segments(const BezPath& path);
// The summed arc length of all segments, each within `accuracy`.
double arclen(const BezPath& path, double accuracy);
// The path with every curve replaced by line elements within `tolerance`.
// Moves and closes are kept.
BezPath flatten(const BezPath& path, double tolerance);
// The first `fraction` of the path by arc length. Elements are copied while
// they fit; the element that holds the cut is cut at the parameter of the
// remaining length and appended as a line, quadratic or cubic ending at the
// cut point (a close becomes a line); later elements, moves included, are
// dropped. A fraction that is not positive and finite gives the empty path;
// one at or above 1 a copy of the whole path.
BezPath prefix(const BezPath& path, double fraction, double accuracy);

// Appends an elliptical arc around `center` with radii rx, ry (axis rotated
// by x_rotation radians), from angle `start_angle` through `sweep` radians
// (positive runs from +x towards +y), as cubics each within `tolerance` of
// the true arc. Continues from the current point with a line to the arc's
// start when the path is not empty, else moves there.
void append_arc(BezPath& path, Point center, Point radii, double start_angle, double sweep, double x_rotation,
                double tolerance);
// Closed shapes, clockwise on screen (y downwards).
BezPath ellipse(Point center, Point radii, double tolerance);
// A rectangle from (x0, y0) to (x1, y1) whose corners are quarter circles of
// the radii top-left, top-right, bottom-right, bottom-left (0 for a sharp
// corner). Radii are used as given; clamping is the caller's choice.
BezPath rounded_rect(Point p0, Point p1, std::array<double, 4> radii, double tolerance);
// The path with its direction reversed, subpath by subpath.
BezPath reverse(const BezPath& path);

// SVG path data ("M 0 0 L 10 0 Z"): every command of SVG 1.1, relative and
// absolute, with implicit repetition; arcs become cubics of at most a
// quarter turn. Any syntax error gives none; empty data gives the empty path.
std::optional<BezPath> parse_svg_path(std::string_view text);
// SVG path data of the path with absolute commands (M, L, Q, C, Z), numbers
// in their shortest round-trip form.
std::string to_svg(const BezPath& path);

}  // namespace geometry
