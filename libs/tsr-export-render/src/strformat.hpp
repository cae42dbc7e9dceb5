// A small "{}" formatter (g++ 12 has no <format>): "{}" for any argument,
// "{:04X}" and "{:010}" style widths for integers, "{:.4f}" for floats.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace tsr_export_render::detail {

template <class T>
void format_one(std::string& out, std::string_view spec, const T& value) {
  // Integers are printed by building a printf format: the spec goes between "%" and "ll", with a
  // trailing X or x taken off and put back last. So "04X" on an unsigned 255 becomes "%04llX" and
  // prints 00FF. The cast to a long long type must match that "ll". Types without a branch here,
  // such as bool, reach the string_view conversion below and fail to compile.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>) {
    std::string f = "%";
    std::string_view s = spec;
    char conv = 'd';
    if (!s.empty() && (s.back() == 'X' || s.back() == 'x')) {
      conv = s.back();
      s.remove_suffix(1);
    }
    f += s;
    f += "ll";
    f += std::is_signed_v<T> ? conv : (conv == 'd' ? 'u' : conv);
    char buffer[64];
    if constexpr (std::is_signed_v<T>) {
      std::snprintf(buffer, sizeof buffer, f.c_str(), static_cast<long long>(value));
    } else {
      std::snprintf(buffer, sizeof buffer, f.c_str(), static_cast<unsigned long long>(value));
    }
    out += buffer;
  } else if constexpr (std::is_floating_point_v<T>) {
    std::string f = "%";
    // An empty spec gives %g, which keeps six significant digits, so 1234567.0 prints as
    // 1.23457e+06. Pass a precision where that matters.
    f += spec.empty() ? std::string_view("g") : spec;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f.c_str(), static_cast<double>(value));
    out += buffer;
  } else if constexpr (std::is_same_v<T, char>) {
    out.push_back(value);
  } else {
    out += std::string_view(value);
  }
}

// Ends the recursion once no arguments are left: doubled braces still shrink to one, and a single
// brace is copied as it stands.
inline void format_rest(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
    out.push_back(text[i]);
  }
}

template <class First, class... Rest>
void format_rest(std::string& out, std::string_view text, const First& first, const Rest&... rest) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    if (text[i] == '}' && i + 1 < text.size() && text[i + 1] == '}') {
      out.push_back('}');
      i += 2;
      continue;
    }
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i);
      std::string_view spec = text.substr(i + 1, close - i - 1);
      if (!spec.empty() && spec.front() == ':') spec.remove_prefix(1);
      // One placeholder uses up one argument, and the text behind it goes to the next call with
      // the remaining ones. Arguments without a placeholder are dropped silently.
      format_one(out, spec, first);
      format_rest(out, text.substr(close + 1), rest...);
      return;
    }
    out.push_back(text[i++]);
  }
}

template <class... Args>
std::string fmt(std::string_view text, const Args&... args) {
  std::string out;
  format_rest(out, text, args...);
  return out;
}

}  // namespace tsr_export_render::detail
