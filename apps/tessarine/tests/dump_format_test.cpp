// The dump's formatters.
#include <gtest/gtest.h>

#include <string>

#include "tessarine/dump.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_editor_ui/find.hpp"
#include "ui/paint.hpp"

namespace {

using namespace tessarine::dump;

TEST(DumpFormat, LiteralForm) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // The third case passes its length of 9, since a view made from the bare literal would stop at
  // the NUL. The space in the bell case ends the hex escape, which would otherwise swallow the
  // "be" of "bell".
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
      {std::string_view("a\tb\rc\nd\0e", 9), "\"a\\tb\\rc\\nd\\0e\""},
      {"\x07 bell", "\"\\u{7} bell\""},
      {"no\u00A0break", "\"no\\u{a0}break\""},
      {"zero\u200Bwidth", "\"zero\\u{200b}width\""},
      {"Été ⏎ 漢字 🎉", "\"Été ⏎ 漢字 🎉\""},
  };
  for (const auto& c : cases) EXPECT_EQ(literal(c.text), c.want) << c.want;
}

TEST(DumpFormat, QuotedCutsAtTheLimitInCharacters) {
  const std::string sixty(60, 'a');
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // Text exactly at the limit stays whole, and the ellipsis comes on top of the limit. The count
  // is in characters: "Ééééé" is ten bytes of UTF-8, yet a limit of 3 keeps three letters.
  const Case cases[] = {
      {sixty, 60, "\"" + sixty + "\""},
      {sixty + "b", 60, "\"" + sixty + "…\""},
      {"one\ntwo", 50, "\"one⏎two\""},
      {"ab\ncd", 3, "\"ab⏎…\""},  // the line break counts as one character
      {"Ééééé", 3, "\"Ééé…\""},
      {"", 10, "\"\""},
      {"say \"x\"", 60, "\"say \\\"x\\\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.text, c.max), c.want) << c.text << " at " << c.max;
}

// The template arguments have to go before the last "::" is looked for; otherwise
// "a::b::Node<c::D>" would end up as "D>".
TEST(DumpFormat, ShortTypeNames) {
  EXPECT_EQ(short_("a::b::Node<c::D>"), "Node");
  EXPECT_EQ(short_("tessarine::layout::Chrome"), "Chrome");
  EXPECT_EQ(short_("Plain"), "Plain");
  EXPECT_EQ(short_("x::Wrap<y::Z<w>>"), "Wrap");
}

TEST(DumpFormat, HexColours) {
  struct Case {
    ui::Color colour;
    std::string_view want;
  };
  // Whether alpha is shown depends on its unrounded value: 0.9995 counts as opaque, while 0.998 is
  // still written, though it prints as 1.00. Channels outside 0 to 1 are clamped, and 0.5 gives
  // 127.5, which rounds up to 0x80.
  const Case cases[] = {
      {ui::Color::srgb_u8(0xF7, 0xF7, 0xF8), "#F7F7F8"},
      {ui::Color::srgba(1, 0, 0, 0.5f), "#FF0000@0.50"},
      {ui::Color::srgba(0, 0, 1, 0.9995f), "#0000FF"},
      {ui::Color::srgba(0, 0, 0, 0.998f), "#000000@1.00"},
      {ui::Color::srgba(2, -1, 0.5f, 1), "#FF0080"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(c.colour), c.want) << c.want;
}

// The flag in FindField tells the two find fields apart. An entity with neither component gives
// nullopt, not an empty name.
TEST(DumpFormat, FieldNames) {
  ecs::World world;
  const ecs::Entity bound = world.spawn(tsr_design::form::Bound{"sl.title"});
  const ecs::Entity find = world.spawn(tsr_editor_ui::find::FindField{ecs::Entity{}, false});
  const ecs::Entity replace = world.spawn(tsr_editor_ui::find::FindField{ecs::Entity{}, true});
  const ecs::Entity both =
      world.spawn(tsr_design::form::Bound{"el.text"}, tsr_editor_ui::find::FindField{});
  const ecs::Entity plain = world.spawn();
  EXPECT_EQ(field_name(world, bound), "sl.title");
  EXPECT_EQ(field_name(world, find), "find");
  EXPECT_EQ(field_name(world, replace), "find: replace");
  EXPECT_EQ(field_name(world, both), "el.text") << "the form field comes first";
  EXPECT_EQ(field_name(world, plain), std::nullopt);
}

// 0.1f has to be formatted as a float, because its widened double would need many more digits.
// With zero decimals, fixed drops the point as well.
TEST(DumpFormat, Numbers) {
  EXPECT_EQ(shortest(2.0f), "2");
  EXPECT_EQ(shortest(1.5f), "1.5");
  EXPECT_EQ(shortest(0.1f), "0.1");
  EXPECT_EQ(shortest(1280.0), "1280");
  EXPECT_EQ(fixed(52.4, 0), "52");
  EXPECT_EQ(fixed(0.5, 2), "0.50");
  EXPECT_EQ(fixed(13.0f, 1), "13.0");
}

}  // namespace
