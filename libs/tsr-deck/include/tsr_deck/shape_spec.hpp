// A shape element's appearance read once from its properties: kind, fill
// (colour, gradient, picture or procedural paint), border and its stroke
// settings, outline, label, shape options, per-corner radii, authored path
// and morph. Every value has a default, so a shape without properties still
// draws an accent-coloured rectangle. Once the element's box is known the
// specification gives the shape's geometry and its drawn pieces. Pure.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/source.hpp"
#include "deck_model/text.hpp"
#include "tsr_deck/borders.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/shape_paths.hpp"

namespace deck_text {
class Fonts;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Element;
}
namespace tsr_deck::look {
struct Look;
}

namespace tsr_deck::shape_paths {

struct Spec {
  AuthoredPathStyle path_style;  // stroke settings of the border
  std::optional<decoration::Outline> outline;
  std::string kind = "rectangle";
  std::optional<deck_model::Gradient> fill_gradient;  // stops already carry the opacity
  std::optional<decoration::ImageFill> image;
  std::optional<deck_model::Procedural> shader;  // drawn at `opacity`
  std::optional<std::string> path;               // replaces the kind's geometry
  std::optional<std::string> morph_path;
  std::optional<deck_model::Gradient> border_gradient;  // stops already carry the opacity
  std::optional<deck_model::TextBlock> label;
  std::optional<deck_model::Stroke> border;  // colour carries the opacity
  Options options;
  std::optional<deck_model::Color> fill;  // carries the opacity
  std::optional<deck_model::Color> tint;  // "fill.color", under the picture
  std::optional<std::array<float, 4>> corner_radii;
  float opacity = 1.0F;
  float morph_progress = 0.0F;

  // The picture's path when the shape is filled with one.
  std::optional<std::string> image_path() const;
  // The kind's geometry at w × h, replaced by authored path data, by
  // per-corner radii on rectangles, and moved towards the morph path.
  deck_model::ShapeGeometry geometry(float w, float h) const;
  // The drawn pieces in a w × h box: "shape", then "outer-outline" and
  // "text" when there are an outline and a label. `key` is the element's
  // layer key; `image` the picture of the image fill, when loaded.
  std::vector<Drawn> layers(deck_text::Fonts& fonts, float w, float h, std::string_view key,
                            std::optional<ImageInfo> image) const;
  friend bool operator==(const Spec&, const Spec&) = default;
};

// Reads the element's properties: its own value, else the look's default
// for the element, else the effective value of a "shape" element. `base` is
// the label's text style before its size and colour are set.
Spec spec(const tsr_model::props::Props& props, const tsr_model::deck::Element& element,
          const look::Look& look, const deck_model::TextStyle& base,
          std::optional<deck_model::Procedural> shader, float text_scale);

}  // namespace tsr_deck::shape_paths
