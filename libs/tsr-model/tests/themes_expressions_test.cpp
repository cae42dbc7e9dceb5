/*
 * Checks how var(--name) references and calc(...) expressions in theme values are resolved, and
 * how references inside markup source are expanded. Each test builds a lookup from a map of tokens
 * and passes it to resolve or expand_source. resolve gives no value when a reference cannot be
 * settled or a limit is passed, but returns malformed expressions as they stand; expand_source
 * leaves what it cannot settle in place.
 */
#include "tsr_model/themes/expressions.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tsr_model::themes::expressions {
namespace {

using props::PropValue;

// The lookup owns its map, so changing the caller's map later has no effect on it. The transparent
// std::less<> lets find take a string_view without building a string.
Lookup tokens(std::map<std::string, PropValue, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<PropValue> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Puts the given number of parenthesis pairs inside calc's own, so nested_calc(2) is calc(((1))).
std::string nested_calc(int levels) {
  return "calc(" + std::string(static_cast<std::size_t>(levels), '(') + "1" +
         std::string(static_cast<std::size_t>(levels), ')') + ")";
}

TEST(ThemeExpressions, ResolveTable) {
  const auto lookup = tokens({{"gap", PropValue::number(24)},
                              {"a", PropValue::text("var(--a)")},
                              {"font", PropValue::text("Inter")},
                              {"flag", PropValue::boolean(true)}});
  struct Case {
    std::string text;
    std::optional<PropValue> want;
  };
  // A value that is nothing but one reference keeps the token's type, so var(--gap) is the number
  // 24, while one leading space makes the result text. A calc that cannot be worked out, because
  // of a unit, an exponent or a division by zero, stays as written. Inside calc, 31 nested pairs
  // are accepted and 32 are not.
  const Case cases[] = {
      {"var(--gap)", PropValue::number(24)},
      {" var(--gap)", PropValue::text(" 24")},
      {"calc(var(--gap) * 2)", PropValue::number(48)},
      {"var(--gap)px", PropValue::text("24px")},
      {"var(--flag)", PropValue::boolean(true)},
      {"var(--missing)", std::nullopt},
      {"var(--missing, 4)", PropValue::text("4")},
      {"var(--missing, calc(2 + 2))", PropValue::number(4)},
      {"var(--missing,)", PropValue::text("")},
      {"var(--missing, Inter, sans-serif)", PropValue::text("Inter, sans-serif")},
      {"var(--a)", std::nullopt},  // a cycle ends at the limits
      {"calc( 1 + 2 * 3 )", PropValue::number(7)},
      {"calc(-(2 + 3) * 2)", PropValue::number(-10)},
      {"calc(2 - -3)", PropValue::number(5)},
      {"calc(1 - 2 - 3)", PropValue::number(-4)},
      {"calc(7/2)", PropValue::number(3.5)},
      {"calc(.5 + 5.)", PropValue::number(5.5)},
      {"calc(1/0)", PropValue::text("calc(1/0)")},
      {"calc((1 + 2)", PropValue::text("calc((1 + 2)")},
      {"calc()", PropValue::text("calc()")},
      {"calc(2(3))", PropValue::text("calc(2(3))")},
      {"calc(10px + 2px)", PropValue::text("calc(10px + 2px)")},
      {"calc(1e3)", PropValue::text("calc(1e3)")},
      {"calc(1.2.3)", PropValue::text("calc(1.2.3)")},
      {nested_calc(31), PropValue::number(1)},
      {nested_calc(32), PropValue::text(nested_calc(32))},
      {"xvar(--gap)", PropValue::text("xvar(--gap)")},
      {"my-var(--gap)", PropValue::text("my-var(--gap)")},
      {"var(--gap", PropValue::text("var(--gap")},
      {"var(x)", PropValue::text("var(x)")},
      {"var(--a.b)", PropValue::text("var(--a.b)")},
      {"var( --gap )", PropValue::number(24)},
      {"plain text", PropValue::text("plain text")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(PropValue::text(c.text), lookup), c.want) << c.text;
  }
  EXPECT_EQ(resolve(PropValue::number(3), lookup), PropValue::number(3));
}

TEST(ThemeExpressions, Limits) {
  const auto lookup = tokens({{"gap", PropValue::number(24)}});
  const std::string long_text(70000, 'x');
  // The size limit applies only to text that contains a reference, as the next check shows.
  EXPECT_EQ(resolve(PropValue::text(long_text + "var(--gap)"), lookup), std::nullopt);
  EXPECT_EQ(resolve(PropValue::text(long_text), lookup), PropValue::text(long_text)) << "no var(: unchanged";

  std::string many;
  for (int i = 0; i < 256; ++i) many += "var(--gap) ";
  EXPECT_TRUE(resolve(PropValue::text(many), lookup));
  EXPECT_EQ(resolve(PropValue::text(many + "var(--gap)"), lookup), std::nullopt) << "the 257th reference";

  // 16 levels of tokens referring to the next: depth 0 to 15 resolve.
  std::map<std::string, PropValue, std::less<>> chain;
  for (int i = 0; i < 20; ++i) {
    chain.insert_or_assign("t" + std::to_string(i), PropValue::text("var(--t" + std::to_string(i + 1) + ")"));
  }
  // Overwrites t15 with a number, so the walk from t0 to t15 takes 16 lookups and the entries
  // after it are not reached.
  chain.insert_or_assign("t15", PropValue::number(1));
  const auto deep = tokens(chain);
  EXPECT_EQ(resolve(PropValue::text("var(--t0)"), deep), PropValue::number(1));
  chain.insert_or_assign("t15", PropValue::text("var(--t16)"));
  // The chain now ends one token later and would need a seventeenth lookup, which is refused.
  chain.insert_or_assign("t16", PropValue::number(1));
  EXPECT_EQ(resolve(PropValue::text("var(--t0)"), tokens(chain)), std::nullopt);
}

TEST(ThemeExpressions, MarkupSources) {
  const auto lookup = tokens({{"fill", PropValue::text("a<b")}, {"big", PropValue::number(1e21)}});
  // A token's text is escaped for markup, as the < in a<b shows, and 1e21 is written out without
  // an exponent. The unknown --nope is kept and does not spoil the rest of the source.
  EXPECT_EQ(expand_source(R"svg(<rect fill="var(--fill)" w="var(--big)" x="var(--nope)"/>)svg", lookup),
            R"svg(<rect fill="a&lt;b" w="1000000000000000000000" x="var(--nope)"/>)svg");
  EXPECT_EQ(expand_source("no references", lookup), "no references");
  std::string many;
  for (int i = 0; i < 4097; ++i) many += "var(--fill)";
  // The first reference is expanded and the last is not, so running out of budget does not fail
  // the whole call as it does in resolve.
  const std::string out = expand_source(many, lookup);
  EXPECT_TRUE(out.ends_with("var(--fill)")) << "once the budget is spent, references stay";
  EXPECT_TRUE(out.starts_with("a&lt;b"));
}

}  // namespace
}  // namespace tsr_model::themes::expressions
