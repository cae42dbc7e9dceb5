// Text rasters of a typical slide: a bold title, a subtitle, five bullet
// lines and a footer on a 1920 x 1080 slide, drawn fresh at one and two
// pixels per slide unit (each iteration at a slightly new scale, so every
// layer re-renders, as when zooming), fetched again from the cache, and only
// laid out and recorded as scenes (the part of a render before pixels).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "deck_text/draw.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"

namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::TextBlock;
using deck_model::TextStyle;

Layer text_layer(std::string text, TextStyle style, float x, float y, float w, float h) {
  return Layer::new_("text", LayerKind{LayerKind::Text{TextBlock::plain(std::move(text), style)}},
                     deck_model::Transform2d::rect(x, y, w, h));
}

std::vector<Layer> slide_layers() {
  TextStyle title;
  title.size = 72.0F;
  title.weight = 700.0F;
  TextStyle subtitle;
  subtitle.size = 40.0F;
  subtitle.italic = true;
  TextStyle body;
  body.size = 32.0F;
  TextStyle footer;
  footer.size = 18.0F;
  footer.color = deck_model::Color{0.6F, 0.6F, 0.6F, 1.0F};
  std::string bullets;
  for (const char* line : {"Rasters are cached by content and scale",
                           "An unchanged layer costs one hash a frame",
                           "Zooming re-renders within a per-frame budget",
                           "Glyphs are drawn unhinted at their variation",
                           "Colour bitmap glyphs are drawn as images"}) {
    bullets += "\xE2\x80\xA2 ";
    bullets += line;
    bullets += '\n';
  }
  bullets.pop_back();
  return {text_layer("Quarterly review of the rendering work", title, 120, 80, 1680, 100),
          text_layer("What changed, what it costs, what comes next", subtitle, 120, 200, 1680, 60),
          text_layer(bullets, body, 120, 320, 1680, 400),
          text_layer("Tessarine \xC2\xB7 December", footer, 120, 1000, 800, 30)};
}

void render_fresh(benchmark::State& state, float density) {
  deck_text::VectorRasterizer vr{deck_text::Fonts(deck_text::SystemFonts::Disabled)};
  const auto layers = slide_layers();
  const auto slide = deck_model::SlideId::new_();
  uint64_t pixels = 0;
  int step = 0;
  for (auto _ : state) {
    vr.begin_frame();
    const float scale = density * (1.0F + 1e-4F * static_cast<float>(++step % 512));
    for (const auto& layer : layers) benchmark::DoNotOptimize(vr.raster(slide, layer, scale));
    pixels += vr.pixels_rendered;
  }
  state.counters["pixels/slide"] =
      benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layers.size()));
}

void BM_SlideTextAtDensity1(benchmark::State& state) { render_fresh(state, 1.0F); }
BENCHMARK(BM_SlideTextAtDensity1)->Unit(benchmark::kMillisecond);

void BM_SlideTextAtDensity2(benchmark::State& state) { render_fresh(state, 2.0F); }
BENCHMARK(BM_SlideTextAtDensity2)->Unit(benchmark::kMillisecond);

void BM_SlideTextCached(benchmark::State& state) {
  deck_text::VectorRasterizer vr{deck_text::Fonts(deck_text::SystemFonts::Disabled)};
  const auto layers = slide_layers();
  const auto slide = deck_model::SlideId::new_();
  vr.begin_frame();
  for (const auto& layer : layers) vr.raster(slide, layer, 1.0F);
  for (auto _ : state) {
    vr.begin_frame();
    for (const auto& layer : layers) benchmark::DoNotOptimize(vr.raster(slide, layer, 1.0F));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layers.size()));
}
BENCHMARK(BM_SlideTextCached)->Unit(benchmark::kMicrosecond);

void BM_SlideTextLayoutAndScene(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto layers = slide_layers();
  deck_text::Scene scene;
  for (auto _ : state) {
    for (const auto& layer : layers) {
      const auto& block = std::get<LayerKind::Text>(layer.kind.value).text;
      const float w = layer.transform.size.x, h = layer.transform.size.y;
      const auto layout = fonts.layout_in_box(block, w, h);
      const auto bounds = deck_text::text_raster_bounds(layout, block, w, h);
      scene.reset();
      deck_text::draw_layout(scene, layout, geometry::Affine::translate(-bounds.x0, -bounds.y0));
      benchmark::DoNotOptimize(scene.commands.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layers.size()));
}
BENCHMARK(BM_SlideTextLayoutAndScene)->Unit(benchmark::kMicrosecond);

}  // namespace
