// Model views: a slide's source layer that shows a glTF model is rendered
// offscreen by a small rig of its own (camera, two lights, the model) on a
// private render layer, and the rendered image becomes the layer's source
// frame in the compositor. The main world turns the frame's slides into
// requests (`Want`), keeps one `View` per request, reads each model file on
// the I/O pool and loads it as an in-memory binary glTF; the scene systems
// spawn, fit, pose and animate the models and read a finished render back
// as a CPU still for export (`STILLS`). The compositor itself never draws
// 3D models.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_runtime/asset_task.hpp"
#include "ecs/ecs.hpp"
#include "gpu/gpu.hpp"
#include "render3d/assets.hpp"
#include "render3d/gltf.hpp"
#include "render3d/math.hpp"
#include "render3d/scene.hpp"

namespace deck_comp::compositor {
class Compositor;
}
namespace deck_runtime::live_sources {
class MediaRequest;
}

namespace deck_runtime::model_views {

using deck_model::AssetId;
using deck_model::LayerId;
using deck_model::SlideId;
using ViewKey = std::pair<SlideId, LayerId>;

// Render layers of rigs start here; 0 is the main scene's.
inline constexpr unsigned kFirstLayer = 40;
// The engine's render layers are bits of a 64-bit mask, so layer numbers
// past 63 would wrap onto the main scene's layer 0. Rigs stand 100 units
// apart and see no farther than 50, so views may share a bit: the bit of
// layer n is 40 + (n - 40) mod 24.
render3d::RenderLayers rig_layers(unsigned layer);

// Memory for stills that no slide of the current list asks for.
inline constexpr std::uint64_t kStillBudget = 67'108'864;
// Bit of a source-frame generation that marks model views.
inline constexpr std::uint64_t kGenerationTag = 0x2000000000000000ULL;

// --- requests and views

// The still size of a layer of that size in slide pixels: twice each side,
// at least 16, the longer side at most 2048 (proportionally), at least 1.
std::pair<std::uint32_t, std::uint32_t> still_size(float width, float height);

struct Want {
  deck_model::ModelView view;
  AssetId asset;
  std::uint32_t width = 0, height = 0;  // still size in pixels
  std::array<float, 2> size{};          // the layer, in slide pixels
  std::uint64_t still_key() const;
  friend bool operator==(const Want&, const Want&) = default;
};

struct Fit {
  render3d::Vec3 center{};
  float radius = 1.0F;
  friend bool operator==(const Fit&, const Fit&) = default;
};

struct View {
  Want want;
  std::optional<std::string> playing;
  std::optional<std::string> error;
  render3d::Handle<render3d::Image> image{};
  ecs::Entity rig{}, camera{}, holder{};
  unsigned layer = 0;
  std::optional<ecs::Entity> scene;
  std::optional<ecs::Entity> player;
  std::array<std::uint32_t, 2> drawn_size{};
  std::uint64_t generation = 0;  // 0: never rendered
  std::optional<Fit> fit;
  std::uint32_t fit_waits = 0;
  double spin_start = 0.0;
  std::int32_t level = 2;  // -4 ... 2
  bool ready = false;
  bool rendered = false;
  bool active = false;
  bool captured = false;
  std::uint8_t frames_left = 3;
};

// Where a file's bytes came from; equal when all three texts are.
struct Origin {
  std::optional<std::string> path;
  std::optional<std::string> revision;
  std::optional<std::string> request_revision;
  friend bool operator==(const Origin&, const Origin&) = default;
};

using ReadResult = std::expected<std::vector<std::uint8_t>, std::string>;

struct FileState {
  struct Reading {
    std::shared_ptr<assets::AssetTask<ReadResult>> task;
  };
  struct Loading {
    render3d::Handle<render3d::Gltf> handle{};
  };
  struct Loaded {
    render3d::Handle<render3d::Gltf> handle{};
  };
  struct Failed {
    std::string text;
  };
  std::variant<Reading, Loading, Loaded, Failed> value;

  bool in_progress() const {
    return std::holds_alternative<Reading>(value) || std::holds_alternative<Loading>(value);
  }
  const std::string* failed() const {
    const auto* f = std::get_if<Failed>(&value);
    return f ? &f->text : nullptr;
  }
  // The loaded file's handle, none before.
  std::optional<render3d::Handle<render3d::Gltf>> loaded() const {
    const auto* l = std::get_if<Loaded>(&value);
    return l ? std::optional(l->handle) : std::nullopt;
  }
};

struct File {
  FileState state;
  Origin origin;
};

struct ModelViews {
  static constexpr const char* ecs_type_name = "deck_runtime::model_views::ModelViews";
  std::vector<unsigned> free_layers;  // reused last-in first-out
  std::map<AssetId, File> files;
  std::map<ViewKey, View> views;
  std::map<ViewKey, Want> wants;
  unsigned next_layer = 0;
  std::uint64_t frame_counter = 0;
  std::shared_ptr<const std::vector<std::shared_ptr<const deck_model::Slide>>> seen_slides;
  assets::AssetWake wake;
};

// One model layer found on a slide.
struct ModelLayer {
  LayerId layer;
  AssetId asset;
  deck_model::ModelView view;
  std::array<float, 2> size{};
};

// Appends every visible model layer of `layers`, depth first; a hidden
// layer hides its whole subtree.
void model_layers(const std::vector<deck_model::Layer>& layers, std::vector<ModelLayer>& out);
// The slides a running presentation shows (current slide, then every
// effect's surface and other slide); none without a running presentation.
std::optional<std::vector<SlideId>> presented_slides(const ecs::World& world);

// A file's bytes: the origin's path, else the media request's location.
struct ReadRequest {
  std::optional<std::string> path;
  std::shared_ptr<const live_sources::MediaRequest> media;
};
ecs::Async<ReadResult> read_file(ReadRequest request);

// Whether bytes start like a binary glTF: "glTF" and more than 11 bytes.
bool is_binary_gltf(std::span<const std::uint8_t> bytes);

// The recorded clip names of a loaded model: each animation's name, or
// "#n" (1-based) for one without; none before the model has loaded.
std::optional<std::vector<std::string>> clip_names(AssetId asset);

// --- scenes

// Clip lookup: "#n" is animation n counted from 1 (digits with an optional
// "+"), anything else a name.
std::optional<std::size_t> find_clip(const render3d::Gltf& gltf, std::string_view text);
// Read-back bytes to tight straight-alpha sRGB rows; none when too short.
std::optional<std::vector<std::uint8_t>> straight_rows(std::span<const std::uint8_t> bytes,
                                                       std::uint32_t width, std::uint32_t height);
// The camera's transform in its rig for a render of that size.
render3d::Transform camera_transform(std::uint32_t width, std::uint32_t height);

// --- stills and published frames

struct Still {
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // straight sRGB RGBA rows
  std::uint32_t width = 0, height = 0;
};

struct Stills {
  std::map<std::uint64_t, std::pair<Still, std::uint64_t>> entries;  // key -> (still, stamp)
  std::map<ViewKey, std::uint64_t> bound;
  std::set<std::uint64_t> wanted;
  std::uint64_t counter = 0;

  void insert(ViewKey layer, std::uint64_t key, Still still, std::uint64_t budget);
  void trim(std::uint64_t budget);
};

// The process's still cache. A poisoned lock does not exist in C++; a
// holder that throws is a bug that ends the program.
struct StillCache {
  std::mutex mutex;
  Stills stills;
};
StillCache& STILLS();

std::uint64_t key(AssetId asset, const deck_model::ModelView& view, std::uint32_t width,
                  std::uint32_t height);
std::uint64_t still_key(AssetId asset, const deck_model::ModelView& view, float width,
                        float height);
std::map<std::uint64_t, Still> stills();

struct ModelFrame {
  std::uint64_t image = 0;  // asset id of the render target
  LayerId layer;
  std::uint64_t generation = 0;
  // The render target's texture (render targets own theirs from the start);
  // null while it has none, as in a world without a GPU.
  gpu::Texture texture{};
  friend bool operator==(const ModelFrame& a, const ModelFrame& b) {
    return a.image == b.image && a.layer == b.layer && a.generation == b.generation &&
           a.texture.impl == b.texture.impl;
  }
};

struct ModelFrames {
  static constexpr const char* ecs_type_name = "deck_runtime::model_views::ModelFrames";
  std::shared_ptr<const std::map<SlideId, std::vector<ModelFrame>>> frames =
      std::make_shared<const std::map<SlideId, std::vector<ModelFrame>>>();
};

// Binds the slide's model frames as its layers' source frames, skipping
// any already bound at that generation and any without a texture yet.
void bind(deck_comp::compositor::Compositor& compositor, SlideId slide, const ModelFrames& frames);

// One line per view, sorted.
std::vector<std::string> describe(const ModelViews& views);

// --- systems (exclusive)

void sync_views(ecs::World& world);
void load_files(ecs::World& world);
void spawn_models(ecs::World& world);
void scene_ready(ecs::World& world, ecs::Entity instance);
void fit_models(ecs::World& world);
void start_clips(ecs::World& world);
void pose_rigs(ecs::World& world);
void publish_frames(ecs::World& world);

class ModelViewsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  void finish(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::model_views::ModelViewsPlugin"; }
};

}  // namespace deck_runtime::model_views
