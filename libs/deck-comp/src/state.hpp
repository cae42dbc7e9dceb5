// The compositor's private state, shared by its source files: the draws of a
// frame, the caches and the preparation of layers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_comp/environment.hpp"
#include "deck_comp/flat_depth.hpp"
#include "deck_comp/mesh.hpp"
#include "deck_comp/theme_shader.hpp"
#include "deck_effects/gpu/renderer.hpp"
#include "deck_effects/params.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/plane.hpp"

namespace deck_comp::compositor {

using deck_model::Affine2;
using deck_model::BlendMode;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Vec2;

namespace detail {
// A video held on its poster until the build step it waits for.
inline bool held_video(const Layer& layer) {
  const auto* source = std::get_if<LayerKind::Source>(&layer.kind.value);
  if (source == nullptr) return false;
  const auto* video = std::get_if<deck_model::SourceRef::Video>(&source->source.value);
  return video != nullptr && video->poster_only;
}

struct Draw {
  std::uint32_t slot = 0;
  std::optional<gpu::TextureView> texture{};
  bool repeating = false;
  BlendVariant variant = BlendVariant::Normal;
  std::uint8_t index = 0;  // shader blend index of variant 6
  // Filled by the encoder for backdrop readers.
  std::optional<gpu::TextureView> second{};
  // Work textures the draw owns; back to the pool once drawn.
  std::vector<deck_effects::gpu::PoolTex> owned{};
  // A transition: `texture` is the outgoing image, `second` the incoming
  // one, drawn with the transition pipeline.
  bool transition = false;
  // A theme program of that kind draws the quad when its pipeline builds;
  // otherwise the built-in pipeline does (a paint's uniform is then a solid
  // in its base colour, a transition the built-in effect of its name).
  std::optional<deck_model::SharedText> program{};
  theme_shader::Kind program_kind = theme_shader::Kind::Paint;
};

// The kind of a held render: a layer's offscreen render, one side of a
// transition or a studio's render.
enum class Held : std::uint8_t { Layer = 0, Transition = 1, Studio = 2 };

// The plane projection a layer's parent puts it in, and whether the parent
// keeps list order (the outermost flat-3D group orders the whole context).
struct PlaneContext {
  deck_model::flat::PlaneProjection projection;
  bool keep_order = false;
};

// Whether a layer or anything inside it stands in flat 3D of its own.
inline bool has_flat(const Layer& layer) {
  if (layer.flat) return true;
  const auto* children = layer.kind.children();
  return children != nullptr && std::ranges::any_of(*children, has_flat);
}

// The projection fields of a quad drawn in a plane projection: the x, y and
// W rows of the matrix, clip Z 0.001, and the depth row the CPU orders by.
inline void set_projection(QuadUniform& u, const deck_model::flat::PlaneProjection& p) {
  const auto& c = p.matrix.cols;
  u.m0 = {c[0][0], c[0][1], c[1][0], c[1][1]};
  u.m1[0] = c[3][0];
  u.m1[1] = c[3][1];
  u.projection = {c[0][3], c[1][3], c[3][3], 0.001F};
  u.depth = {c[0][2], c[1][2], c[3][2], c[3][3]};
}

inline bool finite(const deck_model::flat::PlaneProjection& p) {
  return std::ranges::all_of(p.matrix.cols, [](const auto& col) {
    return std::ranges::all_of(col, [](float v) { return std::isfinite(v); });
  });
}

// Drawn straight into the parent's target, a group's children would blend
// with, and mattes would mask, everything below the group as well. That
// equals the group's own picture only while every child that draws is
// simply laid over the ones before it.
inline bool needs_own_target(const std::vector<Layer>& children) {
  return std::ranges::any_of(children, [](const Layer& child) {
    if (!child.visible || (!(child.opacity > 0.0F) && !child.matte)) return false;
    return child.matte.has_value() || child.blend != BlendMode::Normal;
  });
}

// A layer with a frosted backdrop: a blur radius that is positive and finite.
inline bool frosted(const Layer& layer) {
  return layer.backdrop_blur && layer.backdrop_blur->radius > 0.0F && std::isfinite(layer.backdrop_blur->radius);
}

// A layer whose blend or frosted backdrop needs the pixels below it, found also inside the
// groups whose children are drawn straight into the parent (flat-3D groups
// and plain ones); any other group renders into a texture of its own (see
// `needs_own_target`), where such a child finds its backdrop.
inline bool reads_backdrop(const Layer& layer) {
  if (!layer.visible || layer.matte) return false;
  if (deck_model::needs_backdrop(layer.blend) || frosted(layer)) return true;
  const auto* children = layer.kind.children();
  if (children == nullptr) return false;
  const bool straight = layer.preserves_flat_3d() || (layer.opacity == 1.0F && layer.blend == BlendMode::Normal &&
                                                      !needs_own_target(*children));
  return straight && std::ranges::any_of(*children, reads_backdrop);
}

// Where a picture of that size lies in the layer box, and which part of it:
// the layer's framing, else the default rect with the whole picture.
inline std::pair<std::array<float, 4>, std::array<float, 4>> framed(const Layer& layer,
                                                                    std::uint32_t width,
                                                                    std::uint32_t height,
                                                                    std::array<float, 4> rect) {
  if (!layer.framing) return {rect, {0, 0, 1, 1}};
  const auto placed =
      layer.framing->place(Vec2{static_cast<float>(width), static_cast<float>(height)},
                           Vec2{layer.transform.size.x, layer.transform.size.y});
  return {{placed.dest_min.x, placed.dest_min.y, placed.dest_max.x, placed.dest_max.y},
          {placed.uv_min.x, placed.uv_min.y, placed.uv_max.x, placed.uv_max.y}};
}

inline Affine2 compose(const Affine2& outer, const Affine2& inner) {
  auto linear = [&](Vec2 v) {
    return Vec2{outer.x_axis.x * v.x + outer.y_axis.x * v.y,
                outer.x_axis.y * v.x + outer.y_axis.y * v.y};
  };
  return {linear(inner.x_axis), linear(inner.y_axis), outer.transform_point(inner.translation)};
}

}  // namespace detail

using namespace detail;

struct Compositor::State {
  gpu::Device device{};
  std::optional<gpu::Queue> queue{};
  std::optional<gpu::TextureFormat> output_format{};
  gpu::ShaderModule vertex_module{};
  // By entry name, made from the shared SPIR-V on first use.
  std::map<std::string, gpu::ShaderModule, std::less<>> fragment_modules{};
  FragmentEntries entries = FragmentEntries::Specialised;
  gpu::BindGroupLayout uniform_layout{};
  gpu::BindGroupLayout texture_layout{};
  gpu::PipelineLayout pipeline_layout{};
  gpu::Sampler linear{};
  gpu::Sampler repeating{};
  gpu::Sampler nearest{};
  gpu::Texture dummy{};
  gpu::TextureView dummy_view{};
  // Keyed by (format, blend state, fragment entry).
  std::map<std::tuple<gpu::TextureFormat, BlendVariant, std::string>, gpu::RenderPipeline>
      pipelines{};

  // Texture bind groups by what they bind, kept while frames use them, so
  // that an unchanged layer list makes no bind group (and no descriptor
  // pool). A group holds its views, so a key's addresses stay its own.
  enum class Sampling : std::uint8_t { Linear, Repeating, Nearest, Transition };
  using GroupKey = std::tuple<const void*, const void*, Sampling>;
  struct KeptGroup {
    gpu::BindGroup group{};
    std::uint64_t frame = 0;
  };
  std::map<GroupKey, KeptGroup> texture_groups{};
  // A picture that is gone lets go of its texture at once.
  void forget_view(const gpu::TextureView& view) {
    std::erase_if(texture_groups, [&](const auto& entry) {
      return std::get<0>(entry.first) == view.impl.get() ||
             std::get<1>(entry.first) == view.impl.get();
    });
  }
  gpu::Result<gpu::BindGroup> texture_group(const gpu::TextureView& texture,
                                            const gpu::TextureView& second, Sampling sampling);

  std::vector<QuadUniform> uniforms{};
  std::vector<std::pair<gpu::Buffer, gpu::BindGroup>> uniform_buffers{};

  deck_effects::gpu::TexturePool pool{};
  std::optional<deck_effects::gpu::EffectRenderer> effect_renderer{};

  // A layer's enabled effect with its parameters; none for a theme filter.
  struct Listed {
    const deck_model::EffectInstance* effect = nullptr;
    std::optional<deck_effects::Params> params{};
  };
  static std::vector<Listed> listed_effects(const std::vector<deck_model::EffectInstance>& effects);
  // Each consumes its input: it is returned or goes back to the pool.
  deck_effects::gpu::PoolTex apply_effect(const std::optional<deck_effects::Params>& params,
                                          const deck_model::EffectInstance& effect,
                                          const deck_effects::gpu::EffectCtx& ctx, deck_effects::gpu::PoolTex input);
  deck_effects::gpu::PoolTex apply_edge_extended(std::span<const deck_model::EffectInstance> effects,
                                                 deck_effects::gpu::PoolTex input, float at_density);
  void hash_effect_inputs(deck_model::hash::SipHasher13& hasher,
                          std::span<const deck_model::EffectInstance> effects) const;
  void upload_uniforms(const gpu::Queue& queue);
  // Draws the source over the whole target with one quad (replace, mode 2).
  gpu::Result<void> copy_quad(const Target& target, const gpu::TextureView& source, std::array<float, 4> uv,
                              std::optional<gpu::Color> clear, BlendVariant variant = BlendVariant::Replace);
  std::unordered_map<deck_model::AssetId, ImageTex> images{};
  std::uint64_t image_generation = 0;
  using LayerKey = std::pair<deck_model::SlideId, deck_model::LayerId>;
  std::map<LayerKey, ExternalTexture> slide_externals{};
  std::map<LayerKey, ExternalTexture> source_frames{};
  // Lines for the next drawing composite from work done between composites.
  std::vector<std::string> pending{};

  // The layer's picture from outside: a source layer's media frame, any
  // other layer's slide external. Only during a composite.
  const ExternalTexture* external_for(const Layer& layer) const {
    if (!current_slide || held_video(layer)) return nullptr;
    const auto& store = std::holds_alternative<LayerKind::Source>(layer.kind.value)
                            ? source_frames
                            : slide_externals;
    const auto found = store.find({*current_slide, layer.id});
    return found == store.end() ? nullptr : &found->second;
  }
  void feed_image(deck_model::hash::SipHasher13& hasher, deck_model::AssetId asset) const;
  // The generations of everything from outside that the layers draw.
  // Held renders also see the eyes of the 3D groups they hold; the
  // composite key sees the eye itself.
  enum class Eyes : std::uint8_t { LeftOut, Included };
  void hash_inputs(deck_model::hash::SipHasher13& hasher, const std::vector<Layer>& layers,
                   deck_model::SlideId slide, Eyes eyes = Eyes::LeftOut) const;
  void hash_layer_inputs(deck_model::hash::SipHasher13& hasher, const Layer& layer,
                         deck_model::SlideId slide, Eyes eyes = Eyes::LeftOut) const;
  std::unordered_map<deck_model::SlideId, std::uint64_t> composite_keys{};
  // Extruded layers' meshes: the key, the data until uploaded, the mesh.
  struct MeshEntry {
    std::uint64_t key = 0;
    std::optional<mesh::MeshData> pending{};
    std::shared_ptr<const mesh::Mesh> mesh{};
  };
  std::map<std::pair<deck_model::SlideId, deck_model::LayerId>, MeshEntry> meshes{};
  std::optional<mesh::Renderer> mesh_renderer{};
  bool ensure_mesh_renderer();
  // The probes lit meshes reflect and the mip chains of their surface maps;
  // made with the mesh renderer.
  std::optional<environment::Environments> environments{};
  // The draws' normal and roughness maps, from the pictures their finish
  // names (those uploaded); the scene itself when no draw has one.
  const mesh::Scene& with_surface_maps(const mesh::Scene& scene, std::optional<mesh::Scene>& mapped);
  // The uploaded mesh of a layer of the current slide, if any.
  std::shared_ptr<const mesh::Mesh> layer_mesh(deck_model::LayerId layer);
  std::optional<mesh::Scene> mesh_scene(const Layer& layer);
  std::optional<std::vector<mesh::Draw>> extrusion_draws(const Layer& layer, const deck_model::Extrusion& extrusion);
  // A layer drawn flat into a card texture, as a draw of the unit card; the
  // caller keeps the texture until the draw is rendered.
  std::optional<std::pair<mesh::Draw, deck_effects::gpu::PoolTex>> scene_card(const Layer& layer, float layer_density);
  bool studio_render(std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity, BlendMode blend,
                     const std::optional<deck_model::flat::PlaneProjection>& projection);
  struct HeldLookup;
  bool render_scene(std::vector<Draw>& out, const Layer& layer, const mesh::Scene& scene,
                    const Affine2& m, float opacity, BlendMode blend,
                    const std::optional<deck_model::flat::PlaneProjection>& projection,
                    const std::vector<Listed>& effects,
                    std::vector<deck_effects::gpu::PoolTex> keep, HeldLookup* held = nullptr);
  // Everything that shapes a studio's render (not its opacity, blend or
  // plane, which only place the picture).
  std::uint64_t studio_key(const Layer& layer, const Affine2& m) const;
  // The scene's picture drawn into the parent, covering `covered` of the
  // layer's box.
  void scene_picture(std::vector<Draw>& out, const gpu::TextureView& view,
                     std::optional<deck_effects::gpu::PoolTex> owned, const Affine2& m,
                     std::array<float, 4> covered, float opacity, BlendMode blend,
                     const std::optional<deck_model::flat::PlaneProjection>& projection);
  bool extrusion_render(std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity, BlendMode blend,
                        const std::optional<deck_model::flat::PlaneProjection>& projection,
                        const std::vector<Listed>& effects);
  // The content hash of the shared slide object last composited per slide.
  std::unordered_map<deck_model::SlideId,
                     std::pair<std::shared_ptr<const deck_model::Slide>, std::uint64_t>>
      shared_hashes{};
  std::unordered_map<deck_model::SlideId, std::uint64_t> last_composited{};

  // Offscreen group renders kept across frames while their slide animates.
  struct HeldImage {
    std::uint64_t key = 0;
    std::uint64_t serial = 0;
    std::uint64_t frame = 0;
    std::optional<deck_effects::gpu::PoolTex> texture{};
    // The part of the layer's box the texture covers (studios).
    std::array<float, 4> covered{};
  };
  using HeldKey = std::tuple<deck_model::SlideId, deck_model::LayerId, Held>;
  std::map<HeldKey, HeldImage> held{};
  // What a held lookup tells its caller: draw the held texture, render and
  // keep nothing, or render and hand the result to `held_store`.
  struct HeldLookup {
    enum class Outcome : std::uint8_t { NotHeld, Hit, Store } outcome = Outcome::NotHeld;
    bool keep = false;
    std::uint64_t key = 0;
    HeldImage* entry = nullptr;
  };
  // `at_rest`: held also when the slide did not composite just before.
  HeldLookup held_lookup(Held kind, deck_model::LayerId layer,
                         const std::function<std::uint64_t()>& key_of, bool at_rest = false);
  // The view to draw and, when the render is not kept, the texture the draw
  // owns.
  std::pair<gpu::TextureView, std::optional<deck_effects::gpu::PoolTex>> held_store(
      HeldLookup& lookup, deck_effects::gpu::PoolTex work);
  // Eyes of the 3D groups of the composite, in each group's own space.
  GroupEyes group_eyes{};
  std::optional<deck_model::SlideId> current_slide{};
  // The current slide's own studio settings: they light its solids.
  std::optional<deck_model::GroupScene> slide_studio{};
  bool animating = false;
  // The content hash of `slide_studio` while the slide animates, else 0;
  // held renders are keyed by it.
  std::uint64_t scene_hash = 0;

  void sync_held() {
    pool.set_held(static_cast<std::uint32_t>(std::ranges::count_if(
        held, [](const auto& entry) { return entry.second.texture.has_value(); })));
  }
  template <class Drop>
  void drop_held(const Drop& drop, bool idle) {
    for (auto it = held.begin(); it != held.end();) {
      if (!drop(it->first, it->second)) {
        ++it;
        continue;
      }
      if (it->second.texture) {
        if (idle) {
          pool.release_idle(std::move(*it->second.texture));
        } else {
          pool.release(std::move(*it->second.texture));
        }
      }
      it = held.erase(it);
    }
    sync_held();
  }
  std::uint64_t offscreen_key(const Layer& layer, float layer_density, float padding, std::uint32_t tw,
                              std::uint32_t th) const;
  std::uint64_t transition_key(const Layer& child, std::uint32_t width, std::uint32_t height,
                               float input_density) const;
  std::optional<Draw> transition_draw(const Layer& layer, const Affine2& m, float group_density,
                                      float opacity);
  // The pipeline and layouts of the transition module.
  gpu::ShaderModule transition_vertex{};
  gpu::ShaderModule transition_fragment{};
  gpu::BindGroupLayout transition_textures{};
  gpu::PipelineLayout transition_layout{};
  std::map<gpu::TextureFormat, gpu::RenderPipeline> transition_pipelines{};
  gpu::Result<gpu::RenderPipeline> transition_pipeline(gpu::TextureFormat format);
  gpu::Result<void> create_transition_objects();

  // Compiled theme programs by kind and text; none: failed, not retried.
  struct ThemeShader {
    gpu::ShaderModule module{};
    std::map<std::pair<gpu::TextureFormat, BlendVariant>, gpu::RenderPipeline> pipelines{};
  };
  std::array<std::map<std::string, std::optional<ThemeShader>, std::less<>>, 3> theme_shaders{};
  // The theme pipeline of the program for (format, variant), built on first
  // use; none when the program or the pipeline fails (said once on stderr).
  std::optional<gpu::RenderPipeline> theme_pipeline(const std::string& program, gpu::TextureFormat format,
                                                    BlendVariant variant, theme_shader::Kind kind);
  // A theme filter over the input: a texture of the input's size, or the
  // input itself when the program does not build.
  deck_effects::gpu::PoolTex theme_filter(const deck_model::SharedText& program,
                                          const deck_effects::gpu::EffectCtx& ctx, deck_effects::gpu::PoolTex input);
  void trim_theme_shaders() {
    for (auto& shaders : theme_shaders)
      if (shaders.size() > 32) shaders.clear();
  }
  // Draws in paint order back to front; draws left without a part are
  // dropped and their work textures go back to the pool.
  std::vector<Draw> order_flat_depth(std::vector<Draw> draws);

  std::uint64_t frame = 0;
  std::uint64_t composite_serial = 0;
  CompStats stats{};
  std::vector<std::string> warnings{};

  std::uint32_t quad_px(const Affine2& m, std::array<float, 4> rect, std::array<float, 4> uv,
                        std::uint32_t mode, std::array<float, 4> color, float opacity) {
    QuadUniform u;
    u.m0 = {m.x_axis.x, m.x_axis.y, m.y_axis.x, m.y_axis.y};
    u.m1 = {m.translation.x, m.translation.y, 0, 0};
    u.rect = rect;
    u.uv = uv;
    u.color = color;
    u.params = {static_cast<float>(mode), opacity, 0, 0};
    uniforms.push_back(u);
    return static_cast<std::uint32_t>(uniforms.size() - 1);
  }

  // One draw per blend pass; every pass has a slot of its own.
  void painted_draws(std::vector<Draw>& out, std::uint32_t slot,
                     std::optional<gpu::TextureView> texture, bool repeating, BlendMode mode) {
    const auto passes = blend_passes(mode);
    for (std::size_t i = 0; i < passes.size(); ++i) {
      std::uint32_t pass_slot = slot;
      if (i > 0) {
        const QuadUniform copy = uniforms[slot];
        uniforms.push_back(copy);
        pass_slot = static_cast<std::uint32_t>(uniforms.size() - 1);
      }
      out.push_back(
          {pass_slot, texture, repeating, passes[i].variant, passes[i].index, std::nullopt, {}});
      ++stats.counters[2];
    }
  }

  void content_draws(std::vector<Draw>& out, const Layer& layer, const Affine2& m, BlendMode mode,
                     float opacity);
  void procedural_draws(std::vector<Draw>& out, const Layer& layer, const deck_model::Procedural& record,
                        const Affine2& m, BlendMode mode, float opacity);
  void prepare_layer(std::vector<Draw>& out, const Layer& layer, const Affine2& parent,
                     float opacity, bool drawing_matte, const std::optional<PlaneContext>& plane);
  // The draws of a list of layers under one transform (and the parent's
  // plane projection), in layer order.
  void prepare_projected(std::vector<Draw>& out, std::span<const Layer> layers,
                         const Affine2& to_target, float opacity,
                         const std::optional<PlaneContext>& plane = std::nullopt) {
    for (const Layer& layer : layers) {
      // A transparent layer shows nothing, but a transparent matte still
      // erases what it covers.
      if (!layer.visible || (!(layer.opacity > 0.0F) && !layer.matte)) continue;
      prepare_layer(out, layer, to_target, opacity, false, plane);
    }
  }
  void matte_draws(std::vector<Draw>& out, const Layer& layer, const Affine2& parent,
                   const std::optional<PlaneContext>& plane);
  // The frosted backdrop of a layer: one quad that mixes the target with
  // its blurred copy inside the backdrop's rounded box.
  void frosted_draw(std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity,
                    const std::optional<deck_model::flat::PlaneProjection>& projection);
  // Gives the frosted draw its textures: the target's copy as it is, and a
  // second copy blurred by the radius in its uniform's colour.x.
  gpu::Result<void> frosted_backdrop(gpu::CommandEncoder& encoder, const Target& target, Draw& draw,
                                     deck_effects::gpu::PoolTex copy);
  // A frosted floor reflection's picture: `picture` (width x height texels)
  // drawn at half size into a pooled texture, then blurred by `radius`
  // texels of the full size.
  gpu::Result<deck_effects::gpu::PoolTex> blur_reflection(const gpu::TextureView& picture, std::uint32_t width,
                                                          std::uint32_t height, float radius);
  // A group's children, or a layer's content, drawn into a work texture of
  // its own (enlarged by the effects' padding), the effects applied, then
  // drawn into the parent like a picture.
  void offscreen_render(std::vector<Draw>& out, const Layer& layer, const Affine2& m, float opacity,
                        BlendMode blend, const std::optional<deck_model::flat::PlaneProjection>& projection,
                        const std::vector<Listed>& effects);
  void flat_group(std::vector<Draw>& out, const Layer& layer,
                  const deck_model::flat::PlaneProjection& projection, const Affine2& m,
                  float opacity, const std::optional<PlaneContext>& plane);
  float density = 1.0F;  // target pixels per unit of the layers being prepared

  // Set for the composite being prepared: mattes record passes of their own.
  gpu::CommandEncoder* encoder = nullptr;
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  gpu::Result<void> ensure_uniform_buffers();
  gpu::Result<void> render_pass(gpu::CommandEncoder& encoder, const Target& target,
                                std::vector<Draw>& draws, std::optional<gpu::Color> clear);
  gpu::Result<void> render_draws(gpu::CommandEncoder& encoder, const Target& target,
                                 std::span<Draw> draws, std::optional<gpu::Color> clear);
  gpu::Result<gpu::RenderPipeline> pipeline(gpu::TextureFormat format, BlendVariant variant,
                                            QuadFamily family);
  gpu::Result<gpu::ShaderModule> fragment_module(const std::string& entry);
};

}  // namespace deck_comp::compositor
