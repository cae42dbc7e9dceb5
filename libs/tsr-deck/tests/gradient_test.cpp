/*
 * Pins down the gradient text grammar and the geometry that parsing produces. Tables of text go
 * through the parser, and the results are compared as kind, start and end points in a unit box
 * with y pointing down, and stop offsets as fractions. Text outside the grammar has to give an
 * empty result, not a partly filled gradient. The last test calls the angle, percentage and stop
 * helpers directly.
 */
#include "tsr_deck/gradient.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tsr_deck::gradient {
namespace {

using deck_model::GradientKind;

// Drops the colours, so a test can compare stop positions alone.
std::vector<float> offsets(const deck_model::Gradient& g) {
  std::vector<float> out;
  for (const auto& s : g.stops) out.push_back(s.first);
  return out;
}

// The tolerance absorbs the rounding of sines and cosines in angled gradients; the text is passed
// along to name the failing case.
void expect_near(deck_model::Vec2 got, float x, float y, const std::string& what) {
  EXPECT_NEAR(got.x, x, 1e-4) << what;
  EXPECT_NEAR(got.y, y, 1e-4) << what;
}

TEST(GradientParse, LinearGeometry) {
  struct Case {
    std::string_view text;
    float sx, sy, ex, ey;
  };
  // Without a direction the line runs from top to bottom. For 45deg it passes through the centre
  // and reaches 0.5 to each side on both axes, so it goes from the bottom left (0, 1) to the top
  // right (1, 0). A bare 0 is taken as an angle pointing up, and blanks around the whole text are
  // ignored.
  const Case cases[] = {
      {"linear-gradient(#000000, #FFFFFF)", 0.5F, 0.0F, 0.5F, 1.0F},
      {"linear-gradient(45deg, #000000, #FFFFFF)", 0.0F, 1.0F, 1.0F, 0.0F},
      {"linear-gradient(to right, #000000, #FFFFFF)", 0.0F, 0.5F, 1.0F, 0.5F},
      {"linear-gradient(0, #000000, #FFFFFF)", 0.5F, 1.0F, 0.5F, 0.0F},
      {"  linear-gradient(to top left, #000000, #FFFFFF) ", 1.0F, 1.0F, 0.0F, 0.0F},
  };
  for (const auto& c : cases) {
    const auto g = parse(c.text);
    ASSERT_TRUE(g) << c.text;
    EXPECT_EQ(g->kind, GradientKind::Linear);
    expect_near(g->start, c.sx, c.sy, std::string(c.text));
    expect_near(g->end, c.ex, c.ey, std::string(c.text));
    EXPECT_EQ(offsets(*g), (std::vector<float>{0, 1})) << c.text;
    EXPECT_EQ(g->corner_radius, 0.0F);
  }
  // A side keyword and its angle must give equal gradients, and a negative angle wraps: -90 + 360
  // = 270.
  EXPECT_EQ(parse("linear-gradient(to right, #000000, #FFFFFF)"), parse("linear-gradient(90deg, #000000, #FFFFFF)"));
  EXPECT_EQ(parse("linear-gradient(-90deg, #000000, #FFFFFF)"), parse("linear-gradient(270deg, #000000, #FFFFFF)"));
}

TEST(GradientParse, RefusesOutsideTheGrammar) {
  // Among the refusals are a doubled blank, a nonzero angle without a unit, seven stops, and four
  // stops with two positions each, which would make eight. A repeating gradient whose first and
  // last offsets are both 20% is refused too, as its period would be zero.
  const std::string_view cases[] = {
      "linear-gradient(to  right, #000000, #FFFFFF)",
      "linear-gradient(90, #000000, #FFFFFF)",
      "linear-gradient(#000000)",
      "linear-gradient(#000000, #111111, #222222, #333333, #444444, #555555, #666666)",
      "linear-gradient(#000000 1% 2%, #111111 3% 4%, #222222 5% 6%, #333333 7% 8%)",
      "linear-gradient(#000000 90deg, #FFFFFF)",
      "linear-gradient(#000000, #FFFFFF,)",
      "linear-gradient (#000000, #FFFFFF)",
      "linear-gradient(#000000, #FFFFFF",
      "Linear-gradient(#000000, #FFFFFF)",
      "linear-gradient(#000000, nonsense)",
      "radial-gradient(ellipse, #000000, #FFFFFF)",
      "radial-gradient(closest-side, #000000, #FFFFFF)",
      "conic-gradient(45deg, #000000, #FFFFFF)",
      "repeating-linear-gradient(#000000 20%, #FFFFFF 20%)",
      "radial-gradient(at top top, #000000, #FFFFFF)",
  };
  for (const auto c : cases) EXPECT_FALSE(parse(c)) << c;
}

TEST(GradientParse, PlacesStops) {
  struct Case {
    std::string_view text;
    std::vector<float> want;
  };
  // A stop without a position is spread between its neighbours: the middle of 0 and 0.8 is 0.4. A
  // position smaller than the one before it is raised to it, so 50% then 20% gives 0.5 twice.
  // Offsets below 0 or above 1 are kept, and a repeating gradient keeps its single period.
  const Case cases[] = {
      {"linear-gradient(#000000, #888888, #FFFFFF 80%)", {0.0F, 0.4F, 0.8F}},
      {"linear-gradient(#000000 50%, #FFFFFF 20%)", {0.5F, 0.5F}},
      {"linear-gradient(#000000 10% 30%, #FFFFFF)", {0.1F, 0.3F, 1.0F}},
      {"linear-gradient(#000000 -20%, #FFFFFF 150%)", {-0.2F, 1.5F}},
      {"repeating-linear-gradient(#000000, #FFFFFF 25%)", {0.0F, 0.25F}},
  };
  for (const auto& c : cases) {
    const auto g = parse(c.text);
    ASSERT_TRUE(g) << c.text;
    const auto got = offsets(*g);
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.text << " #" << i;
  }
  const auto t = parse("linear-gradient(transparent, #000000)");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->stops[0].second, deck_model::Color::rgba(0, 0, 0, 0));
}

TEST(GradientParse, RadialAndConicCentres) {
  struct Case {
    std::string_view text;
    GradientKind kind;
    float sx, sy, ex, ey;
  };
  const float half_pi = std::numbers::pi_v<float> / 2.0F;
  // A radial end point is the centre plus the distance to the farther side on each axis. At 25%
  // 75% both distances are 0.75, which gives (1, 1.5). A conic gradient has no end point, so end.x
  // carries the start angle in radians instead, and end.y stays 0.
  const Case cases[] = {
      {"radial-gradient(circle at top left, #000000, #FFFFFF)", GradientKind::Radial, 0, 0, 1, 1},
      {"radial-gradient(at 25% 75%, #000000, #FFFFFF)", GradientKind::Radial, 0.25F, 0.75F, 1, 1.5F},
      {"radial-gradient(at top 30%, #000000, #FFFFFF)", GradientKind::Radial, 0.3F, 0, 1, 1},
      {"radial-gradient(#000000, #FFFFFF)", GradientKind::Radial, 0.5F, 0.5F, 1, 1},
      {"repeating-radial-gradient(circle, #000000, #FFFFFF 10%)", GradientKind::RepeatingRadial, 0.5F, 0.5F, 1, 1},
      {"conic-gradient(from 90deg at center, #000000, #FFFFFF 0.5turn)", GradientKind::Conic, 0.5F, 0.5F, half_pi, 0},
      {"conic-gradient(at right, #000000, #FFFFFF)", GradientKind::Conic, 1, 0.5F, 0, 0},
  };
  for (const auto& c : cases) {
    const auto g = parse(c.text);
    ASSERT_TRUE(g) << c.text;
    EXPECT_EQ(g->kind, c.kind) << c.text;
    expect_near(g->start, c.sx, c.sy, std::string(c.text));
    expect_near(g->end, c.ex, c.ey, std::string(c.text));
  }
  // A conic stop may be given as an angle; half a turn is stored as the fraction 0.5.
  EXPECT_NEAR(parse("conic-gradient(from 90deg at center, #000000, #FFFFFF 0.5turn)")->stops[1].first, 0.5F, 1e-6);
  EXPECT_TRUE(is_conic(GradientKind::RepeatingConic));
  EXPECT_FALSE(is_conic(GradientKind::Radial));
}

TEST(GradientHelpers, DegreesAndPercent) {
  // Zero is the one number here that passes without a unit; 90 does not.
  EXPECT_EQ(degrees("0"), 0.0F);
  EXPECT_FALSE(degrees("90"));
  EXPECT_FALSE(degrees("45%"));
  EXPECT_FALSE(degrees(""));
  EXPECT_EQ(degrees("0.5turn"), 180.0F);
  EXPECT_EQ(percent("25%"), 0.25F);
  EXPECT_FALSE(percent("25 %"));
  EXPECT_FALSE(percent("25"));
  // One stop with two positions expands to two entries, while a third position makes the text
  // invalid.
  const auto two = stop("#000000 10% 30%", GradientKind::Linear);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2U);
  EXPECT_FALSE(stop("", GradientKind::Linear));
  EXPECT_FALSE(stop("#000000 1% 2% 3%", GradientKind::Linear));
}

}  // namespace
}  // namespace tsr_deck::gradient
