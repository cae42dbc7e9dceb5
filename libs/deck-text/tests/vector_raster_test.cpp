#include "deck_text/vector_raster.hpp"

#include <gtest/gtest.h>

#include <map>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "font_testing.hpp"

namespace deck_text {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Transform2d;

Layer shape_layer(float w, float h, float radius = 4) {
  deck_model::Shape s;
  s.geometry = deck_model::ShapeGeometry::rect(radius);
  s.fill = deck_model::Color{0, 1, 0, 1};
  return Layer::new_("shape", LayerKind{LayerKind::Shape{s}}, Transform2d::rect(0, 0, w, h));
}

struct FakeSink final : RasterSink {
  std::map<std::pair<uint64_t, uint64_t>, uint64_t> held;
  int handed = 0;
  static std::pair<uint64_t, uint64_t> key(deck_model::SlideId s, deck_model::LayerId l) {
    return {std::hash<deck_model::SlideId>{}(s), std::hash<deck_model::LayerId>{}(l)};
  }
  std::optional<uint64_t> slide_external_generation(deck_model::SlideId s,
                                                    deck_model::LayerId l) const override {
    auto it = held.find(key(s, l));
    if (it == held.end()) return std::nullopt;
    return it->second;
  }
  void set_slide_external(deck_model::SlideId s, deck_model::LayerId l, const Raster&, uint64_t generation,
                          RasterRect) override {
    held[key(s, l)] = generation;
    ++handed;
  }
};

TEST(VectorRaster, SameLayerTwiceRendersOnce) {
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  vr.begin_frame();
  const auto slide = deck_model::SlideId::new_();
  const auto layer = shape_layer(100, 40);
  const auto a = vr.raster(slide, layer, 1.0F);
  const auto b = vr.raster(slide, layer, 1.0F);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->id, 1U);
  EXPECT_EQ(a->id, b->id);
  EXPECT_EQ(vr.rasters_rendered, 1U);
  EXPECT_EQ(vr.cache_hits, 1U);
  EXPECT_EQ(a->width, 102U);
  EXPECT_EQ(a->height, 42U);
  EXPECT_EQ(a->rect, (RasterRect{-1, -1, 101, 41}));
  EXPECT_EQ(vr.render_cost, 102U * 42U + kRenderOverhead);
  EXPECT_EQ(vr.held(), (std::pair<uint32_t, uint64_t>{1U, 102U * 42U * 4U}));

  // A new width is new geometry: re-rendered even with the budget spent.
  vr.render_budget = 0;
  auto wider = layer;
  wider.transform.size.x = 120;
  EXPECT_NE(vr.raster(slide, wider, 1.0F)->id, a->id);

  vr.replace_fonts(Fonts(SystemFonts::Disabled));
  EXPECT_EQ(vr.font_generation, 1U);
  EXPECT_EQ(vr.held().first, 0U);
  EXPECT_EQ(vr.raster(slide, layer, 1.0F)->id, 3U);
}

TEST(VectorRaster, OtherKindsGiveNoRaster) {
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  vr.begin_frame();
  const auto slide = deck_model::SlideId::new_();
  const LayerKind kinds[] = {LayerKind{LayerKind::Solid{}}, LayerKind{LayerKind::Image{}},
                             LayerKind{LayerKind::Group{}}};
  for (const auto& k : kinds) {
    EXPECT_FALSE(vr.raster(slide, Layer::new_("x", k, Transform2d::rect(0, 0, 10, 10)), 1.0F));
  }
  EXPECT_EQ(vr.rasters_rendered, 0U);
  EXPECT_EQ(vr.cache_hits, 0U);
  EXPECT_TRUE(vr.warnings().empty());
}

// Fira Sans with one colour-layer glyph: "H" drawn from its own outline in
// palette colour 0 (green), named "Colr Test".
FontData layered_font() {
  using namespace testing;
  const auto fira = builtin::fira_sans_regular();
  auto tables = tables_of(fira);
  // The glyph of "H" as the shaper picks it from the built-in face.
  Fonts probe(SystemFonts::Disabled);
  uint16_t h = 0;
  const auto shaped = probe.shape(deck_model::TextBlock::plain("H", deck_model::TextStyle{}));
  if (!shaped.layout.runs.empty() && !shaped.layout.runs[0].glyphs.empty())
    h = static_cast<uint16_t>(shaped.layout.runs[0].glyphs[0].id);
  Bytes colr;
  for (uint16_t v : {0, 1}) put16(colr, v);   // version, base glyph records
  put32(colr, 14);                            // base glyph records
  put32(colr, 20);                            // layer records
  put16(colr, 1);                             // layer records
  for (uint16_t v : {h, uint16_t{0}, uint16_t{1}}) put16(colr, v);  // glyph, first layer, layers
  for (uint16_t v : {h, uint16_t{0}}) put16(colr, v);              // glyph, palette entry
  Bytes cpal;
  for (uint16_t v : {0, 1, 1, 1}) put16(cpal, v);  // version, entries, palettes, colour records
  put32(cpal, 14);
  put16(cpal, 0);  // first record of palette 0
  for (uint8_t v : {0, 255, 0, 255}) cpal.push_back(v);  // blue, green, red, alpha
  tables[0x434F4C52] = colr;
  tables[0x4350414C] = cpal;
  std::vector<WoffTable> list;
  for (const auto& [tag, t] : tables) list.push_back({tag, t, static_cast<uint32_t>(t.size())});
  return webfont_data(woff1(be32(fira, 0), list, sfnt_size(tables)));
}

// Paths that reach a feature not built yet: input -> exactly that warning.
TEST(VectorRaster, GapsWarnOnce) {
  struct Case {
    const char* family;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {{"Colr Test", {"COLR glyph colour is not drawn yet"}}, {"Fira Sans", {}}};
  Fonts fonts(SystemFonts::Disabled);
  ASSERT_TRUE(fonts.register_font_data(layered_font(), "Colr Test"));
  for (const auto& c : cases) {
    VectorRasterizer vr{fonts};
    vr.begin_frame();
    deck_model::TextStyle style;
    style.family = c.family;
    style.color = deck_model::Color{1, 0, 0, 1};
    const auto layer = Layer::new_("t", LayerKind{LayerKind::Text{deck_model::TextBlock::plain("H", style)}},
                                   Transform2d::rect(0, 0, 60, 60));
    const auto a = vr.raster(deck_model::SlideId::new_(), layer, 1.0F);
    ASSERT_TRUE(a);
    // The glyph is drawn all the same, in the run's colour.
    int red = 0;
    for (std::size_t i = 0; i < a->pixels->rgba.size(); i += 4) red += a->pixels->rgba[i + 3] == 255;
    EXPECT_GT(red, 50) << c.family;
    EXPECT_TRUE(vr.raster(deck_model::SlideId::new_(), layer, 2.0F));
    EXPECT_EQ(vr.warnings(), c.warnings) << c.family;
  }
}

TEST(VectorRaster, SpentBudgetReusesTheOldScale) {
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  vr.render_budget = kPlayerRenderBudget;
  FakeSink sink;
  auto slide = deck_model::Slide::new_("s");
  slide.layers = {shape_layer(1000, 500)};
  vr.begin_frame();
  EXPECT_TRUE(feed_slide(vr, sink, slide, 1.0F));
  EXPECT_EQ(sink.handed, 1);
  const uint64_t first = sink.held.begin()->second;
  vr.begin_frame();
  EXPECT_TRUE(feed_slide(vr, sink, slide, 1.0F));
  EXPECT_EQ(sink.handed, 1);  // the sink holds that id already
  EXPECT_EQ(vr.cache_hits, 1U);

  // Spend the frame's budget on another layer, then rescale.
  vr.begin_frame();
  EXPECT_TRUE(vr.raster(slide.id, shape_layer(1200, 1200), 1.0F));
  EXPECT_GE(vr.render_cost, kPlayerRenderBudget);
  EXPECT_FALSE(feed_slide(vr, sink, slide, 2.0F));
  EXPECT_EQ(vr.stale_reuses, 1U);
  EXPECT_EQ(sink.held.begin()->second, first);

  // Next frame the rescale renders.
  vr.begin_frame();
  EXPECT_TRUE(feed_slide(vr, sink, slide, 2.0F));
  EXPECT_NE(sink.held.begin()->second, first);
  EXPECT_EQ(vr.rasters_rendered, 1U);
}

TEST(VectorRaster, EvictionKeepsTheLastFrame) {
  VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
  const auto slide = deck_model::SlideId::new_();
  auto cached = [&] {
    uint64_t total = 0;
    for (const auto& [k, e] : vr.entries()) total += uint64_t{e.raster.width} * e.raster.height;
    return total;
  };
  // Five rasters of 10,000 pixels each against a cache of 40,000.
  vr.cache_limit = 40'000;
  vr.begin_frame();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(vr.raster(slide, shape_layer(98, 98, static_cast<float>(i)), 1.0F));
  }
  EXPECT_EQ(cached(), 50'000U);
  vr.begin_frame();  // all were used in the frame just finished
  EXPECT_EQ(vr.entries().size(), 5U);
  vr.begin_frame();
  EXPECT_EQ(vr.entries().size(), 4U);
  EXPECT_EQ(cached(), 40'000U);
}

}  // namespace
}  // namespace deck_text
