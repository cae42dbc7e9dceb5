#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/quote_looks.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::TextAlign;
using flexgrid::Length;
using flexgrid::NodeId;

std::optional<float> number_of(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  float v = 0.0F;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() ||
      !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::optional<std::size_t> position(std::string_view text) {
  text = text::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.size() > 9 ||
      !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto n = std::stoul(std::string(text));
  if (n == 0) return std::nullopt;
  return n - 1;
}

}  // namespace

CellPadding cell_padding(std::optional<std::string_view> text) {
  std::vector<float> numbers;
  if (text) {
    for (const auto word : text::split_whitespace(*text)) {
      if (const auto v = number_of(word)) numbers.push_back(*v);
    }
  }
  if (numbers.empty()) return {};
  if (numbers.size() == 1) return {numbers[0], numbers[0]};
  return {numbers[1], numbers[0]};
}

std::optional<TextAlign> alignment_word(std::string_view word) {
  word = text::trim(word);
  if (word == "left" || word == "start") return TextAlign::Start;
  if (word == "center") return TextAlign::Center;
  if (word == "right" || word == "end") return TextAlign::End;
  return std::nullopt;
}

std::map<std::pair<std::size_t, std::size_t>, TextAlign> cell_alignments(std::string_view text) {
  std::map<std::pair<std::size_t, std::size_t>, TextAlign> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    const auto bar = std::min(text.find('|', from), text.size());
    const auto item = text.substr(from, bar - from);
    from = bar + 1;
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const auto place = item.substr(0, equals);
    const auto comma = place.find(',');
    if (comma == std::string_view::npos) continue;
    const auto row = position(place.substr(0, comma));
    const auto column = position(place.substr(comma + 1));
    const auto align = alignment_word(item.substr(equals + 1));
    if (row && column && align) out[{*row, *column}] = *align;
  }
  return out;
}

std::string with_tabular_figures(std::string features) {
  if (features.find("tnum") != std::string::npos) return features;
  if (features.empty()) return "\"tnum\"";
  return features + ", \"tnum\"";
}

KindBox table_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<NodeId>& children) {
  const auto& props = builder.props;
  const auto& look = builder.look;
  const auto target = tsr_model::props::Target::element(element.id);
  const auto effective = [&](std::string_view key) {
    return tsr_model::resolve::effective(props, target, key, "table").value;
  };
  const auto themed = [&](std::string_view key) {
    return look::element_value(props, look.master, element.kind, key);
  };
  const auto flag = [](const std::optional<PropValue>& v) {
    return v && v->as_bool().value_or(false);
  };
  const auto color = [](const std::optional<PropValue>& v) -> std::optional<deck_model::Color> {
    if (!v) return std::nullopt;
    return look::parse_color(v->display());
  };
  const auto shown = [](const std::optional<PropValue>& v) -> std::optional<std::string> {
    if (!v) return std::nullopt;
    return v->display();
  };

  const bool header = flag(effective("header"));
  const bool footer = flag(effective("footer"));
  const bool first_column = flag(effective("first_column"));
  const auto theme_name = shown(effective("theme"));
  const bool borders = theme_name && text::trim(*theme_name) == "borders";
  const auto padding = cell_padding(shown(effective("padding")));
  const auto table_look =
      TableLook::read(props, look.master, element.kind, style.text.size, style.text.color);
  const float line_height = ev(props, element.id, "line-height")
                                ? style.line_height
                                : table_look.line_height.value_or(1.2F);
  const auto header_fill = color(themed("header"));
  const auto cell_fill = color(themed("cell"));
  auto stripe = color(effective("stripe-color"));
  if (!stripe) stripe = color(themed("stripe-color"));
  const auto own_rules = effective("vertical-rules");
  const bool vertical_rules =
      own_rules && own_rules->as_bool() ? *own_rules->as_bool() : flag(themed("vertical-rules"));
  auto column_text = shown(effective("column-alignments"));
  if (!column_text) column_text = shown(themed("column-alignments"));
  const auto cells_text = shown(effective("cell-alignments"));
  const bool expand = flag(effective("expand"));

  record.table_borders = borders;
  record.table_border_color = table_look.rule_color;

  static const tsr_blocks::table::Rows kNoRows;
  const auto& rows = element.rows ? *element.rows : kNoRows;
  const std::size_t r = rows.size();
  std::size_t c = 0;
  for (const auto& row : rows) c = std::max(c, row.size());

  std::vector<std::optional<TextAlign>> column_aligns;
  if (column_text) {
    std::string_view rest = *column_text;
    while (true) {
      const auto comma = rest.find(',');
      column_aligns.push_back(alignment_word(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  const auto aligned = cells_text ? cell_alignments(*cells_text) : decltype(cell_alignments("")){};
  const std::size_t body_first = header ? 1 : 0;
  const std::size_t body_end = footer && r >= 2 ? r - 1 : r;
  const auto numeric = numeric_columns(rows, 0, c, body_first, body_end, table_look.align_numbers);

  const auto cell_block = [&](std::size_t i, std::size_t j, const std::string& t) {
    auto s = style.text;
    std::string case_name = style.case_;
    if ((i == 0 && header) || (i + 1 == r && footer) || (j == 0 && first_column)) s.weight = 700.0F;
    if (i == 0 && header) {
      if (table_look.header_color) s.color = *table_look.header_color;
      if (table_look.header_weight) s.weight = *table_look.header_weight;
      if (table_look.header_font) s.family = *table_look.header_font;
      if (table_look.header_size) s.size = *table_look.header_size;
      if (table_look.header_italic) s.italic = *table_look.header_italic;
      if (table_look.header_case) case_name = *table_look.header_case;
      if (table_look.header_spacing) s.letter_spacing = *table_look.header_spacing;
      if (table_look.header_features) s.typography.features = *table_look.header_features;
    }
    auto align = TextAlign::Start;
    if (numeric[j]) {
      align = TextAlign::End;
      if (is_number(text::trim(t)))
        s.typography.features = with_tabular_figures(std::move(s.typography.features));
    }
    if (const auto found = aligned.find({i, j}); found != aligned.end()) {
      align = found->second;
    } else if (j < column_aligns.size() && column_aligns[j]) {
      align = *column_aligns[j];
    }
    deck_model::TextBlock block;
    block.runs = block_runs(element.formatting.block(i, j, t), s, case_name, look);
    if (block.runs.empty()) block.runs.push_back({"", s});
    block.align = align;
    block.line_height = line_height;
    return block;
  };

  const auto fill_of = [&](std::size_t i) -> std::optional<deck_model::Color> {
    if ((i == 0 && header) || (i + 1 == r && footer)) {
      return header_fill.value_or(look::with_alpha(look.accent, i == 0 ? 0.18F : 0.1F));
    }
    if (i % 2 == 1 && stripe) return stripe;
    return cell_fill;
  };
  // The rule under rows [i, i + span).
  const auto rule_below = [&](std::size_t i, std::size_t span) -> std::optional<float> {
    if (i + span >= r) return std::nullopt;
    if (i + span == 1 && header && (table_look.rules != "none" || table_look.header_rule)) {
      return table_look.header_rule_width.value_or(table_look.rule_width);
    }
    if (borders || table_look.rules == "rows") return table_look.rule_width;
    return std::nullopt;
  };
  const float column_gap = table_look.cell_gap ? table_look.cell_gap->second : 2.0F;
  const auto cell_padding_of = [&] {
    return pad(padding.horizontal, padding.horizontal, padding.vertical, padding.vertical);
  };
  const auto push = [&](auto piece) { record.pieces.push_back({std::move(piece)}); };

  const auto coverage = element.formatting.coverage(rows);
  if (!coverage.empty()) {
    flexgrid::Style grid;
    grid.display = flexgrid::Display::Grid;
    grid.size = full_w();
    const auto column_track = flexgrid::TrackSize::of(expand ? flexgrid::TrackBreadth::fr(1.0F)
                                                             : flexgrid::TrackBreadth::auto_());
    grid.grid_template_columns.assign(c, column_track);
    grid.grid_template_rows.assign(r, flexgrid::TrackSize::of(flexgrid::TrackBreadth::auto_()));
    grid.gap = gap(column_gap, table_look.cell_gap ? table_look.cell_gap->first : 0.0F);
    std::vector<NodeId> cells;
    for (std::size_t i = 0; i < r; ++i) {
      for (std::size_t j = 0; j < rows[i].size(); ++j) {
        std::size_t row_span = 1, column_span = 1;
        if (const auto merge = coverage.find({i, j}); merge != coverage.end()) {
          if (merge->second.row != i || merge->second.col != j) continue;
          row_span = merge->second.rows;
          column_span = merge->second.cols;
        }
        auto block = cell_block(i, j, rows[i][j]);
        const auto leaf = builder.text_leaf(block, {});
        flexgrid::Style cell;
        cell.flex_direction = flexgrid::FlexDirection::Column;
        cell.min_size.width = Length::zero();
        cell.flex_shrink = 1.0F;
        cell.padding = cell_padding_of();
        cell.grid_row = {flexgrid::GridLine::line(static_cast<std::int32_t>(i + 1)),
                         flexgrid::GridLine::span(static_cast<std::int32_t>(row_span))};
        cell.grid_column = {flexgrid::GridLine::line(static_cast<std::int32_t>(j + 1)),
                            flexgrid::GridLine::span(static_cast<std::int32_t>(column_span))};
        const auto node = builder.tree.new_node(std::move(cell), {leaf});
        cells.push_back(node);
        if (const auto fill = fill_of(i)) push(Piece::CellFill{i, j, node, *fill});
        push(Piece::Cell{std::move(block), leaf, i, j});
        if (vertical_rules && j + column_span < rows[i].size()) push(Piece::ColumnRule{i, j, node});
        if (const auto width = rule_below(i, row_span)) push(Piece::RowRule{i, j, node, *width});
      }
    }
    children.push_back(builder.tree.new_node(std::move(grid), std::span<const NodeId>(cells)));
    return {std::nullopt, !expand};
  }

  std::vector<float> widths;
  if (!expand && r > 0) {
    widths.assign(c, 0.0F);
    for (std::size_t i = 0; i < r; ++i) {
      for (std::size_t j = 0; j < rows[i].size(); ++j) {
        const auto size = builder.context.fonts.measure(cell_block(i, j, rows[i][j]), std::nullopt);
        widths[j] = std::max(widths[j], std::ceil(size[0]) + 1.0F + 2.0F * padding.horizontal);
      }
    }
  }
  for (std::size_t i = 0; i < r; ++i) {
    std::vector<NodeId> cells;
    std::vector<Piece> row_pieces;
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      auto block = cell_block(i, j, rows[i][j]);
      flexgrid::Style leaf_style;
      // Text leaves measure their min-content width unwrapped, so a leaf
      // left at its automatic minimum would keep its whole text on one line
      // and run into the next cell once the columns shrink; with no minimum
      // it takes the cell's width and wraps there.
      leaf_style.min_size.width = Length::zero();
      if (block.align == TextAlign::Center || block.align == TextAlign::End) {
        leaf_style.flex_basis = Length::auto_();
        leaf_style.min_size.width = Length::zero();
        leaf_style.flex_grow = 1.0F;
        leaf_style.flex_shrink = 1.0F;
      }
      const auto leaf = builder.text_leaf(block, std::move(leaf_style));
      flexgrid::Style cell;
      cell.flex_direction = flexgrid::FlexDirection::Row;
      cell.min_size.width = Length::zero();
      cell.padding = cell_padding_of();
      cell.flex_shrink = 1.0F;
      if (widths.empty()) {
        cell.flex_basis = Length::zero();
        cell.flex_grow = 1.0F;
      } else {
        cell.flex_basis = Length::px(widths[j]);
        cell.flex_grow = 0.0F;
      }
      const auto node = builder.tree.new_node(std::move(cell), {leaf});
      cells.push_back(node);
      row_pieces.push_back({Piece::Cell{std::move(block), leaf, i, j}});
      if (vertical_rules && j + 1 < rows[i].size())
        row_pieces.push_back({Piece::ColumnRule{i, j, node}});
    }
    flexgrid::Style row;
    row.flex_direction = flexgrid::FlexDirection::Row;
    row.size = full_w();
    row.flex_shrink = 1.0F;
    row.gap = gap(column_gap, 0.0F);
    const auto row_node = builder.tree.new_node(std::move(row), std::span<const NodeId>(cells));
    children.push_back(row_node);
    if (const auto fill = fill_of(i)) push(Piece::CellFill{i, std::nullopt, row_node, *fill});
    for (auto& piece : row_pieces) record.pieces.push_back(std::move(piece));
    if (const auto width = rule_below(i, 1))
      push(Piece::RowRule{i, std::nullopt, row_node, *width});
  }
  KindBox box;
  if (table_look.cell_gap) box.row_gap = table_look.cell_gap->first;
  box.align_self = !expand;
  return box;
}

}  // namespace tsr_deck::layout
