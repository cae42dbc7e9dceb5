// Charts: the data of a chart element's stored table, the colours of its
// series and slices, the ticks of its axes and the text of its numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"

namespace tsr_deck::chart {

using Table = std::vector<std::vector<std::string>>;

// Bar to Scatter are the cartesian kinds, Pie and Donut the circular ones.
enum class Kind : std::uint8_t { Bar = 0, Hbar = 1, Line = 2, Area = 3, Scatter = 4, Pie = 5, Donut = 6 };
enum class LegendPosition : std::uint8_t { Off = 0, Bottom = 1, Top = 2, Leading = 3, Trailing = 4 };
// How a chart splits into build parts.
enum class BuildSplit : std::uint8_t {
  Whole = 0,       // one part
  Sweep = 1,       // one part, revealed by the sweep effect
  BySeries = 2,    // one part per series
  ByCategory = 3,  // one part per category, or per slice of a pie or donut
};

// The kind whose word equals the trimmed text exactly; Bar otherwise.
Kind parse_kind(std::string_view type);
inline bool cartesian(Kind kind) { return static_cast<std::uint8_t>(kind) <= 4; }
// The split of a chart with this kind, build stagger mode ("none": at once),
// build effect name (none: no build animation) and number of series.
BuildSplit split_rule(Kind kind, std::string_view stagger, std::optional<std::string_view> effect,
                      std::size_t series_count);

// A series carries no colour: colours come from the palette.
struct Series {
  std::string name;
  std::vector<std::optional<double>> values;  // one per category; absent: blank or not a number
  friend bool operator==(const Series&, const Series&) = default;
};

// Every series has exactly one value per category.
struct Data {
  std::vector<std::string> categories;
  std::vector<Series> series;
  friend bool operator==(const Data&, const Data&) = default;
};

// Which columns of a stored table label the categories and hold the values.
struct Columns {
  bool header = true;   // the first row names the columns
  std::string labels;   // column reference of the category column
  std::string values;   // comma-separated column references
  std::string series;   // column reference of the long-form series column
  std::string sort;     // key words, optionally ending in a direction word
  std::optional<std::size_t> limit;  // the most categories kept
  friend bool operator==(const Columns&, const Columns&) = default;
};

// A cell as a chart number: grouping marks, currency and percent signs and
// white space dropped, U+2212 read as "-"; finite numbers only.
std::optional<double> number(std::string_view cell);

// The table with its column settings as categories and series (wide form, or
// long form when a series column is named). Never fails.
Data data(const Table& table, const Columns& columns);

// "Column 1", "Column 2", ... unless the header row names the column.
std::vector<std::string> column_names(const Table& table, bool header);

// --- colours, ticks and value text ---

// `count` colours from a named palette, the user's ";"-separated colours or
// the accent's derived palette, lighter or darker in later cycles.
std::vector<deck_model::Color> palette(std::string_view setting, deck_model::Color accent,
                                       deck_model::Color panel, std::size_t count);
// Opaque colour of a hue in degrees, saturation and lightness in 0 to 1.
deck_model::Color from_hsl(double hue, double saturation, double lightness);

struct Ticks {
  double step = 1.0;
  std::vector<double> values;
  friend bool operator==(const Ticks&, const Ticks&) = default;
};
// Evenly stepped ticks over lo … hi on a 1, 2, 2.5, 5, 10 step.
Ticks ticks(double lo, double hi, std::size_t intervals);
// The value rounded to the decimals the step needs.
double round_to(double value, double step);
// The one text of a number shown on a chart ("1,235", "12.3", "−2,500").
std::string format_value(double value);
// Fixed-point text with "," grouping and a U+2212 sign when not zero.
std::string grouped(double value, int decimals);

}  // namespace tsr_deck::chart
