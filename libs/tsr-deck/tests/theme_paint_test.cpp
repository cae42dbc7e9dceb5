/*
 * Checks how a theme's paint setting becomes a shader record. Resolving has three outcomes:
 * nothing, an error text, or a record. Building the record replaces unusable speeds, colours and
 * parameters with defaults and reports no error, so a faulty theme still paints.
 */
#include "tsr_deck/theme_paint.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tsr_deck::theme_paint {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue text(std::string_view t) { return PropValue::text(std::string(t)); }

// Three distinct pure colours, so that a test can tell which entry of the look a fallback came
// from.
look::Look fallback_look() {
  look::Look l;
  l.accent = look::Color::rgba(1, 0, 0, 1);
  l.text = look::Color::rgba(0, 1, 0, 1);
  l.background = look::Color::rgba(0, 0, 1, 1);
  return l;
}

TEST(ThemePaint, NothingOrAnError) {
  const Props props;
  const auto look = fallback_look();
  // Names are trimmed before comparison, so " none " counts as "none". An empty text and a value
  // that is not a text also mean no paint.
  const std::optional<PropValue> none_values[] = {std::nullopt, text(" none "), text("off"),
                                                  text(""), PropValue::number(3)};
  for (const auto& v : none_values) {
    EXPECT_FALSE(resolve(props, look, v, std::nullopt, 1, false).has_value())
        << (v ? v->display() : "absent");
  }
  const auto unknown = resolve(props, look, text(" aurora "), std::nullopt, 1, false);
  // The outer optional says that a paint was asked for; the inner result then holds the error.
  ASSERT_TRUE(unknown.has_value());
  ASSERT_FALSE(unknown->has_value());
  EXPECT_EQ(unknown->error(), "unknown theme paint shader 'aurora'");
}

TEST(ThemePaint, RecordFallsBackQuietly) {
  Props props;
  props.set(Target::deck(), "theme.token.red", text("#FF0000"));
  const auto look = fallback_look();
  tsr_model::themes::ThemeShader shader;
  shader.source = std::make_shared<const std::string>("fn main() {}");
  shader.speed = 0.5F;
  // Parameters that are not finite become 0, and the others keep their places: 1, 0, 0, 4.
  shader.params = {1.0F, std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::quiet_NaN(), 4.0F};
  // Eight colours are offered to exceed the limit of six; the first is a token, to be looked up in
  // the deck's properties.
  for (int k = 0; k < 8; ++k)
    shader.colors.push_back(text(k == 0 ? "var(--red)" : "#00000" + std::to_string(k)));
  shader.base = text("#FFFFFF80");

  const auto record =
      theme_paint::record(props, look, shader, text("fast"), 0x1234'0000'0042ULL, false);
  ASSERT_EQ(record.colors.size(), 6U) << "at most six colours";
  EXPECT_EQ(record.colors[0], look::Color::rgba(1, 0, 0, 1)) << "a token expanded";
  EXPECT_FLOAT_EQ(record.pace, 0.5F) << "a speed that is no number";
  // The seed keeps the low 32 bits of the key, so 0x123400000042 gives 0x42.
  EXPECT_EQ(record.seed, 0x42U);
  EXPECT_EQ(record.time, 0.0F);
  EXPECT_NEAR(record.base.a, 128.0F / 255.0F, 1e-3F);
  const auto& gen = std::get<deck_model::Generator::Shader>(record.generator.value);
  EXPECT_EQ(gen.params, (std::array<float, 4>{1.0F, 0.0F, 0.0F, 4.0F}));
  EXPECT_EQ(gen.source, deck_model::SharedText("fn main() {}"));

  EXPECT_FLOAT_EQ(theme_paint::record(props, look, shader, PropValue::number(2), 1, false).pace,
                  2.0F);
  // Still wins over an explicit speed and sets the pace to 0.
  EXPECT_EQ(theme_paint::record(props, look, shader, PropValue::number(2), 1, true).pace, 0.0F)
      << "still";

  // When no listed colour can be read, the look's accent, text and background take over in that
  // order; an unreadable base becomes fully transparent.
  shader.colors = {text("nonsense"), PropValue::number(3)};
  shader.base = text("nonsense");
  const auto plain = theme_paint::record(props, look, shader, std::nullopt, 1, false);
  EXPECT_EQ(plain.colors, (std::vector<look::Color>{look.accent, look.text, look.background}));
  EXPECT_EQ(plain.base, look::Color::rgba(0, 0, 0, 0));
}

}  // namespace
}  // namespace tsr_deck::theme_paint
