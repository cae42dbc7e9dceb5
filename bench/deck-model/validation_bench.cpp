#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/validation.hpp"

// The preflight report validates the converted deck before every show; a
// large deck of 20,000 layers (some nested in groups, some with effects and
// images) must stay quick to check.
namespace {

using namespace deck_model;

Deck large_deck() {
  Deck deck = Deck::new_("large");
  const AssetId image = AssetId::from_u128(1);
  deck.assets.push_back({image, AssetKind::Image, "images/a.png"});
  for (int s = 0; s < 200; ++s) {
    Slide slide = Slide::new_("slide " + std::to_string(s));
    for (int i = 0; i < 25; ++i) {
      std::vector<Layer> children;
      for (int c = 0; c < 3; ++c) {
        Layer child =
            Layer::new_("image", LayerKind::image(image), Transform2d::rect(0, 0, 50, 50));
        child.effects.emplace_back("gaussian_blur",
                                   std::vector<std::pair<std::string, float>>{{"radius", 2.0F}});
        children.push_back(std::move(child));
      }
      slide.layers.push_back(Layer::new_("group", LayerKind::group(std::move(children)),
                                         Transform2d::rect(0, 0, 200, 200)));
    }
    deck.slides.push_back(std::move(slide));
  }
  return deck;
}

void BM_ValidateDeckOf20000Layers(benchmark::State& state) {
  const Deck deck = large_deck();
  for (auto _ : state) {
    auto findings = validation::validate(deck);
    benchmark::DoNotOptimize(findings);
  }
}
BENCHMARK(BM_ValidateDeckOf20000Layers)->Unit(benchmark::kMillisecond);

}  // namespace
