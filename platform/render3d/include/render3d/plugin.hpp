// The 3D renderer as a plugin: transform propagation, visibility and
// frusta in the main world's PostUpdate; extraction, uploads and the
// forward main pass in the render world's Core3d schedule.
#pragma once

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "render3d/camera.hpp"
#include "render3d/custom.hpp"
#include "render3d/light.hpp"
#include "render3d/scene.hpp"

namespace render3d {

struct Render3dSystems {
  // PostUpdate, chained: transforms, then visibility inheritance, then
  // camera frusta, then view visibility (culling).
  static ecs::SystemSet transforms() { return "render3d::Render3dSystems::Transforms"; }
  static ecs::SystemSet visibility() { return "render3d::Render3dSystems::Visibility"; }
};

// The systems, usable on their own (tests, headless apps).
void propagate_transforms(ecs::World& world);
void propagate_visibility(ecs::World& world);
void update_frusta(ecs::World& world);
void check_visibility(ecs::World& world);

// Render world resource: how the last frame went, for tests and diagnostics.
struct RenderStats {
  static constexpr const char* ecs_type_name = "render3d::RenderStats";
  std::uint64_t views = 0;
  std::uint64_t draws = 0;
};

class Render3dPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "render3d::Render3dPlugin"; }
};

}  // namespace render3d
