// The scene renderer at 1920 x 1080 on the headless device: 1,000 lit
// cubes, and 60 textured, half-transparent slide planes filling the frame
// against the same 60 quads through a bare single-purpose pipeline (the one
// of bench/gpu) measured in the same run; "ratio_to_bare" is planes / bare.
// Each iteration is one frame waited for on the CPU.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../common/bare_quad.hpp"
#include "gpu/gpu.hpp"
#include "render3d/plugin.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace {

using namespace render3d;

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
constexpr int kTextures = 30;


struct Scene {
  std::unique_ptr<ecs::App> app;
  const window::RenderDevice* device = nullptr;
  gpu::Texture target;
  std::vector<Handle<Image>> images;
  std::vector<gpu::Texture> textures;
};

// A scene app drawing into a 1920 x 1080 target; none without a device.
std::unique_ptr<Scene> make_scene() {
  const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
  auto s = std::make_unique<Scene>();
  s->app = std::make_unique<ecs::App>();
  s->app->add_plugins(ecs::RenderPlugin{});
  s->app->add_plugins(window::WindowPlugin::without_primary_window());
  s->app->add_plugins(window::HeadlessGpuPlugin{});
  s->app->add_plugins(Render3dPlugin{});
  s->device = s->app->world().get_resource<window::RenderDevice>();
  if (!s->device) return nullptr;
  gpu::TextureDescriptor d;
  d.label = "bench target";
  d.size = {kWidth, kHeight, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc;
  s->target = *s->device->device.create_texture(d);
  std::vector<std::uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
  auto& images = *s->app->world().get_resource<Assets<Image>>();
  for (int i = 0; i < kTextures; ++i) {
    for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>(p * 31 + i * 17);
    // Render targets, as slide surfaces are: the bare pipeline samples the same textures.
    auto img = *Image::render_target(s->device->device, kWidth, kHeight);
    (void)s->device->queue.write_texture({img.texture}, pixels, {0, kWidth * 4, kHeight}, {kWidth, kHeight, 1});
    s->textures.push_back(img.texture);
    s->images.push_back(images.add(std::move(img)));
  }
  return s;
}

void frame(Scene& s) {
  s.app->update();
  (void)s.device->device.poll(gpu::Maintain::Wait);
}

void BM_LitCubes(benchmark::State& state) {
  auto s = make_scene();
  if (!s) return state.SkipWithError("no Vulkan device");
  ecs::World& w = s->app->world();
  window::Camera camera{window::RenderTarget::texture(s->target)};
  w.spawn(camera, Camera3d{}, Projection{}, Transform::from_xyz(0, 20, 45).looking_at({0, 0, 0}));
  w.spawn(DirectionalLight{Color{}, 4000.0f, true}, Transform::from_xyz(1, 3, 2).looking_at({0, 0, 0}));
  const auto cube = w.get_resource<Assets<Mesh>>()->add(Mesh::cuboid(0.8f, 0.8f, 0.8f));
  StandardMaterial m;
  m.base_color = Color::srgb(0.6f, 0.7f, 0.9f);
  const auto mat = w.get_resource<Assets<StandardMaterial>>()->add(m);
  for (int i = 0; i < 1000; ++i)
    w.spawn(Mesh3d{cube}, MeshMaterial3d{mat},
            Transform::from_xyz(static_cast<float>(i % 40) - 20, static_cast<float>(i / 400), static_cast<float>((i / 40) % 10) * 2 - 10));
  frame(*s);
  for (auto _ : state) frame(*s);
  state.counters["cubes"] = 1000;
}
BENCHMARK(BM_LitCubes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 60 quads through the bare pipeline, in milliseconds a frame.
double bare_quads_ms(Scene& s, int quads, int frames) {
  const gpu::Device& device = s.device->device;
  gpu::BindGroupLayoutDescriptor ld{"bench texture", {}};
  ld.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  ld.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto layout = *device.create_bind_group_layout(ld);
  gpu::SamplerDescriptor sd;
  sd.mag_filter = gpu::FilterMode::Linear;
  sd.min_filter = gpu::FilterMode::Linear;
  auto sampler = *device.create_sampler(sd);
  std::vector<gpu::BindGroup> groups;
  for (const auto& t : s.textures)
    groups.push_back(*device.create_bind_group({"bench texture", layout, {{0, {}, {}, *t.create_view()}, {1, {}, sampler, {}}}}));
  const auto vs = bench::compile_glsl(bench::kBareQuadVertex, shaderc_vertex_shader);
  const auto fs = bench::compile_glsl(bench::kBareQuadFragment, shaderc_fragment_shader);
  gpu::RenderPipelineDescriptor pd;
  pd.label = "bench quad";
  pd.layout = *device.create_pipeline_layout({"bench quad", {layout}});
  pd.vertex.module = *device.create_shader_module({"bench vs", vs});
  pd.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  pd.fragment = gpu::FragmentState{*device.create_shader_module({"bench fs", fs}), "main",
                                   {{gpu::TextureFormat::Rgba8UnormSrgb, gpu::BlendState::premultiplied_alpha_blending(), gpu::ColorWrite::All}}};
  auto pipeline = *device.create_render_pipeline(pd);
  const auto view = *s.target.create_view();
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; ++f) {
    auto encoder = device.create_command_encoder({"bare quads"});
    {
      auto pass = encoder.begin_render_pass({"bare quads", {{view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {0, 0, 0, 1}}}, {}});
      pass.set_pipeline(pipeline);
      for (int i = 0; i < quads; ++i) {
        pass.set_bind_group(0, groups[static_cast<std::size_t>(i % kTextures)]);
        pass.draw(4);
      }
    }
    s.device->queue.submit({*encoder.finish()});
    (void)device.poll(gpu::Maintain::Wait);
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

void BM_SlidePlanes(benchmark::State& state) {
  auto s = make_scene();
  if (!s) return state.SkipWithError("no Vulkan device");
  ecs::World& w = s->app->world();
  window::Camera camera{window::RenderTarget::texture(s->target)};
  // 2 world units high: a 16:9 plane of that height fills the frame.
  w.spawn(camera, Camera3d{}, Projection{OrthographicProjection{2, 1, 0, 100}}, Transform::from_xyz(0, 0, 10));
  const auto plane = w.get_resource<Assets<Mesh>>()->add(Mesh::rectangle(2.0f * kWidth / kHeight, 2));
  constexpr int kPlanes = 60;
  for (int i = 0; i < kPlanes; ++i) {
    StandardMaterial m;
    m.unlit = true;
    m.base_color = Color{1, 1, 1, 0.5f};
    m.alpha_mode = {AlphaModeKind::Blend};
    m.base_color_texture = s->images[static_cast<std::size_t>(i % kTextures)];
    const auto mat = w.get_resource<Assets<StandardMaterial>>()->add(m);
    w.spawn(Mesh3d{plane}, MeshMaterial3d{mat}, Transform::from_xyz(0, 0, static_cast<float>(i) * 0.01f));
  }
  frame(*s);
  const auto start = std::chrono::steady_clock::now();
  std::int64_t frames = 0;
  for (auto _ : state) {
    frame(*s);
    ++frames;
  }
  const double planes_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(std::max<std::int64_t>(frames, 1));
  const double bare_ms = bare_quads_ms(*s, kPlanes, static_cast<int>(std::clamp<std::int64_t>(frames, 3, 20)));
  state.counters["planes"] = kPlanes;
  state.counters["bare_ms"] = bare_ms;
  state.counters["ratio_to_bare"] = planes_ms / bare_ms;
}
BENCHMARK(BM_SlidePlanes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
