// Compositing cost on the GPU layer: N full-screen textured quads blended
// over a 1920x1080 sRGB target, one render pass per frame, against a bare
// loop copying the same N textures into the target. Each iteration is one
// frame waited for on the CPU, so the time is milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../common/bare_quad.hpp"
#include "gpu/gpu.hpp"

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;


struct Scene {
  gpu::Headless gpu;
  gpu::Texture target;
  gpu::TextureView target_view;
  std::vector<gpu::Texture> sources;
  std::vector<gpu::BindGroup> groups;
  gpu::RenderPipeline pipeline;
};

// Built once and shared by all cases; none when no Vulkan device exists.
Scene* scene() {
  static std::unique_ptr<Scene> built = [] () -> std::unique_ptr<Scene> {
    const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
    if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
    auto opened = gpu::open_headless(gpu::InstanceDescriptor::from_env(), "composite bench");
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().message.c_str());
      return nullptr;
    }
    auto s = std::make_unique<Scene>(Scene{*opened, {}, {}, {}, {}, {}});
    const auto& device = s->gpu.device;
    s->target = *device.create_texture({.label = "bench target",
                                        .size = {kWidth, kHeight, 1},
                                        .format = gpu::TextureFormat::Rgba8UnormSrgb,
                                        .usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst});
    s->target_view = *s->target.create_view();
    auto layout = *device.create_bind_group_layout(
        {.label = "bench texture",
         .entries = {{.binding = 0, .visibility = gpu::ShaderStage::Fragment, .texture = gpu::TextureBindingLayout{}},
                     {.binding = 1, .visibility = gpu::ShaderStage::Fragment, .sampler = gpu::SamplerBindingLayout{}}}});
    auto sampler = *device.create_sampler({.label = "linear clamp",
                                           .mag_filter = gpu::FilterMode::Linear,
                                           .min_filter = gpu::FilterMode::Linear});
    std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (int i = 0; i < 30; ++i) {
      for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>(p * 31 + i * 17);
      auto texture = *device.create_texture(
          {.label = "bench source",
           .size = {kWidth, kHeight, 1},
           .format = gpu::TextureFormat::Rgba8UnormSrgb,
           .usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst | gpu::TextureUsage::CopySrc});
      (void)s->gpu.queue.write_texture({.texture = texture}, pixels, {.bytes_per_row = kWidth * 4}, {kWidth, kHeight, 1});
      s->groups.push_back(*device.create_bind_group(
          {.label = "bench texture", .layout = layout, .entries = {{.binding = 0, .texture_view = *texture.create_view()},
                                                                   {.binding = 1, .sampler = sampler}}}));
      s->sources.push_back(texture);
    }
    const auto vs = bench::compile_glsl(bench::kBareQuadVertex, shaderc_vertex_shader);
    const auto fs = bench::compile_glsl(bench::kBareQuadFragment, shaderc_fragment_shader);
    auto pipeline_layout = *device.create_pipeline_layout({.label = "bench quad", .bind_group_layouts = {layout}});
    auto made = device.create_render_pipeline(
        {.label = "bench quad",
         .layout = pipeline_layout,
         .vertex = {.module = *device.create_shader_module({.label = "bench vs", .spirv = vs})},
         .primitive = {.topology = gpu::PrimitiveTopology::TriangleStrip},
         .fragment = gpu::FragmentState{
             .module = *device.create_shader_module({.label = "bench fs", .spirv = fs}),
             .targets = {{.format = gpu::TextureFormat::Rgba8UnormSrgb,
                          .blend = gpu::BlendState::premultiplied_alpha_blending()}}}});
    if (!made) {
      std::fprintf(stderr, "%s\n", made.error().message.c_str());
      return nullptr;
    }
    s->pipeline = *made;
    (void)s->gpu.device.poll(gpu::Maintain::Wait);
    return s;
  }();
  return built.get();
}

void BM_CompositeQuads(benchmark::State& state) {
  Scene* s = scene();
  if (!s) return state.SkipWithError("no Vulkan device");
  const auto quads = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto encoder = s->gpu.device.create_command_encoder({.label = "composite"});
    {
      auto pass = encoder.begin_render_pass(
          {.label = "composite", .color_attachments = {{.view = s->target_view, .clear_value = {0, 0, 0, 1}}}});
      pass.set_pipeline(s->pipeline);
      for (std::size_t i = 0; i < quads; ++i) {
        pass.set_bind_group(0, s->groups[i]);
        pass.draw(4);
      }
    }
    s->gpu.queue.submit({*encoder.finish()});
    (void)s->gpu.device.poll(gpu::Maintain::Wait);
  }
  state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_CompositeQuads)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyTextures(benchmark::State& state) {
  Scene* s = scene();
  if (!s) return state.SkipWithError("no Vulkan device");
  const auto copies = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto encoder = s->gpu.device.create_command_encoder({.label = "copies"});
    for (std::size_t i = 0; i < copies; ++i) {
      encoder.copy_texture_to_texture({.texture = s->sources[i]}, {.texture = s->target}, {kWidth, kHeight, 1});
    }
    s->gpu.queue.submit({*encoder.finish()});
    (void)s->gpu.device.poll(gpu::Maintain::Wait);
  }
  state.counters["copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_CopyTextures)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
