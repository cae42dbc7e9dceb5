// Borders and outlines of an element's box: reading them from a value
// source, and turning each into one layer. A border runs along the inside of
// the box; an outline runs around its outside at a chosen distance. The
// readers take the source as a callback so the slide layout, containers,
// shapes and the inspector share them. All pure.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_deck::decoration {

// Strokes are never wider than this.
inline constexpr float max_stroke_width = 200.0F;
inline constexpr float max_outline_offset = 500.0F;

using Radii = std::array<float, 4>;

struct Border {
  shape_paths::AuthoredPathStyle style;  // dash lengths still unresolved
  std::optional<deck_model::Gradient> gradient;  // paints the stroke instead of the colour
  deck_model::Color color;
  float width = 0.0F;  // above 0, at most 200

  // The border layer over the box: a stroke inset by half its drawn width,
  // which is at most half the box's smaller side; with a gradient, a
  // stencil of the gradient through that stroke.
  deck_model::Layer rect(const deck_model::Transform2d& box, std::optional<Radii> radii, std::string name,
                         deck_model::LayerId id, float corner_radius) const;
};

struct Outline {
  shape_paths::AuthoredPathStyle style;  // only the dash preset and its cap
  deck_model::Color color;
  float width = 0.0F;   // above 0, at most 200
  float offset = 0.0F;  // edge to the middle of the band, outward; -500 to 500

  // How far the stroke's centre lies outside the box.
  float outset() const { return offset + width / 2.0F; }
  // The "outline" layer around the box, centred on it; none when the grown
  // box is empty.
  std::optional<deck_model::Layer> rect(const deck_model::Transform2d& box, std::optional<Radii> radii,
                                        deck_model::LayerId id, float corner_radius) const;
  friend bool operator==(const Outline&, const Outline&) = default;
};

std::optional<Border> border(const ValueSource& source, deck_model::Color default_color, float default_width);
std::optional<Outline> outline(const ValueSource& source, deck_model::Color default_color);

// A rectangle whose corners are grown (or shrunk, for a negative grow) by
// `grow`, never below 0: per-corner radii when given, else one radius.
deck_model::ShapeGeometry rect_geometry(std::optional<Radii> radii, float corner_radius, float grow);

}  // namespace tsr_deck::decoration

namespace tsr_deck {

// "border" or "outline" is switched on for the element; every other kind is
// off. Defaults: opaque black, width 2.
bool stroke_enabled(std::string_view kind, const decoration::ValueSource& source);

}  // namespace tsr_deck
