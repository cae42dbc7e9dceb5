#include "deck_effects/gpu/renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "deck_effects/fx.hpp"
#include "deck_effects/gpu/families.hpp"
#include "shaders.hpp"
#include "spirv_table.hpp"

namespace deck_effects::gpu {
namespace {

[[noreturn]] void fault(const std::string& line) {
  // Faults of the static catalogue and its kernels, never of a document.
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

constexpr std::uint32_t kBlocksPerBuffer = 256;
constexpr std::uint64_t kUniformBytes = kBlocksPerBuffer * sizeof(GpuParams);

::gpu::Error untranslated(std::string_view label, std::string_view entry) {
  return ::gpu::Error{::gpu::ErrorType::Internal, "effect kernel " + std::string(entry) + " of module " +
                                                      std::string(label) + " was not translated at build time"};
}

::gpu::Result<::gpu::ComputePipeline> make_pipeline(const ::gpu::Device& device, const ::gpu::PipelineLayout& layout,
                                                    std::string_view label, std::string_view entry) {
  const spirv_table::Entry* words = spirv_table::find(label, entry);
  if (!words) return std::unexpected(untranslated(label, entry));
  auto module = device.create_shader_module({std::string(label), words->words});
  if (!module) return std::unexpected(module.error());
  ::gpu::ComputePipelineDescriptor d;
  d.label = std::string(entry);
  d.layout = layout;
  d.module = *module;
  d.entry_point = "main";  // each entry point is its own SPIR-V module
  return device.create_compute_pipeline(d);
}

std::uint32_t groups(std::uint32_t n, std::uint32_t size) { return (n + size - 1) / size; }

PoolTex not_drawn(Run& /*run*/, const Params& params, PoolTex input) {
  fx::report_not_drawn(params.id());
  return input;
}

}  // namespace

GpuParams GpuParams::from_params(const Params& params) {
  if (params.values.size() > 40) fault(std::string(params.id()) + ": too many parameters");
  GpuParams p;
  std::copy(params.values.begin(), params.values.end(), p.f.begin());
  return p;
}

GpuParams GpuParams::with(std::size_t i, float v) const {
  GpuParams p = *this;
  p.f.at(i) = v;
  return p;
}

GpuParams GpuParams::with_u(std::size_t i, std::uint32_t v) const {
  GpuParams p = *this;
  p.u.at(i) = v;
  return p;
}

DataLayout data_layout(std::uint32_t width, std::size_t texels) {
  width = std::max(width, 1U);
  const auto rows = static_cast<std::uint32_t>(texels / width);
  return {rows, ::gpu::padded_bytes_per_row(width * 16)};
}

std::vector<std::pair<const ShaderModuleSpec*, std::string_view>> kernel_entries(
    std::span<const Family* const> families) {
  std::vector<std::pair<const ShaderModuleSpec*, std::string_view>> out;
  std::set<std::string_view> names;
  for (const Family* f : families)
    for (const ShaderModuleSpec& m : f->modules)
      for (std::string_view entry : m.entry_points) {
        if (!names.insert(entry).second) fault("duplicate effect kernel " + std::string(entry));
        out.emplace_back(&m, entry);
      }
  return out;
}

GpuOp family_gpu(const Family& family) {
  // Families whose kernels are not built yet keep handing the input back;
  // each family's change adds its operation here, matched on its name.
  if (family.name == "shadow") return &fx::shadow::gpu;
  if (family.name == "reveal") return &fx::reveal::gpu;
  if (family.name == "blur") return &fx::blur::gpu;
  if (family.name == "color") return &fx::color::gpu;
  if (family.name == "adjustments") return &fx::adjustments::gpu;
  if (family.name == "grade") return &fx::grade::gpu;
  if (family.name == "restore") return &fx::restore::gpu;
  if (family.name == "halftone") return &fx::halftone::gpu;
  if (family.name == "retro") return &fx::retro::gpu;
  if (family.name == "ntsc") return &fx::ntsc::gpu;
  if (family.name == "distort") return &fx::distort::gpu;
  if (family.name == "warp") return &fx::warp::gpu;
  if (family.name == "stylize") return &fx::stylize::gpu;
  if (family.name == "generate") return &fx::generate::gpu;
  return &not_drawn;
}

::gpu::Result<EffectRenderer> EffectRenderer::create(const ::gpu::Device& device) {
  EffectRenderer r;
  ::gpu::BindGroupLayoutDescriptor ld;
  ld.label = "deck-effects";
  const auto sampled = ::gpu::TextureBindingLayout{::gpu::TextureSampleType::UnfilterableFloat,
                                                   ::gpu::TextureViewDimension::D2, false};
  ld.entries.push_back({0, ::gpu::ShaderStage::Compute,
                        ::gpu::BufferBindingLayout{::gpu::BufferBindingType::Uniform, true, sizeof(GpuParams)},
                        {}, {}, {}});
  ld.entries.push_back({1, ::gpu::ShaderStage::Compute, {}, {}, sampled, {}});
  ld.entries.push_back({2, ::gpu::ShaderStage::Compute, {}, {}, sampled, {}});
  ld.entries.push_back({3, ::gpu::ShaderStage::Compute, {}, {}, {},
                        ::gpu::StorageTextureBindingLayout{::gpu::StorageTextureAccess::WriteOnly, work_format,
                                                           ::gpu::TextureViewDimension::D2}});
  auto layout = device.create_bind_group_layout(ld);
  if (!layout) return std::unexpected(layout.error());
  r.layout_ = *layout;
  auto pipeline_layout = device.create_pipeline_layout({"deck-effects", {*layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  r.pipeline_layout_ = *pipeline_layout;
  // Only the names are gathered here: the catalogue's faults show at
  // once, while each kernel compiles when it first runs.
  for (const auto& [module, entry] : kernel_entries(families())) {
    if (!spirv_table::find(module->label, entry)) return std::unexpected(untranslated(module->label, entry));
    r.kernels_.emplace(std::string(entry), Lazy{std::string(module->label), std::nullopt});
  }
  for (const auto& b : shaders::builtins)
    if (!spirv_table::find(b.module, b.entry)) return std::unexpected(untranslated(b.module, b.entry));
  return r;
}

::gpu::Result<const ::gpu::ComputePipeline*> EffectRenderer::pipeline_for(const ::gpu::Device& device,
                                                                        Kernel kernel) {
  if (const auto* b = std::get_if<Builtin>(&kernel)) {
    auto& slot = builtins_[static_cast<std::size_t>(*b)];
    if (!slot) {
      const auto& entry = shaders::builtins[static_cast<std::size_t>(*b)];
      auto made = make_pipeline(device, pipeline_layout_, entry.module, entry.entry);
      if (!made) return std::unexpected(made.error());
      slot = *made;
    }
    return &*slot;
  }
  const auto name = std::get<std::string_view>(kernel);
  auto found = kernels_.find(name);
  if (found == kernels_.end()) fault("unknown effect kernel " + std::string(name));
  Lazy& lazy = found->second;
  if (!lazy.pipeline) {
    auto made = make_pipeline(device, pipeline_layout_, lazy.module, name);
    if (!made) return std::unexpected(made.error());
    lazy.pipeline = *made;
  }
  return &*lazy.pipeline;
}

void EffectRenderer::begin_frame() {
  queued_.clear();
  dispatches_ = 0;
  effects_ = 0;
}

::gpu::Result<BlockSlot> EffectRenderer::dispatch_view(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder,
                                                       Kernel kernel, const GpuParams& block, const PoolTex& src,
                                                       const ::gpu::TextureView& aux, const PoolTex& out,
                                                       std::array<std::uint32_t, 3> workgroups) {
  auto made = pipeline_for(device, kernel);
  if (!made) return std::unexpected(made.error());
  const ::gpu::ComputePipeline* pipeline = *made;
  const std::size_t i = queued_.size();
  const std::size_t b = i / kBlocksPerBuffer;
  while (uniforms_.size() <= b) {
    auto buffer = device.create_buffer(
        {"deck-effects params", kUniformBytes, ::gpu::BufferUsage::Uniform | ::gpu::BufferUsage::CopyDst, false});
    if (!buffer) return std::unexpected(buffer.error());
    uniforms_.push_back(*buffer);
  }
  ::gpu::BindGroupDescriptor d;
  d.layout = layout_;
  d.entries.push_back({0, ::gpu::BufferBinding{uniforms_[b], 0, sizeof(GpuParams)}, {}, {}});
  d.entries.push_back({1, {}, {}, src.view});
  d.entries.push_back({2, {}, {}, aux});
  d.entries.push_back({3, {}, {}, out.view});
  auto group = device.create_bind_group(d);
  if (!group) return std::unexpected(group.error());
  queued_.push_back(block);
  const auto offset = static_cast<std::uint32_t>((i % kBlocksPerBuffer) * sizeof(GpuParams));
  auto pass = encoder.begin_compute_pass();
  pass.set_pipeline(*pipeline);
  const std::uint32_t offsets[] = {offset};
  pass.set_bind_group(0, *group, offsets);
  pass.dispatch_workgroups(std::max(workgroups[0], 1U), std::max(workgroups[1], 1U), std::max(workgroups[2], 1U));
  pass.end();
  ++dispatches_;
  return BlockSlot{b, offset};
}

::gpu::Result<void> EffectRenderer::finish_frame(const ::gpu::Queue& queue) {
  for (std::size_t k = 0; k * kBlocksPerBuffer < queued_.size(); ++k) {
    const std::size_t first = k * kBlocksPerBuffer;
    const std::size_t count = std::min<std::size_t>(kBlocksPerBuffer, queued_.size() - first);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(queued_.data() + first);
    auto written = queue.write_buffer(uniforms_[k], 0, {bytes, count * sizeof(GpuParams)});
    if (!written) return written;
  }
  return {};
}

// ------------------------------------------------------------------ Run

::gpu::Result<PoolTex> Run::kernel(std::string_view entry, GpuParams block, const PoolTex& src, const PoolTex& aux) {
  return kernel_view(entry, block, src, aux.view);
}

::gpu::Result<PoolTex> Run::kernel_view(std::string_view entry, GpuParams block, const PoolTex& src,
                                        const ::gpu::TextureView& aux) {
  auto out = pool.acquire(device, src.width, src.height);
  if (!out) return out;
  for (int i = 0; i < 4; ++i) block.f[40 + i] = ctx.rect[i];
  block.f[44] = ctx.density;
  auto done = renderer.dispatch_view(device, encoder, entry, block, src, aux, *out,
                                     {groups(out->width, 16), groups(out->height, 16), 1});
  if (!done) {
    pool.release(std::move(*out));
    return std::unexpected(done.error());
  }
  return out;
}

::gpu::Result<PoolTex> Run::sized_kernel(std::string_view entry, GpuParams block, const PoolTex& src,
                                         std::array<std::uint32_t, 2> size) {
  auto out = pool.acquire(device, size[0], size[1]);
  if (!out) return out;
  for (int i = 0; i < 4; ++i) block.f[40 + i] = ctx.rect[i];
  block.f[44] = ctx.density;
  auto done = renderer.dispatch_view(device, encoder, entry, block, src, src.view, *out,
                                     {groups(out->width, 16), groups(out->height, 16), 1});
  if (!done) {
    pool.release(std::move(*out));
    return std::unexpected(done.error());
  }
  return out;
}

::gpu::Result<PoolTex> Run::simple(std::string_view entry, const Params& params, PoolTex input) {
  auto out = kernel(entry, GpuParams::from_params(params), input, input);
  pool.release(std::move(input));
  return out;
}

::gpu::Result<PoolTex> Run::copy(const PoolTex& src) {
  auto out = pool.acquire(device, src.width, src.height);
  if (!out) return out;
  encoder.copy_texture_to_texture({src.texture}, {out->texture}, {src.width, src.height, 1});
  return out;
}

::gpu::Result<::gpu::TextureView> Run::data_texture(std::uint32_t width, std::span<const std::array<float, 4>> texels) {
  width = std::max(width, 1U);
  const DataLayout layout = data_layout(width, texels.size());
  const std::uint32_t rows = std::max(layout.rows, 1U);
  std::vector<std::uint8_t> bytes(std::size_t{rows} * layout.pitch, 0);
  for (std::uint32_t y = 0; y < layout.rows; ++y)
    std::memcpy(bytes.data() + std::size_t{y} * layout.pitch, texels.data() + std::size_t{y} * width, width * 16);
  auto buffer = device.create_buffer({"effect data upload", bytes.size(), ::gpu::BufferUsage::CopySrc, true});
  if (!buffer) return std::unexpected(buffer.error());
  auto mapped = buffer->get_mapped_range_mut();
  if (!mapped) return std::unexpected(mapped.error());
  std::memcpy(mapped->data(), bytes.data(), bytes.size());
  buffer->unmap();
  ::gpu::TextureDescriptor td;
  td.label = "effect data";
  td.size = {width, rows, 1};
  td.format = ::gpu::TextureFormat::Rgba32Float;
  td.usage = ::gpu::TextureUsage::CopyDst | ::gpu::TextureUsage::TextureBinding;
  auto texture = device.create_texture(td);
  if (!texture) return std::unexpected(texture.error());
  encoder.copy_buffer_to_texture({*buffer, {0, layout.pitch, rows}}, {*texture}, {width, rows, 1});
  return texture->create_view();
}

PoolTex Run::boxes(PoolTex tex, std::span<const std::uint32_t> horizontal, std::span<const std::uint32_t> vertical) {
  return renderer.boxes(device, encoder, pool, std::move(tex), horizontal, vertical);
}

PoolTex Run::gaussian(PoolTex tex, double sigma) {
  return renderer.gaussian(device, encoder, pool, std::move(tex), sigma);
}

std::optional<PoolTex> Run::spread(const PoolTex& src, float length) {
  return renderer.spread_shadow(device, encoder, pool, src, length);
}

std::optional<::gpu::TextureView> Run::input(std::size_t i) const {
  if (i >= images.size()) return std::nullopt;
  return images[i];
}

}  // namespace deck_effects::gpu
