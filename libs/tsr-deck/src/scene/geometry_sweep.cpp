// Swept tubes: Catmull-Rom smoothing, the sweep with parallel-transport
// frames, and the torus knot.
#include <numbers>

#include "scene/vec.hpp"

namespace tsr_deck::scene::geometry {
namespace {

using namespace vec;
constexpr float kPi = std::numbers::pi_v<float>;
// Points no further apart than this count as one; they would give no usable direction for a
// tangent.
constexpr float kClose = 1e-7F;

// Rotation of v about the unit axis k by the angle.
Vec3 rotate_about(Vec3 v, Vec3 k, float angle) {
  // Rodrigues' formula. It relies on k having length 1; for v perpendicular to k, as with the
  // frame normals in sweep, the last term vanishes.
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + k.cross(v) * s + k * (k.dot(v) * (1.0F - c));
}

}  // namespace

// Takes 8 samples per segment, leaving out the segment's end because the next one starts there. An
// open path gets its last point added by hand; a closed one does not repeat its first. Three
// points give 2 * 8 + 1 = 17 samples when open and 24 when closed.
std::vector<Vec3> catmull_rom(std::span<const Vec3> points, bool closed) {
  std::vector<Vec3> out;
  if (points.empty()) return out;
  const auto n = static_cast<std::int64_t>(points.size());
  const std::int64_t segments = closed ? n : n - 1;
  out.reserve(static_cast<std::size_t>(segments * 8 + 1));
  for (std::int64_t i = 0; i < segments; ++i) {
    // The neighbours can fall outside the list, from index -1 up to n + 1, so they are fetched
    // through point_at with the closed flag.
    const Vec3 p0 = point_at(points, i - 1, closed), p1 = point_at(points, i, closed);
    const Vec3 p2 = point_at(points, i + 1, closed), p3 = point_at(points, i + 2, closed);
    for (int k = 0; k < 8; ++k) out.push_back(catmull(p0, p1, p2, p3, static_cast<float>(k) / 8.0F));
  }
  if (!closed) out.push_back(points.back());
  return out;
}

MeshData sweep(std::span<const Vec3> path, float radius, bool closed, std::uint32_t sides) {
  MeshData m = empty_mesh();
  std::vector<Vec3> p;
  p.reserve(path.size());
  for (const Vec3& q : path) {
    if (p.empty() || distance(q, p.back()) > kClose) p.push_back(q);
  }
  if (closed) {
    while (p.size() > 1 && distance(p.back(), p.front()) <= kClose) p.pop_back();
  }
  // Fewer than two distinct points leave no direction to sweep along, and the mesh comes back
  // without vertices. Callers such as torus_knot have to allow for that.
  if (p.size() <= 1) return m;
  const std::size_t n = p.size();
  // A closed tube gets one more ring on top of the first point, so the seam has its own vertices
  // and u can end at 1 there.
  const std::size_t rings = closed ? n + 1 : n;

  std::vector<Vec3> t(rings), nn(rings), b(rings);
  for (std::size_t i = 0; i < rings; ++i) {
    const std::size_t k = i % n;
    // The tangent runs from the previous to the next point. An open path uses the end point itself
    // where a neighbour is lacking, and a closed one wraps round.
    const std::size_t prev = closed ? (k + n - 1) % n : (k == 0 ? 0 : k - 1);
    const std::size_t next = closed ? (k + 1) % n : std::min(k + 1, n - 1);
    t[i] = normalize_or_zero(p[next] - p[prev]);
  }
  for (std::size_t i = 0; i < rings; ++i) {
    // A path that doubles back can have equal neighbours and so a zero tangent. It borrows the
    // direction of the ring before, which this loop has already filled in.
    if (length_squared(t[i]) == 0.0F) t[i] = i == 0 ? Vec3{1, 0, 0} : t[i - 1];
  }
  nn[0] = any_orthonormal(t[0]);
  for (std::size_t i = 1; i < rings; ++i) {
    // Carries the previous normal over by removing its part along the new tangent, so the frame
    // turns as little as possible. If nothing is left, a fresh perpendicular is chosen.
    const Vec3 carried = nn[i - 1] - t[i] * t[i].dot(nn[i - 1]);
    const auto unit = try_normalize(carried);
    nn[i] = unit ? *unit : any_orthonormal(t[i]);
  }
  if (closed) {
    const Vec3 last = nn[rings - 1];
    // After a full round the carried normal may differ from the first by a twist about the
    // tangent. Ring i takes i / n of that signed angle, so the last ring meets the first: a gap of
    // 0.5 over 100 points adds 0.005 per ring.
    const float angle = std::atan2(t[0].dot(last.cross(nn[0])), last.dot(nn[0]));
    for (std::size_t i = 0; i < rings; ++i) {
      nn[i] = rotate_about(nn[i], t[i], angle * static_cast<float>(i) / static_cast<float>(n));
    }
  }
  for (std::size_t i = 0; i < rings; ++i) b[i] = t[i].cross(nn[i]);

  std::vector<float> along(rings, 0.0F);
  for (std::size_t i = 0; i + 1 < rings; ++i) along[i + 1] = along[i] + distance(p[(i + 1) % n], p[i % n]);
  const float total = std::max(along[rings - 1], 0.000001F);

  // Each of the two caps has a centre and sides + 1 rim vertices.
  const std::size_t cap_vertices = closed ? 0 : 2 * (sides + 2);
  m.positions.reserve(rings * (sides + 1) + cap_vertices);
  m.normals.reserve(m.positions.capacity());
  m.uvs->reserve(m.positions.capacity());
  std::vector<float> cs(sides + 1), sn(sides + 1);
  for (std::uint32_t j = 0; j <= sides; ++j) {
    const float a = static_cast<float>(j) * 2.0F * kPi / static_cast<float>(sides);
    cs[j] = std::cos(a);
    sn[j] = std::sin(a);
  }
  for (std::size_t i = 0; i < rings; ++i) {
    for (std::uint32_t j = 0; j <= sides; ++j) {
      const Vec3 d = nn[i] * cs[j] + b[i] * sn[j];
      push(m, p[i % n] + d * radius, d, {along[i] / total, static_cast<float>(j) / static_cast<float>(sides)});
    }
  }
  m.indices.reserve((rings - 1) * sides * 6 + (closed ? 0 : 6 * sides));
  for (std::size_t i = 0; i + 1 < rings; ++i) {
    for (std::uint32_t j = 0; j < sides; ++j) {
      const auto a = static_cast<std::uint32_t>(i * (sides + 1) + j);
      const std::uint32_t bb = a + sides + 1;
      tri(m, a, a + 1, bb);
      tri(m, a + 1, bb + 1, bb);
    }
  }
  // The caps repeat the rim positions with a flat normal along the path. The first one looks
  // backwards, so its triangles run the other way round.
  if (!closed) {
    for (int end = 0; end < 2; ++end) {
      const std::size_t ring = end == 0 ? 0 : n - 1;
      const Vec3 normal = end == 0 ? neg(t[0]) : t[n - 1];
      const std::uint32_t c = count(m);
      push(m, p[ring], normal, {0.5F, 0.5F});
      for (std::uint32_t j = 0; j <= sides; ++j) {
        push(m, p[ring] + (nn[ring] * cs[j] + b[ring] * sn[j]) * radius, normal,
             {0.5F + 0.5F * cs[j], 0.5F + 0.5F * sn[j]});
      }
      for (std::uint32_t j = 0; j < sides; ++j) {
        if (end == 0) tri(m, c, c + 2 + j, c + 1 + j);
        else tri(m, c, c + 1 + j, c + 2 + j);
      }
    }
  }
  return m;
}

// The curve winds p times about the z axis while its distance from it swings q times between 1 and
// 3. The points leave out the repeated end, since sweep closes the loop. For p = 2 and q = 3 there
// are 160 samples.
MeshData torus_knot(std::uint32_t p, std::uint32_t q, float thickness) {
  const std::uint32_t samples = std::max<std::uint32_t>(32 * (p + q), 128);
  std::vector<Vec3> points;
  points.reserve(samples);
  const auto fp = static_cast<float>(p), fq = static_cast<float>(q);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const float t = static_cast<float>(i) * 2.0F * kPi / static_cast<float>(samples);
    const float r = 2.0F + std::cos(fq * t);
    points.push_back({r * std::cos(fp * t), r * std::sin(fp * t), -std::sin(fq * t)});
  }
  MeshData m = sweep(points, 2.0F * thickness, true, 12);
  if (m.positions.empty()) return m;
  Vec3 lo = m.positions[0], hi = m.positions[0];
  for (const Vec3& v : m.positions) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  // Centres the mesh and divides all axes by the longest side, so a box of 6 x 6 x 2 becomes 1 x 1
  // x 1/3. The equal scale is what lets the normals stay as sweep made them.
  const Vec3 size = hi - lo;
  const float extent = std::max({size.x, size.y, size.z, 0.000001F});
  const Vec3 centre = (lo + hi) * 0.5F;
  for (Vec3& v : m.positions) v = {(v.x - centre.x) / extent, (v.y - centre.y) / extent, (v.z - centre.z) / extent};
  return m;
}

}  // namespace tsr_deck::scene::geometry
