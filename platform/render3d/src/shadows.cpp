// Light views of the shadow map layers: directional cascades per camera
// view, the six cube faces of a point light and a spot light's cone.
#include <algorithm>
#include <cmath>

#include "render_internal.hpp"

namespace render3d {

// Far bounds grow by a constant factor from the first cascade to the last. With first 10, maximum
// 80 and four cascades the ratio is 8^(1/3) = 2, giving 10, 20, 40, 80. A count outside 1 to 4 is
// clamped.
CascadeShadowConfig CascadeShadowConfig::build(std::uint32_t num_cascades, float minimum_distance,
                                               float maximum_distance,
                                               float first_cascade_far_bound,
                                               float overlap_proportion) {
  CascadeShadowConfig c;
  c.minimum_distance = minimum_distance;
  c.overlap_proportion = overlap_proportion;
  num_cascades = std::clamp<std::uint32_t>(num_cascades, 1, 4);
  // Returning here also keeps the exponent below from dividing by zero.
  if (num_cascades == 1) {
    c.bounds = {maximum_distance};
    return c;
  }
  // The clamp needs `minimum_distance` to be no greater than `maximum_distance`.
  const float first = std::clamp(first_cascade_far_bound, minimum_distance, maximum_distance);
  // Far bounds spaced evenly between the first and the last on a log scale.
  const float ratio =
      std::pow(maximum_distance / first, 1.0f / static_cast<float>(num_cascades - 1));
  float bound = first;
  for (std::uint32_t i = 0; i < num_cascades; ++i) {
    // The last bound is written exactly, so rounding in the repeated multiplication cannot leave
    // it short of the maximum.
    c.bounds.push_back(i + 1 == num_cascades ? maximum_distance : bound);
    bound *= ratio;
  }
  return c;
}

namespace detail {

namespace {

// A rotation-only view looking along `direction`.
Mat4 look_along(Vec3 direction) {
  // The up vector must not be parallel to the direction, so a nearly vertical light uses z instead
  // of y.
  const Vec3 up = std::abs(direction.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  return Transform::from_xyz(0, 0, 0).looking_at(direction, up).matrix().inverse();
}

}  // namespace

// Bounds past `kMaxCascades` are ignored, and an empty list gives no cascades.
std::vector<Cascade> cascades(const ExtractedView& view, Vec3 direction,
                              const CascadeShadowConfig& config, Vec3 lo, Vec3 hi) {
  std::vector<Cascade> out;
  const Mat4 inverse = view.view_proj.inverse();
  const Mat4 light_view = look_along(direction);
  // Light-space depth (distance along the light) of every caster corner.
  float caster_near = std::numeric_limits<float>::max();
  // Bits 0, 1 and 2 of `corner` pick hi or lo for x, y and z: corner 5 is hi.x, lo.y, hi.z. Views
  // look down -z, so the negated z is the depth.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 w{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
    caster_near = std::min(caster_near, -light_view.transform_point(w).z);
  }
  // NDC depth of a view distance.
  auto ndc_z = [&](float d) {
    const Vec4 c = view.projection * Vec4{0, 0, -d, 1};
    return c.w != 0 ? c.z / c.w : c.z;
  };
  const std::size_t count = std::min(config.bounds.size(), kMaxCascades);
  for (std::size_t i = 0; i < count; ++i) {
    const float far_bound = std::clamp(config.bounds[i], view.near, view.far);
    // Each later slice starts before the previous one ends: with a previous bound of 10 and an
    // overlap of 0.2 it starts at 8.
    float near_bound =
        i == 0 ? config.minimum_distance : (1 - config.overlap_proportion) * config.bounds[i - 1];
    near_bound = std::clamp(near_bound, view.near, far_bound);
    // The slice's corners and the sphere around them (its size does not
    // change as the camera turns, so the cascade's texels stay put).
    std::array<Vec3, 8> corners;
    Vec3 centre{};
    for (int k = 0; k < 8; ++k) {
      const float z = ndc_z(k & 4 ? far_bound : near_bound);
      const Vec4 c = inverse * Vec4{k & 1 ? 1.0f : -1.0f, k & 2 ? 1.0f : -1.0f, z, 1};
      corners[k] = c.xyz() / c.w;
      centre = centre + corners[k] / 8.0f;
    }
    float radius = 0;
    for (const Vec3& c : corners) radius = std::max(radius, (c - centre).length());
    // Rounding up to sixteenths (3.3 becomes 3.3125) hides float noise that would change the texel
    // size between frames. The floor of 0.01 keeps `texel` above zero for the divisions below.
    radius = std::max(std::ceil(radius * 16.0f) / 16.0f, 0.01f);
    const float texel = 2 * radius / static_cast<float>(kShadowMapSize);
    Vec3 c = light_view.transform_point(centre);
    // Moving the box only in whole texels stops shadow edges from shimmering as the camera moves.
    // A radius of 8 gives steps of 16 / 2048 = 0.0078125.
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    const float depth = -c.z;
    // The near plane reaches back to the closest caster, which may stand outside the slice yet
    // shadow it. The far plane needs no such reach, as casters beyond the sphere cannot shadow the
    // slice.
    const float near = std::min(depth - radius, caster_near) - 0.01f;
    const float far = depth + radius;
    // The far bound handed on is the configured one, not the value clamped to the view.
    out.push_back(
        {Mat4::orthographic(c.x - radius, c.x + radius, c.y - radius, c.y + radius, near, far) *
             light_view,
         texel, config.bounds[i]});
  }
  return out;
}

// Square 90 degree views meet edge to edge, so the six cover all directions. The y faces take z as
// up, since y would be parallel to their axis.
std::array<Mat4, 6> cube_faces(Vec3 at, float range) {
  static const std::array<std::pair<Vec3, Vec3>, 6> axes{{{{1, 0, 0}, {0, 1, 0}},
                                                          {{-1, 0, 0}, {0, 1, 0}},
                                                          {{0, 1, 0}, {0, 0, 1}},
                                                          {{0, -1, 0}, {0, 0, 1}},
                                                          {{0, 0, 1}, {0, 1, 0}},
                                                          {{0, 0, -1}, {0, 1, 0}}}};
  const float near = std::min(0.1f, range * 0.01f);
  const Mat4 projection = Mat4::perspective(3.14159265f / 2, 1.0f, near, range);
  std::array<Mat4, 6> out;
  for (std::size_t i = 0; i < 6; ++i) {
    const Transform eye =
        Transform::from_xyz(at.x, at.y, at.z).looking_at(at + axes[i].first, axes[i].second);
    out[i] = projection * eye.matrix().inverse();
  }
  return out;
}

// `outer_angle` is measured from the axis, hence the doubling: 0.6 gives a 1.2 radian view. The
// upper clamp stays below pi, where a perspective projection breaks down. `axis` should be unit
// length for the vertical test to hold.
Mat4 spot_view(Vec3 at, Vec3 axis, float outer_angle, float range) {
  const Vec3 up = std::abs(axis.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  const Transform eye = Transform::from_xyz(at.x, at.y, at.z).looking_at(at + axis, up);
  const float fov = std::clamp(2 * outer_angle, 0.01f, 3.1f);
  return Mat4::perspective(fov, 1.0f, std::min(0.1f, range * 0.01f), range) *
         eye.matrix().inverse();
}

}  // namespace detail
}  // namespace render3d
