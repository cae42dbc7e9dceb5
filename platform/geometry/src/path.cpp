/*
 * Measures, flattens, cuts, builds and reverses paths. Work on whole paths mostly goes through
 * SegmentWalker, which turns elements into self-contained segments by remembering the current
 * point and the subpath start; the segment functions then need no context. A prefix combines them:
 * arclen finds the element holding the cut, inv_arclen the parameter, subsegment the piece, and
 * element_of turns it back into an element. Arcs are built as cubics and so pass through the same
 * functions as other curves.
 */
#include "geometry/path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geometry {
namespace {

// Deep enough for any curve a slide holds; past it the estimate is used as is.
constexpr int kMaxDepth = 24;

// Merges several lambdas into one visitor, so std::visit picks the one for the held alternative. A
// segment type without a matching lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

double hypot(Point p) { return std::hypot(p.x, p.y); }

// Gravesen's estimate: the length lies between the chord and the control
// polygon, and (2 chord + (n - 1) polygon) / (n + 1) is far closer than that
// gap, so the gap bounds the error. Halves split the accuracy budget.
template <std::size_t N>
double bezier_arclen(const std::array<Point, N>& p, double accuracy, int depth) {
  constexpr double n = static_cast<double>(N - 1);
  const double chord = distance(p[0], p[N - 1]);
  double net = 0.0;
  for (std::size_t i = 0; i + 1 < N; ++i) net += distance(p[i], p[i + 1]);
  // For the quadratic (0,0), (1,1), (2,0) the chord is 2 and the polygon 2.828, giving 2.276; the
  // true length is about 2.296, far nearer than the gap of 0.828.
  const double estimate = (2.0 * chord + (n - 1.0) * net) / (n + 1.0);
  // A curve with a coordinate that is not finite has no length to refine.
  if (!(net - chord > accuracy) || depth >= kMaxDepth) return estimate;
  // De Casteljau at one half.
  std::array<Point, N> left{}, right{};
  std::array<Point, N> work = p;
  for (std::size_t level = 0; level < N; ++level) {
    // At each level the first live point belongs to the left half and the last to the right half,
    // which fills from its back. Both must be saved before the loop below overwrites `work`. At
    // the last level both are the shared midpoint.
    left[level] = work[0];
    right[N - 1 - level] = work[N - 1 - level];
    for (std::size_t i = 0; i + 1 + level < N; ++i) work[i] = lerp(work[i], work[i + 1], 0.5);
  }
  return bezier_arclen(left, accuracy / 2.0, depth + 1) + bezier_arclen(right, accuracy / 2.0, depth + 1);
}

// The derivative by t, not a unit tangent; subsegment relies on its length.
Point derivative(const PathSeg& seg, double t) {
  return std::visit(Overloaded{
                        [](const Line& l) { return l.p1 - l.p0; },
                        [t](const QuadBez& q) { return 2.0 * ((1.0 - t) * (q.p1 - q.p0) + t * (q.p2 - q.p1)); },
                        [t](const CubicBez& c) {
                          const double mt = 1.0 - t;
                          return 3.0 * (mt * mt * (c.p1 - c.p0) + 2.0 * mt * t * (c.p2 - c.p1) +
                                        t * t * (c.p3 - c.p2));
                        },
                    },
                    seg);
}

// The element that draws the segment from the current point.
PathEl element_of(const PathSeg& seg) {
  return std::visit(Overloaded{
                        [](const Line& l) { return PathEl::line_to(l.p1); },
                        [](const QuadBez& q) { return PathEl::quad_to(q.p1, q.p2); },
                        [](const CubicBez& c) { return PathEl::curve_to(c.p1, c.p2, c.p3); },
                    },
                    seg);
}

Point element_end(const PathEl& el) {
  switch (el.op) {
    case PathEl::Op::MoveTo:
    case PathEl::Op::LineTo: return el.p[0];
    case PathEl::Op::QuadTo: return el.p[1];
    case PathEl::Op::CurveTo: return el.p[2];
    // A close carries no point of its own. The caller, reverse, stops its scan at a close and
    // never asks for one.
    case PathEl::Op::ClosePath: break;
  }
  return {};
}

}  // namespace

double distance(Point a, Point b) { return hypot(b - a); }
Point lerp(Point a, Point b, double t) { return a + (b - a) * t; }

Point eval(const PathSeg& seg, double t) {
  return std::visit(Overloaded{
                        [t](const Line& l) { return lerp(l.p0, l.p1, t); },
                        [t](const QuadBez& q) {
                          const double mt = 1.0 - t;
                          return mt * mt * q.p0 + 2.0 * mt * t * q.p1 + t * t * q.p2;
                        },
                        [t](const CubicBez& c) {
                          const double mt = 1.0 - t;
                          return mt * mt * mt * c.p0 + 3.0 * mt * mt * t * c.p1 + 3.0 * mt * t * t * c.p2 +
                                 t * t * t * c.p3;
                        },
                    },
                    seg);
}

Point start(const PathSeg& seg) {
  return std::visit([](const auto& s) { return s.p0; }, seg);
}

Point end(const PathSeg& seg) {
  return std::visit(Overloaded{
                        [](const Line& l) { return l.p1; },
                        [](const QuadBez& q) { return q.p2; },
                        [](const CubicBez& c) { return c.p3; },
                    },
                    seg);
}

PathSeg subsegment(const PathSeg& seg, double t0, double t1) {
  const Point a = eval(seg, t0), b = eval(seg, t1);
  // The piece runs its own parameter over 0..1 while t covers dt, so its derivatives are dt times
  // the original ones. A cubic's first handle is a third of its start derivative, a quadratic's is
  // half.
  const double dt = t1 - t0;
  // The end derivatives fix the inner control points exactly.
  return std::visit(Overloaded{
                        [&](const Line&) -> PathSeg { return Line{a, b}; },
                        [&](const QuadBez&) -> PathSeg { return QuadBez{a, a + derivative(seg, t0) * (dt / 2.0), b}; },
                        [&](const CubicBez&) -> PathSeg {
                          // For evenly spaced coordinates 0, 1, 2, 3 cut to 0..0.5, the derivative
                          // is 3 at both ends, so the piece is 0, 0.5, 1, 1.5.
                          return CubicBez{a, a + derivative(seg, t0) * (dt / 3.0), b - derivative(seg, t1) * (dt / 3.0),
                                          b};
                        },
                    },
                    seg);
}

double arclen(const PathSeg& seg, double accuracy) {
  // With a zero or negative accuracy, rounding differences alone could keep the halving going down
  // to kMaxDepth.
  const double acc = std::max(accuracy, 1e-12);
  return std::visit(Overloaded{
                        [](const Line& l) { return distance(l.p0, l.p1); },
                        [acc](const QuadBez& q) { return bezier_arclen(std::array{q.p0, q.p1, q.p2}, acc, 0); },
                        [acc](const CubicBez& c) {
                          return bezier_arclen(std::array{c.p0, c.p1, c.p2, c.p3}, acc, 0);
                        },
                    },
                    seg);
}

double inv_arclen(const PathSeg& seg, double length, double accuracy) {
  // Written as a negation so that NaN gives 0 too.
  if (!(length > 0.0)) return 0.0;
  if (const auto* line = std::get_if<Line>(&seg)) {
    const double total = distance(line->p0, line->p1);
    // A line of zero length takes the first branch, so the division has a positive divisor.
    return total <= length ? 1.0 : length / total;
  }
  // Half of the accuracy is spent on measuring and half on the match below, so together they stay
  // within what the caller asked for.
  const double inner = accuracy / 2.0;
  if (arclen(seg, inner) <= length) return 1.0;
  // Bisection: the length of the first part grows with its parameter.
  double lo = 0.0, hi = 1.0;
  // The count bounds the loop when the accuracy is finer than the measurement can reach; 64
  // halvings already exhaust a double.
  for (int i = 0; i < 64; ++i) {
    const double mid = 0.5 * (lo + hi);
    const double len = arclen(subsegment(seg, 0.0, mid), inner);
    if (std::abs(len - length) <= inner) return mid;
    (len < length ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

void flatten(const PathSeg& seg, double tolerance, std::vector<Point>& out) {
  // Wang's bound: n uniform steps keep a degree-d curve within
  // d (d - 1) max|second difference| / (8 n²) of its polyline.
  double bound = 0.0;
  if (const auto* q = std::get_if<QuadBez>(&seg)) {
    // The second difference is zero for evenly spaced points on a line, and then a single step is
    // enough.
    bound = 2.0 * hypot(q->p0 - 2.0 * q->p1 + q->p2);
  } else if (const auto* c = std::get_if<CubicBez>(&seg)) {
    bound = 6.0 * std::max(hypot(c->p0 - 2.0 * c->p1 + c->p2), hypot(c->p1 - 2.0 * c->p2 + c->p3));
  }
  const double tol = std::max(tolerance, 1e-9);
  // For (0,0), (1,1), (2,0) the second difference has length 2, so the bound is 4; with tolerance
  // 0.01 that is sqrt(4 / 0.08) = 7.07, hence 8 steps.
  const double wanted = std::ceil(std::sqrt(bound / (8.0 * tol)));
  // The conversion to int needs a finite value in range, so other values fall back to one step and
  // large ones stop at 100000.
  const int n = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0, 1.0e5)) : 1;
  for (int i = 1; i < n; ++i) out.push_back(eval(seg, static_cast<double>(i) / n));
  // The stored end point is used instead of eval at 1, so that the polyline meets the next segment
  // without a rounding gap.
  out.push_back(end(seg));
}

std::optional<PathSeg> SegmentWalker::step(const PathEl& el) {
  const Point from = current_;
  switch (el.op) {
    case PathEl::Op::MoveTo:
      current_ = start_ = el.p[0];
      return std::nullopt;
    case PathEl::Op::LineTo: current_ = el.p[0]; return Line{from, el.p[0]};
    case PathEl::Op::QuadTo: current_ = el.p[1]; return QuadBez{from, el.p[0], el.p[1]};
    case PathEl::Op::CurveTo: current_ = el.p[2]; return CubicBez{from, el.p[0], el.p[1], el.p[2]};
    case PathEl::Op::ClosePath:
      // The current point returns to the subpath start even when no line is drawn, so an element
      // after the close continues from there.
      current_ = start_;
      if (from == start_) return std::nullopt;
      return Line{from, start_};
  }
  return std::nullopt;
}

std::vector<PathSeg> segments(const BezPath& path) {
  std::vector<PathSeg> out;
  SegmentWalker walker;
  for (const auto& el : path.elements) {
    if (auto seg = walker.step(el)) out.push_back(*seg);
  }
  return out;
}

double arclen(const BezPath& path, double accuracy) {
  double total = 0.0;
  for (const auto& seg : segments(path)) total += arclen(seg, accuracy);
  return total;
}

BezPath flatten(const BezPath& path, double tolerance) {
  BezPath out;
  SegmentWalker walker;
  std::vector<Point> points;
  for (const auto& el : path.elements) {
    // Moves and closes go through the walker as well, or the next curve would start from a stale
    // point.
    auto seg = walker.step(el);
    if (el.op == PathEl::Op::MoveTo || el.op == PathEl::Op::ClosePath) {
      out.elements.push_back(el);
      continue;
    }
    points.clear();
    if (seg) flatten(*seg, tolerance, points);
    for (Point p : points) out.line_to(p);
  }
  return out;
}

BezPath prefix(const BezPath& path, double fraction, double accuracy) {
  if (!(fraction > 0.0) || !std::isfinite(fraction)) return {};
  if (fraction >= 1.0) return path;
  // Uses the same accuracy as the measurement in the loop, so the lengths subtracted there add up
  // to the total taken here.
  double remaining = fraction * arclen(path, accuracy);
  BezPath out;
  SegmentWalker walker;
  for (const auto& el : path.elements) {
    // Also stops a path of zero length at its first element, so that its prefix is empty, without
    // even a move.
    if (!(remaining > 0.0)) break;
    auto seg = walker.step(el);
    if (el.op == PathEl::Op::MoveTo) {
      out.elements.push_back(el);
      continue;
    }
    if (!seg) continue;
    const double len = arclen(*seg, accuracy);
    if (remaining >= len) {
      out.elements.push_back(el);
    } else {
      const double u = inv_arclen(*seg, remaining, accuracy);
      // For M 0 0 L 10 0 L 10 10 and fraction 0.75, 15 of 20 remain at first. The first line is
      // copied, leaving 5; the second is cut at 0.5 and ends at (10, 5).
      out.elements.push_back(element_of(subsegment(*seg, 0.0, u)));
    }
    // Turns negative after a cut, which ends the loop on the next pass.
    remaining -= len;
  }
  return out;
}

void append_arc(BezPath& path, Point center, Point radii, double start_angle, double sweep, double x_rotation,
                double tolerance) {
  const double cr = std::cos(x_rotation), sr = std::sin(x_rotation);
  // A point (or, given the derivative's factors, a tangent) of the
  // unrotated ellipse, rotated about the centre.
  auto place = [&](double scale_x, double scale_y) {
    const double x = radii.x * scale_x, y = radii.y * scale_y;
    return Point{x * cr - y * sr, x * sr + y * cr};
  };
  const Point first = center + place(std::cos(start_angle), std::sin(start_angle));
  if (path.empty()) {
    path.move_to(first);
  } else {
    path.line_to(first);
  }
  // The start point has been added by now, so an empty sweep still leaves a move or a line to it.
  if (sweep == 0.0 || !std::isfinite(sweep)) return;
  // A cubic through a circular arc of angle a strays at most
  // r · 4/27 · sin⁶(a/4) / cos²(a/4) from it; pieces of a quarter turn or
  // less are split further until that meets the tolerance.
  const double r = std::max(std::abs(radii.x), std::abs(radii.y));
  // The small subtraction keeps rounding from adding a piece: a full turn gives 4, not 5.
  int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2.0) - 1e-9)));
  for (; n < 4096; n *= 2) {
    const double q = std::abs(sweep) / n / 4.0;
    // A full circle of radius 100 with tolerance 0.01 starts with 4 pieces that stray about 0.055;
    // doubled to 8 they stray about 0.00085, and the loop stops.
    const double err = r * 4.0 / 27.0 * std::pow(std::sin(q), 6) / (std::cos(q) * std::cos(q));
    if (err <= tolerance) break;
  }
  const double step = sweep / n;
  // Handle length relative to the radius, about 0.5523 for a quarter turn. It takes the sign of
  // the sweep, so the handles also point the right way for a negative one.
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  double a0 = start_angle;
  for (int i = 0; i < n; ++i) {
    const double a1 = a0 + step;
    const Point p0 = center + place(std::cos(a0), std::sin(a0));
    const Point p3 = center + place(std::cos(a1), std::sin(a1));
    const Point d0 = place(-std::sin(a0), std::cos(a0));
    const Point d1 = place(-std::sin(a1), std::cos(a1));
    path.curve_to(p0 + d0 * k, p3 - d1 * k, p3);
    a0 = a1;
  }
}

BezPath ellipse(Point center, Point radii, double tolerance) {
  BezPath path;
  append_arc(path, center, radii, 0.0, 2.0 * std::numbers::pi, 0.0, tolerance);
  path.close_path();
  return path;
}

BezPath rounded_rect(Point p0, Point p1, std::array<double, 4> radii, double tolerance) {
  const double x0 = std::min(p0.x, p1.x), x1 = std::max(p0.x, p1.x);
  const double y0 = std::min(p0.y, p1.y), y1 = std::max(p0.y, p1.y);
  const auto [tl, tr, br, bl] = radii;
  constexpr double quarter = std::numbers::pi / 2.0;
  BezPath path;
  // Starts just past the top-left corner, which is drawn last and leads back to this point.
  path.move_to({x0 + tl, y0});
  if (tr > 0.0) {
    // The path is not empty here, so append_arc first draws the straight edge up to the corner.
    // Only sharp corners need a line of their own.
    append_arc(path, {x1 - tr, y0 + tr}, {tr, tr}, -quarter, quarter, 0.0, tolerance);
  } else {
    path.line_to({x1, y0});
  }
  if (br > 0.0) {
    append_arc(path, {x1 - br, y1 - br}, {br, br}, 0.0, quarter, 0.0, tolerance);
  } else {
    path.line_to({x1, y1});
  }
  if (bl > 0.0) {
    append_arc(path, {x0 + bl, y1 - bl}, {bl, bl}, quarter, quarter, 0.0, tolerance);
  } else {
    path.line_to({x0, y1});
  }
  if (tl > 0.0) {
    append_arc(path, {x0 + tl, y0 + tl}, {tl, tl}, 2.0 * quarter, quarter, 0.0, tolerance);
  } else {
    path.line_to({x0, y0});
  }
  path.close_path();
  return path;
}

BezPath reverse(const BezPath& path) {
  BezPath out;
  std::size_t i = 0;
  const auto& els = path.elements;
  while (i < els.size()) {
    // One subpath: a move (or the origin), its drawing elements, an optional close.
    std::size_t j = i;
    Point begin{};
    if (els[j].op == PathEl::Op::MoveTo) begin = els[j++].p[0];
    std::size_t k = j;
    while (k < els.size() && els[k].op != PathEl::Op::MoveTo && els[k].op != PathEl::Op::ClosePath) ++k;
    const bool closed = k < els.size() && els[k].op == PathEl::Op::ClosePath;
    // Holds the point before each drawing element, which is where that element ends once reversed.
    std::vector<Point> starts;
    Point at = begin;
    for (std::size_t e = j; e < k; ++e) {
      starts.push_back(at);
      at = element_end(els[e]);
    }
    // The old end of the subpath becomes its start. M A, L B, Q C D turns into M D, Q C B, L A.
    out.move_to(at);
    for (std::size_t e = k; e > j; --e) {
      const PathEl& el = els[e - 1];
      const Point to = starts[e - 1 - j];
      switch (el.op) {
        case PathEl::Op::LineTo: out.line_to(to); break;
        case PathEl::Op::QuadTo: out.quad_to(el.p[0], to); break;
        // The controls swap places, as the curve is now run from its far end.
        case PathEl::Op::CurveTo: out.curve_to(el.p[1], el.p[0], to); break;
        default: break;
      }
    }
    if (closed) {
      // The closing edge joined the last point to the first; this close joins the same two the
      // other way round.
      out.close_path();
      // Steps past the close. Without it a subpath consisting of a lone close would never advance
      // the outer loop.
      ++k;
    }
    i = k;
  }
  return out;
}

}  // namespace geometry
