// Script engine speed: a loop of 200,000 operations and a recursive
// Fibonacci, reported as script operations per second.
#include <benchmark/benchmark.h>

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

}  // namespace
