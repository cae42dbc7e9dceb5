// A chart element as drawn: its `Spec` read from the element's properties,
// stored rows and the slide's look, the pen its drawing appends layer
// records to, and the build parts those records are tagged with. Drawing
// never fails: degenerate input is clamped and a chart without numbers
// draws a placeholder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/text.hpp"
#include "tsr_deck/chart.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::chart {

using deck_model::Color;
using shape_paths::Drawn;
using Rect = std::array<float, 4>;  // x, y, width, height in the element's box
using Part = std::optional<std::uint32_t>;

// The stored rows drawn as a table under the chart.
struct SourceTable {
  Table rows;
  bool header = true;
  bool borders = false;
  friend bool operator==(const SourceTable&, const SourceTable&) = default;
};

struct LegendEntry {
  std::string name;
  Color color{};
  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

// The value axis: its ends and the ticks inside them, ascending.
struct ValueAxis {
  double min = 0.0, max = 1.0;
  std::vector<double> ticks;
  friend bool operator==(const ValueAxis&, const ValueAxis&) = default;
};

class Pen;
struct PlotFrame;

// One (category index, value) run of a series without gaps.
using Run = std::vector<std::pair<std::size_t, double>>;

struct Spec {
  std::optional<double> y_min, y_max;
  Data data;
  std::vector<Color> palette;  // per series (cartesian kinds) or per category (pie, donut)
  std::vector<std::string> highlight;  // lower-cased names; the rest is muted
  std::string x_label, y_label;
  deck_model::TextStyle text_style;
  std::optional<SourceTable> table;
  Color ink{};    // axes, labels and frames
  Color panel{};  // what the marks sit on
  std::optional<Color> background;
  std::optional<Color> border;
  float padding = 16.0F;  // not scaled
  float title_size = 26.0F, x_axis_size = 24.0F, y_axis_size = 24.0F, value_size = 22.0F, legend_size = 24.0F;
  float corner_radius = 0.0F;  // not scaled
  float scale = 1.0F;
  bool grid_x = false, grid_y = true, axis_x = true, axis_y = true;
  bool stacked = false, smooth = false, points = false, show_values = false;
  BuildSplit split = BuildSplit::Whole;
  LegendPosition legend = LegendPosition::Bottom;
  Kind kind = Kind::Bar;
  friend bool operator==(const Spec&, const Spec&) = default;

  // Everything the chart draws in a box of width × height, bottom first.
  std::vector<Drawn> layers(deck_text::Fonts& fonts, float width, float height) const;
  // The five kinds with axes, into the chart rectangle (shrunk by the axis
  // titles).
  void cartesian(Pen& pen, Rect& rect) const;
  // The marks of the cartesian kinds inside a laid-out plot.
  void marks(Pen& pen, const PlotFrame& frame) const;

  // One run of `text` in the chart's text style with that colour, size and
  // weight; line height 1.15, start alignment.
  deck_model::TextBlock block(std::string text, Color colour, float size, float weight) const;
  // The colour of series or slice `index`, muted towards the panel unless
  // no highlight is set or one of the names is highlighted.
  Color color(std::size_t index, std::string_view name_a, std::string_view name_b) const;
  Color label_color() const;
  // The value axis of the cartesian kinds: zero rule, overrides, 5 ticks.
  ValueAxis scale_of() const;
  // Runs of series `series`, stacked on `base` when `stacking`.
  std::vector<Run> marks_of(std::size_t series, const std::vector<double>& base, bool stacking) const;
  std::vector<LegendEntry> legend_entries() const;
  // Draws the legend and takes its room from the chart rectangle.
  void draw_legend(Pen& pen, Rect& chart, float pad, Part part) const;
  // The block cut with "…" to fit `limit` points, or emptied when not even
  // "…" fits.
  deck_model::TextBlock fit_cell(Pen& pen, deck_model::TextBlock block, float limit) const;
};

// What the marks are laid out in.
struct PlotFrame {
  Rect plot{};
  double value_min = 0.0, value_max = 1.0;
  std::vector<double> value_ticks;
  float slot = 1.0F;
  float inset = 0.0F;
  float baseline = 0.0F;
  std::optional<std::vector<double>> x_values;  // numeric x axis of a scatter chart
  double x_min = 0.0, x_max = 1.0;
  float line_width = 1.0F;
  Part frame_part;
  bool horizontal = false;  // Hbar: the value axis runs across

  float value_pixel(double value) const;
  float category_pixel(std::size_t index) const;
  // A numeric x value mapped like a category.
  float x_pixel(double x) const;
};

// Appends drawn records; their order is the stacking order of the layers.
class Pen {
 public:
  explicit Pen(deck_text::Fonts& fonts) : fonts_(&fonts) {}

  // Nothing for a blank block; otherwise the measured block widened by 2,
  // anchored at (x, y) by the fractions ax and ay.
  void text(std::string name, deck_model::TextBlock block, Part part, float x, float y, float ax, float ay,
            float rotation = 0.0F);
  // Width and height raised to at least 1.
  void shape(std::string name, deck_model::Shape shape, Rect rect, Part part);
  // The rectangle as given.
  void solid(std::string name, Color colour, Rect rect, Part part);
  // Width and height without a width limit, rounded up.
  std::array<float, 2> measure(const deck_model::TextBlock& block);
  std::array<float, 2> measure(const deck_model::TextBlock& block, float width_limit);

  std::vector<Drawn> drawn;

 private:
  deck_text::Fonts* fonts_;
};

// A spec and the warnings of reading it, in order.
struct SpecRead {
  Spec spec;
  std::vector<std::string> warnings;
};

// The scope and slide a build animation is read under, passed through to
// `tsr_model::anim::Anim::read_on`.
struct BuildContext {
  std::optional<tsr_model::anim::Scope> scope;
  std::optional<std::uint64_t> slide;
};

// The chart of an element: properties through the "chart" scope, its
// stored rows, the slide's look, the element's text style, build stagger
// mode and build context, and the element's scale.
SpecRead spec(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
              const look::Look& look, const deck_model::TextStyle& text_style, std::string_view stagger,
              const BuildContext& context, float scale);
// The effect name of the element's build-in, or none without one.
std::optional<std::string> build_effect(const tsr_model::props::Props& props, std::uint64_t element,
                                        const BuildContext& context);
// Build steps of a chart element, at least 1, by the same split rule the
// drawing tags its marks with.
std::size_t part_count(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
                       std::string_view stagger, const BuildContext& context);

// The element's column settings.
Columns columns(const tsr_model::props::Props& props, std::uint64_t element);
// `data` of the element's stored rows with its columns; empty without rows.
Data element_data(const tsr_model::props::Props& props, const tsr_model::deck::Element& element);
// Each column of the stored rows: its name and whether a cell below the
// header row reads as a number.
std::vector<std::pair<std::string, bool>> column_names(const tsr_model::props::Props& props,
                                                       const tsr_model::deck::Element& element);

// Path elements through the points: straight, or cubic segments that never
// overshoot the points vertically when `smooth` and more than two points.
// The first point is moved to when `move`, else lined to.
void curve(std::span<const deck_model::Vec2> points, bool smooth, bool move, std::vector<deck_model::PathEl>& path);
// Cubic segments of a circular arc from a0 to a1 (radians), at most a
// quarter turn each; no move or line to its start.
void arc_to(std::vector<deck_model::PathEl>& path, float cx, float cy, float radius, float a0, float a1);
// (start, sweep) in degrees per value of the first series, from the top,
// clockwise; negative and missing values sweep 0.
std::vector<std::pair<double, double>> pie_angles(const Data& data);

}  // namespace tsr_deck::chart
