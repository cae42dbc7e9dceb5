// Unicode helpers of the checker, kept apart so ICU stays in one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tsr_proofreading/proofreading.hpp"

namespace tsr_proofreading::words {

// The byte ranges of the words made of letters (not numbers, punctuation,
// kana or ideographs, which no alphabetic dictionary spells), in order.
std::vector<ByteRange> letter_words(std::string_view text);
// The writing systems (Unicode scripts) of a dictionary's letters.
struct Scripts {
  std::vector<bool> known;  // by ICU script code
  void add(std::string_view word);
  // Whether every letter of word is in a known script; marks and signs
  // shared by all scripts always are.
  bool writes(std::string_view word) const;
};
// The full case folding of text.
std::string fold(std::string_view text);
// word in the case the user typed: all capitals after a typed word of
// capitals only, a capital first letter after a typed capital first letter,
// else as the dictionary spells it.
std::string shape_like(std::string_view typed, std::string_view word);

}  // namespace tsr_proofreading::words
