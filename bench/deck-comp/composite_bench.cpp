// Compositing cost: slides of N translucent 512 x 512 image layers
// composited onto a 1920x1080 sRGB target, beside two peers drawing the same
// N pictures to the same places in the target: a bare loop of texture copies
// and a single-purpose textured quad (sample, premultiply, half opacity,
// normal blending, nothing else). Each iteration is one frame waited for on
// the CPU, so the times are milliseconds per frame.
//
// BM_SideBySide times the three in turn inside every iteration, so that a
// busy machine slows all of them alike, and reports the ratios: `x_copy` is
// composite / bare copy, `x_quad` composite / single-purpose quad. Its
// second argument 1 composites with the general fragment entry alone, for
// comparison with the specialised entries (0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "../common/compositor_target.hpp"
#include "deck_comp/compositor.hpp"
#include "gpu/gpu.hpp"
#include "wgsl/wgsl.hpp"

namespace {

constexpr std::uint32_t kWidth = bench::CompositorTarget::kWidth, kHeight = bench::CompositorTarget::kHeight;
constexpr std::uint32_t kSide = 512;

// The peer: one quad per picture, placed by the viewport.
constexpr const char* kSinglePurpose = R"wgsl(
@group(0) @binding(0) var tex: texture_2d<f32>;
@group(0) @binding(1) var samp: sampler;

struct VsOut {
  @builtin(position) pos: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

@vertex
fn vs(@builtin(vertex_index) vi: u32) -> VsOut {
  let c = vec2<f32>(f32(vi & 1u), f32((vi >> 1u) & 1u));
  var out: VsOut;
  out.pos = vec4<f32>(c.x * 2.0 - 1.0, 1.0 - c.y * 2.0, 0.0, 1.0);
  out.uv = c;
  return out;
}

@fragment
fn fs(in: VsOut) -> @location(0) vec4<f32> {
  let s = textureSample(tex, samp, in.uv);
  return vec4<f32>(s.rgb * s.a, s.a) * 0.5;
}
)wgsl";

struct Peer {
  gpu::RenderPipeline pipeline;
  std::vector<gpu::BindGroup> groups;
};

struct Scene : bench::CompositorTarget {
  std::vector<deck_model::AssetId> assets;
  Peer peer;
};

std::optional<Peer> make_peer(const Scene& s) {
  const auto& device = s.gpu.device;
  auto program = wgsl::compile(kSinglePurpose);
  if (!program) {
    std::fprintf(stderr, "%s\n", program.error().rendered.c_str());
    return std::nullopt;
  }
  wgsl::GlslOptions options;
  options.flip_vertex_y = false;
  auto vs = program->spirv("vs", options);
  auto fs = program->spirv("fs", options);
  if (!vs || !fs) return std::nullopt;
  auto vs_module = device.create_shader_module({"bench quad", *vs});
  auto fs_module = device.create_shader_module({"bench quad", *fs});
  gpu::BindGroupLayoutDescriptor layout_d;
  layout_d.label = "bench quad";
  layout_d.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{},
                              std::nullopt});
  layout_d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                              std::nullopt, std::nullopt});
  auto layout = device.create_bind_group_layout(layout_d);
  if (!vs_module || !fs_module || !layout) return std::nullopt;
  auto pipeline_layout = device.create_pipeline_layout({"bench quad", {*layout}});
  // The pictures lie at whole pixels, one texel a pixel: nearest sampling
  // reads what linear filtering would, as the compositor's does there.
  auto sampler = device.create_sampler({.label = "bench nearest"});
  if (!pipeline_layout || !sampler) return std::nullopt;
  gpu::RenderPipelineDescriptor d;
  d.label = "bench quad";
  d.layout = *pipeline_layout;
  d.vertex = {*vs_module, "main", {}};
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.primitive.cull_mode = gpu::CullMode::None;
  d.fragment = gpu::FragmentState{
      *fs_module, "main",
      {{gpu::TextureFormat::Rgba8UnormSrgb,
        deck_comp::compositor::blend_state(deck_comp::compositor::BlendVariant::Normal), gpu::ColorWrite::All}}};
  auto pipeline = device.create_render_pipeline(d);
  if (!pipeline) {
    std::fprintf(stderr, "%s\n", pipeline.error().message.c_str());
    return std::nullopt;
  }
  Peer peer{*pipeline, {}};
  for (const auto asset : s.assets) {
    gpu::BindGroupDescriptor g;
    g.label = "bench quad";
    g.layout = *layout;
    g.entries.push_back({0, std::nullopt, std::nullopt, s.comp->image_frame(asset)->view});
    g.entries.push_back({1, std::nullopt, *sampler, std::nullopt});
    auto group = device.create_bind_group(g);
    if (!group) return std::nullopt;
    peer.groups.push_back(*group);
  }
  return peer;
}

Scene* scene() {
  static std::unique_ptr<Scene> built = []() -> std::unique_ptr<Scene> {
    auto s = std::make_unique<Scene>();
    if (!bench::open_compositor_target(*s, "deck-comp bench")) return nullptr;
    std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
    for (int i = 0; i < 100; ++i) {
      for (std::size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<std::uint8_t>(p * 7 + i);
      s->assets.push_back(deck_model::AssetId::new_());
      if (!s->comp->upload_pixels(s->gpu.device, s->gpu.queue, s->assets.back(), kSide, kSide, false, pixels))
        return nullptr;
    }
    auto peer = make_peer(*s);
    if (!peer) return nullptr;
    s->peer = std::move(*peer);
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

void composite_frame(Scene& s, const deck_model::Slide& slide) {
  const deck_comp::compositor::Target target{s.target_view, s.target.format(), kWidth, kHeight};
  s.comp->invalidate(slide.id);  // every frame draws
  s.comp->begin_frame_with_queue(s.gpu.queue);
  auto encoder = s.gpu.device.create_command_encoder({"bench"});
  s.comp->composite_slide(s.gpu.device, encoder, slide, target, 1.0F);
  s.comp->finish_frame(s.gpu.queue);
  s.gpu.queue.submit({*encoder.finish()});
  (void)s.gpu.device.poll(gpu::Maintain::Wait);
}

void copy_frame(Scene& s, std::size_t layers) {
  auto encoder = s.gpu.device.create_command_encoder({"bench copy"});
  for (std::size_t i = 0; i < layers; ++i) {
    const auto image = s.comp->image_frame(s.assets[i]);
    const auto [x, y] = place(i);
    encoder.copy_texture_to_texture({image->texture}, {s.target, 0, {x, y, 0}}, {kSide, kSide, 1});
  }
  s.gpu.queue.submit({*encoder.finish()});
  (void)s.gpu.device.poll(gpu::Maintain::Wait);
}

void quad_frame(Scene& s, std::size_t layers) {
  auto encoder = s.gpu.device.create_command_encoder({"bench quad"});
  gpu::RenderPassDescriptor pass_d;
  pass_d.label = "bench quad";
  gpu::RenderPassColorAttachment attachment;
  attachment.view = s.target_view;
  attachment.load_op = gpu::LoadOp::Clear;
  attachment.clear_value = gpu::Color{0, 0, 0, 1};
  pass_d.color_attachments.push_back(attachment);
  auto pass = encoder.begin_render_pass(pass_d);
  pass.set_pipeline(s.peer.pipeline);
  for (std::size_t i = 0; i < layers; ++i) {
    const auto [x, y] = place(i);
    pass.set_viewport(static_cast<float>(x), static_cast<float>(y), kSide, kSide, 0.0F, 1.0F);
    pass.set_bind_group(0, s.peer.groups[i]);
    pass.draw(4);
  }
  pass.end();
  s.gpu.queue.submit({*encoder.finish()});
  (void)s.gpu.device.poll(gpu::Maintain::Wait);
}

void BM_Composite(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto slide = slide_of(*s, static_cast<int>(state.range(0)));
  for (auto _ : state) composite_frame(*s, slide);
  state.counters["layers"] = static_cast<double>(state.range(0));
}

void BM_BareCopy(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  for (auto _ : state) copy_frame(*s, static_cast<std::size_t>(state.range(0)));
  state.counters["layers"] = static_cast<double>(state.range(0));
}

void BM_SinglePurposeQuad(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  for (auto _ : state) quad_frame(*s, static_cast<std::size_t>(state.range(0)));
  state.counters["layers"] = static_cast<double>(state.range(0));
}

// The iteration time is the composite's; the peers' times ride along.
void BM_SideBySide(benchmark::State& state) {
  Scene* s = scene();
  if (!s) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  const auto layers = static_cast<std::size_t>(state.range(0));
  const auto slide = slide_of(*s, static_cast<int>(layers));
  using deck_comp::compositor::FragmentEntries;
  s->comp->set_fragment_entries(state.range(1) ? FragmentEntries::General : FragmentEntries::Specialised);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double composite = 0, copy = 0, quad = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    composite_frame(*s, slide);
    const auto t1 = Clock::now();
    copy_frame(*s, layers);
    const auto t2 = Clock::now();
    quad_frame(*s, layers);
    const auto t3 = Clock::now();
    composite += seconds(t1 - t0);
    copy += seconds(t2 - t1);
    quad += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["layers"] = static_cast<double>(layers);
  state.counters["composite_ms"] = composite / n * 1e3;
  state.counters["copy_ms"] = copy / n * 1e3;
  state.counters["quad_ms"] = quad / n * 1e3;
  state.counters["x_copy"] = composite / copy;
  state.counters["x_quad"] = composite / quad;
  s->comp->set_fragment_entries(FragmentEntries::Specialised);
}

BENCHMARK(BM_Composite)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCopy)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SinglePurposeQuad)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SideBySide)
    ->ArgsProduct({{10, 30, 100}, {0, 1}})
    ->ArgNames({"layers", "general"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
