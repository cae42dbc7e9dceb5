// Decimal number reading shared by the style readers.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>

#include "tsr_model/props/value.hpp"

namespace tsr_deck::numbers {

// Radians in one degree.
inline constexpr float kDegrees = 0.017453292F;

// The whole text as a decimal number: optional sign, digits, fraction,
// exponent, or "inf", "infinity", "nan" in any case. No white space. The
// result may be infinite or NaN; callers decide.
inline std::optional<double> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double out = 0.0;
  const auto* first = text.data();
  const auto* last = text.data() + text.size();
  const auto r = std::from_chars(first, last, out, std::chars_format::general);
  if (r.ptr != last) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow and underflow; strtod
    // rounds them to infinity and zero as a decimal reader should.
    const std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (r.ec != std::errc{}) return std::nullopt;
  return out;
}

inline std::optional<double> parse_finite(std::string_view text) {
  auto v = parse_decimal(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

inline bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// Every trailing repetition of `unit` removed.
inline std::string_view strip_all(std::string_view text, std::string_view unit) {
  while (text.ends_with(unit)) text.remove_suffix(unit.size());
  return text;
}

// A stored number as a finite f32; texts, absent values and numbers that
// overflow a float read as nothing.
inline std::optional<float> finite_f32(const std::optional<tsr_model::props::PropValue>& value) {
  if (!value) return std::nullopt;
  const auto n = value->as_f64();
  if (!n) return std::nullopt;
  const auto f = static_cast<float>(*n);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

}  // namespace tsr_deck::numbers
