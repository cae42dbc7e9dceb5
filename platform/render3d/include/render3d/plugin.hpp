// The 3D renderer as a plugin: transform propagation, visibility and
// frusta in the main world's PostUpdate; extraction, uploads and the
// forward main pass in the render world's Core3d schedule.
#pragma once

#include <functional>
#include <vector>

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
  // Render world, Core3d, after the post-processing set: post-processed
  // views are drawn into their targets.
  static ecs::SystemSet view_output() { return "render3d::Render3dSystems::ViewOutput"; }
};

// Render world, Core3d schedule: views of cameras with `post_processing`
// (or an effect component such as `Fxaa`), rebuilt by the main pass each
// frame. Effects are
// systems in `ecs::Core3dSet::post_process()`: each reads `source`, draws
// into `destination` (same size and format, render attachment, sampled,
// copy source and destination) and then calls `swap`, so the next effect
// reads its output. After the set, `source` is drawn into the camera's
// target.
struct PostProcessViews {
  static constexpr const char* ecs_type_name = "render3d::PostProcessViews";
  struct View {
    ecs::Entity camera;  // the main-world camera
    gpu::Texture source, destination;
    // The camera's prepass outputs, when it has `DepthPrepass` or
    // `NormalPrepass` (empty otherwise).
    gpu::Texture depth, normal;
    void swap() { std::swap(source, destination); }
  };
  std::vector<View> views;
};

// Main-world resource: what else sends a camera's view through the
// post-processing slot, beside `Camera3d::post_processing` and `Fxaa`.
// Libraries whose effects run in the slot add a test of their own camera
// component, so the slot follows the component without a flag to keep in
// step.
struct PostProcessRequests {
  static constexpr const char* ecs_type_name = "render3d::PostProcessRequests";
  std::vector<std::function<bool(const ecs::World&, ecs::Entity)>> wants;
  bool any(const ecs::World& world, ecs::Entity camera) const {
    for (const auto& want : wants)
      if (want(world, camera)) return true;
    return false;
  }
};

// Render world, Core3d schedule: this frame's prepass outputs of every
// camera with `DepthPrepass`, `NormalPrepass` or `DepthOfField`, written by
// the main pass (single-sampled, the target's size; sampled, copy source).
struct PrepassViews {
  static constexpr const char* ecs_type_name = "render3d::PrepassViews";
  struct View {
    ecs::Entity camera;
    gpu::Texture depth;   // Depth32Float, when asked for (or for depth of field)
    gpu::Texture normal;  // Rgba16Float, when asked for
  };
  std::vector<View> views;
  const View* find(ecs::Entity camera) const {
    for (const View& v : views)
      if (v.camera == camera) return &v;
    return nullptr;
  }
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
  // Shadow map layers drawn (cascades, cube faces and spot cones).
  std::uint64_t shadow_layers = 0;
  // GPU copies held of meshes and images (freed once their asset is removed).
  std::uint64_t gpu_meshes = 0;
  std::uint64_t gpu_images = 0;
  // Frames so far not drawn again because they were the same as the last
  // one drawn and nothing they sample or draw had been written since; the
  // counts of views, draws and shadow layers are then those of that frame.
  std::uint64_t frames_kept = 0;
};

class Render3dPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "render3d::Render3dPlugin"; }
};

}  // namespace render3d
