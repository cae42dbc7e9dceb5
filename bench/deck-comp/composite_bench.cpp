// Compositing cost: slides of N translucent 512 x 512 image layers
// composited onto a 1920x1080 sRGB target, beside a bare loop copying the
// same N pictures to the same places in the target. Each iteration is one frame waited for on the CPU, so
// the time is milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "gpu/gpu.hpp"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kSide = 512;

struct Scene {
  gpu::Headless gpu;
  std::optional<deck_comp::compositor::Compositor> comp;
  gpu::Texture target;
  gpu::TextureView target_view;
  std::vector<deck_model::AssetId> assets;
};

Scene* scene() {
  static std::unique_ptr<Scene> built = []() -> std::unique_ptr<Scene> {
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
    auto opened = gpu::open_headless({}, "deck-comp bench");
    if (!opened) return nullptr;
    auto s = std::make_unique<Scene>();
    s->gpu = *opened;
    auto comp = deck_comp::compositor::Compositor::create(s->gpu.device, s->gpu.queue,
                                                          gpu::TextureFormat::Rgba8UnormSrgb);
    if (!comp) {
      std::fprintf(stderr, "%s\n", comp.error().message.c_str());
      return nullptr;
    }
    s->comp.emplace(std::move(*comp));
    gpu::TextureDescriptor d;
    d.label = "bench target";
    d.size = {kWidth, kHeight, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst;
    s->target = *s->gpu.device.create_texture(d);
    s->target_view = *s->target.create_view();
    std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
    for (int i = 0; i < 100; ++i) {
      for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>(p * 7 + i);
      s->assets.push_back(deck_model::AssetId::new_());
      if (!s->comp->upload_pixels(s->gpu.device, s->gpu.queue, s->assets.back(), kSide, kSide, false, pixels))
        return nullptr;
    }
    return s;
  }();
  return built.get();
}

// Where layer i lies on the slide (one slide unit is one target pixel).
std::pair<std::uint32_t, std::uint32_t> place(std::size_t i) {
  return {static_cast<std::uint32_t>(i * 97 % (kWidth - kSide)), static_cast<std::uint32_t>(i * 53 % (kHeight - kSide))};
}

deck_model::Slide slide_of(const Scene& s, int layers) {
  deck_model::Slide slide = deck_model::Slide::new_("bench");
  for (int i = 0; i < layers; ++i) {
    const auto [x, y] = place(static_cast<std::size_t>(i));
    auto layer = deck_model::Layer::new_("image", deck_model::LayerKind::image(s.assets[static_cast<std::size_t>(i)]),
                                         deck_model::Transform2d::rect(static_cast<float>(x), static_cast<float>(y),
                                                                       kSide, kSide));
    layer.opacity = 0.5F;
    slide.layers.push_back(std::move(layer));
  }
  return slide;
}

void BM_Composite(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto slide = slide_of(*s, static_cast<int>(state.range(0)));
  const deck_comp::compositor::Target target{s->target_view, s->target.format(), kWidth, kHeight};
  for (auto _ : state) {
    s->comp->invalidate(slide.id);  // every frame draws
    s->comp->begin_frame_with_queue(s->gpu.queue);
    auto encoder = s->gpu.device.create_command_encoder({"bench"});
    s->comp->composite_slide(s->gpu.device, encoder, slide, target, 1.0F);
    s->comp->finish_frame(s->gpu.queue);
    s->gpu.queue.submit({*encoder.finish()});
    (void)s->gpu.device.poll(gpu::Maintain::Wait);
  }
  state.counters["layers"] = static_cast<double>(state.range(0));
}

void BM_BareCopy(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto layers = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto encoder = s->gpu.device.create_command_encoder({"bench copy"});
    for (std::size_t i = 0; i < layers; ++i) {
      const auto image = s->comp->image_frame(s->assets[i]);
      const auto [x, y] = place(i);
      encoder.copy_texture_to_texture({image->texture}, {s->target, 0, {x, y, 0}}, {kSide, kSide, 1});
    }
    s->gpu.queue.submit({*encoder.finish()});
    (void)s->gpu.device.poll(gpu::Maintain::Wait);
  }
  state.counters["layers"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_Composite)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCopy)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
