/*
 * Checks the arithmetic that picks raster densities in half-octave levels, where level n stands
 * for a density of 2^(n/2). A wanted density is rounded up to a level, capped by a pixel budget
 * and held steady by a small state object. The last two tests cover where wanted densities come
 * from: the scales of nested layers and the distances between projected sample points.
 */
#include "deck_text/density.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"

namespace deck_comp::density {
namespace {

TEST(Density, LevelValues) {
  EXPECT_FLOAT_EQ(level_value(0), 1.0F);
  EXPECT_FLOAT_EQ(level_value(2), 2.0F);
  EXPECT_FLOAT_EQ(level_value(-4), 0.25F);
  EXPECT_NEAR(level_value(-1), 0.70710677F, 1e-6F);
}

// The result is the lowest level that covers the density, with a small tolerance: 1.00001 still
// fits level 0, but 1.01 needs level 1. Zero, negative and NaN densities all end at the same
// floor.
TEST(Density, LevelAtLeast) {
  struct Case {
    float density;
    int32_t level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{1.0F, 0},  {1.00001F, 0}, {1.01F, 1},  {1.5F, 2},    {2.0F, 2},
                        {0.6F, -1}, {0.0F, -39},   {nan, -39},  {-5.0F, -39}, {0.25F, -4}};
  for (const auto& c : cases) EXPECT_EQ(level_at_least(c.density), c.level) << c.density;
  EXPECT_GT(level_at_least(std::numeric_limits<float>::infinity()), 1000);
  EXPECT_FLOAT_EQ(quantize_density(1.5F), 2.0F);
  EXPECT_FLOAT_EQ(quantize_density(1.0F), 1.0F);
}

// Area grows with the square of the density, so each level doubles the pixels. For 1920 × 1080,
// log2(16,000,000 / 2,073,600) is about 2.95 and level 3 is expected; four times the area costs
// two levels.
TEST(Density, MaxLevel) {
  EXPECT_EQ(max_level(1920.0F, 1080.0F, 16'000'000.0F), 3);
  EXPECT_EQ(max_level(3840.0F, 2160.0F, 16'000'000.0F), 1);
  EXPECT_EQ(max_level(1e9F, 1e9F, 16'000'000.0F), kLowestLevel);
  EXPECT_EQ(max_level(0.0F, 0.0F, 0.0F), kLowestLevel);
}

// `update` takes the highest allowed level and the wanted density. Rises take effect at once,
// while small falls are held back to avoid flipping between two levels.
TEST(Density, Hysteresis) {
  DensityState s;
  EXPECT_EQ(s.present, 0U);
  EXPECT_FLOAT_EQ(s.update(3, 1.0F), 1.0F);
  EXPECT_EQ(s.level, 0);
  EXPECT_FLOAT_EQ(s.update(3, 1.5F), 2.0F);
  EXPECT_EQ(s.level, 2);

  DensityState t;
  t.update(3, 1.0F);
  // Level −1 (0.7071) would already cover 0.68, yet the state stays at level 0 until the density
  // falls clearly further, as 0.6 does.
  EXPECT_FLOAT_EQ(t.update(3, 0.68F), 1.0F);  // inside the band
  EXPECT_NEAR(t.update(3, 0.6F), 0.70710677F, 1e-6F);
  EXPECT_EQ(t.level, -1);

  DensityState u;
  u.update(3, 2.83F);
  EXPECT_EQ(u.level, 3);
  // A lowered ceiling pulls the level down at once (level 1 is density sqrt 2).
  EXPECT_NEAR(u.update(1, 2.83F), 1.4142135F, 1e-6F);
  EXPECT_EQ(u.level, 1);
}

// Hidden layers are left out with their children, and a group comes before its own children.
TEST(Density, LayerDensities) {
  using deck_model::Layer;
  using deck_model::LayerKind;
  using deck_model::Transform2d;
  Layer hidden_child = Layer::new_("c", LayerKind{LayerKind::Solid{}}, Transform2d::rect(0, 0, 1, 1));
  Layer hidden = Layer::new_("h", LayerKind{LayerKind::Group{}}, Transform2d::rect(0, 0, 1, 1));
  hidden.visible = false;
  hidden.kind.children()->push_back(hidden_child);
  Layer child = Layer::new_("k", LayerKind{LayerKind::Solid{}}, Transform2d::rect(0, 0, 1, 1));
  Layer group = Layer::new_("g", LayerKind{LayerKind::Group{}}, Transform2d::rect(0, 0, 1, 1));
  group.transform.scale = {-2.0F, 0.5F};
  group.kind.children()->push_back(child);
  Layer flat = Layer::new_("n", LayerKind{LayerKind::Solid{}}, Transform2d::rect(0, 0, 1, 1));
  flat.transform.scale = {std::nanf(""), 0.0F};

  auto slide = deck_model::Slide::new_("s");
  slide.layers = {hidden, group, flat};
  const auto d = layer_densities(slide, 1.5F);
  ASSERT_EQ(d.size(), 3U);
  EXPECT_EQ(d[0].first, group.id);
  // The larger absolute scale counts: 1.5 × max(2, 0.5) = 3, which the unscaled child inherits.
  EXPECT_FLOAT_EQ(d[0].second, 3.0F);
  EXPECT_EQ(d[1].first, child.id);
  EXPECT_FLOAT_EQ(d[1].second, 3.0F);
  EXPECT_EQ(d[2].first, flat.id);
  // NaN and zero scales fall back to a minimum of 0.001, giving 1.5 × 0.001.
  EXPECT_FLOAT_EQ(d[2].second, 0.0015F);
}

TEST(Density, ForQuad) {
  EXPECT_EQ(density_for_quad({}, 1.0F), 0.0F);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SampleTriple samples[] = {
      {{0, 0}, {3, 4}, {1, 0}},
      {{0, 0}, {nan, 0}, {2, 0}},
      {{10, 10}, {10, 10}, {10, 30}},
  };
  // The longest distance from a triple's first point to its other two, divided by the step of 10,
  // decides: 20 / 10 = 2. The first triple gives only 5 / 10, and the one with a NaN is ignored.
  EXPECT_FLOAT_EQ(density_for_quad(samples, 10.0F), 2.0F);
}

}  // namespace
}  // namespace deck_comp::density
