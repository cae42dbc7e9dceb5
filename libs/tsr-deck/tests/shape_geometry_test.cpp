#include <gtest/gtest.h>

#include <cmath>

#include "tsr_deck/mask.hpp"
#include "tsr_deck/shape_paths.hpp"

namespace tsr_deck::shape_paths {
namespace {

using deck_model::PathEl;
using deck_model::ShapeGeometry;
using deck_model::Vec2;

// The end point of each element; closes are left out.
std::vector<Vec2> points(const std::vector<PathEl>& els) {
  std::vector<Vec2> out;
  for (const auto& el : els) {
    if (const auto* m = std::get_if<PathEl::MoveTo>(&el.value)) out.push_back(m->p);
    if (const auto* l = std::get_if<PathEl::LineTo>(&el.value)) out.push_back(l->p);
    if (const auto* c = std::get_if<PathEl::CubicTo>(&el.value)) out.push_back(c->p);
  }
  return out;
}

TEST(ShapeGeometry, RectanglesLinesAndCircles) {
  Options o;
  EXPECT_EQ(geometry("rounded-rectangle", 40, 20, o), ShapeGeometry::rect(10));
  o.corner_radius = -3;
  EXPECT_EQ(geometry("rounded-rectangle", 40, 20, o), ShapeGeometry::rect(0));
  EXPECT_EQ(geometry("rounded-rectangle", std::nanf(""), 20, o), ShapeGeometry::rect(0));
  EXPECT_EQ(geometry("line", 400, 8, {}), ShapeGeometry::rect(4));
  EXPECT_EQ(geometry("circle", 10, 10, {}), ShapeGeometry::ellipse());
  EXPECT_EQ(geometry("rectangle", 10, 10, {}), ShapeGeometry::rect(0));
  EXPECT_EQ(geometry("blob", 10, 20, {}), ShapeGeometry::path(path("rectangle", 10, 20, {})));
  EXPECT_EQ(points(path("blob", 10, 20, {})), (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
}

TEST(ShapeGeometry, PolygonsAndStars) {
  struct Case {
    std::string_view kind;
    std::uint64_t corners;
    std::size_t points;
  };
  const Case cases[] = {{"polygon", 0, 6}, {"polygon", 2, 6},  {"polygon", 100, 48}, {"polygon", 3, 3},
                        {"star", 0, 10},   {"star", 4, 8},     {"star", 7, 14}};
  for (const auto& c : cases) {
    Options o;
    o.corners = c.corners;
    const auto pts = points(path(c.kind, 100, 100, o));
    EXPECT_EQ(pts.size(), c.points) << c.kind << " " << c.corners;
    // Stretched to touch all four sides.
    float lo_x = 1e9F, hi_x = -1e9F, lo_y = 1e9F, hi_y = -1e9F;
    for (const auto p : pts) {
      lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
    }
    EXPECT_NEAR(lo_x, 0, 1e-3) << c.kind;
    EXPECT_NEAR(hi_x, 100, 1e-3) << c.kind;
    EXPECT_NEAR(lo_y, 0, 1e-3) << c.kind;
    EXPECT_NEAR(hi_y, 100, 1e-3) << c.kind;
  }
  // Five points: the inner ratio is cos 72° / cos 36°, before stretching.
  const auto star = radial(5, 0.382F);
  EXPECT_EQ(star.size(), 10U);
}

TEST(ShapeGeometry, ArrowsAndRings) {
  const auto up = path("arrow-up", 160, 400, {});
  const auto pts = points(up);
  ASSERT_EQ(pts.size(), 7U);
  EXPECT_NEAR(pts[3].x, 80, 1e-3);  // the tip
  EXPECT_NEAR(pts[3].y, 0, 1e-3);
  EXPECT_NEAR(pts[2].y, 180, 1e-3);  // the head's base
  const auto left = points(path("arrow-left", 400, 160, {}));
  EXPECT_NEAR(left[3].x, 0, 1e-3);
  EXPECT_NEAR(left[3].y, 80, 1e-3);
  Options o;
  o.inner_radius = 100;
  const auto ring = path("ring", 100, 100, o);
  ASSERT_EQ(ring.size(), 12U);
  EXPECT_NEAR(points(ring)[5].y, 50 - 50 * 0.98F, 1e-3);  // the inner ellipse's top
  o.inner_radius = 0;
  EXPECT_NEAR(points(path("ring", 100, 100, o))[5].y, 50 - 50 * 0.02F, 1e-3);
  EXPECT_EQ(path("bubble", 400, 260, {}).size(), 13U);
  EXPECT_EQ(path("heart", 300, 280, {}).size(), 8U);
  EXPECT_EQ(path("cloud", 400, 260, {}).size(), 9U);
}

TEST(ShapeGeometry, NaturalSizes) {
  EXPECT_EQ(natural_size("line"), (std::pair{400.0F, 8.0F}));
  EXPECT_EQ(natural_size("arrow-up"), (std::pair{160.0F, 400.0F}));
  EXPECT_EQ(natural_size("no-such-shape"), (std::pair{400.0F, 250.0F}));
}

TEST(FittedPath, StretchesIntoTheBox) {
  const auto fitted = mask::fitted_path("M10 10 L20 30", false, 100, 200);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(points(*fitted), (std::vector<Vec2>{{0, 0}, {100, 200}}));
  EXPECT_FALSE(mask::fitted_path("M0 5 L10 5", false, 100, 200));
  const auto flat = mask::fitted_path("M0 5 L10 5", true, 100, 200);
  ASSERT_TRUE(flat);
  EXPECT_EQ(points(*flat), (std::vector<Vec2>{{0, 100}, {100, 100}}));
  EXPECT_FALSE(mask::fitted_path("M0 0", true, 100, 200));
  EXPECT_FALSE(mask::fitted_path("M0 0 L", true, 100, 200));
}

}  // namespace
}  // namespace tsr_deck::shape_paths
