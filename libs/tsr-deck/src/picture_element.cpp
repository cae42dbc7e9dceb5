/*
 * Lays out one picture as a fixed-size leaf of the flex tree and records the piece that belongs to
 * that leaf. The size comes from the image's aspect, then its crop, then any width or height in
 * the style. A picture whose image is not found still gets a box and a label, so the layout around
 * it holds. The builder's tree and warnings, the children list and the record are changed in
 * place.
 */
#include <algorithm>
#include <string>

#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/runs.hpp"
#include "tsr_model/framing.hpp"

namespace tsr_deck::layout {
namespace {

using flexgrid::Align;
using flexgrid::Length;
using flexgrid::NodeId;

constexpr float kDefaultAspect = 16.0F / 9.0F;

// The aspect of the part of the picture its crop leaves visible.
float cropped_aspect(const Props& props, const Element& element, float aspect) {
  const auto [left, top, right, bottom] = tsr_model::framing::crop_of(props, element.id);
  // The crop values are fractions of the picture: cutting 0.25 off both left and right turns an
  // aspect of 2 into 1. The floor of 0.01 keeps the result positive and finite when the crops
  // meet.
  return aspect * std::max(1.0F - left - right, 0.01F) / std::max(1.0F - top - bottom, 0.01F);
}

flexgrid::Alignment self_align(std::uint8_t block_align) {
  switch (block_align) {
    case 1:
      return {Align::Center, false};
    case 2:
      return {Align::FlexEnd, false};
    default:
      return {Align::FlexStart, false};
  }
}

}  // namespace

// With aspect 2 and scale 1 the default is 840 by 420; a width of 600 alone gives 600 by 300, and
// so does a height of 300 alone. When both are set, the aspect is ignored.
std::array<float, 2> framed_size(float aspect, std::optional<float> width,
                                 std::optional<float> height, float layout_scale) {
  const float nh = 420.0F * layout_scale;
  const float nw = aspect * nh;
  const float ratio = nw / std::max(nh, 0.001F);
  if (width) return {*width, height ? *height : *width / std::max(ratio, 0.001F)};
  if (height) return {ratio * *height, *height};
  return {nw, nh};
}

KindBox picture_element(Builder& builder, const Element& element, const ElStyle& style,
                        Built& record, std::vector<NodeId>& children) {
  const std::string path = element.path.value_or(std::string());
  std::optional<ImageInfo> image;
  if (builder.context.image_size) image = builder.context.image_size(path);
  float aspect = kDefaultAspect;
  // A zero height would divide by zero, so such an image keeps the default aspect.
  if (image && image->height != 0) {
    aspect = static_cast<float>(image->width) / static_cast<float>(image->height);
  }
  if (!image && !path.empty()) {
    builder.warnings.emplace_back(element.id,
                                  "image '" + path + "' is not in the asset table: placeholder");
  }
  aspect = cropped_aspect(builder.props, element, aspect);
  const auto [w, h] = framed_size(aspect, style.width, style.height, builder.layout_scale);

  flexgrid::Style leaf;
  leaf.size = {Length::px(w), Length::px(h)};
  leaf.flex_grow = 0.0F;
  leaf.flex_shrink = 0.0F;
  leaf.align_self = self_align(style.block_align);
  // Taken from the final box rather than the image, so a style that sets both sides keeps its own
  // proportions.
  leaf.aspect_ratio = w / std::max(h, 0.001F);
  // Never wider than its column; the aspect ratio shrinks the height along.
  if (!style.width) leaf.max_size.width = Length::percent(1.0F);
  const auto node = builder.tree.new_leaf(std::move(leaf));
  children.push_back(node);

  auto s = style.text;
  s.size = 28.0F * builder.layout_scale;
  auto label = plain(path.empty() ? std::string("Image") : path, s, deck_model::TextAlign::Center);
  // The node links the piece to its layout box. `image` is moved from here, so it can't be read
  // afterwards.
  record.pieces.push_back({Piece::Picture{std::move(label), node, std::move(image)}});
  return {};
}

}  // namespace tsr_deck::layout
