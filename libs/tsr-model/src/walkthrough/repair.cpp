/*
 * Finds a new place for an anchor whose text has changed. It slides a window of as many lines as
 * the old excerpt over the code and scores each position by shared words. The best window scoring
 * at least one half becomes the new anchor, and nothing is returned if none does.
 */
#include "tsr_model/walkthrough/repair.hpp"

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tsr_model::walkthrough {

namespace {

// The views point into the given text, which must outlive them. Malformed UTF-8 yields a negative
// code point and so ends a word.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool in_word = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    UChar32 c = 0;
    U8_NEXT(text.data(), at, text.size(), c);
    const bool word = c == '_' || (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0));
    if (word && !in_word) start = here;
    if (!word && in_word) out.push_back(text.substr(start, here - start));
    in_word = word;
  }
  if (in_word) out.push_back(text.substr(start));
  return out;
}

}  // namespace

std::optional<Anchor> repair(std::string_view code, const Anchor& lost) {
  const auto wanted = words(lost.excerpt);
  if (wanted.empty()) return std::nullopt;
  const auto lines = textdiff::line_ranges(code);
  const std::string_view trimmed = textdiff::trim(lost.excerpt);
  const std::size_t span = static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), '\n'));
  std::optional<textdiff::Range> best;
  float best_score = 0;
  std::uint64_t best_distance = 0;
  for (std::size_t h = 0; h < lines.size(); ++h) {
    // Near the end of the code the window is cut short at the last line.
    const textdiff::Range window{lines[h].start, lines[std::min(h + span, lines.size() - 1)].end};
    auto have = words(code.substr(window.start, window.size()));
    // Each word in the window can be matched once, so repeated words need repeated partners.
    std::vector<bool> used(have.size(), false);
    std::size_t count = 0;
    for (const auto& w : wanted) {
      for (std::size_t i = 0; i < have.size(); ++i) {
        if (!used[i] && have[i] == w) {
          used[i] = true;
          ++count;
          break;
        }
      }
    }
    // Dividing by the larger count also penalises extra words: 2 shared words of 3 wanted and 4
    // present give 0.5, which just passes.
    const float score = static_cast<float>(count) / static_cast<float>(std::max(wanted.size(), have.size()));
    if (score < 0.5f) continue;
    const std::uint64_t distance = window.start > lost.start ? window.start - lost.start : lost.start - window.start;
    // Scores within 0.0001 are a tie, won by the window nearest the old start.
    if (!best || score > best_score + 0.0001f || (std::abs(score - best_score) <= 0.0001f && distance < best_distance)) {
      best = window, best_score = score, best_distance = distance;
    }
  }
  if (!best) return std::nullopt;
  const std::string_view text = code.substr(best->start, best->size());
  const std::string_view t = textdiff::trim(text);
  // The trimmed view lies inside the window text, so the pointer difference is the width of the
  // leading whitespace.
  const std::size_t s = best->start + (t.empty() ? text.size() : static_cast<std::size_t>(t.data() - text.data()));
  return Anchor{lost.version, std::string(t), s, lost.kind};
}

}  // namespace tsr_model::walkthrough
