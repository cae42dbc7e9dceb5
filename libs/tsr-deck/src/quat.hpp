// Quaternion arithmetic the spatial arrangement and the layout scripts need
// beyond the render model's own: products, inverses and Euler angles.
#pragma once

#include <cmath>

#include "deck_model/math.hpp"

namespace tsr_deck::quat {

using deck_model::Quat;
using deck_model::Vec3;

// a then b applied in b's frame: (a * b).rotate(v) == a.rotate(b.rotate(v)).
inline Quat mul(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// The rotation of `angle` radians about +Y, +X and +Z.
inline Quat about_y(float angle) { return {0.0F, std::sin(angle / 2), 0.0F, std::cos(angle / 2)}; }
inline Quat about_x(float angle) { return {std::sin(angle / 2), 0.0F, 0.0F, std::cos(angle / 2)}; }
inline Quat about_z(float angle) { return {0.0F, 0.0F, std::sin(angle / 2), std::cos(angle / 2)}; }

// Yaw about Y, then pitch about the turned X, then roll about the twice
// turned Z.
inline Quat euler_yxz(float yaw, float pitch, float roll) { return mul(mul(about_y(yaw), about_x(pitch)), about_z(roll)); }

inline bool is_identity(Quat q) { return q.x == 0.0F && q.y == 0.0F && q.z == 0.0F && q.w == 1.0F; }

}  // namespace tsr_deck::quat
