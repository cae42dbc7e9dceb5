/*
 * Turns the elements and nested groups of a slide into a flexgrid node tree, and keeps the drawing
 * data that goes with it. Item::of first filters the flows into a tree of items; Builder::item
 * then walks that tree, recursing through groups and handing elements to Builder::element. That
 * method resolves a style, lets a function for the element's kind add child leaves, and wraps them
 * in one column node. Children are created before their parent, because new_node takes their ids.
 * All steps share the builder's tree, built, containers and warnings, so the order of calls shows
 * in those lists.
 */
#include "tsr_deck/builder.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ecs/log.hpp"
#include "text.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/container.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/flow_settings.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_deck/theme_paint.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Align;
using flexgrid::Alignment;
using flexgrid::Length;
using flexgrid::NodeId;
using tsr_model::deck::Element;
using tsr_model::deck::ElementKind;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

// Kinds whose authored width and height are kept off the outer node in element(), and which are
// aligned as a box instead of through their text.
bool is_leaf_kind(const ElementKind& kind) {
  return kind.tag == ElementKind::Image || kind.tag == ElementKind::Media || kind.tag == ElementKind::Shape ||
         kind.tag == ElementKind::Chart;
}

// Folds absent, non-numeric, NaN and infinite values into nullopt. Callers clamp the result, and
// std::clamp would let a NaN through.
std::optional<double> finite(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  const auto v = value->as_f64();
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

bool flag(const std::optional<PropValue>& value) { return value && value->as_bool().value_or(false); }

// Block alignment is a small code: 1 is centre, 2 is end, and 0 or any other number falls back to
// start.
deck_model::TextAlign text_align(std::uint8_t block_align) {
  switch (block_align) {
    case 1: return deck_model::TextAlign::Center;
    case 2: return deck_model::TextAlign::End;
    default: return deck_model::TextAlign::Start;
  }
}

// Uses the same codes as text_align, but for a node's place in its parent. The safe flag starts
// out false; item() sets it afterwards for groups.
Alignment plain_align(std::uint8_t block_align) {
  switch (block_align) {
    case 1: return {Align::Center, false};
    case 2: return {Align::FlexEnd, false};
    default: return {Align::FlexStart, false};
  }
}

}  // namespace

Builder::Builder(const Props& props_, std::span<const tsr_blocks::Block> blocks_, const look::Look& look_,
                 const FittedBoxes& fitted_, ConvertContext& context_, std::uint64_t slide_id_, float layout_scale_)
    : props(props_),
      blocks(blocks_),
      look(look_),
      fitted(fitted_),
      context(context_),
      slide_id(slide_id_),
      layout_scale(layout_scale_) {}

// Gives a block without text a single space, so that the leaf still holds a run with something to
// measure. The block is taken by value, so a caller that passes a copy keeps its own text
// unpadded.
NodeId Builder::text_leaf(deck_model::TextBlock block, flexgrid::Style style) {
  if (block.text().empty()) {
    if (block.runs.empty()) {
      block.runs.push_back({" ", deck_model::TextStyle::default_()});
    } else {
      // Runs exist but are all empty here; filling the first one keeps its authored style instead
      // of the default.
      block.runs.front().text = " ";
    }
  }
  return tree.new_leaf(std::move(style), TextLeaf{std::move(block)});
}

// Returns nullopt, with nothing added to the tree or to built, when el_style yields no style. The
// order inside matters: paint, fitted scale and effects change the style before the kind functions
// read it, and the style is moved into the record only at the end.
std::optional<NodeId> Builder::element(const Element& element, std::uint8_t default_align, bool in_row,
                                       float anchor_y) {
  const StyleContext style_context{.slide_id = slide_id,
                                   .default_block_align = default_align,
                                   .hidden = context.show_hidden ? Hidden::Show : Hidden::Leave,
                                   .scale = layout_scale};
  std::optional<ElStyle> style;
  // The cache is keyed by element address and default alignment alone. Elements must therefore
  // stay in place while it lives, and it must not be shared between builds that differ in scale or
  // in showing hidden elements. An empty result is cached too.
  if (styles != nullptr) {
    const auto key = std::pair(&element, default_align);
    auto found = styles->find(key);
    if (found == styles->end()) found = styles->emplace(key, el_style(props, element, look, style_context)).first;
    // A copy, so that the fitted scale and effects applied below do not leak into the cached style
    // and pile up on the next use.
    style = found->second;
  } else {
    style = el_style(props, element, look, style_context);
  }
  if (!style) return std::nullopt;
  const auto warn = [&](std::string text) { warnings.emplace_back(element.id, std::move(text)); };
  const auto value = [&](std::string_view key) { return ev_or_look(props, element, look, key); };

  // A theme paint named as the fill; an unknown one leaves the other fill.
  if (const auto paint = theme_paint::resolve(props, look, value("fill.shader"), value("fill.shader-speed"),
                                              element.id, context.reduce_motion)) {
    // There are two levels of result: the outer optional says whether a paint was named at all,
    // the inner one holds either the paint or an error text.
    if (*paint) {
      style->procedural = **paint;
    } else {
      warn(paint->error());
    }
  }

  // Shrinks or grows the text by the factor stored for this element: size 40 with a factor of 0.5
  // becomes 20. Spacing, background padding and radius follow so that proportions hold. This has
  // to come before the kind functions and the row gap, which both use the scaled size.
  if (const auto box = fitted.find(element.id); box != fitted.end()) {
    const float f = box->second.scale;
    auto& t = style->text;
    t.size *= f;
    t.letter_spacing *= f;
    t.typography.word_spacing *= f;
    if (t.background_shape) {
      t.background_shape->padding.x *= f;
      t.background_shape->padding.y *= f;
      t.background_shape->radius *= f;
    }
  }

  // The element's effect stack, else, while it has none, the theme's list
  // for its kind; a made-3D element of a lit 3D scene takes no theme list.
  {
    const auto owner = tsr_model::props::Owner::element(element.id);
    const effects::ValueReader own = [&](std::string_view key) { return ev(props, element.id, key); };
    // Without an image lookup in the context, or for a path it does not know, an effect gets no
    // image.
    const effects::ImageResolver image = [&](std::string_view path) -> std::optional<deck_model::AssetId> {
      if (!context.image_size) return std::nullopt;
      const auto found = context.image_size(path);
      if (!found) return std::nullopt;
      return found->asset;
    };
    std::vector<std::string> texts;
    style->effects = effects::resolve(props, owner, own, image, texts);
    // An empty result alone is not enough to bring in the theme's list: the authored stack must be
    // empty as well. An element whose own effects all resolve to nothing thus stays without
    // effects.
    if (style->effects.empty() && tsr_model::effects::stack(props, owner).empty() &&
        !make_3d::in_scene(props, element.id, element.kind, element.kind.media)) {
      const auto themed = look_value(props, element, look, "effects");
      const std::string themed_text = themed ? themed->display() : std::string();
      style->effects = effects::themed(props, themed_text, texts);
    }
    for (auto& text : texts) warn(std::move(text));
  }

  if (const auto* other = std::get_if<Blend::Other>(&style->blend.value)) {
    warn("blend mode '" + other->name + "' is not available; drawn as Normal");
  }

  Built record;
  record.element = &element;
  std::vector<NodeId> children;
  const auto& kind = element.kind;
  KindBox kind_box;
  // Rows are tested before the kind, so an element with rows is laid out as a table whatever its
  // kind says. Kinds not named below go to text_kind, which leaves kind_box at its defaults.
  if (element.rows && !element.rows->empty()) {
    kind_box = table_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::List) {
    kind_box = list_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::Code) {
    kind_box = code_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::Image) {
    kind_box = picture_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::Shape) {
    kind_box = shape_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::Chart) {
    kind_box = chart_element(*this, element, *style, record, children);
  } else if (kind.tag == ElementKind::Media) {
    kind_box = media_element(*this, element, *style, record, children);
  } else {
    text_kind(element, *style, record, children);
  }

  // The quote bar: read for every element, drawn for quotes.
  float bar_width = 6.0F;
  // A missing or non-finite width keeps the default of 6; others are held to 0 to 200, so a
  // negative width becomes 0 and hides the bar.
  if (const auto w = finite(look_value(props, element, look, "bar-width"))) {
    bar_width = std::clamp(static_cast<float>(*w), 0.0F, 200.0F);
  }
  const auto bar = look::color_or_none(look_value(props, element, look, "bar"));
  record.bar_width = bar_width;
  // An explicit "none" colour hides the bar through bar_shown, while a colour that is merely not
  // given falls back to the accent.
  record.bar_color = bar.state == look::ColorOrNone::State::Given ? bar.color : look.accent;
  record.bar_shown = kind.tag == ElementKind::Quote && bar.state != look::ColorOrNone::State::None && bar_width > 0.0F;

  const bool leaf = is_leaf_kind(kind);
  // For leaf kinds the authored size is left out of this node; their kind function receives the
  // same style and can apply it to the children.
  const bool has_width = style->width.has_value() && !leaf;
  const bool has_height = style->height.has_value() && !leaf;
  flexgrid::Style node;
  node.display = flexgrid::Display::Flex;
  node.flex_direction = flexgrid::FlexDirection::Column;
  node.flex_grow = 0.0F;
  node.flex_basis = Length::auto_();
  node.size = {has_width ? Length::px(*style->width) : Length::auto_(), Length::auto_()};
  // An authored height of text is a minimum: longer text grows the box.
  node.min_size = {Length::zero(), has_height ? Length::px(*style->height) : Length::auto_()};
  // Without an authored width the node is capped at its parent's width. An authored width lifts
  // that cap, also for leaf kinds, so such an element may be wider than its parent.
  node.max_size = {style->width ? Length::auto_() : Length::percent(1.0F), Length::auto_()};
  if (style->boxed) {
    const auto& p = style->box_padding;
    node.padding = pad(p.left, p.right, p.top, p.bottom);
  }
  // The quote bar takes its room as a left border, which pushes the text aside by the bar's width.
  node.border = pad(record.bar_shown ? bar_width : 0.0F, 0.0F, 0.0F, 0.0F);
  // The default row gap is a quarter of the text size, 10 for size 40. text_kind subtracts the
  // same amount when it sets the author's margin, so the two must change together.
  node.gap = gap(0.0F, kind_box.row_gap.value_or(0.25F * style->text.size));
  // In a row, an element without an authored width may shrink to make room for its neighbours; one
  // with a width keeps it.
  node.flex_shrink = in_row && !style->width ? 1.0F : 0.0F;
  // Full-width text needs no alignment of its own, since its lines are aligned inside it. In a row
  // align_self would move the element vertically, so block alignment is not applied there.
  const bool self_aligned = leaf || has_width || kind_box.align_self || (style->boxed && style->block_align != 0);
  if (!in_row && self_aligned) node.align_self = plain_align(style->block_align);
  apply_box_limits(node, element_lookup(props, element, look));
  // Negative spacing is allowed, down to -400, and pulls neighbours closer; a missing or
  // non-finite value counts as 0.
  const auto spacing = [&](std::string_view key) {
    const auto v = finite(look_value(props, element, look, key));
    return v ? std::clamp(static_cast<float>(*v), -400.0F, 400.0F) : 0.0F;
  };
  node.margin = pad(0.0F, 0.0F, spacing("space-before"), spacing("space-after"));

  // Auto-fit turns the authored height from a minimum into a fixed height, with min-height as an
  // optional floor. Without a height, a positive max-height is enough to mark the record; with
  // neither, the flag has no effect. This runs after apply_box_limits because it replaces heights
  // set earlier.
  if (kind.is_text() && flag(value("auto-fit"))) {
    if (style->height) {
      node.size.height = Length::px(*style->height);
      const auto min = positive(value("min-height"));
      node.min_size.height = min ? Length::px(*min) : Length::auto_();
      record.auto_fit = true;
    } else if (positive(value("max-height"))) {
      record.auto_fit = true;
    }
    // A stored fit also pins the width and stops shrinking, so that the scaled text is laid out at
    // the width kept along with its scale.
    if (const auto box = fitted.find(element.id); record.auto_fit && box != fitted.end()) {
      node.size.width = Length::px(box->second.width);
      node.flex_shrink = 0.0F;
    }
  }

  // Maps block alignment 0, 1, 2 to a horizontal anchor of -1, 0, 1. In a row it is 0; the
  // vertical anchor comes from the parent.
  record.anchor = {in_row ? 0.0F : static_cast<float>(style->block_align) - 1.0F, anchor_y};
  // Nothing may read style after this move; the node's sizes and the anchor were taken from it
  // above.
  record.style = std::move(*style);
  record.node = tree.new_node(std::move(node), std::span<const NodeId>(children));
  built.push_back(std::move(record));
  return built.back().node;
}

// Builds one text block per source block, adds quote marks and author, then emits either one
// joined leaf or a leaf per block. The leaves go to children and to record.pieces in the same
// order.
void Builder::text_kind(const Element& element, const ElStyle& style, Built& record,
                        std::vector<NodeId>& children) {
  const bool vertical = deck_model::is_vertical(style.flow.writing_mode);
  const BlockSettings settings{style.flow, text_align(style.block_align), style.line_height};
  std::vector<deck_model::TextBlock> texts;
  // The element's block range is cut at the number of blocks present, so a range that runs past
  // the end yields fewer lines instead of a bad read.
  for (auto i = element.blocks.start; i < std::min(element.blocks.end, blocks.size()); ++i) {
    texts.push_back(block_text_block(blocks[i], style.text, style.case_, look, settings));
  }
  const auto quote = Quote::read(props, look.master, element.kind, look.accent, style.text.size);

  std::optional<deck_model::TextBlock> author;
  if (element.kind.tag == ElementKind::Quote) {
    const auto written = kv(props, element, "author");
    const auto name = written ? written->display() : std::string();
    // A name of blanks alone gives no author line.
    if (const auto trimmed = text::trim(name); !trimmed.empty()) {
      bool word_start = true;
      // The prefix is joined on before the case change, so both parts are cased as one phrase.
      auto shown = apply_case(quote.author_prefix + std::string(trimmed), quote.author_case, word_start);
      auto s = style.text;
      // The author line starts from the quote's text style and is toned down where nothing is set:
      // 65% alpha, and 0.62 of the quote size, so 31 for a quote of 50.
      s.color = quote.author_color.value_or(look::with_alpha(style.text.color, 0.65F));
      s.size = quote.author_size.value_or(0.62F * quote.size);
      if (quote.author_font) s.family = *quote.author_font;
      if (quote.author_weight) s.weight = *quote.author_weight;
      if (quote.author_spacing) s.letter_spacing = *quote.author_spacing;
      if (quote.author_features) s.typography.features = *quote.author_features;
      // Comparing the optional with true makes an unset value upright, even when the quote itself
      // is italic.
      s.italic = quote.author_italic == true;
      // The highlight behind the quote's text was copied along with its style and must not carry
      // over to the author line.
      s.background.reset();
      s.background_shape.reset();
      author = plain(std::move(shown), s, text_align(style.block_align));
    }
  }

  // In centred, end-aligned or balanced text an inline closing mark would count towards the line
  // and shift its words, so it is kept apart in the record. Start-aligned and vertical text takes
  // the mark as a last run.
  const bool hanging = !vertical && (style.block_align != 0 || style.text.typography.balance);
  if (quote.marks && quote.marks->close) {
    if (hanging) {
      record.close_mark = Quote::hanging(quote, *quote.marks->close, style);
    } else if (!texts.empty()) {
      auto& last = texts.back();
      // The mark copies the style of the run it follows, so it matches that run's size and weight;
      // only the colour differs.
      auto s = last.runs.empty() ? style.text : last.runs.back().style;
      s.color = quote.marks_color;
      last.runs.push_back({*quote.marks->close, std::move(s)});
    }
  }
  if (quote.marks && !vertical) record.open_mark = Quote::hanging(quote, quote.marks->open, style);

  // The leaf gets a copy of the block and the piece keeps the original, so the space that
  // text_leaf puts in for empty text does not reach the piece.
  const auto line = [&](deck_model::TextBlock block, flexgrid::Style leaf_style, std::string id, std::size_t index) {
    const auto node = text_leaf(block, std::move(leaf_style));
    children.push_back(node);
    record.pieces.push_back({Piece::Line{std::move(block), std::move(id), node, index}});
  };
  const auto line_feed = [&](deck_model::TextBlock& into, const deck_model::TextBlock& next) {
    into.runs.push_back({"\n", style.text});
    into.runs.insert(into.runs.end(), next.runs.begin(), next.runs.end());
  };
  if (vertical || style.flow.is_fragmented()) {
    // Columns, fragments and vertical lines flow the whole text as one.
    if (texts.empty()) return;
    auto joined = std::move(texts.front());
    for (std::size_t k = 1; k < texts.size(); ++k) line_feed(joined, texts[k]);
    flexgrid::Style leaf;
    // Vertical text carries its author in the same flow, after a line feed. Authored heights
    // include the box padding while the leaf sits inside it: 300 with 20 above and below leaves
    // 260. The floor of 1 guards against padding larger than the height.
    if (vertical) {
      if (author) line_feed(joined, *author);
      const auto& p = style.box_padding;
      const float v = style.boxed ? p.top + p.bottom : 0.0F;
      if (const auto max = positive(ev_or_look(props, element, look, "max-height"))) {
        leaf.max_size.height = Length::px(std::max(*max - v, 1.0F));
      }
      if (style.height) leaf.size.height = Length::px(std::max(*style.height - v, 1.0F));
    }
    line(std::move(joined), std::move(leaf), "l0", 0);
  } else {
    // The number in the id and the piece's index are both the block's position within the element.
    for (std::size_t k = 0; k < texts.size(); ++k) line(std::move(texts[k]), {}, "l" + std::to_string(k), k);
  }
  // The author is a leaf of its own here, indexed one past the last block. With text size 40 and
  // an author gap of 16, its margin is 6, and the node's row gap of 10 makes up the rest.
  if (author && !vertical) {
    flexgrid::Style leaf;
    leaf.flex_grow = 0.0F;
    leaf.flex_shrink = 1.0F;
    // The container's row gap adds up to exactly the author gap.
    if (quote.author_gap) leaf.margin.top = Length::px(*quote.author_gap - 0.25F * style.text.size);
    line(std::move(*author), std::move(leaf), "author", texts.size());
  }
}

namespace {

std::optional<double> column_value(const Props& props, std::uint64_t id) {
  const auto v = props.get(Target::element(id), "column");
  return v ? v->as_f64() : std::nullopt;
}

// The column a flow entry brings along: its own, else its first member's.
std::optional<double> source_column(const Props& props, const tsr_model::groups::Flow& flow) {
  if (flow.kind == tsr_model::groups::Flow::Element) return column_value(props, flow.id);
  if (auto own = Item::own_column(props, flow.id)) return own;
  // Just the first member is followed, at each depth; a column on a later sibling is not looked
  // for.
  if (!flow.items.empty()) return source_column(props, flow.items.front());
  return std::nullopt;
}

std::uint64_t item_id(const Item& item) {
  if (const auto* element = std::get_if<const Element*>(&item.value)) return (*element)->id;
  return std::get<Item::Group>(item.value).id;
}

}  // namespace

std::optional<double> Item::own_column(const Props& props, std::uint64_t group) { return column_value(props, group); }

// An element's column is read from the props on the spot, a group's is the one stored when
// Item::of built it.
std::optional<double> Item::column(const Item& item, const Props& props) {
  if (const auto* element = std::get_if<const Element*>(&item.value)) return column_value(props, (*element)->id);
  return std::get<Group>(item.value).column;
}

// Keeps the order of the flows. Items point into slide.elements, so the slide must outlive them
// and its elements must not move. Element visibility is not tested here; element() drops those
// that get no style.
std::vector<Item> Item::of(std::span<const tsr_model::groups::Flow> flows, const tsr_model::deck::Slide& slide,
                           const Props& props, bool show_hidden) {
  std::vector<Item> out;
  for (const auto& flow : flows) {
    if (flow.kind == tsr_model::groups::Flow::Element) {
      const auto found = std::ranges::find(slide.elements, flow.id, &Element::id);
      // An id with no element on the slide is skipped silently.
      if (found != slide.elements.end()) out.push_back({&*found});
      continue;
    }
    const auto visibility = tsr_model::arrange::visibility(props, flow.id);
    // A removed group is dropped even when hidden ones are shown.
    if (visibility == "removed" || (visibility == "hidden" && !show_hidden)) continue;
    Group group;
    group.id = flow.id;
    group.column = own_column(props, flow.id);
    // The fallback reads the unfiltered flow, so a hidden first member still decides the group's
    // column.
    if (!group.column && !flow.items.empty()) group.column = source_column(props, flow.items.front());
    group.members = of(flow.items, slide, props, show_hidden);
    // A group without members stays only when it draws a box of its own.
    if (group.members.empty() && !container::draws_box(props, flow.id)) continue;
    out.push_back({std::move(group)});
  }
  return out;
}

// Builds one item and what is below it. Returns nullopt when the element has no style, the
// container cannot be read, or the group had members and none of them produced a node.
std::optional<NodeId> Builder::item(const Item& item, std::uint8_t default_align, bool in_row, float anchor_y) {
  if (const auto* element_item = std::get_if<const Element*>(&item.value)) {
    return element(**element_item, default_align, in_row, anchor_y);
  }
  const auto& group = std::get<Item::Group>(item.value);
  using container::Layout;
  const auto box = container::read(props, group.id, look.text);
  if (!box) return std::nullopt;
  const auto layout = box->layout;

  bool wrap = false;
  if (layout == Layout::Row) {
    if (const auto stored = props.get(Target::element(group.id), "wrap")) {
      const auto value = tsr_model::resolve::authored_value(props, *stored);
      wrap = value && value->as_bool().value_or(false);
    }
  }
  // Named areas decide the number of columns first, then grid-columns, else 2. An authored count
  // is rounded and held to 1 to 32: 2.6 gives 3 and 0.4 gives 1, while zero, negative or
  // non-finite values leave 2.
  std::optional<GridAreas> areas;
  std::size_t grid_columns = 2;
  if (layout == Layout::Grid) {
    const auto source = grid_areas_source(props, group.id);
    if (source) areas = grid_areas(*source);
    // A blank template is ignored without a warning; one that fails to parse warns and falls
    // through to grid-columns.
    if (source && !areas && !text::trim(*source).empty()) {
      warnings.emplace_back(group.id,
                            "Grid template areas must form a rectangle and each named area must be contiguous.");
    }
    if (areas) {
      grid_columns = std::clamp<std::size_t>(areas->columns, 1, 32);
    } else if (const auto authored = props.get(Target::element(group.id), "grid-columns")) {
      if (const auto n = authored->as_f64(); n && std::isfinite(*n) && *n > 0.0) {
        grid_columns = static_cast<std::size_t>(std::clamp(std::round(*n), 1.0, 32.0));
      }
    }
  }

  // The entry is pushed before the children so that a group precedes its nested groups. It is kept
  // as an index because nested pushes may reallocate the vector and leave a reference dangling.
  const std::size_t entry = containers.size();
  containers.push_back({group.id, 0, 0.0F, anchor_y});
  const bool row_no_wrap = layout == Layout::Row && !wrap;
  std::vector<NodeId> children;
  using container::Align;
  using container::Justify;
  // The children's vertical anchor, from -1 at the top to 1 at the bottom. In a row the vertical
  // direction is the cross axis, so align decides; in other layouts justify does.
  const float child_anchor = layout == Layout::Row ? (box->align == Align::End      ? 1.0F
                                                      : box->align == Align::Center ? 0.0F
                                                                                    : -1.0F)
                                                   : (box->justify == Justify::End      ? 1.0F
                                                      : box->justify == Justify::Center ? 0.0F
                                                                                        : -1.0F);
  const bool equal = box->sizing == container::Sizing::Equal && layout != Layout::Grid && !wrap;
  for (const auto& member : group.members) {
    const auto child = this->item(member, default_align, row_no_wrap, child_anchor);
    if (!child) continue;
    children.push_back(*child);
    if (equal) {
      auto style = tree.style(*child);
      const auto& main = layout == Layout::Row ? style.size.width : style.size.height;
      // Equal sizing shares space among children whose main size is auto; an authored size stays.
      // Growing from a zero basis makes shares equal: three such children in a 600 wide row
      // without gaps get 200 each. In a row the minimum width drops to zero too, or long content
      // would hold its child wider.
      if (main == Length::auto_()) {
        style.flex_grow = 1.0F;
        style.flex_shrink = 1.0F;
        style.flex_basis = Length::zero();
        if (layout == Layout::Row) style.min_size.width = Length::zero();
        tree.set_style(*child, std::move(style));
      }
    }
    if (!areas) continue;
    const auto stored = props.get(Target::element(item_id(member)), "grid-area");
    if (!stored) continue;
    const auto shown = stored->display();
    const auto found = areas->areas.find(std::string(text::trim(shown)));
    // A member naming an unknown area stays in the grid's automatic placement.
    if (found == areas->areas.end()) continue;
    // Read afresh from the tree, so that earlier changes to the child's style are kept.
    auto style = tree.style(*child);
    const auto& a = found->second;
    style.grid_column = {flexgrid::GridLine::line(a.column_start), flexgrid::GridLine::line(a.column_end)};
    style.grid_row = {flexgrid::GridLine::line(a.row_start), flexgrid::GridLine::line(a.row_end)};
    tree.set_style(*child, std::move(style));
  }
  // A group whose members all vanished vanishes too. Nested groups that failed have already taken
  // out their own entries, so this one is the last. A group with no members to begin with goes on,
  // as it draws a box.
  if (children.empty() && !group.members.empty()) {
    containers.erase(containers.begin() + static_cast<std::ptrdiff_t>(entry));
    return std::nullopt;
  }

  flexgrid::Style style;
  style.display = layout == Layout::Grid ? flexgrid::Display::Grid : flexgrid::Display::Flex;
  style.flex_direction = layout == Layout::Row ? flexgrid::FlexDirection::Row : flexgrid::FlexDirection::Column;
  style.flex_wrap = wrap ? flexgrid::FlexWrap::Wrap : flexgrid::FlexWrap::NoWrap;
  if (layout == Layout::Grid) {
    style.grid_template_columns.assign(grid_columns, flexgrid::TrackSize::of(flexgrid::TrackBreadth::fr(1.0F)));
  }
  const auto gap = Length::px(box->gap);
  // Grids and wrapping rows have lines in both directions and need both gaps; other layouts use
  // only the one along their main axis.
  if (layout == Layout::Grid || wrap) {
    style.gap = {gap, gap};
  } else if (layout == Layout::Row) {
    style.gap = {gap, Length::zero()};
  } else {
    style.gap = {Length::zero(), gap};
  }
  const auto& pad = box->padding;
  style.padding = {Length::px(pad.left), Length::px(pad.right), Length::px(pad.top), Length::px(pad.bottom)};
  const auto border = Length::px(box->border_width());
  style.border = {border, border, border, border};
  style.inset = {Length::px(box->x), Length::auto_(), Length::px(box->y), Length::auto_()};
  // An authored width is fixed, at least 8, whereas an authored height is a minimum that content
  // may exceed. Without a width the group is capped at its parent's.
  if (box->width) {
    style.size.width = Length::px(std::max(*box->width, 8.0F));
  } else {
    style.max_size.width = Length::percent(1.0F);
  }
  if (box->height) style.min_size.height = Length::px(std::max(*box->height, 8.0F));
  style.min_size.width = Length::zero();
  style.align_items = flexgrid::Alignment{box->align == Align::Start    ? flexgrid::Align::FlexStart
                                          : box->align == Align::Center ? flexgrid::Align::Center
                                          : box->align == Align::End    ? flexgrid::Align::FlexEnd
                                                                        : flexgrid::Align::Stretch,
                                          false};
  style.justify_content = flexgrid::Alignment{box->justify == Justify::Center ? flexgrid::Align::Center
                                              : box->justify == Justify::End  ? flexgrid::Align::FlexEnd
                                              : box->justify == Justify::SpaceBetween
                                                  ? flexgrid::Align::SpaceBetween
                                                  : flexgrid::Align::FlexStart,
                                              false};
  auto self = plain_align(default_align);
  // False for a fixed-width group outside a row and for row layouts; true for the remaining
  // columns and grids.
  self.safe = (box->width && !in_row) ? false : layout != Layout::Row;
  style.align_self = self;
  style.flex_shrink = !box->width && in_row ? 1.0F : 0.0F;
  style.flex_grow = 0.0F;
  apply_box_limits(style, container_lookup(props, group.id));
  const auto node = tree.new_node(std::move(style), std::span<const NodeId>(children));
  // Looked up again by index, now that the children are done adding entries of their own.
  auto& built_entry = containers[entry];
  built_entry.node = node;
  // End alignment gives 1 even inside a row; centre alignment or a place in a row gives 0, the
  // rest -1.
  built_entry.anchor_x = default_align == 2 ? 1.0F : (default_align == 1 || in_row ? 0.0F : -1.0F);
  return node;
}

}  // namespace tsr_deck::layout
