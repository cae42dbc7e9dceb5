// The characters that force a line break, shared by the line breaker and
// the shaper (which draws them as nothing).
#pragma once

namespace richtext::detail {

inline bool is_hard_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace richtext::detail
