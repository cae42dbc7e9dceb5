// Depth planes: a layer whose `world_depth` is a finite non-zero number is
// drawn on a transparent plane of its own that far in front of (or behind)
// its slide's surface, so the camera sees parallax between them. A plane is
// one more slide surface whose slide holds that one layer; it stands at
// z = depth / 1000 in its parent's space (1 world unit = 1000 slide pixels).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"

namespace deck_runtime::depth_planes {

// On an entity that shows planes: whose slide surface is split.
struct DepthPlanes {
  static constexpr const char* ecs_type_name = "deck_runtime::depth_planes::DepthPlanes";
  ecs::Entity source{};
  static DepthPlanes own(ecs::Entity e) { return {e}; }
  friend bool operator==(const DepthPlanes&, const DepthPlanes&) = default;
};

// On each plane entity: the lifted layer it shows.
struct DepthPlane {
  static constexpr const char* ecs_type_name = "deck_runtime::depth_planes::DepthPlane";
  deck_model::LayerId layer{};
  friend bool operator==(const DepthPlane&, const DepthPlane&) = default;
};

// On the child of a plane that casts its layer's shadow: the engine's
// shadow pass draws whole meshes, so the transparent plane itself casts
// nothing; this quad of the layer's box does, and no camera draws it.
struct DepthPlaneCaster {
  static constexpr const char* ecs_type_name = "deck_runtime::depth_planes::DepthPlaneCaster";
};

// On a slide surface whose slide is drawn without its lifted layers (the
// slide gathering draws `without_planes` of it instead).
struct WithoutDepthLayers {
  static constexpr const char* ecs_type_name = "deck_runtime::depth_planes::WithoutDepthLayers";
};

// Finite and not zero (either sign); infinities and NaN stay on the slide.
bool off_the_plane(const deck_model::Layer& layer);

struct Split {
  deck_model::Slide slide;               // without the lifted layers
  std::vector<deck_model::Layer> lifted;  // in order, depths weighted by their scope
};
// None when no layer in scope is off the plane. During a dissolve or a
// transition the lifted depths follow the visibility of their side.
std::optional<Split> split(const deck_model::Slide& slide);
std::optional<deck_model::Slide> without_planes(const deck_model::Slide& slide);

// The slide of the plane showing `layer` lifted off `source`.
deck_model::Slide plane_slide(const deck_model::Slide& source, const deck_model::Layer& layer);

// The quad of a layer's box on its slide's plane (world units, z 0).
render3d::Mesh caster_mesh(const deck_model::Layer& layer, float slide_width, float slide_height);

// The depths (slide pixels) the lifted layers stand at: equal depths (bit
// for bit) are spread 0.2 apart in layer order so they do not fight.
std::vector<float> stacked_depths(const std::vector<deck_model::Layer>& lifted);

// Systems (exclusive), post-update before the slide systems, chained.
void remove_depth_planes(ecs::World& world);
void sync_depth_planes(ecs::World& world);

class DepthPlanesPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::depth_planes::DepthPlanesPlugin"; }
};

}  // namespace deck_runtime::depth_planes
