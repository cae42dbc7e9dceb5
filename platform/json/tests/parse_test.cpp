#include "json_text/parse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "json_text/nlohmann.hpp"
#include "json_text/write.hpp"

namespace json_text {
namespace {

TEST(Parse, SyntaxErrorsSayWhatAndWhere) {
  struct Case {
    std::string text;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // no byte order mark
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {std::string("\"a\x01\""),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {std::string("\"a\0\"", 4),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"[\"ok\", \"\xED\xA0\x80\"]",
       "invalid unicode code point at line 1 column 9"},                  // a surrogate in UTF-8
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},  // overlong
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trve", "expected ident at line 1 column 3"},
      {"{\n\"a\": tru }", "expected ident at line 2 column 9"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]\n  x", "trailing characters at line 2 column 3"},
      {"{\"a\":1}\r\n\r\n{", "trailing characters at line 3 column 1"},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {"{\"a\":" + std::string(127, '['), "recursion limit exceeded at line 1 column 132"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().display(), c.want) << c.text;
  }
}

TEST(Parse, AcceptsTheEdgesOfTheGrammar) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(deep)) << "127 levels are allowed";
  const std::string_view good[] = {
      "0",
      "-0",
      "0e400000000000000000000",
      "1E-2",
      "-12.5e+3",
      "\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"",
      " \t\r\n{ \"a\" : [ ] , \"b\" : { } } \n",
      "\"\\uD83D\\uDE00\"",
      "\"\\u0000\"",
      "1e-400",
  };
  for (auto text : good) EXPECT_TRUE(parse(text)) << text << ": " << parse(text).error().display();
}

TEST(Parse, NumbersKeepTheirKind) {
  struct Case {
    std::string_view text;
    NumberKind kind;
    double value;
  };
  const Case cases[] = {
      {"0", NumberKind::Unsigned, 0},
      {"18446744073709551615", NumberKind::Unsigned, 18446744073709551615.0},
      {"18446744073709551616", NumberKind::Float, 18446744073709551616.0},  // past u64
      {"-9223372036854775808", NumberKind::Signed, -9223372036854775808.0},
      {"-9223372036854775809", NumberKind::Float, -9223372036854775809.0},
      {"-0", NumberKind::Float, -0.0},
      {"120.0", NumberKind::Float, 120},
      {"1e2", NumberKind::Float, 100},
      {"1e-400", NumberKind::Float, 0},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v && v->is_number()) << c.text;
    EXPECT_EQ(v->number_kind(), c.kind) << c.text;
    EXPECT_EQ(v->as_double(), c.value) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->as_unsigned(), 18446744073709551615u);
  EXPECT_EQ(parse("-5")->as_signed(), -5);
}

TEST(Parse, StringsAreDecoded) {
  EXPECT_EQ(parse("\"a\\u00e9\\u6771\\uD83D\\uDE00\\n\"")->as_string(),
            "a\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\n");
  EXPECT_EQ(parse("\"\xE6\x9D\xB1\xE4\xBA\xAC\"")->as_string(), "\xE6\x9D\xB1\xE4\xBA\xAC");
  EXPECT_EQ(parse("\"\\u0000\"")->as_string(), std::string(1, '\0'));
}

TEST(Parse, KeepsRepeatedKeysAndPositions) {
  auto v = parse("{\n  \"id\": 1,\n  \"id\": [true, null]\n}");
  ASSERT_TRUE(v);
  const auto& m = v->members();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].key, "id");
  EXPECT_EQ(m[1].key, "id");
  EXPECT_EQ(m[0].key_from, (Position{2, 3}));
  EXPECT_EQ(m[0].key_to, (Position{2, 6}));
  EXPECT_EQ(m[0].value.from(), (Position{2, 9}));
  EXPECT_EQ(m[0].value.to(), (Position{2, 9}));
  EXPECT_EQ(m[1].value.from(), (Position{3, 9}));
  EXPECT_EQ(m[1].value.to(), (Position{3, 20}));
  EXPECT_EQ(m[1].value.items()[1].from(), (Position{3, 16}));
  EXPECT_EQ(v->from(), (Position{1, 1}));
  EXPECT_EQ(v->to(), (Position{4, 1}));
  EXPECT_EQ(v->find("id"), &m[1].value);  // the last one
  EXPECT_EQ(v->find("other"), nullptr);
}

TEST(Parse, DepthCapCanBeChosen) {
  EXPECT_TRUE(parse("[[1]]", ParseOptions{3}));
  EXPECT_EQ(parse("[[[1]]]", ParseOptions{3}).error().display(),
            "recursion limit exceeded at line 1 column 3");
}

}  // namespace
}  // namespace json_text

namespace json_text {
namespace {

// Cutting a document anywhere, or flipping any byte, gives either a value or
// a positioned error inside the text; never a crash.
TEST(Parse, DamagedTextFailsCleanly) {
  const std::string text =
      "{\"blocks\":[{\"id\":1,\"kind\":{\"Heading\":2},\"text\":\"\xE6\x9D\xB1 "
      "\\u00e9\\uD83D\\uDE00\",\n"
      "\"spans\":[{\"range\":{\"start\":0,\"end\":3},\"style\":{\"Foreground\":[220,38,38,255]}}],"
      "\"x\":-1.5e-7,\"ok\":true,\"none\":null}],\"next_id\":5}";
  ASSERT_TRUE(parse(text));
  const auto check = [](const std::string& damaged) {
    auto parsed = parse(damaged);
    if (parsed) return;
    ASSERT_TRUE(parsed.error().position) << damaged;
    const Position p = *parsed.error().position;
    EXPECT_GE(p.line, 1u) << damaged;
    EXPECT_LE(p.line, 2u) << damaged;
    EXPECT_LE(p.column, damaged.size()) << damaged;
  };
  for (std::size_t cut = 0; cut < text.size(); ++cut) check(text.substr(0, cut));
  const char replacements[] = {'"', '\\', '}', ']', ',', ':', '\x01', '\xFF', 'x', '0'};
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (char r : replacements) {
      std::string damaged = text;
      damaged[at] = r;
      check(damaged);
    }
  }
  for (std::size_t cut = 0; cut + 1 < text.size(); ++cut) {
    EXPECT_FALSE(parse(text.substr(0, cut))) << "a cut document is never whole: " << cut;
  }
}

// Containers inside containers, siblings after deep ones, repeated keys:
// every value lands in its own container, as nlohmann, which built the text,
// holds it.
TEST(Parse, NestedContainersHoldTheirOwnValues) {
  std::uint64_t seed = 0x853c49e6748fea9bull;
  auto next = [&](std::uint64_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % n;
  };
  std::function<nlohmann::ordered_json(int)> make = [&](int depth) -> nlohmann::ordered_json {
    const std::uint64_t pick = depth >= 14 ? next(3) : next(7);
    switch (pick) {
      case 0:
        return next(1000);
      case 1:
        return "s" + std::to_string(next(50));
      case 2:
        return nullptr;
      case 3:
      case 4: {
        auto a = nlohmann::ordered_json::array();
        for (auto n = next(5); n > 0; --n) a.push_back(make(depth + 1));
        return a;
      }
      default: {
        auto o = nlohmann::ordered_json::object();
        for (auto n = next(5); n > 0; --n) o["k" + std::to_string(next(8))] = make(depth + 1);
        return o;
      }
    }
  };
  for (int round = 0; round < 300; ++round) {
    const nlohmann::ordered_json tree = make(0);
    const std::string text = tree.dump();
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_EQ(to_nlohmann(*parsed), tree) << text;
    EXPECT_EQ(write(*parsed), text);
  }
  // Repeated keys in nested objects stay where they were.
  const std::string repeated =
      R"({"a":[{"a":1,"a":[2,{"a":3}]},{"a":4}],"a":{"b":[[],[[5]]],"b":6}})";
  auto parsed = parse(repeated);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(write(*parsed), repeated);
}

}  // namespace
}  // namespace json_text
