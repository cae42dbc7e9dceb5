/*
 * Reads, edits and checks inline style text, and turns single values into lengths, angles,
 * transforms and background pictures. Parsing and rewriting both rest on one splitter that cuts at
 * semicolons: lookups use the parsed declaration list, while the editing and expanding functions
 * walk the raw pieces to rebuild the text. Value readers answer with an empty optional when the
 * text does not fit, and the background validators also consult the gradient or colour parser.
 * Nothing is kept between calls.
 */
#include "tsr_deck/css.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::css {
namespace {

using numbers::parse_decimal;
using numbers::parse_finite;
using numbers::strip_all;

constexpr std::string_view important = "!important";

// Declaration names the reader knows; membership only.
constexpr std::array<std::string_view, 71> supported_names = {
    // Names whose one key is the name itself.
    "word-spacing", "text-wrap", "hyphens", "writing-mode", "column-count", "column-gap", "widows",
    "orphans", "initial-letter", "perspective", "transform-style", "backface-visibility", "color",
    "line-height", "opacity", "fill-rule", "stroke-linecap", "stroke-linejoin", "stroke-dasharray",
    "stroke-dashoffset", "text-shadow", "box-shadow", "width", "height", "min-width", "max-width",
    "min-height", "max-height", "aspect-ratio", "border-color", "border-width", "border-style",
    "outline-color", "outline-width", "outline-style", "outline-offset",
    // Names that feed other keys.
    "font-family", "font-weight", "font-feature-settings", "font-variation-settings",
    "-tessa-language", "transform", "-tessa-text-fit", "-tessa-fill-shader", "-tessa-shader-speed",
    "font-style", "font-size", "text-decoration", "text-transform", "text-align", "letter-spacing",
    "background", "background-image", "background-size", "background-repeat", "background-color",
    "mask-image", "d", "offset-path", "offset-distance", "offset-rotate", "mix-blend-mode",
    "backdrop-filter", "border-radius", "-tessa-text-background", "-tessa-text-background-padding",
    "-tessa-text-background-radius", "-tessa-text-background-skew", "-tessa-text-slant",
    "-tessa-text-slant-anchor", "-tessa-skew"};

// Trims first because the suffix test fails on trailing blanks, and again to drop the blank before
// the marker: "red !important" becomes "red". The loop also removes markers written back to back.
std::string_view strip_important(std::string_view value) {
  value = text::trim(value);
  while (value.ends_with(important)) value.remove_suffix(important.size());
  return text::trim(value);
}

// Empty pieces are passed on too: "a:1;" yields "a:1" and then "", and an empty style yields one
// empty piece. Callbacks have to skip what they cannot use.
template <typename F>
void for_each_piece(std::string_view style, F&& f) {
  std::size_t start = 0;
  while (true) {
    const auto end = style.find(';', start);
    f(style.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

}  // namespace

// Splits at the first colon, so later colons stay in the value. Names come out in lowercase,
// values keep their case, and order and duplicates survive because later declarations override
// earlier ones. A piece without a colon is dropped, but ":x" is kept with an empty name.
std::vector<Declaration> declarations(std::string_view style) {
  std::vector<Declaration> out;
  for_each_piece(style, [&](std::string_view piece) {
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    out.push_back({text::ascii_lower(text::trim(piece.substr(0, colon))),
                   strip_important(piece.substr(colon + 1))});
  });
  return out;
}

// The last match wins, even with an empty value. Pass name in lowercase, since parsed names are
// lowercase and the comparison is exact. The result is a view, so the style text must outlive it.
std::optional<std::string_view> declaration(std::string_view style, std::string_view name) {
  std::optional<std::string_view> found;
  for (const auto& d : declarations(style)) {
    if (d.name == name) found = d.value;
  }
  return found;
}

bool is_supported(std::string_view name) {
  return std::ranges::find(supported_names, name) != supported_names.end();
}

std::vector<std::string> unsupported(std::string_view style) {
  std::vector<std::string> out;
  for (auto& d : declarations(style)) {
    if (!d.name.empty() && !is_supported(d.name)) out.push_back(std::move(d.name));
  }
  return out;
}

// Removes every declaration of the name, whatever its case, and appends the new one last; without
// a value it just removes. Kept pieces retain their spacing: setting color to blue in "color: red;
// width: 5" gives " width: 5;color: blue".
std::string set_declaration(std::string_view style, std::string_view name,
                            std::optional<std::string_view> value) {
  const auto lowered = text::ascii_lower(name);
  std::vector<std::string_view> kept;
  for_each_piece(style, [&](std::string_view piece) {
    if (text::trim(piece).empty()) return;
    const auto colon = piece.find(':');
    if (colon != std::string_view::npos &&
        text::ascii_lower(text::trim(piece.substr(0, colon))) == lowered)
      return;
    kept.push_back(piece);
  });
  // Declared outside the branch because kept holds a view of it until the join below is done.
  std::string added;
  if (value) {
    added = std::string(name) + ": " + std::string(*value);
    kept.push_back(added);
  }
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ';';
    out += kept[i];
  }
  return out;
}

// Without var( or calc( the text comes back unchanged. Otherwise the whole style is rewritten and
// the resolver sees each value, plain ones included; if it gives 6 for "width: calc(2*3)", the
// output is "width: 6; ".
std::string expand_values(std::string_view style, const Resolver& resolve) {
  if (style.find("var(") == std::string_view::npos && style.find("calc(") == std::string_view::npos)
    return std::string(style);
  std::string out;
  for_each_piece(style, [&](std::string_view piece) {
    const auto colon = piece.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = text::trim(piece.substr(0, colon));
    auto value = text::trim(piece.substr(colon + 1));
    bool is_important = false;
    // The marker is set aside so that the resolver gets the bare value, then written back after
    // the result.
    if (value.ends_with(important)) {
      value.remove_suffix(important.size());
      value = text::trim(value);
      is_important = true;
    }
    const auto resolved = resolve(value);
    // An unresolved declaration is left out, which lets an earlier one of the same name take
    // effect.
    if (!resolved) return;
    std::string written;
    if (resolved->is_number()) {
      // Shortest form that reads back exactly.
      const double n = *resolved->as_f64();
      std::array<char, 32> buf{};
      const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), n);
      written.assign(buf.data(), r.ptr);
    } else {
      written = resolved->display();
    }
    out += name;
    out += ": ";
    out += written;
    if (is_important) out += " !important";
    out += "; ";
  });
  return out;
}

// Strips quotes of either kind from both ends without pairing them; inner quotes stay, and text
// made only of quotes becomes empty.
std::string_view text(std::string_view value) {
  const auto quote = [](char c) { return c == '\'' || c == '"'; };
  while (!value.empty() && quote(value.front())) value.remove_prefix(1);
  while (!value.empty() && quote(value.back())) value.remove_suffix(1);
  return value;
}

// Points are not converted: "12px", "12pt" and "12" all give 12 px, while "50%" stays a percentage
// until resolve gets a basis.
std::optional<Length> Length::parse(std::string_view input) {
  auto t = text::trim(input);
  if (t.ends_with('%')) {
    t.remove_suffix(1);
    const auto v = parse_finite(t);
    if (!v) return std::nullopt;
    return Length::percent(*v);
  }
  if (t.ends_with("px")) {
    t.remove_suffix(2);
  } else if (t.ends_with("pt")) {
    t.remove_suffix(2);
  }
  const auto v = parse_finite(t);
  if (!v) return std::nullopt;
  return Length::px(*v);
}

std::vector<float> resolve_lengths(std::span<const Length> lengths, double basis) {
  std::vector<float> out;
  out.reserve(lengths.size());
  for (const auto& l : lengths) out.push_back(static_cast<float>(l.resolve(basis)));
  return out;
}

std::optional<double> angle_degrees(std::string_view t) {
  struct Unit {
    std::string_view suffix;
    double factor;
  };
  // "100grad" also ends with "rad", so "grad" is tried first and gives 100 × 0.9 = 90 degrees.
  constexpr std::array<Unit, 4> units = {
      {{"turn", 360.0}, {"grad", 0.9}, {"rad", 57.29577951308232}, {"deg", 1.0}}};
  for (const auto& u : units) {
    if (!t.ends_with(u.suffix)) continue;
    const auto n = parse_decimal(text::trim(t.substr(0, t.size() - u.suffix.size())));
    if (!n) continue;
    const double v = *n * u.factor;
    // Checked after scaling, as a large finite count of turns can overflow when multiplied by 360.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  return parse_finite(t);
}

// Reads a chain of functions, starting from the default transform. A repeated function replaces
// its earlier value instead of adding to it, and one unknown name or unreadable argument rejects
// the whole chain.
std::optional<FlatTransform> flat_transform(std::string_view input) {
  if (text::ascii_lower(input) == "none") return FlatTransform{};
  if (input.empty()) return std::nullopt;
  FlatTransform out;
  auto rest = text::trim(input);
  while (!rest.empty()) {
    rest = text::trim_start(rest);
    const auto open = rest.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = rest.find(')', open);
    if (close == std::string_view::npos) return std::nullopt;
    const auto name = text::ascii_lower(text::trim(rest.substr(0, open)));
    const auto arg = text::trim(rest.substr(open + 1, close - open - 1));
    std::optional<double> n;
    if (name == "rotatex" || name == "rotatey") {
      n = angle_degrees(arg);
    } else if (name == "translatez" || name == "perspective") {
      n = parse_finite(text::trim(strip_all(strip_all(strip_all(arg, "px"), "pt"), "deg")));
    } else {
      return std::nullopt;
    }
    if (!n || !std::isfinite(*n)) return std::nullopt;
    if (name == "rotatex") out.rotate_x = *n;
    else if (name == "rotatey") out.rotate_y = *n;
    else if (name == "translatez") out.translate_z = *n;
    else {
      // Zero is accepted; only a negative distance rejects the transform.
      if (*n < 0.0) return std::nullopt;
      out.perspective = *n;
    }
    rest = text::trim(rest.substr(close + 1));
  }
  return out;
}

// Gradients are recognised by name alone and kept as text, so callers needing a well-formed one
// must also run gradient::parse.
std::optional<BackgroundImage> background_image(std::string_view t) {
  using Kind = BackgroundImage::Kind;
  if (t == "none") return BackgroundImage{Kind::None, {}};
  const auto open = t.find('(');
  if (open != std::string_view::npos && t.substr(0, open).ends_with("-gradient"))
    return BackgroundImage{Kind::Gradient, std::string(t)};
  // The 5 counts "url(" plus ")", which keeps the subtraction below from wrapping: "url(a.png)"
  // has 10 characters and leaves the 5 of "a.png".
  if (!t.starts_with("url(") || !t.ends_with(")") || t.size() < 5) return std::nullopt;
  const auto inner = text::trim(t.substr(4, t.size() - 5));
  if (inner.empty()) return std::nullopt;
  const char first = inner.front();
  if (first == '\'' || first == '"') {
    // A lone quote is both front and back, so the size test is what rejects it.
    if (inner.size() < 2 || inner.back() != first) return std::nullopt;
    const auto address = inner.substr(1, inner.size() - 2);
    if (address.empty() || address.find(first) != std::string_view::npos) return std::nullopt;
    return BackgroundImage{Kind::Url, std::string(address)};
  }
  if (inner.find_first_of("'\"()") != std::string_view::npos) return std::nullopt;
  if (text::split_whitespace(inner).size() != 1) return std::nullopt;
  return BackgroundImage{Kind::Url, std::string(inner)};
}

bool valid_background_image(std::string_view t) {
  const auto image = background_image(t);
  if (!image) return false;
  if (image->kind == BackgroundImage::Kind::Gradient) return gradient::parse(image->text).has_value();
  return true;
}

// Text that is no picture, or a gradient that does not parse, still gets a try as a colour.
bool valid_background(std::string_view t) {
  if (const auto image = background_image(t)) {
    if (image->kind != BackgroundImage::Kind::Gradient || gradient::parse(image->text)) return true;
  }
  return look::parse_color(t).has_value();
}

// Trims first because flat_transform compares "none" with its input as given.
bool valid_flat_transform(std::string_view t) { return flat_transform(text::trim(t)).has_value(); }

}  // namespace tsr_deck::css
