/*
 * Checks affine transforms and path bounding boxes against values worked out by hand. Paths are
 * built directly or parsed from SVG text, and a transformed path is compared through its SVG form.
 */
#include "geometry/affine.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace geometry {
namespace {

void expect_near(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(Affine, ComposesAndInverts) {
  const Affine t = Affine::translate(10, 20) * Affine::rotate(std::numbers::pi / 2) * Affine::scale(2, 3);
  expect_near(t * Point{1, 0}, {10, 22});  // scaled to (2, 0), turned to (0, 2), moved
  // Scaled to (0, 3), turned to (-3, 0), then moved.
  expect_near(t * Point{0, 1}, {7, 20});
  const auto inv = t.inverse();
  ASSERT_TRUE(inv);
  expect_near(*inv * (t * Point{3, -4}), {3, -4});
  // A zero scale flattens the plane onto a line, so there is no inverse to return.
  EXPECT_FALSE(Affine::scale(0, 1).inverse());
  EXPECT_EQ(Affine::identity() * Point(5, 6), (Point{5, 6}));

  BezPath path;
  path.move_to({0, 0});
  path.curve_to({1, 0}, {1, 1}, {0, 1});
  const BezPath moved = Affine::translate(1, 1) * path;
  EXPECT_EQ(to_svg(moved), "M 1 1 C 2 1 2 2 1 2");
}

// The curves peak below their control points: the quadratic reaches half the control height of
// 100, the cubic three quarters of it. A lone move still counts as a point of the box.
TEST(BoundingBox, HoldsTheCurveNotItsControls) {
  struct Case {
    std::string_view svg;
    std::optional<Rect> want;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"M 5 5", Rect{5, 5, 5, 5}},
      {"M 0 0 L 10 -5 M 20 20", Rect{0, -5, 20, 20}},
      {"M 0 0 Q 50 100 100 0", Rect{0, 0, 100, 50}},
      {"M 0 0 C 0 100 100 100 100 0", Rect{0, 0, 100, 75}},
      {"M 0 0 C 100 0 0 0 100 0", Rect{0, 0, 100, 0}},
  };
  for (const auto& c : cases) {
    auto path = parse_svg_path(c.svg);
    ASSERT_TRUE(path) << c.svg;
    const auto box = bounding_box(*path);
    ASSERT_EQ(box.has_value(), c.want.has_value()) << c.svg;
    // Both are empty here, since the assertion above has already matched them.
    if (!box) continue;
    EXPECT_NEAR(box->x0, c.want->x0, 1e-9) << c.svg;
    EXPECT_NEAR(box->y0, c.want->y0, 1e-9) << c.svg;
    EXPECT_NEAR(box->x1, c.want->x1, 1e-9) << c.svg;
    EXPECT_NEAR(box->y1, c.want->y1, 1e-9) << c.svg;
  }
}

}  // namespace
}  // namespace geometry
