#include "deck_text/vector_raster.hpp"

#include <gtest/gtest.h>

#include <map>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"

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

// Paths that reach a feature not built yet: input -> exactly that warning.
TEST(VectorRaster, GapsWarnOnce) {
  struct Case {
    LayerKind kind;
    const char* warning;
  };
  const Case cases[] = {{LayerKind{LayerKind::Text{}}, "laid-out text is not drawn yet"}};
  for (const auto& c : cases) {
    VectorRasterizer vr{Fonts(SystemFonts::Disabled)};
    vr.begin_frame();
    const auto layer = Layer::new_("t", c.kind, Transform2d::rect(0, 0, 10, 10));
    EXPECT_FALSE(vr.raster(deck_model::SlideId::new_(), layer, 1.0F));
    EXPECT_FALSE(vr.raster(deck_model::SlideId::new_(), layer, 1.0F));
    EXPECT_EQ(vr.warnings(), std::vector<std::string>{c.warning});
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
