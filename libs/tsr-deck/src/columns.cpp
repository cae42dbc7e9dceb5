/*
 * Turns the text settings for slide columns, grid areas and list numbering into numbers and labels
 * that layout can use. Column settings are looked up on the slide and then on its master or deck,
 * parsed into fractions and shares, and later spread over a total width. Grid areas are parsed
 * from rows of names into line numbers and refused unless each name fills a rectangle. Malformed
 * widths or areas are rejected whole, not partly applied.
 */
#include "tsr_deck/columns.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// Zero and negative numbers count as no number, so a parsed width is above zero before any cap.
std::optional<float> positive_number(std::string_view text) {
  const auto v = numbers::parse_finite(text::trim(text));
  if (!v || *v <= 0.0) return std::nullopt;
  return static_cast<float>(*v);
}

// Pieces between commas and white space, empty ones dropped.
std::vector<std::string_view> width_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0, at = 0;
  while (at < text.size()) {
    const auto d = text::decode(text, at);
    if (d.cp == U',' || text::is_whitespace(d.cp)) {
      if (at > start) out.push_back(text.substr(start, at - start));
      start = at + d.len;
    }
    at += d.len;
  }
  if (at > start) out.push_back(text.substr(start, at - start));
  return out;
}

// The slide's own effective value wins; the master or deck is asked only when the slide yields
// none.
std::optional<PropValue> slide_value(const Props& props, std::uint64_t slide_id, std::string_view master,
                                     std::string_view key) {
  auto value = tsr_model::resolve::effective(props, Target::slide(slide_id), key, "slide").value;
  if (!value) value = look::master_or_deck(props, master, key);
  return value;
}

}  // namespace

// "50% 1/4 2" gives fractions 0.5 and 0.25 and a share of 2. One bad piece rejects the whole list,
// while blank text gives an empty list, which callers must tell apart from a failure.
std::optional<std::vector<ColumnWidth>> ColumnWidth::parse(std::string_view text) {
  std::vector<ColumnWidth> out;
  for (const auto piece : width_pieces(text)) {
    if (piece.ends_with('%')) {
      const auto v = positive_number(piece.substr(0, piece.size() - 1));
      if (!v) return std::nullopt;
      out.push_back(fraction(std::min(*v / 100.0F, 1.0F)));
    } else if (const auto slash = piece.find('/'); slash != std::string_view::npos) {
      const auto a = positive_number(piece.substr(0, slash));
      const auto b = positive_number(piece.substr(slash + 1));
      if (!a || !b) return std::nullopt;
      // No fraction may exceed the full width, so "3/2" becomes 1.
      out.push_back(fraction(std::min(*a / *b, 1.0F)));
    } else {
      const auto v = positive_number(piece);
      if (!v) return std::nullopt;
      out.push_back(share(*v));
    }
  }
  return out;
}

// Returns an x and a width per column. Fractions take their part of the whole total, and shares
// split what is left after fractions and gaps. For total 1000, gap 20 and widths 50%, 1, 1, the
// free room is 460, so the columns are 500, 230 and 230 wide at x 0, 520 and 770.
std::vector<std::array<float, 2>> ColumnWidth::spans(std::span<const ColumnWidth> widths, std::size_t count,
                                                     float total, float gap) {
  std::vector<ColumnWidth> equal;
  // A list of the wrong length is ignored in favour of equal columns. The vector is declared
  // outside this block because widths goes on pointing into it.
  if (widths.size() != count) {
    equal.assign(count, share(1.0F));
    widths = equal;
  }
  float fixed = 0.0F, weights = 0.0F;
  for (const auto& w : widths) {
    if (w.kind == Kind::Fraction) {
      fixed += w.value * total;
    } else {
      weights += w.value;
    }
  }
  // The test for zero keeps the unsigned count - 1 from wrapping round.
  const float gaps = count == 0 ? 0.0F : gap * static_cast<float>(count - 1);
  // Negative when the fractions and gaps overbook the total. When positive and there are no
  // shares, it widens the gaps: two 25% columns in 1000 with gap 20 leave 480, so the gap becomes
  // 500 and the second column starts at 750.
  const float free = total - fixed - gaps;
  float scale = 1.0F;
  // Overbooked fractions shrink together only when no shares are present. Two 60% columns in 1000
  // with gap 20 want 1200 but have 980, so each ends up 490 wide.
  if (weights == 0.0F && fixed > 0.0F && free < 0.0F) scale = std::min(std::max(total - gaps, 0.0F) / fixed, 1.0F);
  // Fraction-only columns that leave room are pushed apart to the far edge.
  if (weights == 0.0F && count >= 2 && free > 0.0F) gap += free / static_cast<float>(count - 1);
  std::vector<std::array<float, 2>> out;
  out.reserve(count);
  float x = 0.0F;
  for (const auto& w : widths) {
    // Shares get zero width when nothing is free. The division runs only for a share column, whose
    // weight is already part of weights.
    const float width =
        w.kind == Kind::Fraction ? w.value * total * scale : w.value * std::max(free, 0.0F) / weights;
    out.push_back({x, width});
    x += width + gap;
  }
  return out;
}

// Unusable widths leave out.widths as it was constructed, and the gap is read first so that it
// holds even then.
SlideColumns columns_of(const Props& props, std::uint64_t slide_id, std::string_view master, std::size_t count) {
  SlideColumns out;
  if (const auto gap = slide_value(props, slide_id, master, "column-gap")) {
    if (const auto v = gap->as_f64()) out.gap = std::clamp(static_cast<float>(*v), 0.0F, 800.0F);
  }
  const auto widths = slide_value(props, slide_id, master, "column-widths");
  if (!widths || count == 0) return out;
  auto parsed = ColumnWidth::parse(widths->display());
  if (!parsed || parsed->empty()) return out;
  // Fits the list to the column count: "30%" on three columns becomes 30%, 1, 1, and extra entries
  // are cut off. Without this, spans would see a mismatch and drop the list.
  parsed->resize(count, ColumnWidth::share(1.0F));
  out.widths = std::move(*parsed);
  return out;
}

// Rows are separated by bars and cells by white space. All rows need the same number of cells, and
// both dimensions are limited to 32.
std::optional<GridAreas> grid_areas(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::vector<std::vector<std::string_view>> rows;
  std::string_view rest = *text;
  // Stops at one row more than the limit, which is enough to detect too many rows without
  // splitting the rest of a long text.
  while (rows.size() < 33) {
    const auto bar = rest.find('|');
    rows.push_back(text::split_whitespace(rest.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  if (rows.empty() || rows.size() > 32) return std::nullopt;
  const std::size_t columns = rows.front().size();
  if (columns < 1 || columns > 32) return std::nullopt;
  for (const auto& row : rows) {
    if (row.size() != columns) return std::nullopt;
  }
  GridAreas out{columns, {}};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      const auto name = rows[r][c];
      if (name == ".") continue;
      const auto cs = static_cast<std::int16_t>(c + 1), ce = static_cast<std::int16_t>(c + 2);
      const auto re = static_cast<std::int16_t>(r + 2);
      auto [it, fresh] = out.areas.try_emplace(std::string(name), GridArea{cs, static_cast<std::int16_t>(r + 1), ce, re});
      if (fresh) continue;
      auto& a = it->second;
      a.column_start = std::min(a.column_start, cs);
      a.column_end = std::max(a.column_end, ce);
      // Rows are visited from top to bottom, so the latest row is the lowest and row_start stays
      // right from the first sighting.
      a.row_end = re;
    }
  }
  // The areas so far are only bounding boxes, so every cell inside must carry the name. In "a a |
  // a b" the box of a covers all four cells, one of which is b, and the whole text is refused.
  for (const auto& [name, a] : out.areas) {
    for (auto r = a.row_start - 1; r < a.row_end - 1; ++r) {
      for (auto c = a.column_start - 1; c < a.column_end - 1; ++c) {
        if (rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != name) return std::nullopt;
      }
    }
  }
  return out;
}

std::optional<std::string> grid_areas_source(const Props& props, std::uint64_t container) {
  const auto stored = props.get(Target::element(container), "grid-template-areas");
  if (!stored) return std::nullopt;
  const auto value = tsr_model::resolve::authored_value(props, *stored);
  if (!value) return std::nullopt;
  return value->display();
}

// Gives no names unless the container is laid out as a grid, even if it still stores area text.
std::vector<std::string> grid_area_names(const Props& props, std::uint64_t container) {
  if (tsr_model::groups::layout_of(props, container) != tsr_model::groups::Layout::Grid) return {};
  const auto source = grid_areas_source(props, container);
  const auto areas = grid_areas(source ? std::optional<std::string_view>(*source) : std::nullopt);
  std::vector<std::string> out;
  if (areas) {
    for (const auto& [name, area] : areas->areas) out.push_back(name);
  }
  return out;
}

namespace {
// The search resumes after the inserted text, so a replacement is not scanned again. The pattern
// must not be empty, as that would match at every step.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}
}  // namespace

std::vector<std::string> list_numbers(std::span<const std::uint8_t> levels, std::optional<std::string_view> format) {
  std::vector<std::uint64_t> counters;
  std::vector<std::string> out;
  out.reserve(levels.size());
  for (const auto level : levels) {
    // Resizing to the current level discards deeper counters, so a nested list restarts after its
    // parent moves on. Levels 0, 1, 1, 0, 1 count 1, 1, 2, 2, 1.
    counters.resize(static_cast<std::size_t>(level) + 1, 0);
    const auto n = ++counters[level];
    if (format) {
      std::string label(*format);
      replace_all(label, "{n}", std::to_string(n));
      replace_all(label, "{a}", letters(n));
      replace_all(label, "{i}", roman(n));
      out.push_back(std::move(label));
      continue;
    }
    // The three default styles repeat with depth, so level 3 uses decimals again.
    switch (level % 3) {
      case 0: out.push_back(std::to_string(n) + "."); break;
      case 1: out.push_back(letters(n) + "."); break;
      default: out.push_back(roman(n) + "."); break;
    }
  }
  return out;
}

}  // namespace tsr_deck::layout
