// Where things are and who sees them: local `Transform`s composed down the
// entity hierarchy into `GlobalTransform`s, `Visibility` inherited from
// parents, `RenderLayers` matched between cameras and objects, and bounds
// (`Aabb`) that frustum culling tests unless the entity carries
// `NoFrustumCulling`.
#pragma once

#include <cstdint>

#include "render3d/math.hpp"

namespace render3d {

struct Transform {
  static constexpr const char* ecs_type_name = "render3d::Transform";
  Vec3 translation{};
  Quat rotation{};
  Vec3 scale{1, 1, 1};

  static Transform from_xyz(float x, float y, float z) { return {{x, y, z}, {}, {1, 1, 1}}; }
  Mat4 matrix() const { return Mat4::from_scale_rotation_translation(scale, rotation, translation); }
  // Turns -z (the forward axis) towards `target`, keeping `up` up.
  Transform looking_at(Vec3 target, Vec3 up = {0, 1, 0}) const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// The world-space matrix, written by transform propagation (PostUpdate).
struct GlobalTransform {
  static constexpr const char* ecs_type_name = "render3d::GlobalTransform";
  Mat4 matrix{};
  Vec3 translation() const { return matrix.translation(); }
  friend bool operator==(const GlobalTransform&, const GlobalTransform&) = default;
};

enum class Visibility : std::uint8_t { Inherited, Hidden, Visible };

// Whether the entity and all its ancestors are visible.
struct InheritedVisibility {
  static constexpr const char* ecs_type_name = "render3d::InheritedVisibility";
  bool visible = true;
  friend bool operator==(const InheritedVisibility&, const InheritedVisibility&) = default;
};

// Whether any active camera sees the entity this frame (inherited
// visibility, a shared render layer and, unless culling is off, bounds
// within the camera's frustum).
struct ViewVisibility {
  static constexpr const char* ecs_type_name = "render3d::ViewVisibility";
  bool visible = false;
  friend bool operator==(const ViewVisibility&, const ViewVisibility&) = default;
};

// Layers 0 to 63; entities and cameras without the component are on layer 0.
struct RenderLayers {
  static constexpr const char* ecs_type_name = "render3d::RenderLayers";
  std::uint64_t mask = 1;
  static constexpr RenderLayers layer(unsigned n) { return {std::uint64_t{1} << (n & 63)}; }
  static constexpr RenderLayers none() { return {0}; }
  constexpr RenderLayers with(unsigned n) const { return {mask | (std::uint64_t{1} << (n & 63))}; }
  constexpr bool intersects(RenderLayers o) const { return (mask & o.mask) != 0; }
  friend bool operator==(RenderLayers, RenderLayers) = default;
};

// Bounds in the entity's local space; meshes get theirs from their
// positions when they have none.
struct Aabb {
  static constexpr const char* ecs_type_name = "render3d::Aabb";
  Vec3 center{};
  Vec3 half_extents{};
  static Aabb from_min_max(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  friend bool operator==(const Aabb&, const Aabb&) = default;
};

// The entity is drawn whether or not its bounds meet a camera's frustum.
struct NoFrustumCulling {
  static constexpr const char* ecs_type_name = "render3d::NoFrustumCulling";
};

}  // namespace render3d
