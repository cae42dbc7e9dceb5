// Small 3D maths for the renderer: vectors, unit quaternions and column-major
// 4 x 4 matrices (m[column][row]), right-handed with y up and cameras looking
// down -z. Clip space is WebGPU's: x and y in [-1, 1] with y up, depth in
// [0, 1].
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace render3d {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  constexpr Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float length() const { return std::sqrt(dot(*this)); }
  Vec3 normalized() const {
    const float l = length();
    return l > 0 ? *this / l : Vec3{};
  }
  constexpr Vec3 min(Vec3 o) const { return {std::min(x, o.x), std::min(y, o.y), std::min(z, o.z)}; }
  constexpr Vec3 max(Vec3 o) const { return {std::max(x, o.x), std::max(y, o.y), std::max(z, o.z)}; }
  constexpr Vec3 abs() const { return {x < 0 ? -x : x, y < 0 ? -y : y, z < 0 ? -z : z}; }
  friend constexpr bool operator==(Vec3, Vec3) = default;
  static constexpr Vec3 splat(float v) { return {v, v, v}; }
};

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  constexpr Vec3 xyz() const { return {x, y, z}; }
  constexpr float dot(Vec4 o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
  friend constexpr bool operator==(Vec4, Vec4) = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  static Quat from_axis_angle(Vec3 axis, float radians) {
    const Vec3 a = axis.normalized();
    const float s = std::sin(radians / 2);
    return {a.x * s, a.y * s, a.z * s, std::cos(radians / 2)};
  }
  static Quat from_rotation_x(float r) { return from_axis_angle({1, 0, 0}, r); }
  static Quat from_rotation_y(float r) { return from_axis_angle({0, 1, 0}, r); }
  static Quat from_rotation_z(float r) { return from_axis_angle({0, 0, 1}, r); }
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 rotate(Vec3 v) const {
    const Vec3 q{x, y, z};
    const Vec3 t = q.cross(v) * 2.0f;
    return v + t * w + q.cross(t);
  }
  friend constexpr bool operator==(Quat, Quat) = default;
};

struct Mat4 {
  std::array<std::array<float, 4>, 4> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  static constexpr Mat4 identity() { return {}; }
  static Mat4 from_scale_rotation_translation(Vec3 s, Quat q, Vec3 t) {
    const Vec3 x = q.rotate({1, 0, 0}) * s.x, y = q.rotate({0, 1, 0}) * s.y, z = q.rotate({0, 0, 1}) * s.z;
    Mat4 r;
    r.m = {{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {z.x, z.y, z.z, 0}, {t.x, t.y, t.z, 1}}};
    return r;
  }
  static Mat4 from_translation(Vec3 t) { return from_scale_rotation_translation(Vec3::splat(1), {}, t); }
  // Right-handed perspective into depth [0, 1] (near 0, far 1).
  static Mat4 perspective(float fov_y, float aspect, float near, float far) {
    const float f = 1.0f / std::tan(fov_y / 2);
    Mat4 r;
    r.m = {{{f / aspect, 0, 0, 0}, {0, f, 0, 0}, {0, 0, far / (near - far), -1}, {0, 0, near * far / (near - far), 0}}};
    return r;
  }
  // Right-handed orthographic into depth [0, 1].
  static Mat4 orthographic(float left, float right, float bottom, float top, float near, float far) {
    Mat4 r;
    const float rl = 1.0f / (right - left), tb = 1.0f / (top - bottom), fn = 1.0f / (near - far);
    r.m = {{{2 * rl, 0, 0, 0}, {0, 2 * tb, 0, 0}, {0, 0, fn, 0}, {-(right + left) * rl, -(top + bottom) * tb, near * fn, 1}}};
    return r;
  }
  constexpr Vec4 row(int i) const { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }
  constexpr Vec4 operator*(Vec4 v) const {
    return {row(0).dot(v), row(1).dot(v), row(2).dot(v), row(3).dot(v)};
  }
  constexpr Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 4; ++i)
        r.m[c][i] = m[0][i] * o.m[c][0] + m[1][i] * o.m[c][1] + m[2][i] * o.m[c][2] + m[3][i] * o.m[c][3];
    return r;
  }
  constexpr Vec3 transform_point(Vec3 p) const {
    const Vec4 v = *this * Vec4{p.x, p.y, p.z, 1};
    return v.xyz();
  }
  constexpr Vec3 transform_vector(Vec3 p) const { return (*this * Vec4{p.x, p.y, p.z, 0}).xyz(); }
  constexpr Vec3 translation() const { return {m[3][0], m[3][1], m[3][2]}; }
  Mat4 inverse() const;
  friend constexpr bool operator==(const Mat4&, const Mat4&) = default;
};

}  // namespace render3d
