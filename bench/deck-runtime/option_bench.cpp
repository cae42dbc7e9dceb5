#include <benchmark/benchmark.h>

#include "deck_runtime/platform.hpp"

// Options are asked for from many places at start-up; a scan of a long
// command line stays cheap.
static void BM_OptionScan(benchmark::State& state) {
  std::vector<std::string> args(static_cast<std::size_t>(state.range(0)), "--flag");
  args.push_back("--out");
  args.push_back("dir");
  for (auto _ : state) {
    benchmark::DoNotOptimize(deck_runtime::platform::option(args, "out"));
  }
}
BENCHMARK(BM_OptionScan)->Arg(16)->Arg(256);
