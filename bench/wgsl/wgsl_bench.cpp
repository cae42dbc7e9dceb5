#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "wgsl/wgsl.hpp"

namespace {

std::string quad() {
  std::ifstream f(std::string(TSR_SOURCE_DIR) + "/platform/wgsl/tests/corpus/valid/quad.wgsl");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Theme shaders are linked and validated at run time, so checking the quad
// module (which every theme paint and filter includes) must stay cheap.
void BM_ValidateQuad(benchmark::State& state) {
  const std::string src = quad();
  for (auto _ : state) benchmark::DoNotOptimize(wgsl::compile(src));
}
BENCHMARK(BM_ValidateQuad);

void BM_QuadToGlsl(benchmark::State& state) {
  auto p = wgsl::compile(quad());
  for (auto _ : state) benchmark::DoNotOptimize(p->glsl("fs"));
}
BENCHMARK(BM_QuadToGlsl);

void BM_QuadToSpirv(benchmark::State& state) {
  auto p = wgsl::compile(quad());
  for (auto _ : state) benchmark::DoNotOptimize(p->spirv("fs"));
}
BENCHMARK(BM_QuadToSpirv)->Unit(benchmark::kMillisecond);

}  // namespace
