// Shape geometry texts and stroke styles: per-corner radii, dash patterns
// and the authored path style whose lengths stay in CSS units until the box
// being stroked is known.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "deck_model/shape.hpp"
#include "tsr_deck/css.hpp"

namespace tsr_deck::shape_paths {

// One to four radii in the CSS order (top-left, top-right, bottom-right,
// bottom-left); "px" and "pt" allowed, negatives refused.
std::optional<std::array<float, 4>> corner_radii(std::string_view text);

// "none" is the empty pattern; otherwise 1 to 32 lengths separated by commas
// or white space, none negative.
std::optional<std::vector<css::Length>> parse_dash_pattern(std::string_view text);

struct AuthoredPathStyle {
  std::optional<css::Length> dash_offset;
  deck_model::PathStyle style;
  // When present it replaces the dashes of `style`.
  std::optional<std::vector<css::Length>> dash_pattern;

  // Lengths resolved against the box diagonal over √2.
  deck_model::PathStyle resolve(float w, float h) const;
};

using TextReader = std::function<std::optional<std::string>(std::string_view key)>;
using NumberReader = std::function<std::optional<double>(std::string_view key)>;

// Fill rule, caps, joins, progress, dashes (or the border style's dots and
// dashes) and dash offset, read from the property keys of the same names.
AuthoredPathStyle path_style(const TextReader& text, const NumberReader& number, float stroke_width,
                             bool stroke_enabled);

// The geometry wrapped in a styled geometry unless the style is the default.
deck_model::ShapeGeometry styled_geometry(deck_model::ShapeGeometry geometry,
                                          const deck_model::PathStyle& style);

}  // namespace tsr_deck::shape_paths
