#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "text.hpp"
#include "tsr_deck/chart.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::chart {
namespace {

using deck_model::Color;

constexpr std::array<std::uint32_t, 8> kVivid = {0x007AFF, 0xFF9500, 0x34C759, 0xFF2D55,
                                                 0xAF52DE, 0xFFCC00, 0x30B0C7, 0xFF3B30};
constexpr std::array<std::uint32_t, 8> kFriendly = {0x4E79A7, 0xF28E2B, 0x59A14F, 0xE15759,
                                                    0xB07AA1, 0xEDC948, 0x76B7B2, 0xFF9DA7};
constexpr std::array<std::uint32_t, 8> kSoft = {0x8FB8DE, 0xF4B6A6, 0xB5D99C, 0xD9B8E8,
                                                0xF7D794, 0xA8DADC, 0xF1A7C1, 0xBFC3EA};
constexpr std::array<double, 8> kHueOffsets = {0, 185, 300, 120, 55, 150, 240, 30};

std::vector<Color> colours(const std::array<std::uint32_t, 8>& list) {
  std::vector<Color> out;
  for (const auto c : list) out.push_back(Color::hex(c));
  return out;
}

std::vector<Color> grey_ramp(bool dark) {
  const double from = dark ? 0.92 : 0.20;
  const double to = dark ? 0.45 : 0.68;
  std::vector<Color> out;
  for (int i = 0; i < 8; ++i) out.push_back(from_hsl(0.0, 0.0, from + (to - from) * i / 7.0));
  return out;
}

std::vector<Color> theme_palette(Color accent, Color panel, bool dark) {
  const double r = accent.r, g = accent.g, b = accent.b;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double delta = mx - mn;
  const double l = (mx + mn) / 2.0;
  if (delta < 0.00001) return grey_ramp(dark);
  const double s = delta / std::max(1.0 - std::abs(2.0 * l - 1.0), 0.00001);
  double h = 0.0;
  if (mx == r) {
    h = std::fmod((g - b) / delta, 6.0);
    if (h < 0) h += 6.0;
  } else if (mx == g) {
    h = (b - r) / delta + 2.0;
  } else {
    h = (r - g) / delta + 4.0;
  }
  const double hue = h * 60.0;
  if (s < 0.1) return grey_ramp(dark);
  const double sat = std::clamp(s, 0.5, 0.85);
  const double light = dark ? std::clamp(l, 0.56, 0.70) : std::clamp(l, 0.40, 0.56);
  std::vector<Color> out;
  for (std::size_t i = 0; i < kHueOffsets.size(); ++i) {
    double hi = std::fmod(hue + kHueOffsets[i], 360.0);
    if (hi < 0) hi += 360.0;
    const double si = i == 0 ? sat : std::min(sat, 0.8);
    double li = light;
    if (!dark && hi >= 45.0 && hi <= 170.0) li -= 0.08;  // yellows and greens read weakly on light panels
    if (i % 2 == 1) li += 0.05;
    out.push_back(from_hsl(hi, si, li));
  }
  if (std::abs(look::luminance(accent) - look::luminance(panel)) > 0.12F) {
    out[0] = Color{accent.r, accent.g, accent.b, 1.0F};
  }
  return out;
}

}  // namespace

Color from_hsl(double hue, double saturation, double lightness) {
  double h = std::fmod(hue, 360.0);
  if (h < 0) h += 360.0;
  h /= 60.0;
  const double c = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
  const double x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(std::floor(h))) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
  }
  const double m = lightness - c / 2.0;
  const auto ch = [&](double v) { return static_cast<float>(std::clamp(v + m, 0.0, 1.0)); };
  return Color{ch(r), ch(g), ch(b), 1.0F};
}

std::vector<Color> palette(std::string_view setting, Color accent, Color panel, std::size_t count) {
  const bool dark = look::luminance(panel) < 0.4F;
  const std::vector<Color> user = look::parse_colors(setting, ";");
  const std::string_view word = text::trim(setting);
  std::vector<Color> base;
  if (word == "vivid") {
    base = colours(kVivid);
  } else if (word == "friendly") {
    base = colours(kFriendly);
  } else if (word == "soft") {
    base = colours(kSoft);
  } else if (!user.empty() && word != "theme") {
    base = user;
  } else {
    base = theme_palette(accent, panel, dark);
  }
  std::vector<Color> out;
  if (base.empty()) return out;
  out.reserve(count);
  const std::size_t n = base.size();
  const Color toward = dark ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1};
  for (std::size_t i = 0; i < count; ++i) {
    if (i < n) {
      out.push_back(base[i]);
    } else {
      const double t = std::min(static_cast<double>(i / n) * 0.28, 0.7);
      out.push_back(look::mix(base[i % n], toward, static_cast<float>(t)));
    }
  }
  return out;
}

double round_to(double value, double step) {
  const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(step))), 0, 12);
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

Ticks ticks(double lo, double hi, std::size_t intervals) {
  const double span = std::max(std::abs(hi - lo), 1e-12);
  const double raw = span / static_cast<double>(std::max<std::size_t>(intervals, 1));
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / magnitude;
  const double factor = r <= 1.000000001 ? 1.0 : r <= 2.000000001 ? 2.0 : r <= 2.500000001 ? 2.5
                        : r <= 5.000000001 ? 5.0 : 10.0;
  Ticks out;
  out.step = factor * magnitude;
  const double first = std::floor(lo / out.step + 1e-9);
  double last = std::ceil(hi / out.step - 1e-9);
  if (last < first + 1.0) last = first + 1.0;
  for (double k = first; k <= last; k += 1.0) out.values.push_back(round_to(k * out.step, out.step));
  return out;
}

std::string grouped(double value, int decimals) {
  std::array<char, 400> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::abs(value), std::chars_format::fixed,
                                 std::max(decimals, 0));
  const std::string_view fixed(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const auto dot = fixed.find('.');
  const std::string_view whole = fixed.substr(0, dot);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (dot != std::string_view::npos) out.append(fixed.substr(dot));
  const bool nonzero = std::any_of(fixed.begin(), fixed.end(), [](char c) { return c >= '1' && c <= '9'; });
  if (value < 0 && nonzero) out.insert(0, "\u2212");
  return out;
}

std::string format_value(double value) {
  const double a = std::abs(value);
  const int decimals = a >= 100 ? 0 : a >= 10 ? 1 : 2;
  std::string out = grouped(value, decimals);
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out;
}

}  // namespace tsr_deck::chart
