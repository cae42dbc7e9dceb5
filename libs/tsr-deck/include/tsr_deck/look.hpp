// Colour and padding values written as text. Every colour an author, a theme
// or the property catalog writes reaches the converter through parse_color,
// every padding through parse_padding. Colours stay sRGB-encoded with
// straight alpha exactly as written; nothing here converts to linear light.
// The small colour operations the looks, layouts and code blocks share live
// here too. All are pure; the only outside data read is the catalog's list
// of named colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "deck_model/color.hpp"
#include "tsr_model/props/value.hpp"

namespace tsr_deck::look {

using deck_model::Color;

// In slide pixels, in the CSS order.
struct Padding {
  float top = 0.0F, right = 0.0F, bottom = 0.0F, left = 0.0F;
  friend bool operator==(const Padding&, const Padding&) = default;
};

// "#rgb", "#rrggbb", "#rrggbbaa", "transparent" (any case) or a colour name
// (exact case: the built-in names, then the catalog's), white space around
// allowed. No functional notation, no four-digit form.
std::optional<Color> parse_color(std::string_view text);
// The colours of a list split at `delimiter`; pieces that do not parse are
// dropped.
std::vector<Color> parse_colors(std::string_view text, std::string_view delimiter);

// One, two or four numbers separated by white space: (v, v, v, v),
// (a, b, a, b) or the four in order. Units, three values or more than four
// give none.
std::optional<Padding> parse_padding(std::string_view text);

// Alpha multiplied by the factor; red, green and blue unchanged.
Color with_alpha(Color color, float factor);
// a + (b - a) t on all four components; t is not clamped.
Color mix(Color a, Color b, float t);
// Rec. 709 weights on the stored (sRGB-encoded) components; alpha ignored.
float luminance(Color color);

// An optional colour property that may say "none".
struct ColorOrNone {
  enum class State : std::uint8_t { NotGiven, None, Given };
  State state = State::NotGiven;
  Color color{};  // meaningful only when Given

  static ColorOrNone not_given() { return {}; }
  static ColorOrNone none() { return {State::None, {}}; }
  static ColorOrNone given(Color c) { return {State::Given, c}; }
  friend bool operator==(const ColorOrNone&, const ColorOrNone&) = default;
};

// Not given without a value; none for the display text "none" (trimmed,
// exact case); the colour when the text parses; not given otherwise, so an
// unreadable colour behaves like an unset one.
ColorOrNone color_or_none(const std::optional<tsr_model::props::PropValue>& value);

}  // namespace tsr_deck::look
