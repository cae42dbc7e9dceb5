// Extruded layers in the compositor: a 1920 x 1080 slide with an extruded
// 800 x 400 card drawn as a lit solid (4x multisampling, depth buffer),
// against the same slide with the card drawn flat, timed side by side in
// every iteration; `x_flat` is the ratio. Frames are waited for on lavapipe.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include "../common/compositor_target.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_text/fonts.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
  bench::CompositorTarget t;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  deck_model::Slide solid, flat;
};

Setup* setup() {
  static std::optional<Setup> s;
  static bool tried = false;
  if (!tried) {
    tried = true;
    s.emplace();
    if (!bench::open_compositor_target(s->t, "mesh bench")) {
      s.reset();
      return nullptr;
    }
    auto card = deck_model::Layer::new_(
        "card", deck_model::LayerKind::solid(deck_model::Color{0.8F, 0.2F, 0.2F, 1}),
        deck_model::Transform2d::rect(560, 340, 800, 400));
    s->flat = deck_model::Slide::new_("flat");
    s->flat.layers.push_back(card);
    deck_model::Extrusion e;
    e.depth = 45;
    e.bevel = 5;
    e.tilt = {0.21F, -0.33F};
    e.tint = deck_model::Color{1, 1, 1, 1};
    card.extrusion = e;
    s->solid = deck_model::Slide::new_("solid");
    s->solid.layers.push_back(card);
    deck_text::extrude::feed_meshes(s->solid, s->solid.layers, *s->t.comp, s->fonts, 1);
  }
  return s ? &*s : nullptr;
}

void frame(Setup& s, const deck_model::Slide& slide) {
  const deck_comp::compositor::Target target{s.t.target_view, s.t.target.format(),
                                             bench::CompositorTarget::kWidth,
                                             bench::CompositorTarget::kHeight};
  s.t.comp->invalidate(slide.id);
  s.t.comp->begin_frame_with_queue(s.t.gpu.queue);
  auto encoder = s.t.gpu.device.create_command_encoder({"mesh bench"});
  s.t.comp->composite_slide(s.t.gpu.device, encoder, slide, target, 1.0F);
  s.t.comp->finish_frame(s.t.gpu.queue);
  s.t.gpu.queue.submit({*encoder.finish()});
  (void)s.t.gpu.device.poll(gpu::Maintain::Wait);
}

void BM_ExtrudedCardSideBySide(benchmark::State& state) {
  Setup* s = setup();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double solid = 0, flat = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    frame(*s, s->solid);
    const auto t1 = Clock::now();
    frame(*s, s->flat);
    const auto t2 = Clock::now();
    solid += seconds(t1 - t0);
    flat += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["solid_ms"] = solid / n * 1e3;
  state.counters["flat_ms"] = flat / n * 1e3;
  state.counters["x_flat"] = solid / flat;
}
BENCHMARK(BM_ExtrudedCardSideBySide)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
