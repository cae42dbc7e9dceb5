// The render world's half: extraction of views, objects and lights from the
// main world (uploading meshes and images whose generation changed), then
// one forward pass per camera in Core3d's main pass: opaque and masked
// objects with depth, then transparent ones back to front.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "render3d/plugin.hpp"
#include "visible.hpp"
#include "wgsl/wgsl.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace render3d::detail {

std::span<const std::uint32_t> pbr_vs_spirv();
std::span<const std::uint32_t> pbr_fs_spirv();
std::span<const std::uint32_t> pbr_fs_unlit_spirv();
std::span<const std::uint32_t> pbr_shadow_vs_spirv();
std::span<const std::uint32_t> pbr_post_vs_spirv();
std::span<const std::uint32_t> pbr_post_fs_spirv();
std::span<const std::uint32_t> pbr_fxaa_fs_spirv();

using ecs::Entity;
using ecs::World;

namespace {

constexpr std::uint64_t kStride = 256;
constexpr std::size_t kMaxLights = 8;
constexpr std::uint32_t kShadowMapSize = 2048;
// The exposure of a camera at EV100 9.7 (a bright indoor or overcast scene),
// which turns photometric light units into display values.
const float kExposure = 1.0f / (1.2f * std::pow(2.0f, 9.7f));

struct GpuLight {
  float position[4], direction[4], color[4], cone[4];
};
struct GpuView {
  float view_proj[16];
  float camera_position[4], ambient[4], fog_color[4], fog[4], counts[4];
  float shadow_view_proj[16];
  float shadow[4];
  GpuLight lights[kMaxLights];
};
struct GpuObject {
  float model[16], normal_model[16];
  float base_color[4], emissive[4], params[4], params2[4];
};
static_assert(sizeof(GpuObject) <= kStride);

struct Draw {
  Mat4 model;
  Handle<Mesh> mesh;
  StandardMaterial material;
  bool receives_shadows = true;
  float sort = 0;  // distance along the view axis less the depth bias
  std::uint64_t custom = 0;  // a custom material's id; its alpha mode, bias and culling are in `material`
};

struct ExtractedView {
  Entity camera;
  std::int32_t order = 0;
  window::ClearColorConfig clear;
  window::CameraTargetInfo target;
  Mat4 view_proj;
  Vec3 position;
  std::uint32_t samples = 1;
  bool hdr = false, post_processing = false, fxaa = false;
  Tonemapping tonemapping = Tonemapping::None;
  std::optional<DistanceFog> fog;
  std::vector<Draw> draws;
};

struct Caster {
  Mat4 model;
  Handle<Mesh> mesh;
};

struct Extracted {
  static constexpr const char* ecs_type_name = "render3d::Extracted";
  // The shadowed light (an index into `lights`) and what casts into its map.
  std::optional<std::size_t> shadow_light;
  Mat4 shadow_view_proj;
  std::vector<Caster> casters;
  std::vector<ExtractedView> views;
  std::vector<GpuLight> lights;
  Color ambient;
  gpu::Color default_clear = window::ClearColor{}.color;
};

struct GpuMesh {
  std::uint64_t generation = 0;
  gpu::Buffer vertices, indices;
  std::uint32_t index_count = 0;
};
struct GpuImage {
  std::uint64_t generation = 0;
  gpu::Texture texture;
  ImageSampler sampler;
};

struct CustomPipeline {
  std::optional<gpu::PendingPipeline<gpu::RenderPipeline>> pending;
  gpu::RenderPipeline ready;
  bool failed = false;
};

struct CustomModule {
  std::uint64_t generation = 0;
  bool failed = false;
  std::string path;
  std::optional<gpu::ShaderModule> vs;
  gpu::ShaderModule fs;
  gpu::BindGroupLayout group_layout;
  gpu::PipelineLayout layout;
  gpu::Buffer uniform;
  std::vector<Handle<Image>> textures;
  std::optional<gpu::BindGroup> group;
  std::map<std::tuple<int, std::uint32_t>, CustomPipeline> pipelines;
};

struct Pipelines {
  static constexpr const char* ecs_type_name = "render3d::Pipelines";
  std::unordered_set<std::string> warned;
  void warn_once(const std::string& message) {
    if (warned.insert(message).second) ecs::log::warn("render3d: " + message);
  }
  std::unordered_map<std::uint64_t, CustomModule> custom;
  bool failed = false;
  gpu::ShaderModule vs, fs, fs_unlit;
  gpu::BindGroupLayout view_layout, object_layout, texture_layout;
  gpu::PipelineLayout layout;
  gpu::Texture white;
  gpu::BindGroupLayout shadow_layout;
  gpu::Texture shadow_map;
  gpu::BindGroup shadow_group;
  gpu::RenderPipeline shadow_pipeline;
  gpu::ShaderModule post_vs, post_fs, fxaa_fs;
  std::unordered_set<Entity, ecs::EntityHash> fxaa_cameras;  // this frame's
  gpu::BindGroupLayout post_layout;
  gpu::PipelineLayout post_pipeline_layout;
  gpu::Sampler post_sampler;
  std::map<std::pair<int, const void*>, gpu::RenderPipeline> post_pipelines;
  gpu::Buffer blit_view;
  gpu::BindGroup blit_view_group;
  // Per HDR camera: its HDR picture and, with post-processing, the slot's pair.
  struct HdrTextures {
    gpu::Texture hdr, source, destination;
  };
  std::unordered_map<Entity, HdrTextures, ecs::EntityHash> hdr;
  std::unordered_map<Entity, gpu::Texture, ecs::EntityHash> post_targets;  // this frame's
  std::map<std::tuple<int, std::uint32_t, int, int, int, int>, gpu::RenderPipeline> pipelines;
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  std::unordered_map<std::uint64_t, GpuImage> images;
  std::vector<std::pair<ImageSampler, gpu::Sampler>> samplers;
  struct Depth {
    gpu::Texture depth, color;
  };
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, int>, Depth> attachments;
  gpu::Buffer views, objects;
  std::uint64_t view_capacity = 0, object_capacity = 0;
};

void put_mat(float* out, const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.m[c][r];
}

bool is_transparent(AlphaModeKind k) { return k != AlphaModeKind::Opaque && k != AlphaModeKind::Mask; }

gpu::Result<void> ensure_buffer(const gpu::Device& device, gpu::Buffer& buffer, std::uint64_t& capacity,
                                std::uint64_t size, std::uint32_t usage, const char* label) {
  if (size <= capacity) return {};
  std::uint64_t want = std::max<std::uint64_t>(capacity * 2, 4096);
  while (want < size) want *= 2;
  auto made = device.create_buffer({label, want, usage | gpu::BufferUsage::CopyDst, false});
  if (!made) return std::unexpected(made.error());
  buffer = *made;
  capacity = want;
  return {};
}

gpu::Result<void> upload_mesh(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id, std::uint64_t generation,
                              const Mesh& mesh) {
  // position, normal, uv0: eight floats a vertex.
  std::vector<float> v;
  v.reserve(mesh.positions.size() * 8);
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3{0, 0, 1};
    const auto uv = i < mesh.uv0.size() ? mesh.uv0[i] : std::array<float, 2>{0, 0};
    v.insert(v.end(), {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z, n.x, n.y, n.z, uv[0], uv[1]});
  }
  std::vector<std::uint32_t> idx = mesh.indices;
  if (idx.empty())
    for (std::uint32_t i = 0; i < mesh.positions.size(); ++i) idx.push_back(i);
  GpuMesh g;
  g.generation = generation;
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
                    const CustomMaterial& m) {
  // A changed material starts afresh; pipelines still compiling for its old
  // version are dropped and no longer counted.
  CustomModule& mod = p.custom[id];
  mod = CustomModule{};
  mod.generation = generation;
  mod.path = m.shader_path;
  mod.textures = m.textures;
  auto fail = [&](const std::string& message) {
    mod.failed = true;
    ecs::log::error("render3d: " + message);
  };
  auto program = wgsl::compile(m.source);
  if (!program) {
    const auto& d = program.error();
    return fail(m.shader_path + ":" + std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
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
  auto layout = rd.device.create_pipeline_layout({m.shader_path, {p.view_layout, p.object_layout, *group_layout}});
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

gpu::Result<void> init(Pipelines& p, const window::RenderDevice& rd);

void extract_system(World& render) {
  auto* main_ref = render.get_resource<ecs::MainWorld>();
  const auto* rd = render.get_resource<window::RenderDevice>();
  if (!main_ref || !rd) return;
  World& main = *main_ref->world;
  Extracted& out = render.init_resource<Extracted>();
  Pipelines& p = render.init_resource<Pipelines>();
  if (!p.vs.impl && !p.failed)
    if (auto ok = init(p, *rd); !ok) {
      p.failed = true;
      ecs::log::error("render3d: " + ok.error().message);
    }
  if (p.failed) return;
  out.views.clear();
  out.lights.clear();
  if (const auto* clear = main.get_resource<window::ClearColor>()) out.default_clear = clear->color;
  const AmbientLight ambient = main.get_resource<AmbientLight>() ? *main.get_resource<AmbientLight>() : AmbientLight{};
  out.ambient = {ambient.color.r * ambient.brightness * kExposure, ambient.color.g * ambient.brightness * kExposure,
                 ambient.color.b * ambient.brightness * kExposure, 1};

  // Assets that changed since they were last uploaded.
  if (const auto* meshes = main.get_resource<Assets<Mesh>>())
    for (auto [e, m] : main.query<Entity, const Mesh3d>()) {
      const std::uint64_t gen = meshes->generation(m.mesh);
      const auto it = p.meshes.find(m.mesh.id);
      if (gen == 0 || (it != p.meshes.end() && it->second.generation == gen)) continue;
      if (auto ok = upload_mesh(p, *rd, m.mesh.id, gen, *meshes->get(m.mesh)); !ok)
        ecs::log::error("render3d: mesh upload: " + ok.error().message);
    }
  const auto* materials = main.get_resource<Assets<StandardMaterial>>();
  if (const auto* images = main.get_resource<Assets<Image>>(); images && materials)
    for (auto [e, m] : main.query<Entity, const MeshMaterial3d>()) {
      const StandardMaterial* mat = materials->get(m.material);
      if (!mat || mat->base_color_texture.is_null()) continue;
      const std::uint64_t gen = images->generation(mat->base_color_texture);
      const auto it = p.images.find(mat->base_color_texture.id);
      if (gen == 0 || (it != p.images.end() && it->second.generation == gen)) continue;
      if (auto ok = upload_image(p, *rd, mat->base_color_texture.id, gen, *images->get(mat->base_color_texture)); !ok)
        ecs::log::error("render3d: image upload: " + ok.error().message);
    }

  if (const auto* customs = main.get_resource<Assets<CustomMaterial>>())
    for (auto [e, m] : main.query<Entity, const CustomMaterial3d>()) {
      const std::uint64_t gen = customs->generation(m.material);
      const auto it = p.custom.find(m.material.id);
      if (gen == 0 || (it != p.custom.end() && it->second.generation == gen)) continue;
      const CustomMaterial& cm = *customs->get(m.material);
      prepare_custom(p, *rd, m.material.id, gen, cm);
      if (const auto* images = main.get_resource<Assets<Image>>())
        for (Handle<Image> h : cm.textures) {
          const std::uint64_t ig = images->generation(h);
          const auto have = p.images.find(h.id);
          if (ig == 0 || (have != p.images.end() && have->second.generation == ig)) continue;
          if (auto ok = upload_image(p, *rd, h.id, ig, *images->get(h)); !ok)
            ecs::log::error("render3d: image upload: " + ok.error().message);
        }
    }

  out.shadow_light.reset();
  out.casters.clear();
  Vec3 shadow_direction{};
  // A shadowed spot light: its position, axis, cone and range.
  std::optional<std::array<float, 8>> spot_shadow;
  std::size_t shadowed = 0;
  for (auto [e, light, gt] : main.query<Entity, const DirectionalLight, const GlobalTransform>()) {
    const Vec3 d = gt.matrix.transform_vector({0, 0, -1}).normalized();
    shadowed += light.shadows_enabled ? 1 : 0;
    if (light.shadows_enabled && !out.shadow_light && out.lights.size() < kMaxLights) {
      out.shadow_light = out.lights.size();
      shadow_direction = d;
    }
    const float s = light.illuminance * kExposure;
    out.lights.push_back({{0, 0, 0, 0}, {d.x, d.y, d.z, 0}, {light.color.r * s, light.color.g * s, light.color.b * s, 0}, {}});
  }
  const float four_pi = 4 * 3.14159265f;
  for (auto [e, light, gt] : main.query<Entity, const PointLight, const GlobalTransform>()) {
    if (light.shadows_enabled) p.warn_once("point light shadows are not built yet; the light casts none");
    const Vec3 at = gt.translation();
    const float s = light.intensity / four_pi * kExposure;
    out.lights.push_back({{at.x, at.y, at.z, 1}, {0, 0, -1, light.range}, {light.color.r * s, light.color.g * s, light.color.b * s, 0}, {}});
  }
  for (auto [e, light, gt] : main.query<Entity, const SpotLight, const GlobalTransform>()) {
    const Vec3 at = gt.translation();
    const Vec3 d = gt.matrix.transform_vector({0, 0, -1}).normalized();
    shadowed += light.shadows_enabled ? 1 : 0;
    if (light.shadows_enabled && !out.shadow_light && out.lights.size() < kMaxLights) {
      out.shadow_light = out.lights.size();
      spot_shadow = std::array<float, 8>{at.x, at.y, at.z, d.x, d.y, d.z, light.outer_angle, light.range};
    }
    const float s = light.intensity / four_pi * kExposure;
    out.lights.push_back({{at.x, at.y, at.z, 2}, {d.x, d.y, d.z, light.range},
                          {light.color.r * s, light.color.g * s, light.color.b * s, 0},
                          {std::cos(light.inner_angle), std::cos(light.outer_angle), 0, 0}});
  }
  if (out.lights.size() > kMaxLights) {
    ecs::log::warn("render3d: more than 8 lights; the rest are not drawn");
    out.lights.resize(kMaxLights);
  }
  if (shadowed > 1) p.warn_once("only one light casts shadows yet (the first directional one, else the first spot one)");
  if (out.shadow_light) {
    // Casters: visible, opaque or masked, not marked; the map covers their bounds.
    Vec3 lo = Vec3::splat(std::numeric_limits<float>::max()), hi = Vec3::splat(-std::numeric_limits<float>::max());
    for (auto [o, mesh, gt, iv, aabb] : main.query<Entity, const Mesh3d, const GlobalTransform, const InheritedVisibility, const Aabb>()) {
      if (!iv.visible || main.has<NotShadowCaster>(o) || !p.meshes.contains(mesh.mesh.id)) continue;
      if (const auto* mm = main.get<MeshMaterial3d>(o)) {
        const StandardMaterial* mat = materials ? materials->get(mm->material) : nullptr;
        if (!mat || is_transparent(mat->alpha_mode.kind)) continue;
      } else if (const auto* cm = main.get<CustomMaterial3d>(o)) {
        const auto* customs = main.get_resource<Assets<CustomMaterial>>();
        const CustomMaterial* c = customs ? customs->get(cm->material) : nullptr;
        if (!c || !c->shadows_enabled || is_transparent(c->alpha_mode.kind)) continue;
      } else {
        continue;
      }
      out.casters.push_back({gt.matrix, mesh.mesh});
      for (int corner = 0; corner < 8; ++corner) {
        const Vec3 sign{corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
        const Vec3 w = gt.matrix.transform_point(aabb.center + aabb.half_extents * sign);
        lo = lo.min(w);
        hi = hi.max(w);
      }
    }
    if (out.casters.empty()) {
      out.shadow_light.reset();
    } else if (spot_shadow) {
      const auto& sp = *spot_shadow;
      const Vec3 at{sp[0], sp[1], sp[2]}, axis{sp[3], sp[4], sp[5]};
      const Vec3 up = std::abs(axis.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
      const Transform eye = Transform::from_xyz(at.x, at.y, at.z).looking_at(at + axis, up);
      const float fov = std::clamp(2 * sp[6], 0.01f, 3.1f);
      out.shadow_view_proj = Mat4::perspective(fov, 1.0f, std::max(sp[7] * 0.001f, 0.01f), sp[7]) * eye.matrix().inverse();
    } else {
      const Vec3 centre = (lo + hi) * 0.5f;
      const float radius = std::max((hi - lo).length() * 0.5f, 0.01f);
      Transform eye = Transform::from_xyz(0, 0, 0);
      eye.translation = centre - shadow_direction * (2 * radius);
      const Vec3 up = std::abs(shadow_direction.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
      eye = eye.looking_at(centre, up);
      out.shadow_view_proj = Mat4::orthographic(-radius, radius, -radius, radius, 0.0f, 4 * radius) * eye.matrix().inverse();
    }
  }

  for (auto [e, camera, camera3d, projection, gt, info, frustum] :
       main.query<Entity, const window::Camera, const Camera3d, const Projection, const GlobalTransform,
                  const window::CameraTargetInfo, const Frustum>()) {
    if (!camera.is_active || !info.valid()) continue;
    ExtractedView v;
    v.camera = e;
    v.order = camera.order;
    v.clear = camera.clear_color;
    v.target = info;
    const Mat4 view = view_matrix(gt);
    v.view_proj = projection.matrix() * view;
    v.position = gt.translation();
    v.samples = camera3d.msaa_samples >= 4 ? 4 : 1;
    v.tonemapping = camera3d.tonemapping;
    v.hdr = camera3d.hdr;
    v.fxaa = main.has<Fxaa>(e);
    v.post_processing = camera3d.post_processing || v.fxaa;
    if (const auto* fog = main.get<DistanceFog>(e)) v.fog = *fog;
    const auto* layers = main.get<RenderLayers>(e);
    const ViewCull cull{frustum, layers ? *layers : RenderLayers{}};
    if (materials)
      for (auto [o, mesh, material, ogt] : main.query<Entity, const Mesh3d, const MeshMaterial3d, const GlobalTransform>()) {
        const StandardMaterial* mat = materials->get(material.material);
        if (!mat || !p.meshes.contains(mesh.mesh.id) || !visible_in(main, o, ogt, cull)) continue;
        const float depth = -view.transform_point(ogt.translation()).z;
        // A positive bias brings the object towards the camera in the order.
        v.draws.push_back({ogt.matrix, mesh.mesh, *mat, !main.has<NotShadowReceiver>(o), depth - mat->depth_bias});
      }
    if (const auto* customs = main.get_resource<Assets<CustomMaterial>>())
      for (auto [o, mesh, material, ogt] : main.query<Entity, const Mesh3d, const CustomMaterial3d, const GlobalTransform>()) {
        const CustomMaterial* cm = customs->get(material.material);
        const auto mod = p.custom.find(material.material.id);
        if (!cm || mod == p.custom.end() || mod->second.failed || !p.meshes.contains(mesh.mesh.id) ||
            !visible_in(main, o, ogt, cull))
          continue;
        StandardMaterial keys;
        keys.alpha_mode = cm->alpha_mode;
        keys.depth_bias = cm->depth_bias;
        keys.cull_mode = cm->cull_mode;
        const float depth = -view.transform_point(ogt.translation()).z;
        v.draws.push_back({ogt.matrix, mesh.mesh, keys, !main.has<NotShadowReceiver>(o), depth - cm->depth_bias, material.material.id});
      }
    out.views.push_back(std::move(v));
  }
}

gpu::Result<void> init(Pipelines& p, const window::RenderDevice& rd) {
  const gpu::Device& device = rd.device;
  auto vs = device.create_shader_module({"render3d standard", pbr_vs_spirv()});
  if (!vs) return std::unexpected(vs.error());
  auto fs = device.create_shader_module({"render3d standard", pbr_fs_spirv()});
  if (!fs) return std::unexpected(fs.error());
  auto fs_unlit = device.create_shader_module({"render3d standard unlit", pbr_fs_unlit_spirv()});
  if (!fs_unlit) return std::unexpected(fs_unlit.error());
  p.fs_unlit = *fs_unlit;
  const auto vf = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
  gpu::BindGroupLayoutDescriptor vd{"render3d view", {}};
  vd.entries.push_back({0, vf, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(GpuView)}, std::nullopt, std::nullopt, std::nullopt});
  auto view_layout = device.create_bind_group_layout(vd);
  if (!view_layout) return std::unexpected(view_layout.error());
  gpu::BindGroupLayoutDescriptor od{"render3d object", {}};
  od.entries.push_back({0, vf, gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, sizeof(GpuObject)}, std::nullopt, std::nullopt, std::nullopt});
  auto object_layout = device.create_bind_group_layout(od);
  if (!object_layout) return std::unexpected(object_layout.error());
  gpu::BindGroupLayoutDescriptor td{"render3d material", {}};
  td.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  td.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto texture_layout = device.create_bind_group_layout(td);
  if (!texture_layout) return std::unexpected(texture_layout.error());
  gpu::BindGroupLayoutDescriptor sd{"render3d shadow map", {}};
  gpu::TextureBindingLayout depth_binding;
  depth_binding.sample_type = gpu::TextureSampleType::Depth;
  sd.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, depth_binding, std::nullopt});
  sd.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{gpu::SamplerBindingType::Comparison}, std::nullopt, std::nullopt});
  auto shadow_layout = device.create_bind_group_layout(sd);
  if (!shadow_layout) return std::unexpected(shadow_layout.error());
  auto layout = device.create_pipeline_layout({"render3d standard", {*view_layout, *object_layout, *texture_layout, *shadow_layout}});
  if (!layout) return std::unexpected(layout.error());
  gpu::TextureDescriptor md;
  md.label = "render3d shadow map";
  md.size = {kShadowMapSize, kShadowMapSize, 1};
  md.format = gpu::TextureFormat::Depth32Float;
  md.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding;
  auto shadow_map = device.create_texture(md);
  if (!shadow_map) return std::unexpected(shadow_map.error());
  gpu::SamplerDescriptor cmp;
  cmp.label = "render3d shadow";
  cmp.mag_filter = gpu::FilterMode::Linear;
  cmp.min_filter = gpu::FilterMode::Linear;
  cmp.compare = gpu::CompareFunction::LessEqual;
  auto cmp_sampler = device.create_sampler(cmp);
  if (!cmp_sampler) return std::unexpected(cmp_sampler.error());
  auto map_view = shadow_map->create_view();
  if (!map_view) return std::unexpected(map_view.error());
  auto shadow_group = device.create_bind_group({"render3d shadow map", *shadow_layout, {{0, {}, {}, *map_view}, {1, {}, *cmp_sampler, {}}}});
  if (!shadow_group) return std::unexpected(shadow_group.error());
  auto shadow_vs = device.create_shader_module({"render3d shadow", pbr_shadow_vs_spirv()});
  if (!shadow_vs) return std::unexpected(shadow_vs.error());
  auto shadow_layout_all = device.create_pipeline_layout({"render3d shadow", {*view_layout, *object_layout}});
  if (!shadow_layout_all) return std::unexpected(shadow_layout_all.error());
  gpu::RenderPipelineDescriptor spd;
  spd.label = "render3d shadow";
  spd.layout = *shadow_layout_all;
  spd.vertex.module = *shadow_vs;
  gpu::VertexBufferLayout svb;
  svb.array_stride = 32;
  svb.attributes = {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x3, 12, 1}, {gpu::VertexFormat::Float32x2, 24, 2}};
  spd.vertex.buffers.push_back(svb);
  gpu::DepthStencilState sds;
  sds.depth_write_enabled = true;
  sds.depth_compare = gpu::CompareFunction::LessEqual;
  sds.depth_bias = 2;
  sds.depth_bias_slope_scale = 2.0f;
  spd.depth_stencil = sds;
  auto shadow_pipeline = device.create_render_pipeline(spd);
  if (!shadow_pipeline) return std::unexpected(shadow_pipeline.error());
  auto post_vs = device.create_shader_module({"render3d post", pbr_post_vs_spirv()});
  if (!post_vs) return std::unexpected(post_vs.error());
  auto post_fs = device.create_shader_module({"render3d post", pbr_post_fs_spirv()});
  if (!post_fs) return std::unexpected(post_fs.error());
  gpu::BindGroupLayoutDescriptor pld{"render3d post source", {}};
  pld.entries.push_back({2, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  pld.entries.push_back({3, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto post_layout = device.create_bind_group_layout(pld);
  if (!post_layout) return std::unexpected(post_layout.error());
  auto post_pipeline_layout = device.create_pipeline_layout({"render3d post", {*view_layout, *post_layout}});
  if (!post_pipeline_layout) return std::unexpected(post_pipeline_layout.error());
  gpu::SamplerDescriptor psd;
  psd.label = "render3d post";
  auto post_sampler = device.create_sampler(psd);
  if (!post_sampler) return std::unexpected(post_sampler.error());
  // A view with no tone mapper and no encoding, for the final copy.
  auto blit_view = device.create_buffer({"render3d blit view", sizeof(GpuView), gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst, false});
  if (!blit_view) return std::unexpected(blit_view.error());
  const std::vector<std::uint8_t> zeros(sizeof(GpuView), 0);
  if (auto w = rd.queue.write_buffer(*blit_view, 0, zeros); !w) return w;
  auto blit_group = device.create_bind_group({"render3d blit view", *view_layout, {{0, gpu::BufferBinding{*blit_view, 0, sizeof(GpuView)}, {}, {}}}});
  if (!blit_group) return std::unexpected(blit_group.error());
  auto fxaa_fs = device.create_shader_module({"render3d fxaa", pbr_fxaa_fs_spirv()});
  if (!fxaa_fs) return std::unexpected(fxaa_fs.error());
  p.fxaa_fs = *fxaa_fs;
  p.post_vs = *post_vs;
  p.post_fs = *post_fs;
  p.post_layout = *post_layout;
  p.post_pipeline_layout = *post_pipeline_layout;
  p.post_sampler = *post_sampler;
  p.blit_view = *blit_view;
  p.blit_view_group = *blit_group;
  p.shadow_layout = *shadow_layout;
  p.shadow_map = *shadow_map;
  p.shadow_group = *shadow_group;
  p.shadow_pipeline = *shadow_pipeline;
  gpu::TextureDescriptor wd;
  wd.label = "render3d white";
  wd.format = gpu::TextureFormat::Rgba8Unorm;
  wd.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto white = device.create_texture(wd);
  if (!white) return std::unexpected(white.error());
  const std::uint8_t texel[4] = {255, 255, 255, 255};
  if (auto w = rd.queue.write_texture({*white}, texel, {0, 4, 1}, {1, 1, 1}); !w) return w;
  p.vs = *vs;
  p.fs = *fs;
  p.view_layout = *view_layout;
  p.object_layout = *object_layout;
  p.texture_layout = *texture_layout;
  p.layout = *layout;
  p.white = *white;
  return {};
}

gpu::CullMode cull_of(const StandardMaterial& m) {
  if (m.double_sided || !m.cull_mode) return gpu::CullMode::None;
  return *m.cull_mode == Face::Back ? gpu::CullMode::Back : gpu::CullMode::Front;
}

// `depth_test` off only where nothing in the view writes depth, so every
// fragment would pass anyway.
gpu::RenderPipelineDescriptor describe(const gpu::PipelineLayout& layout, const gpu::ShaderModule& vs,
                                       const gpu::ShaderModule& fs, gpu::TextureFormat format, std::uint32_t samples,
                                       const StandardMaterial& m, std::string label, bool depth_test = true) {
  gpu::RenderPipelineDescriptor d;
  d.label = std::move(label);
  d.layout = layout;
  d.vertex.module = vs;
  d.vertex.entry_point = "main";
  gpu::VertexBufferLayout vb;
  vb.array_stride = 32;
  vb.attributes = {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x3, 12, 1}, {gpu::VertexFormat::Float32x2, 24, 2}};
  d.vertex.buffers.push_back(vb);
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

bool is_srgb(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::Rgba8UnormSrgb || f == gpu::TextureFormat::Bgra8UnormSrgb;
}

gpu::Result<gpu::RenderPipeline> post_pipeline_for(Pipelines& p, const gpu::Device& device, gpu::TextureFormat format,
                                                   const gpu::ShaderModule& fs) {
  const auto key = std::make_pair(static_cast<int>(format), static_cast<const void*>(fs.impl.get()));
  if (auto it = p.post_pipelines.find(key); it != p.post_pipelines.end()) return it->second;
  gpu::RenderPipelineDescriptor d;
  d.label = "render3d full frame";
  d.layout = p.post_pipeline_layout;
  d.vertex.module = p.post_vs;
  d.fragment = gpu::FragmentState{fs, "main", {{format, std::nullopt, gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  p.post_pipelines.emplace(key, *made);
  return *made;
}

// Draws `source` over all of `destination` through the full-frame shader
// with the view at `offset` of `views` (its tone mapper and sRGB flag).
gpu::Result<void> full_frame(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                             const gpu::Texture& source, const gpu::Texture& destination, const gpu::BindGroup& views,
                             std::uint32_t offset, const gpu::ShaderModule* fs = nullptr) {
  auto pipeline = post_pipeline_for(p, device, destination.format(), fs ? *fs : p.post_fs);
  if (!pipeline) return std::unexpected(pipeline.error());
  auto source_view = source.create_view();
  if (!source_view) return std::unexpected(source_view.error());
  auto group = device.create_bind_group({"render3d post source", p.post_layout, {{2, {}, {}, *source_view}, {3, {}, p.post_sampler, {}}}});
  if (!group) return std::unexpected(group.error());
  auto dest_view = destination.create_view();
  if (!dest_view) return std::unexpected(dest_view.error());
  gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d full frame", {{*dest_view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, {}}}, {}});
  pass.set_pipeline(*pipeline);
  pass.set_bind_group(0, views, std::span<const std::uint32_t>(&offset, 1));
  pass.set_bind_group(1, *group);
  pass.draw(3);
  pass.end();
  return {};
}

gpu::Result<gpu::Texture> color_texture(const gpu::Device& device, std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                                        const char* label) {
  gpu::TextureDescriptor d;
  d.label = label;
  d.size = {w, h, 1};
  d.format = format;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopySrc |
            gpu::TextureUsage::CopyDst;
  return device.create_texture(d);
}

// The HDR picture of a camera and, with post-processing, the slot's pair,
// made again when the target's size or format changes.
gpu::Result<Pipelines::HdrTextures*> hdr_textures(Pipelines& p, const gpu::Device& device, Entity camera,
                                                  const gpu::Texture& target, bool hdr, bool post) {
  auto& h = p.hdr[camera];
  const std::uint32_t w = target.width(), ht = target.height();
  if (hdr && (!h.hdr.impl || h.hdr.width() != w || h.hdr.height() != ht)) {
    auto made = color_texture(device, w, ht, gpu::TextureFormat::Rgba16Float, "render3d hdr");
    if (!made) return std::unexpected(made.error());
    h.hdr = *made;
  }
  if (post && (!h.source.impl || h.source.width() != w || h.source.height() != ht || h.source.format() != target.format())) {
    auto a = color_texture(device, w, ht, target.format(), "render3d post-processing");
    if (!a) return std::unexpected(a.error());
    auto b = color_texture(device, w, ht, target.format(), "render3d post-processing");
    if (!b) return std::unexpected(b.error());
    h.source = *a;
    h.destination = *b;
  }
  return &h;
}

gpu::Result<void> draw(World& render, Pipelines& p, const window::RenderDevice& rd, Extracted& ex) {
  const gpu::Device& device = rd.device;
  const auto* frames = render.get_resource<window::WindowFrames>();
  std::vector<std::size_t> order(ex.views.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ex.views[a].order != ex.views[b].order) return ex.views[a].order < ex.views[b].order;
    return ex.views[a].camera.index < ex.views[b].camera.index;
  });
  std::size_t objects = ex.casters.size();
  for (const auto& v : ex.views) objects += v.draws.size();
  if (auto ok = ensure_buffer(device, p.views, p.view_capacity, (2 * ex.views.size() + 1) * ((sizeof(GpuView) + kStride - 1) / kStride * kStride), gpu::BufferUsage::Uniform, "render3d views"); !ok) return ok;
  if (auto ok = ensure_buffer(device, p.objects, p.object_capacity, std::max<std::size_t>(objects, 1) * kStride, gpu::BufferUsage::Uniform, "render3d objects"); !ok) return ok;
  const std::uint64_t view_stride = (sizeof(GpuView) + kStride - 1) / kStride * kStride;
  // Slots: each view's main pass, the shadow view, each view's tone mapping.
  std::vector<std::uint8_t> view_bytes((2 * ex.views.size() + 1) * view_stride), object_bytes(objects * kStride);
  auto& post_views = render.init_resource<PostProcessViews>();
  post_views.views.clear();
  auto& post_targets = p.post_targets;
  post_targets.clear();
  p.fxaa_cameras.clear();

  auto view_group = device.create_bind_group({"render3d view", p.view_layout, {{0, gpu::BufferBinding{p.views, 0, sizeof(GpuView)}, {}, {}}}});
  if (!view_group) return std::unexpected(view_group.error());
  auto object_group = device.create_bind_group({"render3d object", p.object_layout, {{0, gpu::BufferBinding{p.objects, 0, sizeof(GpuObject)}, {}, {}}}});
  if (!object_group) return std::unexpected(object_group.error());
  std::unordered_map<std::uint64_t, gpu::BindGroup> texture_groups;
  auto texture_group = [&](Handle<Image> h) -> gpu::Result<gpu::BindGroup> {
    const auto img = p.images.find(h.id);
    const std::uint64_t key = img == p.images.end() ? 0 : h.id;
    if (auto it = texture_groups.find(key); it != texture_groups.end()) return it->second;
    const gpu::Texture& tex = key ? img->second.texture : p.white;
    auto sampler = sampler_for(p, device, key ? img->second.sampler : ImageSampler{});
    if (!sampler) return std::unexpected(sampler.error());
    auto view = tex.create_view();
    if (!view) return std::unexpected(view.error());
    auto group = device.create_bind_group({"render3d material", p.texture_layout, {{0, {}, {}, *view}, {1, {}, *sampler, {}}}});
    if (!group) return std::unexpected(group.error());
    texture_groups.emplace(key, *group);
    return *group;
  };

  const auto* cache = render.get_resource<PipelineCache>();
  settle_pipelines(p, cache, true);
  gpu::CommandEncoder encoder = device.create_command_encoder({"render3d"});
  std::unordered_set<const void*> cleared;
  std::size_t object_at = 0;
  std::uint64_t draws = 0;
  auto put_object = [&](const Mat4& model) {
    GpuObject go{};
    put_mat(go.model, model);
    std::memcpy(object_bytes.data() + object_at * kStride, &go, sizeof go);
    return static_cast<std::uint32_t>(object_at++ * kStride);
  };
  if (!ex.views.empty()) {
    // The shadow map is cleared every frame, so sampling it is always defined.
    GpuView light{};
    put_mat(light.view_proj, ex.shadow_view_proj);
    std::memcpy(view_bytes.data() + ex.views.size() * view_stride, &light, sizeof light);
    auto map_view = p.shadow_map.create_view();
    if (!map_view) return std::unexpected(map_view.error());
    gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d shadow", {}, gpu::RenderPassDepthStencilAttachment{*map_view}});
    if (ex.shadow_light) {
      pass.set_pipeline(p.shadow_pipeline);
      const auto light_offset = static_cast<std::uint32_t>(ex.views.size() * view_stride);
      pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&light_offset, 1));
      for (const Caster& c : ex.casters) {
        const auto mesh = p.meshes.find(c.mesh.id);
        if (mesh == p.meshes.end()) continue;
        const std::uint32_t offset = put_object(c.model);
        pass.set_bind_group(1, *object_group, std::span<const std::uint32_t>(&offset, 1));
        pass.set_vertex_buffer(0, mesh->second.vertices);
        pass.set_index_buffer(mesh->second.indices, gpu::IndexFormat::Uint32);
        pass.draw_indexed(mesh->second.index_count);
      }
    }
    pass.end();
  }
  for (std::size_t i : order) {
    ExtractedView& v = ex.views[i];
    gpu::Texture target = v.target.texture;
    if (!target.impl && frames)
      if (auto it = frames->frames.find(v.target.window); it != frames->frames.end()) target = it->second;
    if (!target.impl) continue;

    GpuView gv{};
    put_mat(gv.view_proj, v.view_proj);
    const float cam[4] = {v.position.x, v.position.y, v.position.z, 1};
    std::memcpy(gv.camera_position, cam, sizeof cam);
    const float amb[4] = {ex.ambient.r, ex.ambient.g, ex.ambient.b, 1};
    std::memcpy(gv.ambient, amb, sizeof amb);
    if (v.fog) {
      const float fc[4] = {v.fog->color.r, v.fog->color.g, v.fog->color.b, 1};
      std::memcpy(gv.fog_color, fc, sizeof fc);
      gv.fog[0] = v.fog->start;
      gv.fog[1] = v.fog->end;
      gv.fog[2] = 1;
    }
    gv.fog[3] = is_srgb(target.format()) ? 0.0f : 1.0f;
    gv.counts[0] = static_cast<float>(ex.lights.size());
    gv.counts[1] = static_cast<float>(v.tonemapping);
    put_mat(gv.shadow_view_proj, ex.shadow_view_proj);
    gv.shadow[0] = ex.shadow_light ? static_cast<float>(*ex.shadow_light) : -1.0f;
    gv.shadow[1] = 0.0005f;
    gv.shadow[2] = ex.shadow_light ? 1.0f : 0.0f;
    for (std::size_t l = 0; l < ex.lights.size(); ++l) gv.lights[l] = ex.lights[l];
    if (v.hdr) {
      // The main pass writes linear light; tone mapping and encoding come after.
      std::memcpy(view_bytes.data() + (ex.views.size() + 1 + i) * view_stride, &gv, sizeof gv);
      gv.counts[1] = 0;
      gv.fog[3] = 0;
    }
    std::memcpy(view_bytes.data() + i * view_stride, &gv, sizeof gv);
    // An HDR camera's picture, and the slot's pair of a post-processed one.
    Pipelines::HdrTextures* hdr = nullptr;
    if (v.hdr || v.post_processing) {
      auto made = hdr_textures(p, device, v.camera, target, v.hdr, v.post_processing);
      if (!made) return std::unexpected(made.error());
      hdr = *made;
    }
    const gpu::TextureFormat color_format = v.hdr ? gpu::TextureFormat::Rgba16Float : target.format();

    // Opaque and masked first (nearest first), then the rest back to front.
    std::stable_sort(v.draws.begin(), v.draws.end(), [](const Draw& a, const Draw& b) {
      const bool ta = is_transparent(a.material.alpha_mode.kind), tb = is_transparent(b.material.alpha_mode.kind);
      if (ta != tb) return !ta;
      return ta ? a.sort > b.sort : a.sort < b.sort;
    });

    const auto key = std::make_tuple(target.width(), target.height(), v.samples, static_cast<int>(color_format));
    auto& att = p.attachments[key];
    if (!att.depth.impl) {
      gpu::TextureDescriptor dd;
      dd.label = "render3d depth";
      dd.size = {target.width(), target.height(), 1};
      dd.format = gpu::TextureFormat::Depth32Float;
      dd.sample_count = v.samples;
      dd.usage = gpu::TextureUsage::RenderAttachment;
      auto depth = device.create_texture(dd);
      if (!depth) return std::unexpected(depth.error());
      att.depth = *depth;
      if (v.samples > 1) {
        dd.label = "render3d multisampled colour";
        dd.format = color_format;
        auto color = device.create_texture(dd);
        if (!color) return std::unexpected(color.error());
        att.color = *color;
      }
    }
    auto target_view = (v.hdr ? hdr->hdr : v.post_processing ? hdr->source : target).create_view();
    if (!target_view) return std::unexpected(target_view.error());
    auto depth_view = att.depth.create_view();
    if (!depth_view) return std::unexpected(depth_view.error());
    gpu::RenderPassColorAttachment color{*target_view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}};
    if (v.samples > 1) {
      auto msaa_view = att.color.create_view();
      if (!msaa_view) return std::unexpected(msaa_view.error());
      color.view = *msaa_view;
      color.resolve_target = *target_view;
      // The multisampled colour starts from the clear colour, not from what the target holds.
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = v.clear.kind == window::ClearColorConfig::Kind::Custom ? v.clear.color : ex.default_clear;
    }
    if (cleared.insert(target.impl.get()).second && v.clear.kind != window::ClearColorConfig::Kind::None) {
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = v.clear.kind == window::ClearColorConfig::Kind::Custom ? v.clear.color : ex.default_clear;
    }
    if (hdr && color.load_op == gpu::LoadOp::Load) {
      // A picture of the camera's own starts empty: it replaces the target.
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = {0, 0, 0, 0};
    }
    gpu::RenderPassEncoder pass = encoder.begin_render_pass({"render3d main", {color}, gpu::RenderPassDepthStencilAttachment{*depth_view}});
    const auto view_offset = static_cast<std::uint32_t>(i * view_stride);
    pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&view_offset, 1));
    pass.set_bind_group(3, p.shadow_group);
    bool writes_depth = false;
    for (const Draw& d : v.draws) writes_depth = writes_depth || !is_transparent(d.material.alpha_mode.kind);
    for (const Draw& d : v.draws) {
      const auto mesh = p.meshes.find(d.mesh.id);
      if (mesh == p.meshes.end()) continue;
      gpu::RenderPipeline pipeline;
      gpu::BindGroup group;
      if (d.custom) {
        const auto mit = p.custom.find(d.custom);
        if (mit == p.custom.end() || mit->second.failed) continue;
        CustomModule& mod = mit->second;
        CustomPipeline& cp = mod.pipelines[{static_cast<int>(color_format), v.samples}];
        if (cp.failed) continue;
        if (!cp.ready.impl) {
          if (!cp.pending)
            cp.pending = device.create_render_pipeline_async(
                describe(mod.layout, mod.vs ? *mod.vs : p.vs, mod.fs, color_format, v.samples, d.material, mod.path));
          continue;
        }
        if (!mod.group) {
          gpu::BindGroupDescriptor gd{mod.path, mod.group_layout, {{0, gpu::BufferBinding{mod.uniform, 0, {}}, {}, {}}}};
          for (std::uint32_t t = 0; t < mod.textures.size(); ++t) {
            const auto img = p.images.find(mod.textures[t].id);
            const gpu::Texture& tex = img == p.images.end() ? p.white : img->second.texture;
            auto sampler = sampler_for(p, device, img == p.images.end() ? ImageSampler{} : img->second.sampler);
            if (!sampler) return std::unexpected(sampler.error());
            auto tv = tex.create_view();
            if (!tv) return std::unexpected(tv.error());
            gd.entries.push_back({1 + 2 * t, {}, {}, *tv});
            gd.entries.push_back({2 + 2 * t, {}, *sampler, {}});
          }
          auto made = device.create_bind_group(gd);
          if (!made) return std::unexpected(made.error());
          mod.group = *made;
        }
        pipeline = cp.ready;
        group = *mod.group;
      } else {
        const bool plain_unlit = d.material.unlit && d.material.alpha_mode.kind != AlphaModeKind::Mask &&
                                 (!v.fog || !d.material.fog_enabled) && (v.hdr || v.tonemapping == Tonemapping::None);
        auto made = pipeline_for(p, device, color_format, v.samples, d.material, plain_unlit,
                                 writes_depth || !is_transparent(d.material.alpha_mode.kind));
        if (!made) return std::unexpected(made.error());
        auto tg = texture_group(d.material.base_color_texture);
        if (!tg) return std::unexpected(tg.error());
        pipeline = *made;
        group = *tg;
      }
      GpuObject go{};
      put_mat(go.model, d.model);
      // Normals take the inverse transpose.
      const Mat4 inverse = d.model.inverse();
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) go.normal_model[c * 4 + r] = inverse.m[r][c];
      const StandardMaterial& m = d.material;
      const float base[4] = {m.base_color.r, m.base_color.g, m.base_color.b, m.base_color.a};
      const float emissive[4] = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
      const float params[4] = {m.unlit ? 1.0f : 0.0f, m.perceptual_roughness, m.metallic, static_cast<float>(m.alpha_mode.kind)};
      const float params2[4] = {m.alpha_mode.cutoff, m.fog_enabled ? 1.0f : 0.0f, d.receives_shadows ? 1.0f : 0.0f, 0};
      std::memcpy(go.base_color, base, sizeof base);
      std::memcpy(go.emissive, emissive, sizeof emissive);
      std::memcpy(go.params, params, sizeof params);
      std::memcpy(go.params2, params2, sizeof params2);
      std::memcpy(object_bytes.data() + object_at * kStride, &go, sizeof go);
      const auto object_offset = static_cast<std::uint32_t>(object_at * kStride);
      ++object_at;
      pass.set_pipeline(pipeline);
      pass.set_bind_group(1, *object_group, std::span<const std::uint32_t>(&object_offset, 1));
      pass.set_bind_group(2, group);
      pass.set_vertex_buffer(0, mesh->second.vertices);
      pass.set_index_buffer(mesh->second.indices, gpu::IndexFormat::Uint32);
      pass.draw_indexed(mesh->second.index_count);
      ++draws;
    }
    pass.end();
    if (v.hdr) {
      const gpu::Texture& out = v.post_processing ? hdr->source : target;
      const auto offset = static_cast<std::uint32_t>((ex.views.size() + 1 + i) * view_stride);
      if (auto ok = full_frame(encoder, p, device, hdr->hdr, out, *view_group, offset); !ok) return ok;
    }
    if (v.post_processing) {
      post_views.views.push_back({v.camera, hdr->source, hdr->destination});
      post_targets[v.camera] = target;
      if (v.fxaa) p.fxaa_cameras.insert(v.camera);
    }
  }
  if (!view_bytes.empty())
    if (auto w = rd.queue.write_buffer(p.views, 0, view_bytes); !w) return w;
  if (!object_bytes.empty())
    if (auto w = rd.queue.write_buffer(p.objects, 0, object_bytes); !w) return w;
  auto commands = encoder.finish();
  if (!commands) return std::unexpected(commands.error());
  rd.queue.submit({*commands});
  settle_pipelines(p, cache, false);
  auto& stats = render.init_resource<RenderStats>();
  stats.views = ex.views.size();
  stats.draws = draws;
  return {};
}

void draw_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* ex = render.get_resource<Extracted>();
  if (!rd || !ex) return;
  Pipelines& p = render.init_resource<Pipelines>();
  if (p.failed) return;
  if (!p.vs.impl) {
    if (auto ok = init(p, *rd); !ok) {
      p.failed = true;
      ecs::log::error("render3d: " + ok.error().message);
      return;
    }
  }
  if (auto ok = draw(render, p, *rd, *ex); !ok) ecs::log::error("render3d: " + ok.error().message);
}

// The FXAA effect, in the post-processing set.
void fxaa_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* views = render.get_resource<PostProcessViews>();
  auto* p = render.get_resource<Pipelines>();
  if (!rd || !views || !p || p->fxaa_cameras.empty()) return;
  gpu::CommandEncoder encoder = rd->device.create_command_encoder({"render3d fxaa"});
  for (auto& v : views->views) {
    if (!p->fxaa_cameras.contains(v.camera)) continue;
    if (auto ok = full_frame(encoder, *p, rd->device, v.source, v.destination, p->blit_view_group, 0, &p->fxaa_fs); !ok) {
      ecs::log::error("render3d: fxaa: " + ok.error().message);
      return;
    }
    v.swap();
  }
  auto commands = encoder.finish();
  if (!commands) return ecs::log::error("render3d: fxaa: " + commands.error().message);
  rd->queue.submit({*commands});
}

// After the post-processing set: each post-processed view's last picture
// into its camera's target.
void output_system(World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* views = render.get_resource<PostProcessViews>();
  auto* p = render.get_resource<Pipelines>();
  if (!rd || !views || !p || views->views.empty()) return;
  gpu::CommandEncoder encoder = rd->device.create_command_encoder({"render3d view output"});
  for (const auto& v : views->views) {
    const auto target = p->post_targets.find(v.camera);
    if (target == p->post_targets.end() || !v.source.impl) continue;
    if (auto ok = full_frame(encoder, *p, rd->device, v.source, target->second, p->blit_view_group, 0); !ok) {
      ecs::log::error("render3d: " + ok.error().message);
      return;
    }
  }
  auto commands = encoder.finish();
  if (!commands) return ecs::log::error("render3d: " + commands.error().message);
  rd->queue.submit({*commands});
}

}  // namespace

void add_render(ecs::App& app) {
  ecs::SubApp* render = ecs::render_app(app);
  if (!render) return;
  render->add_systems(ecs::ExtractSchedule, ecs::system("render3d::extract", extract_system));
  render->add_systems(ecs::Core3d, ecs::system("render3d::main_pass", draw_system).in_set(ecs::Core3dSet::main_pass()));
  render->configure_sets(ecs::Core3d, ecs::SetConfigs(Render3dSystems::view_output()).after(ecs::Core3dSet::post_process()));
  render->add_systems(ecs::Core3d, ecs::system("render3d::view_output", output_system).in_set(Render3dSystems::view_output()));
  render->add_systems(ecs::Core3d, ecs::system("render3d::fxaa", fxaa_system).in_set(ecs::Core3dSet::post_process()));
}

}  // namespace render3d::detail
