/*
 * Turns a name joined by hyphens or underscores into words separated by single spaces, each with
 * its first character upper-cased through ICU. titlecase cuts out the non-empty words and
 * append_capitalised adds them to the result, so "dark--blue_sky" becomes "Dark Blue Sky".
 */
#include "tsr_model/titlecase.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace tsr_model {
namespace {

// The word with its first character upper-cased.
void append_capitalised(std::string& out, std::string_view word) {
  std::int32_t at = 0;
  UChar32 c = 0;
  U8_NEXT(word.data(), at, static_cast<std::int32_t>(word.size()), c);
  if (c < 0) {
    out.append(word);  // not UTF-8 at its start: nothing to capitalise
    return;
  }
  UChar source[2];
  std::int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, c);
  // Upper-casing can lengthen the text, as when ß becomes SS; a result that does not fit or
  // convert leaves the original character in place.
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  // The root locale, so the result does not depend on the user's language.
  const std::int32_t upper_length = u_strToUpper(upper, 8, source, source_length, "", &status);
  char bytes[32];
  std::int32_t written = 0;
  UErrorCode convert = U_ZERO_ERROR;
  if (U_SUCCESS(status) && upper_length <= 8) {
    u_strToUTF8(bytes, sizeof bytes, &written, upper, upper_length, &convert);
  }
  if (U_FAILURE(status) || upper_length > 8 || U_FAILURE(convert)) {
    out.append(word.substr(0, static_cast<std::size_t>(at)));
  } else {
    out.append(bytes, static_cast<std::size_t>(written));
  }
  out.append(word.substr(static_cast<std::size_t>(at)));
}

}  // namespace

std::string titlecase(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // After a trailing separator start equals the size; substr then gives an empty word, which is
  // skipped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("-_", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (!word.empty()) {
      if (!out.empty()) out += ' ';
      append_capitalised(out, word);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace tsr_model
