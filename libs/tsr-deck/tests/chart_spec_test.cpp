#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::Color;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

PropValue text(std::string_view v) { return PropValue::text(std::string(v)); }
PropValue number(double v) { return PropValue::number(v); }

struct Chart {
  Props props;
  Element element;
  look::Look look;

  explicit Chart(std::optional<Table> rows = Table{{"Year", "Sales"}, {"2023", "5"}, {"2024", "7"}}) {
    element.id = 5;
    element.kind = ElementKind{ElementKind::Chart};
    element.chart = std::move(rows);
    look.background = Color::rgba(1, 1, 1, 1);
    look.text = Color::rgba(0.1F, 0.1F, 0.1F, 1);
    look.accent = Color::hex(0x007AFF);
  }
  void set(std::string_view key, PropValue value) { props.set(Target::element(element.id), key, std::move(value)); }
  SpecRead read(float scale = 1.0F, std::string_view stagger = "item") const {
    return spec(props, element, look, deck_model::TextStyle::default_(), stagger, {}, scale);
  }
};

TEST(ChartSpec, KindWordsAreTrimmedButCaseSensitive) {
  Chart c;
  c.set("type", text(" pie "));
  EXPECT_EQ(c.read().spec.kind, Kind::Pie);
  c.set("type", text("Pie"));
  EXPECT_EQ(c.read().spec.kind, Kind::Bar);
}

TEST(ChartSpec, GridByKindAndTheDecksElementGrid) {
  for (const char* type : {"bar", "line", "area", "scatter", "pie", "donut"}) {
    Chart c;
    c.set("type", text(type));
    const auto s = c.read().spec;
    EXPECT_TRUE(s.grid_y && !s.grid_x) << type;
  }
  Chart c;
  c.set("type", text("hbar"));
  EXPECT_TRUE(c.read().spec.grid_x && !c.read().spec.grid_y) << "hbar";
  c.props.set(Target::deck(), "element.grid", text("y"));
  EXPECT_TRUE(c.read().spec.grid_y && !c.read().spec.grid_x) << "hbar under a deck grid";
  c.set("grid", text("both"));
  EXPECT_TRUE(c.read().spec.grid_y && c.read().spec.grid_x);
}

TEST(ChartSpec, WordsOfLegendAxesAndStacking) {
  struct Case {
    const char* legend;
    LegendPosition want;
  };
  for (const auto& [word, want] : {Case{"Off", LegendPosition::Bottom}, Case{"left", LegendPosition::Bottom},
                                   Case{"off", LegendPosition::Off}, Case{"top", LegendPosition::Top},
                                   Case{"trailing", LegendPosition::Trailing}}) {
    Chart c;
    c.set("legend", text(word));
    EXPECT_EQ(c.read().spec.legend, want) << word;
  }
  struct Axes {
    const char* word;
    bool x, y;
  };
  for (const auto& a : {Axes{"", true, true}, Axes{"none", false, false}, Axes{"X", false, false},
                        Axes{"x", true, false}, Axes{"y", false, true}}) {
    Chart c;
    c.set("axes", text(a.word));
    const auto s = c.read().spec;
    EXPECT_EQ(s.axis_x, a.x) << "'" << a.word << "'";
    EXPECT_EQ(s.axis_y, a.y) << "'" << a.word << "'";
  }
  for (const auto& [type, kept] : {std::pair{"bar", true}, std::pair{"area", true}, std::pair{"line", false},
                                   std::pair{"scatter", false}}) {
    Chart c;
    c.set("type", text(type));
    c.set("stacked", PropValue::boolean(true));
    EXPECT_EQ(c.read().spec.stacked, kept) << type;
  }
}

TEST(ChartSpec, SizesPaddingAndCorners) {
  Chart c;
  c.set("title-font-size", number(0));
  c.set("value-font-size", number(-1));
  c.set("padding", number(-5));
  c.set("corner-radius", number(-2));
  const auto s = c.read(2.0F).spec;
  EXPECT_FLOAT_EQ(s.title_size, 52.0F) << "26 × scale";
  EXPECT_FLOAT_EQ(s.value_size, 44.0F);
  EXPECT_FLOAT_EQ(s.padding, 0.0F) << "not scaled";
  EXPECT_FLOAT_EQ(s.corner_radius, 0.0F);

  // Legend size: own number, theme, else the x-axis size.
  Chart themed;
  themed.props.set(Target::deck(), "theme.chart.legend-font-size", number(18));
  EXPECT_FLOAT_EQ(themed.read().spec.legend_size, 18.0F);
  themed.set("legend-font-size", number(0));
  themed.set("x-axis-font-size", number(30));
  EXPECT_FLOAT_EQ(themed.read().spec.legend_size, 30.0F) << "0 takes the x-axis size over the theme";
  Chart plain;
  plain.set("x-axis-font-size", number(30));
  EXPECT_FLOAT_EQ(plain.read().spec.legend_size, 30.0F);
}

TEST(ChartSpec, WarningsComeInOrder) {
  Chart c(std::nullopt);
  c.set("data", text(" sales.csv"));
  const auto read = c.read();
  EXPECT_EQ(read.warnings,
            (std::vector<std::string>{
                "Use Import Data in Chart Data to copy ' sales.csv' into the chart's editable table",
                "chart has no numbers to draw: a placeholder shows"}));
  Chart fine;
  EXPECT_TRUE(fine.read().warnings.empty());
  Chart words(Table{{"a", "b"}, {"x", "y"}});
  EXPECT_EQ(words.read().warnings, (std::vector<std::string>{"chart has no numbers to draw: a placeholder shows"}));
  EXPECT_TRUE(words.read().spec.palette.empty()) << "no series, no colours";
}

TEST(ChartSpec, ColoursFramesTablesAndText) {
  Chart c;
  c.set("show-background", PropValue::boolean(true));
  c.set("table-style", text("borders"));
  c.set("show-table", PropValue::boolean(true));
  c.set("highlight", text(" Q1, ,North "));
  auto style = deck_model::TextStyle::default_();
  style.weight = 800;
  style.italic = true;
  style.letter_spacing = 3;
  style.family = "Serif";
  const auto s = spec(c.props, c.element, c.look, style, "none", {}, 1.0F).spec;
  ASSERT_TRUE(s.background);
  EXPECT_NEAR(s.background->r, 1.0F - 0.9F * 0.06F, 1e-5);
  EXPECT_EQ(s.panel, *s.background);
  ASSERT_TRUE(s.border) << "borders style draws the frame";
  EXPECT_NEAR(s.border->a, 0.3F, 1e-6);
  ASSERT_TRUE(s.table);
  EXPECT_TRUE(s.table->borders && s.table->header);
  EXPECT_EQ(s.highlight, (std::vector<std::string>{"q1", "north"}));
  EXPECT_EQ(s.text_style.weight, 400.0F);
  EXPECT_FALSE(s.text_style.italic);
  EXPECT_EQ(s.text_style.letter_spacing, 0.0F);
  EXPECT_EQ(s.text_style.family, "Serif");
  EXPECT_EQ(s.palette.size(), 1U);
  EXPECT_EQ(s.split, BuildSplit::Whole);

  c.set("show-border", PropValue::boolean(false));
  EXPECT_FALSE(c.read().spec.border);
  Chart none(std::nullopt);
  none.set("show-table", PropValue::boolean(true));
  EXPECT_FALSE(none.read().spec.table) << "no rows, no table";
}

TEST(ChartSpec, SplitReadsTheBuildEffect) {
  Chart c(Table{{"", "a", "b"}, {"x", "1", "2"}, {"y", "3", "4"}});
  c.set("type", text("pie"));
  c.set("animate-in", text("chart-sweep"));
  EXPECT_EQ(c.read(1.0F, "none").spec.split, BuildSplit::Sweep);
  c.set("type", text("bar"));
  EXPECT_EQ(c.read(1.0F, "none").spec.split, BuildSplit::Whole);
  c.set("animate-in", text("chart-build"));
  EXPECT_EQ(c.read().spec.split, BuildSplit::BySeries) << "two series";
  Chart one;
  one.set("animate-in", text("chart-build"));
  EXPECT_EQ(one.read().spec.split, BuildSplit::ByCategory) << "one series";
}

TEST(ChartParts, CountBySplit) {
  const Table three{{"", "a", "b", "c"}, {"x", "1", "2", "3"}, {"y", "3", "4", "5"}};
  struct Case {
    const char* type;
    const char* effect;  // null: no build
    const char* stagger;
    std::size_t want;
  };
  const Case cases[] = {
      {"bar", "chart-build", "item", 3},  {"bar", "chart-grow", "item", 2}, {"bar", nullptr, "item", 2},
      {"line", nullptr, "item", 3},       {"line", "chart-sweep", "item", 1}, {"pie", "chart-sweep", "none", 1},
      {"pie", nullptr, "item", 2},        {"bar", "chart-build", "none", 1},
  };
  for (const auto& k : cases) {
    Chart c(three);
    c.set("type", text(k.type));
    if (k.effect) c.set("animate-in", text(k.effect));
    EXPECT_EQ(part_count(c.props, c.element, k.stagger, {}), k.want)
        << k.type << " " << (k.effect ? k.effect : "(none)") << " " << k.stagger;
  }
  Chart empty(std::nullopt);
  EXPECT_EQ(part_count(empty.props, empty.element, "item", {}), 1U);
  Chart labels_only(Table{{"a", "b"}, {"x", "y"}, {"z", "w"}});
  EXPECT_EQ(part_count(labels_only.props, labels_only.element, "item", {}), 2U) << "two categories, no series";
}

TEST(ChartColumns, ReadFromProperties) {
  Chart c(Table{{"Year", "Region", "Sales"}, {"2023", "North", "5"}, {"2023", "South", "7"}, {"2024", "North", "6"}});
  c.set("series", text("Region"));
  c.set("limit", number(2.9));
  const auto cols = columns(c.props, c.element.id);
  EXPECT_EQ(cols.series, "Region");
  EXPECT_EQ(cols.limit, 2U);
  EXPECT_TRUE(cols.header);
  const auto d = element_data(c.props, c.element);
  ASSERT_EQ(d.series.size(), 2U);
  EXPECT_EQ(d.series[0].values, (std::vector<std::optional<double>>{5, 6}));
  EXPECT_EQ(d.series[1].values, (std::vector<std::optional<double>>{7, std::nullopt}));
  EXPECT_EQ(column_names(c.props, c.element),
            (std::vector<std::pair<std::string, bool>>{{"Year", true}, {"Region", false}, {"Sales", true}}));
}

}  // namespace
}  // namespace tsr_deck::chart
