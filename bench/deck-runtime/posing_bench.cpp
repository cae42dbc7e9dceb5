// One presented frame of a busy slide: posing 200 layers of which 50 parts
// build, and magic-moving 200 layers, each against the bare copy of the
// slide that both must make anyway (the "ratio" counter: time over the
// copy's, measured in the same run). Time per iteration is one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "deck_runtime/transitions.hpp"
#include "tsr_deck/pose.hpp"

namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Transform2d;
namespace anim = tsr_model::anim;

constexpr int kLayers = 200;
constexpr int kBuilding = 50;

deck_model::Slide busy_slide(float shift) {
  deck_model::Slide slide;
  for (int i = 0; i < kLayers; ++i) {
    deck_model::TextBlock block;
    block.runs.push_back({"Entry number " + std::to_string(i), {}});
    slide.layers.push_back(
        std::move(Layer::new_("t", deck_model::LayerKind::text(block),
                              Transform2d::rect(shift + static_cast<float>(i % 20) * 90, static_cast<float>(i / 20) * 100, 80, 40)))
            .with_id(LayerId::from_u128(static_cast<unsigned>(i) + 1)));
  }
  return slide;
}

struct Posing {
  deck_model::Slide slide = busy_slide(0);
  tsr_deck::SlideMap map;
  std::vector<anim::Step> steps;
  Posing() {
    tsr_deck::ElementMap list;
    list.id = 1;
    anim::Build b;
    b.element = 1;
    b.anim.effect = "fly-in";
    b.anim.stagger = "item";
    b.range = std::pair<std::size_t, std::size_t>{1, kBuilding + 1};
    for (int i = 0; i < kLayers; ++i) {
      tsr_deck::PartMap part;
      part.layers = {LayerId::from_u128(static_cast<unsigned>(i) + 1)};
      part.index = static_cast<std::uint32_t>(i < kBuilding ? i + 1 : 0);
      part.frame = slide.layers[static_cast<std::size_t>(i)].transform;
      list.parts.push_back(part);
    }
    map.elements = {list};
    anim::Step step;
    step.builds = {b};
    steps = {step};
  }
};

double copy_seconds(const deck_model::Slide& slide, int rounds) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    deck_model::Slide copy = slide;
    benchmark::DoNotOptimize(copy);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void report(benchmark::State& state, std::chrono::steady_clock::time_point t0, double copy) {
  const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["us_per_frame"] = frame * 1e6;
  state.counters["copy_us"] = copy * 1e6;
  state.counters["ratio"] = frame / copy;
}

void BM_PoseBuilds(benchmark::State& state) {
  const Posing p;
  float t = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto posed = tsr_deck::pose::pose_builds(p.slide, p.map,
                                                   tsr_deck::pose::BuildState::at(p.steps, 1, t), false);
    benchmark::DoNotOptimize(posed);
    t += 1.0F / 60;
    if (t > 3) t = 0;
  }
  report(state, t0, copy_seconds(p.slide, 200));
}

void BM_MorphLayers(benchmark::State& state) {
  const deck_model::Slide from = busy_slide(0);
  const deck_model::Slide to = busy_slide(40);
  const deck_runtime::player::MorphTiming timing{{deck_model::EasingName::Linear{}}, 0.5F, 1};
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto morphed = deck_runtime::player::morph_on(from, to, timing, 0.5F);
    benchmark::DoNotOptimize(morphed);
  }
  report(state, t0, copy_seconds(to, 200));
}

}  // namespace

BENCHMARK(BM_PoseBuilds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MorphLayers)->Unit(benchmark::kMicrosecond);
