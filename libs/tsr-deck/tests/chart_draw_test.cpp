#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "deck_text/fonts.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::Color;

const Color kInk = Color::rgba(0.1F, 0.1F, 0.12F, 1.0F);
const Color kWhite = Color::rgba(1, 1, 1, 1);

Spec base_spec(Kind kind, std::vector<std::string> categories, std::vector<Series> series) {
  Spec s;
  s.kind = kind;
  s.data.categories = std::move(categories);
  s.data.series = std::move(series);
  s.ink = kInk;
  s.panel = kWhite;
  s.palette = palette("friendly", Color::hex(0x007AFF), kWhite,
                      cartesian(kind) ? s.data.series.size() : s.data.categories.size());
  s.text_style.color = kInk;
  return s;
}

Series series(std::string name, std::vector<std::optional<double>> values) { return {std::move(name), std::move(values)}; }

std::map<std::string, Drawn> by_name(const std::vector<Drawn>& drawn) {
  std::map<std::string, Drawn> out;
  for (const auto& d : drawn) EXPECT_TRUE(out.emplace(d.name, d).second) << "two layers named " << d.name;
  return out;
}

std::string text_of(const Drawn& d) {
  const auto* t = std::get_if<deck_model::LayerKind::Text>(&d.kind.value);
  return t ? t->text.text() : std::string();
}

const deck_model::Shape* shape_of(const Drawn& d) {
  const auto* s = std::get_if<deck_model::LayerKind::Shape>(&d.kind.value);
  return s ? &s->shape : nullptr;
}

class ChartDraw : public ::testing::Test {
 protected:
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
};

TEST_F(ChartDraw, PenAnchorsTextAndClampsShapes) {
  Pen pen(fonts);
  Spec s = base_spec(Kind::Bar, {}, {});
  auto block = s.block("Label", kInk, 20.0F, 400.0F);
  const auto [w, h] = pen.measure(block);
  pen.text("t", block, 3U, 100.0F, 50.0F, 1.0F, 0.5F);
  pen.text("blank", s.block("   ", kInk, 20.0F, 400.0F), std::nullopt, 0, 0, 0, 0);
  pen.shape("thin", deck_model::Shape{deck_model::ShapeGeometry::rect(0), kInk, std::nullopt}, {5, 5, 0, 0}, 0U);
  pen.solid("flat", kInk, {5, 5, 0, 2}, std::nullopt);
  ASSERT_EQ(pen.drawn.size(), 3U) << "a blank text appends nothing";
  const float width = std::ceil(w) + 2.0F;
  EXPECT_EQ(pen.drawn[0].rect, (Rect{100.0F - width, 50.0F - h / 2.0F, width, h}));
  EXPECT_EQ(pen.drawn[0].part, 3U);
  EXPECT_EQ(pen.drawn[1].rect, (Rect{5, 5, 1, 1}));
  EXPECT_EQ(pen.drawn[2].rect, (Rect{5, 5, 0, 2})) << "solids keep their rectangle";
  EXPECT_EQ(block.line_height, 1.15F);
}

TEST_F(ChartDraw, HighlightMutesTheRest) {
  Spec s = base_spec(Kind::Bar, {"Q1", "Q2"}, {series("a", {1, 2})});
  EXPECT_EQ(s.color(0, "a", "Q2"), s.palette[0]);
  EXPECT_EQ(s.color(5, "a", "Q2"), kInk) << "beyond the palette";
  s.highlight = {"q1"};
  EXPECT_EQ(s.color(0, "a", "Q1"), s.palette[0]);
  EXPECT_EQ(s.color(0, "a", "Q2"), look::mix(s.palette[0], kWhite, 0.72F));
}

TEST_F(ChartDraw, ValueAxisRanges) {
  struct Case {
    Kind kind;
    std::vector<std::optional<double>> values;
    std::optional<double> y_min, y_max;
    double lo, hi, step;
  };
  const Case cases[] = {
      {Kind::Bar, {3, 7, 10}, {}, {}, 0, 10, 2},
      {Kind::Bar, {3, 7, 12}, {}, {}, 0, 12.5, 2.5},
      {Kind::Line, {10, 50}, {}, {}, 0, 50, 10},
      {Kind::Bar, {std::nullopt, std::nullopt}, {}, {}, 0, 1, 0.2},
      {Kind::Bar, {3, 4}, 10, 5, 10, 11, 0.2},
  };
  for (const auto& c : cases) {
    Spec s = base_spec(c.kind, {"a", "b", "c"}, {series("s", c.values)});
    s.data.categories.resize(c.values.size());
    s.y_min = c.y_min;
    s.y_max = c.y_max;
    const auto axis = s.scale_of();
    EXPECT_NEAR(axis.min, c.lo, 1e-9) << testing::PrintToString(c.values);
    EXPECT_NEAR(axis.max, c.hi, 1e-9) << testing::PrintToString(c.values);
    ASSERT_GE(axis.ticks.size(), 2U);
    EXPECT_NEAR(axis.ticks[1] - axis.ticks[0], c.step, 1e-9) << testing::PrintToString(c.values);
  }
  Spec line = base_spec(Kind::Line, {"a", "b", "c"}, {series("s", {95, 98, 102})});
  EXPECT_GT(line.scale_of().min, 50.0) << "a line near 100 does not start at 0";

  // Tick labels of 3, 7, 12 carry one decimal.
  Spec bars = base_spec(Kind::Bar, {"a", "b", "c"}, {series("s", {3, 7, 12})});
  const auto named = by_name(bars.layers(fonts, 900, 520));
  ASSERT_TRUE(named.contains("tick-5"));
  EXPECT_EQ(text_of(named.at("tick-5")), "12.5");
  EXPECT_EQ(text_of(named.at("tick-2")), "5.0");
  EXPECT_FALSE(named.contains("tick-6"));
}

// Bars of three series in a slot of exactly 100 points.
TEST_F(ChartDraw, GroupedBarsShareTheirSlot) {
  Spec s = base_spec(Kind::Bar, {"a", "b", "c"},
                     {series("x", {1, 2, 3}), series("y", {2, 3, 4}), series("z", {3, 4, 5})});
  s.legend = LegendPosition::Off;
  const auto plot_of = [&](float width) {
    const auto named = by_name(s.layers(fonts, width, 520));
    const auto& axis_x = named.at("axis-x").rect;
    return std::pair{named, Rect{axis_x[0], 0, axis_x[2], 0}};
  };
  const float width = 900.0F + (300.0F - plot_of(900).second[2]);
  const auto [named, plot] = plot_of(width);
  ASSERT_NEAR(plot[2], 300.0F, 1e-3);
  const auto& first = named.at("bar-s0-c0").rect;
  EXPECT_NEAR(first[2], 21.12F, 1e-3);
  EXPECT_NEAR(first[0] - plot[0], 15.44F, 1e-3);
  EXPECT_NEAR(named.at("bar-s1-c0").rect[0] - first[0], 24.0F, 1e-3);
  EXPECT_NEAR(named.at("bar-s0-c1").rect[0] - first[0], 100.0F, 1e-3);
}

TEST_F(ChartDraw, StackedBarsSplitBySign) {
  Spec s = base_spec(Kind::Bar, {"a"}, {series("x", {5}), series("y", {-3}), series("z", {4})});
  s.stacked = true;
  const auto named = by_name(s.layers(fonts, 600, 520));
  const auto& axis = named.at("axis-x").rect;
  const float baseline = axis[1] + axis[3] / 2.0F;
  const auto& a = named.at("bar-s0-c0").rect;
  const auto& b = named.at("bar-s1-c0").rect;
  const auto& c = named.at("bar-s2-c0").rect;
  EXPECT_NEAR(a[1] + a[3], baseline, 1e-3) << "0 to 5";
  EXPECT_NEAR(b[1], baseline, 1e-3) << "0 to -3";
  EXPECT_NEAR(b[3] / a[3], 0.6, 1e-4);
  EXPECT_NEAR(c[1] + c[3], a[1], 1e-3) << "5 to 9";
  EXPECT_NEAR(c[3] / a[3], 0.8, 1e-4);
  EXPECT_EQ(a[0], c[0]) << "one column";
}

TEST_F(ChartDraw, RoundedBarsRoundTheirValueEnd) {
  Spec s = base_spec(Kind::Bar, {"a", "b"}, {series("x", {4, -4})});
  s.corner_radius = 8;
  const auto named = by_name(s.layers(fonts, 600, 520));
  for (const auto& [name, top_rounded] : {std::pair{"bar-s0-c0", true}, std::pair{"bar-s0-c1", false}}) {
    const auto* shape = shape_of(named.at(name));
    ASSERT_NE(shape, nullptr);
    const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->geometry.value);
    ASSERT_NE(path, nullptr) << name;
    const auto* move = std::get_if<deck_model::PathEl::MoveTo>(&path->elements.front().value);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->p.x > 0.0F, top_rounded) << name << ": the top-left corner";
  }
}

TEST_F(ChartDraw, EveryThirdLabelOfACrowdedAxis) {
  std::vector<std::string> categories;
  std::vector<std::optional<double>> values;
  for (int i = 0; i < 20; ++i) {
    categories.push_back("Wide " + std::to_string(10 + i));
    values.emplace_back(i + 1);
  }
  Spec s = base_spec(Kind::Bar, categories, {series("x", values)});
  Pen pen(fonts);
  float widest = 0.0F;
  for (const auto& c : categories) {
    widest = std::max(widest, std::ceil(pen.measure(s.block(c, s.label_color(), 24, 400))[0]) + 2.0F);
  }
  const float need = widest + 12.0F;
  // A plot of 20 slots of need / 2.5 points each: every third label fits.
  float width = 900;
  for (int pass = 0; pass < 2; ++pass) {
    const auto named = by_name(s.layers(fonts, width, 520));
    width += 20.0F * need / 2.5F - named.at("axis-x").rect[2];
  }
  const auto named = by_name(s.layers(fonts, width, 520));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(named.contains("category-" + std::to_string(i)), i % 3 == 0) << "label " << i;
  }
}

TEST_F(ChartDraw, LinesRunsAndSmoothCurves) {
  Spec s = base_spec(Kind::Line, {"a", "b", "c", "d"}, {series("x", {1, std::nullopt, 3, 4})});
  const auto runs = s.marks_of(0, {0, 0, 0, 0}, false);
  ASSERT_EQ(runs.size(), 2U) << "a gap splits the line";
  EXPECT_EQ(runs[0].size(), 1U);
  const auto stacked = s.marks_of(0, {1, 1, 1, 1}, true);
  ASSERT_EQ(stacked.size(), 1U) << "stacked, a gap counts 0";
  EXPECT_EQ(stacked[0][1], (std::pair<std::size_t, double>{1, 1.0}));

  const auto named = by_name(s.layers(fonts, 600, 400));
  const auto* line = shape_of(named.at("line-s0"));
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->stroke);
  EXPECT_FALSE(line->fill);
  const auto& path = std::get<deck_model::ShapeGeometry::Path>(line->geometry.value).elements;
  ASSERT_GE(path.size(), 2U);
  const auto& a = std::get<deck_model::PathEl::MoveTo>(path[0].value).p;
  const auto& b = std::get<deck_model::PathEl::LineTo>(path[1].value).p;
  EXPECT_NEAR(b.x - a.x, 1.0F, 1e-4) << "a lone point is a one-point stroke";

  std::vector<deck_model::PathEl> smooth;
  const std::vector<deck_model::Vec2> pts{{0, 10}, {10, 0}, {20, 10}};
  curve(pts, true, true, smooth);
  ASSERT_EQ(smooth.size(), 3U);
  for (std::size_t i = 1; i < smooth.size(); ++i) {
    const auto& c = std::get<deck_model::PathEl::CubicTo>(smooth[i].value);
    EXPECT_GE(c.c1.y, 0.0F);
    EXPECT_GE(c.c2.y, 0.0F);
  }
}

TEST_F(ChartDraw, PieSlicesAndLabels) {
  Data d{{"a", "b", "c"}, {series("v", {1, 1, 2})}};
  const auto angles = pie_angles(d);
  ASSERT_EQ(angles.size(), 3U);
  EXPECT_DOUBLE_EQ(angles[0].first, -90.0);
  EXPECT_DOUBLE_EQ(angles[1].first, 0.0);
  EXPECT_DOUBLE_EQ(angles[2].first, 90.0);
  EXPECT_DOUBLE_EQ(angles[2].second, 180.0);

  struct Case {
    double small;
    bool labelled;
  };
  for (const auto& [small, labelled] : {Case{15, false}, Case{16, true}}) {
    Spec s = base_spec(Kind::Pie, {"a", "b"}, {series("v", {small, 360 - small})});
    s.show_values = true;
    const auto named = by_name(s.layers(fonts, 500, 500));
    EXPECT_EQ(named.contains("value-0"), labelled) << small << "°";
    EXPECT_TRUE(named.contains("value-1"));
  }

  Spec only = base_spec(Kind::Donut, {"a", "b", "c"}, {series("v", {0, std::nullopt, 5})});
  only.split = BuildSplit::ByCategory;
  const auto named = by_name(only.layers(fonts, 500, 500));
  EXPECT_FALSE(named.contains("slice-0"));
  EXPECT_FALSE(named.contains("slice-1"));
  ASSERT_TRUE(named.contains("slice-2"));
  EXPECT_FALSE(shape_of(named.at("slice-2"))->stroke) << "no gaps around a full circle";
  EXPECT_EQ(named.at("slice-2").part, 2U);
  EXPECT_TRUE(named.contains("legend-swatch-0")) << "a pie lists every category";
}

TEST_F(ChartDraw, ArcsAreQuarterTurnCubics) {
  std::vector<deck_model::PathEl> path;
  arc_to(path, 0, 0, 10, 0, std::numbers::pi_v<float>);
  ASSERT_EQ(path.size(), 2U);
  const auto& end = std::get<deck_model::PathEl::CubicTo>(path[1].value).p;
  EXPECT_NEAR(end.x, -10.0F, 1e-4);
  EXPECT_NEAR(end.y, 0.0F, 1e-4);
  const auto& first = std::get<deck_model::PathEl::CubicTo>(path[0].value);
  EXPECT_NEAR(first.c1.y, 10.0F * 4.0F / 3.0F * std::tan(std::numbers::pi_v<float> / 8.0F), 1e-4);
}

TEST_F(ChartDraw, SourceTableShowsWhatFits) {
  Table rows;
  for (int i = 0; i < 12; ++i) rows.push_back({"row " + std::to_string(i), std::to_string(i)});
  Spec s = base_spec(Kind::Bar, {"a", "b"}, {series("x", {1, 2})});
  s.x_axis_size = 16.0F / 0.72F;
  s.table = SourceTable{rows, true, false};
  const auto named = by_name(s.layers(fonts, 600, 432));  // inner height 400
  EXPECT_TRUE(named.contains("source-cell-5-0"));
  EXPECT_FALSE(named.contains("source-cell-6-0"));
  ASSERT_TRUE(named.contains("source-more-rows"));
  EXPECT_EQ(text_of(named.at("source-more-rows")), "+6 more rows");
  EXPECT_TRUE(named.contains("source-row-0")) << "the header band";
  EXPECT_TRUE(named.contains("source-row-1")) << "odd rows are banded";
  EXPECT_FALSE(named.contains("source-row-2"));
}

TEST_F(ChartDraw, LongCellsEndInAnEllipsis) {
  Spec s = base_spec(Kind::Bar, {}, {});
  Pen pen(fonts);
  const auto cut = s.fit_cell(pen, s.block("A rather long cell text", kInk, 16, 400), 80.0F);
  const std::string shown = cut.text();
  EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
  EXPECT_LE(pen.measure(cut)[0], 80.0F);
  EXPECT_TRUE(s.fit_cell(pen, s.block("Short", kInk, 16, 400), 200.0F).text() == "Short");
  EXPECT_TRUE(s.fit_cell(pen, s.block("Anything", kInk, 16, 400), 2.0F).text().empty());
}

TEST_F(ChartDraw, NoSeriesDrawsOnlyThePlaceholder) {
  Spec s = base_spec(Kind::Bar, {"a", "b"}, {});
  s.background = kWhite;
  const auto drawn = s.layers(fonts, 900, 520);
  std::vector<std::string> names;
  for (const auto& d : drawn) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"background", "placeholder", "placeholder-label"}));
  EXPECT_EQ(text_of(drawn.back()), "No chart data");
}

TEST_F(ChartDraw, LegendNeedsTwoSeriesAndTakesItsRoom) {
  Spec one = base_spec(Kind::Bar, {"a", "b"}, {series("x", {1, 2})});
  EXPECT_FALSE(by_name(one.layers(fonts, 900, 520)).contains("legend-0"));
  Spec two = base_spec(Kind::Bar, {"a", "b"}, {series("x", {1, 2}), series("y", {2, 1})});
  const auto named = by_name(two.layers(fonts, 900, 520));
  ASSERT_TRUE(named.contains("legend-swatch-1"));
  EXPECT_EQ(text_of(named.at("legend-1")), "y");
  const auto* swatch = shape_of(named.at("legend-swatch-1"));
  EXPECT_EQ(swatch->fill, two.palette[1]);
  EXPECT_GT(named.at("legend-0").rect[1], named.at("axis-x").rect[1]) << "the legend sits under the plot";

  two.legend = LegendPosition::Leading;
  const auto leading = by_name(two.layers(fonts, 900, 520));
  EXPECT_LT(leading.at("legend-swatch-0").rect[0], leading.at("axis-y").rect[0]);
}

TEST_F(ChartDraw, BuildPartsTagMarksAndFrames) {
  Spec s = base_spec(Kind::Bar, {"a", "b"}, {series("x", {1, 2}), series("y", {2, 1})});
  s.split = BuildSplit::ByCategory;
  auto named = by_name(s.layers(fonts, 900, 520));
  EXPECT_EQ(named.at("bar-s1-c0").part, 0U);
  EXPECT_EQ(named.at("bar-s0-c1").part, 1U);
  EXPECT_FALSE(named.at("axis-x").part) << "frames always show";
  s.split = BuildSplit::BySeries;
  named = by_name(s.layers(fonts, 900, 520));
  EXPECT_EQ(named.at("bar-s1-c0").part, 1U);
  s.split = BuildSplit::Whole;
  named = by_name(s.layers(fonts, 900, 520));
  EXPECT_EQ(named.at("axis-x").part, 0U);
}

TEST_F(ChartDraw, YTitleTurnsIntoItsStrip) {
  Spec s = base_spec(Kind::Scatter, {"1", "2.5", "4"}, {series("x", {1, 2, 3})});
  s.y_label = "Revenue";
  s.x_label = "Year";
  const auto named = by_name(s.layers(fonts, 900, 520));
  const auto& title = named.at("y-title");
  EXPECT_NEAR(title.rotation, -std::numbers::pi_v<float> / 2.0F, 1e-6);
  EXPECT_NEAR(title.rect[0] + title.rect[2] / 2.0F - title.rect[3] / 2.0F, s.padding, 1e-3)
      << "turned, it starts at the chart's left edge";
  EXPECT_TRUE(named.contains("x-title"));
  // A numeric x axis: labels at the ticks 1, 1.5 … 4.
  EXPECT_EQ(text_of(named.at("category-0")), "1.0");
  EXPECT_EQ(text_of(named.at("category-6")), "4.0");
}

TEST_F(ChartDraw, PaddingAndWideTables) {
  Spec empty = base_spec(Kind::Bar, {}, {});
  empty.padding = 40;
  const auto placeholder = by_name(empty.layers(fonts, 200, 100)).at("placeholder").rect;
  const Rect want{30, 30, 140, 40};  // padding is at most 30 % of the shorter side
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(placeholder[i], want[i], 1e-4) << i;

  Spec s = base_spec(Kind::Bar, {"a", "b"}, {series("x", {1, 2})});
  s.padding = 10;
  s.x_axis_size = 20.0F / 0.72F;
  s.table = SourceTable{{{"1", "2", "3", "4", "5", "6", "7", "8", "9"}}, false, true};
  const auto named = by_name(s.layers(fonts, 320, 600));  // inner width 300
  EXPECT_TRUE(named.contains("source-cell-0-3"));
  ASSERT_TRUE(named.contains("source-cell-0-4"));
  EXPECT_EQ(text_of(named.at("source-cell-0-4")), "\u2026") << "the last column stands for the rest";
  EXPECT_FALSE(named.contains("source-cell-0-5"));
  EXPECT_TRUE(named.contains("source-column-5"));
  EXPECT_TRUE(named.contains("source-last-rule"));
}

TEST_F(ChartDraw, ValueLabelsOfBars) {
  Spec s = base_spec(Kind::Bar, {"up", "down"}, {series("x", {4, -4})});
  s.show_values = true;
  auto named = by_name(s.layers(fonts, 600, 520));
  const auto& down = named.at("bar-s0-c1").rect;
  EXPECT_NEAR(named.at("value-s0-c1").rect[1], down[1] + down[3] + 4.0F, 1e-3) << "under a negative bar";
  EXPECT_EQ(text_of(named.at("value-s0-c1")), "\u22124");
  const auto& up = named.at("bar-s0-c0").rect;
  const auto& label = named.at("value-s0-c0").rect;
  EXPECT_NEAR(label[1] + label[3], up[1] - 4.0F, 1e-3) << "over a positive bar";

  Spec stacked = base_spec(Kind::Bar, {"a"}, {series("x", {100}), series("y", {0.5})});
  stacked.stacked = true;
  stacked.show_values = true;
  named = by_name(stacked.layers(fonts, 600, 520));
  EXPECT_TRUE(named.contains("value-s0-c0"));
  EXPECT_FALSE(named.contains("value-s1-c0")) << "no room inside a sliver";
}

TEST_F(ChartDraw, HbarLabelsWrapRightAlignedBesideThePlot) {
  Spec s = base_spec(Kind::Hbar, {"A category label long enough to wrap over several lines", "b"},
                     {series("x", {1, 2})});
  const auto named = by_name(s.layers(fonts, 900, 520));
  const auto& label = named.at("category-0");
  const auto& axis = named.at("axis-x").rect;  // spans the plot
  EXPECT_NEAR(label.rect[0] + label.rect[2], axis[0] - 10.0F, 1e-3);
  EXPECT_LE(label.rect[2], 0.36F * (900 - 2 * s.padding) + 2.0F + 1e-3F);
  EXPECT_EQ(std::get<deck_model::LayerKind::Text>(label.kind.value).text.align, deck_model::TextAlign::End);
  Pen pen(fonts);
  EXPECT_GT(label.rect[3], pen.measure(s.block("b", s.label_color(), s.y_axis_size, 400))[1]) << "wrapped";
}

TEST_F(ChartDraw, ScatterNeedsEveryCategoryToBeANumber) {
  Spec slots = base_spec(Kind::Scatter, {"1", "2.5", "four"}, {series("x", {1, 2, 3})});
  const auto named = by_name(slots.layers(fonts, 900, 520));
  EXPECT_EQ(text_of(named.at("category-2")), "four") << "category slots";
  EXPECT_FALSE(named.contains("category-3"));

  Spec quarters = base_spec(Kind::Bar, {"a"}, {series("x", {1.2})});
  EXPECT_EQ(text_of(by_name(quarters.layers(fonts, 900, 520)).at("tick-1")), "0.25") << "two decimals";

  Data negative{{"a", "b"}, {series("v", {-3, 1})}};
  const auto angles = pie_angles(negative);
  EXPECT_EQ(angles[0].second, 0.0) << "negative values count 0";
  EXPECT_EQ(angles[1].second, 360.0);
}

}  // namespace
}  // namespace tsr_deck::chart
