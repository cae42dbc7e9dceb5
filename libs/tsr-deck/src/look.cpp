#include "tsr_deck/look.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "text.hpp"
#include "tsr_model/catalog.hpp"

namespace tsr_deck::look {
namespace {

struct BuiltinColor {
  std::string_view name, hex;
};

// Tried before the catalog, so these names never reach it.
constexpr std::array<BuiltinColor, 11> kBuiltinColors{{
    {"red", "#FF3B30"},
    {"orange", "#FF9500"},
    {"yellow", "#FFCC00"},
    {"green", "#34C759"},
    {"blue", "#007AFF"},
    {"purple", "#AF52DE"},
    {"pink", "#FF2D55"},
    {"gray", "#8E8E93"},
    {"grey", "#8E8E93"},
    {"white", "#FFFFFF"},
    {"black", "#000000"},
}};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equals_ascii_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && text::ascii_lower(a) == text::ascii_lower(b);
}

std::optional<Color> parse_hex(std::string_view digits) {
  std::array<int, 8> d{};
  if (digits.size() > d.size()) return std::nullopt;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    d[i] = hex_digit(digits[i]);
    if (d[i] < 0) return std::nullopt;
  }
  auto pair = [&](std::size_t i) { return static_cast<float>(d[i] * 16 + d[i + 1]) / 255.0F; };
  switch (digits.size()) {
    case 3: {
      auto one = [&](std::size_t i) { return static_cast<float>(d[i] * 17) / 255.0F; };
      return Color{one(0), one(1), one(2), 1.0F};
    }
    case 6: return Color{pair(0), pair(2), pair(4), 1.0F};
    case 8: return Color{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

// A name leads to a hex text, which never names anything further, so one
// level of lookup is all there is.
std::optional<Color> parse_trimmed(std::string_view t, bool allow_names) {
  if (equals_ascii_ignoring_case(t, "transparent")) return Color{0.0F, 0.0F, 0.0F, 0.0F};
  if (t.starts_with('#')) return parse_hex(t.substr(1));
  if (!allow_names) return std::nullopt;
  for (const auto& named : kBuiltinColors) {
    if (named.name == t) return parse_trimmed(text::trim(named.hex), false);
  }
  for (const auto& named : tsr_model::catalog::catalog().colors) {
    if (named.name == t) return parse_trimmed(text::trim(named.hex), false);
  }
  return std::nullopt;
}

std::optional<float> parse_number(std::string_view token) {
  // The number grammar of a decimal float, with an optional leading plus.
  if (token.starts_with('+')) {
    token.remove_prefix(1);
    if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
  }
  float value = 0.0F;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc{} || ptr != token.data() + token.size()) return std::nullopt;
  // "inf" and "nan" read as floats but are no padding.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Color> parse_color(std::string_view text) { return parse_trimmed(text::trim(text), true); }

std::vector<Color> parse_colors(std::string_view text, std::string_view delimiter) {
  std::vector<Color> out;
  if (delimiter.empty()) {
    if (auto c = parse_color(text)) out.push_back(*c);
    return out;
  }
  std::size_t from = 0;
  while (true) {
    const auto at = text.find(delimiter, from);
    if (auto c = parse_color(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from))) {
      out.push_back(*c);
    }
    if (at == std::string_view::npos) break;
    from = at + delimiter.size();
  }
  return out;
}

std::optional<Padding> parse_padding(std::string_view text) {
  const auto tokens = text::split_whitespace(text);
  std::array<float, 4> v{};
  if (tokens.size() > v.size()) return std::nullopt;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    auto n = parse_number(tokens[i]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  switch (tokens.size()) {
    case 1: return Padding{v[0], v[0], v[0], v[0]};
    case 2: return Padding{v[0], v[1], v[0], v[1]};
    case 4: return Padding{v[0], v[1], v[2], v[3]};
    default: return std::nullopt;
  }
}

Color with_alpha(Color color, float factor) {
  color.a *= factor;
  return color;
}

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float luminance(Color color) { return 0.2126F * color.r + 0.7152F * color.g + 0.0722F * color.b; }

ColorOrNone color_or_none(const std::optional<tsr_model::props::PropValue>& value) {
  if (!value) return ColorOrNone::not_given();
  const std::string shown = value->display();
  if (text::trim(shown) == "none") return ColorOrNone::none();
  if (auto color = parse_color(shown)) return ColorOrNone::given(*color);
  return ColorOrNone::not_given();
}

}  // namespace tsr_deck::look
