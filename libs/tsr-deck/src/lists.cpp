// The context of the named list layouts, their marks, `build`, and the
// layouts flow, cards, agenda and spotlight.
#include "tsr_deck/lists.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "tsr_deck/look.hpp"

namespace tsr_deck::layout::lists {

using flexgrid::Align;
using flexgrid::Alignment;
using flexgrid::FlexDirection;
using flexgrid::Length;
using flexgrid::Style;

namespace {

constexpr Color kDark = Color::rgba(0.07F, 0.07F, 0.09F, 1.0F);
constexpr Color kWhite = Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);

std::optional<double> number_of(const Props& props, const Element& element, std::string_view key) {
  const auto value = kv(props, element, key);
  if (!value) return std::nullopt;
  const auto v = value->as_f64();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

Alignment aligned(Align value) { return Alignment{value, false}; }

// flex-start, center or flex-end by the element's text alignment.
Alignment by_text_align(const ElStyle& style) {
  switch (style.block_align) {
    case 1:
      return aligned(Align::Center);
    case 2:
      return aligned(Align::FlexEnd);
    default:
      return aligned(Align::FlexStart);
  }
}

// The padding of a style along the row's main axis (pixel lengths only).
float main_padding(const Style& s, FlexDirection direction) {
  const auto px = [](const Length& l) { return l.unit == Length::Unit::Px ? l.value : 0.0F; };
  return direction == FlexDirection::Row ? px(s.padding.left) + px(s.padding.right)
                                         : px(s.padding.top) + px(s.padding.bottom);
}

std::string name_of(std::string_view prefix, std::size_t index) {
  return std::string(prefix) + std::to_string(index);
}

}  // namespace

// Marks.

deck_model::Shape Mark::shape(float width, float height) const {
  using deck_model::PathEl;
  using deck_model::ShapeGeometry;
  using deck_model::Vec2;
  return std::visit(
      [&](const auto& m) -> deck_model::Shape {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Rect>) {
          const float radius = std::min(m.radius, std::min(width, height) / 2.0F);
          std::optional<deck_model::Stroke> stroke;
          if (m.stroke) stroke = deck_model::Stroke{m.stroke->first, m.stroke->second};
          return {ShapeGeometry::rect(std::max(radius, 0.0F)), m.fill, stroke};
        } else if constexpr (std::is_same_v<M, Dot>) {
          return {ShapeGeometry::ellipse(), m.color, std::nullopt};
        } else {
          auto path = ShapeGeometry::path({PathEl::move_to(Vec2{0.3F * width, 0.15F * height}),
                                           PathEl::line_to(Vec2{0.7F * width, 0.5F * height}),
                                           PathEl::line_to(Vec2{0.3F * width, 0.85F * height})});
          return {std::move(path), std::nullopt, deck_model::Stroke{m.stroke_width, m.color}};
        }
      },
      value);
}

// Options and free functions.

Options read_options(const Props& props, const Element& element) {
  Options out;
  if (const auto v = number_of(props, element, "columns"); v && *v >= 1.0) {
    out.columns = static_cast<std::size_t>(std::min(std::trunc(*v), 1.0e6));
  }
  if (const auto v = number_of(props, element, "active")) {
    out.active = static_cast<std::size_t>(std::min(std::trunc(std::max(*v, 1.0)), 1.0e9));
  }
  if (const auto v = kv(props, element, "item-background")) out.item_background = look::parse_color(v->display());
  if (const auto v = number_of(props, element, "item-background-opacity")) {
    out.item_opacity = static_cast<float>(std::clamp(*v, 0.0, 100.0) / 100.0);
  }
  return out;
}

Color on(Color color) { return look::luminance(color) > 0.55F ? kDark : kWhite; }

TextBlock recolored(TextBlock block, Color color) {
  for (auto& run : block.runs) {
    run.style.color = color;
    run.style.background.reset();
  }
  return block;
}

Style cell(float padding, float row_gap) {
  Style s;
  s.flex_direction = FlexDirection::Column;
  s.padding = {Length::px(padding), Length::px(padding), Length::px(padding), Length::px(padding)};
  s.gap = {Length::zero(), Length::px(row_gap)};
  s.flex_basis = Length::zero();
  s.flex_grow = 1.0F;
  s.min_size.width = Length::zero();
  return s;
}

// The context.

Cx::Cx(Builder& builder_, const ElStyle& style_, std::vector<Piece>& pieces_, const Options& options)
    : columns(options.columns),
      item_opacity(options.item_opacity),
      active(options.active),
      builder(builder_),
      pieces(pieces_),
      style(style_),
      accent(builder_.look.accent),
      card_fill(look::mix(builder_.look.background, builder_.look.text, 0.07F)),
      line_color(look::with_alpha(builder_.look.text, 0.22F)),
      item_background(options.item_background),
      em(style_.text.size) {}

Style Cx::text_style() {
  Style s;
  s.min_size.width = Length::zero();
  return s;
}

NodeId Cx::leaf(Style s) { return builder.tree.new_leaf(std::move(s)); }

NodeId Cx::node(Style s, std::span<const NodeId> children) { return builder.tree.new_node(std::move(s), children); }

void Cx::mark(NodeId target, Mark m, std::size_t index, std::string_view prefix) {
  pieces.push_back({Piece::ListBox{name_of(prefix, index), std::move(m), target, index}});
}

NodeId Cx::text_as(TextBlock block, std::size_t index, std::string_view prefix, Style s) {
  const auto made = builder.text_leaf(block, std::move(s));
  pieces.push_back({Piece::Line{std::move(block), name_of(prefix, index), made, index}});
  return made;
}

NodeId Cx::text(TextBlock block, std::size_t index) { return entry(std::move(block), index, text_style()); }

NodeId Cx::centred(TextBlock block, std::size_t index) {
  block.align = deck_model::TextAlign::Center;
  Style s = text_style();
  s.align_self = aligned(Align::Stretch);
  return entry(std::move(block), index, std::move(s));
}

NodeId Cx::entry(TextBlock block, std::size_t index, Style s) {
  const auto found = nested.find(index);
  if (found == nested.end()) return text_as(std::move(block), index, "l", std::move(s));
  auto children_items = std::move(found->second);
  nested.erase(found);

  const auto align = block.align;
  std::optional<Color> parent_color;
  if (!block.runs.empty() && block.runs.front().style.color != style.text.color) {
    parent_color = block.runs.front().style.color;
  }
  std::vector<NodeId> children{text_as(std::move(block), index, "l", text_style())};
  for (auto& item : children_items) {
    auto nested_block = std::move(item.block);
    nested_block.align = align;
    nested_block = resized(std::move(nested_block), false, 0.72F);
    if (parent_color) nested_block = recolored(std::move(nested_block), *parent_color);
    for (auto& run : nested_block.runs) run.style.color = look::with_alpha(run.style.color, 0.78F);
    children.push_back(text_as(std::move(nested_block), item.index, "l", text_style()));
  }
  s.display = flexgrid::Display::Flex;
  s.flex_direction = FlexDirection::Column;
  s.gap = {Length::zero(), Length::px(0.14F * em)};
  return node(std::move(s), children);
}

TextBlock Cx::label(std::string shown, Color color, float size) const {
  auto run_style = style.text;
  run_style.size = size;
  run_style.weight = 700.0F;
  run_style.color = color;
  run_style.italic = false;
  run_style.underline = false;
  run_style.strikethrough = false;
  run_style.background.reset();
  TextBlock block;
  block.runs.push_back({std::move(shown), std::move(run_style)});
  block.align = deck_model::TextAlign::Start;
  block.line_height = 1.2F;
  return block;
}

NodeId Cx::rows(std::span<const NodeId> nodes, std::size_t per_row, const Style& row_style, bool fill,
                float row_gap) {
  per_row = std::max<std::size_t>(per_row, 1);
  std::vector<NodeId> made;
  for (std::size_t start = 0; start < nodes.size(); start += per_row) {
    const std::size_t end = std::min(start + per_row, nodes.size());
    std::vector<NodeId> chunk(nodes.begin() + static_cast<std::ptrdiff_t>(start),
                              nodes.begin() + static_cast<std::ptrdiff_t>(end));
    if (fill && chunk.size() < per_row) {
      // The engine never lets an item's flex base go below its padding, so
      // a filler standing in for a padded item starts from that padding.
      const float stand_in = main_padding(builder.tree.style(chunk.front()), row_style.flex_direction);
      while (chunk.size() < per_row) {
        Style filler;
        filler.flex_basis = Length::px(stand_in);
        filler.flex_grow = 1.0F;
        filler.flex_shrink = 1.0F;
        chunk.push_back(leaf(std::move(filler)));
      }
    }
    made.push_back(node(row_style, chunk));
  }
  Style container;
  container.size.width = Length::percent(1.0F);
  container.flex_direction = FlexDirection::Column;
  container.gap = {Length::zero(), Length::px(row_gap)};
  return node(std::move(container), made);
}

Color Cx::item_fill(Color fallback) const {
  Color fill = item_background.value_or(fallback);
  if (item_opacity) fill.a = *item_opacity;
  return fill;
}

Color Cx::item_contrast(Color fill) const {
  const float l = item_background || item_opacity
                      ? look::luminance(look::mix(builder.look.background, fill, fill.a))
                      : look::luminance(fill);
  return l > 0.55F ? kDark : kWhite;
}

NodeId Cx::boxed(Mark m, std::size_t index, std::string_view prefix, Style s,
                 const std::function<std::vector<NodeId>()>& content) {
  const std::size_t at = pieces.size();
  const auto children = content();
  const auto box = node(std::move(s), children);
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at),
                Piece{Piece::ListBox{name_of(prefix, index), std::move(m), box, index}});
  return box;
}

// Build.

std::vector<NodeId> build(Builder& builder, const Element& element, const ElStyle& style, std::string_view name,
                          std::vector<Item> items, std::vector<Piece>& pieces) {
  const auto options = read_options(builder.props, element);
  Cx cx(builder, style, pieces, options);
  const bool flat = name == "flow" || name == "cloud";
  std::vector<Item> top;
  for (auto& item : items) {
    const std::size_t level = item.index < element.levels.size() ? element.levels[item.index] : 0;
    if (!flat && level != 0 && !top.empty()) {
      cx.nested[top.back().index].push_back(std::move(item));
    } else {
      top.push_back(std::move(item));
    }
  }
  if (top.empty()) return {};
  NodeId root = 0;
  if (name == "flow") {
    root = flow(cx, std::move(top));
  } else if (name == "cards") {
    root = cards(cx, std::move(top));
  } else if (name == "agenda") {
    root = agenda(cx, std::move(top));
  } else if (name == "spotlight") {
    root = spotlight(cx, std::move(top));
  } else if (name == "bento") {
    root = bento(cx, std::move(top));
  } else if (name == "process") {
    root = process(cx, std::move(top));
  } else if (name == "timeline") {
    root = timeline(cx, std::move(top));
  } else if (name == "cloud") {
    root = cloud(cx, std::move(top));
  } else {
    root = stairs(cx, std::move(top));
  }
  return {root};
}

// Flow: pills that wrap, or a grid of equal pills with columns.

NodeId flow(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  std::vector<NodeId> pills;
  for (auto& item : items) {
    Style s;
    s.padding = {Length::px(0.6F * em), Length::px(0.6F * em), Length::px(0.26F * em), Length::px(0.26F * em)};
    s.min_size.width = Length::zero();
    s.max_size.width = Length::percent(1.0F);
    s.justify_content = aligned(Align::Center);
    if (cx.columns) {
      s.flex_basis = Length::zero();
      s.flex_grow = 1.0F;
    }
    const Mark m{Mark::Rect{cx.item_fill(look::with_alpha(cx.accent, 0.16F)), std::pair{2.0F, cx.accent}, 10000.0F}};
    pills.push_back(cx.boxed(m, item.index, "s", std::move(s),
                             [&] { return std::vector<NodeId>{cx.text(std::move(item.block), item.index)}; }));
  }
  if (cx.columns) {
    Style row;
    row.size.width = Length::percent(1.0F);
    row.gap = {Length::px(0.4F * em), Length::zero()};
    return cx.rows(pills, *cx.columns, row, true, 0.4F * em);
  }
  Style container;
  container.size.width = Length::percent(1.0F);
  container.flex_wrap = flexgrid::FlexWrap::Wrap;
  container.align_items = aligned(Align::Center);
  container.gap = {Length::px(0.4F * em), Length::px(0.4F * em)};
  container.justify_content = by_text_align(cx.style);
  return cx.node(std::move(container), pills);
}

// Cards: a grid of cards, each an accent bar over the text.

NodeId cards(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  std::size_t per_row = 4;
  if (cx.columns) {
    per_row = *cx.columns;
  } else if (n <= 3) {
    per_row = n;
  } else if (n <= 9) {
    static constexpr std::size_t kByCount[] = {2, 3, 3, 4, 4, 3};  // 4 to 9 cards
    per_row = kByCount[n - 4];
  }
  std::vector<NodeId> made;
  for (auto& item : items) {
    Style s = cell(0.7F * em, 0.45F * em);
    const Mark m{Mark::Rect{cx.item_fill(cx.card_fill), std::pair{1.5F, cx.line_color}, 0.5F * em}};
    made.push_back(cx.boxed(m, item.index, "s", std::move(s), [&] {
      Style bar;
      bar.size = {Length::px(1.3F * em), Length::px(6.0F)};
      bar.flex_shrink = 0.0F;
      const auto bar_node = cx.leaf(std::move(bar));
      cx.mark(bar_node, Mark{Mark::Rect{cx.accent, std::nullopt, 3.0F}}, item.index, "a");
      return std::vector<NodeId>{bar_node, cx.text(std::move(item.block), item.index)};
    }));
  }
  Style row;
  row.size.width = Length::percent(1.0F);
  row.gap = {Length::px(0.6F * em), Length::zero()};
  return cx.rows(made, per_row, row, true, 0.6F * em);
}

// Agenda: numbered rows in columns with rules between them.

NodeId agenda(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  const std::size_t c = std::max<std::size_t>(std::min(cx.columns.value_or(1), n), 1);
  const std::size_t r = (n + c - 1) / c;
  std::vector<std::vector<NodeId>> columns(c);
  for (std::size_t i = 0; i < n; ++i) {
    auto& item = items[i];
    std::string number = std::to_string(i + 1);
    if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
    Style label_style;
    label_style.flex_grow = 0.0F;
    label_style.flex_shrink = 0.0F;
    const auto label = cx.text_as(cx.label(std::move(number), cx.accent, 1.5F * em), item.index, "k",
                                  std::move(label_style));
    const auto text = cx.text(std::move(item.block), item.index);
    Style row;
    row.size.width = Length::percent(1.0F);
    row.align_items = aligned(Align::Center);
    row.gap = {Length::px(0.7F * em), Length::zero()};
    row.padding.top = Length::px(0.3F * em);
    row.padding.bottom = Length::px(0.3F * em);
    auto& column = columns[i / r];
    column.push_back(cx.node(std::move(row), std::vector<NodeId>{label, text}));
    if (i + 1 < n && (i + 1) % r != 0) {
      Style rule;
      rule.size = {Length::percent(1.0F), Length::px(2.0F)};
      rule.flex_shrink = 0.0F;
      const auto rule_node = cx.leaf(std::move(rule));
      cx.mark(rule_node, Mark{Mark::Rect{cx.line_color, std::nullopt, 0.0F}}, item.index, "r");
      column.push_back(rule_node);
    }
  }
  std::vector<NodeId> made;
  for (const auto& column : columns) {
    Style s;
    s.flex_direction = FlexDirection::Column;
    s.flex_basis = Length::zero();
    s.flex_grow = 1.0F;
    s.min_size.width = Length::zero();
    made.push_back(cx.node(std::move(s), column));
  }
  Style container;
  container.size.width = Length::percent(1.0F);
  container.gap = {Length::px(1.4F * em), Length::zero()};
  return cx.node(std::move(container), made);
}

// Spotlight: a column with one highlighted entry.

NodeId spotlight(Cx& cx, std::vector<Item> items) {
  const float em = cx.em;
  const std::size_t n = items.size();
  const std::size_t active = std::min(cx.active, n) - 1;
  Style entry;
  entry.padding = {Length::px(0.7F * em), Length::px(0.7F * em), Length::px(0.32F * em), Length::px(0.32F * em)};
  entry.min_size.width = Length::zero();
  entry.max_size.width = Length::percent(1.0F);
  entry.align_self = by_text_align(cx.style);
  std::vector<NodeId> made;
  for (std::size_t i = 0; i < n; ++i) {
    auto& item = items[i];
    if (i == active) {
      const Color fill = cx.item_fill(cx.accent);
      auto block = recolored(resized(std::move(item.block), true, 1.5F), cx.item_contrast(fill));
      made.push_back(cx.boxed(Mark{Mark::Rect{fill, std::nullopt, 0.45F * em}}, item.index, "s", entry,
                              [&] { return std::vector<NodeId>{cx.text(std::move(block), item.index)}; }));
      continue;
    }
    for (auto& run : item.block.runs) run.style.color = look::with_alpha(run.style.color, 0.5F);
    Style quiet = entry;
    quiet.padding.top = Length::zero();
    quiet.padding.bottom = Length::zero();
    made.push_back(cx.node(std::move(quiet), std::vector<NodeId>{cx.text(std::move(item.block), item.index)}));
  }
  Style container;
  container.size.width = Length::percent(1.0F);
  container.flex_direction = FlexDirection::Column;
  container.gap = {Length::zero(), Length::px(0.3F * em)};
  return cx.node(std::move(container), made);
}

}  // namespace tsr_deck::layout::lists
