/*
 * Checks how laid-out text becomes drawing operations and then pixels. Most tests lay out a small
 * block, walk its operations and compare their order, text ranges or bounds with expected values.
 * The others rasterize a text layer and inspect its RGBA pixels, calling `begin_frame` before
 * asking for a raster. System fonts are disabled throughout, so results depend only on the
 * built-in fonts and those a test registers.
 */
#include "deck_text/draw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "font_testing.hpp"
#include "richtext/glyphs.hpp"

namespace deck_text {
namespace {

using deck_model::TextBlock;
using deck_model::TextStyle;
using deck_model::WritingMode;

// With an unlimited width, lines break only at explicit newlines.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

// One letter per operation kind, in the order the walk gave them.
std::string kinds(const flow::TextLayout& layout) {
  std::string out;
  // The letters are indexed by the variant's alternative, so their order must match it:
  // background, glyphs, upright, rule, mark. Reordering the alternatives would silently change
  // what the strings below mean.
  walk_layout(layout, [&](const Op& op) { out += "BGURM"[op.index()]; });
  return out;
}

// The expected offsets fit fixed shares of the font size: 0.11 below the baseline for the
// underline and 0.27 above it for the strike. Thickness is 0.06 of the size but at least 1, which
// is why size 10 expects 1.0 and not 0.6.
TEST(DrawLayout, BackgroundsComeFirstAndRulesFollowTheirRun) {
  struct Case {
    float size;
    double underline, strike, thickness;  // tops from the baseline
  };
  const Case cases[] = {{10.0F, 1.1, -2.7, 1.0}, {40.0F, 4.4, -10.8, 2.4}};
  for (const auto& c : cases) {
    Fonts fonts(SystemFonts::Disabled);
    TextStyle s;
    s.size = c.size;
    s.background = deck_model::Color{0, 0, 1, 1};
    s.underline = true;
    s.strikethrough = true;
    const auto layout = fonts.layout(TextBlock::plain("Ab\nCd", s), kNoLimit);
    // Both lines' backgrounds precede any glyphs, so a highlight cannot cover the text of a
    // neighbouring line.
    EXPECT_EQ(kinds(layout), "BBGRRGRR") << c.size;

    std::vector<double> baselines;
    std::vector<geometry::Rect> rules;
    walk_layout(layout, [&](const Op& op) {
      // A run's baseline is local to its layout part; the transform's f moves it to the same space
      // as the rule rectangles.
      if (const auto* g = std::get_if<op::Glyphs>(&op)) baselines.push_back(g->run.baseline + g->transform.f);
      if (const auto* r = std::get_if<op::Rule>(&op)) rules.push_back(r->rect);
    });
    ASSERT_EQ(rules.size(), 4U);
    // Each run yields an underline and then a strike, so i / 2 selects the run and the parity of i
    // the kind of rule.
    for (std::size_t i = 0; i < 4; ++i) {
      const double base = baselines[i / 2];
      const double top = i % 2 == 0 ? c.underline : c.strike;
      EXPECT_NEAR(rules[i].y0 - base, top, 1e-4) << c.size << " rule " << i;
      EXPECT_NEAR(rules[i].height(), c.thickness, 1e-4) << c.size << " rule " << i;
    }
    EXPECT_GT(baselines[1], baselines[0]);
  }
}

// A colour with zero alpha counts as no highlight. Each case also sets a shape with padding, which
// shows that a shape alone draws nothing.
TEST(DrawLayout, OnlyAVisibleHighlightGetsABackground) {
  struct Case {
    std::optional<deck_model::Color> background;
    const char* kinds;
  };
  const Case cases[] = {{std::nullopt, "G"}, {deck_model::Color{1, 0, 0, 0}, "G"}, {deck_model::Color{1, 0, 0, 0.2F}, "BG"}};
  Fonts fonts(SystemFonts::Disabled);
  for (const auto& c : cases) {
    TextStyle s;
    s.background = c.background;
    s.background_shape = deck_model::BackgroundShape{};
    s.background_shape->padding = {4.0F, 2.0F};
    EXPECT_EQ(kinds(fonts.layout(TextBlock::plain("Hi", s), kNoLimit)), c.kinds);
  }
}

TEST(DrawLayout, GlyphRangesFollowClusters) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
  };
  // "fi" forms a ligature, so a single glyph covers bytes 0 to 2, while "ab" gives one range per
  // glyph.
  const Case cases[] = {{"fi", {{0, 2}}}, {"ab", {{0, 1}, {1, 2}}}};
  Fonts fonts(SystemFonts::Disabled);
  for (const auto& c : cases) {
    const auto layout = fonts.layout(TextBlock::plain(c.text, TextStyle{}), kNoLimit);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    walk_layout(layout, [&](const Op& op) {
      if (const auto* g = std::get_if<op::Glyphs>(&op)) ranges = glyph_ranges(g->run, *g->source);
    });
    EXPECT_EQ(ranges, c.ranges) << c.text;
  }
}

TEST(DrawLayout, VerticalTextDrawsUprightGlyphsOnTheColumn) {
  Fonts fonts(SystemFonts::Disabled);
  // With system fonts off, the kana need a registered font that covers them.
  ASSERT_TRUE(fonts.register_font_data(testing::webfont_data(testing::fallback_file(FallbackFont::Cjk)),
                                       std::nullopt, FallbackFont::Cjk));
  TextStyle s;
  s.size = 20.0F;
  s.underline = true;
  // "かなLatin"
  TextBlock block = TextBlock::plain("\xE3\x81\x8B\xE3\x81\xAALatin", s);
  block.flow.writing_mode = WritingMode::VerticalRl;
  // The block extent is 100 and the inline extent 400: lines run down the height, and the first
  // column is at x = 100 less its own width.
  const auto layout = fonts.layout_in_box(block, 100.0F, 400.0F);
  std::size_t upright = 0;
  walk_layout(layout, [&](const Op& op) {
    const auto* u = std::get_if<op::Upright>(&op);
    if (u == nullptr) return;
    for (const auto& g : u->glyphs) {
      // Centred on the column, which vertical-rl puts at the right edge.
      EXPECT_GT(g.x, 50.0);
      EXPECT_LE(g.x, 100.0);
      // Every upright glyph must keep a non-empty text range that links it to its source.
      EXPECT_LT(g.start, g.end);
      ++upright;
    }
    const auto b = op_bounds(op);
    EXPECT_LT(b.x0, b.x1);
    EXPECT_LT(b.y0, b.y1);
  });
  // Only the two kana stand upright; "Latin" goes through the ordinary glyph operation, rotated.
  EXPECT_EQ(upright, 2U);
  // Both the upright run and the rotated one keep their underline.
  const std::string k = kinds(layout);
  EXPECT_NE(k.find("UR"), std::string::npos) << k;
  EXPECT_NE(k.find("GR"), std::string::npos) << k;
  const RasterRect r = text_raster_bounds(layout, block, 100.0F, 400.0F);
  // The raster must reach at least 8 units past the layer on both sides.
  EXPECT_GE(r.x1, 100.0F + 8.0F);
  EXPECT_LE(r.x0, -8.0F);

  // Drawn, the column's ink lies in the layer's right half.
  VectorRasterizer vr{fonts};
  vr.begin_frame();
  const auto layer = deck_model::Layer::new_("t", deck_model::LayerKind{deck_model::LayerKind::Text{block}},
                                             deck_model::Transform2d::rect(0, 0, 100, 400));
  const auto raster = vr.raster(deck_model::SlideId::new_(), layer, 1.0F);
  ASSERT_TRUE(raster);
  // At density 1 the rasterizer must use exactly the rectangle computed above. The pixel loop
  // relies on this when it adds r.x0 to turn a column index into a layer coordinate.
  EXPECT_EQ(raster->rect, r);
  int left = 0, right = 0;
  for (uint32_t y = 0; y < raster->height; ++y) {
    for (uint32_t x = 0; x < raster->width; ++x) {
      // Rows are tightly packed with four bytes per pixel; offset 3 is alpha, so fully clear
      // pixels are skipped.
      if (raster->pixels->rgba[(static_cast<size_t>(y) * raster->width + x) * 4 + 3] == 0) continue;
      (x + r.x0 < 50.0F ? left : right) += 1;
    }
  }
  EXPECT_EQ(left, 0);
  // Guards against an empty raster, which would also have no ink on the left.
  EXPECT_GT(right, 200);
}

// The larger of the two paddings sets one margin for all four sides. A skew adds the font size
// times its tangent, since a slanted highlight leans out by that much over its height.
TEST(DrawLayout, RasterMarginGrowsWithShapedHighlights) {
  struct Case {
    float pad_x, pad_y, skew;
    bool background;
    float margin;
  };
  const Case cases[] = {
      {0, 0, 0, false, 8},     // no highlight
      {3, 5, 45, false, 8},    // a shape without a colour does not count
      {3, 5, 0, true, 13},     // ceil(5) + 8
      {3, 5, 45, true, 23},    // ceil(5 + 10 tan 45°) + 8
      {2.5F, 0, 0, true, 11},  // rounded up
  };
  Fonts fonts(SystemFonts::Disabled);
  for (const auto& c : cases) {
    TextStyle s;
    s.size = 10.0F;
    if (c.background) s.background = deck_model::Color{1, 1, 0, 1};
    deck_model::BackgroundShape shape;
    shape.padding = {c.pad_x, c.pad_y};
    shape.skew_degrees = c.skew;
    s.background_shape = shape;
    const TextBlock block = TextBlock::plain("Hello", s);
    const auto layout = fonts.layout_in_box(block, 200.0F, 50.0F);
    const RasterRect r = text_raster_bounds(layout, block, 200.0F, 50.0F);
    EXPECT_FLOAT_EQ(r.x0, -c.margin) << c.pad_x << " " << c.pad_y << " " << c.skew;
    EXPECT_FLOAT_EQ(r.x1, 200.0F + c.margin);
    EXPECT_FLOAT_EQ(r.y0, -c.margin);
    EXPECT_FLOAT_EQ(r.y1, 50.0F + c.margin);
  }
}

// The soft hyphen becomes visible only because the width of 90 forces a break there. Its mark
// follows the glyphs and rules of both lines and brings no rule of its own, although the style is
// underlined.
TEST(DrawLayout, HyphenMarksComeLast) {
  Fonts fonts(SystemFonts::Disabled);
  TextStyle s;
  s.size = 20.0F;
  s.underline = true;
  // "extra-ordinary" with a soft hyphen, broken there.
  const auto layout = fonts.layout(TextBlock::plain("extra\xC2\xADordinary", s), 90.0F);
  ASSERT_EQ(layout.marks.size(), 1U);
  EXPECT_EQ(kinds(layout), "GRGRM") << layout.lines().size() << " lines";
  walk_layout(layout, [&](const Op& op) {
    if (!std::holds_alternative<op::Mark>(op)) return;
    // The hyphen sits on the first line, after its glyphs.
    const auto b = op_bounds(op);
    EXPECT_GT(b.x0, 20.0);
    // Two lines share the height, so a mark that ends above the middle must belong to the first.
    EXPECT_LT(b.y1, layout.height / 2);
  });
}

// At size 100 the text wraps and runs far below its 10-high layer, so the raster must follow the
// drawn glyphs downwards to avoid cutting them off.
TEST(DrawLayout, TallGlyphRunsStretchTheRasterVertically) {
  struct Case {
    WritingMode mode;
    std::uint8_t initial_letter;
    bool wider;  // x widened past the layer by what is drawn
  };
  const Case cases[] = {{WritingMode::HorizontalTb, 0, false}, {WritingMode::HorizontalTb, 2, true}};
  Fonts fonts(SystemFonts::Disabled);
  for (const auto& c : cases) {
    TextStyle s;
    s.size = 100.0F;
    TextBlock block = TextBlock::plain("Hg Hg Hg Hg", s);
    block.flow.initial_letter = c.initial_letter;
    block.flow.writing_mode = c.mode;
    // A layer far too small for its text: 200 wide, 10 high.
    const auto layout = fonts.layout_in_box(block, 200.0F, 10.0F);
    const RasterRect r = text_raster_bounds(layout, block, 200.0F, 10.0F);
    double bottom = 0.0;
    walk_layout(layout, [&](const Op& op) {
      // Takes the lowest edge of all glyph operations, which the raster must pass by the usual
      // margin of 8.
      if (std::holds_alternative<op::Glyphs>(op)) bottom = std::max(bottom, op_bounds(op).y1);
    });
    EXPECT_GE(r.y1, std::ceil(bottom) + 8.0) << +c.initial_letter;
    EXPECT_GT(r.y1, 300.0F) << +c.initial_letter;
    // 208 is the layer width plus the margin. Ordinary lines stay within it; the enlarged initial
    // letter leads to drawing beyond it.
    EXPECT_EQ(r.x1 > 208.0F, c.wider) << +c.initial_letter << " " << r.x1;
  }
}

// The text raster of a layer sized to its text.
struct TextRaster {
  Raster raster;
  flow::TextLayout layout;
};

// Measures the block without a width limit, sizes the layer to match and lays the text out again
// in that same box. The rasterizer has to know the same fonts as `fonts`, or the returned layout
// would not describe the pixels.
std::optional<TextRaster> rasterize(Fonts& fonts, VectorRasterizer& vr, const TextBlock& block) {
  const auto size = fonts.measure(block, std::nullopt);
  const auto layer = deck_model::Layer::new_("t", deck_model::LayerKind{deck_model::LayerKind::Text{block}},
                                             deck_model::Transform2d::rect(0, 0, size[0], size[1]));
  vr.begin_frame();
  auto r = vr.raster(deck_model::SlideId::new_(), layer, 1.0F);
  if (!r) return std::nullopt;
  return TextRaster{*r, fonts.layout_in_box(block, size[0], size[1])};
}

// Uses a half-transparent red so that coverage, colour and alpha can be checked independently in a
// single pass over the pixels.
TEST(DrawLayout, InkStaysInsideTheGlyphBoxes) {
  Fonts fonts(SystemFonts::Disabled);
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  TextStyle s;
  s.size = 100.0F;
  s.color = deck_model::Color{1, 0, 0, 0.5F};
  const auto tr = rasterize(fonts, vr, TextBlock::plain("Hg", s));
  ASSERT_TRUE(tr);
  EXPECT_TRUE(vr.warnings().empty());
  const Raster& r = tr->raster;
  // The loops below index the buffer by the raster's width, which is valid only while both widths
  // agree.
  ASSERT_EQ(r.width, r.pixels->width);
  EXPECT_FLOAT_EQ(r.rect.x0, -8.0F);

  // The glyph boxes in pixels (the raster is at scale 1).
  std::vector<geometry::Rect> boxes;
  walk_layout(tr->layout, [&](const Op& op) {
    const auto* g = std::get_if<op::Glyphs>(&op);
    if (g == nullptr) return;
    for (const auto& pg : g->run.glyphs) {
      const auto b = richtext::glyph_bounds(g->run.run->font, pg.id, g->run.run->size);
      ASSERT_TRUE(b);
      const auto [x, y] = g->transform.apply(pg.x, pg.y);
      // Glyph bounds have y pointing up, so the top edge is y − y_max. Subtracting the raster's
      // corner gives pixel coordinates: with x0 = −8, a left edge at 5 becomes pixel 13.
      boxes.push_back({x + b->x_min - r.rect.x0, y - b->y_max - r.rect.y0, x + b->x_max - r.rect.x0,
                       y - b->y_min - r.rect.y0});
    }
  });
  ASSERT_EQ(boxes.size(), 2U);
  std::vector<int> inside(boxes.size());
  int max_alpha = 0, stray = 0;
  for (uint32_t y = 0; y < r.height; ++y) {
    for (uint32_t x = 0; x < r.width; ++x) {
      const uint8_t* p = r.pixels->rgba.data() + (static_cast<size_t>(y) * r.width + x) * 4;
      if (p[3] == 0) continue;
      max_alpha = std::max<int>(max_alpha, p[3]);
      bool held = false;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& b = boxes[i];
        // A pixel counts when it touches the box (antialiased edges).
        if (x + 1 > b.x0 - 0.5 && x < b.x1 + 0.5 && y + 1 > b.y0 - 0.5 && y < b.y1 + 0.5) {
          held = true;
          // No early exit, because a pixel near two adjoining boxes counts for both.
          ++inside[i];
        }
      }
      if (!held) ++stray;
      // Straight colour: every inked texel is pure red whatever its cover.
      EXPECT_EQ(p[0], 255);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], 0);
    }
  }
  EXPECT_EQ(stray, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Finding no stray ink proves little if a glyph is missing, so each box must also be filled to
    // more than a fifth of its area.
    EXPECT_GT(inside[i], 0.2 * boxes[i].width() * boxes[i].height()) << "glyph " << i;
  }
  // Full coverage at alpha 0.5 gives 127.5 of 255, hence 128 with one step of tolerance.
  EXPECT_NEAR(max_alpha, 128, 1);
}

// Zero, negative, infinite, NaN and enormous layer sizes must all be brought to a raster of at
// least one pixel within the side and area limits, and without a warning.
TEST(DrawLayout, DegenerateTextLayersStillGiveARaster) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> sizes[] = {{0, 0}, {-5, 20}, {inf, 50}, {nan, nan}, {1e9F, 1e9F}};
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  vr.begin_frame();
  for (const auto& [w, h] : sizes) {
    const auto layer = deck_model::Layer::new_(
        "t", deck_model::LayerKind{deck_model::LayerKind::Text{TextBlock::plain("Wide text", TextStyle{})}},
        deck_model::Transform2d::rect(0, 0, w, h));
    const auto r = vr.raster(deck_model::SlideId::new_(), layer, 1.0F);
    ASSERT_TRUE(r) << w << " x " << h;
    EXPECT_GE(r->width, 1U);
    EXPECT_LE(r->width, kMaxRasterSide);
    EXPECT_GE(r->height, 1U);
    // The product is taken in 64 bits, since two large 32-bit sides could wrap around and pass the
    // check falsely.
    EXPECT_LE(uint64_t{r->width} * r->height, kMaxRasterPixels);
  }
  EXPECT_TRUE(vr.warnings().empty());
}

TEST(DrawLayout, ColourBitmapGlyphsDrawAsImages) {
  Fonts fonts(SystemFonts::Disabled);
  const auto data = testing::webfont_data(testing::fallback_file(FallbackFont::Emoji));
  ASSERT_TRUE(fonts.register_font_data(data, std::nullopt, FallbackFont::Emoji));
  VectorRasterizer vr{fonts};
  TextStyle s;
  s.size = 64.0F;
  // The text colour is black, so yellow pixels can come only from the glyph's own image.
  s.color = deck_model::Color{0, 0, 0, 1};
  // U+1F600, drawn yellow whatever the run's colour.
  const auto tr = rasterize(fonts, vr, TextBlock::plain("\xF0\x9F\x98\x80", s));
  ASSERT_TRUE(tr);
  int yellow = 0;
  for (std::size_t i = 0; i < tr->raster.pixels->rgba.size(); i += 4) {
    const uint8_t* p = tr->raster.pixels->rgba.data() + i;
    // The thresholds are loose and ask for nearly opaque pixels, which leaves room for shading and
    // for blending when the image is scaled.
    if (p[3] > 200 && p[0] > 200 && p[1] > 150 && p[2] < 120) ++yellow;
  }
  EXPECT_GT(yellow, 500);
}

// Draws the same letter at two weights of a variable font and compares the amount of ink, which
// would be equal if the variation were lost between shaping and drawing.
TEST(DrawLayout, GlyphsAreDrawnAtTheRunsVariation) {
  const std::string path = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
  const auto bytes = testing::read_file(path);
  // An unreadable font skips the test on a developer's machine but fails it in CI, where a skip
  // could go unnoticed.
  if (bytes.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << path << " is missing: run scripts/install-deps";
    GTEST_SKIP() << path << " is missing";
  }
  Fonts fonts(SystemFonts::Disabled);
  // The explicit family name is what the style below asks for, so the match does not depend on
  // names stored in the font.
  ASSERT_TRUE(fonts.register_font_data(std::make_shared<const testing::Bytes>(bytes), "Weight Test"));
  auto ink = [&](const char* variations) {
    // A new rasterizer for each weight keeps the second measurement from reusing anything drawn
    // for the first.
    VectorRasterizer vr{fonts};
    TextStyle s;
    s.family = "Weight Test";
    s.size = 60.0F;
    s.color = deck_model::Color{0, 0, 0, 1};
    s.typography.variations = variations;
    const auto tr = rasterize(fonts, vr, TextBlock::plain("H", s));
    double sum = 0.0;
    if (tr) {
      // Sums the alpha bytes only, starting at offset 3. A failed raster gives 0.
      for (std::size_t i = 3; i < tr->raster.pixels->rgba.size(); i += 4) sum += tr->raster.pixels->rgba[i];
    }
    return sum;
  };
  const double thin = ink("\"wght\" 100"), black = ink("\"wght\" 900");
  // Needed because a sum of 0 for the thin weight would make the ratio below pass with any ink at
  // all.
  EXPECT_GT(thin, 0.0);
  EXPECT_GT(black, 2.5 * thin) << thin << " " << black;
}

}  // namespace
}  // namespace deck_text
