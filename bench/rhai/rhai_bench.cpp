// Script engine speed: a loop of 200,000 operations and a recursive
// Fibonacci, reported as script operations per second; and the refusal of
// deeply nested input against parsing flat input of the same length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "rhai/rhai.hpp"

namespace {

void run(benchmark::State& state, const char* script) {
  rhai::Engine engine;
  auto ast = engine.compile(script);
  if (!ast) {
    state.SkipWithError(ast.error().to_string().c_str());
    return;
  }
  std::size_t ops = 0;
  for (auto _ : state) {
    rhai::Scope scope;
    auto r = engine.run_ast(scope, *ast);
    if (!r) {
      state.SkipWithError(r.error().to_string().c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
    ops += engine.last_operations();
  }
  state.counters["ops_per_second"] = benchmark::Counter(double(ops), benchmark::Counter::kIsRate);
  state.counters["ops_per_run"] = double(ops) / double(state.iterations());
}

void BM_Loop200kOperations(benchmark::State& state) {
  // 5 operations an iteration plus 10 around the loop: exactly 200,000.
  run(state, "let s = 0; for i in 0..39998 { s += i; } s");
}
BENCHMARK(BM_Loop200kOperations)->Unit(benchmark::kMillisecond);

void BM_RecursiveFibonacci(benchmark::State& state) {
  run(state, "fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } } fib(20)");
}
BENCHMARK(BM_RecursiveFibonacci)->Unit(benchmark::kMillisecond);

// A script nested 100,000 levels deep is refused while it is parsed: the
// refusal costs about what parsing a flat script of the same length costs,
// not the minutes quadratic work on every level would take.
void BM_DeepInputRefusedLikeFlatInput(benchmark::State& state) {
  constexpr int kLevels = 100000;
  const std::string deep = std::string(kLevels, '(') + "1" + std::string(kLevels, ')');
  std::string flat = "1";
  while (flat.size() < deep.size()) flat += "+1";
  rhai::Engine engine;
  engine.set_max_expr_depths(64, 32);
  double deep_ns = 0;
  double flat_ns = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto refused = engine.compile(deep);
    auto t1 = std::chrono::steady_clock::now();
    auto parsed = engine.compile(flat);
    auto t2 = std::chrono::steady_clock::now();
    if (refused.has_value()) {
      state.SkipWithError("the deep script was not refused");
      return;
    }
    benchmark::DoNotOptimize(parsed);
    deep_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    flat_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["deep_over_flat"] = flat_ns > 0 ? deep_ns / flat_ns : 0;
}
BENCHMARK(BM_DeepInputRefusedLikeFlatInput)->Unit(benchmark::kMillisecond);

}  // namespace
