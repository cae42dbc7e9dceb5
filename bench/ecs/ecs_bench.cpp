#include <benchmark/benchmark.h>

#include "ecs/ecs.hpp"

namespace {

struct Position {
  float x = 0, y = 0;
};
struct Velocity {
  float dx = 1, dy = 1;
};
struct Mass {
  float kg = 1;
};
struct Hit {
  std::uint32_t id = 0;
};

// A query over every entity with three components, writing one of them.
void BM_Query3(benchmark::State& state) {
  ecs::World world;
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.spawn(Position{}, Velocity{}, Mass{});
  for (auto _ : state) {
    auto q = world.query<Position, const Velocity, const Mass>();
    q.for_each([](ecs::Mut<Position> p, const Velocity& v, const Mass& m) {
      p->x += v.dx / m.kg;
      p->y += v.dy / m.kg;
    });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The same through a range-for inside a scheduled system.
void BM_Query3System(benchmark::State& state) {
  ecs::World world;
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) world.spawn(Position{}, Velocity{}, Mass{});
  ecs::Schedule schedule("Update");
  schedule.add_systems(ecs::system("move", [](ecs::Query<Position, const Velocity, const Mass> q) {
    for (auto [p, v, m] : q) {
      p->x += v.dx / m.kg;
      p->y += v.dy / m.kg;
    }
  }));
  for (auto _ : state) {
    schedule.run(world);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// A frame in which one system writes 10,000 messages and another reads them.
void BM_Messages(benchmark::State& state) {
  ecs::App app;
  app.add_message<Hit>();
  const auto n = static_cast<std::uint32_t>(state.range(0));
  app.add_systems(ecs::Update, "write", [n](ecs::MessageWriter<Hit> w) {
    for (std::uint32_t i = 0; i < n; ++i) w.write(Hit{i});
  });
  app.add_systems(ecs::PostUpdate, "read", [](ecs::MessageReader<Hit> r) {
    std::uint64_t sum = 0;
    r.for_each([&](const Hit& h) { sum += h.id; });
    benchmark::DoNotOptimize(sum);
  });
  for (auto _ : state) app.update();
  state.SetItemsProcessed(state.iterations() * n);
}

// A frame of an app with the default plugins and no systems of its own.
void BM_EmptyFrame(benchmark::State& state) {
  ecs::App app;
  app.add_plugins(ecs::DefaultPlugins());
  for (auto _ : state) app.update();
}

}  // namespace

BENCHMARK(BM_Query3)->Arg(100'000);
BENCHMARK(BM_Query3System)->Arg(100'000);
BENCHMARK(BM_Messages)->Arg(10'000);
BENCHMARK(BM_EmptyFrame);
