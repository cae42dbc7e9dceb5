// The type scale, font constructors, text bundles and the program fonts.
#include <gtest/gtest.h>

#include <string>

#include "richtext/layout.hpp"
#include "tsr_design/fonts.hpp"

namespace {

using namespace tsr_design::tokens;

// Logical px of a font size at a root font size.
float px_at(const ui::TextFont& f, float root) {
  // Any unit other than rem is taken as px already, which is how `pixel_font` sizes come out the
  // same at every root size.
  return f.size.unit == ui::Val::Unit::Rem ? f.size.value * root : f.size.value;
}

// Sizes in the table are px at a root font size of 20, so 13 means 0.65 rem. Rows with a null
// family leave the family unchecked.
TEST(TypeScale, Roles) {
  struct Case { const char* name; ui::TextFont font; float size; float weight; const char* family; };
  const Case cases[] = {
      {"body", ty::body(), 13, 400, "system-ui, \"Public Sans\", \"Noto Sans Symbols 2\", \"Noto Sans Symbols\""},
      {"small", ty::small(), 11, 400, nullptr}, {"tag", ty::tag(), 10, 400, nullptr},
      {"micro", ty::micro(), 10, 700, nullptr}, {"title", ty::title(), 13, 700, nullptr},
      {"strong", ty::strong(), 13, 600, nullptr}, {"mono", ty::mono(), 11, 400, "\"Fira Mono\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.font.size.unit, ui::Val::Unit::Rem) << c.name;
    EXPECT_FLOAT_EQ(px_at(c.font, 20), c.size) << c.name;
    EXPECT_FLOAT_EQ(c.font.weight, c.weight) << c.name;
    if (c.family) {
      EXPECT_EQ(c.font.family, c.family) << c.name;
    }
  }
  // 0.65 rem × 25 = 16.25 px: the scale's fonts grow with the root size, while `pixel_font` below
  // stays at 13.
  EXPECT_FLOAT_EQ(px_at(ty::body(), 25), 16.25f);
  EXPECT_FLOAT_EQ(px_at(pixel_font(13), 20), 13);
  EXPECT_FLOAT_EQ(px_at(pixel_font(13), 25), 13);
  EXPECT_TRUE(font_italic(12).italic);
  EXPECT_EQ(text_px(26), ui::Val::rem(1.3f));
}

// The optical size follows the font size but is held between 17 and 96. The comma in each search
// string ends the number, so 17 cannot match the start of a longer value, and it shows that
// another axis follows.
TEST(TypeScale, OpticalSizeClamps) {
  struct Case { float size; const char* opsz; };
  const Case cases[] = {{12, "\"opsz\" 17,"}, {13, "\"opsz\" 17,"}, {20, "\"opsz\" 20,"}, {120, "\"opsz\" 96,"}};
  for (const auto& c : cases) {
    EXPECT_NE(font(c.size).axes.find(c.opsz), std::string::npos) << c.size << ": " << font(c.size).axes;
    EXPECT_NE(pixel_font(c.size).axes.find(c.opsz), std::string::npos) << c.size;
  }
  EXPECT_TRUE(font_mono(11).axes.empty());
  // A family list that failed to parse in full would silently drop fallbacks, so both stacks are
  // checked for completeness here.
  const auto stack = richtext::parse_family_list(ty::body().family);
  EXPECT_TRUE(stack.complete);
  EXPECT_EQ(stack.entries.size(), 4u);
  EXPECT_TRUE(richtext::parse_family_list(ty::mono().family).complete);
  EXPECT_TRUE(font_mono(11).features.empty());
}

// Features already set on the font are replaced, not extended: neither `liga` nor `ss01` survives.
TEST(TypeScale, TabularKeepsOnlyTnum) {
  ui::TextFont f = ty::body();
  f.features = "\"liga\" 0, \"ss01\"";
  EXPECT_EQ(tabular(f).features, "\"tnum\"");
  EXPECT_EQ(tabular(ty::mono()).features, "\"tnum\"");
}

// Body text is tightened by 0.2 px per letter. Monospaced text keeps a spacing of 0.
TEST(TypeScale, TextBundleLetterSpacing) {
  const TextBundle ui_text = text("Undo", ty::body(), ui::Color::black());
  EXPECT_EQ(ui_text.text.text, "Undo");
  EXPECT_FLOAT_EQ(ui_text.letter_spacing.px, -0.2f);
  EXPECT_EQ(ui_text.layout, ui::TextLayout{});
  const TextBundle code = text("let x", font_mono(11), ui::Color::white());
  EXPECT_FLOAT_EQ(code.letter_spacing.px, 0);
  EXPECT_EQ(code.color.color, ui::Color::white());
}

TEST(ProgramFonts, EveryFileDecodesInLoadOrder) {
  const auto fonts = program_fonts();
  ASSERT_GE(fonts.size(), 9u);
  std::vector<std::string> families;
  for (const auto& f : fonts) {
    // An assertion and not an expectation, since the next lines read the first bytes through the
    // pointer and must not run on missing or tiny data.
    ASSERT_TRUE(f.bytes && f.bytes->size() > 1000) << f.face;
    // Decoded sfnt: TrueType or CFF.
    const auto* b = f.bytes->data();
    // TrueType data begins with the bytes 0, 1 and CFF-flavoured OpenType with "OTTO". A file
    // still in its compressed web form begins with neither and fails here.
    EXPECT_TRUE((b[0] == 0 && b[1] == 1) || (b[0] == 'O' && b[1] == 'T')) << f.face;
    // Only neighbouring duplicates are merged, so a family whose files were not loaded side by
    // side would appear twice and fail the comparison.
    if (families.empty() || families.back() != f.family) families.emplace_back(f.family);
  }
  EXPECT_EQ(families, (std::vector<std::string>{"Fira Sans", "Public Sans", "Noto Sans Symbols 2", "Noto Sans Symbols",
                                                "Fira Mono"}));
}

class LoadFonts : public ::testing::Test {
 protected:
  // Loads the fonts into a fresh world whose system font lookup is replaced by one that returns
  // `system`, checks what was registered, and returns the warnings. The tests thus choose the
  // outcome without depending on the machine's fonts.
  std::vector<std::string> warnings_after(std::optional<SystemUiFamily> system) {
    ecs::World world;
    // System fonts enabled: the collection's own "system-ui" lookup must not
    // bring back a font the design system did not find.
    world.insert_resource(ui::UiFonts(richtext::SystemFonts::Enabled));
    world.insert_resource(SystemUiLookup{[system] { return system; }});
    std::vector<std::string> warnings;
    {
      // The sink lives only for the inner block, so the queries further down cannot add to the
      // collected warnings.
      ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
        if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
      });
      load_fonts(world);
    }
    const DesignFonts* loaded = world.get_resource<DesignFonts>();
    EXPECT_TRUE(loaded);
    if (loaded) {
      EXPECT_EQ(loaded->fonts.size(), program_fonts().size());
      auto& fonts = world.get_resource<ui::UiFonts>()->collection();
      for (const char* family : {"Public Sans", "Noto Sans Symbols 2", "Noto Sans Symbols", "Fira Sans", "Fira Mono"})
        EXPECT_TRUE(fonts.family_by_name(family)) << family;
      // The generic `system-ui` must resolve to nothing exactly when no system font was found.
      // Otherwise text would use a font that the design system does not know about.
      EXPECT_EQ(fonts.generic_families(richtext::Generic::SystemUi).empty(), !loaded->system_ui_family.has_value());
    }
    return warnings;
  }
};

TEST_F(LoadFonts, WithoutASystemUiFontOneWarning) {
  // Compares the whole list, so a second warning would fail the test as surely as a missing one.
  EXPECT_EQ(warnings_after(std::nullopt),
            (std::vector<std::string>{"System UI font unavailable; using Public Sans for the UI"}));
}

TEST_F(LoadFonts, TheSystemUiFontIsRegisteredUnderItsGenericName) {
  const auto found = fontconfig_system_ui();
  if (!found) GTEST_SKIP() << "fontconfig matches nothing for system-ui here";
  EXPECT_TRUE(warnings_after(found).empty());
}

TEST(ProgramFonts, SymbolsComeFromTheSymbolFamilies) {
  ecs::World world;
  // System fonts are off and the lookup finds nothing, so a glyph can only come from the program's
  // own files. An installed symbol font could otherwise hide a gap in them.
  world.insert_resource(ui::UiFonts(richtext::SystemFonts::Disabled));
  world.insert_resource(SystemUiLookup{[] { return std::optional<SystemUiFamily>(); }});
  load_fonts(world);
  auto& fonts = *world.get_resource<ui::UiFonts>();
  struct Case { const char* text; const char* family; };
  const Case cases[] = {
      {"A", "Public Sans"},
      {"\xE1\xBB\x87", "Public Sans"},           // ệ, from the Vietnamese subset file
      {"\xE2\x99\x9E", "Noto Sans Symbols 2"},    // ♞
      {"\xF0\x9F\x9C\x81", "Noto Sans Symbols"},  // 🜁, an alchemical symbol
  };
  for (const auto& c : cases) {
    richtext::RangedBuilder b(fonts.context(), fonts.collection(), c.text);
    b.push_default(richtext::prop::Families{richtext::parse_family_list(kUiFontStack).entries});
    const richtext::Layout layout = b.build();
    // One run means one font covered the whole sample, so checking the family of run 0 is enough.
    ASSERT_EQ(layout.runs.size(), 1u) << c.text;
    EXPECT_EQ(layout.runs[0].font.family(), c.family) << c.text;
    ASSERT_FALSE(layout.runs[0].glyphs.empty());
    // Glyph 0 is the `.notdef` box in OpenType fonts. The family check alone would not notice it,
    // as a font can be chosen and still lack the character.
    EXPECT_NE(layout.runs[0].glyphs[0].id, 0u) << c.text << " is drawn, not a missing glyph";
  }
}

}  // namespace
