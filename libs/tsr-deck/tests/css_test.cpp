/*
 * Tests the parsing and rewriting helpers under the CSS style layer, one group per helper. The
 * first groups work on whole style strings: splitting them into declarations, looking one up,
 * listing unknown names, replacing one and expanding values through a resolver. The later groups
 * parse single values such as quoted text, lengths, angles, transforms and backgrounds, where an
 * empty optional means the text was rejected.
 */
#include "tsr_deck/css.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tsr_deck::css {
namespace {

// Of the six pieces between semicolons, the empty one and "junk" are dropped for having no colon,
// which leaves four. Names are lowercased; values keep their case.
TEST(Declarations, SplitsNamesAndValues) {
  const auto d = declarations(" COLOR : Red ; font-size: 20px !important;; junk ; :x; a: b!important!important");
  // Must be an ASSERT, since the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(d.size(), 4U);
  EXPECT_EQ(d[0], (Declaration{"color", "Red"}));
  EXPECT_EQ(d[1], (Declaration{"font-size", "20px"}));
  // A colon is enough to make a declaration, even with an empty name.
  EXPECT_EQ(d[2], (Declaration{"", "x"}));
  EXPECT_EQ(d[3], (Declaration{"a", "b"}));
  // With a space between, one marker stays in the value.
  EXPECT_EQ(declarations("a: b !important !important")[0].value, "b !important");
}

TEST(Declarations, LastOneWins) {
  EXPECT_EQ(declaration("color: red; color: blue", "color"), "blue");
  EXPECT_EQ(declaration("color: red", "font-size"), std::nullopt);
}

// Names come back lowercased and once per occurrence, so "colour" appears twice. The empty name in
// ": x" is not reported.
TEST(Unsupported, ReportsUnknownNamesInOrder) {
  EXPECT_EQ(unsupported("colour: red; color: red; colour: blue; : x; Float: left"),
            (std::vector<std::string>{"colour", "colour", "float"}));
  EXPECT_TRUE(unsupported("-tessa-skew: 3; border-radius: 4px; d: none").empty());
}

// The old declaration is cut out and the new one goes at the end, so order changes, and the
// remaining text keeps its own spacing, hence the leading space in the first result. A null value
// only removes. Pieces without a colon, such as "junk", survive, and an existing trailing
// semicolon is not doubled.
TEST(SetDeclaration, ReplacesAndAppends) {
  struct Case {
    std::string_view style, name;
    std::optional<std::string_view> value;
    std::string_view want;
  };
  const Case cases[] = {
      {"color: red; font-size: 20px", "color", "blue", " font-size: 20px;color: blue"},
      {"color: red", "COLOR", std::nullopt, ""},
      {"color: red;", "opacity", "0.5", "color: red;opacity: 0.5"},
      {"junk; Color: red", "color", std::nullopt, "junk"},
  };
  for (const auto& c : cases) EXPECT_EQ(set_declaration(c.style, c.name, c.value), c.want) << c.style;
}

TEST(ExpandValues, ResolvesOrDrops) {
  // Matches whole values exactly, so "var(--gap) !important" resolves only because the marker is
  // stripped before the call.
  const Resolver resolver = [](std::string_view v) -> std::optional<PropValue> {
    if (v == "var(--gap)") return PropValue::number(12);
    if (v == "calc(1/2)") return PropValue::number(0.5);
    if (v == "var(--missing)") return std::nullopt;
    return PropValue::text(std::string(v));
  };
  // When no value changes, the input returns untouched, odd spacing and junk included. Once one
  // changes, as below, the string is rebuilt as "name: value; " pairs, losing junk, markers and
  // unresolved declarations.
  EXPECT_EQ(expand_values("color : red;;junk", resolver), "color : red;;junk");
  EXPECT_EQ(expand_values("gap: var(--gap) !important; x: var(--missing); junk; o: calc(1/2); c: red", resolver),
            "gap: 12 !important; o: 0.5; c: red; ");
}

// Matching pairs are peeled repeatedly, so both layers around My Font go; a quote inside the text
// stays.
TEST(Text, StripsQuotes) {
  EXPECT_EQ(text("'\"My Font\"'"), "My Font");
  EXPECT_EQ(text("''"), "");
  EXPECT_EQ(text("a'b"), "a'b");
}

// Outer spaces are trimmed, but none may stand between number and unit. Points count one to one as
// pixels, and non-finite numbers are rejected.
TEST(LengthParse, ReadsUnits) {
  struct Case {
    std::string_view text;
    std::optional<Length> want;
  };
  const Case cases[] = {
      {"12pt", Length::px(12)},   {" 12px ", Length::px(12)},  {"12", Length::px(12)},
      {"-5%", Length::percent(-5)}, {"5 %", std::nullopt},     {"12 px", std::nullopt},
      {"inf", std::nullopt},      {"nan%", std::nullopt},      {"12pxpx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Length::parse(c.text), c.want) << c.text;
  EXPECT_DOUBLE_EQ(Length::percent(50).resolve(300), 150);
}

// Unlike lengths, angles allow no leading space, and units must be lowercase. A quarter turn is
// 0.25 * 360 = 90, and 1e400 is rejected because it overflows a double.
TEST(AngleDegrees, ReadsUnits) {
  struct Case {
    std::string_view text;
    std::optional<double> want;
  };
  const Case cases[] = {
      {"0.25turn", 90.0}, {"100grad", 90.0}, {"90deg", 90.0}, {"45", 45.0}, {"-90deg", -90.0},
      {" 45", std::nullopt}, {"45DEG", std::nullopt}, {"xdeg", std::nullopt}, {"1e400deg", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = angle_degrees(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-9) << c.text;
    }
  }
  // The input is a rounded pi, giving about 179.99985 degrees, so the tolerance is wider than
  // above.
  EXPECT_NEAR(*angle_degrees("3.14159rad"), 180.0, 0.001);
}

// Fields run rotateX, rotateY, translateZ, perspective. A repeated function replaces the earlier
// one, so 40px then 10 gives 10, not 50. One bad part rejects the whole text, and blanks mean no
// transform while an empty string is an error.
TEST(FlatTransform, ReadsFunctions) {
  struct Case {
    std::string_view text;
    std::optional<FlatTransform> want;
  };
  const Case cases[] = {
      {"NONE", FlatTransform{}},
      {"  ", FlatTransform{}},
      {"", std::nullopt},
      {"rotateY(30deg)", FlatTransform{0, 30, 0, 0}},
      {"translateZ(40px) translateZ(10)", FlatTransform{0, 0, 10, 0}},
      {"rotatex(0.5turn) perspective(800px)", FlatTransform{180, 0, 0, 800}},
      {"perspective(-10px)", std::nullopt},
      {"rotateX(10deg), rotateY(5deg)", std::nullopt},
      {"scale(2)", std::nullopt},
      {"rotateX(10deg", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(flat_transform(c.text), c.want) << c.text;
  EXPECT_TRUE(valid_flat_transform(" rotateY(5deg) "));
  EXPECT_FALSE(valid_flat_transform("skew(5deg)"));
}

// A space inside a URL needs quotes, though padding around a bare one is trimmed. Gradients keep
// their full text, function name included.
TEST(BackgroundImage, ReadsTheForms) {
  using Kind = BackgroundImage::Kind;
  struct Case {
    std::string_view text;
    std::optional<BackgroundImage> want;
  };
  const Case cases[] = {
      {"none", BackgroundImage{Kind::None, ""}},
      {"url('a b.png')", BackgroundImage{Kind::Url, "a b.png"}},
      {"url( a.png )", BackgroundImage{Kind::Url, "a.png"}},
      {"linear-gradient(red, blue)", BackgroundImage{Kind::Gradient, "linear-gradient(red, blue)"}},
      {"url(a b.png)", std::nullopt},
      {"url('')", std::nullopt},
      {"url('a.png\")", std::nullopt},
      {"url()", std::nullopt},
      {"calc(1px)", std::nullopt},
      {"red", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(background_image(c.text), c.want) << c.text;
}

// A colour passes as a background but not as a background image. A gradient with a single colour
// fails.
TEST(ValidBackground, ChecksWhatItWrites) {
  EXPECT_TRUE(valid_background("#223344"));
  EXPECT_TRUE(valid_background("url(a.png)"));
  EXPECT_TRUE(valid_background("linear-gradient(#000000, #FFFFFF)"));
  EXPECT_FALSE(valid_background("linear-gradient(#000000)"));
  EXPECT_FALSE(valid_background("nonsense"));
  EXPECT_TRUE(valid_background_image("none"));
  EXPECT_FALSE(valid_background_image("#223344"));
  EXPECT_FALSE(valid_background_image("radial-gradient(ellipse, #000000, #FFFFFF)"));
}

}  // namespace
}  // namespace tsr_deck::css
