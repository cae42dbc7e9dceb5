// Shape elements: the leaf the arrangement sizes, and the shape's pieces
// drawn into it.
#include <algorithm>
#include <string>

#include "tsr_deck/content_layers.hpp"
#include "tsr_deck/element_kinds.hpp"

namespace tsr_deck::layout {

KindBox shape_element(Builder& builder, const Element& element, ElStyle& style, Built& record,
                      std::vector<flexgrid::NodeId>& children) {
  // The shader fill paints the shape, not the element's box.
  auto procedural = std::move(style.procedural);
  // A moved-from value need not be empty, so it is cleared explicitly to keep the fill off the
  // element's box.
  style.procedural.reset();
  auto spec = shape_paths::spec(builder.props, element, builder.look, style.text,
                                std::move(procedural), builder.layout_scale);
  const auto [nw, nh] = shape_paths::natural_size(spec.kind);
  // A size from the style is used as it stands; just the natural size is scaled. With a natural
  // size of 400 by 250 and a scale of 0.5, the leaf is 200 by 125.
  const float w = style.width.value_or(nw * builder.layout_scale);
  const float h = style.height.value_or(nh * builder.layout_scale);

  flexgrid::Style leaf;
  leaf.size = {flexgrid::Length::px(w), flexgrid::Length::px(h)};
  // With growing and shrinking both at 0, the leaf keeps the size set above when space is spare or
  // short.
  leaf.flex_grow = 0.0F;
  leaf.flex_shrink = 0.0F;
  using flexgrid::Align;
  // 1 centres the leaf, 2 puts it at the end, and other values put it at the start.
  leaf.align_self = style.block_align == 1   ? flexgrid::Alignment{Align::Center, false}
                    : style.block_align == 2 ? flexgrid::Alignment{Align::FlexEnd, false}
                                             : flexgrid::Alignment{Align::FlexStart, false};
  const auto node = builder.tree.new_leaf(std::move(leaf));
  children.push_back(node);
  // The node id is stored with the spec, which ties the shape to the leaf it is drawn into. The
  // spec is moved here, so its kind has to be read before this point.
  record.pieces.push_back({Piece::Shape{std::move(spec), node}});
  return {};
}

void shape_layers(Acc& acc, const Piece::Shape& shape, const NodeRect& rect,
                  const ConvertContext& context, std::uint64_t element,
                  std::vector<LayoutWarning>& warnings,
                  const std::optional<deck_model::Extrusion>& extrusion) {
  const auto& spec = *shape.spec;
  // acc may already hold layers of other pieces, so the start is noted for the extrusion step to
  // look at this shape's layers alone.
  const std::size_t start = acc.layers.size();
  std::optional<ImageInfo> picture;
  if (const auto path = spec.image_path()) {
    // Without a lookup function the picture stays empty and the warning below is given. A picture
    // with a zero side is treated the same way and dropped, so drawing goes on without it.
    if (context.image_size) picture = context.image_size(*path);
    if (!picture || picture->width == 0 || picture->height == 0) {
      warnings.emplace_back(element, "fill image '" + *path + "' is not in the asset table");
      picture.reset();
    }
  }
  const auto [x, y, w, h] = rect;
  for (auto& drawn :
       spec.layers(context.fonts, std::max(w, 1.0F), std::max(h, 1.0F), acc.prefix, picture)) {
    const auto [dx, dy, dw, dh] = drawn.rect;
    // The pieces are placed relative to the shape's own corner, so x and y are added here.
    acc.push(std::move(drawn.name), std::move(drawn.kind), {x + dx, y + dy, dw, dh},
             drawn.part.has_value(), drawn.part.value_or(0));
    // The rotation goes to the layer that was just pushed, so this has to come right after the
    // push.
    if (drawn.rotation != 0.0F) acc.layers.back().transform.rotation = drawn.rotation;
  }
  if (!extrusion) return;
  // Only outlines and text have a solid; a picture fill stays flat.
  const bool solid =
      std::all_of(acc.layers.begin() + static_cast<std::ptrdiff_t>(start), acc.layers.end(),
                  [](const deck_model::Layer& layer) {
                    return std::holds_alternative<deck_model::LayerKind::Text>(layer.kind.value) ||
                           std::holds_alternative<deck_model::LayerKind::Shape>(layer.kind.value);
                  });
  // One layer of another kind is enough to keep the whole shape flat, since its parts are extruded
  // together.
  if (solid) acc.extrude_parts(start, rect, *extrusion, "extruded-shape");
}

}  // namespace tsr_deck::layout
