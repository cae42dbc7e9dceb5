// The JSON lexer and parser: strict RFC 8259 text to a Value with positions.
// It validates UTF-8 inside strings, keeps repeated keys, and refuses nesting
// of 128 or more arrays and objects ("recursion limit exceeded"). Syntax
// errors use the standard wording ("EOF while parsing a value", "expected
// value", "trailing characters", ...) with the position of the offending
// character.
#pragma once

#include <cstddef>
#include <string_view>

#include "json_text/error.hpp"
#include "json_text/value.hpp"

namespace json_text {

struct ParseOptions {
  // Opening brackets deeper than this fail; the 128th fails by default.
  std::size_t max_depth = 128;
};

// One value, with only white space around it.
Result<Value> parse(std::string_view text, ParseOptions options = {});

}  // namespace json_text
