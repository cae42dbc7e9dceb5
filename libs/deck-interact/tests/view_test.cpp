/*
 * Checks camera rays, projection and slide picking, separately and chained together. Most camera
 * cases share one simple view, whose numbers can be worked out by hand. Rays made from pixels are
 * projected back or sent on to a slide's plane, so an error in either direction shows up as a
 * shifted pixel or slide point. Results of matrix arithmetic are compared within a tolerance,
 * missing hits exactly.
 */
#include "deck_interact/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "deck_interact/pick.hpp"
#include "deck_model/deck.hpp"

namespace {

using deck_interact::pick::SlidePlane;
using deck_interact::view::CameraView;
using deck_interact::view::Ray;
using deck_model::Mat4;
using deck_model::Vec2;
using deck_model::Vec3;

// Used as the field of view, it makes tan(fov / 2) equal 1, so half the visible height equals the
// distance from the camera.
constexpr float half_turn = std::numbers::pi_v<float> / 2.0F;  // 90 degrees

void expect_near(Vec3 got, Vec3 want, float tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// A camera at (0, 0, 2) looking along -z at a 200 x 100 viewport.
CameraView camera_at_two() {
  return CameraView::perspective(Mat4::translation({0.0F, 0.0F, 2.0F}), half_turn, 200.0F, 100.0F);
}

TEST(CameraView, TheCentreRayStartsAtTheNearPlaneAndLooksAhead) {
  const Ray ray = camera_at_two().ray(100.0F, 50.0F);
  // The ray starts on the near plane, 0.1 in front of the camera: 2 - 0.1 = 1.9.
  expect_near(ray.origin, {0.0F, 0.0F, 1.9F}, 1e-4F, "origin");
  expect_near(ray.direction, {0.0F, 0.0F, -1.0F}, 1e-4F, "direction");
  EXPECT_NEAR(ray.direction.length(), 1.0F, 1e-5F);
}

TEST(CameraView, ProjectingAPointOnARayGivesItsPixel) {
  const CameraView view = camera_at_two();
  struct Case {
    float x, y;
  };
  const Case cases[] = {{150.0F, 20.0F}, {0.0F, 0.0F}, {199.0F, 99.0F}, {37.5F, 80.0F}};
  for (const Case& c : cases) {
    // The distance 7 is arbitrary: points further along one ray still share its pixel.
    const std::optional<Vec2> pixel = view.project(view.ray(c.x, c.y).at(7.0F));
    ASSERT_TRUE(pixel) << c.x << ", " << c.y;
    EXPECT_NEAR(pixel->x, c.x, 1e-2F) << c.x << ", " << c.y;
    EXPECT_NEAR(pixel->y, c.y, 1e-2F) << c.x << ", " << c.y;
  }
  // With a vertical field of view of 90 degrees and an aspect of 2, the
  // point (2, 1) at a distance of 1 lands on the top-right corner.
  const std::optional<Vec2> corner = view.project({2.0F, 1.0F, 1.0F});
  // Here w is 1, so x is 2 / aspect 2 = 1 and y is 1, which map to pixel x = (1 + 1) * 0.5 * 200 =
  // 200 and y = 0.
  ASSERT_TRUE(corner);
  EXPECT_NEAR(corner->x, 200.0F, 1e-3F);
  EXPECT_NEAR(corner->y, 0.0F, 1e-3F);
  EXPECT_EQ(view.project({0.0F, 0.0F, 3.0F}), std::nullopt);  // behind the camera
}

TEST(CameraView, ASingularCameraGivesARayThatMeetsNothing) {
  Mat4 collapsed;
  // A zero column leaves the matrix without an inverse, which is what turns the ray into NaNs.
  collapsed.cols[2] = {0.0F, 0.0F, 0.0F, 0.0F};
  const Ray ray = CameraView::perspective(collapsed, half_turn, 200.0F, 100.0F).ray(10.0F, 10.0F);
  EXPECT_TRUE(std::isnan(ray.origin.x));
  EXPECT_EQ(ray.plane({0.0F, 0.0F, 0.0F}, {0.0F, 0.0F, 1.0F}), std::nullopt);
}

TEST(Ray, MeetsPlanesAheadOnly) {
  struct Case {
    const char* name;
    Ray ray;
    Vec3 point, normal;
    std::optional<float> want;
  };
  // Flipping the normal changes the sign of both dividend and divisor, so -3 / -1 and 3 / 1 both
  // give 3. The plane behind gives 3 / -1 = -3 and is rejected, while 0 still counts as a hit.
  const Case cases[] = {
      {"ahead", {{0, 0, 0}, {0, 0, -1}}, {0, 0, -3}, {0, 0, 1}, 3.0F},
      {"ahead, normal flipped", {{0, 0, 0}, {0, 0, -1}}, {0, 0, -3}, {0, 0, -1}, 3.0F},
      {"on the plane", {{0, 0, 0}, {0, 0, -1}}, {0, 0, 0}, {0, 0, 1}, 0.0F},
      {"behind", {{0, 0, 0}, {0, 0, -1}}, {0, 0, 3}, {0, 0, 1}, std::nullopt},
      {"parallel", {{0, 0, 0}, {1, 0, 0}}, {0, 0, -3}, {0, 0, 1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ray.plane(c.point, c.normal), c.want) << c.name;
  const Ray r{{1, 2, 3}, {0, 1, 0}};
  EXPECT_EQ(r.at(2.5F), (Vec3{1.0F, 4.5F, 3.0F}));
}

TEST(SlidePlane, RaysMeetTheSlideInSlidePoints) {
  deck_model::Slide slide = deck_model::Slide::new_("one");  // 1920 x 1080 at the origin
  // The plane holds its own copy of the matrix, so later changes to the slide do not reach it.
  const SlidePlane plane = SlidePlane::of(slide);
  EXPECT_EQ(plane.size, (Vec2{1920.0F, 1080.0F}));
  expect_near(plane.to_world({0.0F, 0.0F}), {-0.96F, 0.54F, 0.0F}, 1e-6F, "top left");

  const auto centre = plane.hit(camera_at_two().ray(100.0F, 50.0F));
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->point.x, 960.0F, 1e-2F);
  EXPECT_NEAR(centre->point.y, 540.0F, 1e-2F);
  // Measured from the ray's origin on the near plane, hence 1.9 and not the camera's 2.
  EXPECT_NEAR(centre->distance, 1.9F, 1e-4F);

  // Beyond the slide's edge the point is still given.
  const auto outside = plane.hit(Ray{{5.0F, -1.0F, 1.0F}, {0.0F, 0.0F, -1.0F}});
  ASSERT_TRUE(outside);
  // One world unit is 1000 points from the centre: 960 + 5 * 1000 = 5960, and y = -1 lies below it
  // at 540 + 1000 = 1540.
  EXPECT_NEAR(outside->point.x, 5960.0F, 1e-2F);
  EXPECT_NEAR(outside->point.y, 1540.0F, 1e-2F);
  EXPECT_EQ(plane.hit(Ray{{0.0F, 0.0F, 1.0F}, {0.0F, 0.0F, 1.0F}}), std::nullopt);

  // A slide turned to face +x is met by a ray along -x.
  slide.placement.rotation = deck_model::Quat::from_axis_angle({0.0F, 1.0F, 0.0F}, half_turn);
  slide.placement.translation = {3.0F, 0.0F, 0.0F};
  // A new plane is taken because the placement changed. The ray runs from x = 10 to the slide's
  // centre at x = 3, a distance of 7.
  const auto turned = SlidePlane::of(slide).hit(Ray{{10.0F, 0.0F, 0.0F}, {-1.0F, 0.0F, 0.0F}});
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->point.x, 960.0F, 1e-2F);
  EXPECT_NEAR(turned->point.y, 540.0F, 1e-2F);
  EXPECT_NEAR(turned->distance, 7.0F, 1e-4F);
}

}  // namespace
