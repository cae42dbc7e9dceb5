// Placing one allocation in a device memory block that already holds N live
// allocations with N holes between them (small buffers, every other one
// freed), then freeing it again: the cost per allocate and free pair at
// 1,000 and at 200,000 live objects. Most requests are larger than the
// holes, as when a texture is made after many small buffers went away; a
// walk over the free list then passes every hole. The report's ratio of
// the two sizes is the figure to watch.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "suballocator.hpp"

namespace {

using gpu::detail::Suballocator;

constexpr std::uint64_t kSmall = 256;
// Requests: one that fits a hole, then textures of a few sizes.
constexpr std::uint64_t kSizes[] = {128, 4096, 65536, 16384};
constexpr std::uint64_t kAlignments[] = {256, 4096, 4096, 256};

void BM_SuballocatorAllocate(benchmark::State& state) {
  const auto live = static_cast<std::size_t>(state.range(0));
  Suballocator s(std::uint64_t{1} << 40);
  std::vector<std::uint64_t> offsets;
  offsets.reserve(live * 2);
  for (std::size_t i = 0; i < live * 2; ++i) offsets.push_back(*s.allocate(kSmall, kSmall));
  for (std::size_t i = 0; i < offsets.size(); i += 2) s.free(offsets[i]);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto at = s.allocate(kSizes[i % 4], kAlignments[i % 4]);
    benchmark::DoNotOptimize(at);
    if (at) s.free(*at);
    ++i;
  }
  state.counters["free_ranges"] = static_cast<double>(s.free_range_count());
}
BENCHMARK(BM_SuballocatorAllocate)->Arg(1000)->Arg(200000);

}  // namespace
