// The spawner's helpers: glow rates, farthest vertices, reach spheres, the
// halo picture and the lit orbital spheres.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tsr_scene/scene.hpp"

namespace {

using namespace tsr_scene;
using render3d::Vec3;

TEST(SceneHelpers, GlowRateKeepsSlowPulsesInSmallSteps) {
  struct Case {
    const char* name;
    scene::Pulse pulse;
    std::optional<float> rate;
  };
  // The rates fit 50 steps for each unit of the pulse's steepest slope, 2 pi x amount / period:
  // 0.05 at period 1 gives 0.314 x 50 = 15.708. The floor is 10. With the period held at 0.1,
  // amount 0.001 gives 3.14 and so 10; unheld it would give 31.4. Amount 1 would need 314, so no
  // rate is returned.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"amount 0", {0.0F, 1.0F, 0.0F}, 10.0F},
      {"0.05 at period 1", {0.05F, 1.0F, 0.0F}, 15.70796F},
      {"negative amount counts by size", {-0.05F, 1.0F, 0.0F}, 15.70796F},
      {"period below 0.1 counts as 0.1", {0.001F, 0.01F, 0.0F}, 10.0F},
      {"1 at 1 is every frame", {1.0F, 1.0F, 0.0F}, std::nullopt},
      {"NaN amount", {nan, 1.0F, 0.0F}, 10.0F},
  };
  for (const auto& c : cases) {
    const auto r = glow_rate(c.pulse);
    // Asserted first, because the rate is dereferenced below.
    ASSERT_EQ(r.has_value(), c.rate.has_value()) << c.name;
    if (r) {
      EXPECT_NEAR(*r, *c.rate, 1e-3F) << c.name;
    }
  }
}

TEST(SceneHelpers, FarthestIsTheLongestVectorAndNaNNeverWins) {
  EXPECT_EQ(farthest({}), 0.0F) << "nothing";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The NaN stands before the longest vector, so a maximum that took it over would lose the 5 that
  // follows.
  const std::vector<Vec3> points = {{1, 0, 0}, {nan, 0, 0}, {0, 3, 4}, {0, -2, 0}};
  EXPECT_FLOAT_EQ(farthest(points), 5.0F);
  const std::vector<Vec3> only_nan = {{nan, nan, nan}};
  EXPECT_EQ(farthest(only_nan), 0.0F);
}

TEST(SceneHelpers, ReachGrowsWithScaleFloatAndRevolve) {
  render3d::Transform t;
  t.translation = {1, 2, 3};
  t.scale = {1, 2, -3};
  const scene::Float bob{0.5F, 2.0F, 0.0F};
  const auto plain = reach(t, bob, std::nullopt, 0.8660254F);
  ASSERT_TRUE(plain);
  // The extent grows by the largest scale by size, so -3 counts as 3. The float adds 1.2 times its
  // amount: 2.598 + 0.6 = 3.198.
  EXPECT_NEAR(plain->radius, 3.198F, 1e-3F) << "0.866 x 3 + 1.2 x 0.5";
  EXPECT_EQ(plain->centre, (Vec3{1, 2, 3}));
  const scene::Revolve around{{1, 2, 7}, {0, 1, 0}, 10.0F, 0.0F};
  const auto turning = reach(t, std::nullopt, around, 1.0F);
  ASSERT_TRUE(turning);
  EXPECT_EQ(turning->centre, (Vec3{1, 2, 7})) << "centred on the revolve";
  // The object circles a point 4 units away in z, so a sphere around that point has to cover the
  // orbit as well as the scaled extent of 3.
  EXPECT_NEAR(turning->radius, 3.0F + 4.0F, 1e-5F) << "plus the distance to the centre";
  EXPECT_FALSE(reach(t, bob, std::nullopt, std::numeric_limits<float>::infinity())) << "infinite extent";
}

TEST(SceneHelpers, HaloIsFaintAtTheCentreAndClearAtTheCorners) {
  const auto halo = halo_image();
  ASSERT_EQ(halo.width, 192U);
  ASSERT_EQ(halo.height, 192U);
  ASSERT_EQ(halo.data.size(), 192U * 192U * 4U);
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return halo.data[(y * 192 + x) * 4 + 3]; };
  // With an even width the centre lies between texels 95 and 96, so both are equally far from it
  // and must agree.
  EXPECT_EQ(alpha(95, 95), 45) << "centre";
  EXPECT_EQ(alpha(96, 96), 45);
  for (const auto& [x, y] : {std::pair{0U, 0U}, {191U, 0U}, {0U, 191U}, {191U, 191U}})
    EXPECT_EQ(alpha(x, y), 0) << "corner " << x << "," << y;
  EXPECT_EQ(halo.data[0], 255) << "white";
  EXPECT_EQ(halo.format, render3d::ImageFormat::Rgba8UnormSrgb);
}

TEST(SceneHelpers, OrbitalSphereIsLitFromTheUpperLeft) {
  const auto sphere = orbital_sphere(0x29174B, 0xDCC6FF);
  ASSERT_EQ(sphere.colors.size(), sphere.positions.size());
  ASSERT_FALSE(sphere.normals.empty());
  const Vec3 light = Vec3{-0.48F, 0.64F, 0.6F}.normalized();
  std::size_t lit = 0, dark = 0;
  // Finds the vertices facing the light most and least. Both searches start at index 0, which is
  // why the normals are asserted to exist.
  for (std::size_t i = 0; i < sphere.normals.size(); ++i) {
    if (sphere.normals[i].dot(light) > sphere.normals[lit].dot(light)) lit = i;
    if (sphere.normals[i].dot(light) < sphere.normals[dark].dot(light)) dark = i;
  }
  // Vertex colours are linear, so the hex colour is converted before the comparison.
  const auto d = deck_model::Color::hex(0x29174B).to_linear_premul();
  EXPECT_NEAR(sphere.colors[dark].x, d[0], 1e-5F) << "the far side is the dark colour";
  EXPECT_NEAR(sphere.colors[dark].z, d[2], 1e-5F);
  EXPECT_GT(sphere.colors[lit].x, 0.5F) << "towards the light it nears the light colour";
  EXPECT_EQ(sphere.colors[lit].w, 1.0F);
}

}  // namespace
