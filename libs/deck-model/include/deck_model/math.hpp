// Small vector types of the render model: 2D and 3D vectors, quaternions, 2D
// affine maps and 4x4 matrices, all of 32-bit floats. They are plain values
// compared component by component (a NaN component equals nothing) and are
// written to JSON as arrays of numbers.
#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace deck_model {

class JsonWriter;

struct Vec2 {
  float x = 0.0F, y = 0.0F;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
  friend bool operator==(const Vec2&, const Vec2&) = default;
  void write_json(JsonWriter& w) const;
};

struct Vec3 {
  float x = 0.0F, y = 0.0F, z = 0.0F;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
  friend bool operator==(const Vec3&, const Vec3&) = default;
  float dot(Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
  Vec3 cross(Vec3 o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  float length() const { return std::sqrt(dot(*this)); }
  void write_json(JsonWriter& w) const;
};

// A rotation as a unit quaternion, written as x, y, z, w.
struct Quat {
  float x = 0.0F, y = 0.0F, z = 0.0F, w = 1.0F;

  static Quat identity() { return {}; }
  // The rotation of `angle` radians about the unit vector `axis`.
  static Quat from_axis_angle(Vec3 axis, float angle);
  Vec3 rotate(Vec3 v) const;
  friend bool operator==(const Quat&, const Quat&) = default;
  void write_json(JsonWriter& w) const;
};

// A 2D affine map: p -> matrix * p + translation. The matrix is stored as two
// columns.
struct Affine2 {
  Vec2 x_axis{1.0F, 0.0F};
  Vec2 y_axis{0.0F, 1.0F};
  Vec2 translation{};

  Vec2 transform_point(Vec2 p) const {
    return {x_axis.x * p.x + y_axis.x * p.y + translation.x,
            x_axis.y * p.x + y_axis.y * p.y + translation.y};
  }
  friend bool operator==(const Affine2&, const Affine2&) = default;
};

// A 4x4 matrix stored as four columns; points are column vectors multiplied
// on the right.
struct Mat4 {
  std::array<std::array<float, 4>, 4> cols{
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

  static Mat4 identity() { return {}; }
  static Mat4 translation(Vec3 t);

  Vec3 transform_point(Vec3 p) const;  // w taken as 1 and not divided by
  std::array<float, 4> transform(std::array<float, 4> v) const;
  // None when the matrix is singular or its determinant is not finite.
  std::optional<Mat4> inverse() const;

  friend Mat4 operator*(const Mat4& a, const Mat4& b);
  friend bool operator==(const Mat4&, const Mat4&) = default;
};

}  // namespace deck_model
