// `animate` over 5,000 spinning, bobbing presentation objects, all out of
// the presentation camera's view against all in it. The counter
// "out_over_in" is the out-of-view frame's time over the in-view frame's,
// both measured in the same run; objects out of view should cost at most a
// quarter of those in it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "deck_runtime/present_systems.hpp"
#include "ecs/time.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/animate.hpp"

namespace {

using namespace tsr_scene;
using render3d::Vec3;

constexpr int kObjects = 5000;
constexpr int kFrames = 20;

// A world with one presentation camera at the origin looking down -z and
// the objects either 20 units in front of it or 20 behind.
std::unique_ptr<ecs::World> scene(bool in_view) {
  auto world = std::make_unique<ecs::World>();
  world->insert_resource(ecs::Time{});
  world->init_resource<tsr_design::motion::Motion>();
  world->init_resource<render3d::Assets<render3d::StandardMaterial>>();
  world->insert_resource(deck_runtime::present::Presentation::new_(deck_model::Deck{}));
  render3d::Projection projection;
  projection.set_aspect_ratio(16.0F / 9.0F);
  const render3d::Transform camera{};
  const auto frustum = render3d::Frustum::from_view_projection(
      projection.matrix() * render3d::view_matrix(render3d::GlobalTransform{camera.matrix()}));
  world->spawn(deck_runtime::present::PresentCamera{}, camera, projection, frustum);
  for (int i = 0; i < kObjects; ++i) {
    SceneObject o;
    const float x = static_cast<float>(i % 50) * 0.2F - 5.0F, y = static_cast<float>(i / 50) * 0.05F - 2.5F;
    o.base.translation = {x, y, in_view ? -20.0F : 20.0F};
    o.motion = tsr_deck::scene::Motion{tsr_deck::scene::Spin{{0, 1, 0}, 0.5F + static_cast<float>(i % 7) * 0.1F}};
    o.float_ = tsr_deck::scene::Float{0.1F, 3.0F, static_cast<float>(i)};
    o.reach = Sphere{o.base.translation, 0.2F};
    world->spawn(SceneOwner{SceneOwner::Presentation}, o, o.base);
  }
  return world;
}

double frames_seconds(ecs::World& world) {
  auto& time = *world.get_resource<ecs::Time>();
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; ++f) {
    time.update_with_duration(ecs::kSteadyFrame);
    animate(world);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AnimateOutOfViewOverInView(benchmark::State& state) {
  auto inside = scene(true);
  auto outside = scene(false);
  double in = 1e300, out = 1e300;
  for (auto _ : state) {
    in = std::min(in, frames_seconds(*inside));
    out = std::min(out, frames_seconds(*outside));
  }
  state.counters["in_view_ms_per_frame"] = in * 1000.0 / kFrames;
  state.counters["out_of_view_ms_per_frame"] = out * 1000.0 / kFrames;
  state.counters["out_over_in"] = out / in;
}
BENCHMARK(BM_AnimateOutOfViewOverInView)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
