#include "text.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace tsr_blocks::text {

namespace {

// One character break iterator per thread: creating one costs far more than
// pointing it at new text.
icu::BreakIterator* cluster_iterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  return iterator.get();
}

// Points the iterator at the segment; null when ICU is unavailable, in which
// case every character boundary counts as a cluster boundary.
icu::BreakIterator* over(std::string_view segment) {
  icu::BreakIterator* it = cluster_iterator();
  if (!it) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  utext_openUTF8(&ut, segment.data(), static_cast<int64_t>(segment.size()), &status);
  if (U_SUCCESS(status)) it->setText(&ut, status);
  utext_close(&ut);
  return U_SUCCESS(status) ? it : nullptr;
}

}  // namespace

std::string_view trim_start(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  return text.substr(static_cast<std::size_t>(start));
}

std::string_view trim_end(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t end = static_cast<int32_t>(text.size());
  while (end > 0) {
    int32_t prev = end;
    UChar32 c;
    U8_PREV(bytes, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_grapheme_boundary(std::string_view segment, std::size_t offset) {
  if (offset == 0 || offset == segment.size()) return true;
  if (!is_char_boundary(segment, offset)) return false;
  icu::BreakIterator* it = over(segment);
  if (!it) return true;
  return it->isBoundary(static_cast<int32_t>(offset));
}

std::optional<std::size_t> next_grapheme_boundary(std::string_view segment, std::size_t offset) {
  if (offset >= segment.size()) return std::nullopt;
  if (icu::BreakIterator* it = over(segment)) {
    int32_t next = it->following(static_cast<int32_t>(offset));
    if (next == icu::BreakIterator::DONE) return segment.size();
    return static_cast<std::size_t>(next);
  }
  std::size_t next = offset + 1;
  while (!is_char_boundary(segment, next)) ++next;
  return next;
}

std::optional<std::size_t> previous_grapheme_boundary(std::string_view segment,
                                                      std::size_t offset) {
  if (offset == 0) return std::nullopt;
  if (offset > segment.size()) offset = segment.size();
  if (icu::BreakIterator* it = over(segment)) {
    int32_t prev = it->preceding(static_cast<int32_t>(offset));
    if (prev == icu::BreakIterator::DONE) return 0;
    return static_cast<std::size_t>(prev);
  }
  std::size_t prev = offset - 1;
  while (!is_char_boundary(segment, prev)) --prev;
  return prev;
}

std::vector<std::size_t> grapheme_boundaries(std::string_view segment) {
  std::vector<std::size_t> out{0};
  if (segment.empty()) return out;
  if (icu::BreakIterator* it = over(segment)) {
    for (int32_t at = it->next(); at != icu::BreakIterator::DONE; at = it->next()) {
      out.push_back(static_cast<std::size_t>(at));
    }
    if (out.back() != segment.size()) out.push_back(segment.size());
    return out;
  }
  for (std::size_t at = 1; at <= segment.size(); ++at) {
    if (is_char_boundary(segment, at)) out.push_back(at);
  }
  return out;
}

}  // namespace tsr_blocks::text
