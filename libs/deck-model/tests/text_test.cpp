/*
 * Checks the text records: which JSON keys are written, how flow and writing mode are judged, and
 * how letters move. Typography and flow are left out of the JSON when they equal their defaults,
 * so the tests change single fields and compare with a known text. The motion tests set the clock,
 * delays, period and repeat count by hand, then ask for the phase, lift or angle of one letter.
 */
#include "deck_model/text.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

// Several tests compare with this exact text, so a new default for any of its five keys makes them
// fail together.
constexpr std::string_view default_style_json =
    R"({"family":"sans-serif","size":48,"weight":400,"italic":false,"color":[1,1,1,1]})";

TEST(TextBlock, PlainWritesOnlyRunsAlignAndLineHeight) {
  const auto block = TextBlock::plain("Hello", TextStyle::default_());
  EXPECT_EQ(to_json_text(block), std::string(R"({"runs":[{"text":"Hello","style":)") +
                                     std::string(default_style_json) +
                                     R"(}],"align":"start","lineHeight":1.2})");
  // The flow exists with its default value although the JSON has no key for it.
  EXPECT_EQ(block.flow, TextFlow::default_());
  EXPECT_EQ(to_json_text(TextBlock{}), R"({"runs":[],"align":"start","lineHeight":1.2})");
}

TEST(TextStyle, LeavesOutItsOptionalKeys) {
  EXPECT_EQ(to_json_text(TextStyle::default_()), default_style_json);

  TextStyle full;
  full.italic = true;
  full.underline = true;
  full.link = "#slide-2";
  full.letter_spacing = -0.5F;
  full.background = Color::hex(0x000000);
  full.strikethrough = true;
  full.background_shape = BackgroundShape{2, 10, {1, 0}};
  // One changed typography field writes the object with all its plain fields, here two empty
  // strings and a zero word spacing.
  full.typography.balance = true;
  EXPECT_EQ(
      to_json_text(full),
      R"({"family":"sans-serif","size":48,"weight":400,"italic":true,"color":[1,1,1,1],"underline":true,)"
      R"("link":"#slide-2","letterSpacing":-0.5,"background":[0,0,0,1],"strikethrough":true,)"
      R"("backgroundShape":{"radius":2,"skewDegrees":10,"padding":[1,0]},)"
      R"("typography":{"features":"","variations":"","wordSpacing":0,"balance":true}})");

  // Negative zero equals zero, so the key stays out just as for the default spacing.
  TextStyle negative_zero;
  negative_zero.letter_spacing = -0.0F;
  EXPECT_EQ(to_json_text(negative_zero), default_style_json);
  TextStyle nan_spacing;  // NaN is not zero: written, as null
  nan_spacing.letter_spacing = std::nanf("");
  EXPECT_NE(to_json_text(nan_spacing).find(R"("letterSpacing":null)"), std::string::npos);
  // A style with a NaN in it is unequal even to itself, so a comparison made to detect changes
  // would report one every time.
  EXPECT_NE(nan_spacing, nan_spacing);
}

TEST(Typography, WritesLanguageOnlyWhenSet) {
  TextStyle style;
  style.typography.language = "de-DE";
  EXPECT_EQ(
      to_json_text(style),
      R"({"family":"sans-serif","size":48,"weight":400,"italic":false,"color":[1,1,1,1],)"
      R"("typography":{"features":"","variations":"","wordSpacing":0,"balance":false,"language":"de-DE"}})");
  EXPECT_TRUE(Typography{}.is_default());
  Typography spaced;
  spaced.word_spacing = 1;
  EXPECT_FALSE(spaced.is_default());
  Typography featured;
  featured.features = "\"liga\" 0";
  EXPECT_FALSE(featured.is_default());
}

TEST(TextFlow, IsWrittenWhenNotTheDefault) {
  // A gap of 0 differs from no gap at all, which is written as null, so the field can't be tested
  // by its truth value.
  TextFlow zero_gap;
  zero_gap.gap = 0;
  TextFlow three_columns;
  three_columns.columns = 3;
  // Hyphens and writing mode appear in this case alone; the other written flows leave both keys
  // out because they are at their defaults.
  TextFlow vertical;
  vertical.hyphens = Hyphens::Auto;
  vertical.writing_mode = WritingMode::VerticalRl;
  struct Case {
    TextFlow flow;
    std::string_view want;
  };
  const Case cases[] = {
      {TextFlow::default_(), ""},
      {zero_gap, R"({"columns":1,"gap":0,"orphans":2,"widows":2,"initialLetter":0})"},
      {three_columns, R"({"columns":3,"gap":null,"orphans":2,"widows":2,"initialLetter":0})"},
      {vertical,
       R"({"columns":1,"gap":null,"orphans":2,"widows":2,"initialLetter":0,"hyphens":"auto","writingMode":"vertical-rl"})"},
  };
  for (const auto& c : cases) {
    TextBlock block;
    block.flow = c.flow;
    const std::string json = to_json_text(block);
    const auto at = json.find(R"("flow":)");
    // An empty expectation means that the flow key must be missing altogether.
    if (c.want.empty()) {
      EXPECT_EQ(at, std::string::npos) << json;
      EXPECT_TRUE(c.flow.is_default());
    } else {
      ASSERT_NE(at, std::string::npos) << c.want;
      // The key with its quotes and colon has 7 characters, so the value starts at at + 7. The
      // length stops one short of the end to drop the block's closing brace, which works because
      // flow is the last key.
      EXPECT_EQ(json.substr(at + 7, json.size() - at - 8), c.want);
      EXPECT_FALSE(c.flow.is_default());
    }
  }
}

TEST(TextFlow, FragmentsWithColumnsOrAnInitialLetter) {
  struct Case {
    std::uint8_t columns, initial_letter;
    bool want;
  };
  // An initial letter of 1 changes nothing, and 0 columns count like one; fragmentation starts at
  // 2 for either value.
  const Case cases[] = {{1, 1, false}, {1, 2, true}, {2, 0, true}, {0, 0, false}, {1, 0, false}};
  for (const auto& c : cases) {
    TextFlow f;
    f.columns = c.columns;
    f.initial_letter = c.initial_letter;
    // The casts matter for the message: streaming a std::uint8_t prints a character and not a
    // number.
    EXPECT_EQ(f.is_fragmented(), c.want)
        << int(c.columns) << " columns, initial " << int(c.initial_letter);
  }
}

TEST(WritingMode, ReadsExactCssNames) {
  struct Case {
    std::string_view text;
    std::optional<WritingMode> want;
  };
  // Matching is exact, so other letter case, a leading space and an empty string all give no
  // value.
  const Case cases[] = {
      {"horizontal-tb", WritingMode::HorizontalTb},
      {"vertical-rl", WritingMode::VerticalRl},
      {"vertical-lr", WritingMode::VerticalLr},
      {"sideways-rl", WritingMode::SidewaysRl},
      {"sideways-lr", WritingMode::SidewaysLr},
      {"VERTICAL-RL", std::nullopt},
      {" vertical-rl", std::nullopt},
      {"tb-rl", std::nullopt},  // an old value of the property
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(writing_mode_from_css(c.text), c.want) << c.text;
    if (c.want) {
      // Checks the way back as well, so the name written to JSON can be read again by
      // writing_mode_from_css.
      EXPECT_EQ(json_name(*c.want), c.text);
    }
  }
  // Lines run down the page in a vertical mode, so their length comes from the height of 200 and
  // not from the width of 800.
  EXPECT_EQ(inline_extent(WritingMode::SidewaysLr, 800, 200), 200);
  EXPECT_EQ(inline_extent(WritingMode::HorizontalTb, 800, 200), 800);
  EXPECT_TRUE(is_vertical(WritingMode::SidewaysRl));
  EXPECT_FALSE(is_vertical(WritingMode::HorizontalTb));
}

TEST(TextBlock, JoinsItsRunsText) {
  TextBlock block;
  block.runs = {{"Hel", TextStyle::default_()}, {"lo", TextStyle::default_()}};
  EXPECT_EQ(block.text(), "Hello");
  EXPECT_EQ(TextBlock{}.text(), "");
}

TEST(LetterMotion, MovesEachLetterAfterItsDelay) {
  LetterMotion m;
  m.kind = LetterMotionKind::JumpArc;
  m.amount = 10;
  m.period = 1;
  m.repeat = 2;
  // Two delays serve every letter: letter 3 starts at 0.5 + 3 * 0.1 = 0.8, although the list has
  // no entry for it.
  m.delays = {0.5F, 0.1F};
  struct Case {
    float time;
    std::optional<float> phase;
  };
  // With a start at 0.8 and two periods of 1, time 1.3 gives 0.5 and time 2.7 gives 1.9, which is
  // 0.9 of the second round. At 0.8 the letter hasn't begun yet, and by 2.9 both rounds are over.
  const Case cases[] = {{0.7F, std::nullopt}, {0.8F, std::nullopt}, {0.9F, 0.1F},
                        {1.3F, 0.5F},         {2.7F, 0.9F},         {2.9F, std::nullopt}};
  for (const auto& c : cases) {
    m.time = c.time;
    const auto got = m.phase(3);
    // This must stop the test on a mismatch, since the comparison below reads both optionals.
    ASSERT_EQ(got.has_value(), c.phase.has_value()) << c.time;
    if (got) {
      EXPECT_NEAR(*got, *c.phase, 1e-4F) << c.time;
    }
  }
  m.time = 1.3F;
  EXPECT_NEAR(m.lift(3), 10, 1e-3F);  // the top of the jump
  EXPECT_EQ(m.angle(3), 0);
  // The reserved height is the full amount of the jump, and a rotation reserves none.
  EXPECT_EQ(m.reserved_lift(), 10);
  m.kind = LetterMotionKind::RotateY;
  m.amount = 2;
  // The amount counts turns here: phase 0.5 of 2 turns is one turn, or 2 * pi.
  EXPECT_NEAR(m.angle(3), 2 * std::numbers::pi_v<float>, 1e-3F);  // half of two turns
  EXPECT_EQ(m.lift(3), 0);
  EXPECT_EQ(m.reserved_lift(), 0);
  EXPECT_EQ(to_json_text(m),
            R"({"kind":"rotateY","amount":2,"time":1.3,"period":1,"repeat":2,"delays":[0.5,0.1]})");
}

TEST(LetterMotion, JumpCurves) {
  LetterMotion m;
  m.amount = 1;
  m.period = 1;
  m.repeat = 1;
  // With no delays letter 0 starts at 0, so the phase is 0.25 in all three cases.
  m.time = 0.25F;
  // The sine of pi / 4 is about 0.7071. The smooth curve squares it to 0.5, and the arc gives 4 *
  // 0.25 * 0.75 = 0.75, so the three kinds can't be mistaken for one another.
  const float s = std::sin(std::numbers::pi_v<float> * 0.25F);
  m.kind = LetterMotionKind::JumpSine;
  EXPECT_NEAR(m.lift(0), s, 1e-5F);
  m.kind = LetterMotionKind::JumpSmooth;
  EXPECT_NEAR(m.lift(0), s * s, 1e-5F);
  m.kind = LetterMotionKind::JumpArc;
  EXPECT_NEAR(m.lift(0), 0.75F, 1e-5F);
}

}  // namespace
