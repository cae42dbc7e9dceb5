#include "deck_effects/padding.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using deck_effects::Params;

TEST(Padding, BuiltInEffects) {
  struct Case {
    std::string_view id;
    std::vector<Params::Pair> pairs;
    float want;
  };
  const Case cases[] = {
      {"gaussian_blur", {{"sigma", 8}}, 24},
      {"gaussian_blur", {{"sigma", 0.1F}}, 1},
      {"glow", {{"radius", 0}}, 2},
      {"glow", {{"radius", 10}}, 12},
      {"drop_shadow", {{"offsetX", -30}, {"offsetY", 8}, {"blur", 16}, {"spread", -5}}, 54},
      {"hue_saturation", {}, 0},
      {"sepia", {}, 0},
  };
  for (const auto& c : cases) {
    const auto p = Params::resolve(*deck_effects::find(c.id), c.pairs);
    EXPECT_EQ(deck_effects::padding_for_layer(p, {100, 80}), c.want) << c.id;
  }
}

TEST(Padding, GeometryHelpers) {
  using namespace deck_effects::fx;
  EXPECT_EQ(outward_factor(0.5F), 1);
  EXPECT_FLOAT_EQ(outward_factor(0.95F), 4);
  EXPECT_EQ(outward_factor(-1), 0);
  EXPECT_EQ(circle_overhang({100, 100}, {50, 50}, 60), 10);
  EXPECT_EQ(circle_overhang({100, 100}, {50, 50}, 40), 0);
  EXPECT_EQ(reach({100, 50}, {20, 10}), (Vec2{80, 40}));
  const auto p = Params::resolve(*deck_effects::find("bulge"), {{"centerX", 0.25F}, {"centerY", 1}});
  EXPECT_EQ(center_px(p, {200, 100}), (Vec2{50, 100}));
}

}  // namespace
