// The rulers' step, grabbing a guide near a press and the guide list a
// release leaves.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tessarine/stage/rulers.hpp"

namespace {

namespace rulers = tessarine::stage::rulers;
using tsr_model::arrange::Axis;

TEST(StageRulers, TheStepIsTheFirstAtLeast56PixelsLong) {
  struct Case {
    float scale;
    float step;
  };
  const Case cases[] = {{0.5f, 200}, {0.005f, 2000}, {1.0f, 100}, {0.56f, 100}, {6.0f, 10}, {0.1f, 1000}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(rulers::step_for(c.scale), c.step) << c.scale;
}

TEST(StageRulers, TheNearestGuideWithinTheToleranceIsGrabbed) {
  const std::vector<float> guides{100, 110, 500};
  EXPECT_EQ(rulers::guide_near(guides, 104, 7), 100.0f);
  EXPECT_EQ(rulers::guide_near(guides, 105, 7), 100.0f) << "a tie goes to the first";
  EXPECT_EQ(rulers::guide_near(guides, 108, 7), 110.0f);
  EXPECT_EQ(rulers::guide_near(guides, 300, 7), std::nullopt);
}

TEST(StageRulers, AReleaseAddsMovesOrRemovesAGuide) {
  const std::vector<float> guides{100, 540};
  const auto drag = [](std::optional<float> grabbed, float position, bool droppable, bool moved) {
    rulers::GuideDrag d;
    d.grabbed_at = grabbed;
    d.position = position;
    d.droppable = droppable;
    d.moved = moved;
    d.axis = Axis::Horizontal;
    return d;
  };
  struct Case {
    rulers::GuideDrag drag;
    std::optional<std::vector<float>> result;
  };
  const Case cases[] = {
      {drag(540, 700, true, false), std::nullopt},                       // grabbed, never moved
      {drag(540, 700, false, true), std::vector<float>{100}},            // off the slide: removed
      {drag(540, 540.4f, true, true), std::nullopt},                     // back where it was
      {drag(540, 700, true, true), std::vector<float>{100, 700}},        // moved
      {drag(std::nullopt, 300, true, true), std::vector<float>{100, 540, 300}},  // new
      {drag(std::nullopt, 300, false, true), std::nullopt},             // new, on a ruler
  };
  for (const auto& c : cases) EXPECT_EQ(rulers::dropped(guides, c.drag), c.result);
}

}  // namespace
