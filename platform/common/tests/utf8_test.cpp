/*
 * Checks UTF-8 validation, encoding, repair and lowercasing against fixed byte strings. Validation
 * is tested as a prefix length and as a yes or no answer, and the encoder's output is fed back to
 * the validator, so the two must agree on what is well formed.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(Utf8, ChecksStrictly) {
  struct Case {
    std::string_view bytes;
    std::size_t valid_prefix;
  };
  const Case cases[] = {
      {"plain", 5},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", 6},  // 東京
      {"\xF0\x9F\x98\x80", 4},          // U+1F600
      {"a\xC0\xAF", 1},                 // overlong "/"
      {"a\xE0\x80\xAF", 1},             // overlong three-byte form
      {"a\xED\xA0\x80", 1},             // a surrogate
      {"a\xF4\x90\x80\x80", 1},         // above U+10FFFF
      {"ab\xE6\x9D", 2},                // cut short
      {"\x80", 0},                      // a lone continuation byte
      {"\xFF", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.valid_prefix) << c.bytes;
    // Text is valid exactly when its valid prefix is all of it: "ab" plus a cut-off character
    // gives 2 of 4 bytes, so false.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid_prefix == c.bytes.size()) << c.bytes;
  }
}

TEST(Utf8, EncodesCodePoints) {
  struct Case {
    char32_t c;
    std::string_view bytes;
  };
  // The rows sit on both sides of each length change: 0x7F takes one byte and 0x80 two, 0x7FF two
  // and 0x800 three.
  const Case cases[] = {
      {U'\0', std::string_view("\0", 1)},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'東', "\xE6\x9D\xB1"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    // Starting with "x" shows that append_utf8 keeps what the string already holds.
    std::string out = "x";
    append_utf8(out, c.c);
    EXPECT_EQ(out, "x" + std::string(c.bytes)) << "U+" << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_TRUE(is_valid_utf8(out)) << "U+" << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(Utf8, ReplacesIllFormedBytes) {
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(to_valid_utf8("\xE6\x9D\xB1"), "\xE6\x9D\xB1");
  // Each byte of the cut-off character gets its own U+FFFD, so two bytes in give two replacements
  // out.
  EXPECT_EQ(to_valid_utf8("\xE6\x9D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace common

namespace {

TEST(Utf8, LowercasesFully) {
  // Lowercasing can lengthen text: U+0130 becomes i plus U+0307, two bytes turning into three.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"IMAGE", "image"}, {"\u00c0B", "\u00e0b"}, {"\u0130", "i\u0307"}, {"\u03a3\u039f", "\u03c3\u03bf"}, {"", ""},
      {"already", "already"}};
  for (const auto& [text, want] : cases) EXPECT_EQ(common::lowercase(text), want) << text;
}

}  // namespace
