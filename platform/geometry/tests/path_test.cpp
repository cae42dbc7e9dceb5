/*
 * Tests curve segments, whole paths and ready-made shapes. Arc length and flattening are measured
 * against dense sampling of the same curve by two helpers, sampled_length and deviation, which
 * rely only on eval, start and point arithmetic. The path tests compare elements exactly where the
 * coordinates are simple, and fall back on lengths within a tolerance where a curve is cut or a
 * shape is approximated.
 */
#include "geometry/path.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace geometry {
namespace {

// The permitted error of a length, as opposed to kTolerance, which bounds how far an approximated
// outline may stray.
constexpr double kAccuracy = 0.05;
constexpr double kTolerance = 0.1;

// The length of the curve sampled at n uniform parameters.
double sampled_length(const PathSeg& seg, int n) {
  // Chords are never longer than the curve they span, so the sum approaches the true length from
  // below as n grows.
  double total = 0.0;
  Point prev = eval(seg, 0.0);
  for (int i = 1; i <= n; ++i) {
    const Point p = eval(seg, static_cast<double>(i) / n);
    total += distance(prev, p);
    prev = p;
  }
  return total;
}

TEST(Segments, ArcLengthAgreesWithAFineFlattening) {
  const PathSeg cases[] = {
      CubicBez{{0, 0}, {50, 200}, {150, -200}, {200, 0}},
      CubicBez{{0, 0}, {100, 0}, {0, 0}, {100, 0}},       // doubles back on itself
      CubicBez{{10, 10}, {10, 10}, {300, 40}, {300, 40}},  // straight, uneven speed
      CubicBez{{0, 0}, {200, 200}, {-100, 200}, {100, 0}},  // a loop
      QuadBez{{0, 0}, {500, 800}, {1000, 0}},
      Line{{0, 0}, {3, 4}},
  };
  for (const auto& seg : cases) {
    const double fine = sampled_length(seg, 1'000'000);
    EXPECT_NEAR(arclen(seg, kAccuracy), fine, kAccuracy) << to_svg(BezPath{{PathEl::move_to(start(seg))}});
  }
  EXPECT_DOUBLE_EQ(arclen(Line{{0, 0}, {3, 4}}, kAccuracy), 5.0);
  // A NaN control point must come out as a NaN length, and the search for accuracy must still end.
  EXPECT_TRUE(std::isnan(arclen(CubicBez{{0, 0}, {NAN, 1}, {2, 2}, {3, 3}}, kAccuracy))) << "and returns at once";
}

TEST(Segments, InverseArcLengthFindsTheParameter) {
  const PathSeg cases[] = {
      CubicBez{{0, 0}, {50, 200}, {150, -200}, {200, 0}},
      QuadBez{{0, 0}, {500, 800}, {1000, 0}},
      CubicBez{{10, 10}, {10, 10}, {300, 40}, {300, 40}},
  };
  for (const auto& seg : cases) {
    // Measured far more finely than kAccuracy, so nearly all of the error allowed below is left to
    // inv_arclen.
    const double total = arclen(seg, 1e-6);
    for (double part : {0.1, 0.25, 0.5, 0.9}) {
      const double u = inv_arclen(seg, part * total, kAccuracy);
      EXPECT_NEAR(arclen(subsegment(seg, 0.0, u), 1e-6), part * total, kAccuracy) << part;
    }
    // Lengths outside the segment are clamped to exactly 0 or 1, with no tolerance.
    EXPECT_EQ(inv_arclen(seg, 0.0, kAccuracy), 0.0);
    EXPECT_EQ(inv_arclen(seg, -3.0, kAccuracy), 0.0);
    EXPECT_EQ(inv_arclen(seg, total + 1.0, kAccuracy), 1.0);
  }
  EXPECT_DOUBLE_EQ(inv_arclen(Line{{0, 0}, {100, 0}}, 25.0, kAccuracy), 0.25);
}

TEST(Segments, SubsegmentsKeepTheCurve) {
  const PathSeg cubic = CubicBez{{0, 0}, {50, 200}, {150, -200}, {200, 0}};
  const PathSeg part = subsegment(cubic, 0.25, 0.75);
  for (double t : {0.0, 0.3, 0.5, 1.0}) {
    // The piece runs from 0.25 to 0.75, so its own t covers half the range: t = 0.3 is 0.4 on the
    // whole curve.
    const Point a = eval(part, t), b = eval(cubic, 0.25 + 0.5 * t);
    EXPECT_NEAR(a.x, b.x, 1e-9) << t;
    EXPECT_NEAR(a.y, b.y, 1e-9) << t;
  }
  const PathSeg quad = QuadBez{{0, 0}, {10, 20}, {20, 0}};
  // The end of the first half is the curve's midpoint, where y is half the control height of 20.
  const Point mid = eval(subsegment(quad, 0.0, 0.5), 1.0);
  EXPECT_NEAR(mid.x, 10.0, 1e-12);
  EXPECT_NEAR(mid.y, 10.0, 1e-12);
}

// The largest distance from points on the curve to the polyline.
double deviation(const PathSeg& seg, const std::vector<Point>& poly) {
  double worst = 0.0;
  for (int i = 0; i <= 2000; ++i) {
    const Point p = eval(seg, i / 2000.0);
    double best = INFINITY;
    // The flattened list leaves out the start of the segment, so it is supplied here.
    Point prev = start(seg);
    for (Point q : poly) {
      const Point d = q - prev;
      const double len2 = d.x * d.x + d.y * d.y;
      // Projects p onto the line through prev and q. The clamp then holds it between the two ends,
      // and a segment of zero length uses its single point.
      double t = len2 > 0 ? ((p.x - prev.x) * d.x + (p.y - prev.y) * d.y) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      best = std::min(best, distance(p, prev + d * t));
      prev = q;
    }
    worst = std::max(worst, best);
  }
  return worst;
}

TEST(Segments, FlatteningStaysWithinTheTolerance) {
  const PathSeg cases[] = {
      CubicBez{{0, 0}, {50, 200}, {150, -200}, {200, 0}},
      QuadBez{{0, 0}, {500, 800}, {1000, 0}},
      CubicBez{{0, 0}, {0, 0}, {1, 1}, {1, 1}},
  };
  for (const auto& seg : cases) {
    for (double tolerance : {kTolerance, 1.0}) {
      std::vector<Point> poly;
      flatten(seg, tolerance, poly);
      ASSERT_FALSE(poly.empty());
      // Exact equality, so that consecutive flattened segments meet without a gap.
      EXPECT_EQ(poly.back(), end(seg));
      EXPECT_LE(deviation(seg, poly), tolerance) << tolerance;
    }
  }
  std::vector<Point> line;
  flatten(Line{{0, 0}, {5, 5}}, kTolerance, line);
  EXPECT_EQ(line, (std::vector<Point>{{5, 5}})) << "a line is its own polyline";
}

TEST(Paths, CloseDrawsOnlyWhenAwayFromTheStart) {
  BezPath open_square;
  open_square.move_to({0, 0});
  open_square.line_to({10, 0});
  open_square.line_to({10, 10});
  open_square.line_to({0, 10});
  open_square.close_path();
  // Three drawn lines plus the one the close adds.
  EXPECT_EQ(segments(open_square).size(), 4u);
  EXPECT_DOUBLE_EQ(arclen(open_square, kAccuracy), 40.0);

  BezPath returned = open_square;
  // Inserted ahead of the close, so the path is already back at its start when it closes.
  returned.elements.insert(returned.elements.end() - 1, PathEl::line_to({0, 0}));
  EXPECT_EQ(segments(returned).size(), 4u) << "the close adds nothing at the start";
  EXPECT_DOUBLE_EQ(arclen(returned, kAccuracy), 40.0);
}

TEST(Paths, PrefixCutsAtTheFraction) {
  BezPath line;
  line.move_to({0, 0});
  line.line_to({100, 0});
  BezPath half;
  half.move_to({0, 0});
  half.line_to({50, 0});
  EXPECT_EQ(prefix(line, 0.5, kAccuracy), half);

  BezPath square;
  square.move_to({0, 0});
  square.line_to({10, 0});
  square.line_to({10, 10});
  square.line_to({0, 10});
  square.close_path();
  BezPath side;
  side.move_to({0, 0});
  side.line_to({10, 0});
  // A quarter of 40 is 10, exactly the first side. The cut must not leave an empty piece of the
  // second side behind.
  EXPECT_EQ(prefix(square, 0.25, kAccuracy), side) << to_svg(prefix(square, 0.25, kAccuracy));
  const BezPath most = prefix(square, 0.9, kAccuracy);
  ASSERT_EQ(most.elements.size(), 5u) << to_svg(most);
  // 36 of 40 units: three full sides use 30, and the remaining 6 run from (0, 10) down to (0, 4).
  EXPECT_EQ(most.elements[4], PathEl::line_to({0, 4})) << "the close is cut as a line";

  // Infinity counts as a bad fraction and gives nothing, although a finite fraction above 1 gives
  // the whole path.
  for (double bad : {0.0, -0.5, double(INFINITY), double(NAN)}) EXPECT_TRUE(prefix(square, bad, kAccuracy).empty()) << bad;
  EXPECT_EQ(prefix(square, 1.0, kAccuracy), square);
  EXPECT_EQ(prefix(square, 7.0, kAccuracy), square);

  // A later subpath is dropped with its move.
  BezPath two = line;
  two.move_to({0, 50});
  two.line_to({100, 50});
  // The fraction is of both subpaths together: a quarter of 200 is 50, half of the first line.
  EXPECT_EQ(prefix(two, 0.25, kAccuracy), half);

  BezPath curve;
  curve.move_to({0, 0});
  curve.curve_to({50, 200}, {150, -200}, {200, 0});
  const BezPath cut = prefix(curve, 0.5, kAccuracy);
  ASSERT_EQ(cut.elements.size(), 2u);
  EXPECT_EQ(cut.elements[1].op, PathEl::Op::CurveTo);
  EXPECT_NEAR(arclen(cut, 1e-6), arclen(curve, 1e-6) / 2.0, 2 * kAccuracy);
}

TEST(Paths, FlattenKeepsMovesAndCloses) {
  BezPath path;
  path.move_to({0, 0});
  path.quad_to({50, 100}, {100, 0});
  path.close_path();
  const BezPath flat = flatten(path, kTolerance);
  // The move and the close take two elements, so at least two lines must stand in for the curve.
  ASSERT_GE(flat.elements.size(), 4u);
  EXPECT_EQ(flat.elements.front(), PathEl::move_to({0, 0}));
  EXPECT_EQ(flat.elements.back(), PathEl::close_path());
  for (std::size_t i = 1; i + 1 < flat.elements.size(); ++i) EXPECT_EQ(flat.elements[i].op, PathEl::Op::LineTo);
  EXPECT_EQ(flat.elements[flat.elements.size() - 2], PathEl::line_to({100, 0}));
}

TEST(Shapes, EllipsesAndRoundedRectanglesFollowTheirOutline) {
  for (double r : {5.0, 100.0, 2000.0}) {
    const BezPath circle = ellipse({10, 20}, {r, r}, kTolerance);
    for (const auto& seg : segments(circle)) {
      // Sampled away from the segment ends, because an approximating curve can meet the circle
      // there and stray in between.
      for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const Point p = eval(seg, t);
        EXPECT_NEAR(distance(p, {10, 20}), r, kTolerance) << r;
      }
    }
    // The allowance grows with the radius, from about 0.1 at r = 5 to 0.3 at r = 2000.
    EXPECT_NEAR(arclen(circle, kAccuracy), 2 * std::numbers::pi * r, 0.1 + r * 1e-4) << r;
  }
  const BezPath rect = rounded_rect({0, 0}, {100, 40}, {20, 0, 20, 0}, kTolerance);
  // Each of the two rounded corners takes 20 off two sides, leaving 200 of the 280, and together
  // they add half a circle of radius 20.
  const double want = 2 * (100 - 20) + 2 * (40 - 20) + std::numbers::pi * 20;
  EXPECT_NEAR(arclen(rect, 1e-3), want, 0.05);
  EXPECT_EQ(rect.elements.front(), PathEl::move_to({20, 0}));
  // The corners are given in the opposite order, and the outline must still start at the smaller
  // one.
  const BezPath sharp = rounded_rect({100, 40}, {0, 0}, {0, 0, 0, 0}, kTolerance);
  EXPECT_EQ(to_svg(sharp), "M 0 0 L 100 0 L 100 40 L 0 40 L 0 0 Z");
}

TEST(Shapes, ReverseRunsBackwards) {
  BezPath path;
  path.move_to({0, 0});
  path.line_to({10, 0});
  path.curve_to({20, 0}, {20, 10}, {10, 10});
  path.close_path();
  path.move_to({50, 50});
  path.quad_to({60, 60}, {70, 50});
  // Subpaths stay in their order while each runs backwards. The closed one now starts at its last
  // drawn point, (10, 10), its curve swaps control points, and the close stays at the end.
  EXPECT_EQ(to_svg(reverse(path)), "M 10 10 C 20 10 20 0 10 0 L 0 0 Z M 70 50 Q 60 60 50 50");
  EXPECT_EQ(reverse(reverse(path)), path);
}

}  // namespace
}  // namespace geometry
