/*
 * Tests polygon filling and stroke outlining by comparing covered area with values worked out by
 * hand, so the checks do not depend on how a shape is cut into triangles. Fill results are
 * measured by summing triangle areas. Stroke outlines are mostly passed through the same
 * tessellator first, so overlapping or self-crossing outline pieces count once under the non-zero
 * rule.
 */
#include "geometry/tessellate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace geometry {
namespace {

Polygon rect(double x0, double y0, double x1, double y1, bool clockwise = false) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Adds absolute triangle areas, so triangle winding does not matter but overlapping triangles
// count twice and push the sum above the expected area.
double area(const Triangles& t) {
  double sum = 0.0;
  for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
    const auto& a = t.vertices[t.indices[i]];
    const auto& b = t.vertices[t.indices[i + 1]];
    const auto& c = t.vertices[t.indices[i + 2]];
    sum += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * 0.5;
  }
  return sum;
}

// Shoelace formula: the modulo closes the ring, and the result is signed, positive for the default
// order of rect and negative for its clockwise one. An empty polygon gives 0.
double polygon_area(const Polygon& p) {
  double sum = 0.0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum * 0.5;
}

TEST(FillTessellator, FillsByTheNonZeroRule) {
  struct Case {
    const char* name;
    std::vector<Polygon> polygons;
    double area;
  };
  // Expected areas follow from winding numbers: the reversed hole cancels to 0, leaving 100 - 36 =
  // 64, while same-way nesting reaches 2 and stays filled. The union is 100 + 100 - 25 = 175. The
  // bow tie's two lobes wind opposite ways, yet both are non-zero, giving 25 + 25.
  const Case cases[] = {
      {"one square", {rect(0, 0, 10, 10)}, 100.0},
      {"square with a reversed hole", {rect(0, 0, 10, 10), rect(2, 2, 8, 8, true)}, 64.0},
      {"nested squares of one winding stay filled", {rect(0, 0, 10, 10), rect(2, 2, 8, 8)}, 100.0},
      {"overlapping squares are their union", {rect(0, 0, 10, 10), rect(5, 5, 15, 15)}, 175.0},
      {"a bow tie is split at its crossing", {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 50.0},
      {"nothing", {}, 0.0},
  };
  // One tessellator serves all cases in turn, so state left over from an earlier fill would show
  // up as a wrong area.
  auto tess = fill_tessellator();
  for (const auto& c : cases) {
    const auto result = tess->fill(c.polygons, 0.0);
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->indices.size() % 3, 0U) << c.name;
    EXPECT_NEAR(area(*result), c.area, 1e-3) << c.name;
    for (const auto i : result->indices) EXPECT_LT(i, result->vertices.size()) << c.name;
  }
}

TEST(FillTessellator, CrossingEdgesGetANewVertex) {
  auto tess = fill_tessellator();
  const auto result = tess->fill({{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}, 0.0);
  ASSERT_TRUE(result.has_value());
  // The diagonals cross at (5, 5), which is not an input point, so the tessellator has to create
  // that vertex.
  bool centre = false;
  for (const auto& v : result->vertices)
    centre = centre || (std::fabs(v[0] - 5) < 1e-4 && std::fabs(v[1] - 5) < 1e-4);
  EXPECT_TRUE(centre);
}

TEST(FillTessellator, RefusesPointsThatAreNotFinite) {
  auto tess = fill_tessellator();
  EXPECT_FALSE(tess->fill({{{0, 0}, {NAN, 1}, {1, 1}}}, 0.0).has_value());
  // The tessellator is still usable afterwards.
  EXPECT_NEAR(area(*tess->fill({rect(0, 0, 2, 2)}, 0.0)), 4.0, 1e-6);
}

TEST(StrokeOutline, RoundJoinsAndCaps) {
  struct Case {
    const char* name;
    std::vector<Polyline> lines;
    double width;
    double area;
  };
  const double pi = std::numbers::pi;
  // With width 2 the radius is 1. The segment covers 10 * 2 plus one full disc. The frame spans 12
  // outside and 8 inside, and each rounded corner loses 1 - pi/4, together 4 - pi.
  const Case cases[] = {
      {"open segment: a rectangle and two half discs",
       {{{{0, 0}, {10, 0}}, false}},
       2.0,
       20.0 + pi},
      {"closed square: a frame with rounded outer corners",
       {{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true}},
       2.0,
       12.0 * 12.0 - 8.0 * 8.0 - (4.0 - pi)},
      {"zero width", {{{{0, 0}, {10, 0}}, false}}, 0.0, 0.0},
      {"width not a number", {{{{0, 0}, {10, 0}}, false}}, NAN, 0.0},
  };
  auto tess = fill_tessellator();
  for (const auto& c : cases) {
    const auto outline = stroke_outline(c.lines, c.width, 0.3 / 100.0);
    const auto filled = tess->fill(outline, 0.0);
    ASSERT_TRUE(filled.has_value()) << c.name;
    // Flattened arcs cover slightly less than true ones, hence the 2% slack; the constant keeps a
    // margin when the expected area is 0.
    EXPECT_NEAR(area(*filled), c.area, 0.02 * c.area + 1e-6) << c.name;
  }
}

TEST(StrokeOutline, FollowsTheToleranceOnArcs) {
  // A segment this short at width 20 is practically a circle of radius 10, so nearly all outline
  // points come from the round caps.
  const std::vector<Polyline> dot{{{{0, 0}, {0.001, 0}}, false}};
  const auto coarse = stroke_outline(dot, 20.0, 0.3);
  const auto fine = stroke_outline(dot, 20.0, 0.01);
  ASSERT_EQ(coarse.size(), 1U);
  ASSERT_EQ(fine.size(), 1U);
  EXPECT_LT(coarse[0].size(), fine[0].size());
  // A polygon within 0.3 of a circle of radius 10 loses at most its sagitta.
  EXPECT_GT(std::fabs(polygon_area(coarse[0])), std::numbers::pi * 9.7 * 9.7);
}

}  // namespace
}  // namespace geometry
