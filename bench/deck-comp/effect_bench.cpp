// Effect cost: one 1920 x 1080 layer blurred (sigma 8) and composited onto a
// 1920 x 1080 sRGB target per frame, fresh (the layer changes every frame,
// so it is rendered and blurred again) and held (only a small sibling
// changes, so the blurred render is reused), beside a bare peer: one copy
// of a 1920 x 1080 picture into the target. Each iteration is one frame
// waited for on the CPU, so the times are milliseconds per frame; the three
// run in turn inside every iteration and `x_copy` is each one's ratio to
// the copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "../common/compositor_target.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_model/effect.hpp"
#include "gpu/gpu.hpp"

namespace {

constexpr std::uint32_t kWidth = bench::CompositorTarget::kWidth, kHeight = bench::CompositorTarget::kHeight;

struct Scene : bench::CompositorTarget {
  gpu::Texture picture;
  // Separate slides, so the held one keeps its render across its frames.
  deck_model::Slide fresh = deck_model::Slide::new_("bench fresh blur");
  deck_model::Slide held = deck_model::Slide::new_("bench held blur");
};

Scene* scene() {
  static std::unique_ptr<Scene> built = []() -> std::unique_ptr<Scene> {
    auto s = std::make_unique<Scene>();
    if (!bench::open_compositor_target(*s, "deck-comp effect bench", gpu::TextureUsage::CopySrc)) return nullptr;
    gpu::TextureDescriptor d;
    d.size = {kWidth, kHeight, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc;
    d.label = "bench picture";
    s->picture = *s->gpu.device.create_texture(d);
    using deck_model::Color;
    using deck_model::Layer;
    using deck_model::LayerKind;
    using deck_model::Transform2d;
    deck_model::Slide slide = deck_model::Slide::new_("bench blur");
    slide.size = {kWidth, kHeight};
    Layer blurred = Layer::new_("blurred", LayerKind::solid(Color::rgba(1, 1, 1, 1)),
                                Transform2d::rect(0, 0, kWidth, kHeight));
    blurred.effects.push_back(deck_model::EffectInstance(
        "gaussian_blur", {{"sigma", deck_model::ParamValue::number(8)}}));
    slide.layers = {blurred, Layer::new_("marker", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                                         Transform2d::rect(0, 0, 16, 16))};
    for (auto* kept : {&s->fresh, &s->held}) {
      const auto id = kept->id;
      *kept = slide;
      kept->id = id;
    }
    return s;
  }();
  return built.get();
}

// One frame; `fresh` changes the blurred layer itself, otherwise only the
// marker beside it moves (its position is not part of the held render).
void composite_frame(Scene& s, bool fresh, int frame) {
  deck_model::Slide& slide = fresh ? s.fresh : s.held;
  if (fresh) {
    // A new colour is new content: the held render no longer fits.
    const float blue = frame % 2 == 0 ? 1.0F : 0.9F;
    slide.layers[0].kind = deck_model::LayerKind::solid(deck_model::Color::rgba(1, 1, blue, 1));
  } else {
    slide.layers[1].transform.position.x = static_cast<float>(frame % 2);
  }
  const deck_comp::compositor::Target target{s.target_view, s.target.format(), kWidth, kHeight};
  s.comp->begin_frame_with_queue(s.gpu.queue);
  auto encoder = s.gpu.device.create_command_encoder({"bench"});
  s.comp->composite_slide(s.gpu.device, encoder, slide, target, 1.0F);
  s.comp->finish_frame(s.gpu.queue);
  s.gpu.queue.submit({*encoder.finish()});
  (void)s.gpu.device.poll(gpu::Maintain::Wait);
}

void copy_frame(Scene& s) {
  auto encoder = s.gpu.device.create_command_encoder({"bench copy"});
  encoder.copy_texture_to_texture({s.picture}, {s.target}, {kWidth, kHeight, 1});
  s.gpu.queue.submit({*encoder.finish()});
  (void)s.gpu.device.poll(gpu::Maintain::Wait);
}

void BM_BlurSideBySide(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  using clock = std::chrono::steady_clock;
  double fresh = 0, held = 0, copy = 0;
  int frame = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    composite_frame(*s, true, ++frame);
    auto t1 = clock::now();
    composite_frame(*s, false, frame);
    auto t2 = clock::now();
    copy_frame(*s);
    auto t3 = clock::now();
    fresh += std::chrono::duration<double>(t1 - t0).count();
    held += std::chrono::duration<double>(t2 - t1).count();
    copy += std::chrono::duration<double>(t3 - t2).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["fresh_ms"] = fresh / n * 1e3;
  state.counters["held_ms"] = held / n * 1e3;
  state.counters["copy_ms"] = copy / n * 1e3;
  state.counters["fresh_x_copy"] = fresh / copy;
  state.counters["held_x_copy"] = held / copy;
}

}  // namespace

BENCHMARK(BM_BlurSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
