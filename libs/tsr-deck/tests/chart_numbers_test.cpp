#include <gtest/gtest.h>

#include <cmath>

#include "tsr_deck/chart.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::Color;

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};

void expect_near(Color got, Color want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-5) << what;
  EXPECT_NEAR(got.g, want.g, 1e-5) << what;
  EXPECT_NEAR(got.b, want.b, 1e-5) << what;
  EXPECT_NEAR(got.a, want.a, 1e-5) << what;
}

TEST(ChartPalette, FriendlyCyclesDarkenOnLightPanels) {
  const Color accent = Color::hex(0x007AFF);
  for (const bool dark : {false, true}) {
    const auto p = palette("friendly", accent, dark ? kBlack : kWhite, 10);
    ASSERT_EQ(p.size(), 10U);
    EXPECT_EQ(p[0], Color::hex(0x4E79A7));
    EXPECT_EQ(p[7], Color::hex(0xFF9DA7));
    const Color toward = dark ? kWhite : kBlack;
    expect_near(p[8], look::mix(Color::hex(0x4E79A7), toward, 0.28F), "friendly 8");
    expect_near(p[9], look::mix(Color::hex(0xF28E2B), toward, 0.28F), "friendly 9");
  }
  const auto far = palette("soft", accent, kWhite, 8 * 5 + 1);
  expect_near(far[40], look::mix(Color::hex(0x8FB8DE), kBlack, 0.7F), "later cycles stop at 70 %");
}

TEST(ChartPalette, SettingsPickTheBaseList) {
  const Color accent = Color::hex(0x007AFF);
  const auto theme = palette("theme", accent, kWhite, 3);
  struct Case {
    const char* setting;
    std::vector<Color> want;
  };
  const Case cases[] = {
      {" vivid ", {Color::hex(0x007AFF), Color::hex(0xFF9500), Color::hex(0x34C759)}},
      {"Vivid", theme},
      {"", theme},
      {"#ff0000;#00ff00", {Color::hex(0xFF0000), Color::hex(0x00FF00), look::mix(Color::hex(0xFF0000), kBlack, 0.28F)}},
      {"theme;#ff0000", {Color::hex(0xFF0000), look::mix(Color::hex(0xFF0000), kBlack, 0.28F),
                         look::mix(Color::hex(0xFF0000), kBlack, 0.56F)}},
  };
  for (const auto& c : cases) {
    const auto got = palette(c.setting, accent, kWhite, 3);
    ASSERT_EQ(got.size(), 3U) << c.setting;
    for (std::size_t i = 0; i < 3; ++i) expect_near(got[i], c.want[i], std::string(c.setting) + " " + std::to_string(i));
  }
  EXPECT_TRUE(palette("vivid", accent, kWhite, 0).empty());
}

TEST(ChartPalette, GreyAccentGivesTheGreyRamp) {
  const auto p = palette("theme", Color::hex(0x808080), kWhite, 8);
  ASSERT_EQ(p.size(), 8U);
  EXPECT_NEAR(p[0].r, 0.20F, 1e-5);
  EXPECT_NEAR(p[7].r, 0.68F, 1e-5);
  for (const auto& c : p) EXPECT_TRUE(c.r == c.g && c.g == c.b);
  const auto dark = palette("theme", Color::hex(0x808080), kBlack, 8);
  EXPECT_NEAR(dark[0].r, 0.92F, 1e-5);
  EXPECT_NEAR(dark[7].r, 0.45F, 1e-5);
}

TEST(ChartPalette, AccentLeadsWhenItStandsOutFromThePanel) {
  const Color accent = Color::hex(0x007AFF);
  EXPECT_EQ(palette("theme", accent, kWhite, 1)[0], accent);
  const Color same{look::luminance(accent), look::luminance(accent), look::luminance(accent), 1.0F};
  const auto derived = palette("theme", accent, same, 1)[0];
  EXPECT_NE(derived, accent);
  EXPECT_EQ(derived.a, 1.0F);
}

TEST(ChartPalette, FromHsl) {
  expect_near(from_hsl(0, 1, 0.5), Color{1, 0, 0, 1}, "red");
  expect_near(from_hsl(120, 1, 0.5), Color{0, 1, 0, 1}, "green");
  expect_near(from_hsl(-120, 1, 0.5), Color{0, 0, 1, 1}, "negative hue wraps");
  expect_near(from_hsl(60, 1, 0.25), Color{0.5F, 0.5F, 0, 1}, "dark yellow");
  expect_near(from_hsl(0, 0, 0.2), Color{0.2F, 0.2F, 0.2F, 1}, "grey");
}

TEST(ChartTicks, NiceSteps) {
  struct Case {
    double lo, hi;
    std::size_t intervals;
    double step;
    std::vector<double> values;
  };
  const Case cases[] = {
      {0, 7, 5, 2, {0, 2, 4, 6, 8}},
      {0, 1, 5, 0.2, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {0, 12, 5, 2.5, {0, 2.5, 5, 7.5, 10, 12.5}},
      {10, 10, 5, 2e-13, {}},
      {-3, 5, 5, 2, {-4, -2, 0, 2, 4, 6}},
      {0, 100, 5, 20, {0, 20, 40, 60, 80, 100}},
  };
  for (const auto& c : cases) {
    const Ticks t = ticks(c.lo, c.hi, c.intervals);
    EXPECT_NEAR(t.step, c.step, 1e-15) << c.lo << " to " << c.hi;
    if (c.step >= 1e-6) {
      EXPECT_EQ(t.values, c.values) << c.lo << " to " << c.hi;  // exactly, without binary noise
    }
  }
  EXPECT_EQ(round_to(0.30000000000000004, 0.1), 0.3);
}

TEST(ChartFormat, ValueTexts) {
  struct Case {
    double v;
    const char* want;
  };
  const Case cases[] = {
      {1234.6, "1,235"}, {12.34, "12.3"}, {3.10, "3.1"}, {2, "2"}, {0.004, "0"}, {-0.001, "0"},
      {-2500, "\u22122,500"}, {-0.0, "0"}, {1234567.0, "1,234,567"}, {999.5, "1,000"}, {0.125, "0.12"},
      {100, "100"}, {-7.5, "\u22127.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_value(c.v), c.want) << c.v;
  EXPECT_EQ(grouped(1234.5, 2), "1,234.50");
  EXPECT_EQ(grouped(-0.4, 0), "0");
  EXPECT_EQ(grouped(2.5, 0), "2");
}

}  // namespace
}  // namespace tsr_deck::chart
