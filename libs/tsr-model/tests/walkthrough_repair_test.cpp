/*
 * Feeds damaged excerpts to repair() and checks which lines of a small code sample each is
 * re-anchored to, or that none match well enough. The table runs through one loop; each wanted
 * anchor carries the matched text and its byte offset, with the version passed through.
 */
#include "tsr_model/walkthrough/repair.hpp"

#include <gtest/gtest.h>

namespace tsr_model::walkthrough {
namespace {

TEST(AnchorRepair, FindsTheBestMatchingLines) {
  // The same statement stands at bytes 16 and 65, after four blanks of indentation, so a start of
  // 0 picks the first and 80 the second.
  const std::string code = "fn main() {\n    let total = sum(values);\n    print(total);\n}\n    let total = sum(values);";
  struct Case { std::string excerpt; std::uint64_t start; std::optional<Anchor> want; };
  const Case cases[] = {
      {"( ) ;", 0, std::nullopt},
      {"let total = add(values);", 0, Anchor{7, "let total = sum(values);", 16, AnchorKind::Lines}},
      {"let total = add(values);", 80, Anchor{7, "let total = sum(values);", 65, AnchorKind::Lines}},  // nearer
      {"let count = add(items);", 0, std::nullopt},   // one word of four
      {"let sum x y", 0, Anchor{7, "let total = sum(values);", 16, AnchorKind::Lines}},  // half qualifies
      {"print(total)\n}", 0, Anchor{7, "print(total);\n}", 45, AnchorKind::Lines}},
      {"total total total", 0, std::nullopt},           // repeats match as often as they occur
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repair(code, Anchor{7, c.excerpt, c.start, AnchorKind::Lines}), c.want) << c.excerpt;
  }
  EXPECT_EQ(repair("", Anchor{std::nullopt, "word", 0, AnchorKind::Text}), std::nullopt);
}

}  // namespace
}  // namespace tsr_model::walkthrough
