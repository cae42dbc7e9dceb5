// Extrusion: a text layer of 40 characters and a filled path of 5,000 edges
// turned into meshes. BM_ExtrudeSideBySide times, inside every iteration,
// each build and the bare non-zero fill tessellation of the same outline
// (the floor any cap needs), and reports the ratios as `x_tessellate_*`, so
// that a busy machine slows both alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>

#include "deck_model/layer.hpp"
#include "deck_model/text.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_text/fonts.hpp"
#include "geometry/tessellate.hpp"

namespace {

using Clock = std::chrono::steady_clock;

deck_model::Extrusion extrusion() {
  deck_model::Extrusion e;
  e.depth = 30;
  e.bevel = 2.5F;
  e.tint = deck_model::Color{1, 1, 1, 1};
  return e;
}

deck_model::Layer text_layer() {
  deck_model::TextStyle style;
  style.size = 72.0F;
  style.color = deck_model::Color{0.1F, 0.1F, 0.1F, 1};
  const std::string text = "Extruded titles stand out in 3D studios";  // 40 characters
  return deck_model::Layer::new_(
      "title", deck_model::LayerKind::text(deck_model::TextBlock::plain(text, style)),
      deck_model::Transform2d::rect(0, 0, 1600, 120));
}

// A star of 5,000 edges inside a 1000 x 1000 box.
std::vector<deck_model::PathEl> star_elements() {
  std::vector<deck_model::PathEl> out;
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = i % 2 == 0 ? 500.0 : 430.0;
    const deck_model::Vec2 p{static_cast<float>(500 + r * std::cos(a)),
                             static_cast<float>(500 + r * std::sin(a))};
    out.push_back(i == 0 ? deck_model::PathEl::move_to(p) : deck_model::PathEl::line_to(p));
  }
  out.push_back(deck_model::PathEl::close());
  return out;
}

deck_model::Layer star_layer() {
  deck_model::Shape shape{deck_model::ShapeGeometry::path(star_elements()),
                          deck_model::Color{0.8F, 0.2F, 0.2F, 1}, std::nullopt};
  return deck_model::Layer::new_("star", deck_model::LayerKind::shape(shape),
                                 deck_model::Transform2d::rect(0, 0, 1000, 1000));
}

std::vector<geometry::Polygon> star_polygon() {
  geometry::Polygon p;
  const int n = 5000;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = i % 2 == 0 ? 500.0 : 430.0;
    p.push_back({500 + r * std::cos(a), 500 + r * std::sin(a)});
  }
  return {p};
}

void BM_ExtrudeTextLayer(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto layer = text_layer();
  for (auto _ : state)
    benchmark::DoNotOptimize(deck_text::extrude::build(fonts, layer, extrusion()));
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_ExtrudeTextLayer)->Unit(benchmark::kMillisecond);

void BM_ExtrudePath5000(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto layer = star_layer();
  for (auto _ : state)
    benchmark::DoNotOptimize(deck_text::extrude::build(fonts, layer, extrusion()));
}
BENCHMARK(BM_ExtrudePath5000)->Unit(benchmark::kMillisecond);

void BM_ExtrudeSideBySide(benchmark::State& state) {
  deck_text::Fonts fonts(deck_text::SystemFonts::Disabled);
  const auto text = text_layer();
  const auto star = star_layer();
  const auto star_poly = star_polygon();
  auto tess = geometry::fill_tessellator();
  Clock::duration text_time{}, star_time{}, bare_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(deck_text::extrude::build(fonts, text, extrusion()));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(deck_text::extrude::build(fonts, star, extrusion()));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(tess->fill(star_poly, 0.3));
    const auto t3 = Clock::now();
    text_time += t1 - t0;
    star_time += t2 - t1;
    bare_time += t3 - t2;
  }
  const auto s = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  state.counters["x_tessellate_path"] = s(star_time) / std::max(s(bare_time), 1e-12);
  state.counters["x_tessellate_text"] = s(text_time) / std::max(s(bare_time), 1e-12);
}
BENCHMARK(BM_ExtrudeSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace
