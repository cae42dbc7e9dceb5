#include "tsr_deck/decorations.hpp"

#include <algorithm>
#include <cmath>

#include "deck_text/fonts.hpp"
#include "text.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/shape_paths.hpp"

namespace tsr_deck::layout {

using deck_model::LayerKind;

std::optional<std::array<float, 4>> element_radii(const decoration::ValueSource& value) {
  const auto enabled = value("corner-radii.enabled");
  if (enabled && enabled->as_bool() == false) return std::nullopt;
  const auto radii = value("corner-radii");
  if (!radii) return std::nullopt;
  return shape_paths::corner_radii(radii->display());
}

void decorate(Acc& acc, const Built& built, const NodeRect& rect, const Props& props, const look::Look& look,
              ConvertContext& context, std::vector<LayoutWarning>& warnings) {
  const auto& element = *built.element;
  const auto& style = built.style;
  const auto value = element_lookup(props, element, look);
  const bool in_part = style.stagger == "none";
  const auto [x, y, w, h] = rect;
  const NodeRect frame{x, y, std::max(w, 1.0F), std::max(h, 1.0F)};
  const auto box = rect_layer(frame);
  const auto radii = element_radii(value);
  const auto push = [&](std::string name, LayerKind kind, const NodeRect& at) {
    acc.push(std::move(name), std::move(kind), at, in_part, 0);
  };

  if (style.backdrop_blur > 0.0F) {
    push("backdrop", LayerKind::solid(deck_model::Color::rgba(0, 0, 0, 0)), rect);
    auto& layer = acc.layers.back();
    layer.blend = deck_model::BlendMode::Normal;
    layer.effects.clear();
    layer.backdrop_blur = deck_model::BackdropBlur{style.backdrop_blur, std::nullopt, style.radius, radii};
  }

  const auto solid_bg = [&](deck_model::Color color) {
    push("bg", LayerKind::shape({decoration::rect_geometry(radii, style.radius, 0.0F), color, std::nullopt}), rect);
  };
  std::visit(
      [&](const auto& fill) {
        using F = std::decay_t<decltype(fill)>;
        if constexpr (std::is_same_v<F, Fill::Solid>) {
          solid_bg(fill.color);
        } else if constexpr (std::is_same_v<F, Fill::Linear>) {
          push("bg",
               decoration::rect_paint(two_stop_gradient(fill.from, fill.to, fill.angle, style.radius), box, radii,
                                      acc.id("bg")),
               rect);
        } else if constexpr (std::is_same_v<F, Fill::Gradient>) {
          auto gradient = fill.gradient;
          gradient.corner_radius = style.radius;
          push("bg", decoration::rect_paint(std::move(gradient), box, radii, acc.id("bg")), rect);
        } else if constexpr (std::is_same_v<F, Fill::Image>) {
          const auto image = context.image_size ? context.image_size(fill.image.path) : std::nullopt;
          if (image && image->width > 0 && image->height > 0) {
            push("bg",
                 fill.image.clipped(*image, decoration::rect_geometry(radii, style.radius, 0.0F), fill.tint,
                                    acc.id("bg"), frame[2], frame[3]),
                 rect);
          } else {
            warnings.emplace_back(element.id, "fill image '" + fill.image.path + "' is not in the asset table");
            if (fill.tint) solid_bg(*fill.tint);
          }
        }
      },
      style.fill.value);

  if (style.border) {
    auto layer = style.border->rect(box, radii, "frame", acc.id("frame"), style.radius);
    push("frame", std::move(layer.kind), rect);
    acc.layers.back().transform = layer.transform;
  }

  if (element.kind.tag != ElementKind::Shape) {
    if (const auto outline = decoration::outline(value, deck_model::Color::rgba(0, 0, 0, 1))) {
      if (auto layer = outline->rect(box, radii, acc.id("outer-outline"), style.radius)) {
        push("outer-outline", std::move(layer->kind), rect);
        acc.layers.back().transform = layer->transform;
      }
    }
  }

  if (built.code_label) {
    const auto size = context.fonts.measure(*built.code_label, std::nullopt);
    push("label", LayerKind::text(*built.code_label), {x + w - size[0] - 18.0F, y + 10.0F, size[0] + 2.0F, size[1]});
  }

  if (built.bar_shown) {
    push("bar", LayerKind::shape({deck_model::ShapeGeometry::rect(), built.bar_color, std::nullopt}),
         {x, y, built.bar_width, h});
  }
}

}  // namespace tsr_deck::layout
