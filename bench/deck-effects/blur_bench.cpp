// Gaussian blur cost against its radius: a 1920 x 1080 layer blurred at
// sigma 64 beside the same layer at sigma 4, on the CPU kernel and on the
// GPU runner. Box passes cost the same per texel at any radius, so the
// ratio `x_sigma4` (sigma 64 time / sigma 4 time, both timed in turn inside
// every iteration so a busy machine slows them alike) should stay near 1;
// the goal is at most 1.5. Argument 0 is the CPU path, 1 the GPU path (one
// frame submitted and waited for per blur).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/gpu/readback.hpp"
#include "deck_effects/gpu/renderer.hpp"
#include "gpu/gpu.hpp"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

deck_effects::cpu::Image picture() {
  deck_effects::cpu::Image image(kWidth, kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const float a = ((x / 37 + y / 23) % 3 == 0) ? 1.0F : 0.5F;
      image.set(x, y, {static_cast<float>(x) / kWidth * a, static_cast<float>(y) / kHeight * a, 0.5F * a, a});
    }
  return image;
}

struct Gpu {
  gpu::Headless headless;
  deck_effects::gpu::EffectRenderer renderer;
  deck_effects::gpu::TexturePool pool;
  gpu::Texture source;
};

Gpu* gpu_state() {
  static std::optional<Gpu> state = []() -> std::optional<Gpu> {
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
    auto headless = gpu::open_headless({}, "deck-effects bench");
    if (!headless) return std::nullopt;
    auto renderer = deck_effects::gpu::EffectRenderer::create(headless->device);
    if (!renderer) return std::nullopt;
    gpu::TextureDescriptor d;
    d.label = "bench source";
    d.size = {kWidth, kHeight, 1};
    d.format = gpu::TextureFormat::Rgba16Float;
    d.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst;
    auto source = headless->device.create_texture(d);
    if (!source) return std::nullopt;
    std::vector<std::uint16_t> halves;
    for (const auto& t : picture().pixels)
      for (float c : t) halves.push_back(deck_effects::gpu::to_half(c));
    if (!headless->queue.write_texture({*source}, {reinterpret_cast<const std::uint8_t*>(halves.data()), halves.size() * 2},
                                       {0, kWidth * 8, kHeight}, {kWidth, kHeight, 1}))
      return std::nullopt;
    return Gpu{std::move(*headless), std::move(*renderer), {}, *source};
  }();
  return state ? &*state : nullptr;
}

using Clock = std::chrono::steady_clock;
double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One blur on the GPU, waited for; the copy of the source into a work
// texture is done and waited for first, outside the timed part.
double gpu_blur(Gpu& g, float sigma) {
  auto& device = g.headless.device;
  auto input = g.pool.acquire(device, kWidth, kHeight);
  if (!input) return 0;
  auto encoder = device.create_command_encoder();
  encoder.copy_texture_to_texture({g.source}, {input->texture}, {kWidth, kHeight, 1});
  auto copy = encoder.finish();
  if (!copy) return 0;
  g.headless.queue.submit({*copy});
  (void)device.poll(gpu::Maintain::Wait);

  const auto t0 = Clock::now();
  encoder = device.create_command_encoder();
  g.renderer.begin_frame();
  const auto params = deck_effects::Params::resolve(*deck_effects::find("gaussian_blur"), {{"sigma", sigma}});
  auto out = g.renderer.apply_inputs(device, encoder, g.pool, params,
                                     deck_effects::gpu::EffectCtx::full(kWidth, kHeight, 1), std::move(*input), {});
  (void)g.renderer.finish_frame(g.headless.queue);
  auto commands = encoder.finish();
  if (commands) g.headless.queue.submit({*commands});
  (void)device.poll(gpu::Maintain::Wait);
  const auto t1 = Clock::now();
  g.pool.release(std::move(out));
  return seconds(t1 - t0);
}

void BM_GaussianSigma64VsSigma4(benchmark::State& state) {
  const bool on_gpu = state.range(0) == 1;
  Gpu* g = on_gpu ? gpu_state() : nullptr;
  if (on_gpu && !g) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  static const deck_effects::cpu::Image image = picture();
  double small = 0, large = 0;
  for (auto _ : state) {
    double t4 = 0, t64 = 0;
    if (on_gpu) {
      t4 = gpu_blur(*g, 4);
      t64 = gpu_blur(*g, 64);
    } else {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(deck_effects::cpu::gaussian_blur(image, false, 4, 4));
      const auto t1 = Clock::now();
      benchmark::DoNotOptimize(deck_effects::cpu::gaussian_blur(image, false, 64, 64));
      const auto t2 = Clock::now();
      t4 = seconds(t1 - t0);
      t64 = seconds(t2 - t1);
    }
    small += t4;
    large += t64;
    state.SetIterationTime(t64);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sigma4_ms"] = small / n * 1e3;
  state.counters["sigma64_ms"] = large / n * 1e3;
  state.counters["x_sigma4"] = large / small;
}

BENCHMARK(BM_GaussianSigma64VsSigma4)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("gpu")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0);

}  // namespace
