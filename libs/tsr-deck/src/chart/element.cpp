#include <algorithm>
#include <string>

#include "tsr_deck/element_kinds.hpp"

namespace tsr_deck::layout {
namespace {

flexgrid::Alignment self_align(std::uint8_t block_align) {
  switch (block_align) {
    case 1: return {flexgrid::Align::Center, false};
    case 2: return {flexgrid::Align::FlexEnd, false};
    default: return {flexgrid::Align::FlexStart, false};
  }
}

}  // namespace

KindBox chart_element(Builder& builder, const Element& element, const ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children) {
  // The same scope and slide the element's part count reads its build with.
  const chart::BuildContext context{tsr_model::anim::Scope::new_(builder.look.master, element.kind),
                                    builder.slide_id};
  auto read = chart::spec(builder.props, element, builder.look, style.text, style.stagger, context,
                          builder.layout_scale);
  for (auto& warning : read.warnings) builder.warnings.emplace_back(element.id, std::move(warning));

  const float nw = 900.0F * builder.layout_scale;
  const float nh = 520.0F * builder.layout_scale;
  float w = nw, h = nh;
  if (style.width && style.height) {
    w = *style.width;
    h = *style.height;
  } else if (style.width) {
    w = *style.width;
    h = w / std::max(nw / std::max(nh, 0.001F), 0.001F);
  } else if (style.height) {
    h = *style.height;
    w = h * nw / std::max(nh, 0.001F);
  }
  flexgrid::Style leaf;
  leaf.size = {flexgrid::Length::px(w), flexgrid::Length::px(h)};
  leaf.flex_grow = 0.0F;
  leaf.flex_shrink = 0.0F;
  leaf.align_self = self_align(style.block_align);
  const auto node = builder.tree.new_leaf(std::move(leaf));
  children.push_back(node);
  record.pieces.push_back({Piece::Chart{std::move(read.spec), node}});
  return {};
}

void chart_layers(Acc& acc, const Piece::Chart& chart, const NodeRect& box, deck_text::Fonts& fonts,
                  const std::optional<deck_model::Extrusion>& extrusion) {
  const std::size_t start = acc.layers.size();
  for (auto& drawn : chart.spec->layers(fonts, box[2], box[3])) {
    const NodeRect rect{box[0] + drawn.rect[0], box[1] + drawn.rect[1], std::max(drawn.rect[2], 1.0F),
                        std::max(drawn.rect[3], 1.0F)};
    acc.push(std::move(drawn.name), std::move(drawn.kind), rect, drawn.part.has_value(), drawn.part.value_or(0));
    if (drawn.rotation != 0.0F) acc.layers.back().transform.rotation = drawn.rotation;
  }
  if (extrusion) acc.extrude_parts(start, box, *extrusion, "extruded-chart");
}

}  // namespace tsr_deck::layout
