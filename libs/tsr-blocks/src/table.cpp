#include "tsr_blocks/table.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "text.hpp"
#include "tsr_blocks/block.hpp"

namespace tsr_blocks::table {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kMax - b ? kMax : a + b; }

constexpr std::string_view kUseForm = "Use row,column:row,column for each merge";
constexpr std::string_view kStartAtOne = "Merge coordinates start at 1";
constexpr std::string_view kTwoCells =
    "A merge needs at least two cells, from top left to bottom right";
constexpr std::string_view kBeyond = "A merge extends beyond the table";
constexpr std::string_view kOverlap = "Table merges cannot overlap";

// Digits, optionally led by one "+"; no overflow.
std::optional<std::uint64_t> read_number(std::string_view text) {
  text = text::trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "r,c": both numbers present and at least 1.
std::optional<Cell> read_cell(std::string_view side) {
  auto comma = side.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto row = read_number(side.substr(0, comma));
  auto col = read_number(side.substr(comma + 1));
  if (!row || !col || *row == 0 || *col == 0) return std::nullopt;
  return Cell{*row, *col};
}

bool degenerate(const CellMerge& m) {
  return m.rows == 0 || m.cols == 0 || (m.rows == 1 && m.cols == 1);
}

}  // namespace

std::expected<std::vector<CellMerge>, std::string> CellMerge::parse_list(std::string_view text) {
  std::vector<CellMerge> merges;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t bar = text.find('|', pos);
    if (bar == std::string_view::npos) bar = text.size();
    std::string_view item = text::trim(text.substr(pos, bar - pos));
    pos = bar + 1;
    if (item.empty()) continue;
    auto colon = item.find(':');
    if (colon == std::string_view::npos) return std::unexpected(std::string(kUseForm));
    auto top_left = read_cell(item.substr(0, colon));
    auto bottom_right = read_cell(item.substr(colon + 1));
    if (!top_left || !bottom_right) return std::unexpected(std::string(kStartAtOne));
    auto [r1, c1] = *top_left;
    auto [r2, c2] = *bottom_right;
    if (r2 < r1 || c2 < c1 || (r1 == r2 && c1 == c2)) {
      return std::unexpected(std::string(kTwoCells));
    }
    merges.push_back({r1 - 1, c1 - 1, r2 - r1 + 1, c2 - c1 + 1});
  }
  return merges;
}

std::string CellMerge::display() const {
  auto number = [](std::uint64_t v) { return std::to_string(v); };
  return number(add_sat(row, 1)) + "," + number(add_sat(col, 1)) + ":" +
         number(add_sat(row, rows)) + "," + number(add_sat(col, cols));
}

bool CellMerge::fits(const Rows& table_rows) const {
  if (degenerate(*this)) return false;
  if (row > kMax - rows || row + rows > table_rows.size()) return false;
  if (col > kMax - cols) return false;
  for (std::uint64_t r = row; r < row + rows; ++r) {
    if (table_rows[r].size() < col + cols) return false;
  }
  return true;
}

std::vector<Cell> CellMerge::cells() const {
  std::vector<Cell> out;
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) out.emplace_back(row + r, col + c);
  }
  return out;
}

std::expected<void, std::string> TableFormatting::set_merges(const Rows& rows,
                                                             std::vector<CellMerge> new_merges) {
  std::set<Cell> covered;
  for (const CellMerge& m : new_merges) {
    if (!m.fits(rows)) return std::unexpected(std::string(kBeyond));
    for (const Cell& cell : m.cells()) {
      if (!covered.insert(cell).second) return std::unexpected(std::string(kOverlap));
    }
  }
  merges = std::move(new_merges);
  return {};
}

std::vector<CellMerge> TableFormatting::valid_merges(const Rows& rows) const {
  std::vector<CellMerge> kept;
  std::set<Cell> covered;
  for (const CellMerge& m : merges) {
    if (!m.fits(rows)) continue;
    auto cells_of = m.cells();
    if (std::any_of(cells_of.begin(), cells_of.end(),
                    [&](const Cell& c) { return covered.contains(c); })) {
      continue;
    }
    covered.insert(cells_of.begin(), cells_of.end());
    kept.push_back(m);
  }
  return kept;
}

std::map<Cell, CellMerge> TableFormatting::coverage(const Rows& rows) const {
  std::map<Cell, CellMerge> out;
  for (const CellMerge& m : valid_merges(rows)) {
    for (const Cell& c : m.cells()) out.emplace(c, m);
  }
  return out;
}

void TableFormatting::set_spans(std::uint64_t row, std::uint64_t col, std::vector<Span> spans) {
  std::erase_if(cells, [&](const CellStyle& c) { return c.row == row && c.col == col; });
  if (spans.empty()) return;
  cells.push_back({row, col, std::move(spans)});
  std::stable_sort(cells.begin(), cells.end(), [](const CellStyle& a, const CellStyle& b) {
    return std::tie(a.row, a.col) < std::tie(b.row, b.col);
  });
}

Block TableFormatting::block(std::uint64_t row, std::uint64_t col, std::string text) const {
  Block out(0, BlockKind::Paragraph, std::move(text));
  for (const CellStyle& c : cells) {
    if (c.row != row || c.col != col) continue;
    for (const Span& s : c.spans) {
      if (s.range.start < s.range.end && out.is_char_boundary(s.range.start) &&
          out.is_char_boundary(s.range.end)) {
        out.spans.push_back(s);
      }
    }
    break;
  }
  out.normalize_spans();
  return out;
}

void TableFormatting::edit_track(Track track, std::uint64_t index, TrackEdit edit) {
  const bool rows_track = track == Track::Row;
  const bool inserted = edit == TrackEdit::Inserted;
  if (inserted) {
    for (CellStyle& c : cells) {
      std::uint64_t& at = rows_track ? c.row : c.col;
      if (at >= index) at = add_sat(at, 1);
    }
  } else {
    std::erase_if(cells, [&](const CellStyle& c) { return (rows_track ? c.row : c.col) == index; });
    for (CellStyle& c : cells) {
      std::uint64_t& at = rows_track ? c.row : c.col;
      if (at > index) --at;
    }
  }
  for (CellMerge& m : merges) {
    std::uint64_t& start = rows_track ? m.row : m.col;
    std::uint64_t& span = rows_track ? m.rows : m.cols;
    const std::uint64_t end = add_sat(start, span);
    if (inserted) {
      if (start >= index) {
        start = add_sat(start, 1);
      } else if (index < end) {
        span = add_sat(span, 1);
      }
    } else {
      if (start > index) {
        --start;
      } else if (index < end) {
        --span;
      }
    }
  }
  std::erase_if(merges, degenerate);
}

}  // namespace tsr_blocks::table
