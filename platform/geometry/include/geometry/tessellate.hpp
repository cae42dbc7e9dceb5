// Polygon fill tessellation and stroke outlines: the two polygon services the
// 3D extrusion of text and shapes needs. Both are interfaces so that the
// library behind them (the GLU tessellator, Clipper's offsetting) stays out of
// every caller; `fill_tessellator` and `stroke_outline` give the built-in ones.
// Nothing here flattens curves: inputs are closed polygons or polylines.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "geometry/path.hpp"

namespace geometry {

using Polygon = std::vector<Point>;  // closed, the last point not repeating the first

struct Triangles {
  std::vector<std::array<float, 2>> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};

enum class TessError { Failed, TooManyVertices };
std::string_view display(TessError error);

// Fills polygons with the non-zero rule, intersections resolved (crossing
// edges get new vertices). One tessellator may be reused for many fills;
// one thread at a time.
class FillTessellator {
 public:
  virtual ~FillTessellator() = default;
  // `tolerance` merges vertices closer than it; 0 merges only equal ones.
  virtual std::expected<Triangles, TessError> fill(const std::vector<Polygon>& polygons,
                                                   double tolerance) = 0;
};

std::unique_ptr<FillTessellator> fill_tessellator();

// One subpath of a stroke: a polyline, closed (its last point joins its
// first) or open (its ends get caps).
struct Polyline {
  std::vector<Point> points;
  bool closed = false;
};

// The outline of a stroke of `width` with round joins and round caps, as
// polygons whose non-zero fill is the stroked area; arcs are flattened
// within `tolerance`. Empty for a width that is not positive and finite.
std::vector<Polygon> stroke_outline(const std::vector<Polyline>& lines, double width,
                                    double tolerance);

}  // namespace geometry
