#include "tsr_model/titlecase.hpp"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace tsr_model {

namespace {

// The full upper-case mapping of one code point, which may be several
// characters ("ß" becomes "SS").
std::string upper(UChar32 c) {
  UChar in[2];
  int32_t in_len = 0;
  U16_APPEND_UNSAFE(in, in_len, c);
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t out_len = u_strToUpper(out, 8, in, in_len, "", &status);
  std::string bytes;
  if (U_FAILURE(status)) {
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    return std::string(buf, static_cast<std::size_t>(n));
  }
  for (int32_t i = 0; i < out_len;) {
    UChar32 cp = 0;
    U16_NEXT(out, i, out_len, cp);
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, cp);
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string titlecase(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find_first_of("-_", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(at, end - at);
    if (!piece.empty()) {
      if (!out.empty()) out += ' ';
      UChar32 first = 0;
      std::int32_t i = 0;
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(piece.data()), i, static_cast<std::int32_t>(piece.size()), first);
      if (first < 0) {
        out += piece;  // not UTF-8 at its start: left as it is
      } else {
        out += upper(first);
        out += piece.substr(static_cast<std::size_t>(i));
      }
    }
    at = end + 1;
  }
  return out;
}

}  // namespace tsr_model
