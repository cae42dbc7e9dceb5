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

TEST(TextRules, RunBackground) {
  TextBrush b;
  EXPECT_FALSE(run_background(b, 10, 0, 100, 50, 8, 2));  // no highlight
  b.background = {1, 1, 0, 1};
  const auto plain = run_background(b, 10, 0, 100, 50, 8, 2);
  ASSERT_TRUE(plain);
  EXPECT_NEAR(plain->rect.x0, -0.8, 1e-6);
  EXPECT_NEAR(plain->rect.x1, 50.8, 1e-6);
  EXPECT_NEAR(plain->rect.y0, 91.6, 1e-6);
  EXPECT_NEAR(plain->rect.y1, 102.4, 1e-6);
  EXPECT_NEAR(plain->radius, 1.2, 1e-6);
  EXPECT_EQ(plain->skew, geometry::Affine{});

  b.shape = std::array<float, 4>{2, 1, 100, 45};
  const auto shaped = run_background(b, 10, 0, 100, 50, 8, 2);
  ASSERT_TRUE(shaped);
  EXPECT_NEAR(shaped->rect.x0, -2.8, 1e-6);
  EXPECT_NEAR(shaped->rect.height(), 12.8, 1e-6);
  EXPECT_NEAR(shaped->radius, 6.4, 1e-6);  // half the height at most
  // The vertical centre stays put under the skew; the top leans right.
  const double c = (shaped->rect.y0 + shaped->rect.y1) / 2.0;
  EXPECT_NEAR((shaped->skew * geometry::Point{10, c}).x, 10.0, 1e-9);
  EXPECT_NEAR((shaped->skew * geometry::Point{10, c - 1}).x, 11.0, 1e-9);
}

}  // namespace
}  // namespace deck_text
