// Texts quoted for messages: double quotes around, and the quote, the
// backslash and control characters escaped (\n, \t, \r, \0, else \u{..}), so
// a hostile name can neither end the quote nor garble the line.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string debug_quoted(std::string_view text);

// The same escapes of control characters without the quotes, for a text that
// goes on a line of its own (a script's printed line, a log entry): no text
// can start a line or hide in one.
std::string escape_controls(std::string_view text);

}  // namespace common
