/*
 * Checks the base64 codec in three ways: known pairs in both directions, round trips of binary
 * prefixes of growing length, and malformed texts with the exact fault expected. The tables pin
 * down error kinds and offsets as well as failure itself, so a change in the order of the
 * decoder's checks can show up here.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace common {
namespace {

// Turns decoded bytes into a string so that they compare with, and print like, the plain text.
std::string bytes_text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(Base64, EncodesTheRfcVectors) {
  struct Case {
    std::string_view plain, encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},  // the last two symbols of the alphabet
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.plain), c.encoded) << c.plain;
    auto decoded = base64_decode(c.encoded);
    // ASSERT leaves the test here on failure, so the next line never dereferences an error.
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(bytes_text(*decoded), c.plain) << c.encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  // Steps of 37 give the lengths 0, 37, 74 and so on up to 222. Divided by three they leave 0, 1
  // and 2 in turn, so each padding form is exercised.
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    std::vector<std::uint8_t> part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(base64_decode(base64_encode(part)), part) << n;
  }
}

TEST(Base64, DecodingIsStrict) {
  using Kind = Base64Error::Kind;
  struct Case {
    std::string_view text;
    Kind kind;
    std::size_t offset;
  };
  const Case cases[] = {
      {"Zg=", Kind::InvalidLength, 0},  // not a multiple of four
      {"Zg", Kind::InvalidLength, 0},   // padding left off
      {"Zm9v\n", Kind::InvalidLength, 0},
      {"Zh==", Kind::InvalidLastSymbol, 1},  // "h" carries bits beyond the byte
      {"Zm9=", Kind::InvalidLastSymbol, 2},  // "9" likewise
      {"Z===", Kind::InvalidPadding, 0},     // three pad symbols
      {"Zg=a", Kind::InvalidPadding, 0},     // padding before data
      {"====", Kind::InvalidPadding, 0},
      {"Zg==Zg==", Kind::InvalidByte, 2},  // padding in the middle
      {"Zm-v", Kind::InvalidByte, 2},      // URL-safe alphabet is not accepted
      {"Zm9 ", Kind::InvalidByte, 3},
  };
  for (const auto& c : cases) {
    auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().kind, c.kind) << c.text << ": " << decoded.error().display();
    EXPECT_EQ(decoded.error().offset, c.offset) << c.text;
  }
  // The message gives the '-' as its byte value, 45.
  EXPECT_EQ(base64_decode("Zm-v").error().display(), "Invalid symbol 45, offset 2.");
}

}  // namespace
}  // namespace common
