#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"

// The published deck carries the whole render deck as JSON, and the content
// hash of each slide keys the compositor's caches; both walk every layer of
// a large deck, so serialising and hashing are measured apart.
namespace {

using namespace deck_model;

Layer layer_of(std::size_t slide, std::size_t i) {
  const float x = static_cast<float>(i % 6) * 300.0F, y = static_cast<float>(i / 6) * 200.0F;
  const Transform2d box = Transform2d::rect(x, y, 280.0F, 180.0F);
  const std::string name = "layer-" + std::to_string(slide) + "-" + std::to_string(i);
  switch (i % 6) {
    case 0:
      return Layer::new_(
          name, LayerKind::solid(Color::hex(0x203040 + static_cast<std::uint32_t>(i))), box);
    case 1: {
      TextStyle style;
      style.size = 32.0F;
      return Layer::new_(name,
                         LayerKind::text(TextBlock::plain(
                             "Slide " + std::to_string(slide) + ": a line of text", style)),
                         box);
    }
    case 2: {
      Shape shape{ShapeGeometry::rect(12.0F), Color::hex(0xFF8800), std::nullopt};
      Layer l = Layer::new_(name, LayerKind::shape(shape), box);
      l.effects.emplace_back("gaussian_blur",
                             std::initializer_list<std::pair<std::string_view, ParamValue>>{
                                 {"radius", ParamValue::number(4.0F)}});
      return l;
    }
    case 3: {
      Layer l = Layer::new_(name, LayerKind::image(AssetId::from_u128(slide * 100 + i)), box);
      l.framing = Framing{};
      return l;
    }
    case 4: {
      std::vector<Layer> children;
      children.push_back(Layer::new_("child-a", LayerKind::solid(Color::hex(0x112233)),
                                     Transform2d::rect(0, 0, 100, 100)));
      children.push_back(
          Layer::new_("child-b", LayerKind::adjustment(), Transform2d::rect(0, 0, 100, 100)));
      Layer g = Layer::new_(name, LayerKind::group(std::move(children)), box);
      g.scene_3d = GroupScene{};
      return g;
    }
    default: {
      Gradient gradient;
      gradient.end = {1.0F, 1.0F};
      gradient.stops = {{0.0F, Color::hex(0x000000)}, {1.0F, Color::hex(0xFFFFFF)}};
      Layer l = Layer::new_(name, LayerKind::gradient(gradient), box);
      l.opacity = 0.8F;
      return l;
    }
  }
}

Deck big_deck(std::size_t slides, std::size_t layers) {
  Deck deck = Deck::new_("Benchmark deck");
  for (std::size_t s = 0; s < slides; ++s) {
    Slide slide = Slide::new_("Slide " + std::to_string(s));
    slide.placement.translation = {static_cast<float>(s) * 2.5F, 0.0F, 0.0F};
    slide.notes = "Notes for slide " + std::to_string(s);
    for (std::size_t i = 0; i < layers; ++i) slide.layers.push_back(layer_of(s, i));
    deck.cameras.push_back(CameraSpec::framing(slide, 45.0F));
    deck.cues.push_back(Cue{CueId::new_(), CueTrigger::click(), slide.id, deck.cameras.back().id,
                            Transition::default_()});
    deck.slides.push_back(std::move(slide));
  }
  return deck;
}

void BM_RenderDeckSerialise(benchmark::State& state) {
  const Deck deck = big_deck(300, 30);
  const auto bytes = to_json_text(deck).size();
  for (auto _ : state) benchmark::DoNotOptimize(to_json_text(deck));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderDeckSerialise)->Unit(benchmark::kMillisecond);

void BM_RenderDeckHash(benchmark::State& state) {
  const Deck deck = big_deck(300, 30);
  const auto bytes = to_json_text(deck).size();
  for (auto _ : state) benchmark::DoNotOptimize(hash::content_hash(deck));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RenderDeckHash)->Unit(benchmark::kMillisecond);

}  // namespace
