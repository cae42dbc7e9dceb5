/*
 * Checks how shape geometry becomes outlines, how a path style changes the stroke, and which
 * pixels come out. The path tests compare shape_path with outlines built directly from geometry
 * calls at the same kShapeTolerance, because exact equality needs both sides to approximate curves
 * alike. The drawing tests pass a Shape to draw_shape, which appends commands to a Scene, then
 * read those commands back or hand the scene to render_scene. A reused Scene has to be reset
 * between draws, or the earlier commands would be counted too.
 */
#include "deck_text/vector_shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_text/raster_size.hpp"
#include "deck_text/scene.hpp"

namespace deck_text {
namespace {

using deck_model::PathStyle;
using deck_model::Shape;
using deck_model::ShapeGeometry;
using geometry::BezPath;
using geometry::Point;

// An empty path fails the calling test without stopping it; the zero rectangle keeps later
// comparisons from reading an absent value.
geometry::Rect box(const BezPath& p) {
  const auto b = geometry::bounding_box(p);
  EXPECT_TRUE(b);
  return b.value_or(geometry::Rect{});
}

// The end point follows the control points, so its index depends on the operation: 1 for a
// quadratic, 2 for a cubic, 0 for a move or line. The path needs at least one element, as back()
// on an empty vector is undefined.
Point last_point(const BezPath& p) {
  using Op = geometry::PathEl::Op;
  const auto& el = p.elements.back();
  return el.op == Op::QuadTo ? el.p[1] : el.op == Op::CurveTo ? el.p[2] : el.p[0];
}

TEST(VectorShape, CornerRadiiAreClamped) {
  // A 100 x 40 box: radius 50 draws 20, so the path equals the one of 20.
  struct Case {
    float radius, drawn;
  };
  // The limit is half the shorter side, 40 / 2 = 20. A negative radius counts by its size, so -5
  // draws 5, and NaN draws square corners.
  const Case cases[] = {{50.0F, 20.0F}, {-5.0F, 5.0F}, {std::nanf(""), 0.0F}};
  for (const auto& c : cases) {
    const auto want = geometry::rounded_rect({0, 0}, {100, 40}, {c.drawn, c.drawn, c.drawn, c.drawn},
                                             kShapeTolerance);
    EXPECT_EQ(shape_path(ShapeGeometry::rect(c.radius), 100, 40), want) << c.radius;
  }
  // Each corner is limited on its own: 50 drops to 20 and -7 becomes 7, while 3 and 0 stay.
  const auto rr = shape_path(ShapeGeometry::rounded_rect({50, 3, -7, 0}), 100, 40);
  EXPECT_EQ(rr, geometry::rounded_rect({0, 0}, {100, 40}, {20, 3, 7, 0}, kShapeTolerance));
}

TEST(VectorShape, NegativeWidthFlipsTheBox) {
  const auto r = box(shape_path(ShapeGeometry::rect(0), -100, 50));
  EXPECT_EQ(r, (geometry::Rect{-100, 0, 0, 50}));
  const auto e = box(shape_path(ShapeGeometry::ellipse(), -100, 50));
  EXPECT_NEAR(e.x0, -100, 1e-6);
  EXPECT_NEAR(e.x1, 0, 1e-6);
  EXPECT_NEAR(e.y0, 0, 1e-6);
  EXPECT_NEAR(e.y1, 50, 1e-6);
}

TEST(VectorShape, RevolvedProfileMakesARing) {
  // The first value of a profile point scales the half size: 1.0 gives outer radii 100 and 50, 0.4
  // gives a hole of 40 and 20. The hole runs in reverse, so its winding cancels the outer one
  // under the non-zero rule.
  const auto ring = shape_path(ShapeGeometry::revolved({{0.4F, 0}, {1.0F, 1}}), 200, 100);
  const auto outer = geometry::ellipse({100, 50}, {100, 50}, kShapeTolerance);
  // 0.4F widened to double differs from 0.4, so the float literal is needed for the coordinates to
  // match exactly.
  const auto inner = geometry::reverse(geometry::ellipse({100, 50}, {100.0 * 0.4F, 50.0 * 0.4F}, kShapeTolerance));
  BezPath want = outer;
  want.elements.insert(want.elements.end(), inner.elements.begin(), inner.elements.end());
  EXPECT_EQ(ring, want);
  EXPECT_EQ(shape_path(ShapeGeometry::revolved({{0.0F, 0}, {1.0F, 1}}), 200, 100), outer);
}

TEST(VectorShape, PathPrefix) {
  BezPath line;
  line.move_to({0, 0});
  line.line_to({100, 0});
  const auto half = path_prefix(line, 0.5);
  const Point end = last_point(half);
  EXPECT_NEAR(end.x, 50.0, 1e-9);
  EXPECT_NEAR(end.y, 0.0, 1e-9);

  BezPath square;
  square.move_to({0, 0});
  square.line_to({10, 0});
  square.line_to({10, 10});
  square.line_to({0, 10});
  square.close_path();
  // The perimeter is 40, so a quarter is 10 units: just the first side, held as one move and one
  // line.
  const auto quarter = path_prefix(square, 0.25);
  ASSERT_EQ(quarter.elements.size(), 2U);
  EXPECT_EQ(quarter.elements[0], square.elements[0]);
  EXPECT_NEAR(last_point(quarter).x, 10.0, 1e-9);

  for (const double t : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(path_prefix(square, t).empty()) << t;
  }
  EXPECT_EQ(path_prefix(square, 1.0), square);
}

Shape styled(PathStyle style) {
  Shape s;
  s.geometry = ShapeGeometry::styled(ShapeGeometry::rect(0), std::move(style));
  s.fill = deck_model::Color{1, 0, 0, 1};
  s.stroke = deck_model::Stroke{2.0F, deck_model::Color{0, 0, 1, 1}};
  return s;
}

TEST(VectorShape, DashPatterns) {
  struct Case {
    std::vector<float> dash;
    float offset;
    std::vector<double> used;
  };
  // A negative entry or a NaN offset drops the whole pattern, not just the bad value. A zero entry
  // is allowed: {0.25, 0} survives while {0.1, 0.1} does not.
  const Case cases[] = {
      {{0.1F, 0.1F}, 0.0F, {}},
      {{4.0F, -1.0F}, 0.0F, {}},
      {{4.0F, 2.0F}, 1.0F, {4.0, 2.0}},
      {{4.0F, 2.0F}, std::nanf(""), {}},
      {{0.25F, 0.0F}, 0.0F, {0.25, 0.0}},
  };
  for (const auto& c : cases) {
    PathStyle style;
    style.dash = c.dash;
    style.dash_offset = c.offset;
    const auto s = stroke_style(styled(style));
    EXPECT_EQ(s.dashes, c.used);
    // A dropped pattern also resets the offset to 0, which keeps the NaN case comparable, since
    // NaN equals nothing.
    EXPECT_EQ(s.dash_offset, c.used.empty() ? 0.0 : static_cast<double>(c.offset));
  }
}

TEST(VectorShape, DrawShapeFillsThenStrokes) {
  PathStyle style;
  style.even_odd = true;
  style.cap = deck_model::StrokeCap::Butt;
  style.join = deck_model::StrokeJoin::Bevel;
  style.stroke_progress = 0.5F;
  Scene scene;
  const auto t = geometry::Affine::scale(2, 2);
  draw_shape(scene, styled(style), t, 100, 40);
  ASSERT_EQ(scene.commands.size(), 2U);
  const auto& fill = std::get<FillCmd>(scene.commands[0]);
  EXPECT_TRUE(fill.even_odd);
  EXPECT_EQ(fill.transform, t);
  const auto& stroke = std::get<StrokeCmd>(scene.commands[1]);
  EXPECT_EQ(stroke.style.cap, Cap::Butt);
  EXPECT_EQ(stroke.style.join, Join::Bevel);
  EXPECT_EQ(stroke.style.miter_limit, 4.0);
  // Lengths are in the shape's own units, before the 2x transform: the outline is 2 * (100 + 40) =
  // 280, and progress 0.5 leaves 140 to stroke. The fill keeps its full outline.
  EXPECT_NEAR(geometry::arclen(stroke.path, 0.01), 140.0, 0.1);
  EXPECT_NEAR(geometry::arclen(fill.path, 0.01), 280.0, 0.1);

  style.stroke_progress = 0.0F;
  scene.reset();
  draw_shape(scene, styled(style), t, 100, 40);
  EXPECT_EQ(scene.commands.size(), 1U);  // nothing of the outline stroked yet

  Shape plain;
  plain.geometry = ShapeGeometry::ellipse();
  plain.stroke = deck_model::Stroke{3.0F, deck_model::Color{0, 0, 0, 1}};
  scene.reset();
  draw_shape(scene, plain, t, 100, 40);
  ASSERT_EQ(scene.commands.size(), 1U);
  const auto& round = std::get<StrokeCmd>(scene.commands[0]);
  EXPECT_EQ(round.style, (StrokeStyle{3.0, Cap::Round, Join::Round, 4.0, {}, 0.0}));
}

TEST(VectorShape, PixelsAreStraightAlpha) {
  Shape s;
  s.geometry = ShapeGeometry::rect(0);
  s.fill = deck_model::Color{1, 0, 0, 0.5F};
  Scene scene;
  draw_shape(scene, s, geometry::Affine::translate(1, 1), 10, 10);
  const auto px = render_scene(scene, 12, 12);
  ASSERT_TRUE(px);
  // Row 5, column 5 of a 12-pixel-wide image, at four bytes a pixel: byte 260, well inside the
  // square that the translation places from 1 to 11.
  const uint8_t* inside = &px->rgba[(5 * 12 + 5) * 4];
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 0);
  // Half of 255 is 127.5, so either rounding passes. Red stays at 255 above because colour is not
  // multiplied by alpha.
  EXPECT_NEAR(inside[3], 128, 1);
  const uint8_t* margin = &px->rgba[0];
  EXPECT_EQ(margin[3], 0);
  EXPECT_FALSE(render_scene(scene, 0, 4));
  EXPECT_FALSE(render_scene(scene, kMaxRasterSide + 1, 4));
}

}  // namespace
}  // namespace deck_text
