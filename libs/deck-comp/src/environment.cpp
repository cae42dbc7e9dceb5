/*
 * Prepares the textures that lit surfaces read: a reflection probe whose mip levels go from zero
 * to full roughness, and mip chains of pictures filtered on the GPU. Environments::create builds
 * the compute kernels once; probe and data_map then record passes into the caller's encoder
 * through dispatch, with filtered_chain making the chains. Finished probes are kept in a list
 * ordered by last use, while finished chains are stored on the picture itself. A returned view has
 * its contents only once the encoder's commands have been submitted and run.
 */
#include "deck_comp/environment.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace deck_comp::environment {

namespace detail {
std::span<const std::uint32_t> reflection_probe_main_spirv();
std::span<const std::uint32_t> surface_mips_filter_data_spirv();
std::span<const std::uint32_t> surface_mips_filter_hdr_spirv();
}  // namespace detail

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0F;

std::array<float, 4> premul(const deck_model::Color& c) { return c.to_linear_premul(); }

// Width or height of a panel in radians, 1° to 170° (an unreadable angle
// counts as the narrowest).
float panel_angle(float degrees) {
  // NaN is caught before the clamp because std::clamp would hand it back unchanged. The upper
  // limit keeps the tangent of the half angle finite: 170° gives tan 85°, about 11.4.
  const float d = std::isnan(degrees) ? 1.0F : std::clamp(degrees, 1.0F, 170.0F);
  return d * kDegree;
}

// Builds the objects in the order they depend on each other and stops at the first error. The
// single layout becomes group 0, which is where dispatch binds. The layout is kept beside the
// pipeline because dispatch needs it for each new bind group.
gpu::Result<Kernel> make_kernel(const gpu::Device& device, std::string_view label,
                                std::span<const std::uint32_t> words,
                                std::vector<gpu::BindGroupLayoutEntry> entries) {
  auto layout = device.create_bind_group_layout({std::string(label), std::move(entries)});
  if (!layout) return std::unexpected(layout.error());
  auto pipeline_layout = device.create_pipeline_layout({std::string(label), {*layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto module = device.create_shader_module({std::string(label), words});
  if (!module) return std::unexpected(module.error());
  gpu::ComputePipelineDescriptor d;
  d.label = std::string(label);
  d.layout = *pipeline_layout;
  d.module = *module;
  d.entry_point = "main";  // each entry point is a module of its own
  auto pipeline = device.create_compute_pipeline(d);
  if (!pipeline) return std::unexpected(pipeline.error());
  return Kernel{*pipeline, *layout};
}

gpu::BindGroupLayoutEntry sampled(std::uint32_t binding, gpu::TextureSampleType type) {
  return {binding,
          gpu::ShaderStage::Compute,
          {},
          {},
          gpu::TextureBindingLayout{type, gpu::TextureViewDimension::D2, false},
          {}};
}
gpu::BindGroupLayoutEntry storage(std::uint32_t binding, gpu::TextureFormat format) {
  return {binding,
          gpu::ShaderStage::Compute,
          {},
          {},
          {},
          gpu::StorageTextureBindingLayout{gpu::StorageTextureAccess::WriteOnly, format,
                                           gpu::TextureViewDimension::D2}};
}

// A view of exactly one mip level. A storage binding takes a single level, and filtered_chain also
// needs to read one level while it writes the next.
gpu::Result<gpu::TextureView> level_view(const gpu::Texture& texture, std::uint32_t level) {
  gpu::TextureViewDescriptor d;
  d.label = texture.label();
  d.base_mip_level = level;
  d.mip_level_count = 1;
  return texture.create_view(d);
}

// The picture read without decoding: an sRGB picture through its linear
// twin, other formats as they are.
gpu::Result<gpu::TextureView> linear_view(const compositor::ImageTex& picture) {
  if (picture.texture.format() != gpu::TextureFormat::Rgba8UnormSrgb) return picture.view;
  gpu::TextureViewDescriptor d;
  d.label = "linear surface input";
  d.format = gpu::TextureFormat::Rgba8Unorm;
  // One level is enough here, since filtered_chain computes the smaller ones itself.
  d.mip_level_count = 1;
  return picture.texture.create_view(d);
}

}  // namespace

// Turns a panel's angles into three perpendicular unit axes, each with a fourth value packed in: 1
// in forward for a panel that is present, and the tangents of the half width and half height in
// right and down. With all angles zero, forward is (0, 0, 1), right (1, 0, 0) and down (0, 1, 0).
// Positive elevation tilts forward towards negative y, which is up here. A width of 90° stores tan
// 45° = 1.
PanelRecord panel_record(const std::optional<deck_model::ReflectionPanel>& panel) {
  if (!panel) return {};
  const float a = panel->azimuth * kDegree, e = panel->elevation * kDegree,
              r = panel->roll * kDegree;
  const float sa = std::sin(a), ca = std::cos(a), se = std::sin(e), ce = std::cos(e),
              sr = std::sin(r), cr = std::cos(r);
  PanelRecord out;
  out.forward = {sa * ce, -se, ca * ce, 1.0F};
  out.right = {ca * cr + sr * sa * se, sr * ce, sr * ca * se - sa * cr,
               std::tan(panel_angle(panel->width) / 2.0F)};
  out.down = {cr * sa * se - ca * sr, cr * ce, sa * sr + cr * ca * se,
              std::tan(panel_angle(panel->height) / 2.0F)};
  // std::max would return NaN if its first argument were NaN, so that case is turned into zero
  // first. Negative intensity also counts as no light.
  const float intensity = std::isnan(panel->intensity) ? 0.0F : std::max(panel->intensity, 0.0F);
  const auto colour = premul(panel->color);
  for (std::size_t i = 0; i < 4; ++i) out.radiance[i] = colour[i] * intensity;
  return out;
}

// Packs the uniform block in a fixed order: sky, ground, one group of parameters, then four groups
// per panel slot. An absent panel still takes its slots, so panel n starts at float 12 + 16 n
// whichever others are set. ProbeSettings must hold exactly that many floats, and the probe kernel
// must read them in the same order.
ProbeSettings probe_settings(const deck_model::ReflectionEnvironment& environment, float roughness,
                             bool panorama) {
  ProbeSettings out{};
  auto at = out.begin();
  const auto put = [&](const std::array<float, 4>& v) { at = std::copy(v.begin(), v.end(), at); };
  put(premul(environment.sky));
  put(premul(environment.ground));
  // The second value tells the kernel whether binding 1 holds a real panorama or just the
  // fallback.
  put({roughness, panorama ? 1.0F : 0.0F, 0.0F, 0.0F});
  for (const auto& panel : environment.panels) {
    const auto record = panel_record(panel);
    put(record.forward);
    put(record.right);
    put(record.down);
    put(record.radiance);
  }
  return out;
}

// Number of levels down to 1 x 1, taken from the longer side. For 300 x 5, bit_width(300) is 9:
// 300, 150, 75, 37, 18, 9, 4, 2, 1. A zero size counts as 1 and gives one level.
std::uint32_t chain_levels(std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1U})));
}

// Records one compute pass that covers width x height texels; nothing runs until the caller
// submits the encoder. The entries must match the kernel's layout, binding for binding.
gpu::Result<void> dispatch(const gpu::Device& device, gpu::CommandEncoder& encoder,
                           const Kernel& kernel, std::vector<gpu::BindGroupEntry> entries,
                           std::uint32_t width, std::uint32_t height) {
  auto group =
      device.create_bind_group({kernel.pipeline.label(), kernel.layout, std::move(entries)});
  if (!group) return std::unexpected(group.error());
  auto pass = encoder.begin_compute_pass({kernel.pipeline.label()});
  pass.set_pipeline(kernel.pipeline);
  pass.set_bind_group(0, *group, {});
  // Rounds up to whole groups of 8 x 8 texels, so the last partial tile is covered as well: a
  // width of 20 gives (20 + 7) / 8 = 3 groups.
  pass.dispatch_workgroups((std::max(width, 1U) + 7) / 8, (std::max(height, 1U) + 7) / 8, 1);
  pass.end();
  return {};
}

// Creates the three kernels and the panorama sampler, or returns the first error without a
// half-built object. The binding numbers listed here are the ones probe and filtered_chain use for
// their entries.
gpu::Result<Environments> Environments::create(const gpu::Device& device) {
  Environments out;
  using gpu::TextureFormat;
  using gpu::TextureSampleType;
  auto probe = make_kernel(
      device, "prefilter reflection probe", detail::reflection_probe_main_spirv(),
      {{0,
        gpu::ShaderStage::Compute,
        gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, sizeof(ProbeSettings)},
        {},
        {},
        {}},
       sampled(1, TextureSampleType::Float),
       {2,
        gpu::ShaderStage::Compute,
        {},
        gpu::SamplerBindingLayout{gpu::SamplerBindingType::Filtering},
        {},
        {}},
       storage(3, TextureFormat::Rgba16Float)});
  if (!probe) return std::unexpected(probe.error());
  out.probe_kernel_ = *probe;
  // The two filters read at binding 0 but write at different bindings, 1 here and 2 for the HDR
  // one. Their sources are declared unfilterable and come without a sampler, so the kernels load
  // texels directly.
  auto data = make_kernel(
      device, "filter linear surface map", detail::surface_mips_filter_data_spirv(),
      {sampled(0, TextureSampleType::UnfilterableFloat), storage(1, TextureFormat::Rgba8Unorm)});
  if (!data) return std::unexpected(data.error());
  out.data_filter_ = *data;
  auto hdr = make_kernel(
      device, "filter linear panorama", detail::surface_mips_filter_hdr_spirv(),
      {sampled(0, TextureSampleType::UnfilterableFloat), storage(2, TextureFormat::Rgba16Float)});
  if (!hdr) return std::unexpected(hdr.error());
  out.hdr_filter_ = *hdr;
  gpu::SamplerDescriptor s;
  s.label = "linear panorama";
  // A panorama closes on itself horizontally, so filtering across its left and right edges has to
  // wrap or a seam would show.
  s.address_mode_u = gpu::AddressMode::Repeat;
  s.mag_filter = s.min_filter = s.mipmap_filter = gpu::FilterMode::Linear;
  // chain_levels never returns more than 32 levels, so this clamp cuts none of them off.
  s.lod_max_clamp = 32.0F;
  auto sampler = device.create_sampler(s);
  if (!sampler) return std::unexpected(sampler.error());
  out.panorama_sampler_ = *sampler;
  return out;
}

// Makes a texture of the given size and fills its levels one pass at a time: level 0 from the
// source, each later level from the one before. The source may be larger than width x height, as
// it is for a reduced panorama.
gpu::Result<Chain> Environments::filtered_chain(const gpu::Device& device,
                                                gpu::CommandEncoder& encoder,
                                                const gpu::TextureView& source, std::uint32_t width,
                                                std::uint32_t height,
                                                gpu::TextureFormat format) const {
  width = std::max(width, 1U);
  height = std::max(height, 1U);
  // This flag picks the texture format, the kernel and the output binding together. They must
  // agree, because the storage format is part of the kernel's layout. Formats other than
  // Rgba16Float end up as Rgba8Unorm.
  const bool hdr = format == gpu::TextureFormat::Rgba16Float;
  gpu::TextureDescriptor d;
  d.label = "prefiltered surface input";
  d.size = {width, height, 1};
  d.mip_level_count = chain_levels(width, height);
  d.format = hdr ? gpu::TextureFormat::Rgba16Float : gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::StorageBinding | gpu::TextureUsage::TextureBinding |
            gpu::TextureUsage::CopySrc;
  auto texture = device.create_texture(d);
  if (!texture) return std::unexpected(texture.error());
  std::optional<gpu::TextureView> previous;
  for (std::uint32_t i = 0; i < d.mip_level_count; ++i) {
    auto level = level_view(*texture, i);
    if (!level) return std::unexpected(level.error());
    std::vector<gpu::BindGroupEntry> entries;
    entries.push_back({0, {}, {}, previous.value_or(source)});
    entries.push_back({hdr ? 2U : 1U, {}, {}, *level});
    // The shorter side reaches zero first and is held at 1: a 300 x 5 chain goes 300 x 5, 150 x 2,
    // 75 x 1, 37 x 1.
    if (auto done = dispatch(device, encoder, hdr ? hdr_filter_ : data_filter_, std::move(entries),
                             std::max(1U, width >> i), std::max(1U, height >> i));
        !done)
      return std::unexpected(done.error());
    previous = *level;
  }
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  return Chain{*texture, *view};
}

// Returns a cached probe if the environment and the panorama's generation both match, otherwise
// bakes one. The images map is not const because a panorama's filtered chain is stored on its
// image for later bakes.
gpu::Result<gpu::TextureView> Environments::probe(
    const gpu::Device& device, gpu::CommandEncoder& encoder,
    const deck_model::ReflectionEnvironment& environment,
    std::unordered_map<deck_model::AssetId, compositor::ImageTex>& images,
    const gpu::TextureView& fallback) {
  compositor::ImageTex* panorama = nullptr;
  // A panorama that is named but not in the map is treated as none. Its identity is then empty, so
  // once the image arrives the lookup misses and a new probe is baked with it.
  if (environment.panorama) {
    if (const auto found = images.find(*environment.panorama); found != images.end())
      panorama = &found->second;
  }
  const std::optional<std::uint64_t> identity =
      panorama ? std::optional(panorama->generation) : std::nullopt;
  const auto hit = std::ranges::find_if(entries_, [&](const Entry& e) {
    return e.panorama == identity && e.environment == environment;
  });
  if (hit != entries_.end()) {
    // Moves the hit to the back, which keeps the least recently used entry at the front, where
    // eviction takes it.
    entries_.splice(entries_.end(), entries_, hit);
    return entries_.back().view;
  }

  if (panorama && !panorama->panorama_chain) {
    std::uint32_t w = std::max(panorama->width, 1U), h = std::max(panorama->height, 1U);
    // Both sides are halved together to keep the proportions, until the longer one fits the limit.
    while (w > kPanoramaSide || h > kPanoramaSide) {
      w = std::max(w / 2, 1U);
      h = std::max(h / 2, 1U);
    }
    // Light, not stored values: an sRGB panorama is decoded as it is read.
    auto chain =
        filtered_chain(device, encoder, panorama->view, w, h, gpu::TextureFormat::Rgba16Float);
    if (!chain) return std::unexpected(chain.error());
    panorama->panorama_chain = chain->view;
  }

  gpu::TextureDescriptor d;
  d.label = "linear HDR reflection probe";
  d.size = {kProbeWidth, kProbeHeight, 1};
  d.mip_level_count = kProbeLevels;
  d.format = gpu::TextureFormat::Rgba16Float;
  d.usage = gpu::TextureUsage::StorageBinding | gpu::TextureUsage::TextureBinding |
            gpu::TextureUsage::CopySrc;
  auto texture = device.create_texture(d);
  if (!texture) return std::unexpected(texture.error());
  for (std::uint32_t i = 0; i < kProbeLevels; ++i) {
    // Roughness rises evenly from 0 at level 0 to 1 at the last level, so kProbeLevels must be at
    // least 2.
    const auto settings =
        probe_settings(environment, static_cast<float>(i) / static_cast<float>(kProbeLevels - 1),
                       panorama != nullptr);
    // Each level gets its own buffer because the passes run after the loop has finished; one
    // shared buffer would show them all the last roughness. It is created mapped, and has to be
    // unmapped before the GPU may use it.
    auto buffer = device.create_buffer(
        {"reflection probe settings", sizeof(ProbeSettings), gpu::BufferUsage::Uniform, true});
    if (!buffer) return std::unexpected(buffer.error());
    auto mapped = buffer->get_mapped_range_mut();
    if (!mapped) return std::unexpected(mapped.error());
    std::memcpy(mapped->data(), settings.data(), sizeof(ProbeSettings));
    buffer->unmap();
    auto level = level_view(*texture, i);
    if (!level) return std::unexpected(level.error());
    std::vector<gpu::BindGroupEntry> entries;
    entries.push_back({0, gpu::BufferBinding{*buffer, 0, sizeof(ProbeSettings)}, {}, {}});
    // The layout demands a texture at this binding even without a panorama.
    entries.push_back({1, {}, {}, panorama ? *panorama->panorama_chain : fallback});
    entries.push_back({2, {}, panorama_sampler_, {}});
    entries.push_back({3, {}, {}, *level});
    if (auto done = dispatch(device, encoder, probe_kernel_, std::move(entries), kProbeWidth >> i,
                             kProbeHeight >> i);
        !done)
      return std::unexpected(done.error());
  }
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  // Room is made and the entry added only after the whole bake has been recorded, so a failure
  // neither evicts a good probe nor caches a broken one.
  if (entries_.size() >= kCapacity) entries_.pop_front();
  entries_.push_back({environment, identity, *view});
  ++baked_;
  return *view;
}

// Returns the picture's mip chain of stored values, made on first use and kept in data_chain. The
// sRGB decoding is bypassed because surface maps hold numbers, not colours.
gpu::Result<gpu::TextureView> Environments::data_map(const gpu::Device& device,
                                                     gpu::CommandEncoder& encoder,
                                                     compositor::ImageTex& picture) {
  if (picture.data_chain) return *picture.data_chain;
  auto source = linear_view(picture);
  if (!source) return std::unexpected(source.error());
  auto chain = filtered_chain(device, encoder, *source, picture.width, picture.height,
                              gpu::TextureFormat::Rgba8Unorm);
  if (!chain) return std::unexpected(chain.error());
  picture.data_chain = chain->view;
  return chain->view;
}

}  // namespace deck_comp::environment
