/*
 * Maps between pixels and world points by way of clip space. Projecting applies the inverse camera
 * and then the projection; a ray undoes both for two depths and joins the results. Failed inverses
 * travel on as NaNs, which the comparisons in plane and project reject.
 */
#include "deck_interact/view.hpp"

#include <cmath>
#include <limits>

namespace deck_interact::view {

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

Mat4 nan_matrix() {
  Mat4 m;
  for (auto& col : m.cols) col = {nan, nan, nan, nan};
  return m;
}

Mat4 inverse_or_nan(const Mat4& m) { return m.inverse().value_or(nan_matrix()); }

Vec3 divided(const std::array<float, 4>& c) { return {c[0] / c[3], c[1] / c[3], c[2] / c[3]}; }

}  // namespace

std::optional<float> Ray::plane(Vec3 point, Vec3 normal) const {
  const float along = direction.dot(normal);
  // Written as a negated >= so that a NaN also returns none.
  if (!(std::abs(along) >= 1e-8F)) return std::nullopt;
  const float t = (point - origin).dot(normal) / along;
  if (!(t >= 0.0F) || !std::isfinite(t)) return std::nullopt;
  return t;
}

CameraView CameraView::perspective(const Mat4& camera, float fov, float width, float height) {
  const float f = 1.0F / std::tan(fov / 2.0F);
  const float aspect = width / height;
  Mat4 projection;
  // Listed by column: clip z is 0.1 and w is -z, so depth is 0.1 / distance, 1 at distance 0.1 and
  // 0.05 at 2.
  projection.cols = {{{f / aspect, 0.0F, 0.0F, 0.0F},
                      {0.0F, f, 0.0F, 0.0F},
                      {0.0F, 0.0F, 0.0F, -1.0F},
                      {0.0F, 0.0F, 0.1F, 0.0F}}};
  return {camera, projection, {width, height}};
}

Ray CameraView::ray(float x, float y) const {
  const Mat4 m = inverse_or_nan(projection * inverse_or_nan(camera));
  const float nx = x / viewport.x * 2.0F - 1.0F;
  const float ny = 1.0F - y / viewport.y * 2.0F;
  const Vec3 near = divided(m.transform({nx, ny, 1.0F, 1.0F}));
  // Depth 0 would divide by w = 0; with the perspective matrix, 1e-6 lies 100000 units ahead.
  const Vec3 far = divided(m.transform({nx, ny, 1e-6F, 1.0F}));
  const Vec3 d = far - near;
  return {near, d * (1.0F / d.length())};
}

std::optional<Vec2> CameraView::project(Vec3 p) const {
  const auto c = (projection * inverse_or_nan(camera)).transform({p.x, p.y, p.z, 1.0F});
  if (!(c[3] > 0.0F)) return std::nullopt;
  return Vec2{(c[0] / c[3] + 1.0F) * 0.5F * viewport.x, (1.0F - c[1] / c[3]) * 0.5F * viewport.y};
}

}  // namespace deck_interact::view
