// The keyframe timeline's sampled overlay on a slide with twenty tracks: a
// frame whose key is unchanged against a frame that resamples them all.
// `SyncSampled/Unchanged` reports its cost as `ratio`, a share of the
// resampling frame measured in the same run (the goal is below 0.01).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/state.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

namespace kf = tsr_model::keyframes;

struct Setup {
  tessarine::state::Studio studio;
  tessarine::keyframes::KeyframeView view;
  Setup() {
    std::string markdown = "# Twenty tracks\n\n";
    for (int i = 0; i < 10; ++i) markdown += "Element " + std::to_string(i) + "\n\n";
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    studio.rederive(imported.editor);
    for (const auto& element : studio->deck.slides.at(0).elements)
      for (const char* key : {"x", "opacity"}) {
        kf::NumberTrack body;
        for (std::uint32_t f : {0U, 45U, 90U}) {
          kf::NumKey k;
          k.frame = f;
          k.value = f;
          body.keys.push_back(k);
        }
        (void)kf::put(
            studio->props, tsr_model::props::Owner::element(element.id),
            kf::Track{kf::Body{std::move(body)}, kf::Address::property(key), kf::Repeat::Hold});
      }
    view.open = true;
    view.playhead = 30;
    studio->keyframes.active = true;
  }
  // A playhead that moves by a fraction, as while playing: a resample.
  bool resample() {
    view.playhead = view.playhead == 30 ? 30.5 : 30;
    return tessarine::keyframes::sampling::sync(view, studio);
  }
};

void Resampling(benchmark::State& state) {
  Setup s;
  for (auto _ : state) benchmark::DoNotOptimize(s.resample());
}
BENCHMARK(Resampling)->Name("SyncSampled/Resampling")->Unit(benchmark::kMicrosecond);

void Unchanged(benchmark::State& state) {
  Setup s;
  constexpr int kResampling = 50;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kResampling; ++i) benchmark::DoNotOptimize(s.resample());
  const double resampling =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kResampling;
  std::int64_t frames = 0;
  const auto unchanged_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessarine::keyframes::sampling::sync(s.view, s.studio));
    ++frames;
  }
  const double unchanged =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - unchanged_start).count() /
      static_cast<double>(frames);
  state.counters["ratio"] = unchanged / resampling;
}
BENCHMARK(Unchanged)->Name("SyncSampled/Unchanged");

}  // namespace
