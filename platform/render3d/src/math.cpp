#include <cmath>

#include "render3d/camera.hpp"
#include "render3d/math.hpp"
#include "render3d/scene.hpp"

namespace render3d {

Mat4 Mat4::inverse() const {
  // Cofactor expansion over the flattened column-major array.
  float a[16], inv[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) a[c * 4 + r] = m[c][r];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 out;
  if (det == 0) return out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out.m[c][r] = inv[c * 4 + r] / det;
  return out;
}

Transform Transform::looking_at(Vec3 target, Vec3 up) const {
  const Vec3 back = (translation - target).normalized();
  Vec3 right = up.cross(back).normalized();
  if (right.length() == 0) right = Vec3{1, 0, 0};
  const Vec3 new_up = back.cross(right);
  // Rotation matrix columns right, up, back to a quaternion.
  const float m00 = right.x, m11 = new_up.y, m22 = back.z;
  Quat q;
  const float trace = m00 + m11 + m22;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(new_up.z - back.y) / s, (back.x - right.z) / s, (right.y - new_up.x) / s, s / 4};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1 + m00 - m11 - m22) * 2;
    q = {s / 4, (new_up.x + right.y) / s, (back.x + right.z) / s, (new_up.z - back.y) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1 + m11 - m00 - m22) * 2;
    q = {(new_up.x + right.y) / s, s / 4, (back.y + new_up.z) / s, (back.x - right.z) / s};
  } else {
    const float s = std::sqrt(1 + m22 - m00 - m11) * 2;
    q = {(back.x + right.z) / s, (back.y + new_up.z) / s, s / 4, (right.y - new_up.x) / s};
  }
  Transform t = *this;
  t.rotation = q;
  return t;
}

Mat4 Projection::matrix() const {
  if (const auto* p = std::get_if<PerspectiveProjection>(&value))
    return Mat4::perspective(p->fov, p->aspect_ratio, p->near, p->far);
  const auto& o = std::get<OrthographicProjection>(value);
  const float h = o.viewport_height / 2, w = h * o.aspect_ratio;
  return Mat4::orthographic(-w, w, -h, h, o.near, o.far);
}

float Projection::far() const {
  return std::visit([](const auto& p) { return p.far; }, value);
}

void Projection::set_aspect_ratio(float aspect) {
  std::visit([aspect](auto& p) { p.aspect_ratio = aspect; }, value);
}

Frustum Frustum::from_view_projection(const Mat4& vp) {
  const Vec4 r0 = vp.row(0), r1 = vp.row(1), r2 = vp.row(2), r3 = vp.row(3);
  auto add = [](Vec4 a, Vec4 b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
  auto sub = [](Vec4 a, Vec4 b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
  Frustum f;
  f.planes = {add(r3, r0), sub(r3, r0), add(r3, r1), sub(r3, r1), r2, sub(r3, r2)};
  for (Vec4& p : f.planes) {
    const float l = p.xyz().length();
    if (l > 0) p = {p.x / l, p.y / l, p.z / l, p.w / l};
  }
  return f;
}

bool Frustum::intersects_obb(const Aabb& local, const Mat4& world) const {
  const Vec3 center = world.transform_point(local.center);
  const Vec3 ax = world.transform_vector({local.half_extents.x, 0, 0});
  const Vec3 ay = world.transform_vector({0, local.half_extents.y, 0});
  const Vec3 az = world.transform_vector({0, 0, local.half_extents.z});
  for (const Vec4& p : planes) {
    const Vec3 n = p.xyz();
    const float radius = std::abs(n.dot(ax)) + std::abs(n.dot(ay)) + std::abs(n.dot(az));
    if (n.dot(center) + p.w + radius < 0) return false;
  }
  return true;
}

Mat4 view_matrix(const GlobalTransform& camera) { return camera.matrix.inverse(); }

std::optional<std::array<float, 2>> world_to_viewport(const GlobalTransform& camera, const Projection& projection,
                                                      std::uint32_t width, std::uint32_t height, Vec3 world) {
  const Vec4 clip = (projection.matrix() * view_matrix(camera)) * Vec4{world.x, world.y, world.z, 1};
  if (clip.w <= 0) return std::nullopt;
  const Vec3 ndc = clip.xyz() / clip.w;
  if (ndc.z < 0 || ndc.z > 1) return std::nullopt;
  return std::array<float, 2>{(ndc.x + 1) / 2 * static_cast<float>(width), (1 - ndc.y) / 2 * static_cast<float>(height)};
}

}  // namespace render3d
