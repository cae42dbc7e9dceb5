// The SVG colour syntax for animated colour values: hexadecimal forms,
// rgb()/rgba() with numbers or percentages, "transparent" and the CSS
// colour keywords.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "tsr_svg/animation.hpp"

namespace tsr_svg::animation {

namespace {

struct Named {
  std::string_view name;
  std::uint32_t rgb;
};

// Sorted by name, for a binary search.
constexpr std::array<Named, 148> kNamed = {{
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff}, {"aquamarine", 0x7fffd4},
    {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4}, {"black", 0x000000},
    {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff}, {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a},
    {"burlywood", 0xdeb887}, {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc}, {"crimson", 0xdc143c},
    {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b}, {"darkgoldenrod", 0xb8860b},
    {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400}, {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b},
    {"darkmagenta", 0x8b008b}, {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f}, {"darkslateblue", 0x483d8b},
    {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f}, {"darkturquoise", 0x00ced1},
    {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493}, {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969},
    {"dimgrey", 0x696969}, {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc}, {"ghostwhite", 0xf8f8ff},
    {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080}, {"green", 0x008000},
    {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0}, {"hotpink", 0xff69b4},
    {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0}, {"khaki", 0xf0e68c},
    {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5}, {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd},
    {"lightblue", 0xadd8e6}, {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff},
    {"lightgoldenrodyellow", 0xfafad2}, {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90},
    {"lightgrey", 0xd3d3d3}, {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00}, {"limegreen", 0x32cd32},
    {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"mediumaquamarine", 0x66cdaa},
    {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3}, {"mediumpurple", 0x9370db},
    {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee}, {"mediumspringgreen", 0x00fa9a},
    {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585}, {"midnightblue", 0x191970},
    {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1}, {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead},
    {"navy", 0x000080}, {"oldlace", 0xfdf5e6}, {"olive", 0x808000}, {"olivedrab", 0x6b8e23},
    {"orange", 0xffa500}, {"orangered", 0xff4500}, {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa},
    {"palegreen", 0x98fb98}, {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093},
    {"papayawhip", 0xffefd5}, {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb},
    {"plum", 0xdda0dd}, {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399},
    {"red", 0xff0000}, {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa}, {"springgreen", 0x00ff7f},
    {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080}, {"thistle", 0xd8bfd8},
    {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee}, {"wheat", 0xf5deb3},
    {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00}, {"yellowgreen", 0x9acd32},
}};

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<double> number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// One channel of rgb(): a number 0-255 or a percentage.
std::optional<double> channel(std::string_view s, bool alpha) {
  s = trim(s);
  const bool percent = !s.empty() && s.back() == '%';
  if (percent) s.remove_suffix(1);
  const auto v = number(s);
  if (!v) return std::nullopt;
  double out = percent ? *v / 100.0 * 255.0 : (alpha ? *v * 255.0 : *v);
  return std::clamp(out, 0.0, 255.0);
}

}  // namespace

std::optional<std::vector<double>> color(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  if (t.front() == '#') {
    const std::string_view h = t.substr(1);
    if (std::any_of(h.begin(), h.end(), [](char c) { return hex(c) < 0; })) return std::nullopt;
    if (h.size() == 3 || h.size() == 4) {
      std::vector<double> out;
      for (char c : h) out.push_back(hex(c) * 17.0);
      if (out.size() == 3) out.push_back(255.0);
      return out;
    }
    if (h.size() == 6 || h.size() == 8) {
      std::vector<double> out;
      for (std::size_t i = 0; i < h.size(); i += 2) out.push_back(hex(h[i]) * 16.0 + hex(h[i + 1]));
      if (out.size() == 3) out.push_back(255.0);
      return out;
    }
    return std::nullopt;
  }
  std::string lower(t);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
    if (lower.back() != ')') return std::nullopt;
    const std::size_t open = lower.find('(');
    std::string_view inside = std::string_view(lower).substr(open + 1, lower.size() - open - 2);
    std::vector<std::string_view> parts;
    const bool commas = inside.find(',') != std::string_view::npos;
    if (commas) {
      std::size_t start = 0;
      while (true) {
        const std::size_t cut = inside.find(',', start);
        parts.push_back(inside.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
      }
    } else {
      // The space-separated form, with an optional "/ alpha".
      std::string_view rest = inside;
      while (true) {
        rest = trim(rest);
        if (rest.empty()) break;
        std::size_t cut = 0;
        while (cut < rest.size() && !space(rest[cut]) && rest[cut] != '/') ++cut;
        if (cut == 0) {
          if (parts.size() != 3) return std::nullopt;
          rest.remove_prefix(1);
          continue;
        }
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut);
      }
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    std::vector<double> out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const auto v = channel(parts[i], i == 3);
      if (!v) return std::nullopt;
      out.push_back(*v);
    }
    if (out.size() == 3) out.push_back(255.0);
    return out;
  }
  if (lower == "transparent") return std::vector<double>{0, 0, 0, 0};
  const auto it = std::lower_bound(kNamed.begin(), kNamed.end(), lower,
                                   [](const Named& n, const std::string& name) { return n.name < name; });
  if (it == kNamed.end() || it->name != lower) return std::nullopt;
  return std::vector<double>{static_cast<double>((it->rgb >> 16) & 0xFF), static_cast<double>((it->rgb >> 8) & 0xFF),
                             static_cast<double>(it->rgb & 0xFF), 255.0};
}

}  // namespace tsr_svg::animation
