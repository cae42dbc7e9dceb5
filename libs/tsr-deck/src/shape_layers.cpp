// The drawn pieces of a shape: the shape itself (one shape layer, or a
// group of fill, procedural paint and border), its outline and its label.
#include <algorithm>
#include <string>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/shape_spec.hpp"

namespace tsr_deck::shape_paths {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Transform2d;

constexpr deck_model::Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};

struct LabelBox {
  float x, y, width, height;
};

// Where a kind's label sits, as fractions of its box: inside the part of
// the outline that is wide enough for text.
LabelBox label_box(std::string_view kind) {
  if (kind == "star") return {0.28F, 0.30F, 0.44F, 0.42F};
  if (kind == "bubble") return {0.08F, 0.06F, 0.84F, 0.66F};
  if (kind == "circle" || kind == "heart" || kind == "polygon") return {0.16F, 0.16F, 0.68F, 0.62F};
  if (kind == "cloud") return {0.14F, 0.38F, 0.72F, 0.56F};
  if (kind == "chevron") return {0.30F, 0.05F, 0.44F, 0.90F};
  if (kind == "triangle") return {0.25F, 0.45F, 0.50F, 0.50F};
  if (kind == "arrow-left") return {0.36F, 0.30F, 0.60F, 0.40F};
  if (kind == "arrow-right") return {0.04F, 0.30F, 0.60F, 0.40F};
  return {0.06F, 0.06F, 0.88F, 0.88F};
}

Layer shape_layer(std::string name, deck_model::Shape shape, const Transform2d& transform,
                  deck_model::LayerId id) {
  // The shape goes in place: building the kind first and moving it makes
  // g++ 12 warn about the variant's storage.
  auto layer = Layer::new_(std::move(name), LayerKind::adjustment(), transform).with_id(id);
  layer.kind.value.emplace<LayerKind::Shape>().shape = std::move(shape);
  return layer;
}

}  // namespace

std::vector<Drawn> Spec::layers(deck_text::Fonts& fonts, float w, float h, std::string_view key,
                                std::optional<ImageInfo> picture) const {
  const auto id_of = [&](std::string_view name) {
    std::string text(key);
    text += ":shape:";
    text += name;
    return deck_model::LayerId::from_u128(deck_model::hash::stable_id(text));
  };
  // The border lies inside the box: the path runs half a border width in.
  float inset = border ? border->width / 2.0F : 0.0F;
  inset = std::max(std::min(inset, std::min(w, h) / 2.0F - 0.5F), 0.0F);
  const float iw = std::max(w - 2.0F * inset, 1.0F), ih = std::max(h - 2.0F * inset, 1.0F);
  const auto styled = styled_geometry(geometry(iw, ih), path_style.resolve(w, h));
  const bool picture_fill = image && picture && picture->width > 0 && picture->height > 0;

  std::vector<Drawn> out;
  if (!fill_gradient && !picture_fill && !shader && !border_gradient) {
    out.push_back(
        {0, "shape", LayerKind::shape({styled, fill, border}), {inset, inset, iw, ih}, 0.0F});
  } else {
    const auto inner = Transform2d::rect(inset, inset, iw, ih);
    std::vector<Layer> children;
    if (picture_fill) {
      auto layer =
          Layer::new_("image-fill",
                      image->clipped(*picture, styled, tint, id_of("image-fill"), iw, ih), inner)
              .with_id(id_of("image-fill"));
      layer.opacity = opacity;
      children.push_back(std::move(layer));
    } else if (fill_gradient) {
      children.push_back(
          Layer::new_("fill", LayerKind::gradient(*fill_gradient), inner).with_id(id_of("fill")));
      auto clip = shape_layer("clip", {styled, kWhite, std::nullopt}, inner, id_of("clip"));
      clip.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
      children.push_back(std::move(clip));
    } else if (fill) {
      children.push_back(shape_layer("fill", {styled, fill, std::nullopt}, inner, id_of("fill")));
    }
    if (shader) {
      auto kind =
          decoration::stencil(LayerKind::procedural(*shader), {styled, kWhite, std::nullopt},
                              Transform2d::rect(0, 0, iw, ih), id_of("shader"), iw, ih);
      auto layer = Layer::new_("shader-fill", std::move(kind), inner).with_id(id_of("shader"));
      layer.opacity = opacity;
      children.push_back(std::move(layer));
    }
    if (border && !border_gradient) {
      children.push_back(
          shape_layer("outline", {styled, std::nullopt, border}, inner, id_of("outline")));
    } else if (border) {
      auto kind =
          decoration::stencil(LayerKind::gradient(*border_gradient),
                              {styled, std::nullopt, deck_model::Stroke{border->width, kWhite}},
                              inner, id_of("border"), w, h);
      children.push_back(Layer::new_("border", std::move(kind), Transform2d::rect(0, 0, w, h))
                             .with_id(id_of("border")));
    }
    out.push_back({0, "shape", LayerKind::group(std::move(children)), {0, 0, w, h}, 0.0F});
  }

  if (outline) {
    const float o = outline->outset();
    const float gw = w + 2.0F * o, gh = h + 2.0F * o;
    if (std::min(gw, gh) > 0.0F) {
      deck_model::ShapeGeometry grown;
      if (kind == "rounded-rectangle" && !path) {
        grown = decoration::rect_geometry(corner_radii, options.corner_radius, o);
      } else if (kind == "rectangle" && !path) {
        grown = decoration::rect_geometry(corner_radii, 0.0F, o);
      } else {
        grown = geometry(gw, gh);
      }
      grown = styled_geometry(std::move(grown), outline->style.resolve(gw, gh));
      out.push_back({0,
                     "outer-outline",
                     LayerKind::shape({std::move(grown), std::nullopt,
                                       deck_model::Stroke{outline->width, outline->color}}),
                     {-o, -o, gw, gh},
                     0.0F});
    }
  }

  if (label) {
    const auto box = label_box(kind);
    const float bw = std::max(w * box.width, 1.0F);
    const float measured = fonts.measure(*label, bw)[1];
    const float top = h * box.y + (std::max(h * box.height, 1.0F) - measured) / 2.0F;
    out.push_back(
        {0, "text", LayerKind::text(*label), {w * box.x, top, bw, std::max(measured, 1.0F)}, 0.0F});
  }
  return out;
}

}  // namespace tsr_deck::shape_paths
