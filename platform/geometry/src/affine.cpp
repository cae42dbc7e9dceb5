/*
 * Composes, applies and inverts affine transforms, and finds tight bounding boxes of paths. For a
 * box, each element goes through a SegmentWalker; the ends of the drawn segment are added, then
 * the curve points where x or y turns, found as roots of the derivative.
 */
#include "geometry/affine.hpp"

#include <algorithm>
#include <cmath>

namespace geometry {
namespace {

void include(Rect& r, Point p) {
  r.x0 = std::min(r.x0, p.x);
  r.y0 = std::min(r.y0, p.y);
  r.x1 = std::max(r.x1, p.x);
  r.y1 = std::max(r.y1, p.y);
}

// Roots in (0, 1) of a t² + b t + c.
void unit_roots(double a, double b, double c, std::vector<double>& out) {
  constexpr double eps = 1e-12;
  if (std::abs(a) < eps) {
    if (std::abs(b) > eps) out.push_back(-c / b);
  } else {
    const double disc = b * b - 4.0 * a * c;
    if (disc >= 0.0) {
      const double s = std::sqrt(disc);
      out.push_back((-b + s) / (2.0 * a));
      out.push_back((-b - s) / (2.0 * a));
    }
  }
  // The ends 0 and 1 are left out because the caller adds end points itself. The negated test also
  // drops NaN. The filter runs over the whole vector, so callers pass an empty one.
  std::erase_if(out, [](double t) { return !(t > 0.0 && t < 1.0); });
}

// Parameters where a coordinate of the segment turns.
std::vector<double> extremes(const PathSeg& seg) {
  std::vector<double> ts;
  if (const auto* q = std::get_if<QuadBez>(&seg)) {
    for (auto coord : {&Point::x, &Point::y}) {
      const double a = q->p0.*coord - 2.0 * q->p1.*coord + q->p2.*coord;
      std::vector<double> r;
      // The derivative is linear here. For coordinates 0, 10, 0 it is 20 - 40 t, so the root is
      // 0.5 and the curve reaches 5, not the control point's 10.
      unit_roots(0.0, 2.0 * a, 2.0 * (q->p1.*coord - q->p0.*coord), r);
      ts.insert(ts.end(), r.begin(), r.end());
    }
  } else if (const auto* c = std::get_if<CubicBez>(&seg)) {
    for (auto coord : {&Point::x, &Point::y}) {
      const double d0 = c->p1.*coord - c->p0.*coord;
      const double d1 = c->p2.*coord - c->p1.*coord;
      const double d2 = c->p3.*coord - c->p2.*coord;
      std::vector<double> r;
      // The cubic's derivative divided by 3, which has the same roots.
      unit_roots(d0 - 2.0 * d1 + d2, 2.0 * (d1 - d0), d0, r);
      ts.insert(ts.end(), r.begin(), r.end());
    }
  }
  return ts;
}

}  // namespace

Affine Affine::rotate(double radians) {
  const double c = std::cos(radians), s = std::sin(radians);
  return {{c, s, -s, c, 0.0, 0.0}};
}

Affine Affine::operator*(const Affine& o) const {
  const auto& a = m;
  const auto& b = o.m;
  return {{a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
           a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]}};
}

Point Affine::operator*(Point p) const { return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]}; }

BezPath Affine::operator*(const BezPath& path) const {
  BezPath out = path;
  for (auto& el : out.elements) {
    // Moving the control points is enough, since an affine map of a Bézier curve is the curve of
    // the mapped points.
    for (auto& p : el.p) p = *this * p;
  }
  return out;
}

std::optional<Affine> Affine::inverse() const {
  const double det = determinant();
  if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
  const double inv = 1.0 / det;
  const auto& a = m;
  // The last two entries undo the translation. For {2, 0, 0, 4, 6, 8} the determinant is 8 and the
  // inverse {0.5, 0, 0, 0.25, -3, -2}.
  return Affine{{a[3] * inv, -a[1] * inv, -a[2] * inv, a[0] * inv, (a[2] * a[5] - a[3] * a[4]) * inv,
                 (a[1] * a[4] - a[0] * a[5]) * inv}};
}

std::optional<Rect> bounding_box(const BezPath& path) {
  if (path.empty()) return std::nullopt;
  std::optional<Rect> box;
  auto add = [&](Point p) {
    if (!box) {
      box = Rect{p.x, p.y, p.x, p.y};
    } else {
      include(*box, p);
    }
  };
  SegmentWalker walker;
  for (const auto& el : path.elements) {
    // Read before the step, which moves the current point on.
    const Point before = walker.current();
    auto seg = walker.step(el);
    if (el.op == PathEl::Op::MoveTo) add(el.p[0]);
    if (!seg) continue;
    add(before);
    add(end(*seg));
    for (double t : extremes(*seg)) add(eval(*seg, t));
  }
  // Reached when the path holds nothing but closes; the box is then the single point at the
  // origin.
  if (!box) add(walker.current());
  return box;
}

}  // namespace geometry
