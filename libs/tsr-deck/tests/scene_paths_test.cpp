// The wandering path generator and the path splitter.
#include "tsr_deck/scene_paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tsr_deck::scene::paths {
namespace {

// Checks that a seed and a set of Wander settings turn into a repeatable list of 3D points, and
// that such a list is cut correctly at rectangle borders. The generator tests change one Wander
// between calls, so fields set earlier still apply further down. The splitter tests use short
// hand-written paths instead, whose cuts and lengths can be worked out on paper.
constexpr float kPi = std::numbers::pi_v<float>;

TEST(Rng, SplitMixDrawsInTheUnitRange) {
  Rng a{42}, b{42};
  for (int i = 0; i < 1000; ++i) {
    const float u = a.next();
    ASSERT_GE(u, 0.0F);
    ASSERT_LT(u, 1.0F);
    ASSERT_EQ(u, b.next());
  }
  // By hand: state 0 + the golden gamma, mixed twice, top 24 bits.
  std::uint64_t z = 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  Rng zero{0};
  // The shift leaves 24 bits and 16777216 is 2^24, so a float holds the quotient exactly and plain
  // equality is fair. SplitMix64's closing xor with z >> 31 can be left out here, as it doesn't
  // touch the top 31 bits.
  EXPECT_EQ(zero.next(), static_cast<float>(z >> 40) / 16777216.0F);
  Rng r{7};
  const float u = Rng{7}.next();
  // Both generators start from seed 7, so range() must spend exactly the first draw, scaled by the
  // width 4 - 2.
  EXPECT_FLOAT_EQ(r.range(2.0F, 4.0F), 2.0F + 2.0F * u);
}

TEST(WanderPath, DegenerateLengthsAndStarts) {
  Wander w;
  w.start = {0.5F, -0.25F};
  w.z = 0.1F;
  for (const float length : {0.0F, -3.0F}) {
    w.length = length;
    EXPECT_EQ(wander(1, w), (std::vector<Vec3>{{0.5F, -0.25F, 0.1F}})) << length;
  }
  w.length = 4.0F;
  w.bounds = std::array<float, 4>{1.0F, 1.0F, 2.0F, 2.0F};
  EXPECT_EQ(wander(1, w), (std::vector<Vec3>{{0.5F, -0.25F, 0.1F}})) << "a start outside the bounds";
}

TEST(WanderPath, StepAndLengthLimits) {
  Wander w;
  w.step = 0.0001F;
  w.length = 1000.0F;
  w.rise = 1.0F;
  const auto points = wander(3, w);
  // 9 / 0.001 gives 9000 steps, and the start point makes 9001.
  ASSERT_EQ(points.size(), 9001U) << "step 0.001, cut to 9 units";
  EXPECT_NEAR(points.back().z, 9.0F, 0.01F) << "the rise follows the travelled length";
  for (std::size_t i = 1; i < points.size(); ++i) {
    // Only x and y count towards the step, since z rises on its own; 1e-6 absorbs float rounding.
    ASSERT_LE(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y), 0.001F + 1e-6F);
  }
  w.step = 5.0F;
  w.length = 10.0F;
  EXPECT_EQ(wander(3, w).size(), 11U) << "step at most 1";
}

TEST(WanderPath, StraightWithoutBendOrLoops) {
  Wander w;
  w.bend = 0.0F;
  w.loops = 0.0F;
  w.heading = kPi / 2.0F;
  w.length = 1.0F;
  w.step = 0.1F;
  const auto points = wander(9, w);
  // Ten steps of 0.1 plus the start. With bend and loops at zero the seed has no visible effect,
  // and the heading of pi/2 points along +y.
  ASSERT_EQ(points.size(), 11U);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, 0.0F, 1e-5F) << i;
    EXPECT_NEAR(points[i].y, 0.1F * static_cast<float>(i), 1e-4F) << i;
  }
  w.loops = 20.0F;
  const auto looped = wander(9, w);
  float furthest = 0;
  for (const Vec3& p : looped) furthest = std::max(furthest, std::abs(p.x));
  EXPECT_GT(furthest, 0.01F) << "loops bend a straight path";
}

TEST(WanderPath, DeterministicAndKeptInsideItsBounds) {
  Wander w;
  w.length = 40.0F;
  w.bounds = std::array<float, 4>{-1.0F, -1.0F, 1.0F, 1.0F};
  const auto a = wander(11, w);
  EXPECT_EQ(a, wander(11, w));
  EXPECT_NE(a, wander(12, w));
  EXPECT_GT(a.size(), 100U);
  for (const Vec3& p : a) {
    // A point may overshoot the border by up to one step before the steering brings it back.
    ASSERT_LE(std::max(std::abs(p.x), std::abs(p.y)), 1.0F + w.step) << "steered back inside";
  }
}

TEST(SplitPath, RunsAndCuts) {
  const std::vector<Vec3> across{{-2, 0, 0}, {0, 0, 1}, {2, 0, 2}};
  // Centre, half extents, angle: this square spans -0.5 to 0.5 on both axes.
  const std::vector<Rect> one{{{0, 0}, {0.5F, 0.5F}, 0.0F}};
  EXPECT_TRUE(split_path({}, one, 0.0F).empty());
  EXPECT_TRUE(split_path(std::vector<Vec3>{{0, 0, 0}}, one, 0.0F).empty()) << "a single point";

  const auto whole = split_path(across, {}, 0.0F);
  ASSERT_EQ(whole.size(), 1U);
  EXPECT_EQ(whole[0].inside, std::nullopt);
  EXPECT_FALSE(whole[0].cut_start || whole[0].cut_end);
  EXPECT_EQ(whole[0].points, across);
  EXPECT_NEAR(whole[0].length, 2.0F * std::sqrt(5.0F), 1e-5F) << "3D lengths";
  EXPECT_TRUE(split_path(across, {}, 100.0F).empty());

  const auto runs = split_path(across, one, 0.0F);
  ASSERT_EQ(runs.size(), 3U);
  EXPECT_EQ(runs[0].inside, std::nullopt);
  EXPECT_TRUE(!runs[0].cut_start && runs[0].cut_end);
  EXPECT_EQ(runs[1].inside, 0U);
  EXPECT_TRUE(runs[1].cut_start && runs[1].cut_end);
  EXPECT_EQ(runs[2].inside, std::nullopt);
  EXPECT_TRUE(runs[2].cut_start && !runs[2].cut_end);
  // From x = -2 to 0 the border lies 1.5 / 2 = 0.75 of the way, so z, going from 0 to 1, is 0.75
  // there.
  EXPECT_NEAR(runs[0].points.back().x, -0.5F, 1e-4F) << "the cut lies on the border";
  EXPECT_NEAR(runs[0].points.back().z, 0.75F, 1e-4F) << "z is carried along";
  EXPECT_EQ(runs[1].points.front(), runs[0].points.back());
  // The entry cut, the original middle point and the exit cut.
  EXPECT_EQ(runs[1].points.size(), 3U);

  // The inside run is sqrt(5) / 2, about 1.12 long, and falls below 1.2; the outer two are about
  // 1.68 each.
  const auto long_only = split_path(across, one, 1.2F);
  ASSERT_EQ(long_only.size(), 2U) << "the short inside run is dropped, its neighbours stay apart";
  EXPECT_TRUE(long_only[0].cut_end && long_only[1].cut_start);
  EXPECT_TRUE(split_path(across, one, std::nanf("")).empty());

  const std::vector<Rect> turned{{{0, 0}, {1.0F, 0.1F}, kPi / 2.0F}};
  const auto vertical = split_path(std::vector<Vec3>{{0, -2, 0}, {0, 0, 0}, {0, 2, 0}}, turned, 0.0F);
  ASSERT_EQ(vertical.size(), 3U) << "the turned rectangle is tall";
  EXPECT_NEAR(vertical[1].points.front().y, -1.0F, 1e-4F);

  // Overlap: the first rectangle in the list wins.
  const std::vector<Rect> overlap{{{1, 0}, {0.5F, 0.5F}, 0.0F}, {{0, 0}, {1.0F, 1.0F}, 0.0F}};
  const auto layered = split_path(std::vector<Vec3>{{-0.5F, 0, 0}, {0.3F, 0, 0}, {0.8F, 0, 0}}, overlap, 0.0F);
  // The path never leaves the rectangles, yet it splits at x = 0.5, where the first one begins and
  // takes over from the second.
  ASSERT_EQ(layered.size(), 2U);
  EXPECT_EQ(layered[0].inside, 1U);
  EXPECT_EQ(layered[1].inside, 0U);
  EXPECT_NEAR(layered[1].points.front().x, 0.5F, 1e-4F);
}

}  // namespace
}  // namespace tsr_deck::scene::paths
