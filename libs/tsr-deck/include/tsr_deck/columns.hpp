// Column widths and grid template areas: the "column-widths" text of a
// slide split into column spans, the "grid-template-areas" text of a grid
// container parsed into named rectangles, and the labels of numbered list
// items. Invalid texts never raise errors: they mean equal columns, no
// areas, or the default labels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_model/props.hpp"

namespace tsr_deck::layout {

struct ColumnWidth {
  enum class Kind : std::uint8_t {
    Share,     // a share of the width the fractions leave, by weight
    Fraction,  // a fraction of the whole width, at most 1
  };
  Kind kind = Kind::Share;
  float value = 1.0F;

  static ColumnWidth share(float weight) { return {Kind::Share, weight}; }
  static ColumnWidth fraction(float part) { return {Kind::Fraction, part}; }

  // Pieces split at commas and white space: "30%", "1/3" or a weight "2".
  // One bad piece refuses the whole text; a blank text gives no entries.
  static std::optional<std::vector<ColumnWidth>> parse(std::string_view text);
  // (x, width) of each of `count` columns over `total`; widths of another
  // count than `count` mean equal shares.
  static std::vector<std::array<float, 2>> spans(std::span<const ColumnWidth> widths, std::size_t count,
                                                 float total, float gap);
  friend bool operator==(const ColumnWidth&, const ColumnWidth&) = default;
};

struct SlideColumns {
  float gap = 60.0F;
  std::vector<ColumnWidth> widths;  // empty, or one per column
  friend bool operator==(const SlideColumns&, const SlideColumns&) = default;
};

// The slide's "column-gap" (0 to 800, 60 without a number) and
// "column-widths" cut or padded (with shares of 1) to `count`; the slide's
// effective values, else its master's or the deck's.
SlideColumns columns_of(const tsr_model::props::Props& props, std::uint64_t slide_id, std::string_view master,
                        std::size_t count);

// 1-based grid lines, ends exclusive.
struct GridArea {
  std::int16_t column_start = 1, row_start = 1, column_end = 2, row_end = 2;
  friend bool operator==(const GridArea&, const GridArea&) = default;
};

struct GridAreas {
  std::size_t columns = 0;
  std::map<std::string, GridArea> areas;
  friend bool operator==(const GridAreas&, const GridAreas&) = default;
};

// Rows split at "|", cells at white space, "." an empty cell. None unless
// the rows are 1 to 32 of equal length 1 to 32 and every named area fills
// a rectangle.
std::optional<GridAreas> grid_areas(std::optional<std::string_view> text);
// The container's own "grid-template-areas", theme expressions expanded.
std::optional<std::string> grid_areas_source(const tsr_model::props::Props& props, std::uint64_t container);
// The area names of a grid container in name order; empty for any other.
std::vector<std::string> grid_area_names(const tsr_model::props::Props& props, std::uint64_t container);

// One label per item by its nesting level: a level keeps counting when the
// list comes back to it, a deeper one restarts. With a template, "{n}",
// "{a}" and "{i}" become the number in digits, letters and roman numerals;
// without one the level picks "1.", "a." or "i." in turn.
std::vector<std::string> list_numbers(std::span<const std::uint8_t> levels,
                                      std::optional<std::string_view> format);

}  // namespace tsr_deck::layout
