// Meshes in the slide compositor: extruded text and shapes drawn as real 3D
// geometry. `Mesh` is an uploaded mesh, `Draw` one posed mesh with its
// material, `Scene` a set of draws in front of a perspective eye with a key
// light, and `Renderer` the passes that draw a scene into a work texture:
// the key light's shadow map, then the scene with multisampling, a depth
// buffer and an environment probe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "deck_model/math.hpp"
#include "deck_model/scene.hpp"
#include "deck_text/extrude_layers.hpp"
#include "gpu/gpu.hpp"

namespace deck_comp::mesh {

using Vertex = deck_text::extrude::Vertex;
using MeshData = deck_text::extrude::MeshData;
using Vec3 = std::array<float, 3>;
// Column-major: m[column][row].
using Mat4 = std::array<std::array<float, 4>, 4>;

Mat4 identity();
Mat4 multiply(const Mat4& a, const Mat4& b);  // a after b
Vec3 transform_point(const Mat4& m, const Vec3& p);

struct Mesh {
  gpu::Buffer vertices;  // "extrusion vertices"
  gpu::Buffer indices;   // "extrusion indices"
  std::array<float, 2> front_min{}, front_max{};
  std::uint32_t index_count = 0;
  Vec3 min{}, max{};
  std::uint32_t letters = 0;
  float letter_radius = 0.0F;
  bool translucent = false;

  // None for mesh data without indices (or without vertices).
  static gpu::Result<std::optional<Mesh>> upload(const gpu::Device& device, const gpu::Queue& queue,
                                                 const MeshData& data);
};

// The bounds part of `Mesh`, for scene arithmetic without a device.
struct Bounds {
  Vec3 min{}, max{};
  std::array<float, 2> front_min{}, front_max{};
  static Bounds of(const MeshData& data);
  static Bounds of(const Mesh& mesh) {
    return {mesh.min, mesh.max, mesh.front_min, mesh.front_max};
  }
};

struct LetterMotion {
  std::uint32_t mode = 0;  // 0 none; 1-3 spins about x, y, z; 4-6 jumps (sine, smooth, arc)
  float amount = 0.0F, time = 0.0F, period = 1.0F, repeat = 1.0F;
  float delay = 0.0F, per_letter = 0.0F;  // before the first letter; extra per letter
};

struct Draw {
  std::shared_ptr<const Mesh> mesh;
  Bounds bounds;
  std::uint32_t letters = 0;
  float letter_radius = 0.0F;
  Mat4 transform = identity();
  float opacity = 1.0F;
  LetterMotion motion;
  deck_model::ExtrusionMaterial material;
  // The front face's picture, placed over `face_rect` (model units) with
  // the picture's `face_uv` range.
  std::optional<gpu::TextureView> face;
  std::array<float, 4> face_rect{0, 0, 1, 1}, face_uv{0, 0, 1, 1};
  bool face_premultiplied = false;
  // 0 none, 1 radial (hidden fraction in clip[0]), 2 linear (direction xy,
  // edge start, feather), about `clip_centre` in model units.
  std::uint32_t clip_kind = 0;
  std::array<float, 2> clip_centre{};
  std::array<float, 4> clip{};
  bool flat_effects = false;  // a card: its picture is shown as it is
  // Linear mip chains of the finish's normal and roughness pictures, when
  // they are uploaded.
  std::optional<gpu::TextureView> normal_map, roughness_map;
  // Drawn in the translucent pass of a studio: see-through somewhere.
  bool translucent() const;

  // The room the draw's letters need when they move.
  Vec3 letter_padding() const;
};

// The eye a scene is seen from, in the scene's own units: its point on the
// slide plane and its distance in front of it.
struct Camera {
  float x = 0.0F, y = 0.0F, distance = 0.0F;
};

// Unit direction from the scene towards a key light at `angle` degrees.
Vec3 key_light_direction(float angle);

struct Scene {
  std::vector<Draw> draws;
  std::array<float, 4> bounds{};  // projected min x, min y, max x, max y
  std::array<float, 2> eye{};
  float distance = 0.0F;  // eye distance D
  std::array<float, 2> fit_scale{1.0F, 1.0F}, fit_offset{};
  float near_z = 0.0F, far_z = 0.0F;
  // The studio lighting the scene: its key light, shadows and probe.
  std::optional<deck_model::GroupScene> settings;
  // Scene to shadow-map clip space (x and y -1...1, depth 0 nearest the
  // light), and the size of the light's box around the scene.
  Mat4 light_projection = identity();
  Vec3 light_box{1.0F, 1.0F, 1.0F};

  // Without a camera the eye stands over the centre, far enough for the
  // whole width and depth.
  static Scene new_(std::vector<Draw> draws, bool fit,
                    const std::optional<deck_model::GroupScene>& settings,
                    const std::optional<Camera>& camera, float width, float height,
                    float fit_rotation);
  // The draws turned by the studio's yaw (swayed by its sweep) about the
  // vertical axis through the centre, without fit.
  static Scene studio(std::vector<Draw> draws, const deck_model::GroupScene& settings,
                      const std::optional<Camera>& camera, float width, float height);
  // How far the projected scene overflows [0, width] x [0, height], plus 2.
  float padding(float width, float height) const;
  // Projected min y and max y.
  std::array<float, 2> vertical_bounds() const { return {bounds[1], bounds[3]}; }
  bool casts_shadows() const { return settings && settings->shadows > 0.0F; }
  std::array<float, 2> project(const Vec3& p) const;
  // Scene to clip space for a viewport (left, top, right, bottom) in scene
  // units.
  Mat4 projection(const std::array<float, 4>& viewport) const;
};

// A flat layer as a 3D card: its texture size and density for a margin
// around its w x h box at density `s` (times the layer's own scale), and
// the card's placement in the layer's parent space.
struct CardSize {
  std::uint32_t width = 1, height = 1;
  float density = 1.0F;
};
CardSize card_size(float w, float h, float margin, float s, deck_model::Vec2 scale);
struct CardPlacement {
  deck_model::Vec2 x_axis, y_axis, origin;
  std::array<float, 4> uv{0, 0, 1, 1};
};
// A mirrored transform turns the card round so that its front faces the eye
// and its picture reads as the layer would.
CardPlacement card_placement(const deck_model::Affine2& transform, float margin,
                             std::uint32_t width, std::uint32_t height, float density);

// The side of a studio shadow map for a target: the next power of two of
// its larger side, 256 to 2048.
std::uint32_t shadow_map_size(std::uint32_t width, std::uint32_t height);
// A new "studio shadow map": size x size, depth32float, sampled and drawn to.
gpu::Result<gpu::TextureView> shadow_texture(const gpu::Device& device, std::uint32_t size);

// What a render takes from the compositor besides the scene.
struct RenderContext {
  // Bound where a draw has no face picture or surface map.
  gpu::TextureView placeholder;
  // The slide's own studio settings; they light scenes without settings of
  // their own.
  const deck_model::GroupScene* slide_settings = nullptr;
  // The environment probe of a reflections environment (a lat-long image
  // with one mip level per roughness step, Float-sampled). Without one, or
  // when it answers none, the renderer binds its neutral 1 x 1 grey probe.
  std::function<std::optional<gpu::TextureView>(const deck_model::ReflectionEnvironment&)> probe;
};

// The uniform record of one draw, as the shader reads it.
struct DrawUniform {
  Mat4 transform, normals, projection;
  std::array<float, 4> camera, modes, clip, material, environment, motion, letter_delay, face_rect,
      face_uv;
  Mat4 light_projection;
  std::array<float, 4> key_light, shadow_extent, key_color, fill_color, finish, tint, reverse_tint,
      maps, probe_rotation;
};
// `projection` is the scene's for the render's viewport; `settings` the
// studio settings the render uses (the scene's, else the slide's, else the
// defaults), `slide_has_settings` whether the slide brings its own.
DrawUniform draw_uniform(const Draw& draw, const Scene& scene, const Mat4& projection,
                         const deck_model::GroupScene& settings, bool slide_has_settings);

class Renderer {
 public:
  static gpu::Result<Renderer> create(const gpu::Device& device);
  // Draws the scene into `target` (rgba16float, width x height) cleared to
  // transparent; `viewport` is the part of the scene the target shows. A
  // scene that casts shadows first renders its key light's shadow map.
  gpu::Result<void> render(const gpu::Device& device, const gpu::Queue& queue,
                           gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                           std::uint32_t width, std::uint32_t height,
                           const std::array<float, 4>& viewport, const Scene& scene,
                           const RenderContext& context);
  // The side of the current shadow map, 0 before the first shadow pass.
  std::uint32_t shadow_size() const { return shadow_size_; }

 private:
  gpu::Result<void> ensure_neutral(const gpu::Device& device, const gpu::Queue& queue);

  gpu::BindGroupLayout object_layout_, shadow_layout_;
  gpu::PipelineLayout layout_, shadow_pipeline_layout_;
  gpu::RenderPipeline plain_, opaque_, translucent_, shadow_;
  gpu::Sampler sampler_, probe_sampler_, detail_sampler_, comparison_;
  std::optional<gpu::TextureView> neutral_probe_, no_shadow_;
  std::optional<gpu::TextureView> shadow_map_;
  std::uint32_t shadow_size_ = 0;
  std::shared_ptr<const Mesh> unit_card_;

 public:
  // The unit square card, made on first use and shared by every card.
  gpu::Result<std::shared_ptr<const Mesh>> unit_card(const gpu::Device& device,
                                                     const gpu::Queue& queue);
};

}  // namespace deck_comp::mesh
