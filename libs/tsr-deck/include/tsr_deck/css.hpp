// Style texts: the CSS-like declarations an element or group carries in its
// `style` property, their low-level readers (lengths, angles, flat
// transforms, background images) and `option`, the one place where a
// declaration becomes a property value. Everything is pure; an unusable
// value is simply no answer.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_model/props/value.hpp"

namespace tsr_deck::css {

using tsr_model::props::PropValue;

struct Declaration {
  std::string name;        // trimmed, ASCII-lowercased
  std::string_view value;  // trimmed, trailing "!important" removed
  friend bool operator==(const Declaration&, const Declaration&) = default;
};

// The declarations in text order: pieces split at ";" that hold a ":".
// Values point into `style`.
std::vector<Declaration> declarations(std::string_view style);
// The value of the last declaration called `name` (pass it lowercased).
std::optional<std::string_view> declaration(std::string_view style, std::string_view name);
// Declaration names that nothing renders, in text order, repeats kept;
// empty names are never reported.
std::vector<std::string> unsupported(std::string_view style);
// True when `name` (lowercased) is one the style reader knows.
bool is_supported(std::string_view name);
// The style with every declaration of `name` removed and, with a value,
// "name: value" appended; kept pieces stay byte for byte.
std::string set_declaration(std::string_view style, std::string_view name,
                            std::optional<std::string_view> value);

// Theme expressions inside declaration values: each value goes through the
// resolver and a value that resolves to nothing drops its declaration. A
// style without "var(" or "calc(" comes back as it is.
using Resolver = std::function<std::optional<PropValue>(std::string_view)>;
std::string expand_values(std::string_view style, const Resolver& resolve);

// Every leading and trailing ' and " removed.
std::string_view text(std::string_view value);

// A length in pixels (points count as pixels) or in percent of a basis.
struct Length {
  enum class Unit { Px, Percent };
  Unit unit = Unit::Px;
  double value = 0.0;

  static Length px(double v) { return {Unit::Px, v}; }
  static Length percent(double v) { return {Unit::Percent, v}; }
  // "12", "12px", "12pt" or "12%", trimmed; finite numbers only.
  static std::optional<Length> parse(std::string_view text);
  double resolve(double basis) const { return unit == Unit::Px ? value : value / 100.0 * basis; }
  friend bool operator==(const Length&, const Length&) = default;
};
// Each length resolved against one basis, narrowed to f32.
std::vector<float> resolve_lengths(std::span<const Length> lengths, double basis);

// "0.25turn", "100grad", "3.14rad", "90deg" or a bare number of degrees;
// finite results only.
std::optional<double> angle_degrees(std::string_view text);

// The flat-3D part of a transform text: rotateX, rotateY, translateZ and
// perspective functions separated by white space.
struct FlatTransform {
  double rotate_x = 0.0, rotate_y = 0.0, translate_z = 0.0, perspective = 0.0;
  friend bool operator==(const FlatTransform&, const FlatTransform&) = default;
};
std::optional<FlatTransform> flat_transform(std::string_view text);

struct BackgroundImage {
  enum class Kind { None, Gradient, Url };
  Kind kind = Kind::None;
  std::string text;  // the whole gradient text, or the address without quotes
  friend bool operator==(const BackgroundImage&, const BackgroundImage&) = default;
};
std::optional<BackgroundImage> background_image(std::string_view text);

// Checks run before a design operation writes `background`,
// `background-image` or `transform`.
bool valid_background(std::string_view text);
bool valid_background_image(std::string_view text);
bool valid_flat_transform(std::string_view text);

// What the style says about a property key, in the stored property's own
// units and vocabulary; none when it says nothing usable. The six fill keys
// are answered from the background declarations together.
std::optional<PropValue> option(std::string_view style, std::string_view key);

}  // namespace tsr_deck::css
