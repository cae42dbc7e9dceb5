/*
 * Pins down the measurements and colours an EditorStyle hands out. The tests start from a default
 * style or from for_dark, derive variants with with_text_scale and for_stage, and compare the
 * results field by field. Colours are compared with the token table rather than with literals, so
 * the checks follow a change of palette, while alpha values and sizes are spelled out.
 */
#include "tsr_editor_ui/style.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tsr_design/tokens.hpp"

namespace {

using tsr_editor_ui::style::EditorStyle;
using tsr_editor_ui::style::FontMetrics;

TEST(EditorStyleTest, ColumnInAView) {
  const EditorStyle s;
  struct Case {
    float width, x, column;
  };
  // The numbers fit margins of 56 left and 32 right with spare width split evenly: at 1000, 912 is
  // free, 192 more than the 720 maximum, so x moves by 96 from 56 to 152. At 100 just 12 would
  // remain, and the minimum of 40 applies.
  const Case cases[] = {{1000, 152, 720}, {840, 72, 720}, {500, 56, 412}, {100, 56, 40}, {0, 56, 40}};
  for (const auto& c : cases) {
    const auto [x, w] = s.column(c.width);
    EXPECT_FLOAT_EQ(x, c.x) << c.width;
    EXPECT_FLOAT_EQ(w, c.column) << c.width;
  }
  EditorStyle narrow = s;
  narrow.max_column = std::nanf("");
  EXPECT_FLOAT_EQ(narrow.column(1000).second, 40) << "a NaN column counts as 40";
}

TEST(EditorStyleTest, ColoursComeFromTheTokens) {
  for (bool dark : {false, true}) {
    const EditorStyle s = EditorStyle::for_dark(dark);
    EXPECT_EQ(s.dark, dark);
    EXPECT_EQ(s.text, tsr_design::tokens::tok(14, dark));
    EXPECT_EQ(s.code_background, tsr_design::tokens::tok(49, dark));
    EXPECT_EQ(s.border, tsr_design::tokens::tok(11, dark));
    EXPECT_EQ(s.faint, tsr_design::tokens::tok(16, dark));
    EXPECT_EQ(s.link, tsr_design::tokens::tok(23, dark));
    EXPECT_FLOAT_EQ(s.match.a, dark ? 0.26f : 0.3f);
    EXPECT_FLOAT_EQ(s.match_current.a, dark ? 0.5f : 0.68f);
    // Both alphas are set to 1 so that this compares the other channels alone.
    EXPECT_EQ(s.match.with_alpha(1), tsr_design::tokens::tok(41, dark).with_alpha(1));
  }
  EXPECT_EQ(EditorStyle(), EditorStyle::for_dark(false));
}

TEST(EditorStyleTest, TextScaleAppliesToTheBaseMetrics) {
  const EditorStyle base;
  EXPECT_EQ(base.body, FontMetrics(15, 24));
  EXPECT_EQ(base.heading_1, FontMetrics(26, 34));
  EXPECT_EQ(base.chip, FontMetrics(12, 16));
  const EditorStyle twice = base.with_text_scale(2);
  EXPECT_EQ(twice.body, FontMetrics(30, 48));
  EXPECT_EQ(twice.small, FontMetrics(22, 28));
  EXPECT_EQ(twice.with_text_scale(2).body, FontMetrics(30, 48)) << "from the base values, not the current ones";
  EXPECT_EQ(twice.with_text_scale(1), base) << "scaling back restores every field";
  EXPECT_EQ(twice.text, base.text);
  EXPECT_EQ(twice.max_column, base.max_column);
}

TEST(EditorStyleTest, StageVariant) {
  // Scale and column limit both leave their defaults first, to show that for_stage resets the one
  // and keeps the other.
  EditorStyle scaled = EditorStyle::for_dark(true).with_text_scale(1.4f);
  scaled.max_column = 600;
  const EditorStyle stage = scaled.for_stage();
  EXPECT_EQ(stage.body, FontMetrics(15, 24));
  EXPECT_EQ(stage.text_scale, 1);
  EXPECT_TRUE(stage.dark);
  EXPECT_EQ(stage.text, scaled.text);
  EXPECT_EQ(stage.margin_left, 12);
  EXPECT_EQ(stage.padding_top, 0);
  EXPECT_EQ(stage.margin_right, 14);
  EXPECT_EQ(stage.padding_bottom, 8);
  EXPECT_EQ(stage.max_column, 600);
  EXPECT_EQ(stage.block_gap, 3);
}

}  // namespace
