// The property store at document scale: 100,000 values set and read, and
// 10,000 items added in lane mode (where each id scans the whole store).
#include <benchmark/benchmark.h>

#include "tsr_model/props.hpp"

namespace {

using namespace tsr_model::props;

void BM_SetAndGet100k(benchmark::State& state) {
  for (auto _ : state) {
    Props props;
    for (std::uint64_t i = 0; i < 100000; ++i) {
      props.set(Target::element(i / 10), "key" + std::to_string(i % 10), PropValue::number(static_cast<double>(i)));
    }
    double sum = 0;
    for (std::uint64_t i = 0; i < 100000; ++i) {
      sum += props.get(Target::element(i / 10), "key" + std::to_string(i % 10))->as_f64().value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_SetAndGet100k)->Unit(benchmark::kMillisecond);

void BM_InsertItemsInLane(benchmark::State& state) {
  for (auto _ : state) {
    Props props;
    props.set_id_lane(5);
    for (int i = 0; i < 10000; ++i) {
      auto id = props.insert_item(Owner::slide(static_cast<std::uint64_t>(i % 50)), Collection::Effects, 1000,
                                  {{"name", PropValue::text("blur")}});
      benchmark::DoNotOptimize(id);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_InsertItemsInLane)->Unit(benchmark::kMillisecond);

}  // namespace
