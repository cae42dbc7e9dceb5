// Gathering 60 unchanged slide surfaces seen by one camera, the steady
// frame of a presentation: time per gather, the heap allocations it makes
// ("allocs", expected 0) and the ratio to a bare walk over the same
// surfaces that reads each one's slide id, transform and bounds (measured
// in the same run).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "deck_runtime/slides.hpp"
#include "render3d/plugin.hpp"
#include "window/window.hpp"

namespace {
std::atomic<std::int64_t> g_allocs{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  ++g_allocs;
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace deck_runtime::slides;
inline constexpr ecs::ScheduleLabel kGather{"GatherBench"};

struct Scene {
  ecs::App app;
  Scene() {
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(SlidePlugin{});
    app.world().schedule(kGather).add_systems(ecs::system("bench::gather", gather_slides));
    auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
    for (int i = 0; i < 60; ++i) {
      deck_model::Slide slide = deck_model::Slide::new_("s");
      const auto image = images.add(slide_image(slide, 1));
      const ecs::Entity e = app.world().spawn(SlideSurface{slide, image, 1});
      app.world().insert(e, render3d::Transform::from_xyz(static_cast<float>(i % 10) * 2,
                                                          static_cast<float>(i / 10), -5));
      app.world().insert(e, render3d::Aabb{{}, {0.96F, 0.54F, 0.001F}});
    }
    const ecs::Entity camera = app.world().spawn(window::Camera{}, render3d::Camera3d{},
                                                 render3d::Transform::from_xyz(0, 0, 10));
    for (int i = 0; i < 3; ++i) app.update();
    // Without a window target the camera has no frustum of its own: give it
    // one, so that part of the surfaces is in view and composites each frame.
    const auto* at = app.world().get<render3d::GlobalTransform>(camera);
    app.world().insert(camera, render3d::Frustum::from_view_projection(
                                   render3d::Projection{}.matrix() * render3d::view_matrix(*at)));
    for (int i = 0; i < 3; ++i) app.world().run_schedule(kGather);
  }
};

double bare_walk_seconds(ecs::World& world, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    std::uint64_t sum = 0;
    for (auto [e, s] : world.query<ecs::Entity, const SlideSurface>()) {
      const auto* gt = world.get<render3d::GlobalTransform>(e);
      const auto* box = world.get<render3d::Aabb>(e);
      sum += s.slide.id.bytes()[0] + (gt ? 1U : 0U) + (box ? 1U : 0U) + s.image.id;
    }
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_GatherSixtyUnchangedSurfaces(benchmark::State& state) {
  Scene scene;
  ecs::World& world = scene.app.world();
  const std::uint64_t serial = world.get_resource<SlideFrame>()->serial;
  const std::size_t jobs = world.get_resource<SlideFrame>()->jobs.size();
  std::int64_t allocs = 0;
  std::int64_t rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::int64_t before = g_allocs.load();
    world.run_schedule(kGather);
    allocs += g_allocs.load() - before;
    ++rounds;
  }
  const double gather =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double bare = bare_walk_seconds(world, static_cast<int>(rounds));
  state.counters["allocs"] =
      static_cast<double>(allocs) / static_cast<double>(std::max<std::int64_t>(rounds, 1));
  state.counters["us"] = gather * 1e6 / static_cast<double>(std::max<std::int64_t>(rounds, 1));
  state.counters["ratio"] = bare > 0 ? gather / bare : 0;
  state.counters["jobs"] = static_cast<double>(jobs);
  if (world.get_resource<SlideFrame>()->serial != serial)
    state.SkipWithError("the steady frame changed the record");
}
BENCHMARK(BM_GatherSixtyUnchangedSurfaces);

}  // namespace
