// UTF-8 checks at the boundaries where outside bytes become text: strict
// (no overlong forms, no surrogates, nothing above U+10FFFF); and the
// encoding of one code point.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

bool is_valid_utf8(std::string_view bytes);
// The length of the longest valid UTF-8 prefix of bytes.
std::size_t valid_utf8_prefix(std::string_view bytes);
// The length of the well-formed sequence starting at bytes[at], or 0 when the
// bytes there do not start one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);
// bytes with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);
// Appends the UTF-8 form of the code point c. Callers pass scalar values;
// the form is not checked, and anything from U+10000 up takes four bytes.
void append_utf8(std::string& out, char32_t c);

// The full Unicode lower-case form of UTF-8 text, in no locale's special
// rules ("ÀB" gives "àb", "İ" gives "i̇").
std::string lowercase(std::string_view text);

}  // namespace common
