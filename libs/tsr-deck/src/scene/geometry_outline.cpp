// The path kinds built from outlines and channels: grooves along a path
// (+Z up), lathes spun about Y and extrusions along Z.
#include <numbers>

#include "scene/vec.hpp"

namespace tsr_deck::scene::geometry {
namespace {

using namespace vec;
// Turns point lists into triangle meshes, each function starting from an empty mesh and returning
// it unchanged when too few distinct points remain. A groove smooths its path, drops coinciding
// points, then sweeps one cross-section along it. A lathe cuts its profile at sharp corners and
// revolves each smooth run separately. An extrusion clips its outline into triangles for both
// faces and adds one quad per edge.
constexpr float kOutlinePi = std::numbers::pi_v<float>;
constexpr Vec3 kZ{0, 0, 1};

// Each point is measured against the last one kept, so a run of tiny steps still yields a point
// once their sum exceeds the limit.
std::vector<Vec3> cleaned(std::vector<Vec3> p, bool closed, float close) {
  std::vector<Vec3> out;
  out.reserve(p.size());
  for (const Vec3& q : p) {
    if (out.empty() || distance(q, out.back()) > close) out.push_back(q);
  }
  // The closing segment joins last to first, so trailing points that coincide with the first would
  // give it no length.
  if (closed) {
    while (out.size() > 1 && distance(out.back(), out.front()) <= close) out.pop_back();
  }
  return out;
}

// A point of the groove's cross-section: lateral runs along the side vector, height along +Z, and
// the normal uses the same two axes.
struct Entry {
  float lateral, height, normal_lateral, normal_height;
};

// Positive when b lies counter-clockwise of a; the area sum and the ear tests in extrude rely on
// this sign.
float cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

std::vector<Vec3> smooth_path(std::span<const Vec3> points, bool closed) {
  std::vector<Vec3> out;
  if (points.empty()) return out;
  const auto n = static_cast<std::int64_t>(points.size());
  const std::int64_t segments = closed ? n : n - 1;
  for (std::int64_t i = 0; i < segments; ++i) {
    const Vec3 p0 = point_at(points, i - 1, closed), p1 = point_at(points, i, closed);
    const Vec3 p2 = point_at(points, i + 1, closed), p3 = point_at(points, i + 2, closed);
    const Vec3 a = p2 - p0, b = p3 - p1;
    float angle = 0.0F;
    // Repeated points can leave a tangent without direction; the angle then stays 0 and the
    // segment gets a single step.
    if (length_squared(a) > 1e-12F && length_squared(b) > 1e-12F) {
      angle = std::acos(std::clamp(normalize_or_zero(a).dot(normalize_or_zero(b)), -1.0F, 1.0F));
    }
    // One step per 4 degrees between the tangents at the segment's two ends, from 1 to 8: a bend
    // of 10 degrees gives 3 steps, a straight piece 1.
    const int steps = std::clamp(static_cast<int>(std::ceil(angle / (kOutlinePi / 45.0F))), 1, 8);
    for (int k = 0; k < steps; ++k) out.push_back(catmull(p0, p1, p2, p3, static_cast<float>(k) / static_cast<float>(steps)));
  }
  // Segments stop short of their own end, so an open path must add its last point here; a closed
  // one returns to its first.
  if (!closed) out.push_back(points.back());
  return out;
}

MeshData groove(const Groove& g) {
  MeshData m = empty_mesh();
  const std::vector<Vec3> p = cleaned(smooth_path(g.points, g.closed), g.closed, 1e-7F);
  if (p.size() <= 1) return m;
  const std::size_t n = p.size();
  // A closed path repeats its first ring at the end, so the loops below join neighbouring rings
  // without wrapping indices.
  const std::size_t rings = g.closed ? n + 1 : n;
  std::vector<Vec3> side(rings);
  for (std::size_t i = 0; i < rings; ++i) {
    const std::size_t k = i % n;
    const std::size_t prev = g.closed ? (k + n - 1) % n : (k == 0 ? 0 : k - 1);
    const std::size_t next = g.closed ? (k + 1) % n : std::min(k + 1, n - 1);
    // The direction spans both neighbours, or one at an open end. Turned a quarter left in the XY
    // plane it gives the side: a path along +X has its side along +Y.
    const Vec3 d = p[next] - p[prev];
    side[i] = normalize_or_zero({-d.y, d.x, 0.0F});
  }
  for (std::size_t i = 0; i < rings; ++i) {
    // A path piece running straight along Z has no side of its own, so it takes the previous
    // ring's, already filled in by this order; the first ring falls back to +Y.
    if (length_squared(side[i]) == 0.0F) side[i] = i == 0 ? Vec3{0, 1, 0} : side[i - 1];
  }
  // A wall wider than half the groove would cross the opposite one, so it is capped there.
  const float h = g.width / 2.0F, w = std::min(g.wall, h), d = g.depth;
  const Vec3 down{0, 0, d};
  Entry wall[5];
  for (int k = 0; k < 5; ++k) {
    const float t = static_cast<float>(k) / 4.0F;
    const float slope = d * (kOutlinePi / 2.0F) * std::cos(t * kOutlinePi / 2.0F) / w;
    const float len = std::sqrt(slope * slope + 1.0F);
    // The wall falls as a quarter sine from the rim at height 0 to the floor at -d. It is steepest
    // at the rim and level at the bottom, so its last normal points up and shading runs smoothly
    // into the flat floor.
    wall[k] = {t * w, -d * std::sin(t * kOutlinePi / 2.0F), slope / len, 1.0F / len};
  }
  // Ten points from the -S rim to the +S rim, the second half mirrored in reverse order. With
  // width 0.03 and wall 0.0075 the laterals run from -0.015 to -0.0075, then from 0.0075 to 0.015.
  std::vector<Entry> section;
  for (int k = 0; k < 5; ++k) section.push_back({wall[k].lateral - h, wall[k].height, wall[k].normal_lateral, wall[k].normal_height});
  for (int k = 4; k >= 0; --k) section.push_back({h - wall[k].lateral, wall[k].height, -wall[k].normal_lateral, wall[k].normal_height});

  // Joins vertices pushed in pairs, pair i starting at q + 2i; flip reverses the winding.
  const auto strip = [&](std::uint32_t q, std::size_t pairs, bool flip) {
    for (std::size_t i = 0; i < pairs; ++i) {
      const auto a = static_cast<std::uint32_t>(q + 2 * i);
      if (flip) {
        tri(m, a, a + 1, a + 2);
        tri(m, a + 1, a + 3, a + 2);
      } else {
        tri(m, a, a + 2, a + 1);
        tri(m, a + 1, a + 2, a + 3);
      }
    }
  };
  // The skirts: the -S side bottom then top, the +S side top then bottom.
  std::uint32_t q = count(m);
  for (std::size_t i = 0; i < rings; ++i) {
    const Vec3 at = p[i % n] - side[i] * h;
    push(m, at - down, neg(side[i]), {});
    push(m, at, neg(side[i]), {});
  }
  strip(q, rings - 1, false);
  q = count(m);
  for (std::size_t i = 0; i < rings; ++i) {
    const Vec3 at = p[i % n] + side[i] * h;
    push(m, at, side[i], {});
    push(m, at - down, side[i], {});
  }
  // Pushing top before bottom on this side reverses the winding, so the same unflipped strip faces
  // outwards on both skirts.
  strip(q, rings - 1, false);
  q = count(m);
  for (std::size_t i = 0; i < rings; ++i) {
    for (const Entry& e : section) {
      push(m, p[i % n] + side[i] * e.lateral + Vec3{0, 0, e.height},
           normalize_or_zero(side[i] * e.normal_lateral + Vec3{0, 0, e.normal_height}), {});
    }
  }
  for (std::size_t i = 0; i + 1 < rings; ++i) {
    for (std::uint32_t c = 0; c < 9; ++c) {
      // Rings hold 10 vertices, hence 9 quads between two rings and a step of 10 to the same point
      // on the next ring.
      const auto a = static_cast<std::uint32_t>(q + 10 * i + c);
      const std::uint32_t b = a + 10;
      tri(m, a, b, a + 1);
      tri(m, a + 1, b, b + 1);
    }
  }
  if (!g.closed) {
    for (int end = 0; end < 2; ++end) {
      if (end == 0 ? !g.round_start : !g.round_end) continue;
      const std::size_t ring = end == 0 ? 0 : n - 1;
      const Vec3 s = side[ring];
      // Points away from the path at either end: backwards at the start, forwards at the finish.
      const Vec3 f = end == 0 ? kZ.cross(s) : s.cross(kZ);
      // The half circle runs from +s through f to -s, counter-clockwise at the start but clockwise
      // at the finish, so the winding must follow.
      const bool flip = f.cross(s).z < 0.0F;
      const Vec3 at = p[ring];
      Vec3 r[13];
      for (int k = 0; k <= 12; ++k) {
        const float a = static_cast<float>(k) * kOutlinePi / 12.0F;
        r[k] = s * std::cos(a) + f * std::sin(a);
      }
      q = count(m);
      for (const Vec3& rk : r) {
        push(m, at + rk * h - down, rk, {});
        push(m, at + rk * h, rk, {});
      }
      strip(q, 12, !flip);
      q = count(m);
      for (const Vec3& rk : r) {
        for (int k = 0; k <= 5; ++k) {
          // Five wall points lead from the rim to the floor, and a sixth at the centre closes the
          // floor. With 13 spokes of 6 vertices this makes the 12 by 5 cells below.
          const Entry e = k < 5 ? Entry{h - wall[k].lateral, wall[k].height, -wall[k].normal_lateral, wall[k].normal_height}
                                : Entry{0.0F, -d, 0.0F, 1.0F};
          push(m, at + rk * e.lateral + Vec3{0, 0, e.height}, normalize_or_zero(rk * e.normal_lateral + Vec3{0, 0, e.normal_height}),
               {});
        }
      }
      quads(m, q, 12, 5, flip);
    }
  }
  // Replaces the empty coordinates pushed above with a flat projection from +Z, in the path's own
  // units.
  for (std::size_t i = 0; i < m.positions.size(); ++i) (*m.uvs)[i] = {m.positions[i].x, -m.positions[i].y};
  return m;
}

MeshData lathe(const Lathe& l) {
  MeshData m = empty_mesh();
  std::vector<Vec2> p;
  for (const Vec2& q : l.profile) {
    if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-9F) p.push_back(q);
  }
  if (p.size() < 2) return m;
  // Comparing the two ends decides once for the whole profile which side is outwards: a profile
  // rising at a fixed radius gets normals along +x, and so does a falling one.
  const bool upwards = p.front().y <= p.back().y;
  const float sigma = upwards ? -1.0F : 1.0F;
  std::vector<Vec2> normal(p.size() - 1);
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const Vec3 n = normalize_or_zero(Vec3{-(p[k + 1].y - p[k].y), p[k + 1].x - p[k].x, 0.0F} * sigma);
    normal[k] = {n.x, n.y};
  }
  std::vector<float> along(p.size(), 0.0F);
  for (std::size_t k = 1; k < p.size(); ++k) along[k] = along[k - 1] + std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
  const float total = std::max(along.back(), 0.000001F);
  const auto row = [&](std::size_t k, Vec2 n) { return Row::make(p[k].x, p[k].y, n.x, n.y, along[k] / total); };
  std::vector<Row> strip{row(0, normal[0])};
  for (std::size_t k = 1; k + 1 < p.size(); ++k) {
    const Vec2 a = normal[k - 1], b = normal[k];
    // Normals less than 60 degrees apart share an averaged one and shade smoothly. A right-angled
    // corner has a dot product of 0, so the strip ends there and a new one starts at the same
    // point with the next normal, keeping the edge sharp.
    if (a.x * b.x + a.y * b.y > 0.5F) {
      const Vec3 mean = normalize_or_zero({a.x + b.x, a.y + b.y, 0.0F});
      strip.push_back(row(k, {mean.x, mean.y}));
    } else {
      strip.push_back(row(k, a));
      revolve(m, strip, l.segments, upwards);
      strip = {row(k, b)};
    }
  }
  strip.push_back(row(p.size() - 1, normal.back()));
  revolve(m, strip, l.segments, upwards);
  return m;
}

MeshData extrude(const Extrude& e) {
  MeshData m = empty_mesh();
  std::vector<Vec2> p;
  for (const Vec2& q : e.outline) {
    if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-9F) p.push_back(q);
  }
  while (p.size() > 1 && std::hypot(p.back().x - p.front().x, p.back().y - p.front().y) <= 1e-9F) p.pop_back();
  if (p.size() <= 2) return m;
  const std::size_t n = p.size();
  float area = 0.0F;
  for (std::size_t i = 0; i < n; ++i) area += cross2(p[i], p[(i + 1) % n]);
  // The ear test, the face windings and the edge normals below all expect a counter-clockwise
  // outline, which has a positive area sum.
  if (area < 0.0F) std::ranges::reverse(p);
  Vec2 lo = p[0], hi = p[0];
  for (const Vec2& q : p) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
  }
  // Keeps the texture divisions finite when the outline is flat along one axis.
  const float sx = std::max(hi.x - lo.x, 0.000001F), sy = std::max(hi.y - lo.y, 0.000001F);

  std::vector<std::array<std::uint32_t, 3>> triangles;
  triangles.reserve(n - 2);
  std::vector<std::uint32_t> corners(n);
  for (std::size_t i = 0; i < n; ++i) corners[i] = static_cast<std::uint32_t>(i);
  // Each pass cuts off one corner, so n points give n - 2 triangles, the last three corners
  // forming the final one.
  while (corners.size() > 3) {
    const std::size_t size = corners.size();
    const auto at = [&](std::size_t i) { return p[corners[i]]; };
    std::optional<std::size_t> ear, fallback;
    for (std::size_t i = 0; i < size && !ear; ++i) {
      const std::size_t prev = (i + size - 1) % size, next = (i + 1) % size;
      const Vec2 a = at(prev), b = at(i), c = at(next);
      const float turn = cross2(b - a, c - a);
      // If rounding or a crossing outline leaves no proper ear, the first corner that does not
      // turn clockwise is cut instead, so the loop still ends.
      if (!fallback && turn >= 0.0F) fallback = i;
      if (!(turn > 1e-12F)) continue;
      bool blocked = false;
      for (std::size_t j = 0; j < size && !blocked; ++j) {
        if (j == prev || j == i || j == next) continue;
        const Vec2 q = at(j);
        // Another corner inside the candidate triangle or on its border blocks the cut, which
        // would otherwise cover area outside the outline.
        blocked = cross2(b - a, q - a) >= -1e-9F && cross2(c - b, q - b) >= -1e-9F && cross2(a - c, q - c) >= -1e-9F;
      }
      if (!blocked) ear = i;
    }
    const std::size_t i = ear ? *ear : fallback.value_or(0);
    triangles.push_back({corners[(i + size - 1) % size], corners[i], corners[(i + 1) % size]});
    corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
  }
  triangles.push_back({corners[0], corners[1], corners[2]});

  const float half = e.depth / 2.0F;
  const auto front = count(m);
  for (const Vec2& q : p) push(m, {q.x, q.y, half}, {0, 0, 1}, {(q.x - lo.x) / sx, 1.0F - (q.y - lo.y) / sy});
  for (const auto& [a, b, c] : triangles) tri(m, front + a, front + b, front + c);
  const auto back = count(m);
  for (const Vec2& q : p) push(m, {q.x, q.y, -half}, {0, 0, -1}, {(q.x - lo.x) / sx, (q.y - lo.y) / sy});
  // The last two corners are swapped so that this face looks towards -Z.
  for (const auto& [a, b, c] : triangles) tri(m, back + a, back + c, back + b);

  float perimeter = 0.0F;
  for (std::size_t i = 0; i < n; ++i) perimeter += std::hypot(p[(i + 1) % n].x - p[i].x, p[(i + 1) % n].y - p[i].y);
  perimeter = std::max(perimeter, 0.000001F);
  float running = 0.0F;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % n];
    const float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // On a counter-clockwise outline the outside lies to the right of each edge: a bottom edge
    // running along +X gets the normal (0, -1).
    Vec3 normal{dy / len, -dx / len, 0.0F};
    if (!(std::isfinite(normal.x) && std::isfinite(normal.y))) normal = {};
    const float u0 = running / perimeter;
    running += len;
    const float u1 = running / perimeter;
    // Edges share no vertices, so each side stays flat shaded. Around a unit square u runs 0 to
    // 0.25, then 0.25 to 0.5, and so on.
    const std::uint32_t q = count(m);
    push(m, {a.x, a.y, half}, normal, {u0, 0});
    push(m, {b.x, b.y, half}, normal, {u1, 0});
    push(m, {b.x, b.y, -half}, normal, {u1, 1});
    push(m, {a.x, a.y, -half}, normal, {u0, 1});
    tri(m, q, q + 3, q + 2);
    tri(m, q, q + 2, q + 1);
  }
  return m;
}

}  // namespace tsr_deck::scene::geometry
