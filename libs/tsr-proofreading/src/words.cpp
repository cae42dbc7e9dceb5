/*
 * Handles the Unicode side of spell checking through ICU: splitting text into words, telling
 * scripts apart, folding case and giving a completion the case of what was typed. Text comes in
 * and goes out as UTF-8. Word ranges and scripts are read from the bytes directly, while case
 * changes take a detour through ICU's UTF-16 strings. The script set is filled word by word with
 * add and then queried with writes.
 */
#include "words.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace tsr_proofreading::words {

namespace {

struct TextCloser {
  void operator()(UText* t) const { utext_close(t); }
};

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Calls f with the script of each letter of text until f answers false;
// answers whether it never did.
template <typename F>
bool each_letter_script(std::string_view text, F&& f) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(
      std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    // U8_NEXT has already moved i forward and gives a negative value for malformed bytes. Those
    // are skipped like digits and punctuation, so in "don't" only the letters count.
    if (c < 0 || !u_isalpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    // Letters that many scripts share say nothing about the writing system. A text with no other
    // letters passes as a whole.
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    if (!f(static_cast<std::size_t>(script))) return false;
  }
  return true;
}

}  // namespace

std::vector<ByteRange> letter_words(std::string_view text) {
  std::vector<ByteRange> out;
  // Break iterators count in 32-bit offsets.
  if (text.empty() ||
      text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return out;
  UErrorCode status = U_ZERO_ERROR;
  // Over UTF-8 the iterator's offsets are byte offsets, so no map to UTF-16
  // units is needed.
  std::unique_ptr<UText, TextCloser> ut(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
  // Declared after the UText it will read, so it is destroyed before that text is closed. ICU
  // calls do nothing once status holds a failure, so one test below covers both opens.
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createWordInstance(icu::Locale::getUS(), status));
  if (U_FAILURE(status) || !it) return out;
  it->setText(ut.get(), status);
  if (U_FAILURE(status)) return out;
  // Each boundary ends one segment and starts the next, so the segments cover the text without
  // gaps.
  for (std::int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
       start = end, end = it->next()) {
    const std::int32_t rule = it->getRuleStatus();
    // The rule status describes the segment that ends at the current boundary. This range leaves
    // out blanks, punctuation and numbers, as well as kana and ideographs, which have ranges of
    // their own.
    if (rule >= UBRK_WORD_LETTER && rule < UBRK_WORD_LETTER_LIMIT)
      out.push_back({static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
  }
  return out;
}

void Scripts::add(std::string_view word) {
  // One slot for each script value ICU knows, set up at the first word. Until then the table is
  // empty, and writes answers false for any letter with a script of its own.
  if (known.empty())
    known.assign(static_cast<std::size_t>(u_getIntPropertyMaxValue(UCHAR_SCRIPT)) + 1, false);
  each_letter_script(word, [&](std::size_t script) {
    if (script < known.size()) known[script] = true;
    return true;
  });
}

bool Scripts::writes(std::string_view word) const {
  // A single letter in an unknown script is enough for false. With only Latin words added, a
  // Cyrillic word fails, and so does one that mixes both.
  return each_letter_script(
      word, [&](std::size_t script) { return script < known.size() && known[script]; });
}

// Folding can change the length, as "Straße" becomes "strasse", so offsets into the folded text do
// not fit the original.
std::string fold(std::string_view text) { return utf8(unicode(text).foldCase()); }

std::string shape_like(std::string_view typed, std::string_view word) {
  std::size_t upper = 0, lower = 0;
  bool first_upper = false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(typed.data());
  const auto n = static_cast<std::int32_t>(typed.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    const bool first = i == 0;
    U8_NEXT(p, i, n, c);
    if (c < 0) continue;
    const bool up = u_isupper(c) || u_istitle(c);
    if (first) first_upper = up;
    upper += up ? 1 : 0;
    lower += u_islower(c) ? 1 : 0;
  }
  icu::UnicodeString w = unicode(word);
  // Two capitals and no small letter mean all capitals: "HE" turns "hello" into "HELLO". A lone
  // "H" could just be the start of a sentence, so it gives "Hello", as "He" does. Typed small
  // letters leave the word alone, and "mar" still gives "March".
  if (upper >= 2 && lower == 0) return utf8(w.toUpper(icu::Locale::getRoot()));
  if (first_upper && w.length() > 0 && u_islower(w.char32At(0))) {
    // A character outside the basic plane takes two UTF-16 units, so the first character is cut
    // out by its real length. Its capital may be longer, which replace allows for.
    const std::int32_t len = U16_LENGTH(w.char32At(0));
    icu::UnicodeString head(w, 0, len);
    head.toUpper(icu::Locale::getRoot());
    w.replace(0, len, head);
  }
  return utf8(w);
}

}  // namespace tsr_proofreading::words
