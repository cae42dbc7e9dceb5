// The number syntax of command identifiers: an optional "+" and decimal
// digits that fit the field; a signed form also takes "-".
#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_app_commands::detail {

template <std::unsigned_integral T>
std::optional<T> unsigned_number(std::string_view text) {
  // from_chars takes no leading plus, so one is dropped here: "+7" becomes 7, a lone "+" leaves
  // nothing to parse, and "++7" fails the digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value too big for T as an error instead of wrapping it, so "256" read as
  // an 8-bit number gives no value, not 0.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

template <std::signed_integral T>
std::optional<T> signed_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Once the sign is off, a second one must be refused here; otherwise "+-5" would reach
  // from_chars as "-5" and be read as a number.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parse with the sign so that the most negative value still fits.
  std::string_view digits = text;
  T value{};
  // For an 8-bit T, "-128" is valid although 128 alone overflows, so the minus goes back in front
  // before parsing instead of negating the result.
  if (negative) {
    std::string with_sign;
    with_sign.reserve(digits.size() + 1);
    with_sign.push_back('-');
    with_sign.append(digits);
    const auto [end, error] =
        std::from_chars(with_sign.data(), with_sign.data() + with_sign.size(), value);
    if (error != std::errc() || end != with_sign.data() + with_sign.size()) return std::nullopt;
    return value;
  }
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Every colon splits.
inline std::vector<std::string_view> split_colons(std::string_view text) {
  // The parts are views into the caller's text and must not outlive it. Empty parts are kept:
  // "a::b" gives "a", "" and "b", and empty text gives one empty part.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    if (colon == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
}

}  // namespace tsr_app_commands::detail
