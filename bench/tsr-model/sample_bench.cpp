// A slide's worth of motion: 100 Bézier tracks, each with a wave and a noise
// modifier, sampled once per frame through their compiled channels.
#include <benchmark/benchmark.h>

#include <vector>

#include "tsr_model/keyframes/sample.hpp"

namespace {

using namespace tsr_model::keyframes;

std::vector<sample::Compiled> tracks() {
  std::vector<sample::Compiled> out;
  for (std::uint32_t i = 0; i < 100; ++i) {
    NumberTrack body;
    body.limits = Limits::bounded(-1000, 1000);
    for (std::uint32_t k = 0; k < 8; ++k) {
      NumKey key;
      key.frame = k * 40 + i % 7;
      key.value = static_cast<double>((k * 37 + i) % 100);
      key.interpolation = KeyframeInterpolation::bezier({10, 5}, {-10, -5});
      body.keys.push_back(key);
    }
    modifiers::Modifier wave;
    wave.id = 1;
    modifiers::Modifier noise;
    noise.id = 2;
    noise.effect = modifiers::ModifierEffect::noise();
    std::get<modifiers::ModifierEffect::Noise>(noise.effect.value()).seed = i;
    body.modifiers = {wave, noise};
    out.emplace_back(
        Track{Body{std::move(body)}, Address::property("x"), i % 2 ? Repeat::Cycle : Repeat::Hold});
  }
  return out;
}

void BM_Sample100BezierTracksPerFrame(benchmark::State& state) {
  const auto compiled = tracks();
  double frame = 0;
  for (auto _ : state) {
    double sum = 0;
    for (const auto& c : compiled) sum += c.sample(frame).as_f64().value_or(0);
    benchmark::DoNotOptimize(sum);
    frame = frame >= 600 ? 0 : frame + 1;
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Sample100BezierTracksPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
