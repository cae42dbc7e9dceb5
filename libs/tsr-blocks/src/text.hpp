// Text helpers shared inside the library: white space, UTF-8 boundaries and
// extended grapheme clusters (ICU over UTF-8, byte offsets).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tsr_blocks::text {

// Trims Unicode white space from both ends, or from one.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
inline bool starts_with_white_space(std::string_view text) {
  return !text.empty() && trim_start(text).size() != text.size();
}
inline bool ends_with_white_space(std::string_view text) {
  return !text.empty() && trim_end(text).size() != text.size();
}

inline bool is_char_boundary(std::string_view text, std::size_t offset) {
  if (offset > text.size()) return false;
  if (offset == text.size()) return true;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Grapheme cluster boundaries of a segment; offsets are relative to it. The
// segment's own start and end are boundaries.
bool is_grapheme_boundary(std::string_view segment, std::size_t offset);
// The next boundary after offset, none at the end.
std::optional<std::size_t> next_grapheme_boundary(std::string_view segment, std::size_t offset);
// The previous boundary before offset, none at the start.
std::optional<std::size_t> previous_grapheme_boundary(std::string_view segment, std::size_t offset);

// Every cluster boundary of a segment in order, 0 and its size included.
std::vector<std::size_t> grapheme_boundaries(std::string_view segment);

}  // namespace tsr_blocks::text
