// 2D affine transforms and bounding boxes of paths. A transform maps
// (x, y) to (a x + c y + e, b x + d y + f), the column order of SVG's
// matrix(a b c d e f).
#pragma once

#include <array>
#include <optional>

#include "geometry/path.hpp"

namespace geometry {

struct Affine {
  std::array<double, 6> m{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

  static Affine identity() { return {}; }
  static Affine translate(double x, double y) { return {{1.0, 0.0, 0.0, 1.0, x, y}}; }
  static Affine scale(double sx, double sy) { return {{sx, 0.0, 0.0, sy, 0.0, 0.0}}; }
  // Positive angles (radians) turn +x towards +y.
  static Affine rotate(double radians);

  // This transform applied after `inner`.
  Affine operator*(const Affine& inner) const;
  Point operator*(Point p) const;
  BezPath operator*(const BezPath& path) const;
  double determinant() const { return m[0] * m[3] - m[1] * m[2]; }
  // None when the transform collapses the plane.
  std::optional<Affine> inverse() const;
  friend bool operator==(const Affine&, const Affine&) = default;
};

struct Rect {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding every drawn point of the path (curves by
// their extremes, not their control points), moves included; none for a
// path without elements.
std::optional<Rect> bounding_box(const BezPath& path);

}  // namespace geometry
