// 3D cameras. A camera is a `window::Camera` (target, order, active flag,
// clear colour) with a `Camera3d` and a `Projection`; its `GlobalTransform`
// places it. Each frame the plugin writes its `Frustum` from the target's
// aspect. `world_to_viewport` maps a world point to target pixels.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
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

// Camera component: bloom over the view's HDR picture before tone mapping
// (the camera then draws an HDR picture). The picture is filtered down a
// chain of half-size mips whose largest side is at most `max_mip_dimension`
// and back up; each step up is blended in by a weight that falls from
// `intensity` plus the low-frequency boost at the smallest mip towards the
// largest, cut beyond `high_pass_frequency` (a fraction of the chain).
enum class BloomCompositeMode : std::uint8_t { EnergyConserving, Additive };
struct Bloom {
  static constexpr const char* ecs_type_name = "render3d::Bloom";
  float intensity = 0.15f;
  float low_frequency_boost = 0.7f;
  float low_frequency_boost_curvature = 0.95f;
  float high_pass_frequency = 1.0f;
  // Only light brighter than `threshold` blooms, with a soft knee of
  // `threshold_softness` (0 to 1) below it.
  float threshold = 0.0f;
  float threshold_softness = 0.0f;
  BloomCompositeMode composite_mode = BloomCompositeMode::EnergyConserving;
  std::uint32_t max_mip_dimension = 512;
  std::array<float, 2> scale{1.0f, 1.0f};
};

// Camera component: depth of field over the view's HDR picture (the camera
// then draws an HDR picture and a depth prepass). The circle of confusion
// follows a thin lens of `sensor_height` (metres) behind an aperture of
// `aperture_f_stops` focused at `focal_distance`, up to
// `max_circle_of_confusion_diameter` pixels; depths beyond `max_depth`
// count as `max_depth`. Gaussian blurs separably; bokeh gathers a disc.
enum class DepthOfFieldMode : std::uint8_t { Gaussian, Bokeh };
struct DepthOfField {
  static constexpr const char* ecs_type_name = "render3d::DepthOfField";
  DepthOfFieldMode mode = DepthOfFieldMode::Bokeh;
  float focal_distance = 10.0f;
  float sensor_height = 0.01866f;
  float aperture_f_stops = 1.0f;
  float max_circle_of_confusion_diameter = 64.0f;
  float max_depth = std::numeric_limits<float>::infinity();
};

// Camera components: a prepass before the main pass writes the view's depth
// (`DepthPrepass`, Depth32Float) and world normals (`NormalPrepass`,
// Rgba16Float holding n * 0.5 + 0.5) of its opaque and masked objects, for
// later screen-space effects (`PrepassViews`).
struct DepthPrepass {
  static constexpr const char* ecs_type_name = "render3d::DepthPrepass";
};
struct NormalPrepass {
  static constexpr const char* ecs_type_name = "render3d::NormalPrepass";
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
