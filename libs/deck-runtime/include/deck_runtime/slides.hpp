// Slide surfaces: everything that shows a composited slide in 3D is an
// entity with a `SlideSurface`. The main world settles each surface's
// density and gathers the frame's composite jobs into `SlideFrame`; the
// render world composites them into the surfaces' render targets before the
// camera pass and reports back through `SharedCompStats`; the next main
// frame switches each material (3D surfaces) or image node (UI surfaces) to
// its image once that image holds a complete composite, so no surface ever
// shows a half-drawn picture.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/deck.hpp"
#include "deck_sources/source.hpp"
#include "deck_text/density.hpp"
#include "deck_text/vector_raster.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::live_sources {
class LiveSources;
class MediaResolver;
}  // namespace deck_runtime::live_sources
namespace deck_runtime::media_sample {
class Sampler;
}

namespace deck_runtime::slides {

using SharedSlide = std::shared_ptr<const deck_model::Slide>;

// --- components

struct SlideSurface {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideSurface";
  deck_model::Slide slide;
  render3d::Handle<render3d::Image> image{};
  float scale = 1.0F;  // target pixels per slide point that `image` was made for
};

struct AutoDensity {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::AutoDensity";
  deck_comp::density::DensityState state{};
  float requested = 0.0F;
  float floor = 0.0F;
  std::uint32_t idle = 0;
  bool decay = false;
};

enum class SourcePlayback : std::uint8_t { Live, LiveWithCamera, Posters, StillVideos, LiveVideos };
// The media mode of one source on a slide with that playback value.
deck_sources::MediaMode mode(SourcePlayback playback, const deck_model::SourceRef& source);

struct SourcePlaybackOf {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SourcePlayback";
  SourcePlayback value = SourcePlayback::Posters;
};

struct SlideMaterial {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideMaterial";
  render3d::Handle<render3d::StandardMaterial> material{};
};

// The image a UI surface's image node shows: set when the node switches to
// the surface's composited image.
struct ShownImage {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::ShownImage";
  render3d::Handle<render3d::Image> image{};
};

struct OverlaySlide {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::OverlaySlide";
};

// A 3D plane standing in space for a UI surface (the viewing eye of slides
// with 3D groups is taken from it).
struct SlideViewPlane {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideViewPlane";
  ecs::Entity surface{};
};

struct FadingEdge {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::FadingEdge";
  bool fades = false;
};

struct DistanceFade {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::DistanceFade";
  ecs::Entity viewer{};
  deck_model::SlideFade fade{};
};

// --- shared values

struct Waiting {
  std::uint64_t pending_jobs = 0;
  std::uint64_t pending_sources = 0;
  friend bool operator==(const Waiting&, const Waiting&) = default;
};

struct RenderWork {
  std::uint64_t text_pixels = 0;
  std::uint32_t text_rasters = 0;
  std::uint32_t text_reuses = 0;
  std::uint32_t text_deferred = 0;
  std::uint64_t frames = 0;
  std::uint64_t gpu_frames = 0;
  std::uint64_t composited_total = 0;
  std::uint64_t dispatches_total = 0;
  std::uint64_t rasters_total = 0;
  std::uint64_t raster_frames = 0;
  std::uint64_t raster_pixels_total = 0;
  std::uint64_t pool_idle_bytes = 0;
  std::uint64_t held_bytes = 0;
  std::array<std::uint32_t, 11> last_stats{};
  std::uint32_t pool_created = 0;
  std::uint32_t pool_idle = 0;
  std::uint32_t held = 0;
};

struct SourceStatsEntry {
  std::string key;
  std::string label;
  std::uint64_t frames_produced = 0;
  std::uint64_t frames_imported = 0;
  std::uint64_t decode_ns = 0;
  std::uint64_t import_ns = 0;
  std::uint64_t latency_sum_ns = 0;
  std::uint64_t last_latency_ns = 0;
};

// Shared by both worlds: cloning shares the values.
struct SharedCompStats {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SharedCompStats";
  struct Guarded {
    template <class T>
    struct Lock {
      std::mutex mutex;
      T value;
    };
  };
  std::shared_ptr<std::atomic<std::uint64_t>> composited_serial =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<Guarded::Lock<RenderWork>> render_work =
      std::make_shared<Guarded::Lock<RenderWork>>();
  std::shared_ptr<Guarded::Lock<std::unordered_set<std::uint64_t>>> composited_images =
      std::make_shared<Guarded::Lock<std::unordered_set<std::uint64_t>>>();
  std::shared_ptr<Guarded::Lock<std::vector<SourceStatsEntry>>> source_stats =
      std::make_shared<Guarded::Lock<std::vector<SourceStatsEntry>>>();
  std::shared_ptr<Guarded::Lock<std::deque<std::pair<std::uint32_t, Waiting>>>> waiting =
      std::make_shared<Guarded::Lock<std::deque<std::pair<std::uint32_t, Waiting>>>>();
  // Pictures of `SlideImages` uploaded since the host last took them, by id
  // with the pixels uploaded: a host may then put the picture's entry
  // without pixels (`bytes` null, the same size) into the list, and the
  // uploaded texture stays while such an entry is there.
  using Uploaded = std::vector<std::pair<deck_model::AssetId, std::weak_ptr<const std::vector<std::uint8_t>>>>;
  std::shared_ptr<Guarded::Lock<Uploaded>> uploaded_images = std::make_shared<Guarded::Lock<Uploaded>>();

  // The newest record of that frame, none once it has been pushed out.
  std::optional<Waiting> pending_after(std::uint32_t frame) const;
  void push_waiting(std::uint32_t frame, Waiting waiting) const;
};

// --- resources of the main world

struct Job {
  SharedSlide slide;
  std::uint64_t target = 0;  // image asset id
  float density = 1.0F;
};

struct SlideEye {
  float x = 0, y = 0, distance = 0;
  friend bool operator==(const SlideEye&, const SlideEye&) = default;
};

// A map keyed by slide id, kept sorted in a vector: refilled every frame
// without allocating once its capacity has grown.
template <class V>
struct SlideMap {
  std::vector<std::pair<deck_model::SlideId, V>> entries;

  const V* find(deck_model::SlideId id) const {
    const auto it = lower(id);
    return it != entries.end() && it->first == id ? &it->second : nullptr;
  }
  bool contains(deck_model::SlideId id) const { return find(id) != nullptr; }
  const V& at(deck_model::SlideId id) const { return *find(id); }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  void clear() { entries.clear(); }
  // The entry of the id, made with `initial` when absent.
  V& upsert(deck_model::SlideId id, V initial) {
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const auto& e, deck_model::SlideId k) { return e.first < k; });
    if (it == entries.end() || it->first != id) it = entries.insert(it, {id, initial});
    return it->second;
  }
  // Refilling in any order: `append` each entry, then `settle` once, which
  // sorts them and folds the entries of one id in the order they came,
  // `fold(kept, later)`. Inserting in order instead moves the entries after
  // each one, quadratic over thousands of slides.
  void append(deck_model::SlideId id, V value) { entries.emplace_back(id, std::move(value)); }
  template <class Fold>
  void settle(Fold fold) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto out = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (out != entries.begin() && std::prev(out)->first == it->first) {
        fold(std::prev(out)->second, std::move(it->second));
      } else {
        if (out != it) *out = std::move(*it);
        ++out;
      }
    }
    entries.erase(out, entries.end());
  }
  friend bool operator==(const SlideMap&, const SlideMap&) = default;

 private:
  auto lower(deck_model::SlideId id) const {
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const auto& e, deck_model::SlideId k) { return e.first < k; });
  }
};

struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

struct SlideFrame {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideFrame";
  std::vector<Job> jobs;
  std::shared_ptr<const std::vector<deck_model::SlideId>> live =
      std::make_shared<const std::vector<deck_model::SlideId>>();
  std::shared_ptr<const std::vector<SharedSlide>> slides =
      std::make_shared<const std::vector<SharedSlide>>();
  SlideMap<SourcePlayback> playback;
  SlideMap<SlideEye> eyes;
  SlideMap<Unit> visible;  // a set of slide ids
  SlideMap<float> scales;
  std::uint64_t serial = 0;
};

struct SlideImages {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideImages";
  std::vector<deck_comp::ImageData> images;
};

// The deck's media for live sources, filled by the host: per video asset a
// file path and a revision text, and the host's resolver of document videos
// (shared, not copied).
struct SourceAssets {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SourceAssets";
  std::map<deck_model::AssetId, std::string> paths;
  std::map<deck_model::AssetId, std::string> revisions;
  std::shared_ptr<const live_sources::MediaResolver> resolver;
};

struct DensitySteps {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::DensitySteps";
  std::uint64_t value = 0;
};

struct SlideCulling {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SlideCulling";
  bool enabled = true;
};

struct SlideSystems {
  static ecs::SystemSet set() { return "SlideSystems"; }
};

// --- the render world

// The render world's compositing state, made once at render start-up.
struct CompositorState {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::CompositorState";
  std::shared_ptr<deck_comp::compositor::Compositor> compositor;
  std::shared_ptr<deck_text::VectorRasterizer> text;
  std::unordered_map<deck_model::SlideId, gpu::Texture> targets;
  // Slides whose text was completely fed, with the density's bit pattern.
  std::unordered_map<deck_model::SlideId, std::pair<SharedSlide, std::uint32_t>> fed;
  std::map<deck_model::SlideId, Job> waiting;
  std::shared_ptr<const std::vector<deck_model::SlideId>> retained =
      std::make_shared<const std::vector<deck_model::SlideId>>();
  // The pictures uploaded, by id: which pixels (not kept) at what size.
  struct UploadedImage {
    std::weak_ptr<const std::vector<std::uint8_t>> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hdr = false;
  };
  std::unordered_map<deck_model::AssetId, UploadedImage> images;
  std::shared_ptr<live_sources::LiveSources> sources;
  std::shared_ptr<media_sample::Sampler> sampler;
};

// --- companion functions

inline constexpr std::uint32_t kMaxTargetSide = 8192;
inline constexpr float kDensityBudget = 16'000'000.0F;
inline constexpr float kLowestDensity = 0.25F;

// A render-target image for a surface of the slide at that density: no
// pixels in the main world, its texture made by the render world.
render3d::Image slide_image(const deck_model::Slide& slide, float scale);
render3d::AlphaMode slide_alpha_mode(const deck_model::Slide& slide);
render3d::StandardMaterial slide_material(render3d::Handle<render3d::Image> image,
                                          const deck_model::Slide& slide);

// The density a surface of that slide needs through the camera; none when no
// sample point projects onto its target.
std::optional<float> required_density(const deck_model::Slide& slide,
                                      const render3d::GlobalTransform& surface,
                                      const render3d::Projection& projection,
                                      std::uint32_t target_width, std::uint32_t target_height,
                                      const render3d::GlobalTransform& camera);
bool density_pending(const SlideSurface& surface, const AutoDensity& density);

// The rim behind a slide with an edge, none when the slide or edge is
// degenerate.
struct Rim {
  render3d::Handle<render3d::Mesh> mesh;
  render3d::Handle<render3d::StandardMaterial> material;
  render3d::Transform transform;
  FadingEdge edge;
};
render3d::Mesh rim_mesh(const deck_model::SlideEdge& edge, float width, float height);
std::optional<Rim> slide_edge_fading(const deck_model::SlideEdge& edge, bool fades,
                                     render3d::Assets<render3d::Mesh>& meshes,
                                     render3d::Assets<render3d::StandardMaterial>& materials,
                                     float width, float height);

// Hands over an image a surface no longer uses: it leaves the image assets
// once no surface, no surface material and no image node shows it.
void retire_image(ecs::World& world, render3d::Handle<render3d::Image> image);

// --- systems (exclusive; the plugin orders them)

void update_density(ecs::World& world);
void gather_slides(ecs::World& world);
void apply_distance_fade(ecs::World& world);
void swap_composited_images(ecs::World& world);
void redraw_live_sources(ecs::World& world);
void redraw_until_composited(ecs::World& world);
void show_stats(ecs::World& world);
// Render world.
void init_compositor(ecs::World& render);
void composite_slides(ecs::World& render);
void prepare_surface_targets(ecs::World& render);

class SlidePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::slides::SlidePlugin"; }
};

}  // namespace deck_runtime::slides
