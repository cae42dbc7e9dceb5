// Small vector helpers shared by the geometry builders.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "tsr_deck/scene_geometry.hpp"

namespace tsr_deck::scene::geometry::vec {

inline Vec3 neg(Vec3 v) { return {-v.x, -v.y, -v.z}; }
inline float length_squared(Vec3 v) { return v.dot(v); }
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
// The unit vector, or the zero vector when the reciprocal length is not a
// positive finite number.
inline Vec3 normalize_or_zero(Vec3 v) {
  const float r = 1.0F / v.length();
  if (!(std::isfinite(r) && r > 0.0F)) return {};
  return v * r;
}
inline std::optional<Vec3> try_normalize(Vec3 v) {
  const float r = 1.0F / v.length();
  if (!(std::isfinite(r) && r > 0.0F)) return std::nullopt;
  return v * r;
}
// A unit vector perpendicular to the unit vector n (the branchless
// orthonormal basis construction).
inline Vec3 any_orthonormal(Vec3 n) {
  const float s = std::copysign(1.0F, n.z);
  const float a = -1.0F / (s + n.z);
  const float b = n.x * n.y * a;
  return {b, s + n.y * n.y * a, -n.y};
}
inline void push(MeshData& m, Vec3 p, Vec3 n, Vec2 uv) {
  m.positions.push_back(p);
  m.normals.push_back(n);
  m.uvs->push_back(uv);
}
inline MeshData empty_mesh() {
  MeshData m;
  m.uvs.emplace();
  return m;
}
inline std::uint32_t count(const MeshData& m) { return static_cast<std::uint32_t>(m.positions.size()); }
inline void tri(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  m.indices.push_back(a);
  m.indices.push_back(b);
  m.indices.push_back(c);
}

}  // namespace tsr_deck::scene::geometry::vec

namespace tsr_deck::scene::geometry {

enum class Solid { Tetrahedron, Octahedron, Dodecahedron, Icosahedron };
// The regular polyhedron's flat-shaded mesh.
MeshData solid_of(Solid kind);
// The point at index k: a closed path wraps around, an open one clamps.
inline Vec3 point_at(std::span<const Vec3> points, std::int64_t k, bool closed) {
  const auto n = static_cast<std::int64_t>(points.size());
  if (closed) return points[static_cast<std::size_t>(((k % n) + n) % n)];
  return points[static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, n - 1))];
}
inline Vec3 catmull(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  const float t2 = t * t, t3 = t2 * t;
  return (p1 * 2.0F + (p2 - p0) * t + (p0 * 2.0F - p1 * 5.0F + p2 * 4.0F - p3) * t2 +
          (p1 * 3.0F - p0 - p2 * 3.0F + p3) * t3) *
         0.5F;
}

}  // namespace tsr_deck::scene::geometry
