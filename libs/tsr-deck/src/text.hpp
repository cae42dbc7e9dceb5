// Text helpers shared by the converter's readers: Unicode white space and
// character classes over UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tsr_deck::text {

// The code point at `at` and the length of its UTF-8 sequence; a byte that
// starts no well-formed sequence reads as U+FFFD of length 1.
struct Decoded {
  char32_t cp;
  std::size_t len;
};
Decoded decode(std::string_view text, std::size_t at);
// The code point that ends just before `at`, or none at the start.
bool decode_before(std::string_view text, std::size_t at, Decoded& out);

// Unicode White_Space.
bool is_whitespace(char32_t c);
// Unicode Alphabetic, Numeric (Nd, Nl, No), Uppercase, Lowercase.
bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// The text without white space at either end.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
// The pieces between runs of white space.
std::vector<std::string_view> split_whitespace(std::string_view text);
// ASCII letters lowered; every other byte kept.
std::string ascii_lower(std::string_view text);
// Full Unicode lowercasing and uppercasing (one letter may become several).
std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);

// The views above point into their argument, so a temporary string (a
// value's `display()`, say) would leave them dangling: such calls do not
// compile. Hold the text in a variable first.
template <class S>
  requires std::is_same_v<S, std::string>
std::string_view trim(S&& text) = delete;
template <class S>
  requires std::is_same_v<S, std::string>
std::string_view trim_start(S&& text) = delete;
template <class S>
  requires std::is_same_v<S, std::string>
std::vector<std::string_view> split_whitespace(S&& text) = delete;

}  // namespace tsr_deck::text
