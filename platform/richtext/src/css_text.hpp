#pragma once

#include <cctype>
#include <cstddef>
#include <string_view>

// Small character tests shared by the CSS readers (font lists, inline styles).
namespace richtext::css_text {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII case-insensitive equality, as CSS keywords compare.
inline bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace richtext::css_text
