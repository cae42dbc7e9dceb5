#include "tsr_deck/autoscale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace tsr_deck::layout {
namespace {

constexpr std::string_view kTooBig = "the content does not fit the slide even at its smallest size";

// Content that fits at every scale up to `largest`; each result remembers
// its scale in a warning so the chosen one can be told apart.
struct Fake {
  float largest;
  std::vector<float> probes;
  Arranged operator()(float scale) {
    probes.push_back(scale);
    Arranged a;
    a.overflow = scale <= largest ? 0.0F : 100.0F;
    a.warnings.emplace_back(std::nullopt, std::to_string(scale));
    return a;
  }
};

float chosen(const Arranged& a) { return std::stof(a.warnings.front().second); }

TEST(Autoscale, Search) {
  struct Case {
    float base, largest;
    bool enabled;
    float low, high;  // the chosen scale lies in [low, high]
    std::size_t max_probes;
    bool warned;
  };
  const Case cases[] = {
      {1.0F, 1.0F, true, 1.0F, 1.0F, 1, false},       // fits: never probed
      {1.0F, 0.5F, false, 1.0F, 1.0F, 1, false},      // not asked for: kept as it is
      {1.0F, 0.66F, true, 0.66F - 0.011F, 0.66F, 7, false},
      {1.0F, 0.3F, true, 0.3F, 0.3F, 8, false},      // fits only at the floor
      {1.0F, 0.1F, true, 0.3F, 0.3F, 8, true},       // fits nowhere
      {0.8F, 0.8F * 0.66F, true, 0.8F * 0.649F, 0.8F * 0.66F, 7, false},
  };
  for (const auto& c : cases) {
    Fake fake{c.largest, {}};
    const auto got = autoscale(c.base, c.enabled, std::ref(fake));
    const float scale = chosen(got);
    EXPECT_GE(scale, c.low - 1e-6F) << c.largest;
    EXPECT_LE(scale, c.high + 1e-6F) << c.largest;
    EXPECT_LE(fake.probes.size(), c.max_probes) << c.largest;
    const auto warnings = std::ranges::count_if(got.warnings, [](const auto& w) { return w.second == kTooBig; });
    EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.largest;
    EXPECT_EQ(got.warnings.size(), c.warned ? 2U : 1U) << "only the chosen result's warnings stay";
  }
}

TEST(Autoscale, ProbesMultiplyTheBase) {
  Fake fake{0.0F, {}};
  (void)autoscale(0.8F, true, std::ref(fake));
  ASSERT_EQ(fake.probes.size(), 8U);
  EXPECT_FLOAT_EQ(fake.probes[1], 0.52F);
  EXPECT_FLOAT_EQ(fake.probes[2], 0.8F * 0.475F);
  EXPECT_FLOAT_EQ(fake.probes.back(), 0.24F);
}

TEST(Autoscale, SlideSetting) {
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  tsr_model::props::Props props;
  EXPECT_FALSE(autoscale_enabled(props, 4));
  props.set(Target::slide(4), "autoscale", PropValue::text("true"));
  EXPECT_FALSE(autoscale_enabled(props, 4)) << "a text is not a flag";
  props.set(Target::slide(4), "autoscale", PropValue::boolean(true));
  EXPECT_TRUE(autoscale_enabled(props, 4));
}

}  // namespace
}  // namespace tsr_deck::layout
