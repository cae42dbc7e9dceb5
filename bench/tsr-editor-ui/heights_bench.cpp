// The block height tree of a 100,000-block document: building it, one
// measured height written back followed by the queries a frame asks (the
// visible range, a block's top, the block under a y), beside the bare
// baseline of a plain height array summed up to the block.
#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <vector>

#include "tsr_editor_ui/heights.hpp"

namespace {

using tsr_editor_ui::heights::Heights;

constexpr std::size_t kBlocks = 100000;

const std::vector<float>& estimates() {
  static const std::vector<float> hs = [] {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(20, 120);
    std::vector<float> v(kBlocks);
    for (float& h : v) h = d(rng);
    return v;
  }();
  return hs;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    Heights h(estimates());
    benchmark::DoNotOptimize(h.total());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlocks));
}

void BM_BuildBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> copy = estimates();
    benchmark::DoNotOptimize(std::accumulate(copy.begin(), copy.end(), 0.0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBlocks));
}

void BM_UpdateAndQuery(benchmark::State& state) {
  Heights h(estimates());
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> pick(0, kBlocks - 1);
  for (auto _ : state) {
    const std::size_t i = pick(rng);
    h.set(i, 40);
    const float y = h.top(i);
    benchmark::DoNotOptimize(h.visible(y, 800, 400));
    benchmark::DoNotOptimize(h.index_at(y + 10));
  }
}

// The same frame over a plain array: the top of a block is its prefix sum.
void BM_UpdateAndQueryBaseline(benchmark::State& state) {
  std::vector<float> hs = estimates();
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> pick(0, kBlocks - 1);
  for (auto _ : state) {
    const std::size_t i = pick(rng);
    hs[i] = 40;
    const double top = std::accumulate(hs.begin(), hs.begin() + static_cast<std::ptrdiff_t>(i), 0.0);
    benchmark::DoNotOptimize(top);
  }
}

BENCHMARK(BM_Build);
BENCHMARK(BM_BuildBaseline);
BENCHMARK(BM_UpdateAndQuery);
BENCHMARK(BM_UpdateAndQueryBaseline);

}  // namespace
