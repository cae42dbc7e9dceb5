/*
 * Pins two ways of escaping text: both spell out control characters, but only debug_quoted adds
 * surrounding quotes and escapes inner ones.
 */
#include "common/quote.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DebugQuoted, EscapesWhatCouldBreakTheMessage) {
  struct Case {
    std::string_view text, want;
  };
  // The explicit length 6 keeps the NUL and the y after it inside the view.
  const Case cases[] = {
      {"a.png", R"("a.png")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string_view("x\n\t\r\0y", 6), R"("x\n\t\r\0y")"},
      {"\x1b[31m", R"("\u{1b}[31m")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(common::debug_quoted(c.text), c.want) << c.want;
}

TEST(EscapeControls, EscapesControlsButNotQuotes) {
  EXPECT_EQ(common::escape_controls(std::string_view("a\"b\n\0\x7f", 6)), R"(a"b\n\0\u{7f})");
  EXPECT_EQ(common::escape_controls("\nTSR_SCRIPT_RESULT pass"), R"(\nTSR_SCRIPT_RESULT pass)");
}

}  // namespace
