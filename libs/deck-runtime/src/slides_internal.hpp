// Pieces shared by the slide surface systems.
#pragma once

#include <unordered_map>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "render3d/camera.hpp"

namespace deck_runtime::slides {

struct CameraView {
  ecs::Entity entity{};
  bool active = true;
  const render3d::Projection* projection = nullptr;
  const render3d::GlobalTransform* transform = nullptr;
  const render3d::Frustum* frustum = nullptr;
  render3d::RenderLayers layers{};
  std::uint32_t width = 0, height = 0;
};
void cameras(ecs::World& world, std::vector<CameraView>& out);
// The six half-space test: outside when any plane has the whole box behind it.
bool outside_frustum(const render3d::Frustum& frustum, const render3d::Aabb& box,
                     const render3d::Mat4& world);

struct PendingDensity {
  float priority = 0;
  deck_model::SlideId slide{};
  float density = 0;
  deck_comp::density::DensityState state{};
};
struct DensityScratch {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::DensityScratch";
  std::vector<PendingDensity> pending;
};

// Images that a density change (or `retire_image`) replaced; each is removed
// from the image assets once no surface, no surface material and no image
// node shows it any more.
struct RetiredImages {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::RetiredImages";
  std::vector<std::uint64_t> ids;
};

struct GatherState {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::GatherState";
  struct Cached {
    SharedSlide slide;
    bool group_scene = false;
    bool without_depth = false;  // drawn without its lifted layers
  };
  std::unordered_map<ecs::Entity, Cached, ecs::EntityHash> cache;
  std::unordered_map<ecs::Entity, std::uint64_t, ecs::EntityHash> last_targets;
  std::vector<Job> jobs;
  std::vector<SharedSlide> slides;
  SlideMap<SourcePlayback> playback;
  SlideMap<SlideEye> eyes;
  SlideMap<Unit> visible;
  SlideMap<float> scales;
  std::vector<ecs::Entity> gone;
  std::vector<CameraView> cameras;
};

struct StatsWindows {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::StatsWindows";
  std::deque<std::pair<RenderWork, std::uint64_t>> work;
  std::deque<std::vector<SourceStatsEntry>> sources;
};

}  // namespace deck_runtime::slides

namespace deck_runtime::slides {
// The render world's half of the plugin.
void add_render_side(ecs::App& app, ecs::SubApp& render, const SharedCompStats& shared);
}  // namespace deck_runtime::slides
