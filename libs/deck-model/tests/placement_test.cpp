/*
 * Checks the geometry that places slides and cameras: slide pixels to world units, clipping a
 * polygon to a box, a plane that fills a camera's view, and the curved path of a flight. The cases
 * use round numbers whose results can be worked out by hand, and compare with a small tolerance
 * where rounding comes in. The last test fixes the JSON of a flat transform, including its
 * non-finite values.
 */
#include "deck_model/placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "deck_model/coords.hpp"
#include "deck_model/flat.hpp"
#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

void expect_near(Vec3 got, Vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5F) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5F) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5F) << what;
}

TEST(Coords, SlidePointsBecomeWorldUnits) {
  // One world unit is 1000 slide pixels, so 1920 becomes 1.92.
  EXPECT_EQ(coords::plane_size(1920, 1080), (Vec2{1.92F, 1.08F}));
  // The slide's origin is its top-left corner with y downwards, the plane's is its centre with y
  // upwards. Pixel (0, 0) therefore lands at x = -0.96 and y = +0.54.
  const Mat4 m = coords::slide_to_plane(1920, 1080);
  expect_near(m.transform_point({960, 540, 0}), {0, 0, 0}, "centre");
  expect_near(m.transform_point({0, 0, 0}), {-0.96F, 0.54F, 0}, "top-left");
  expect_near(m.transform_point({1920, 1080, 0}), {0.96F, -0.54F, 0}, "bottom-right");
  // plane_point_to_slide goes the opposite way, undoing both the shift and the flip.
  EXPECT_EQ(coords::plane_point_to_slide({-0.96F, 0.54F}, 1920, 1080), (Vec2{0, 0}));
  EXPECT_EQ(coords::plane_point_to_slide({0, 0}, 1920, 1080), (Vec2{960, 540}));
}

TEST(ClipToBox, KeepsWhatIsInsideTheBox) {
  struct Case {
    const char* what;
    std::vector<Vec2> polygon;
    bool visible;
    std::size_t points;
  };
  const Case cases[] = {
      {"inside", {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, true, 4},
      {"outside", {{-50, 10}, {-20, 10}, {-20, 20}, {-50, 20}}, false, 0},
      {"below", {{10, 200}, {20, 200}, {20, 220}, {10, 220}}, false, 0},
      {"crossing the right edge", {{90, 10}, {120, 10}, {120, 20}, {90, 20}}, true, 4},
      {"covering the box", {{-10, -10}, {200, -10}, {200, 200}, {-10, 200}}, true, 4},
      {"degenerate", {{10, 10}, {20, 20}, {30, 30}}, false, 3},
      {"two points", {{10, 10}, {20, 20}}, false, 2},
      {"empty", {}, false, 0},
  };
  // Taken by value because clip_to_box rewrites the polygon it is given.
  for (auto c : cases) {
    EXPECT_EQ(clip_to_box(c.polygon, 100, 100), c.visible) << c.what;
    // The points are checked only for a visible polygon; on false the result alone decides.
    if (c.visible) {
      EXPECT_EQ(c.polygon.size(), c.points) << c.what;
    }
    for (const Vec2 p : c.polygon) {
      if (!c.visible) break;
      EXPECT_TRUE(p.x >= 0 && p.x <= 100 && p.y >= 0 && p.y <= 100)
          << c.what << " " << p.x << "," << p.y;
    }
  }
  std::vector<Vec2> crossing{{90, 10}, {120, 10}, {120, 20}, {90, 20}};
  ASSERT_TRUE(clip_to_box(crossing, 100, 100));
  // The edges at y = 10 and y = 20 are cut where they meet x = 100, so both points at 120 move to
  // 100 and the order of the corners is kept.
  EXPECT_EQ(crossing, (std::vector<Vec2>{{90, 10}, {100, 10}, {100, 20}, {90, 20}}));
}

TEST(ScreenPlacement, FillsTheViewAtATenthOfTheDistance) {
  const Transform3d camera = Transform3d::from_translation({1, 2, 3});
  const Transform3d plane = screen_placement(camera, {1920, 1080}, 90);
  // Distance 0.54 / tan(45°) = 0.54, a tenth of it along -z.
  expect_near(plane.translation, {1, 2, 3 - 0.054F}, "in front of the camera");
  EXPECT_EQ(plane.rotation, camera.rotation);
  // Size and distance shrink by the same factor, so the plane still fills the view: its half
  // height 0.054 at distance 0.054 matches tan 45°.
  EXPECT_EQ(plane.scale, (Vec3{0.1F, 0.1F, 0.1F}));

  // A camera turned to look along +x puts the plane on +x.
  const Quat turn = Quat::from_axis_angle({0, 1, 0}, -std::numbers::pi_v<float> / 2);
  const Transform3d turned =
      screen_placement(Transform3d::default_().with_rotation(turn), {1920, 1080}, 90);
  expect_near(turned.translation, {0.054F, 0, 0}, "turned camera");
}

TEST(Flight, BendsAwayFromTheChord) {
  // The two amounts act as the sides of a right triangle: 3 and 4 give length 5 and direction (0,
  // 3/5, 4/5).
  const auto bend = flight_bend(Quat::identity(), Quat::identity(), 3, 4);
  expect_near(bend.direction, {0, 0.6F, 0.8F}, "up and forward");
  EXPECT_NEAR(bend.length, 5, 1e-5F);

  // With no bend there is nothing to normalise, so the direction falls back to +y instead of
  // becoming 0/0.
  const auto none = flight_bend(Quat::identity(), Quat::identity(), 0, 0);
  EXPECT_EQ(none.direction, (Vec3{0, 1, 0}));
  EXPECT_EQ(none.length, 0);

  // Opposite orientations: the summed up vector vanishes and falls back to +y.
  const Quat flipped{0, 0, 1, 0};  // half a turn about z, exactly
  // The half turn about z leaves the z axis alone, so only up needs the fallback. The direction is
  // then (0, 1, 2) divided by the square root of 5.
  const auto opposite = flight_bend(Quat::identity(), flipped, 1, 2);
  expect_near(opposite.direction, {0, 0.4472136F, 0.8944272F}, "up falls back to +y");

  // The chord is 10 long, so a bend of 0.5 lifts the middle by 5, whatever the length of the
  // direction passed in. The lift is 0 at both ends, so the path starts and stops exactly on a and
  // b.
  const Vec3 a{0, 0, 0}, b{10, 0, 0};
  expect_near(flight_point(a, b, {0, 1, 0}, 0.5F, 0.5F), {5, 5, 0},
              "middle");  // 0.5 x chord length 10
  expect_near(flight_point(a, b, {0, 2, 0}, 0.5F, 0.5F), {5, 5, 0}, "direction normalised");
  expect_near(flight_point(a, b, {0, 0, 0}, 0.5F, 0.5F), {5, 5, 0}, "no direction: up");
  expect_near(flight_point(a, b, {0, 1, 0}, 0.5F, 0.0F), a, "start");
  expect_near(flight_point(a, b, {0, 1, 0}, 0.5F, 1.0F), b, "end");
  expect_near(flight_point(a, b, {0, 1, 0}, 0.0F, 0.25F), {2.5F, 0, 0}, "straight");
}

TEST(FlatTransform, WritesEveryKey) {
  flat::FlatTransform f;
  EXPECT_EQ(
      to_json_text(f),
      R"({"rotation":[0,0],"depth":0,"perspective":null,"childPerspective":null,"preserve3d":false,)"
      R"("hideBackface":false})");
  // Non-finite numbers are written as null. For childPerspective, NaN therefore reads the same as
  // an unset value.
  f.rotation = {0.5F, std::numeric_limits<float>::infinity()};
  f.depth = std::nanf("");
  f.perspective = 800;
  f.child_perspective = std::numeric_limits<float>::quiet_NaN();
  f.preserve_3d = true;
  f.hide_backface = true;
  EXPECT_EQ(
      to_json_text(f),
      R"({"rotation":[0.5,null],"depth":null,"perspective":800,"childPerspective":null,"preserve3d":true,)"
      R"("hideBackface":true})");
}

}  // namespace
