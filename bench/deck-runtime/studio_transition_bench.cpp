// Studio sets in transitions: a deck of "brise" slides converted from
// Markdown and drawn on lavapipe frame by frame, as the live preview draws
// them (the shown slide fed, composited into a 1920 x 1080 target, the
// frame waited for):
// - at rest, the first slide composited again every frame with nothing in
//   it changed (as when the preview is drawn again);
// - a fade from the first slide into the second, one frame a step of its
//   36 (0.6 seconds at 60 frames a second), over and over.
// `StudioTransition/Frame` reports `ratio`, the transition frame's time over
// the frame at rest measured in the same run (the goal is at most 2.5),
// both times in milliseconds, `build_ms` (the first frame at rest, which
// builds the set) and the sets built a frame at rest and in the transition.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "../common/compositor_target.hpp"
#include "deck_runtime/transitions.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/vector_raster.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSteps = 36;

struct Setup {
  bench::CompositorTarget t;
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  std::optional<deck_text::VectorRasterizer> rasterizer;
  deck_model::Slide first, second;
  deck_model::Transition fade;
  std::uint64_t studio_renders = 0;
};

Setup* setup() {
  static std::optional<Setup> s;
  static bool tried = false;
  if (tried) return s ? &*s : nullptr;
  tried = true;
  s.emplace();
  if (!bench::open_compositor_target(s->t, "studio transition bench")) {
    s.reset();
    return nullptr;
  }
  auto imported = tsr_model::import::tessarine_markdown(
      "# A studio slide\n\nWords in front of the fins.\n\n---\n\n## The next one\n\nMore words.\n");
  imported.props.set(tsr_model::props::Target::deck(), "theme.ornament",
                     tsr_model::props::PropValue::text("brise"));
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  tsr_deck::layout::ConvertContext context{
      s->fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>{}; }, false, true};
  auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  s->first = converted.deck.slides.at(0);
  s->second = converted.deck.slides.at(1);
  s->fade.kind = deck_model::TransitionKind::Dissolve;
  s->fade.duration = 0.6F;
  s->rasterizer.emplace(s->fonts);
  return &*s;
}

// One preview frame of the slide: fed, composited, waited for. A redraw
// composites under a content hash of its own, as when the shown slide is
// drawn again with nothing in it changed.
void frame(Setup& s, const std::shared_ptr<const deck_model::Slide>& slide, bool redraw = false) {
  static std::uint64_t redraws = 0;
  const deck_comp::compositor::Target target{s.t.target_view, s.t.target.format(),
                                             bench::CompositorTarget::kWidth,
                                             bench::CompositorTarget::kHeight};
  s.t.comp->begin_frame_with_queue(s.t.gpu.queue);
  s.rasterizer->begin_frame();
  (void)deck_text::feed_slide(*s.rasterizer, *s.t.comp, *slide, 1.0F);
  auto encoder = s.t.gpu.device.create_command_encoder({"studio transition bench"});
  if (redraw) {
    s.t.comp->composite_hashed(s.t.gpu.device, encoder, *slide, ++redraws, target, std::nullopt,
                               1.0F);
  } else {
    s.t.comp->composite_shared_from_view(s.t.gpu.device, encoder, slide, target, std::nullopt,
                                         1.0F);
  }
  s.t.comp->finish_frame(s.t.gpu.queue);
  s.t.gpu.queue.submit({*encoder.finish()});
  (void)s.t.gpu.device.poll(gpu::Maintain::Wait);
  const auto& stats = s.t.comp->stats();
  s.studio_renders += stats.studio_renders;
}

std::shared_ptr<const deck_model::Slide> transition_at(const Setup& s, int step) {
  const float t = static_cast<float>(step % kSteps + 1) / static_cast<float>(kSteps + 1);
  return std::make_shared<const deck_model::Slide>(
      deck_runtime::player::transition_frame(s.fade, s.first, s.second, t, t, t * s.fade.duration));
}

void Frame(benchmark::State& state) {
  Setup* s = setup();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  // The peer: frames at rest, timed in this run after two to settle.
  const auto rest = std::make_shared<const deck_model::Slide>(s->first);
  const auto first_start = Clock::now();
  frame(*s, rest, true);
  const double build = seconds(Clock::now() - first_start);
  frame(*s, rest, true);
  constexpr int kRest = 12;
  s->studio_renders = 0;
  const auto rest_start = Clock::now();
  for (int i = 0; i < kRest; ++i) frame(*s, rest, true);
  const double at_rest = seconds(Clock::now() - rest_start) / kRest;
  const double rest_renders = static_cast<double>(s->studio_renders) / kRest;

  // The transition's first two frames settle like the frames at rest: the
  // two sets are built there.
  int step = 0;
  for (; step < 2; ++step) frame(*s, transition_at(*s, step));
  s->studio_renders = 0;
  double total = 0;
  for (auto _ : state) {
    const auto shown = transition_at(*s, step++);
    const auto t0 = Clock::now();
    frame(*s, shown);
    const double took = seconds(Clock::now() - t0);
    total += took;
    state.SetIterationTime(took);
  }
  if (!s->t.comp->warnings().empty()) state.SkipWithError(s->t.comp->warnings().front().c_str());
  const double per_frame = total / static_cast<double>(state.iterations());
  state.counters["transition_ms"] = per_frame * 1e3;
  state.counters["rest_ms"] = at_rest * 1e3;
  state.counters["build_ms"] = build * 1e3;
  state.counters["ratio"] = per_frame / at_rest;
  // Sets built a frame, at rest and in the transition.
  state.counters["rest_builds"] = rest_renders;
  state.counters["transition_builds"] =
      static_cast<double>(s->studio_renders) / static_cast<double>(state.iterations());
}
BENCHMARK(Frame)
    ->Name("StudioTransition/Frame")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kSteps);

}  // namespace
