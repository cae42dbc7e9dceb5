/*
 * Checks that a motion step is the frame time divided by the duration, that reduced motion makes
 * it jump to 1, and that preference texts convert to their enum values and back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tsr_design/motion.hpp"

namespace {

using namespace tsr_design::motion;

TEST(Motion, StepAndReduced) {
  struct Case { const char* name; Motion m; float dt, duration, want; };
  // The quotient is not capped: 3 / 2 gives 1.5. An explicit preference wins over the system flag
  // both ways, so Off still yields 0.06 / 0.12 = 0.5.
  const Case cases[] = {
      {"plain", {}, 3, 2, 1.5f},
      {"zero duration", {}, 0.016f, 0, 1},
      {"negative duration", {}, 0.016f, -1, 1},
      {"system reduced", {true, ReduceMotion::System}, 0.016f, 0.12f, 1},
      {"preference on", {false, ReduceMotion::On}, 0.06f, 0.12f, 1},
      {"preference off overrides the system", {true, ReduceMotion::Off}, 0.06f, 0.12f, 0.5f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.m.step(c.dt, c.duration), c.want) << c.name;
  // NaN must come through instead of counting as a finished step.
  EXPECT_TRUE(std::isnan(Motion{}.step(1, std::nanf(""))));
  EXPECT_FALSE((Motion{true, ReduceMotion::Off}.reduced()));
  EXPECT_TRUE((Motion{true, ReduceMotion::System}.reduced()));
}

TEST(Motion, PreferenceIds) {
  struct Case { const char* text; ReduceMotion want; };
  const Case cases[] = {{"on", ReduceMotion::On}, {"off", ReduceMotion::Off}, {"system", ReduceMotion::System},
                        {"On", ReduceMotion::System}, {"", ReduceMotion::System}, {" on", ReduceMotion::System}};
  for (const auto& c : cases) EXPECT_EQ(from_id(c.text), c.want) << '"' << c.text << '"';
  for (ReduceMotion r : {ReduceMotion::System, ReduceMotion::On, ReduceMotion::Off}) EXPECT_EQ(from_id(id(r)), r);
}

}  // namespace
