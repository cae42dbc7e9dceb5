/*
 * Checks the parsers for family lists, features, variations and language tags against tables of
 * inputs and expected results. Each loop streams the input text into the failure message, so a
 * failing row can be found without a debugger. Rejected input matters as much as accepted input:
 * the family list reports it with a flag and keeps earlier entries, while features and variations
 * give nullopt for the whole value.
 */
#include <gtest/gtest.h>

#include "richtext/font.hpp"
#include "richtext/style.hpp"

namespace richtext {
namespace {

// The array type takes exactly four characters plus the terminator, so a literal of another length
// does not compile. The terminator is dropped.
Tag tag(const char (&s)[5]) { return {s[0], s[1], s[2], s[3]}; }

TEST(FamilyList, ParsesNamesAndGenericKeywords) {
  struct Case {
    std::string_view css;
    std::vector<FamilyEntry> want;
    bool complete;
  };
  // When complete is false, the entries before the faulty one stay: "Foo, , serif" gives Foo
  // alone. An empty list is not an error, and runs of spaces inside a bare name shrink to one.
  const Case cases[] = {
      {"", {}, true},
      {"  ", {}, true},
      {"serif", {Generic::Serif}, true},
      {"SANS-SERIF", {Generic::SansSerif}, true},
      {"\"Unknown\", sans-serif", {std::string("Unknown"), Generic::SansSerif}, true},
      {"'serif'", {std::string("serif")}, true},  // quoted keywords are names
      {"Fira   Sans ,monospace", {std::string("Fira Sans"), Generic::Monospace}, true},
      {"Foo, Fira Sans", {std::string("Foo"), std::string("Fira Sans")}, true},
      {"'Esc\\'aped'", {std::string("Esc'aped")}, true},
      {"Foo,", {std::string("Foo")}, false},          // trailing comma
      {"Foo, , serif", {std::string("Foo")}, false},  // empty entry
      {"\"Open", {}, false},                          // unterminated
      {"Foo \"Bar\"", {}, false},                     // quote inside a bare name
      {"12px Foo", {}, false},                        // not an identifier
  };
  for (const auto& c : cases) {
    const auto got = parse_family_list(c.css);
    EXPECT_EQ(got.entries, c.want) << c.css;
    EXPECT_EQ(got.complete, c.complete) << c.css;
  }
}

TEST(Features, ParseTheCssSyntax) {
  using F = std::vector<Feature>;
  struct Case {
    std::string_view css;
    std::optional<F> want;
  };
  // F{} and nullopt are different answers: "normal" is valid and sets nothing, while "" is
  // invalid. A tag with no value, or with "on", gets 1.
  const Case cases[] = {
      {"normal", F{}},
      {"\"tnum\"", F{{tag("tnum"), 1}}},
      {"'liga' off, \"ss01\" on , 'salt' 3",
       F{{tag("liga"), 0}, {tag("ss01"), 1}, {tag("salt"), 3}}},
      {"", std::nullopt},
      {"tnum", std::nullopt},          // unquoted tag
      {"\"tnu\"", std::nullopt},       // three letters
      {"\"tnum\" -1", std::nullopt},   // negative value
      {"\"tnum\" 1 2", std::nullopt},  // two values
      {"\"tnum\",", std::nullopt},     // trailing comma
      {"+tnum", std::nullopt},         // HarfBuzz's own syntax is not CSS
  };
  for (const auto& c : cases) EXPECT_EQ(parse_features(c.css), c.want) << c.css;
}

TEST(Variations, ParseTheCssSyntax) {
  using V = std::vector<Variation>;
  struct Case {
    std::string_view css;
    std::optional<V> want;
  };
  // The fractional value 75.5 is exact in binary, so comparing floats with == is sound here. A tag
  // without a number fails, unlike in the features table.
  const Case cases[] = {
      {"normal", V{}},
      {"\"wght\" 650", V{{tag("wght"), 650.0F}}},
      {"'wdth' 75.5, 'slnt' -10", V{{tag("wdth"), 75.5F}, {tag("slnt"), -10.0F}}},
      {"\"wght\"", std::nullopt},
      {"\"wght\" bold", std::nullopt},
      {"wght=650", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_variations(c.css), c.want) << c.css;
}

TEST(LanguageTag, AcceptsWellFormedTags) {
  struct Case {
    std::string_view tag;
    bool want;
  };
  // The rejected rows each break one rule: "e" is a lone letter other than x or i, "en_US" has a
  // character that is neither letter nor digit, "toolongsubtag" exceeds 8 characters, and "12"
  // does not start with letters.
  const Case cases[] = {{"en", true},         {"en-US", true},
                        {"zh-Hant-TW", true}, {"x-private", true},
                        {"", false},          {"e", false},
                        {"en_US", false},     {"en-", false},
                        {"-en", false},       {"toolongsubtag", false},
                        {"12", false}};
  for (const auto& c : cases) EXPECT_EQ(is_language_tag(c.tag), c.want) << c.tag;
}

}  // namespace
}  // namespace richtext
