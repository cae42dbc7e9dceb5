/*
 * Checks two small building blocks the checkers rely on: which kinds of finding a Checks value
 * lets through, and which byte ranges of a text is_word_range accepts. Both tests run tables of
 * plain values and need no dictionary.
 */
#include "tsr_proofreading/proofreading.hpp"

#include <gtest/gtest.h>

namespace tsr_proofreading {
namespace {

TEST(ProofreadingChecks, IncludesFollowsTheSwitchOfTheKind) {
  // Both kinds are on by default, so a caller has to switch off what it does not want.
  EXPECT_EQ(Checks{}, (Checks{true, true}));
  struct Case {
    Checks checks;
    bool spelling, grammar;
  };
  const Case cases[] = {
      {{true, true}, true, true},
      {{true, false}, true, false},
      {{false, true}, false, true},
      {{false, false}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.checks.includes(Kind::Spelling), c.spelling)
        << c.checks.spelling << c.checks.grammar;
    EXPECT_EQ(c.checks.includes(Kind::Grammar), c.grammar) << c.checks.spelling << c.checks.grammar;
  }
}

TEST(ProofreadingRanges, WordRangesAreNonEmptyRunsOfWholeCharacters) {
  const std::string text = "\xF0\x9F\x98\x80 teh";  // an emoji of four bytes, then "teh" at 5..8
  struct Case {
    ByteRange range;
    bool want;
  };
  // 0..8 spans the emoji, the space and "teh", so a range may hold more than one word; it only has
  // to be non-empty, stay within the eight bytes and cut no character.
  const Case cases[] = {
      {{5, 8}, true},  {{0, 4}, true}, {{0, 8}, true}, {{0, 2}, false},  // ends inside the emoji
      {{2, 8}, false},                                                   // starts inside it
      {{5, 5}, false},                                                   // empty
      {{6, 5}, false},                                                   // reversed
      {{5, 9}, false},                                                   // past the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_word_range(text, c.range), c.want) << c.range.start << ".." << c.range.end;
}

}  // namespace
}  // namespace tsr_proofreading
