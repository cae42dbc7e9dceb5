// Texts quoted for messages: double quotes around, and the quote, the
// backslash and control characters escaped (\n, \t, \r, \0, else \u{..}), so
// a hostile name can neither end the quote nor garble the line.
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string debug_quoted(std::string_view text);

}  // namespace common
