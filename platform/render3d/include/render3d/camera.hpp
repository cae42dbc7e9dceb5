// 3D cameras. A camera is a `window::Camera` (target, order, active flag,
// clear colour) with a `Camera3d` and a `Projection`; its `GlobalTransform`
// places it. Each frame the plugin writes its `Frustum` from the target's
// aspect. `world_to_viewport` maps a world point to target pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "render3d/math.hpp"
#include "render3d/scene.hpp"

namespace render3d {

struct PerspectiveProjection {
  float fov = 3.14159265f / 4;  // vertical, radians
  float aspect_ratio = 1.0f;    // width / height, kept up to date from the target
  float near = 0.1f;
  float far = 1000.0f;
};

// The visible height in world units is `viewport_height`; the width
// follows the aspect.
struct OrthographicProjection {
  float viewport_height = 2.0f;
  float aspect_ratio = 1.0f;
  float near = 0.0f;
  float far = 1000.0f;
};

struct Projection {
  static constexpr const char* ecs_type_name = "render3d::Projection";
  std::variant<PerspectiveProjection, OrthographicProjection> value = PerspectiveProjection{};
  Mat4 matrix() const;
  float far() const;
  void set_aspect_ratio(float aspect);
};

enum class Tonemapping : std::uint8_t {
  None,
  Reinhard,
  ReinhardLuminance,
  AcesFitted,
  AgX,
  SomewhatBoringDisplayTransform,
  TonyMcMapface,
  BlenderFilmic,
};

// Marks a window::Camera as drawing the 3D scene.
struct Camera3d {
  static constexpr const char* ecs_type_name = "render3d::Camera3d";
  // Draws into a half-float colour target, tone mapped on the way out.
  bool hdr = false;
  // The view's (tone-mapped) picture goes through the post-processing slot
  // (`PostProcessViews`) before reaching the target.
  bool post_processing = false;
  // 1 or 4: multisampled colour and depth, resolved into the target.
  std::uint32_t msaa_samples = 1;
  Tonemapping tonemapping = Tonemapping::None;
};

// Camera component: FXAA over the view's mapped picture, as an effect in
// the post-processing slot (which the camera then uses).
struct Fxaa {
  static constexpr const char* ecs_type_name = "render3d::Fxaa";
};

// Six inward-facing planes (normal . p + d >= 0 inside): left, right,
// bottom, top, near, far.
struct Frustum {
  static constexpr const char* ecs_type_name = "render3d::Frustum";
  std::array<Vec4, 6> planes{};
  static Frustum from_view_projection(const Mat4& view_projection);
  bool intersects_obb(const Aabb& local, const Mat4& world) const;
};

// The view matrix of a camera placed by `camera`.
Mat4 view_matrix(const GlobalTransform& camera);

// Target pixels (origin top left) of a world point, none when it is behind
// the camera or outside the depth range.
std::optional<std::array<float, 2>> world_to_viewport(const GlobalTransform& camera, const Projection& projection,
                                                      std::uint32_t width, std::uint32_t height, Vec3 world);

}  // namespace render3d
