// Posing the letter parts of a slide for one presented frame: every part
// of every build is sampled at its own local time, so the sampler's cost per
// part bounds how many animated letters a frame can carry.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "tsr_model/anim/pose.hpp"

namespace {

using tsr_model::anim::Anim;
using tsr_model::anim::Phase;
using tsr_model::anim::Pose;

constexpr std::size_t kParts = 2000;

// Character-staggered builds and two emphases that play on letters.
std::array<Anim, 4> mixed_builds() {
  std::array<Anim, 4> builds;
  const char* effects[] = {"text-pop", "letter-cascade", "jump-letters", "pulse"};
  for (std::size_t i = 0; i < builds.size(); ++i) {
    builds[i].effect = effects[i];
    builds[i].duration = 0.6F;
    builds[i].stagger = "character";
    builds[i].stagger_delay = 0.02F;
  }
  builds[2].phase = Phase::Emphasis;
  builds[2].letters = tsr_model::anim::Letters::Jump;
  builds[2].letter_amount = 24;
  builds[2].repeat = 0;
  builds[3].phase = Phase::Emphasis;
  builds[3].repeat = 0;
  return builds;
}

void BM_PoseLetterParts(benchmark::State& state) {
  const auto builds = mixed_builds();
  float clock = 0;
  for (auto _ : state) {
    float opacity = 0;
    for (std::size_t part = 0; part < kParts; ++part) {
      const Anim& anim = builds[part % builds.size()];
      const float t = clock - static_cast<float>(part / builds.size()) * anim.stagger_delay;
      const Pose pose = tsr_model::anim::sample(anim, t);
      opacity += pose.opacity + pose.offset_y;
    }
    benchmark::DoNotOptimize(opacity);
    clock += 1.0F / 60;  // the next frame
    if (clock > 12) clock = 0;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kParts));
}
BENCHMARK(BM_PoseLetterParts);

}  // namespace
