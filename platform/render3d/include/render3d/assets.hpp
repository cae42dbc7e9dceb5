// Assets by handle: meshes, images and materials live in `Assets<T>`
// resources of the main world and are referred to by `Handle<T>`. Each
// asset carries a generation that rises when it is changed through
// `get_mut`, so the render world uploads it again.
//
// Images are shared with the UI layer: an image made with
// `Image::render_target` owns its GPU texture from the start, so anything
// holding its asset id (a UI image node, another renderer writing into it)
// uses the very texture the scene samples, with no copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.hpp"
#include "render3d/math.hpp"
#include "render3d/scene.hpp"

namespace render3d {

template <class T>
struct Handle {
  std::uint64_t id = 0;  // 0: no asset
  bool is_null() const { return id == 0; }
  friend bool operator==(Handle, Handle) = default;
};

// Hands out ids of an `Assets<T>` from any thread, for assets added later
// under them (`Assets::insert`). Copies share one counter with the store.
template <class T>
class HandleProvider {
 public:
  HandleProvider() : next_(std::make_shared<std::atomic<std::uint64_t>>(1)) {}
  Handle<T> reserve() const { return Handle<T>{next_->fetch_add(1, std::memory_order_relaxed)}; }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> next_;
};

template <class T>
class Assets {
 public:
  Handle<T> add(T value) {
    const Handle<T> h = provider_.reserve();
    entries_.emplace(h.id, Entry{std::move(value), 1});
    return h;
  }
  // A handle with no asset behind it yet.
  Handle<T> reserve_handle() const { return provider_.reserve(); }
  const HandleProvider<T>& handle_provider() const { return provider_; }
  // Puts the asset under a reserved (or existing) id; a replaced asset's
  // generation rises so it is uploaded again. A null handle adds nothing.
  void insert(Handle<T> h, T value) {
    if (h.is_null()) return;
    const auto it = entries_.find(h.id);
    if (it == entries_.end()) {
      entries_.emplace(h.id, Entry{std::move(value), 1});
    } else {
      it->second.value = std::move(value);
      ++it->second.generation;
    }
  }
  bool contains(Handle<T> h) const { return entries_.contains(h.id); }
  const T* get(Handle<T> h) const {
    const auto it = entries_.find(h.id);
    return it == entries_.end() ? nullptr : &it->second.value;
  }
  T* get_mut(Handle<T> h) {
    const auto it = entries_.find(h.id);
    if (it == entries_.end()) return nullptr;
    ++it->second.generation;
    return &it->second.value;
  }
  bool remove(Handle<T> h) { return entries_.erase(h.id) > 0; }
  std::uint64_t generation(Handle<T> h) const {
    const auto it = entries_.find(h.id);
    return it == entries_.end() ? 0 : it->second.generation;
  }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    T value;
    std::uint64_t generation = 0;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
  HandleProvider<T> provider_;
};

// An indexed triangle list. Attributes other than positions are optional;
// when present they have one value per position.
struct Mesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<std::array<float, 2>> uv0;
  std::vector<std::array<float, 2>> uv1;
  std::vector<Vec4> colors;    // linear RGBA
  std::vector<Vec4> tangents;  // xyz and handedness in w
  std::vector<std::uint32_t> indices;

  // A w x h rectangle in the xy plane facing +z, uv (0, 0) at the top left.
  static Mesh rectangle(float width, float height);
  // A box centred on the origin.
  static Mesh cuboid(float x_length, float y_length, float z_length);
  // A sphere of `sectors` around y and `stacks` from pole to pole.
  static Mesh uv_sphere(float radius, std::uint32_t sectors = 32, std::uint32_t stacks = 18);

  // Per-vertex tangents from positions, normals, uv0 and indices (each
  // triangle's uv gradient, accumulated and orthogonalised against the
  // normal). False, leaving the mesh as it was, when any of them is missing.
  bool generate_tangents();
  std::optional<Aabb> compute_aabb() const;
};

enum class ImageFormat : std::uint8_t { Rgba8UnormSrgb, Rgba8Unorm, Rgba16Float };

struct ImageSampler {
  gpu::AddressMode address_mode_u = gpu::AddressMode::ClampToEdge;
  gpu::AddressMode address_mode_v = gpu::AddressMode::ClampToEdge;
  gpu::FilterMode mag_filter = gpu::FilterMode::Linear;
  gpu::FilterMode min_filter = gpu::FilterMode::Linear;
  gpu::FilterMode mipmap_filter = gpu::FilterMode::Linear;
  friend bool operator==(const ImageSampler&, const ImageSampler&) = default;
};

struct Image {
  std::uint32_t width = 0, height = 0;
  ImageFormat format = ImageFormat::Rgba8UnormSrgb;
  std::uint32_t mip_level_count = 1;
  // Level 0 then each smaller level, tightly packed rows; empty for render
  // targets.
  std::vector<std::uint8_t> data;
  ImageSampler sampler{};
  // Render targets: the texture others draw into and the scene samples.
  gpu::Texture texture{};

  static Image from_rgba8(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba, bool srgb = true);
  // A texture usable as an attachment, for sampling, copying from and to.
  static gpu::Result<Image> render_target(const gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                          ImageFormat format = ImageFormat::Rgba8UnormSrgb);
  static gpu::TextureFormat gpu_format(ImageFormat format);
};

// The image of an asset id, for layers that show scene images (UI nodes).
// Render targets hand over their texture; others have none in the main world.
inline std::optional<gpu::Texture> render_target_texture(const Assets<Image>& images, Handle<Image> id) {
  const Image* image = images.get(id);
  if (!image || !image->texture.impl) return std::nullopt;
  return image->texture;
}

struct Color {
  float r = 1, g = 1, b = 1, a = 1;  // linear
  static Color srgb(float r, float g, float b, float a = 1);
  static Color linear(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
  friend bool operator==(Color, Color) = default;
};

enum class AlphaModeKind : std::uint8_t { Opaque, Mask, Blend, Premultiplied, Add, Multiply };
struct AlphaMode {
  AlphaModeKind kind = AlphaModeKind::Opaque;
  float cutoff = 0.5f;  // Mask only
  static AlphaMode mask(float cutoff) { return {AlphaModeKind::Mask, cutoff}; }
  friend bool operator==(AlphaMode, AlphaMode) = default;
};

enum class Face : std::uint8_t { Front, Back };

// How an opaque material is drawn. The renderer is forward; `Deferred`
// marks a material whose normals and roughness feed screen-space
// reflections.
enum class OpaqueRendererMethod : std::uint8_t { Auto, Forward, Deferred };

// The physically based material with the engine's defaults.
struct StandardMaterial {
  Color base_color{};
  Handle<Image> base_color_texture{};
  Color emissive{0, 0, 0, 1};
  Handle<Image> emissive_texture{};
  float perceptual_roughness = 0.5f;
  float metallic = 0.0f;
  Handle<Image> metallic_roughness_texture{};
  float reflectance = 0.5f;
  Color specular_tint{};
  float diffuse_transmission = 0, specular_transmission = 0, thickness = 0, ior = 1.5f;
  float attenuation_distance = std::numeric_limits<float>::infinity();
  Color attenuation_color{};
  Handle<Image> normal_map_texture{};
  Handle<Image> occlusion_texture{};
  float clearcoat = 0, clearcoat_perceptual_roughness = 0.5f;
  float anisotropy_strength = 0, anisotropy_rotation = 0;
  bool double_sided = false;
  std::optional<Face> cull_mode = Face::Back;
  bool unlit = false;
  bool fog_enabled = true;
  AlphaMode alpha_mode{};
  OpaqueRendererMethod opaque_render_method = OpaqueRendererMethod::Auto;
  float depth_bias = 0;
  float parallax_depth_scale = 0.1f;
  float max_parallax_layer_count = 16;
  float lightmap_exposure = 1;
  // uv' = (a b; c d) uv + (tx, ty)
  std::array<float, 6> uv_transform{1, 0, 0, 1, 0, 0};
};

struct Mesh3d {
  static constexpr const char* ecs_type_name = "render3d::Mesh3d";
  Handle<Mesh> mesh{};
};
struct MeshMaterial3d {
  static constexpr const char* ecs_type_name = "render3d::MeshMaterial3d";
  Handle<StandardMaterial> material{};
};

}  // namespace render3d
