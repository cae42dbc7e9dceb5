#include "geometry/path.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace geometry {
namespace {

TEST(SvgPath, ReadsEveryCommand) {
  struct Case {
    std::string_view text;
    std::string_view want;  // written back with absolute commands
  };
  const Case cases[] = {
      {"", ""},
      {"  ", ""},
      {"M0 0L10 0", "M 0 0 L 10 0"},
      {"M 1,2 3,4 5,6", "M 1 2 L 3 4 L 5 6"},
      {"m 1 2 3 4 z l 1 1", "M 1 2 L 4 6 Z L 2 3"},
      {"M10 10 H 20 V 30 h -5 v -5", "M 10 10 L 20 10 L 20 30 L 15 30 L 15 25"},
      {"M0 0C1 2 3 4 5 6S9 10 11 12", "M 0 0 C 1 2 3 4 5 6 C 7 8 9 10 11 12"},
      {"M0 0s1 1 2 2", "M 0 0 C 0 0 1 1 2 2"},
      {"M0 0Q1 1 2 0T4 0", "M 0 0 Q 1 1 2 0 Q 3 -1 4 0"},
      {"M0 0 T 2 2", "M 0 0 Q 0 0 2 2"},
      {"M1-2.5.5.5e1", "M 1 -2.5 L 0.5 5"},
      {"M+1 +2", "M 1 2"},
      {"M0,0 A 0 5 0 0 1 10 0", "M 0 0 L 10 0"},  // a zero radius draws a line
      {"M5 5 A 5 5 0 0 1 5 5", "M 5 5"},            // no arc to the same point
  };
  for (const auto& c : cases) {
    auto path = parse_svg_path(c.text);
    ASSERT_TRUE(path) << c.text;
    EXPECT_EQ(to_svg(*path), c.want) << c.text;
  }
}

TEST(SvgPath, RefusesBrokenData) {
  const std::string_view cases[] = {
      "L 10 10",     // no move first
      "M 10",        // half a pair
      "M 0 0 X 1 2",  // unknown command
      "10 10",       // no command
      "M 0 0 Z 1 2",  // numbers after a close
      "M 0 0 L 1e",  // a dangling exponent leaves "e" as a command
      "M 0 0 A 5 5 0 2 0 10 0",  // a flag must be 0 or 1
      "M . 0",
      "M 0 0 C 1 2 3 4",
      "M 1e999 0",
  };
  for (auto text : cases) {
    auto path = parse_svg_path(text);
    EXPECT_FALSE(path) << text << " read as " << (path ? to_svg(*path) : "");
  }
}

TEST(SvgPath, ArcsFollowTheirEllipse) {
  // Half a circle of radius 50 from (0, 50) to (100, 50) round its top.
  auto path = parse_svg_path("M0 50 A50 50 0 0 1 100 50");
  ASSERT_TRUE(path);
  ASSERT_GE(path->elements.size(), 3u);
  EXPECT_EQ(path->elements.back().p[2], (Point{100, 50}));
  for (const auto& seg : segments(*path)) {
    const Point mid = eval(seg, 0.5);
    EXPECT_NEAR(distance(mid, {50, 50}), 50.0, 0.01);
    EXPECT_LE(mid.y, 50.0) << "sweep 1 runs clockwise on screen, through the top";
  }
  // Flags packed together, radii too small to reach: scaled up to a half circle.
  auto packed = parse_svg_path("M0 0a1 1 0 1010 0");
  ASSERT_TRUE(packed);
  EXPECT_NEAR(arclen(*packed, 1e-3), std::numbers::pi * 5.0, 0.01);
  EXPECT_EQ(packed->elements.back().p[2], (Point{10, 0}));
  // The large arc of a circle of radius 10 through a chord of 10.
  auto large = parse_svg_path("M0 0 A10 10 0 1 1 10 0");
  ASSERT_TRUE(large);
  EXPECT_NEAR(arclen(*large, 1e-3), 10.0 * (2 * std::numbers::pi - std::numbers::pi / 3), 0.01);
}

}  // namespace
}  // namespace geometry
