/*
 * Checks the decimal text written for doubles and floats. Two tables pin exact spellings,
 * including where positional digits give way to an exponent, and a third test requires random
 * doubles to parse back to the same bits. The tables fix the layout and the random test fixes the
 * precision, so a changed writer has to satisfy both.
 */
#include "common/number.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace common {
namespace {

TEST(NumberWriter, WritesDoublesInTheSharedLayout) {
  struct Case {
    double value;
    std::string_view text;
  };
  // The literal 9007199254740993.0 is 2^53 + 1, which no double holds; it rounds to
  // 9007199254740992 before the writer sees it.
  const Case cases[] = {
      {120, "120.0"},
      {0, "0.0"},
      {-0.0, "-0.0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1.2345e20, "1.2345e20"},
      {0.00001, "0.00001"},  // exponent -5 stays positional
      {0.000123, "0.000123"},
      {0.000001, "1e-6"},  // below -5 takes the exponent form
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1.5e-7, "-1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f64(c.value), c.text) << c.text;
}

TEST(NumberWriter, WritesFloatsWithTheirOwnShortestDigits) {
  struct Case {
    float value;
    std::string_view text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},  // not 0.10000000149011612
      {120.0f, "120.0"}, {16777216.0f, "16777216.0"},
      {1e16f, "1e16"},   {3.4028235e38f, "3.4028235e38"},
      {1e-6f, "1e-6"},   {0.00001f, "0.00001"},
      {-0.0f, "-0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text) << c.text;
}

TEST(NumberWriter, EveryWrittenDoubleReadsBackExactly) {
  std::mt19937_64 engine(7);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(bits(engine));
    // NaN and infinities are left to the table above, which expects words for them.
    if (!std::isfinite(value)) continue;
    // append_f64 adds to the string, so text left from the previous round would spoil the parse.
    text.clear();
    append_f64(text, value);
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc{}) << text;
    ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
    // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

}  // namespace
}  // namespace common
