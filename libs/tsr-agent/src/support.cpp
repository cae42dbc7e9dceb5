/*
 * Converts and looks up JSON values, and handles Unicode white space in UTF-8 text. The text
 * functions rest on decode, which yields one code point and its byte length; trim and words walk
 * forward with it, while trailing_space walks back from the end. The views that trim and words
 * return point into the caller's text, so that buffer must outlive them.
 */
#include "support.hpp"

#include <vector>

#include "json_text/nlohmann.hpp"

namespace tsr_agent::detail {

// Sorted keys: the tool replies are written with sorted keys.
nlohmann::json to_json(const json_text::Value& value) { return nlohmann::json(json_text::to_nlohmann(value)); }

std::string text(const nlohmann::json& value) { return json_text::dump(value); }

const json_text::Value* member(const json_text::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

bool is_null(const json_text::Value* value) { return value == nullptr || value->is_null(); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The code point starting at text[at] and its length; a byte that starts no
// well-formed sequence counts as itself (and is never white space).
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t len = 1;
  char32_t c = b;
  if (b >= 0xF0) {
    len = 4;
    c = b & 0x07;
  } else if (b >= 0xE0) {
    len = 3;
    c = b & 0x0F;
  } else if (b >= 0xC0) {
    len = 2;
    c = b & 0x1F;
  } else {
    return {c, 1};
  }
  // A sequence cut short by the end of text counts as U+FFFD with length 1, so the caller moves on
  // one byte and never past the end.
  if (at + len > text.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const auto t = static_cast<unsigned char>(text[at + i]);
    if ((t & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: C2 A0 starts with c = 0x02 and becomes (0x02 << 6) |
    // 0x20 = 0xA0, the no-break space.
    c = (c << 6) | (t & 0x3F);
  }
  return {c, len};
}

// Byte length of the white space that ends text, code point by code point.
std::size_t trailing_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
      --start;
    const auto [c, len] = decode(text, start);
    // A decoded length that does not land on end stops the scan. For the bytes 61 E3 80 80, start
    // backs up to 1, the length is 3, and end drops from 4 to 1.
    if (start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.size() - end;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [c, len] = decode(text, at);
    if (!is_white_space(c)) break;
    at += len;
  }
  text.remove_prefix(at);
  text.remove_suffix(trailing_space(text));
  return text;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0, start = 0;
  bool in_word = false;
  while (at < text.size()) {
    const auto [c, len] = decode(text, at);
    if (is_white_space(c)) {
      if (in_word) out.push_back(text.substr(start, at - start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = at;
    }
    at += len;
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

}  // namespace tsr_agent::detail
