// The id texts stored in properties ("42", "+42"), read the same way by
// every module that follows a reference.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tsr_model::detail {

// Whole decimal digits after at most one "+", fitting in 64 bits; a lone
// sign, a "-" or anything after the digits is not an id.
inline std::optional<std::uint64_t> decimal_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tsr_model::detail
