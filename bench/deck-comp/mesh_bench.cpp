// Extruded layers in the compositor, frames waited for on lavapipe:
// - a 1920 x 1080 slide with an extruded 800 x 400 card drawn as a lit solid
//   (4x multisampling, depth buffer), against the same slide with the card
//   drawn flat, timed side by side in every iteration; `x_flat` is the ratio;
// - a lit studio group over the whole slide (a back wall card, three solids
//   and a flat card) with multisampling and a 2048 shadow map (the studio's
//   1924 x 1084 texture), against the same studio without shadows and the
//   same group drawn without its studio.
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
  deck_model::Slide studio, unshadowed, plain_group;
};

// The lit studio and its two peers.
void make_studio(Setup& s) {
  using deck_model::Color;
  using deck_model::Layer;
  using deck_model::LayerKind;
  using deck_model::Transform2d;
  std::vector<Layer> children;
  children.push_back(Layer::new_("wall", LayerKind::solid(Color{0.6F, 0.6F, 0.62F, 1}),
                                 Transform2d::rect(0, 0, 1920, 1080)));
  for (int i = 0; i < 3; ++i) {
    Layer solid = Layer::new_("solid", LayerKind::solid(Color{0.8F, 0.25F + 0.2F * i, 0.2F, 1}),
                              Transform2d::rect(160 + 560 * i, 300, 440, 300));
    deck_model::Extrusion e;
    e.depth = 60;
    e.bevel = 6;
    e.tilt = {0.15F, -0.3F + 0.3F * i};
    e.offset_z = 120;
    e.tint = Color{1, 1, 1, 1};
    solid.extrusion = e;
    children.push_back(solid);
  }
  children.push_back(Layer::new_("caption", LayerKind::solid(Color{0.1F, 0.1F, 0.3F, 1}),
                                 Transform2d::rect(560, 760, 800, 120)));
  Layer group =
      Layer::new_("studio", LayerKind::group(children), Transform2d::rect(0, 0, 1920, 1080));
  s.plain_group = deck_model::Slide::new_("plain group");
  s.plain_group.layers.push_back(group);
  group.scene_3d = deck_model::GroupScene{};
  group.scene_3d->yaw = 8.0F;
  s.studio = deck_model::Slide::new_("studio");
  s.studio.layers.push_back(group);
  group.scene_3d->shadows = 0.0F;
  s.unshadowed = deck_model::Slide::new_("unshadowed");
  s.unshadowed.layers.push_back(group);
  for (auto* slide : {&s.plain_group, &s.studio, &s.unshadowed})
    deck_text::extrude::feed_meshes(*slide, slide->layers, *s.t.comp, s.fonts, 1);
}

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
    make_studio(*s);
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

void BM_LitStudioGroup(benchmark::State& state) {
  Setup* s = setup();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double studio = 0, unshadowed = 0, plain = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    frame(*s, s->studio);
    const auto t1 = Clock::now();
    frame(*s, s->unshadowed);
    const auto t2 = Clock::now();
    frame(*s, s->plain_group);
    const auto t3 = Clock::now();
    studio += seconds(t1 - t0);
    unshadowed += seconds(t2 - t1);
    plain += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  if (!s->t.comp->warnings().empty()) state.SkipWithError(s->t.comp->warnings().front().c_str());
  const double n = static_cast<double>(state.iterations());
  state.counters["studio_ms"] = studio / n * 1e3;
  state.counters["unshadowed_ms"] = unshadowed / n * 1e3;
  state.counters["plain_group_ms"] = plain / n * 1e3;
  state.counters["x_unshadowed"] = studio / unshadowed;
  state.counters["x_plain_group"] = studio / plain;
}
BENCHMARK(BM_LitStudioGroup)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
