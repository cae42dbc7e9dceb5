// The render world's shared state: what extraction hands the main pass, the
// GPU copies of assets, pipelines and the per-camera textures, and the
// helpers the pass, the shadow views and the camera effects share.
#pragma once

#include <cmath>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render3d/plugin.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace render3d::detail {

std::span<const std::uint32_t> pbr_vs_spirv();
std::span<const std::uint32_t> pbr_fs_spirv();
std::span<const std::uint32_t> pbr_fs_unlit_spirv();
std::span<const std::uint32_t> pbr_prepass_fs_spirv();
std::span<const std::uint32_t> pbr_shadow_vs_spirv();
std::span<const std::uint32_t> pbr_post_vs_spirv();
std::span<const std::uint32_t> pbr_post_fs_spirv();
std::span<const std::uint32_t> pbr_fxaa_fs_spirv();
std::span<const std::uint32_t> effects_bloom_down_spirv();
std::span<const std::uint32_t> effects_bloom_up_spirv();
std::span<const std::uint32_t> effects_dof_gaussian_spirv();
std::span<const std::uint32_t> effects_dof_bokeh_spirv();

using ecs::Entity;
using ecs::World;

constexpr std::uint64_t kStride = 512;  // one object's uniform slot
constexpr std::size_t kMaxLights = 8;
constexpr std::size_t kMaxSlots = 24;   // shadow layers one view can read
constexpr std::size_t kMaxLayers = 64;  // shadow layers drawn in a frame
constexpr std::size_t kMaxCascades = 4;
constexpr std::uint32_t kShadowMapSize = 2048;
constexpr std::uint32_t kMaxBloomMips = 8;
// The vertex layout: position, normal, uv0, tangent, colour.
constexpr std::uint64_t kVertexStride = 64;
// The exposure of a camera at EV100 9.7 (a bright indoor or overcast scene),
// which turns photometric light units into display values.
inline const float kExposure = 1.0f / (1.2f * std::pow(2.0f, 9.7f));

struct GpuLight {
  float position[4], direction[4], color[4], cone[4], shadow[4], bias[4];
};
struct GpuSlot {
  float view_proj[16];
  float info[4];  // layer, texel size, perspective, cascade far bound
};
struct GpuView {
  float view_proj[16];
  float camera_position[4], ambient[4], fog_color[4], fog[4], counts[4], view_z[4], clip_x[4], clip_y[4], clip_w[4];
  GpuLight lights[kMaxLights];
  GpuSlot slots[kMaxSlots];
};
struct GpuObject {
  float model[16], normal_model[16];
  float base_color[4], emissive[4], params[4], params2[4], params3[4], specular_tint[4],
      uv_transform[4], uv_offset[4];
  float params4[4], params5[4], attenuation[4];
};
static_assert(sizeof(GpuObject) <= kStride);
// The parameters of one camera-effect pass, in a view slot.
struct GpuEffect {
  float a[4], b[4], c[4];
};

struct Draw {
  Mat4 model;
  Handle<Mesh> mesh;
  StandardMaterial material;
  bool receives_shadows = true;
  float sort = 0;  // distance along the view axis less the depth bias
  std::uint64_t custom =
      0;  // a custom material's id; its alpha mode, bias and culling are in `material`
  bool prepass = true;  // custom materials: takes part in the prepass
};

struct ShadowSlot {
  std::size_t layer = 0;
  Mat4 view_proj;
  float texel = 0;  // world units, per unit of distance when perspective
  bool perspective = false;
  float far_bound = 0;
};

struct ExtractedView {
  Entity camera;
  std::int32_t order = 0;
  window::ClearColorConfig clear;
  window::CameraTargetInfo target;
  // The camera's rectangle, fitted inside the target; none fills it.
  std::optional<window::Viewport> viewport;
  Mat4 view, projection, view_proj;
  Vec3 position;
  float near = 0.1f, far = 1000.0f, fov = 0.785398f;
  bool perspective = true;
  std::uint32_t samples = 1;
  bool hdr = false, post_processing = false, fxaa = false;
  bool depth_prepass = false, normal_prepass = false;
  std::optional<Bloom> bloom;
  std::optional<DepthOfField> dof;
  Tonemapping tonemapping = Tonemapping::None;
  std::optional<DistanceFog> fog;
  Color ambient;  // the camera's own ambient light, else the scene's
  std::vector<Draw> draws;
  // The lights with this view's shadow slots, and the slots.
  std::vector<GpuLight> lights;
  std::vector<ShadowSlot> slots;
  bool picture() const { return hdr || bloom || dof; }
  bool prepass() const { return depth_prepass || normal_prepass || dof; }
};

struct Caster {
  Mat4 model;
  Handle<Mesh> mesh;
  Aabb bounds;  // local
};

struct Extracted {
  static constexpr const char* ecs_type_name = "render3d::Extracted";
  std::vector<Caster> casters;
  std::vector<Mat4> layers;  // the light view of each shadow layer drawn
  std::vector<ExtractedView> views;
  // Every light of the frame with the render layers it lights; each view
  // takes the first eight on its own layers.
  std::vector<GpuLight> lights;
  std::vector<RenderLayers> light_layers;
  Color ambient;
  gpu::Color default_clear = window::ClearColor{}.color;
};

struct GpuMesh {
  std::uint64_t generation = 0;
  gpu::Buffer vertices, indices;
  std::uint32_t index_count = 0;
  bool has_colors = false;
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
  // Everything of the material but its uniform's bytes: a change that
  // keeps it only rewrites the uniform buffer.
  std::string key;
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

enum class Blend : std::uint8_t { None, Mix, Add };

struct Pipelines {
  static constexpr const char* ecs_type_name = "render3d::Pipelines";
  std::unordered_set<std::string> warned;
  void warn_once(const std::string& message) {
    if (warned.insert(message).second) ecs::log::warn("render3d: " + message);
  }
  std::unordered_map<std::uint64_t, CustomModule> custom;
  bool failed = false;
  gpu::ShaderModule vs, fs, fs_unlit, prepass_fs;
  gpu::BindGroupLayout view_layout, object_layout, texture_layout;
  gpu::PipelineLayout layout;
  gpu::Texture white;
  gpu::BindGroupLayout shadow_layout;
  gpu::Texture shadow_map;  // a 2D array of kShadowMapSize layers
  gpu::Sampler shadow_sampler;
  std::optional<gpu::TextureView> shadow_view;
  gpu::RenderPipeline shadow_pipeline;
  gpu::ShaderModule post_vs, post_fs, fxaa_fs;
  gpu::ShaderModule bloom_down, bloom_up, dof_gaussian, dof_bokeh;
  gpu::BindGroupLayout depth_layout;
  gpu::PipelineLayout depth_effect_layout;
  std::unordered_set<Entity, ecs::EntityHash> fxaa_cameras;  // this frame's
  gpu::BindGroupLayout post_layout;
  gpu::PipelineLayout post_pipeline_layout;
  gpu::Sampler post_sampler, linear_sampler;
  std::map<std::tuple<int, const void*, int>, gpu::RenderPipeline> post_pipelines;
  gpu::Buffer blit_view;
  gpu::BindGroup blit_view_group;
  // Per camera: its HDR picture (and a second one for depth of field), the
  // slot's pair with post-processing, the bloom chain and the prepass outputs.
  struct CameraTextures {
    gpu::Texture hdr, hdr2, source, destination, bloom, depth, normal, transmission;
  };
  std::unordered_map<Entity, CameraTextures, ecs::EntityHash> cameras;
  std::unordered_map<Entity, gpu::Texture, ecs::EntityHash> post_targets;  // this frame's
  std::map<std::tuple<int, std::uint32_t, int, int, int, int>, gpu::RenderPipeline> pipelines;
  std::map<std::tuple<int, int>, gpu::RenderPipeline> prepass_pipelines;
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  std::unordered_map<std::uint64_t, GpuImage> images;
  std::vector<std::pair<ImageSampler, gpu::Sampler>> samplers;
  struct Depth {
    gpu::Texture depth, color;
  };
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, int>, Depth> attachments;
  gpu::Buffer views, objects;
  std::uint64_t view_capacity = 0, object_capacity = 0;
  // The last frame that drew: its key (`FrameKey`) and the write counts of
  // the textures it samples and draws as its submission left them.
  // `kept_alive` holds what the key names by address, so no new object takes
  // an address the key still means.
  std::optional<std::vector<std::uint8_t>> drawn_key;
  std::vector<std::shared_ptr<const void>> kept_alive;
  std::optional<std::vector<std::uint64_t>> writes_after_draw;
  // Whether the last frame that was drawn drew no pass.
  bool drew_nothing = false;
};

inline void put_mat(float* out, const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c * 4 + r] = m.m[c][r];
}

inline bool is_transparent(AlphaModeKind k) {
  return k != AlphaModeKind::Opaque && k != AlphaModeKind::Mask;
}

// The order of a view's phases: opaque and masked, then transmissive (opaque
// or masked ones that see the opaque picture behind them), then transparent.
inline int phase_of(const Draw& d) {
  if (is_transparent(d.material.alpha_mode.kind)) return 2;
  return !d.custom && d.material.specular_transmission > 0 ? 1 : 0;
}

inline bool is_srgb(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::Rgba8UnormSrgb || f == gpu::TextureFormat::Bgra8UnormSrgb;
}

// pipelines.cpp
gpu::Result<void> init(Pipelines& p, const window::RenderDevice& rd);
using gpu::ensure_buffer;
gpu::Result<void> upload_mesh(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id,
                              std::uint64_t generation, const Mesh& mesh);
gpu::Result<void> upload_image(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id,
                               std::uint64_t generation, const Image& image);
void prepare_custom(Pipelines& p, const window::RenderDevice& rd, std::uint64_t id,
                    std::uint64_t generation, const CustomMaterial& m, const ShaderLibrary* library);
gpu::VertexBufferLayout vertex_layout(std::uint32_t attributes);
gpu::RenderPipelineDescriptor describe(const gpu::PipelineLayout& layout,
                                       const gpu::ShaderModule& vs, const gpu::ShaderModule& fs,
                                       gpu::TextureFormat format, std::uint32_t samples,
                                       const StandardMaterial& m, std::string label,
                                       bool depth_test = true, std::uint32_t vertex_attributes = 5);
gpu::Result<gpu::RenderPipeline> pipeline_for(Pipelines& p, const gpu::Device& device,
                                              gpu::TextureFormat format, std::uint32_t samples,
                                              const StandardMaterial& m, bool plain_unlit,
                                              bool depth_test);
gpu::Result<gpu::RenderPipeline> prepass_pipeline_for(Pipelines& p, const gpu::Device& device,
                                                      const StandardMaterial& m);
void settle_pipelines(Pipelines& p, const PipelineCache* cache, bool take);
gpu::Result<gpu::Sampler> sampler_for(Pipelines& p, const gpu::Device& device,
                                      const ImageSampler& s);
// A full-frame pass: `fs` reads `source` (group 1) with the view or effect
// slot at `offset` of `views` (group 0) and, when given, `extra` (group 2);
// it writes all of `destination`, cleared first unless `blend` mixes or adds.
gpu::Result<void> full_frame(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                             const gpu::TextureView& source, const gpu::TextureView& destination,
                             gpu::TextureFormat format, const gpu::BindGroup& views,
                             std::uint32_t offset, const gpu::ShaderModule* fs = nullptr,
                             Blend blend = Blend::None, const gpu::BindGroup* extra = nullptr,
                             const gpu::Sampler* sampler = nullptr);
gpu::Result<void> full_frame(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                             const gpu::Texture& source, const gpu::Texture& destination,
                             const gpu::BindGroup& views, std::uint32_t offset,
                             const gpu::ShaderModule* fs = nullptr);
gpu::Result<gpu::Texture> color_texture(const gpu::Device& device, std::uint32_t w, std::uint32_t h,
                                        gpu::TextureFormat format, const char* label,
                                        std::uint32_t mips = 1);
// The camera's textures for this frame's view, made again when the
// target's size or format changes.
gpu::Result<Pipelines::CameraTextures*> camera_textures(Pipelines& p, const gpu::Device& device,
                                                        const ExtractedView& v,
                                                        const gpu::Texture& target);
// A view's group 3: the shadow map array with its comparison sampler and
// the opaque picture for transmissive materials (white when none).
gpu::Result<gpu::BindGroup> view_group3(Pipelines& p, const gpu::Device& device, const gpu::Texture* transmission);
// Makes the shadow map array hold at least `layers` layers.
gpu::Result<void> ensure_shadow_layers(Pipelines& p, const gpu::Device& device, std::size_t layers);

// library.cpp: a custom material's text with its defines applied and the
// modules it imports appended (each starting at a line of the whole).
struct ComposedShader {
  std::string text;
  std::size_t own_lines = 0;
  std::vector<std::pair<std::size_t, std::string>> modules;
};
std::expected<ComposedShader, std::string> compose_shader(const CustomMaterial& m, const ShaderLibrary* library);
// "path:line:column" for a line of the material's own text, else the
// module and its line.
std::string locate(const ComposedShader& shader, const std::string& path, std::uint32_t line, std::uint32_t column);

// shadows.cpp
struct Cascade {
  Mat4 view_proj;
  float texel = 0;
  float far_bound = 0;
};
// The cascades of a directional light travelling along `direction` over
// the view: each a light-space box around its slice of the view's depth,
// reaching back towards the light over every caster in `lo`..`hi`.
std::vector<Cascade> cascades(const ExtractedView& view, Vec3 direction,
                              const CascadeShadowConfig& config, Vec3 lo, Vec3 hi);
// The six cube faces of a point light (+x, -x, +y, -y, +z, -z).
std::array<Mat4, 6> cube_faces(Vec3 at, float range);
Mat4 spot_view(Vec3 at, Vec3 axis, float outer_angle, float range);

// effects.cpp
std::uint32_t bloom_mips(const Bloom& bloom, std::uint32_t width, std::uint32_t height);
std::array<std::uint32_t, 2> bloom_size(const Bloom& bloom, std::uint32_t width,
                                        std::uint32_t height);
float bloom_weight(const Bloom& bloom, float mip, float max_mip);
// Effect slots a view's bloom and depth of field take.
std::size_t effect_slots(const ExtractedView& v);
// Depth of field from `picture` (via `spare`, which it may leave holding
// the result: the two are swapped then), reading the prepass depth.
gpu::Result<void> depth_of_field(gpu::CommandEncoder& encoder, Pipelines& p,
                                 const gpu::Device& device, const ExtractedView& v,
                                 gpu::Texture& picture, gpu::Texture& spare,
                                 const gpu::Texture& depth, const gpu::BindGroup& views,
                                 std::vector<std::uint8_t>& view_bytes, std::uint64_t view_stride,
                                 std::size_t& next_slot);
gpu::Result<void> bloom(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                        const ExtractedView& v, const gpu::Texture& picture,
                        const gpu::Texture& chain, const gpu::BindGroup& views,
                        std::vector<std::uint8_t>& view_bytes, std::uint64_t view_stride,
                        std::size_t& next_slot);

}  // namespace render3d::detail
