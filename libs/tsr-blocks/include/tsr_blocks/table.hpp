// Table formatting: what a table embed holds beyond its plain cell texts —
// inline styles inside single cells and rectangles of merged cells — and how
// both follow rows and columns as they are inserted and removed. Rows and
// columns count from 0 here and from 1 in every text form.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/style.hpp"

namespace tsr_blocks {
class Block;
}

namespace tsr_blocks::table {

// A table's cell texts, row by row; rows may differ in length.
using Rows = std::vector<std::vector<std::string>>;
using Cell = std::pair<std::uint64_t, std::uint64_t>;  // (row, col)

struct CellStyle {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::vector<Span> spans;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// One rectangle of merged cells, anchored at its top left cell.
struct CellMerge {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;

  // "r1,c1:r2,c2" items separated by "|"; the message of the first bad item.
  static std::expected<std::vector<CellMerge>, std::string> parse_list(std::string_view text);
  // "r1,c1:r2,c2", counted from 1.
  std::string display() const;
  // At least two cells, and every covered cell exists in the rows.
  bool fits(const Rows& rows) const;
  // The covered cells, row by row, left to right.
  std::vector<Cell> cells() const;

  friend bool operator==(const CellMerge&, const CellMerge&) = default;
};

enum class Track : std::uint8_t { Column, Row };
enum class TrackEdit : std::uint8_t { Removed, Inserted };

struct TableFormatting {
  std::vector<CellStyle> cells;   // sorted by (row, col), one entry per cell
  std::vector<CellMerge> merges;  // in the order they were set

  bool is_empty() const { return cells.empty() && merges.empty(); }

  // Stores the merges only when all of them fit and none overlaps another;
  // otherwise the formatting stays as it was and the sentence says why.
  std::expected<void, std::string> set_merges(const Rows& rows, std::vector<CellMerge> merges);
  // The stored merges that still fit, the first of two overlapping ones kept.
  std::vector<CellMerge> valid_merges(const Rows& rows) const;
  // Every cell of a valid merge, mapped to that merge.
  std::map<Cell, CellMerge> coverage(const Rows& rows) const;
  // Replaces a cell's styles; an empty list clears them.
  void set_spans(std::uint64_t row, std::uint64_t col, std::vector<Span> spans);
  // The cell's styled text as a paragraph; stored spans that no longer fit the
  // text are dropped.
  Block block(std::uint64_t row, std::uint64_t col, std::string text) const;
  // Follows one inserted or removed row or column at `index`.
  void edit_track(Track track, std::uint64_t index, TrackEdit edit);

  friend bool operator==(const TableFormatting&, const TableFormatting&) = default;
};

}  // namespace tsr_blocks::table
