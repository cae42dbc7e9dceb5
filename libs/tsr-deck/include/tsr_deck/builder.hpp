// The layout builder of one arrangement pass: every element of a slide
// becomes a small subtree of the pass's flexbox and grid tree (a container
// node with the element's box properties around the leaves its kind makes)
// plus a list of drawable pieces, recorded in one `Built` record that the
// slide layout turns into render layers once the tree is laid out. Groups
// with a layout become container nodes of their own. Each pass rebuilds
// the tree from the properties; only element styles may be handed on
// between passes of one arrangement (see `StyleMemo`).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/boxed.hpp"
#include "deck_model/color.hpp"
#include "deck_model/text.hpp"
#include "flexgrid/layout.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/chart_spec.hpp"
#include "tsr_deck/code_panel.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/kind_pieces.hpp"
#include "tsr_deck/quote_looks.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout {

// What a conversion runs with beside the document. The font system is one
// per converting thread and is changed by every measurement.
struct ConvertContext {
  deck_text::Fonts& fonts;
  std::function<std::optional<ImageInfo>(std::string_view name)> image_size;
  bool show_hidden = false;
  bool reduce_motion = false;
};

// A problem of one pass: the element (or container) it concerns, if any,
// and the message.
using LayoutWarning = std::pair<std::optional<std::uint64_t>, std::string>;

// What the previous pass left for an auto-fit element: its box width and
// the text scale to try.
struct FittedBox {
  float width = 0.0F;
  float scale = 1.0F;
  friend bool operator==(const FittedBox&, const FittedBox&) = default;
};
using FittedBoxes = std::map<std::uint64_t, FittedBox>;

// One drawable part of an element, read after arrangement at the position
// of the node it names: text lines, and the markers, cells, rules and
// pictures of the other kinds, the marks of the named list layouts, shapes,
// charts and media embeds.
struct Piece {
  struct Line {
    deck_model::TextBlock block;
    std::string id;  // "l0", "l1" ..., "author"
    flexgrid::NodeId node = 0;
    std::size_t index = 0;  // the item (block) within the element
    friend bool operator==(const Line&, const Line&) = default;
  };
  using Marker = pieces::Marker;
  using Check = pieces::Check;
  using BulletImage = pieces::BulletImage;
  using Cell = pieces::Cell;
  using CellFill = pieces::CellFill;
  using ColumnRule = pieces::ColumnRule;
  using RowRule = pieces::RowRule;
  using Picture = pieces::Picture;
  using ListBox = pieces::ListBox;
  using Shape = pieces::Shape;
  using Media = pieces::Media;
  // A chart drawn into its leaf's box.
  struct Chart {
    deck_model::Boxed<chart::Spec> spec;
    flexgrid::NodeId node = 0;
    friend bool operator==(const Chart&, const Chart&) = default;
  };
  // A code element with a walkthrough or a chain: its code panel.
  struct Code {
    deck_model::Boxed<code::Layout> layout;
    friend bool operator==(const Code&, const Code&) = default;
  };
  std::variant<Line, Marker, Check, BulletImage, Cell, CellFill, ColumnRule, RowRule, Picture, ListBox, Shape, Chart,
               Code, Media>
      value;
  friend bool operator==(const Piece&, const Piece&) = default;
};

struct Built {
  ElStyle style;
  std::vector<Piece> pieces;
  std::optional<deck_model::TextBlock> code_label;
  std::optional<Hanging> open_mark, close_mark;
  bool bar_shown = false;
  deck_model::Color bar_color{};
  float bar_width = 0.0F;
  const tsr_model::deck::Element* element = nullptr;
  flexgrid::NodeId node = 0;
  std::array<float, 2> anchor{};  // x by block alignment (-1 left .. +1 right), y as handed in
  bool table_borders = false;
  deck_model::Color table_border_color{};
  bool auto_fit = false;
};

// A group with a layout that produced a node. Anchors run from -1 (left,
// top) to +1 (right, bottom).
struct BuiltContainer {
  std::uint64_t id = 0;
  flexgrid::NodeId node = 0;
  float anchor_x = -1.0F, anchor_y = -1.0F;
  friend bool operator==(const BuiltContainer&, const BuiltContainer&) = default;
};

// One entry of a slide's flow: an element, or a group with its members.
struct Item {
  struct Group {
    std::optional<double> column;
    std::vector<Item> members;
    std::uint64_t id = 0;
  };
  std::variant<const tsr_model::deck::Element*, Group> value;

  // The items of the flows: elements found on the slide, groups that are
  // neither removed nor hidden (unless shown) and that keep members or
  // draw a box.
  static std::vector<Item> of(std::span<const tsr_model::groups::Flow> flows, const tsr_model::deck::Slide& slide,
                              const tsr_model::props::Props& props, bool show_hidden);
  // An element's own "column", or a group's stored column.
  static std::optional<double> column(const Item& item, const tsr_model::props::Props& props);
  // The group's own "column".
  static std::optional<double> own_column(const tsr_model::props::Props& props, std::uint64_t group);
};

// The text block a text leaf is measured with.
struct TextLeaf {
  deck_model::TextBlock block;
};

// Element styles resolved in earlier passes of one arrangement, by element
// and default block alignment: the slide, the layout scale and the hidden
// setting stay the same across its passes.
using StyleMemo = std::map<std::pair<const tsr_model::deck::Element*, std::uint8_t>, std::optional<ElStyle>>;

class Builder {
 public:
  Builder(const tsr_model::props::Props& props, std::span<const tsr_blocks::Block> blocks, const look::Look& look,
          const FittedBoxes& fitted, ConvertContext& context, std::uint64_t slide_id, float layout_scale);
  // The builder keeps a reference to the fitted boxes.
  Builder(const tsr_model::props::Props& props, std::span<const tsr_blocks::Block> blocks, const look::Look& look,
          const FittedBoxes&& fitted, ConvertContext& context, std::uint64_t slide_id, float layout_scale) = delete;

  flexgrid::Tree tree;  // text leaves carry a `TextLeaf` payload
  std::vector<Built> built;
  std::vector<BuiltContainer> containers;
  std::vector<LayoutWarning> warnings;
  const tsr_model::props::Props& props;
  std::span<const tsr_blocks::Block> blocks;
  const look::Look& look;
  const FittedBoxes& fitted;
  ConvertContext& context;
  std::uint64_t slide_id = 0;
  float layout_scale = 1.0F;
  StyleMemo* styles = nullptr;  // none: every element's style is resolved afresh

  // The element's container node; none when it is not laid out (then
  // nothing is recorded). `default_align`: 0 left, 1 centre, 2 right.
  std::optional<flexgrid::NodeId> element(const tsr_model::deck::Element& element, std::uint8_t default_align,
                                          bool in_row, float anchor_y);
  // An element, or a group's node around its members' nodes; none when
  // nothing of it is laid out.
  std::optional<flexgrid::NodeId> item(const Item& item, std::uint8_t default_align, bool in_row, float anchor_y);
  // A measured leaf; an empty block still takes one line.
  flexgrid::NodeId text_leaf(deck_model::TextBlock block, flexgrid::Style style);

 private:
  void text_kind(const tsr_model::deck::Element& element, const ElStyle& style, Built& record,
                 std::vector<flexgrid::NodeId>& children);
};

}  // namespace tsr_deck::layout
