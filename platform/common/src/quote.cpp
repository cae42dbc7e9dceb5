/*
 * Builds message text byte by byte through one shared escaping step, which the quoting form
 * extends with backslashes before quotes and backslashes.
 */
#include "common/quote.hpp"

namespace common {

namespace {

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  if (c < 0x20 || c == 0x7f) {
    out += "\\u{";
    if (c >= 16) out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
    out += "}";
  } else {
    out.push_back(static_cast<char>(c));
  }
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    append_escaped(out, c);
  }
  out += "\"";
  return out;
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) append_escaped(out, c);
  return out;
}

}  // namespace common
