#include <gtest/gtest.h>

#include "tsr_deck/chart.hpp"

namespace tsr_deck::chart {
namespace {

TEST(ChartKind, WordsAreTrimmedButCaseSensitive) {
  struct Case {
    const char* word;
    Kind want;
  };
  const Case cases[] = {{" pie ", Kind::Pie}, {"Pie", Kind::Bar}, {"hbar", Kind::Hbar}, {"line", Kind::Line},
                        {"area", Kind::Area}, {"scatter", Kind::Scatter}, {"donut", Kind::Donut},
                        {"", Kind::Bar}, {"column", Kind::Bar}};
  for (const auto& c : cases) EXPECT_EQ(parse_kind(c.word), c.want) << "'" << c.word << "'";
  EXPECT_TRUE(cartesian(Kind::Scatter));
  EXPECT_FALSE(cartesian(Kind::Pie));
}

TEST(ChartKind, SplitRule) {
  struct Case {
    Kind kind;
    const char* stagger;
    const char* effect;  // null: no build animation
    std::size_t series;
    BuildSplit want;
  };
  const Case cases[] = {
      {Kind::Pie, "none", "chart-sweep", 1, BuildSplit::Sweep},
      {Kind::Donut, "none", "chart-build", 1, BuildSplit::Whole},
      {Kind::Pie, "by-item", nullptr, 1, BuildSplit::ByCategory},
      {Kind::Bar, "none", "chart-sweep", 2, BuildSplit::Whole},
      {Kind::Bar, "by-item", "chart-build", 1, BuildSplit::ByCategory},
      {Kind::Bar, "by-item", "chart-build", 2, BuildSplit::BySeries},
      {Kind::Scatter, "by-item", "chart-sweep", 2, BuildSplit::Sweep},
      {Kind::Hbar, "by-item", "chart-grow", 3, BuildSplit::ByCategory},
      {Kind::Bar, "by-item", nullptr, 3, BuildSplit::ByCategory},
      {Kind::Line, "by-item", "chart-sweep", 1, BuildSplit::Sweep},
      {Kind::Area, "by-item", "chart-build", 1, BuildSplit::BySeries},
      {Kind::Line, "None", nullptr, 1, BuildSplit::BySeries},
  };
  for (const auto& c : cases) {
    const auto effect = c.effect ? std::optional<std::string_view>(c.effect) : std::nullopt;
    EXPECT_EQ(split_rule(c.kind, c.stagger, effect, c.series), c.want)
        << static_cast<int>(c.kind) << " " << c.stagger << " " << (c.effect ? c.effect : "(none)") << " " << c.series;
  }
}

}  // namespace
}  // namespace tsr_deck::chart
