// Pieces the Value writer and the nlohmann writer share.
#pragma once

#include <cstdint>
#include <string>

namespace json_text::detail {

void append_unsigned(std::string& out, std::uint64_t n);
void append_signed(std::string& out, std::int64_t n);
void append_double(std::string& out, double d);  // null when not finite

inline void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

}  // namespace json_text::detail
