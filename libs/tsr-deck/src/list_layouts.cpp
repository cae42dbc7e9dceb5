// The list layouts bento, process, timeline, stairs and cloud.
#include <algorithm>
#include <string>
#include <utility>

#include "tsr_deck/lists.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::layout::lists {

using flexgrid::Align;
using flexgrid::Alignment;
using flexgrid::FlexDirection;
using flexgrid::Length;
using flexgrid::Style;

namespace {

Alignment aligned(Align value) { return Alignment{value, false}; }

Style full_width() {
  Style s;
  s.size.width = Length::percent(1.0F);
  return s;
}

Style growing() {
  Style s;
  s.flex_basis = Length::zero();
  s.flex_grow = 1.0F;
  s.flex_shrink = 1.0F;
  return s;
}

// Items per row when the columns option is absent: all of them in short
// lists, half of them (rounded up) from `halve_from` on; then 1 to n.
std::size_t per_row(const Cx& cx, std::size_t n, std::size_t halve_from) {
  const std::size_t s = cx.columns ? *cx.columns : n < halve_from ? n : (n + 1) / 2;
  return std::clamp<std::size_t>(s, 1, n);
}

}  // namespace

// Bento: a hero tile, two side tiles and rows of tiles.

NodeId bento(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t c = cx.columns ? std::max<std::size_t>(*cx.columns, 2) : 3;

  auto& hero_item = items.front();
  const Color hero_fill = cx.item_fill(cx.accent);
  auto hero_block = recolored(resized(std::move(hero_item.block), true, 1.4F), cx.item_contrast(hero_fill));
  Style hero_style;
  hero_style.flex_direction = FlexDirection::Column;
  hero_style.justify_content = aligned(Align::FlexEnd);
  hero_style.padding = {Length::px(0.7F * em), Length::px(0.7F * em), Length::px(0.7F * em), Length::px(0.7F * em)};
  hero_style.min_size = {Length::zero(), Length::px(2.6F * em)};
  // The engine floors every flex base at the item's padding: the hero
  // starts from c - 2 gaps plus the padding of the c - 1 tiles it spans,
  // and the side column from one tile's padding, so that the hero is as
  // wide as c - 1 grid tiles with their gaps and the side column as one.
  const float tile_padding = 1.4F * em;
  hero_style.flex_basis =
      Length::px(static_cast<float>(c - 2) * 0.5F * em + static_cast<float>(c - 1) * tile_padding);
  hero_style.flex_grow = static_cast<float>(c - 1);
  const auto hero =
      cx.boxed(Mark{Mark::Rect{hero_fill, std::nullopt, 0.6F * em}}, hero_item.index, "s", std::move(hero_style),
               [&] { return std::vector<NodeId>{cx.text(std::move(hero_block), hero_item.index)}; });

  const auto tile = [&](Item& item, std::size_t p) {
    const Color fallback = p % 4 == 3 ? look::mix(cx.card_fill, cx.accent, 0.3F) : cx.card_fill;
    Style s = cell(0.7F * em, 0.0F);
    s.min_size.height = Length::px(2.6F * em);
    s.justify_content = aligned(Align::FlexEnd);
    return cx.boxed(Mark{Mark::Rect{cx.item_fill(fallback), std::nullopt, 0.6F * em}}, item.index, "s",
                    std::move(s), [&] { return std::vector<NodeId>{cx.text(std::move(item.block), item.index)}; });
  };

  std::vector<NodeId> top{hero};
  std::vector<NodeId> side;
  for (std::size_t p = 1; p < std::min<std::size_t>(items.size(), 3); ++p) side.push_back(tile(items[p], p));
  if (!side.empty()) {
    Style column = growing();
    column.flex_basis = Length::px(tile_padding);
    column.flex_direction = FlexDirection::Column;
    column.min_size.width = Length::zero();
    column.gap = {Length::zero(), Length::px(0.5F * em)};
    top.push_back(cx.node(std::move(column), side));
  }
  Style row = full_width();
  row.gap = {Length::px(0.5F * em), Length::zero()};
  std::vector<NodeId> rows{cx.node(row, top)};
  std::vector<NodeId> current;
  for (std::size_t p = 3; p < items.size(); ++p) {
    current.push_back(tile(items[p], p));
    if (current.size() == c || p + 1 == items.size()) {
      rows.push_back(cx.node(row, current));
      current.clear();
    }
  }
  Style container = full_width();
  container.flex_direction = FlexDirection::Column;
  container.gap = {Length::zero(), Length::px(0.5F * em)};
  return cx.node(std::move(container), rows);
}

// Process: numbered steps side by side with chevrons between them.

NodeId process(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  const std::size_t s = per_row(cx, n, 6);
  const Color step_fill = cx.item_fill(cx.card_fill);
  const Color connector_color = look::with_alpha(cx.style.text.color, 0.5F);
  Style connector;
  connector.size = {Length::px(0.8F * em), Length::px(0.8F * em)};
  connector.align_self = aligned(Align::Center);
  connector.flex_shrink = 0.0F;
  Style step = cell(0.6F * em, 0.4F * em);
  step.align_items = aligned(Align::Center);
  step.flex_shrink = 1.0F;

  std::vector<NodeId> rows, row;
  for (std::size_t p = 0; p < n; ++p) {
    auto& item = items[p];
    if (p % s != 0) {
      const auto chevron = cx.leaf(connector);
      cx.mark(chevron, Mark{Mark::Chevron{connector_color, std::max(0.12F * em, 3.0F)}}, item.index, "a");
      row.push_back(chevron);
    }
    const Mark box{Mark::Rect{step_fill, std::pair{1.5F, cx.line_color}, 0.5F * em}};
    row.push_back(cx.boxed(box, item.index, "s", step, [&] {
      Style badge;
      badge.size = {Length::px(1.3F * em), Length::px(1.3F * em)};
      badge.flex_shrink = 0.0F;
      badge.align_items = aligned(Align::Center);
      badge.justify_content = aligned(Align::Center);
      const std::size_t dot_at = cx.pieces.size();
      Style number_style;
      number_style.flex_shrink = 0.0F;
      const auto number =
          cx.text_as(cx.label(std::to_string(p + 1), on(cx.accent), 0.7F * em), item.index, "k", number_style);
      const auto badge_node = cx.node(std::move(badge), std::vector<NodeId>{number});
      // The disc is painted under its number.
      cx.pieces.insert(cx.pieces.begin() + static_cast<std::ptrdiff_t>(dot_at),
                       Piece{Piece::ListBox{"d" + std::to_string(item.index), Mark{Mark::Dot{cx.accent}},
                                            badge_node, item.index}});
      return std::vector<NodeId>{badge_node, cx.centred(std::move(item.block), item.index)};
    }));
    if (p + 1 == n || (p + 1) % s == 0) {
      const std::size_t steps = p % s + 1;
      for (std::size_t missing = steps; missing < s; ++missing) {
        row.push_back(cx.leaf(connector));
        // Starts from a step's padding, the engine's floor of a step's base.
        Style filler = growing();
        filler.flex_basis = Length::px(1.2F * em);
        row.push_back(cx.leaf(std::move(filler)));
      }
      Style row_style = full_width();
      row_style.gap = {Length::px(0.2F * em), Length::zero()};
      rows.push_back(cx.node(std::move(row_style), row));
      row.clear();
    }
  }
  Style container = full_width();
  container.flex_direction = FlexDirection::Column;
  container.gap = {Length::zero(), Length::px(0.6F * em)};
  return cx.node(std::move(container), rows);
}

// Timeline: points on a track, one track per row.

NodeId timeline(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  const std::size_t s = per_row(cx, n, 7);
  const Color track_color = look::with_alpha(cx.style.text.color, 0.3F);
  const float t = std::max(0.12F * em, 3.0F);
  std::vector<NodeId> columns;
  for (std::size_t p = 0; p < n; ++p) {
    auto& item = items[p];
    const auto segment = [&](bool visible, std::string_view prefix) {
      Style seg = growing();
      seg.flex_shrink = 1.0F;
      seg.size.height = Length::px(t);
      const auto made = cx.leaf(std::move(seg));
      if (visible) cx.mark(made, Mark{Mark::Rect{track_color, std::nullopt, 0.0F}}, item.index, prefix);
      return made;
    };
    const auto left = segment(p % s != 0, "a");
    Style dot;
    dot.size = {Length::px(0.85F * em), Length::px(0.85F * em)};
    dot.flex_grow = 0.0F;
    dot.flex_shrink = 0.0F;
    const auto dot_node = cx.leaf(std::move(dot));
    cx.mark(dot_node, Mark{Mark::Dot{cx.accent}}, item.index, "d");
    const auto right = segment(p + 1 != n && (p + 1) % s != 0, "b");
    Style track = full_width();
    track.align_items = aligned(Align::Center);
    const auto track_node = cx.node(std::move(track), std::vector<NodeId>{left, dot_node, right});
    Style label;
    label.flex_direction = FlexDirection::Column;
    label.padding.left = Length::px(0.3F * em);
    label.padding.right = Length::px(0.3F * em);
    const auto label_node =
        cx.node(std::move(label), std::vector<NodeId>{cx.centred(std::move(item.block), item.index)});
    Style column = growing();
    column.flex_direction = FlexDirection::Column;
    column.min_size.width = Length::zero();
    column.gap = {Length::zero(), Length::px(0.45F * em)};
    columns.push_back(cx.node(std::move(column), std::vector<NodeId>{track_node, label_node}));
  }
  Style row = full_width();
  row.align_items = aligned(Align::FlexStart);
  return cx.rows(columns, s, row, true, 0.9F * em);
}

// Stairs: filled steps shifting right and darkening toward the accent.

NodeId stairs(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  const float w = n == 1 ? 1.0F : 0.52F;
  const Color c0 = look::mix(cx.builder.look.background, cx.accent, 0.25F);
  std::vector<NodeId> steps;
  for (std::size_t i = 0; i < n; ++i) {
    auto& item = items[i];
    const float t = n == 1 ? 1.0F : static_cast<float>(i) / static_cast<float>(n - 1);
    const Color fill = cx.item_fill(look::mix(c0, cx.accent, t));
    auto block = recolored(std::move(item.block), cx.item_contrast(fill));
    Style s;
    s.size.width = Length::percent(w);
    s.margin.left = Length::percent((1.0F - w) * t);
    s.padding = {Length::px(0.6F * em), Length::px(0.6F * em), Length::px(0.3F * em), Length::px(0.3F * em)};
    s.min_size.width = Length::zero();
    steps.push_back(cx.boxed(Mark{Mark::Rect{fill, std::nullopt, 0.3F * em}}, item.index, "s", std::move(s),
                             [&] { return std::vector<NodeId>{cx.text(std::move(block), item.index)}; }));
  }
  Style container = full_width();
  container.flex_direction = FlexDirection::Column;
  container.gap = {Length::zero(), Length::px(0.18F * em)};
  return cx.node(std::move(container), steps);
}

// Cloud: words of varying size, weight and colour in centred lines.

NodeId cloud(Cx& cx, std::vector<Item> items) {
  static constexpr float kSizes[] = {1.9F, 1.0F, 1.45F, 0.8F, 1.65F, 1.1F, 0.9F, 1.3F};
  const float em = cx.em;
  std::vector<NodeId> words;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto& item = items[i];
    const std::size_t k = i % 8;
    auto block = resized(std::move(item.block), k == 0 || k == 2 || k == 4, kSizes[k]);
    if (i % 3 == 0) {
      block = recolored(std::move(block), cx.accent);
    } else if (i % 3 == 2) {
      for (auto& run : block.runs) run.style.color = look::with_alpha(run.style.color, 0.6F);
    }
    Style s;
    s.min_size.width = Length::zero();
    s.max_size.width = Length::percent(1.0F);
    words.push_back(cx.text_as(std::move(block), item.index, "l", std::move(s)));
  }
  Style line = full_width();
  line.align_items = aligned(Align::Center);
  line.justify_content = aligned(Align::Center);
  line.gap = {Length::px(0.9F * em), Length::px(0.35F * em)};
  if (cx.columns) return cx.rows(words, *cx.columns, line, false, 0.35F * em);
  line.flex_wrap = flexgrid::FlexWrap::Wrap;
  return cx.node(std::move(line), words);
}

}  // namespace tsr_deck::layout::lists
