// Plane shadows: slide faces are unlit, so a shadow catcher just in front of
// a face darkens it where something blocks a directional light, by at most
// the slide's shadow strength. The catcher samples the lights' shadow
// cascades itself: the engine's own biases (0.02 world units is 20 slide
// pixels) would let nothing a few pixels above the face cast a shadow.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "deck_model/deck.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/custom.hpp"
#include "render3d/scene.hpp"

namespace deck_runtime::plane_shadows {

// Where the catcher's shader module is registered and named in errors.
inline constexpr std::string_view kShaderPath = "embedded://deck_runtime/plane_shadow.wesl";
inline constexpr std::string_view kShaderModule = "deck_runtime::plane_shadow";
// The fragment shader's text.
std::string_view shader_source();

// The catcher's material: params = strength, depth bias (world units towards
// the light), normal bias (shadow-map texels), unused.
struct PlaneShadowMaterial {
  std::array<float, 4> params{0, 0.0022F, 1.4F, 0};
  // The engine material: blended, both faces, no shadow casting, no prepass.
  render3d::CustomMaterial material() const;
  friend bool operator==(const PlaneShadowMaterial&, const PlaneShadowMaterial&) = default;
};

// Names a catcher entity.
struct ShadowCatcher {
  static constexpr const char* ecs_type_name = "deck_runtime::plane_shadows::ShadowCatcher";
  std::string name = "Shadow catcher";
};

// The catcher strength of a slide: none for a faded or screen slide or a
// strength (clamped to [0, 1]) of 0.
std::optional<float> strength(const deck_model::Slide& slide);

// The components of a catcher entity, to be spawned as a child of the face.
struct Catcher {
  render3d::Transform transform;
  render3d::Mesh3d mesh;
  render3d::CustomMaterial3d material;
  render3d::RenderLayers layers;
  ShadowCatcher name;
  PlaneShadowMaterial params;  // what `material` was made from
};
// None for a strength not above 0 or a degenerate plane size.
std::optional<Catcher> catcher(std::optional<render3d::RenderLayers> layers,
                               render3d::Assets<render3d::Mesh>& meshes,
                               render3d::Assets<render3d::CustomMaterial>& materials, float width,
                               float height, float strength);
// Spawns it under `face`.
ecs::Entity spawn_catcher(ecs::World& world, ecs::Entity face, Catcher catcher);

// Registers the shader module for the catchers' materials.
class PlaneShadowsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "deck_runtime::plane_shadows::PlaneShadowsPlugin"; }
};

}  // namespace deck_runtime::plane_shadows
