/*
 * Breaks text into pieces, reads indexes from it and writes numbers as text, working on bytes and
 * without the locale. Splitting leans on a small UTF-8 decoder that answers with a byte length, so
 * the caller can step over a whole code point at once. The pieces are views into the caller's
 * text, which must outlive them. Both number overloads share one template, so a float is written
 * with its own shortest digits.
 */
#include "value_text.hpp"

#include <array>
#include <cmath>

#include "tsr_model/props/value.hpp"

namespace tsr_inspector_ui::value_text {

namespace {

// The length of the white-space code point at `i`, or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0x80) return 0;
  // Decode one UTF-8 sequence of two or three bytes; longer ones are never
  // white space.
  std::uint32_t cp = 0;
  std::size_t n = 0;
  if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F;
    n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F;
    n = 3;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is no space; this also keeps the reads below in
  // bounds.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 80 89 goes 0x2, 0x80, 0x2009, a thin space of
    // length 3.
    cp = (cp << 6) | (b & 0x3F);
  }
  const bool space = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return space ? n : 0;
}

// Keeps T as it is: 0.1f gives "0.1", while widened to double it would give "0.10000000149011612".
template <class T>
std::string shortest_of(T value) {
  if (!std::isfinite(value)) return value != value ? "NaN" : (value > 0 ? "inf" : "-inf");
  // Fixed notation can be long: the largest double has 309 digits, and 5e-324 needs 324 decimals.
  std::array<char, 512> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  std::string out(buf.data(), r.ptr);
  if (out == "-0") out = "0";
  return out;
}

}  // namespace

std::vector<std::string_view> split_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  while (i < text.size()) {
    if (const std::size_t n = space_at(text, i); n > 0) {
      if (i > start) out.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      // Stepping one byte is enough: a lone continuation byte never counts as space, so no code
      // point is cut.
      ++i;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string_view trim(std::string_view text) { return tsr_model::props::trim_unicode_space(text); }

std::string shortest(double value) { return shortest_of(value); }
std::string shortest(float value) { return shortest_of(value); }

// Folds ASCII letters only; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool parse_index(std::string_view text, std::size_t& out) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Only overflow can still fail here, and it leaves `out` unchanged.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace tsr_inspector_ui::value_text
