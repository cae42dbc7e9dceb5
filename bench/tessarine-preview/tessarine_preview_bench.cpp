// The current-slide conversion of the editor's sample deck: a frame whose
// key is unchanged against a frame that converts. `ConvertCurrent/Unchanged`
// reports its cost as `ratio`, a share of the converting frame measured in
// the same run (the goal is below 0.001).
#include <benchmark/benchmark.h>

#include <chrono>

#include "deck_runtime/assets.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace {

using tessarine::engine::Engine;

struct Setup {
  std::vector<tsr_blocks::Block> blocks = tessarine::demo::blocks();
  tessarine::state::Studio studio =
      tessarine::state::Studio::create(tessarine::demo::props(blocks)).value();
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(blocks);
  Engine engine;
  tessarine::engine::SlideImages list;
  Setup() {
    studio.rederive(editor);
    studio->current = 1;
  }
  bool frame() { return tessarine::engine::convert_current(engine, studio, editor.blocks(), list); }
};

void Converting(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    s.engine.converted.reset();
    benchmark::DoNotOptimize(s.frame());
  }
}
BENCHMARK(Converting)->Name("ConvertCurrent/Converting")->Unit(benchmark::kMicrosecond);

void Unchanged(benchmark::State& state) {
  Setup s;
  (void)s.frame();
  // The peer: converting frames, timed in this run.
  constexpr int kConverting = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kConverting; ++i) {
    s.engine.converted.reset();
    benchmark::DoNotOptimize(s.frame());
  }
  const double converting =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kConverting;
  std::int64_t frames = 0;
  const auto unchanged_start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.frame());
    ++frames;
  }
  const double unchanged =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - unchanged_start).count() /
      static_cast<double>(frames);
  state.counters["ratio"] = unchanged / converting;
}
BENCHMARK(Unchanged)->Name("ConvertCurrent/Unchanged");

}  // namespace
