#include <gtest/gtest.h>

#include "vim/text.hpp"

namespace vim {
namespace {

TEST(View, LinesAndCharacters) {
  const std::string text = "ab\n\ne\xCC\x81x";  // e with a combining acute
  const View v{text, {}, 0, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(v.line_count(), 3u);
  EXPECT_EQ(v.line_start(1), 0u);
  EXPECT_EQ(v.line_end(0), 2u);
  EXPECT_EQ(v.next_line_start(0), 3u);
  EXPECT_EQ(v.line_offset(2), 4u);
  EXPECT_EQ(v.line_offset(9), 4u);
  EXPECT_EQ(v.line_index(4), 2u);
  EXPECT_EQ(v.next_char(4), 7u);  // the mark belongs to its letter
  EXPECT_EQ(v.prev_char(7), 4u);
  EXPECT_EQ(v.normal_cursor(2), 1u);   // not on the line feed
  EXPECT_EQ(v.normal_cursor(3), 3u);   // an empty line
  EXPECT_EQ(v.normal_cursor(99), 7u);  // the last character
  EXPECT_EQ(v.column(7), 1u);
}

TEST(View, AtomicRangesAreOneCharacter) {
  const std::string text = "a\xEF\xBF\xBC" "b";
  const Range atomic[] = {{1, 4}};
  const View v{text, atomic, 0, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(v.next_char(1), 4u);
  EXPECT_EQ(v.prev_char(4), 1u);
}

}  // namespace
}  // namespace vim
