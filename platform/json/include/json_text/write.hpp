// Writing JSON text. Two layouts that differ only in white space: compact (no
// white space at all) and indented (two spaces a level, ": " after a key, an
// empty array "[]" and an empty object "{}", no trailing newline). Strings
// escape only what JSON requires: the quote, the backslash, and control
// characters below U+0020 (the short escapes \b \t \n \f \r, else \u00xx in
// lower-case hex); everything else, non-ASCII included, is written as is.
// Numbers use the shared number writer; a number that is not finite is written
// null. Writing never fails: bytes that are not UTF-8 are written as U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json_text/value.hpp"

namespace json_text {

enum class Layout : std::uint8_t { Compact, Indented };

// Members are written in their order, repeated keys included.
std::string write(const Value& value, Layout layout = Layout::Compact);

// The quoted, escaped form of s, appended to out.
void append_string(std::string& out, std::string_view s);

}  // namespace json_text
