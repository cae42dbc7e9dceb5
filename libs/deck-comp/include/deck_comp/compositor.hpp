// The slide compositor: draws one slide of the render deck into a target
// texture. Every layer becomes one or more quads of the "deck-comp quad"
// WGSL module; a frame is `begin_frame`, any number of composites recorded
// into the caller's encoder, then `finish_frame` (which uploads the frame's
// uniforms) before the caller submits. All colours inside are premultiplied
// linear RGBA. A composite whose key (slide content, density, target size,
// image generations) did not change records nothing. Groups carrying a
// "transition:" effect are drawn by the "deck-comp transition" module from
// pictures of their first two children; layers turned in 3D are drawn in
// their plane projections, back to front inside flat-3D groups.
//
// Layers the 3D roads cannot take (a 3D scene whose children need 2D
// compositing, an extruded layer without its mesh) are drawn flat.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "deck_comp/theme_shader.hpp"
#include "deck_effects/context.hpp"
#include "deck_effects/gpu/texture_pool.hpp"
#include "deck_effects/params.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/transform.hpp"
#include "deck_text/extrude_layers.hpp"
#include "deck_text/vector_raster.hpp"
#include "gpu/gpu.hpp"

namespace deck_comp {

// Decoded pixels: 8-bit sRGB RGBA with straight alpha (4 bytes a pixel), or
// with `hdr` 16-bit float RGBA (8 bytes a pixel).
struct ImageData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes{};
  deck_model::AssetId asset{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hdr = false;

  static ImageData srgb(deck_model::AssetId asset, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t> bytes);
  // 1 <= width, height <= max_side and exactly the bytes the size needs.
  bool valid(std::uint32_t max_side) const;
};

namespace compositor {

// The WGSL text of the quad module.
std::string_view quad_wgsl();

// The fragment entries of the quad module. `General` is `fs`, which serves
// every mode by branching on it; each other family serves its modes alone
// (a software rasterizer runs every branch of `fs` for every pixel) and
// gives the same pixels as `fs`.
enum class QuadFamily : std::uint8_t {
  General,
  Solid,                 // mode 0
  Gradient,              // mode 1
  PremultipliedPicture,  // mode 2, and alpha mattes
  Picture,               // modes 3 and 14 (straight alpha)
  Matte,                 // mode 9 (brightness)
  BackdropMix,           // mode 13
  Stipple,               // mode 4
  Glow,                  // mode 5
  SineGrid,              // mode 6
  Shapes,                // mode 7
  Cubes,                 // mode 8
  LightCurtain,          // mode 12
};
QuadFamily quad_family(std::uint32_t mode);
// The entry's name, with the shader-side blend (variant 6) or without.
std::string fragment_entry(QuadFamily family, bool shader_blend);
// The specialised entries, WGSL to append to `quad_wgsl()`.
std::string quad_family_wgsl();

// Which fragment entries a compositor draws its quads with. `General`
// draws everything with `fs`: the reference the families are checked
// against.
enum class FragmentEntries : std::uint8_t { Specialised, General };

// One quad's parameters; the first 304 bytes are the shader's `Quad`.
struct QuadUniform {
  using V = std::array<float, 4>;
  V m0{1, 0, 0, 1};  // a, b, c, d
  V m1{};            // tx, ty, target width, target height
  V rect{};
  V uv{0, 0, 1, 1};
  V color{};
  V params{};  // mode + blend index / 32, opacity, two mode values
  V grad{};
  std::array<V, 2> stop_pos{};
  std::array<V, 6> stop_col{};
  V extra{};
  V projection{0, 0, 1, 0};
  V triangle_a{};
  V triangle_b{};
  V depth{};  // read by the CPU only
  std::array<float, 48> unused{};
};
static_assert(sizeof(QuadUniform) == 512);

inline constexpr std::uint32_t uniforms_per_buffer = 256;
// The slot number of the record at that buffer and byte offset.
constexpr std::uint32_t uniform_index(std::uint32_t buffer, std::uint32_t offset) {
  return buffer * uniforms_per_buffer + offset / sizeof(QuadUniform);
}

// Compiles the quad shader's vertex stage, which every compositor needs when
// it is made, and keeps it for the process: a start calls this on a worker
// so that the first frame finds it ready. Safe from any thread.
void prepare_shaders();

// Whether every pixel centre of the quad falls on a texel centre of its
// picture (width x height texels) at one texel per pixel: there linear
// filtering reads one texel alone, and nearest sampling gives the same
// pixels for less work.
bool texel_exact(const QuadUniform& u, std::uint32_t width, std::uint32_t height);

// Fixed-function blend of a pipeline (see `blend_state`).
enum class BlendVariant : std::uint8_t {
  Replace = 0,
  Normal = 1,
  Add = 2,
  Screen = 3,
  MultiplyFirst = 4,
  MultiplySecond = 5,
  ShaderBlend = 6,
  BackdropFilter = 7,
  Mask = 8,
  InverseMask = 9,
};
// None means no blending (replace).
std::optional<gpu::BlendState> blend_state(BlendVariant variant);

struct BlendPass {
  BlendVariant variant = BlendVariant::Normal;
  std::uint8_t index = 0;  // shader blend index, 1 to 13 with ShaderBlend
  friend bool operator==(const BlendPass&, const BlendPass&) = default;
};
// The passes drawn for one blend mode: multiply takes two.
std::vector<BlendPass> blend_passes(deck_model::BlendMode mode);

// The catalogue parameters of an effect instance: the "ntsc" look preset's
// values, then the instance's own numbers over them; its effect time from
// "effectTime" (0 unless finite); its texts and effect data by name. None
// when the catalogue has no effect of that name.
std::optional<deck_effects::Params> resolve(const deck_model::EffectInstance& effect);

// The margin in pixels that slide-wide effects reaching `reach` pixels get
// around a picture of width x height: at most half the larger side, and
// only as much as keeps the enlarged picture within 8192 pixels (none when
// the larger side is already above 8192).
std::uint32_t edge_margin(std::uint32_t width, std::uint32_t height, double reach);

// One GPU object creation: the object, or the text of the error it met.
template <class Step>
auto captured(const gpu::Device& device, Step&& step)
    -> std::expected<typename decltype(step())::value_type, std::string> {
  (void)device;  // the GPU layer reports validation errors with the result
  auto made = step();
  if (!made) return std::unexpected(made.error().message);
  return std::move(*made);
}

struct CompStats {
  // 0 composited, 1 skipped, 2 painted draws, 3 offscreen renders, 4 effect
  // dispatches, 5 render passes, 6 shared hashes reused, 7-10 held images.
  std::array<std::uint32_t, 11> counters{};
  // Studios (3D-scene groups) rendered, and drawn from a held render.
  std::uint32_t studio_renders = 0;
  std::uint32_t studio_reuses = 0;
  bool gpu_work() const { return counters[0] || counters[2] || counters[4] || counters[5]; }
};

// Where the viewer stands in front of the slide, in slide units.
struct Eye {
  float x = 0;
  float y = 0;
  float distance = 0;
};

// The eyes of a composite's 3D groups, each in its group's own space.
using GroupEyes = std::unordered_map<deck_model::LayerId, Eye>;
// Maps the eye into every group of the list (recursively) and keeps it for
// the groups with 3D scene settings. A group whose transform has no inverse
// gets no eye, and neither does anything inside it.
void group_eyes(std::span<const deck_model::Layer> layers, Eye eye, GroupEyes& cache);

// Where a composite draws.
struct Target {
  gpu::TextureView view{};
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An uploaded picture.
struct ImageTex {
  gpu::Texture texture{};
  gpu::TextureView view{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t generation = 0;
  // Linear mip chains made from the picture for 3D lighting, each once:
  // as a panorama the probes reflect, and as a normal or roughness map.
  std::optional<gpu::TextureView> panorama_chain{}, data_chain{};
};

// A picture made outside the compositor for one layer: a text or shape
// raster, a 3D model view or a live media frame. The producer gives every
// new picture a new generation; that is what the composite key sees.
struct ExternalTexture {
  gpu::Texture texture{};
  gpu::TextureView view{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Rgba8UnormSrgb;
  std::uint64_t generation = 0;
  // x0, y0, x1, y1 in layer space; without it the picture covers the box.
  std::optional<std::array<float, 4>> rect{};
  // Premultiplied colour draws as is; straight alpha is premultiplied in
  // the shader.
  bool premultiplied = false;
};

// Straight-alpha RGBA8 pixels (rows top to bottom) in a texture of their
// own, "deck-comp external", sampled through an sRGB view. Checks the size
// against the bytes first.
gpu::Result<ExternalTexture> upload_external(const gpu::Device& device, const gpu::Queue& queue, std::uint32_t width,
                                             std::uint32_t height, std::span<const std::uint8_t> bytes,
                                             std::uint64_t generation, std::optional<std::array<float, 4>> rect);

// The media picture under a point and the texel hit.
struct MediaTexel {
  gpu::Texture texture{};
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  bool premultiplied = false;  // the frame's colour is premultiplied
  gpu::TextureView view{};     // the view the compositor samples it through
};

// Receives the text engine's rasters as slide externals (see
// `deck_text::feed_slide`); they are uploaded with the compositor's own
// device and the queue of the current frame.
class Compositor : public deck_text::RasterSink, public deck_text::extrude::MeshSink {
 public:
  // Builds the quad module, layouts, samplers and the cleared placeholder.
  // Pipelines are built by the first draw that needs them.
  static gpu::Result<Compositor> create(const gpu::Device& device, const gpu::Queue& queue,
                                        std::optional<gpu::TextureFormat> output_format);
  Compositor(Compositor&&) noexcept;
  Compositor& operator=(Compositor&&) noexcept;
  ~Compositor() override;

  void begin_frame();
  void begin_frame_with_queue(const gpu::Queue& queue);
  // True when the target was drawn, false when nothing changed since the
  // slide's last composite.
  bool composite_slide(const gpu::Device& device, gpu::CommandEncoder& encoder, const deck_model::Slide& slide,
                       const Target& target, float density);
  // A shared slide whose object was composited before reuses its content
  // hash. The eye (where the viewer stands) counts only when finite with a
  // distance above 1; it changes the key, as 3D groups will look from it.
  bool composite_shared_from_view(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                  const std::shared_ptr<const deck_model::Slide>& slide, const Target& target,
                                  std::optional<Eye> eye, float density);
  // The common body, with the slide's content hash given.
  bool composite_hashed(const gpu::Device& device, gpu::CommandEncoder& encoder, const deck_model::Slide& slide,
                        std::uint64_t content_hash, const Target& target, std::optional<Eye> eye, float density);
  // Uploads the uniforms of the frame; before the caller submits.
  void finish_frame(const gpu::Queue& queue);

  // One effect over a work texture, consuming the input (it is returned
  // or goes back to the pool): the catalogue's runner, or its read-back
  // path when the effect needs the CPU and a frame queue is kept (without
  // one the input comes back). Parameters as `resolve` gives them; none
  // leaves the texture as it is. Inside a frame, like a composite.
  deck_effects::gpu::PoolTex apply_effect(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                          const std::optional<deck_effects::Params>& params,
                                          const deck_model::EffectInstance& effect,
                                          const deck_effects::gpu::EffectCtx& ctx, deck_effects::gpu::PoolTex input);
  // The enabled effects in order over the whole texture, its border
  // repeated into a margin first so that effects reaching outward find the
  // picture's edge rather than transparent black.
  deck_effects::gpu::PoolTex apply_edge_extended(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                                 std::span<const deck_model::EffectInstance> effects,
                                                 deck_effects::gpu::PoolTex texture, float density);
  // The image inputs of the effects, as composite and held-render keys see them.
  void hash_effect_inputs(std::span<const deck_model::EffectInstance> effects,
                          deck_model::hash::SipHasher13& hasher) const;
  // Whole-frame effects: the source with the effects applied drawn over
  // the target cleared to opaque black. False, with the target untouched,
  // when no effect is enabled or the target has a side of 0.
  bool apply_final(const gpu::Device& device, gpu::CommandEncoder& encoder,
                   std::span<const deck_model::EffectInstance> effects, const gpu::TextureView& source,
                   const Target& target, float density);
  // Forgets the slide's composite key and held renders, so its next
  // composite draws.
  void invalidate(deck_model::SlideId slide);
  // Drops everything kept for the slides the predicate rejects; held
  // textures go back to the pool.
  void retain_slides(const std::function<bool(deck_model::SlideId)>& keep);
  void release_held(deck_model::SlideId slide);

  // Checks the size against the bytes, then uploads under the asset id
  // with the next generation, replacing an earlier picture.
  gpu::Result<void> upload_pixels(const gpu::Device& device, const gpu::Queue& queue, deck_model::AssetId asset,
                                  std::uint32_t width, std::uint32_t height, bool hdr,
                                  std::span<const std::uint8_t> bytes);
  gpu::Result<void> upload(const gpu::Device& device, const gpu::Queue& queue, const ImageData& image);
  // Decodes a PNG, JPEG or WebP file (see `decode_picture`) and uploads
  // it. A file that cannot be decoded also drops an earlier picture of the
  // asset, so that its layers draw the missing-image magenta.
  gpu::Result<void> upload_encoded(const gpu::Device& device, const gpu::Queue& queue, deck_model::AssetId asset,
                                   std::span<const std::uint8_t> bytes);
  std::optional<ImageTex> image_frame(deck_model::AssetId asset) const;
  void remove_image(deck_model::AssetId asset);

  // Slide externals (text rasters, model views), kept until replaced or
  // until their slide is dropped.
  void set_slide_external(deck_model::SlideId slide, deck_model::LayerId layer, ExternalTexture texture);
  std::optional<std::uint64_t> slide_external_generation(deck_model::SlideId slide,
                                                         deck_model::LayerId layer) const override;
  // A raster that cannot be uploaded leaves the layer without a picture;
  // the slide's next composite draws and says why in `warnings()`.
  void set_slide_external(deck_model::SlideId slide, deck_model::LayerId layer, const deck_text::Raster& raster,
                          std::uint64_t generation, deck_text::RasterRect rect) override;

  // Extruded layers' meshes, kept by (slide, layer) with the key they were
  // built for; built on the CPU here and uploaded at the next composite
  // that draws them. A new mesh makes its slide composite again.
  void prepare_mesh(deck_model::SlideId slide, deck_model::LayerId layer, std::uint64_t key,
                    const std::function<deck_text::extrude::MeshData()>& build) override;
  void retain_meshes(deck_model::SlideId slide, const std::function<bool(deck_model::LayerId)>& keep) override;
  deck_text::extrude::MeshSink* mesh_sink() override { return this; }

  // Source frames (live media), drawn by source layers.
  void set_source_frame(deck_model::SlideId slide, deck_model::LayerId layer, ExternalTexture texture);
  void remove_source_frame(deck_model::SlideId slide, deck_model::LayerId layer);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> source_frame_size(deck_model::SlideId slide,
                                                                          deck_model::LayerId layer) const;
  std::optional<std::uint64_t> source_frame_generation(deck_model::SlideId slide, deck_model::LayerId layer) const;
  void retain_source_frames(const std::function<bool(deck_model::SlideId, deck_model::LayerId)>& keep);

  // The picture of the layer (searched through the slide's groups) under a
  // point in slide coordinates: an image layer's upload, a video, stream or
  // capture layer's frame, else its poster. None outside the picture and
  // for layers without one.
  std::optional<MediaTexel> media_texel(const deck_model::Slide& slide, deck_model::LayerId layer,
                                        deck_model::Vec2 point) const;

  // Builds the pipeline of (format, variant, family) unless it is cached;
  // pipelines are never dropped.
  gpu::Result<gpu::RenderPipeline> pipeline(const gpu::Device& device, gpu::TextureFormat format,
                                            BlendVariant variant, QuadFamily family = QuadFamily::General);
  void set_fragment_entries(FragmentEntries entries);
  // Builds the "deck-comp transition" pipeline for the format unless it is
  // cached.
  gpu::Result<gpu::RenderPipeline> transition_pipeline(const gpu::Device& device, gpu::TextureFormat format);
  // Records one transition quad (the record's effect index, progress and
  // settings as a transition draw fills them) over the target, blending the
  // outgoing picture into the incoming one; inside a frame, like a
  // composite.
  gpu::Result<void> draw_transition(gpu::CommandEncoder& encoder, const Target& target,
                                    const gpu::TextureView& outgoing, const gpu::TextureView& incoming,
                                    const QuadUniform& record);
  // Whether the theme program's pipeline of that kind for (format, blend)
  // is ready: linked, compiled and built now or before. A program that
  // fails prints one line to standard error and is not tried again until
  // the theme cache of its kind is emptied (at a frame start, above 32
  // programs).
  bool prepare_theme_pipeline(const gpu::Device& device, const std::string& program, gpu::TextureFormat format,
                              BlendVariant variant, std::uint8_t index, theme_shader::Kind kind);
  // The eye of a 3D group in the last drawing composite, in its own space.
  std::optional<Eye> group_eye(deck_model::LayerId group) const;

  const CompStats& stats() const;
  // The lines of the last drawing composite.
  const std::vector<std::string>& warnings() const;
  deck_effects::gpu::TexturePool& pool();

  struct State;

 private:
  explicit Compositor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace compositor
}  // namespace deck_comp
