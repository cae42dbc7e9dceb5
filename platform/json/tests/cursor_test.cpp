#include "json_text/cursor.hpp"

#include <gtest/gtest.h>

#include <string>

namespace json_text {
namespace {

// Passing over a whole text, held or skipped, must judge it as parse() does.
Result<void> pass_over(std::string_view text, bool hold) {
  Cursor c(text);
  if (hold) {
    if (auto m = c.hold(); !m) return std::unexpected(m.error());
  } else if (auto s = c.skip(); !s) {
    return s;
  }
  return c.finish();
}

TEST(Cursor, PassesOverTextAsParseJudgesIt) {
  const std::string texts[] = {
      "",
      "x",
      "[1,]",
      "[1 2]",
      "[1",
      "[",
      "[1,",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":1,}",
      "{\"a\":1 \"b\":2}",
      "{\"a\":1",
      "{\"a\"",
      "{\"a\":1,",
      "\"abc",
      "\"a\\qb\"",
      "\"\\uDC00\"",
      "\"a\nb\"",
      "\"\xFF\"",
      "01",
      "-",
      "1.",
      "1e+x",
      "tru",
      "trve",
      "{\n\"a\": [tru] }",
      "1 2",
      "[1]\n  x",
      "{\"a\":[{},[]],\"b\":{\"c\":null}} {",
      // well formed
      "[]",
      "{}",
      " {\"a\":[1,-2.5e3,true,false,null,\"\\u00e9\"],\"b\":{}} ",
      "[[[],{}]]",
  };
  for (const auto& t : texts) {
    const auto want = parse(t);
    for (bool hold : {false, true}) {
      const auto got = pass_over(t, hold);
      ASSERT_EQ(got.has_value(), want.has_value()) << t << (hold ? " held" : " skipped");
      if (!want) {
        EXPECT_EQ(got.error().display(), want.error().display()) << t;
      }
    }
  }
}

TEST(Cursor, SkipsAnyDepthButHoldsOnlyWhatParseHolds) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(pass_over(deep, false));
  const std::string limit = std::string(128, '[') + std::string(128, ']');
  const std::string under = std::string(127, '[') + std::string(127, ']');
  for (const std::string& t : {limit, under, std::string("1e400"), std::string("[-1e400]")}) {
    const auto want = parse(t);
    const auto held = pass_over(t, true);
    ASSERT_EQ(held.has_value(), want.has_value()) << t;
    if (!want) {
      EXPECT_EQ(held.error().display(), want.error().display()) << t;
    }
  }
  EXPECT_TRUE(pass_over(limit, false));
  EXPECT_TRUE(pass_over("[1e400]", false));  // only the form of a skipped number is checked
}

TEST(Cursor, WalksWhatItReadsAndCountsOnlyThat) {
  // One level entered, then a member skipped whatever its depth.
  const std::string text = "{\"skip\":" + std::string(500, '[') + std::string(500, ']') +
                           ", \"n\": 12, \"list\": [true, \"x\"]}";
  Cursor c(text);
  ASSERT_TRUE(c.enter_object());
  auto k = c.next_key();
  ASSERT_TRUE(k && *k == "skip");
  ASSERT_TRUE(c.skip());
  k = c.next_key();
  ASSERT_TRUE(k && *k == "n");
  auto n = c.scalar();
  ASSERT_TRUE(n);
  EXPECT_EQ(n->as_unsigned(), 12U);
  k = c.next_key();
  ASSERT_TRUE(k && *k == "list");
  ASSERT_TRUE(c.enter_array());
  EXPECT_EQ(c.depth(), 2U);
  ASSERT_EQ(c.next_item(), true);
  EXPECT_EQ(c.scalar()->as_bool(), true);
  ASSERT_EQ(c.next_item(), true);
  EXPECT_EQ(c.peek(), Kind::String);
  EXPECT_EQ(c.scalar()->as_string(), "x");
  EXPECT_EQ(c.next_item(), false);
  k = c.next_key();
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, std::nullopt);
  EXPECT_TRUE(c.finish());

  // Entering counts from the top: the 128th level is refused.
  const std::string open(200, '[');
  Cursor d(open);
  for (int i = 0; i < 127; ++i) {
    ASSERT_TRUE(d.enter_array()) << i;
    ASSERT_EQ(d.next_item(), true);
  }
  const auto refused = d.enter_array();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "recursion limit exceeded at line 1 column 128");
}

TEST(Cursor, ReadsAHeldValueLater) {
  const std::string text = "{\"v\": {\"a\": [1, 2]},\n \"t\": \"x\"}";
  Cursor c(text);
  ASSERT_TRUE(c.enter_object());
  ASSERT_EQ(*c.next_key(), "v");
  const auto mark = c.hold();
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->depth, 1U);
  ASSERT_EQ(*c.next_key(), "t");
  EXPECT_EQ(c.scalar()->as_string(), "x");
  ASSERT_EQ(*c.next_key(), std::nullopt);
  EXPECT_TRUE(c.finish());

  Cursor later = c.at(*mark);
  EXPECT_EQ(later.depth(), 1U);
  ASSERT_TRUE(later.enter_object());
  ASSERT_EQ(*later.next_key(), "a");
  ASSERT_TRUE(later.enter_array());
  ASSERT_EQ(later.next_item(), true);
  const auto one = later.scalar();
  EXPECT_EQ(one->from(), (Position{1, 14}));  // positions of the original text
  // A holding cursor counts the depth it stood at: 126 more levels fit, 127 do not.
  for (std::size_t extra : {126U, 127U}) {
    const std::string nested = "{\"v\":" + std::string(extra, '[') + std::string(extra, ']') + "}";
    Cursor h(nested);
    ASSERT_TRUE(h.enter_object());
    ASSERT_TRUE(h.next_key());
    EXPECT_EQ(h.hold().has_value(), extra == 126U) << extra;
  }
}

TEST(Cursor, RefusesCallsOutOfPlace) {
  Cursor c("[1]");
  EXPECT_FALSE(c.next_key());
  EXPECT_FALSE(c.enter_object());
  ASSERT_TRUE(c.enter_array());
  EXPECT_FALSE(c.finish());
  ASSERT_EQ(c.next_item(), true);
  EXPECT_FALSE(c.next_key());
  Cursor s("[1]");
  EXPECT_FALSE(s.scalar());
}

}  // namespace
}  // namespace json_text
