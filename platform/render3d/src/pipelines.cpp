// Pipelines, uploads and the full-frame passes of the render world.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render_internal.hpp"
#include "wgsl/wgsl.hpp"

namespace render3d::detail {

gpu::Result<void> upload_mesh(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id, std::uint64_t generation,
                              const Mesh& mesh) {
  // position, normal, uv0, tangent (0 when the mesh has none), colour: 16 floats a vertex.
  std::vector<float> v;
  v.reserve(mesh.positions.size() * 16);
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3{0, 0, 1};
    const auto uv = i < mesh.uv0.size() ? mesh.uv0[i] : std::array<float, 2>{0, 0};
    const Vec4 t = i < mesh.tangents.size() ? mesh.tangents[i] : Vec4{};
    const Vec4 c = i < mesh.colors.size() ? mesh.colors[i] : Vec4{1, 1, 1, 1};
    v.insert(v.end(), {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z, n.x, n.y, n.z, uv[0], uv[1],
                       t.x, t.y, t.z, t.w, c.x, c.y, c.z, c.w});
  }
  std::vector<std::uint32_t> idx = mesh.indices;
  if (idx.empty())
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) idx.push_back(i);
  GpuMesh g;
  g.generation = generation;
  g.has_colors = !mesh.colors.empty();
  g.index_count = static_cast<std::uint32_t>(idx.size());
  const std::uint64_t vbytes = std::max<std::uint64_t>(v.size() * sizeof(float), 16);
  const std::uint64_t ibytes = std::max<std::uint64_t>(idx.size() * 4, 16);
  auto vb = rd.device.create_buffer({"render3d mesh vertices", (vbytes + 3) / 4 * 4, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  if (!vb) return std::unexpected(vb.error());
  auto ib = rd.device.create_buffer({"render3d mesh indices", (ibytes + 3) / 4 * 4, gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst, false});
  if (!ib) return std::unexpected(ib.error());
  if (!v.empty())
    if (auto w = rd.queue.write_buffer(*vb, 0, {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(float)}); !w) return w;
  if (!idx.empty())
    if (auto w = rd.queue.write_buffer(*ib, 0, {reinterpret_cast<const std::uint8_t*>(idx.data()), idx.size() * 4}); !w) return w;
  g.vertices = *vb;
  g.indices = *ib;
  p.meshes[id] = std::move(g);
  return {};
}

gpu::Result<void> upload_image(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id, std::uint64_t generation,
                               const Image& image) {
  GpuImage g;
  g.generation = generation;
  g.sampler = image.sampler;
  if (image.texture.impl) {
    g.texture = image.texture;
  } else {
    if (image.width == 0 || image.height == 0) return {};
    gpu::TextureDescriptor d;
    d.label = "render3d image";
    d.size = {image.width, image.height, 1};
    d.format = Image::gpu_format(image.format);
    d.mip_level_count = std::max<std::uint32_t>(image.mip_level_count, 1);
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
    auto t = rd.device.create_texture(d);
    if (!t) return std::unexpected(t.error());
    const std::uint32_t texel = image.format == ImageFormat::Rgba16Float ? 8 : 4;
    std::size_t at = 0;
    for (std::uint32_t level = 0; level < d.mip_level_count; ++level) {
      const std::uint32_t w = std::max<std::uint32_t>(image.width >> level, 1), h = std::max<std::uint32_t>(image.height >> level, 1);
      const std::size_t bytes = std::size_t{w} * h * texel;
      if (at + bytes > image.data.size()) break;
      if (auto ok = rd.queue.write_texture({*t, level}, {image.data.data() + at, bytes}, {0, w * texel, h}, {w, h, 1}); !ok)
        return ok;
      at += bytes;
    }
    g.texture = *t;
  }
  p.images[id] = std::move(g);
  return {};
}

// Compiles a custom material's module and makes its layouts and uniform
// buffer; on an error it logs the path and line and marks the module failed.
void prepare_custom(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id, std::uint64_t generation,
                    const CustomMaterial& m, const ShaderLibrary* library) {
  std::string key = m.shader_path + '\n' + m.source + '\n' + std::to_string(m.uniform.size()) + ' ' +
                    std::to_string(static_cast<int>(m.alpha_mode.kind)) + ' ' + std::to_string(m.alpha_mode.cutoff) +
                    ' ' + std::to_string(m.depth_bias) + ' ' + std::to_string(m.cull_mode ? static_cast<int>(*m.cull_mode) : -1) +
                    ' ' + std::to_string(m.shadows_enabled) + std::to_string(m.prepass_enabled);
  for (const auto& t : m.textures) key += ' ' + std::to_string(t.id);
  for (const auto& [name, value] : m.defines) key += '\n' + name + '=' + value;
  CustomModule& mod = p.custom[id];
  // Only the uniform's bytes changed (a clock or a camera position): the
  // module and its pipelines stay.
  if (!mod.failed && mod.generation != 0 && mod.key == key && mod.uniform.impl) {
    std::vector<std::uint8_t> bytes = m.uniform;
    bytes.resize(std::max<std::size_t>((bytes.size() + 15) / 16 * 16, 16), 0);
    if (rd.queue.write_buffer(mod.uniform, 0, bytes)) {
      mod.generation = generation;
      return;
    }
  }
  // A changed material starts afresh; pipelines still compiling for its old
  // version are dropped and no longer counted.
  mod = CustomModule{};
  mod.key = std::move(key);
  mod.generation = generation;
  mod.path = m.shader_path;
  mod.textures = m.textures;
  auto fail = [&](const std::string& message) {
    mod.failed = true;
    ecs::log::error("render3d: " + message);
  };
  auto composed = compose_shader(m, library);
  if (!composed) return fail(composed.error());
  auto program = wgsl::compile(composed->text);
  if (!program) {
    const auto& d = program.error();
    return fail(locate(*composed, m.shader_path, d.line, d.column) + ": " + d.message);
  }
  wgsl::GlslOptions options;
  options.flip_vertex_y = false;
  auto fs_words = program->spirv("fs", options);
  if (!fs_words) return fail(m.shader_path + ": fragment entry point fs: " + fs_words.error());
  auto fs = rd.device.create_shader_module({m.shader_path, *fs_words});
  if (!fs) return fail(m.shader_path + ": " + fs.error().message);
  mod.fs = *fs;
  bool has_vs = false;
  for (const auto& entry : program->reflection().entry_points) has_vs = has_vs || entry.name == "vs";
  if (has_vs) {
    auto vs_words = program->spirv("vs", options);
    if (!vs_words) return fail(m.shader_path + ": vertex entry point vs: " + vs_words.error());
    auto vs = rd.device.create_shader_module({m.shader_path, *vs_words});
    if (!vs) return fail(m.shader_path + ": " + vs.error().message);
    mod.vs = *vs;
  }
  const auto vf = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
  gpu::BindGroupLayoutDescriptor gd{"render3d custom material", {}};
  gd.entries.push_back({0, vf, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, 0}, std::nullopt, std::nullopt, std::nullopt});
  for (std::uint32_t i = 0; i < m.textures.size(); ++i) {
    gd.entries.push_back({1 + 2 * i, vf, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
    gd.entries.push_back({2 + 2 * i, vf, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  }
  auto group_layout = rd.device.create_bind_group_layout(gd);
  if (!group_layout) return fail(m.shader_path + ": " + group_layout.error().message);
  auto layout = rd.device.create_pipeline_layout({m.shader_path, {p.view_layout, p.object_layout, *group_layout, p.shadow_layout}});
  if (!layout) return fail(m.shader_path + ": " + layout.error().message);
  std::vector<std::uint8_t> bytes = m.uniform;
  bytes.resize(std::max<std::size_t>((bytes.size() + 15) / 16 * 16, 16), 0);
  auto buffer = rd.device.create_buffer({"render3d custom uniform", bytes.size(), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
  if (!buffer) return fail(m.shader_path + ": " + buffer.error().message);
  if (auto w = rd.queue.write_buffer(*buffer, 0, bytes); !w) return fail(m.shader_path + ": " + w.error().message);
  mod.group_layout = *group_layout;
  mod.layout = *layout;
  mod.uniform = *buffer;
}

gpu::Result<void> init(Pipelines& p, const window::RenderDevice& rd) {
  const gpu::Device& device = rd.device;
  auto module = [&](const char* label, std::span<const std::uint32_t> words, gpu::ShaderModule& out) -> gpu::Result<void> {
    auto made = device.create_shader_module({label, words});
    if (!made) return std::unexpected(made.error());
    out = *made;
    return {};
  };
  gpu::ShaderModule vs, fs, shadow_vs;
  for (auto [label, words, out] : {std::tuple{"render3d standard", pbr_vs_spirv(), &vs},
                                   std::tuple{"render3d standard", pbr_fs_spirv(), &fs},
                                   std::tuple{"render3d standard unlit", pbr_fs_unlit_spirv(), &p.fs_unlit},
                                   std::tuple{"render3d prepass", pbr_prepass_fs_spirv(), &p.prepass_fs},
                                   std::tuple{"render3d shadow", pbr_shadow_vs_spirv(), &shadow_vs},
                                   std::tuple{"render3d post", pbr_post_vs_spirv(), &p.post_vs},
                                   std::tuple{"render3d post", pbr_post_fs_spirv(), &p.post_fs},
                                   std::tuple{"render3d fxaa", pbr_fxaa_fs_spirv(), &p.fxaa_fs},
                                   std::tuple{"render3d bloom", effects_bloom_down_spirv(), &p.bloom_down},
                                   std::tuple{"render3d bloom", effects_bloom_up_spirv(), &p.bloom_up},
                                   std::tuple{"render3d depth of field", effects_dof_gaussian_spirv(), &p.dof_gaussian},
                                   std::tuple{"render3d depth of field", effects_dof_bokeh_spirv(), &p.dof_bokeh}})
    if (auto ok = module(label, words, *out); !ok) return ok;
  const auto vf = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
  gpu::BindGroupLayoutDescriptor vd{"render3d view", {}};
  vd.entries.push_back({0, vf, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(GpuView)}, std::nullopt, std::nullopt, std::nullopt});
  auto view_layout = device.create_bind_group_layout(vd);
  if (!view_layout) return std::unexpected(view_layout.error());
  gpu::BindGroupLayoutDescriptor od{"render3d object", {}};
  od.entries.push_back({0, vf, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(GpuObject)}, std::nullopt, std::nullopt, std::nullopt});
  auto object_layout = device.create_bind_group_layout(od);
  if (!object_layout) return std::unexpected(object_layout.error());
  // Base colour, emissive, metallic-roughness, normal and occlusion maps, each with its sampler.
  gpu::BindGroupLayoutDescriptor td{"render3d material", {}};
  for (std::uint32_t i = 0; i < 5; ++i) {
    td.entries.push_back({2 * i, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
    td.entries.push_back({2 * i + 1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  }
  auto texture_layout = device.create_bind_group_layout(td);
  if (!texture_layout) return std::unexpected(texture_layout.error());
  gpu::BindGroupLayoutDescriptor sd{"render3d shadow map", {}};
  gpu::TextureBindingLayout array_binding;
  array_binding.sample_type = gpu::TextureSampleType::Depth;
  array_binding.view_dimension = gpu::TextureViewDimension::D2Array;
  sd.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, array_binding, std::nullopt});
  sd.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{gpu::SamplerBindingType::Comparison}, std::nullopt, std::nullopt});
  sd.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  sd.entries.push_back({3, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto shadow_layout = device.create_bind_group_layout(sd);
  if (!shadow_layout) return std::unexpected(shadow_layout.error());
  auto layout = device.create_pipeline_layout({"render3d standard", {*view_layout, *object_layout, *texture_layout, *shadow_layout}});
  if (!layout) return std::unexpected(layout.error());
  gpu::SamplerDescriptor cmp;
  cmp.label = "render3d shadow";
  cmp.mag_filter = gpu::FilterMode::Linear;
  cmp.min_filter = gpu::FilterMode::Linear;
  cmp.compare = gpu::CompareFunction::LessEqual;
  auto cmp_sampler = device.create_sampler(cmp);
  if (!cmp_sampler) return std::unexpected(cmp_sampler.error());
  p.shadow_sampler = *cmp_sampler;
  p.shadow_layout = *shadow_layout;
  auto shadow_layout_all = device.create_pipeline_layout({"render3d shadow", {*view_layout, *object_layout}});
  if (!shadow_layout_all) return std::unexpected(shadow_layout_all.error());
  gpu::RenderPipelineDescriptor spd;
  spd.label = "render3d shadow";
  spd.layout = *shadow_layout_all;
  spd.vertex.module = shadow_vs;
  spd.vertex.buffers.push_back(vertex_layout(1));
  gpu::DepthStencilState sds;
  sds.depth_write_enabled = true;
  sds.depth_compare = gpu::CompareFunction::LessEqual;
  sds.depth_bias = 2;
  sds.depth_bias_slope_scale = 2.0f;
  spd.depth_stencil = sds;
  auto shadow_pipeline = device.create_render_pipeline(spd);
  if (!shadow_pipeline) return std::unexpected(shadow_pipeline.error());
  gpu::BindGroupLayoutDescriptor pld{"render3d post source", {}};
  pld.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  pld.entries.push_back({3, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto post_layout = device.create_bind_group_layout(pld);
  if (!post_layout) return std::unexpected(post_layout.error());
  auto post_pipeline_layout = device.create_pipeline_layout({"render3d post", {*view_layout, *post_layout}});
  if (!post_pipeline_layout) return std::unexpected(post_pipeline_layout.error());
  gpu::BindGroupLayoutDescriptor dld{"render3d effect depth", {}};
  gpu::TextureBindingLayout depth_binding;
  depth_binding.sample_type = gpu::TextureSampleType::Depth;
  dld.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, depth_binding, std::nullopt});
  auto depth_layout = device.create_bind_group_layout(dld);
  if (!depth_layout) return std::unexpected(depth_layout.error());
  auto depth_effect_layout = device.create_pipeline_layout({"render3d effect", {*view_layout, *post_layout, *depth_layout}});
  if (!depth_effect_layout) return std::unexpected(depth_effect_layout.error());
  gpu::SamplerDescriptor psd;
  psd.label = "render3d post";
  auto post_sampler = device.create_sampler(psd);
  if (!post_sampler) return std::unexpected(post_sampler.error());
  gpu::SamplerDescriptor lsd;
  lsd.label = "render3d effect";
  lsd.mag_filter = gpu::FilterMode::Linear;
  lsd.min_filter = gpu::FilterMode::Linear;
  auto linear_sampler = device.create_sampler(lsd);
  if (!linear_sampler) return std::unexpected(linear_sampler.error());
  // A view with no tone mapper and no encoding, for the final copy.
  auto blit_view = device.create_buffer({"render3d blit view", sizeof(GpuView), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
  if (!blit_view) return std::unexpected(blit_view.error());
  const std::vector<std::uint8_t> zeros(sizeof(GpuView), 0);
  if (auto w = rd.queue.write_buffer(*blit_view, 0, zeros); !w) return w;
  auto blit_group = device.create_bind_group({"render3d blit view", *view_layout, {{0, gpu::BufferBinding{*blit_view, 0, sizeof(GpuView)}, {}, {}}}});
  if (!blit_group) return std::unexpected(blit_group.error());
  p.post_layout = *post_layout;
  p.post_pipeline_layout = *post_pipeline_layout;
  p.depth_layout = *depth_layout;
  p.depth_effect_layout = *depth_effect_layout;
  p.post_sampler = *post_sampler;
  p.linear_sampler = *linear_sampler;
  p.blit_view = *blit_view;
  p.blit_view_group = *blit_group;
  p.shadow_pipeline = *shadow_pipeline;
  gpu::TextureDescriptor wd;
  wd.label = "render3d white";
  wd.format = gpu::TextureFormat::Rgba8Unorm;
  wd.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto white = device.create_texture(wd);
  if (!white) return std::unexpected(white.error());
  const std::uint8_t texel[4] = {255, 255, 255, 255};
  if (auto w = rd.queue.write_texture({*white}, texel, {0, 4, 1}, {1, 1, 1}); !w) return w;
  p.fs = fs;
  p.view_layout = *view_layout;
  p.object_layout = *object_layout;
  p.texture_layout = *texture_layout;
  p.layout = *layout;
  p.white = *white;
  p.linear_sampler = *linear_sampler;
  if (auto ok = ensure_shadow_layers(p, device, 1); !ok) return ok;
  p.vs = vs;  // last: a set `vs` means the rest is ready
  return {};
}

gpu::Result<void> ensure_shadow_layers(Pipelines& p, const gpu::Device& device, std::size_t layers) {
  layers = std::max<std::size_t>(layers, 1);
  if (p.shadow_map.impl && p.shadow_map.size().depth_or_array_layers >= layers) return {};
  // Grown in steps of four layers, so a scene that adds lights one by one
  // does not make a new array each time.
  const auto count = static_cast<std::uint32_t>((layers + 3) / 4 * 4);
  gpu::TextureDescriptor md;
  md.label = "render3d shadow map";
  md.size = {kShadowMapSize, kShadowMapSize, count};
  md.format = gpu::TextureFormat::Depth32Float;
  md.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
  auto shadow_map = device.create_texture(md);
  if (!shadow_map) return std::unexpected(shadow_map.error());
  gpu::TextureViewDescriptor vd;
  vd.dimension = gpu::TextureViewDimension::D2Array;
  auto map_view = shadow_map->create_view(vd);
  if (!map_view) return std::unexpected(map_view.error());
  p.shadow_map = *shadow_map;
  p.shadow_view = *map_view;
  return {};
}

gpu::Result<gpu::BindGroup> view_group3(Pipelines& p, const gpu::Device& device, const gpu::Texture* transmission) {
  auto picture = (transmission ? *transmission : p.white).create_view();
  if (!picture) return std::unexpected(picture.error());
  return device.create_bind_group({"render3d view maps", p.shadow_layout,
                                   {{0, {}, {}, *p.shadow_view}, {1, {}, p.shadow_sampler, {}}, {2, {}, {}, *picture},
                                    {3, {}, p.linear_sampler, {}}}});
}

gpu::VertexBufferLayout vertex_layout(std::uint32_t attributes) {
  gpu::VertexBufferLayout vb;
  vb.array_stride = kVertexStride;
  const std::vector<gpu::VertexAttribute> all = {{gpu::VertexFormat::Float32x3, 0, 0},
                                                 {gpu::VertexFormat::Float32x3, 12, 1},
                                                 {gpu::VertexFormat::Float32x2, 24, 2},
                                                 {gpu::VertexFormat::Float32x4, 32, 3},
                                                 {gpu::VertexFormat::Float32x4, 48, 4}};
  vb.attributes.assign(all.begin(), all.begin() + std::min<std::size_t>(attributes, all.size()));
  return vb;
}

gpu::CullMode cull_of(const StandardMaterial& m) {
  if (m.double_sided || !m.cull_mode) return gpu::CullMode::None;
  return *m.cull_mode == Face::Back ? gpu::CullMode::Back : gpu::CullMode::Front;
}

// `depth_test` off only where nothing in the view writes depth, so every
// fragment would pass anyway.
gpu::RenderPipelineDescriptor describe(const gpu::PipelineLayout& layout, const gpu::ShaderModule& vs,
                                       const gpu::ShaderModule& fs, gpu::TextureFormat format, std::uint32_t samples,
                                       const StandardMaterial& m, std::string label, bool depth_test,
                                       std::uint32_t vertex_attributes) {
  gpu::RenderPipelineDescriptor d;
  d.label = std::move(label);
  d.layout = layout;
  d.vertex.module = vs;
  d.vertex.entry_point = "main";
  d.vertex.buffers.push_back(vertex_layout(vertex_attributes));
  d.primitive.cull_mode = cull_of(m);
  const bool transparent = is_transparent(m.alpha_mode.kind);
  gpu::DepthStencilState ds;
  ds.format = gpu::TextureFormat::Depth32Float;
  ds.depth_write_enabled = !transparent;
  ds.depth_compare = depth_test ? gpu::CompareFunction::LessEqual : gpu::CompareFunction::Always;
  ds.depth_bias = -static_cast<int>(std::lround(m.depth_bias));  // a positive bias brings the surface towards the camera
  d.depth_stencil = ds;
  d.multisample.count = samples;
  std::optional<gpu::BlendState> blend;
  if (m.alpha_mode.kind == AlphaModeKind::Multiply) {
    blend = gpu::BlendState{{gpu::BlendFactor::Dst, gpu::BlendFactor::Zero, gpu::BlendOperation::Add},
                            {gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOperation::Add}};
  } else if (transparent) {
    blend = gpu::BlendState::premultiplied_alpha_blending();
  }
  d.fragment = gpu::FragmentState{fs, "main", {{format, blend, gpu::ColorWrite::All}}};
  return d;
}

gpu::Result<gpu::RenderPipeline> pipeline_for(Pipelines& p, const gpu::Device& device, gpu::TextureFormat format,
                                              std::uint32_t samples, const StandardMaterial& m, bool plain_unlit,
                                              bool depth_test) {
  const int variant = (plain_unlit ? 1 : 0) | (depth_test ? 2 : 0);
  const auto key = std::make_tuple(static_cast<int>(format), samples, static_cast<int>(m.alpha_mode.kind),
                                   static_cast<int>(cull_of(m)), static_cast<int>(std::lround(m.depth_bias)), variant);
  if (auto it = p.pipelines.find(key); it != p.pipelines.end()) return it->second;
  auto made = device.create_render_pipeline(describe(p.layout, p.vs, plain_unlit ? p.fs_unlit : p.fs, format, samples,
                                                     m, "render3d standard", depth_test));
  if (!made) return std::unexpected(made.error());
  p.pipelines.emplace(key, *made);
  return *made;
}

gpu::Result<gpu::RenderPipeline> prepass_pipeline_for(Pipelines& p, const gpu::Device& device, const StandardMaterial& m) {
  const auto key = std::make_tuple(static_cast<int>(cull_of(m)), static_cast<int>(std::lround(m.depth_bias)));
  if (auto it = p.prepass_pipelines.find(key); it != p.prepass_pipelines.end()) return it->second;
  StandardMaterial opaque = m;
  opaque.alpha_mode = {};
  auto made = device.create_render_pipeline(
      describe(p.layout, p.vs, p.prepass_fs, gpu::TextureFormat::Rgba16Float, 1, opaque, "render3d prepass"));
  if (!made) return std::unexpected(made.error());
  p.prepass_pipelines.emplace(key, *made);
  return *made;
}

// Hands over custom pipelines that finished compiling (when `take`; at the
// start of a frame) and publishes how many are still compiling, so a
// pipeline requested in a frame counts as waiting at least until the next.
void settle_pipelines(Pipelines& p, const PipelineCache* cache, bool take) {
  std::uint64_t waiting = 0;
  for (auto& [id, mod] : p.custom)
    for (auto& [key, cp] : mod.pipelines) {
      if (!cp.pending) continue;
      if (!take) {
        ++waiting;
      } else if (auto done = cp.pending->try_take()) {
        cp.pending.reset();
        if (*done) {
          cp.ready = **done;
        } else {
          cp.failed = true;
          ecs::log::error("render3d: " + mod.path + ": " + done->error().message);
        }
      } else {
        ++waiting;
      }
    }
  if (cache) cache->waiting_count->store(waiting);
}

gpu::Result<gpu::Sampler> sampler_for(Pipelines& p, const gpu::Device& device, const ImageSampler& s) {
  for (const auto& [key, sampler] : p.samplers)
    if (key == s) return sampler;
  gpu::SamplerDescriptor d;
  d.label = "render3d image";
  d.address_mode_u = s.address_mode_u;
  d.address_mode_v = s.address_mode_v;
  d.mag_filter = s.mag_filter;
  d.min_filter = s.min_filter;
  d.mipmap_filter = s.mipmap_filter;
  auto made = device.create_sampler(d);
  if (!made) return std::unexpected(made.error());
  p.samplers.emplace_back(s, *made);
  return *made;
}


namespace {

gpu::Result<gpu::RenderPipeline> post_pipeline_for(Pipelines& p, const gpu::Device& device, gpu::TextureFormat format,
                                                   const gpu::ShaderModule& fs, Blend blend, bool with_depth) {
  const auto key = std::make_tuple(static_cast<int>(format), static_cast<const void*>(fs.impl.get()), static_cast<int>(blend));
  if (auto it = p.post_pipelines.find(key); it != p.post_pipelines.end()) return it->second;
  gpu::RenderPipelineDescriptor d;
  d.label = "render3d full frame";
  d.layout = with_depth ? p.depth_effect_layout : p.post_pipeline_layout;
  // One full-frame triangle serves every pass: the camera effects' fragments
  // read the same clip position and uv at location 0.
  d.vertex.module = p.post_vs;
  std::optional<gpu::BlendState> state;
  // Mixing by the output's alpha or adding; the destination keeps its alpha.
  const gpu::BlendComponent keep_alpha{gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOperation::Add};
  if (blend == Blend::Mix)
    state = gpu::BlendState{{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add}, keep_alpha};
  if (blend == Blend::Add)
    state = gpu::BlendState{{gpu::BlendFactor::One, gpu::BlendFactor::One, gpu::BlendOperation::Add}, keep_alpha};
  d.fragment = gpu::FragmentState{fs, "main", {{format, state, gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  p.post_pipelines.emplace(key, *made);
  return *made;
}

}  // namespace

gpu::Result<void> full_frame(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                             const gpu::TextureView& source, const gpu::TextureView& destination,
                             gpu::TextureFormat format, const gpu::BindGroup& views, std::uint32_t offset,
                             const gpu::ShaderModule* fs, Blend blend, const gpu::BindGroup* extra,
                             const gpu::Sampler* sampler) {
  auto pipeline = post_pipeline_for(p, device, format, fs ? *fs : p.post_fs, blend, extra != nullptr);
  if (!pipeline) return std::unexpected(pipeline.error());
  auto group = device.create_bind_group(
      {"render3d post source", p.post_layout, {{2, {}, {}, source}, {3, {}, sampler ? *sampler : p.post_sampler, {}}}});
  if (!group) return std::unexpected(group.error());
  const gpu::LoadOp load = blend == Blend::None ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
  gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d full frame", {{destination, {}, load, gpu::StoreOp::Store, {}}}, {}});
  pass.set_pipeline(*pipeline);
  pass.set_bind_group(0, views, std::span<const std::uint32_t>(&offset, 1));
  pass.set_bind_group(1, *group);
  if (extra) pass.set_bind_group(2, *extra);
  pass.draw(3);
  pass.end();
  return {};
}

gpu::Result<void> full_frame(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                             const gpu::Texture& source, const gpu::Texture& destination, const gpu::BindGroup& views,
                             std::uint32_t offset, const gpu::ShaderModule* fs) {
  auto source_view = source.create_view();
  if (!source_view) return std::unexpected(source_view.error());
  auto dest_view = destination.create_view();
  if (!dest_view) return std::unexpected(dest_view.error());
  return full_frame(encoder, p, device, *source_view, *dest_view, destination.format(), views, offset, fs);
}

gpu::Result<gpu::Texture> color_texture(const gpu::Device& device, std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                                        const char* label, std::uint32_t mips) {
  gpu::TextureDescriptor d;
  d.label = label;
  d.size = {w, h, 1};
  d.format = format;
  d.mip_level_count = mips;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopySrc |
            gpu::TextureUsage::CopyDst;
  return device.create_texture(d);
}

gpu::Result<Pipelines::CameraTextures*> camera_textures(Pipelines& p, const gpu::Device& device, const ExtractedView& v,
                                                        const gpu::Texture& target) {
  auto& h = p.cameras[v.camera];
  const std::uint32_t w = target.width(), ht = target.height();
  auto stale = [&](const gpu::Texture& t) { return !t.impl || t.width() != w || t.height() != ht; };
  auto make = [&](gpu::Texture& t, gpu::TextureFormat format, const char* label) -> gpu::Result<void> {
    auto made = color_texture(device, w, ht, format, label);
    if (!made) return std::unexpected(made.error());
    t = *made;
    return {};
  };
  if (v.picture() && stale(h.hdr))
    if (auto ok = make(h.hdr, gpu::TextureFormat::Rgba16Float, "render3d hdr"); !ok) return std::unexpected(ok.error());
  if (v.dof && stale(h.hdr2))
    if (auto ok = make(h.hdr2, gpu::TextureFormat::Rgba16Float, "render3d hdr"); !ok) return std::unexpected(ok.error());
  if (v.post_processing && (stale(h.source) || h.source.format() != target.format())) {
    if (auto ok = make(h.source, target.format(), "render3d post-processing"); !ok) return std::unexpected(ok.error());
    if (auto ok = make(h.destination, target.format(), "render3d post-processing"); !ok) return std::unexpected(ok.error());
  }
  if (v.prepass()) {
    if (stale(h.normal))
      if (auto ok = make(h.normal, gpu::TextureFormat::Rgba16Float, "render3d prepass normals"); !ok) return std::unexpected(ok.error());
    if (stale(h.depth)) {
      gpu::TextureDescriptor d;
      d.label = "render3d prepass depth";
      d.size = {w, ht, 1};
      d.format = gpu::TextureFormat::Depth32Float;
      d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopySrc;
      auto made = device.create_texture(d);
      if (!made) return std::unexpected(made.error());
      h.depth = *made;
    }
  }
  if (v.bloom) {
    const auto size = bloom_size(*v.bloom, w, ht);
    const std::uint32_t mips = bloom_mips(*v.bloom, w, ht);
    if (!h.bloom.impl || h.bloom.width() != size[0] || h.bloom.height() != size[1] || h.bloom.mip_level_count() != mips) {
      auto made = color_texture(device, size[0], size[1], gpu::TextureFormat::Rgba16Float, "render3d bloom", mips);
      if (!made) return std::unexpected(made.error());
      h.bloom = *made;
    }
  }
  return &h;
}

}  // namespace render3d::detail
