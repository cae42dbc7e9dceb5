#include "deck_text/text_rules.hpp"

#include <gtest/gtest.h>

namespace deck_text {
namespace {

TEST(TextRules, UnderlineBeforeStrikethrough) {
  struct Case {
    bool underline, strike;
    std::vector<float> offsets;
  };
  const Case cases[] = {{false, false, {}},
                        {true, false, {kUnderlineOffset}},
                        {false, true, {kStrikethroughOffset}},
                        {true, true, {kUnderlineOffset, kStrikethroughOffset}}};
  for (const auto& c : cases) {
    TextBrush b;
    b.underline = c.underline;
    b.strikethrough = c.strike;
    EXPECT_EQ(run_rules(b), c.offsets);
  }
}

TEST(TextRules, PlacementAndThickness) {
  // Size 10: underline 1.1 below the baseline, 0.6 raised to 1.0.
  const auto under = rule_rect(5, 100, 30, 10, kUnderlineOffset);
  EXPECT_NEAR(under.y0, 101.1, 1e-5);
  EXPECT_NEAR(under.height(), 1.0, 1e-6);
  EXPECT_EQ(under.x0, 5.0);
  EXPECT_EQ(under.x1, 35.0);
  // Size 40: strikethrough top 10.8 above the baseline, 2.4 thick.
  const auto strike = rule_rect(0, 100, 30, 40, kStrikethroughOffset);
  EXPECT_NEAR(strike.y0, 100 - 10.8, 1e-5);
  EXPECT_NEAR(strike.height(), 2.4, 1e-5);
  // A right-to-left advance still gives an ordered rectangle.
  const auto rtl = rule_rect(30, 0, -30, 10, kUnderlineOffset);
  EXPECT_EQ(rtl.x0, 0.0);
  EXPECT_EQ(rtl.x1, 30.0);
}

}  // namespace
}  // namespace deck_text
