// Shape geometry texts and stroke styles: per-corner radii, dash patterns
// and the authored path style whose lengths stay in CSS units until the box
// being stroked is known.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "tsr_deck/css.hpp"

namespace tsr_deck::shape_paths {

// Numeric shape options; lengths in pixels, sizes in percent.
struct Options {
  std::uint64_t corners = 0;  // polygon corners and star points; 0: the kind's default
  float corner_radius = 32.0F;
  float head_size = 45.0F;    // arrow head length along the arrow
  float stem_length = 40.0F;  // arrow stem thickness across the arrow
  float inner_radius = 50.0F;  // ring hole size
  friend bool operator==(const Options&, const Options&) = default;
};

using Point = deck_model::Vec2;

// The geometry of a named shape kind in a w × h box (origin top left).
deck_model::ShapeGeometry geometry(std::string_view kind, float w, float h, const Options& options);
// The closed path of every kind that is not a rectangle, rounded rectangle,
// line or circle; unknown kinds draw the rectangle.
std::vector<deck_model::PathEl> path(std::string_view kind, float w, float h, const Options& options);
// Unit points scaled by (w, h) into a closed polygon.
std::vector<deck_model::PathEl> polygon(std::span<const Point> points, float w, float h);
// n points (2n with an inner ratio) round a circle from the top, stretched
// to touch all four sides of the unit box.
std::vector<Point> radial(std::size_t n, std::optional<float> inner_ratio);
// Appends a closed four-cubic ellipse.
void ellipse(bool clockwise, std::vector<deck_model::PathEl>& path, float cx, float cy, float rx, float ry);
// The seven unit points of a right-pointing arrow.
std::array<Point, 7> arrow(float head, float stem);
// A new shape's size from the catalog's shapes list; 400 × 250 otherwise.
std::pair<float, float> natural_size(std::string_view kind);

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
  friend bool operator==(const AuthoredPathStyle&, const AuthoredPathStyle&) = default;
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

// One drawn layer of a chart or an authored shape, before the slide layout
// turns it into a layer: its build part (none: shown from the start), its
// name inside the element, what it draws, its box and its rotation.
struct Drawn {
  std::optional<std::uint32_t> part;
  std::string name;
  deck_model::LayerKind kind;
  std::array<float, 4> rect{};  // x, y, width, height
  float rotation = 0.0F;        // radians
};

// Dark ink on light backgrounds (luminance above 0.55), white otherwise.
deck_model::Color ink_on(deck_model::Color background);

}  // namespace tsr_deck::shape_paths
