// The named list layouts: a list element whose "layout" is "flow", "cards",
// "agenda", "spotlight", "bento", "process", "timeline", "stairs" or "cloud"
// becomes boxes, pills, steps and tracks in the slide's layout tree instead
// of bullet rows. Every layout works on one context `Cx`, which holds the
// list options, the colours taken from the slide's look and the element's
// piece list; the slide layout draws the text and mark pieces at the boxes
// of their nodes once the tree is arranged. Lengths are slide pixels, and
// spacing is given in multiples of the element's font size ("em").
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/list_mark.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/style.hpp"

namespace tsr_deck::layout::lists {

using deck_model::Color;
using deck_model::TextBlock;
using flexgrid::NodeId;

// The list options an element gives its named layout.
struct Options {
  std::optional<std::size_t> columns;   // "columns", only from 1 up
  std::size_t active = 1;               // "active", at least 1
  std::optional<Color> item_background;  // "item-background"
  std::optional<float> item_opacity;    // "item-background-opacity", 0 to 1
  friend bool operator==(const Options&, const Options&) = default;
};
Options read_options(const Props& props, const Element& element);

// The context of one layout call on one element.
class Cx {
 public:
  Cx(Builder& builder, const ElStyle& style, std::vector<Piece>& pieces, const Options& options);

  std::optional<std::size_t> columns;
  std::optional<float> item_opacity;
  std::size_t active = 1;
  Builder& builder;
  std::vector<Piece>& pieces;
  const ElStyle& style;
  // The items nested under a top-level item, by its index; an entry is
  // taken out when its parent is laid out.
  std::unordered_map<std::size_t, std::vector<Item>> nested;
  Color accent{};
  Color card_fill{};
  Color line_color{};
  std::optional<Color> item_background;
  float em = 0.0F;

  NodeId leaf(flexgrid::Style style);
  NodeId node(flexgrid::Style style, std::span<const NodeId> children);
  void mark(NodeId node, Mark mark, std::size_t index, std::string_view prefix);
  NodeId text_as(TextBlock block, std::size_t index, std::string_view prefix, flexgrid::Style style);
  NodeId text(TextBlock block, std::size_t index);
  NodeId entry(TextBlock block, std::size_t index, flexgrid::Style style);
  NodeId centred(TextBlock block, std::size_t index);
  TextBlock label(std::string text, Color color, float size) const;
  NodeId rows(std::span<const NodeId> nodes, std::size_t per_row, const flexgrid::Style& row_style, bool fill,
              float row_gap);
  Color item_fill(Color fallback) const;
  Color item_contrast(Color fill) const;
  // A box node around what `content` makes, with its mark piece ahead of
  // every piece of the content, so that it is painted under them.
  NodeId boxed(Mark mark, std::size_t index, std::string_view prefix, flexgrid::Style style,
               const std::function<std::vector<NodeId>()>& content);

  // The node default with min-width 0: the style of an item's text.
  static flexgrid::Style text_style();
};

// Every run's size times the factor; when bold, every weight at least 700.
TextBlock resized(TextBlock block, bool bold, float factor);
// Readable text colour on that colour: dark above luminance 0.55, else white.
Color on(Color color);
// Every run's colour set and its background cleared.
TextBlock recolored(TextBlock block, Color color);
// A column cell: padding on all sides, the row gap, sharing its row's width.
flexgrid::Style cell(float padding, float row_gap);

// Lays the items out with the named layout (other names are built as
// stairs) and appends the pieces; the root node, or none without items.
std::vector<NodeId> build(Builder& builder, const Element& element, const ElStyle& style, std::string_view name,
                          std::vector<Item> items, std::vector<Piece>& pieces);

// The layouts, each over the top-level items in order (at least one).
NodeId flow(Cx& cx, std::vector<Item> items);
NodeId cards(Cx& cx, std::vector<Item> items);
NodeId agenda(Cx& cx, std::vector<Item> items);
NodeId spotlight(Cx& cx, std::vector<Item> items);
NodeId bento(Cx& cx, std::vector<Item> items);
NodeId process(Cx& cx, std::vector<Item> items);
NodeId timeline(Cx& cx, std::vector<Item> items);
NodeId stairs(Cx& cx, std::vector<Item> items);
NodeId cloud(Cx& cx, std::vector<Item> items);

}  // namespace tsr_deck::layout::lists
