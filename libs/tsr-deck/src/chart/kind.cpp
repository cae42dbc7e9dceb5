#include <array>
#include <utility>

#include "text.hpp"
#include "tsr_deck/chart.hpp"

namespace tsr_deck::chart {

Kind parse_kind(std::string_view type) {
  static constexpr std::array<std::pair<std::string_view, Kind>, 7> kWords = {{
      {"bar", Kind::Bar}, {"hbar", Kind::Hbar}, {"line", Kind::Line}, {"area", Kind::Area},
      {"scatter", Kind::Scatter}, {"pie", Kind::Pie}, {"donut", Kind::Donut},
  }};
  const std::string_view word = text::trim(type);
  for (const auto& [w, kind] : kWords) {
    if (w == word) return kind;
  }
  return Kind::Bar;
}

BuildSplit split_rule(Kind kind, std::string_view stagger, std::optional<std::string_view> effect,
                      std::size_t series_count) {
  const bool at_once = stagger == "none";
  const auto is = [&](std::string_view name) { return effect && *effect == name; };
  if (kind == Kind::Pie || kind == Kind::Donut) {
    if (is("chart-sweep")) return BuildSplit::Sweep;
    return at_once ? BuildSplit::Whole : BuildSplit::ByCategory;
  }
  // A chart shown at once is whole whatever its effect says.
  if (at_once) return BuildSplit::Whole;
  if (kind == Kind::Line || kind == Kind::Area) return is("chart-sweep") ? BuildSplit::Sweep : BuildSplit::BySeries;
  if (is("chart-build")) return series_count >= 2 ? BuildSplit::BySeries : BuildSplit::ByCategory;
  if (is("chart-sweep")) return BuildSplit::Sweep;
  return BuildSplit::ByCategory;
}

}  // namespace tsr_deck::chart
