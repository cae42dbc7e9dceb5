/*
 * Feeds short texts to the colour and padding parsers and checks small operations on colours. A
 * colour is four floats from 0 to 1, and the expected ones are mostly built from byte values by
 * rgb255. Text that does not read gives an empty optional, and a list drops it, so callers never
 * see an error. color_or_none sits on top of the same colour forms and keeps three answers apart:
 * a colour, an explicit none, and nothing usable.
 */
#include "tsr_deck/look.hpp"

#include <gtest/gtest.h>

namespace tsr_deck::look {
namespace {

using tsr_model::props::PropValue;

// Divides each channel by 255 without clamping, so rgb255(255, 59, 48) is about (1, 0.2314,
// 0.1882, 1). Leaving out the alpha means opaque.
Color rgb255(int r, int g, int b, int a = 255) {
  return {static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F,
          static_cast<float>(a) / 255.0F};
}

// Gives failure messages a readable form of a result that may be empty.
std::string show(const std::optional<Color>& c) {
  if (!c) return "none";
  return std::to_string(c->r) + " " + std::to_string(c->g) + " " + std::to_string(c->b) + " " + std::to_string(c->a);
}

TEST(ParseColor, ReadsTheForms) {
  struct Case {
    std::string_view text;
    std::optional<Color> want;
  };
  // Three digits are doubled one by one: #abc is aa bb cc, or 170, 187, 204. Eight digits put
  // alpha last, so 80 at the end is 128 / 255, about 0.502. Hex digits and "transparent" read in
  // either case.
  const Case cases[] = {
      {" #ff3b30 ", rgb255(255, 59, 48)},
      {"red", rgb255(255, 59, 48)},
      {"\t red\n", rgb255(255, 59, 48)},
      {"#abc", rgb255(170, 187, 204)},
      {"#ABC", rgb255(170, 187, 204)},
      {"#ff3b3080", rgb255(255, 59, 48, 128)},
      {"#FF3B30ff", rgb255(255, 59, 48)},
      {"transparent", Color{0, 0, 0, 0}},
      {"TRANSPARENT", Color{0, 0, 0, 0}},
      {"Transparent", Color{0, 0, 0, 0}},
      {"grey", rgb255(0x8e, 0x8e, 0x93)},
      {"gray", rgb255(0x8e, 0x8e, 0x93)},
      {"teal", rgb255(0x30, 0xb0, 0xc7)},  // from the catalog
      {"mint", rgb255(0x00, 0xc7, 0xbe)},
      {"brown", rgb255(0xa2, 0x84, 0x5e)},
      {"blue", rgb255(0x00, 0x7a, 0xff)},
      {"#ff3b3", std::nullopt},    // five digits
      {"#ff3b30a", std::nullopt},  // seven
      {"#ff3b30 red", std::nullopt},
      {"# ff3b30", std::nullopt},
      {"#gg0000", std::nullopt},
      {"#", std::nullopt},
      {"#ff3b", std::nullopt},  // no four-digit form
      {"#ff3b30ff00", std::nullopt},
      {"##abc", std::nullopt},
      {"Red", std::nullopt},  // names keep their case
      {"RED", std::nullopt},
      {"Teal", std::nullopt},
      {"rgb(255, 0, 0)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"\u00a0#abc\u3000", rgb255(170, 187, 204)},  // Unicode white space trims
  };
  for (const auto& c : cases) {
    const auto got = parse_color(c.text);
    // A mismatch in presence ends the test here, so the channel checks below have a value on both
    // sides.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text << ": " << show(got);
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->r, c.want->r) << c.text;
    EXPECT_FLOAT_EQ(got->g, c.want->g) << c.text;
    EXPECT_FLOAT_EQ(got->b, c.want->b) << c.text;
    EXPECT_FLOAT_EQ(got->a, c.want->a) << c.text;
  }
  // Checks red against plain decimals, independently of rgb255: 59 / 255 and 48 / 255.
  const auto red = parse_color("red");
  ASSERT_TRUE(red);
  EXPECT_NEAR(red->g, 0.2314, 1e-4);
  EXPECT_NEAR(red->b, 0.1882, 1e-4);
}

TEST(ParseColor, FiltersLists) {
  // Each piece is trimmed before it is read. Of the five here, "nope", the empty one and "#12"
  // drop out, and the order of the rest is kept.
  EXPECT_EQ(parse_colors("#fff, nope ,red,,#12", ","), (std::vector<Color>{rgb255(255, 255, 255), rgb255(255, 59, 48)}));
  EXPECT_EQ(parse_colors("black|white", "|"), (std::vector<Color>{rgb255(0, 0, 0), rgb255(255, 255, 255)}));
  EXPECT_TRUE(parse_colors("", ",").empty());
  // An empty separator must not cut the text into letters; it is read as one colour.
  EXPECT_EQ(parse_colors("blue", ""), (std::vector<Color>{rgb255(0, 0x7a, 0xff)}));
}

TEST(ParsePadding, TakesOneTwoOrFourNumbers) {
  struct Case {
    std::string_view text;
    std::optional<Padding> want;
  };
  // One number fills all four sides, two alternate (10 20 becomes 10, 20, 10, 20), and four are
  // taken in order. Any other count, a unit, a comma or a value that is not finite rejects the
  // whole text.
  const Case cases[] = {
      {"12", Padding{12, 12, 12, 12}},
      {"10 20", Padding{10, 20, 10, 20}},
      {"  10 \t 20\n", Padding{10, 20, 10, 20}},
      {"1 2 3 4", Padding{1, 2, 3, 4}},
      {"-1.5 +2 .5 3e1", Padding{-1.5F, 2, 0.5F, 30}},
      {"1 2 3", std::nullopt},
      {"1 2 3 4 5", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"10px", std::nullopt},
      {"10,20", std::nullopt},
      {"+-1", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_padding(c.text), c.want) << c.text;
}

TEST(ColorOps, AlphaMixAndLuminance) {
  // These fractions are exact in binary, which allows plain equality below. with_alpha multiplies
  // the alpha already there: 0.5 * 0.5 = 0.25.
  const Color a{0.25F, 0.5F, 0.75F, 0.5F}, b{1.0F, 0.0F, 0.125F, 1.0F};
  EXPECT_EQ(with_alpha(a, 0.5F), (Color{0.25F, 0.5F, 0.75F, 0.25F}));
  EXPECT_EQ(mix(a, b, 0.0F), a);
  EXPECT_EQ(mix(a, b, 1.0F), b);
  // Red goes from 0.25 by twice the distance 0.75 to 1.75, and alpha from 0.5 to 1.5.
  const Color beyond = mix(a, b, 2.0F);  // t is not clamped
  EXPECT_FLOAT_EQ(beyond.r, 1.75F);
  EXPECT_FLOAT_EQ(beyond.a, 1.5F);
  // Alpha plays no part: white with alpha 0 still has full luminance.
  EXPECT_FLOAT_EQ(luminance(Color{1, 1, 1, 0}), 1.0F);
  EXPECT_FLOAT_EQ(luminance(Color{0, 0, 0, 1}), 0.0F);
  EXPECT_FLOAT_EQ(luminance(Color{0, 1, 0, 1}), 0.7152F);
}

TEST(ColorOrNone, ReadsNoneColoursAndNothing) {
  struct Case {
    std::optional<PropValue> value;
    ColorOrNone want;
  };
  // Only lower-case "none", trimmed, means no colour. "None", a number and a broken hex text all
  // count as not given, the same as an absent value.
  const Case cases[] = {
      {std::nullopt, ColorOrNone::not_given()},
      {PropValue::text("none"), ColorOrNone::none()},
      {PropValue::text("  none "), ColorOrNone::none()},
      {PropValue::text("None"), ColorOrNone::not_given()},
      {PropValue::number(5), ColorOrNone::not_given()},
      {PropValue::text("#abc"), ColorOrNone::given(rgb255(170, 187, 204))},
      {PropValue::text(" red "), ColorOrNone::given(rgb255(255, 59, 48))},
      {PropValue::text("#zzz"), ColorOrNone::not_given()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(color_or_none(c.value), c.want) << (c.value ? c.value->display() : "(nothing)");
  }
}

}  // namespace
}  // namespace tsr_deck::look
