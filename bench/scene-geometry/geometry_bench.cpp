// The three largest geometry builds a theme can ask for: an icosphere of six
// subdivisions, a closed tube through 4096 points with 64 sides (about 2.1
// million vertices) and the ear clipping of a 4096-point outline. Each one
// reports, as the counter "over_bare", its time over the bare baseline
// measured beside it in the same run: writing the same number of vertices
// and indices into a MeshData.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "tsr_deck/scene_geometry.hpp"

namespace {

using namespace tsr_deck::scene::geometry;

constexpr int kRounds = 3;
constexpr float kPi = std::numbers::pi_v<float>;

template <class F>
double best_seconds(F&& f) {
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The bare baseline: as many vertices (position, normal, texture
// coordinate) and indices pushed into a fresh mesh.
double bare_seconds(std::size_t vertices, std::size_t indices) {
  return best_seconds([&] {
    MeshData m;
    m.uvs.emplace();
    for (std::size_t i = 0; i < vertices; ++i) {
      const auto f = static_cast<float>(i);
      m.positions.push_back({f, f + 1.0F, f + 2.0F});
      m.normals.push_back({0.0F, 1.0F, 0.0F});
      m.uvs->push_back({f, 0.5F});
    }
    for (std::size_t i = 0; i < indices; ++i) m.indices.push_back(static_cast<std::uint32_t>(i % vertices));
    benchmark::DoNotOptimize(m.positions.data());
    benchmark::DoNotOptimize(m.indices.data());
  });
}

template <class Build>
void run(benchmark::State& state, Build build) {
  double built = 0, bare = 0;
  std::size_t vertices = 0, indices = 0;
  for (auto _ : state) {
    built = best_seconds([&] {
      MeshData m = build();
      vertices = m.positions.size();
      indices = m.indices.size();
      benchmark::DoNotOptimize(m.positions.data());
    });
    bare = bare_seconds(vertices, indices);
    state.SetIterationTime(built);
  }
  state.counters["over_bare"] = built / bare;
  state.counters["vertices"] = static_cast<double>(vertices);
}

std::vector<Vec2> circle(std::size_t n) {
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = 2.0F * kPi * static_cast<float>(i) / static_cast<float>(n);
    // A wavy rim, so that many corners are concave and the ear test works.
    const float r = 1.0F + 0.2F * std::sin(17.0F * a);
    out.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return out;
}

void BM_Icosphere6(benchmark::State& state) {
  run(state, [] { return build({Icosphere{6}}); });
}
BENCHMARK(BM_Icosphere6)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ClosedTube4096x64(benchmark::State& state) {
  Tube tube;
  for (const Vec2& p : circle(4096)) tube.points.push_back({p.x, p.y, 0.1F * p.x * p.y});
  tube.radius = 0.01F;
  tube.sides = 64;
  tube.closed = true;
  const Geometry g{tube};
  run(state, [&] { return build(g); });
}
BENCHMARK(BM_ClosedTube4096x64)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_EarClipping4096(benchmark::State& state) {
  const Geometry g{Extrude{circle(4096), 0.1F}};
  run(state, [&] { return build(g); });
}
BENCHMARK(BM_EarClipping4096)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
