// The regular polyhedra from their vertices and face directions, the
// geodesic icosphere, the repair of their spherical texture seam, and
// merging instanced copies of a mesh.
#include <compare>
#include <limits>
#include <map>
#include <numbers>

#include "scene/vec.hpp"

namespace tsr_deck::scene::geometry {
namespace {

using namespace vec;
// Builds solids by pairing vertices with face directions: the vertices farthest along a direction
// form that face. The plain solids give every face its own vertices for flat shading, while the
// icosphere splits shared triangles and stays smooth. Both finish with the seam repair, which must
// come last because it rewrites indices and appends vertices. Merging instances is separate and
// works on any mesh with normals.
constexpr float kPolyhedraPi = std::numbers::pi_v<float>;
constexpr float kPhi = 1.618034F;
constexpr float kInvPhi = 0.618034F;

// Longitude gives u and latitude v: +X maps to (0.5, 0.5) and +Y to v = 0. At -X, u jumps between
// 0 and 1, which is the seam mend_seam repairs. The clamp keeps a rounding excess above 1 out of
// asin.
Vec2 spherical_uv(Vec3 d) {
  const Vec3 e = normalize_or_zero(d);
  return {0.5F - std::atan2(e.z, e.x) / (2.0F * kPolyhedraPi), 0.5F - std::asin(std::clamp(e.y, -1.0F, 1.0F)) / kPolyhedraPi};
}

std::vector<Vec3> concat(std::initializer_list<std::vector<Vec3>> lists) {
  std::vector<Vec3> out;
  for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
  return out;
}

std::vector<Vec3> cube() { return signs({1, 1, 1}); }
std::vector<Vec3> ico() { return concat({signs({0, 1, kPhi}), signs({1, kPhi, 0}), signs({kPhi, 0, 1})}); }
// The 8 cube corners and three sets of 4 make 20 vertices. They also point along the 20 face
// directions of the icosahedron, and its 12 vertices along the faces of this solid.
std::vector<Vec3> dodeca() {
  return concat({cube(), signs({0, kPhi, kInvPhi}), signs({kPhi, kInvPhi, 0}), signs({kInvPhi, 0, kPhi})});
}
std::vector<Vec3> octa() { return {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}; }
std::vector<Vec3> tetra() { return {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}; }

}  // namespace

// Tries all eight sign patterns and drops repeats. Because -0 equals 0, (1, 1, 1) gives 8 points
// but a vector with one zero gives 4.
std::vector<Vec3> signs(Vec3 v) {
  std::vector<Vec3> out;
  for (int i = 0; i < 8; ++i) {
    const Vec3 s{(i & 4) != 0 ? -v.x : v.x, (i & 2) != 0 ? -v.y : v.y, (i & 1) != 0 ? -v.z : v.z};
    if (std::ranges::find(out, s) == out.end()) out.push_back(s);
  }
  return out;
}

std::vector<HullFace> hull_faces(std::span<const Vec3> vertices, std::span<const Vec3> directions) {
  std::vector<HullFace> faces;
  faces.reserve(directions.size());
  for (const Vec3& direction : directions) {
    // Directions may have any length except zero, which would divide by zero here.
    const Vec3 n = direction * (1.0F / direction.length());
    float top = std::numeric_limits<float>::lowest();
    for (const Vec3& v : vertices) {
      const float d = n.dot(v);
      if (d > top) top = d;  // a NaN is ignored
    }
    HullFace face{n, {}};
    // Corners of one face differ slightly through rounding, so those within a small margin of the
    // farthest distance count as lying on it.
    const float tolerance = 0.0001F * std::max(std::abs(top), 1.0F);
    Vec3 centre{};
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (n.dot(vertices[i]) >= top - tolerance) {
        face.vertices.push_back(static_cast<std::uint32_t>(i));
        centre = centre + vertices[i];
      }
    }
    if (!face.vertices.empty()) centre = centre * (1.0F / static_cast<float>(face.vertices.size()));
    const Vec3 u = any_orthonormal(n);
    const Vec3 w = n.cross(u);
    const auto angle = [&](std::uint32_t i) {
      const Vec3 d = vertices[i] - centre;
      return std::atan2(d.dot(w), d.dot(u));
    };
    // Sorting by angle around the face centre, with w = n x u, puts the corners counter-clockwise
    // as seen from outside. The fans and triangles built from them depend on that order.
    std::ranges::stable_sort(face.vertices,
                             [&](std::uint32_t a, std::uint32_t b) { return std::strong_order(angle(a), angle(b)) < 0; });
    faces.push_back(std::move(face));
  }
  return faces;
}

MeshData solid(std::span<const Vec3> vertices, std::span<const Vec3> directions) {
  MeshData m = empty_mesh();
  float largest = 0.0F;
  for (const Vec3& v : vertices) largest = std::max({largest, std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  // Scales the largest coordinate to 0.5, so the solid fits a unit cube about the origin. The
  // vertices must not all be zero.
  const float scale = 0.5F / largest;
  for (const HullFace& face : hull_faces(vertices, directions)) {
    const std::uint32_t q = count(m);
    for (const auto i : face.vertices) push(m, vertices[i] * scale, face.normal, spherical_uv(vertices[i]));
    // A fan from the first corner, which works because the faces are convex: a pentagon gives 3
    // triangles.
    for (std::uint32_t k = 1; k + 1 < face.vertices.size(); ++k) tri(m, q, q + k, q + k + 1);
  }
  mend_seam(m);
  return m;
}

MeshData solid_of(Solid kind) {
  switch (kind) {
    case Solid::Tetrahedron: {
      auto faces = tetra();
      // Each face of a tetrahedron lies opposite a vertex, so the negated vertices serve as face
      // directions.
      for (auto& f : faces) f = neg(f);
      return solid(tetra(), faces);
    }
    case Solid::Octahedron: return solid(octa(), cube());
    case Solid::Dodecahedron: return solid(dodeca(), ico());
    case Solid::Icosahedron: return solid(ico(), dodeca());
  }
  return empty_mesh();
}

MeshData icosphere(std::uint32_t subdivisions) {
  const auto base = ico();
  std::vector<Vec3> points;
  // Subdividing s times gives 10 * 4^s + 2 points, 642 for s = 3. The limit of 6 bounds only this
  // reservation, not the loop below.
  points.reserve(10 * (std::size_t{1} << (2 * std::min<std::uint32_t>(subdivisions, 6))) + 2);
  for (const Vec3& v : base) points.push_back(normalize_or_zero(v));
  std::vector<std::array<std::uint32_t, 3>> triangles;
  for (const HullFace& face : hull_faces(base, dodeca())) {
    triangles.push_back({face.vertices[0], face.vertices[1], face.vertices[2]});
  }
  for (std::uint32_t s = 0; s < subdivisions; ++s) {
    std::unordered_map<std::uint64_t, std::uint32_t> middle;
    middle.reserve(triangles.size() * 2);
    const auto midpoint = [&](std::uint32_t i, std::uint32_t j) {
      // Putting the smaller index in the high half gives an edge the same key from both sides, so
      // neighbouring triangles share one midpoint and the surface has no cracks.
      const std::uint64_t key = (static_cast<std::uint64_t>(std::min(i, j)) << 32) | std::max(i, j);
      const auto [it, fresh] = middle.try_emplace(key, static_cast<std::uint32_t>(points.size()));
      if (fresh) points.push_back(normalize_or_zero((points[i] + points[j]) * 0.5F));
      return it->second;
    };
    std::vector<std::array<std::uint32_t, 3>> next;
    next.reserve(triangles.size() * 4);
    for (const auto& [a, b, c] : triangles) {
      const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
      // Three corner triangles and one in the middle, all wound like their parent; the 20 starting
      // faces become 1280 after three rounds.
      next.push_back({a, ab, ca});
      next.push_back({b, bc, ab});
      next.push_back({c, ca, bc});
      next.push_back({ab, bc, ca});
    }
    triangles = std::move(next);
  }
  MeshData m = empty_mesh();
  m.positions.reserve(points.size());
  m.normals.reserve(points.size());
  m.uvs->reserve(points.size());
  // The points have unit length, so they serve directly as normals, while the halved positions
  // give a radius of 0.5.
  for (const Vec3& p : points) push(m, p * 0.5F, p, spherical_uv(p));
  m.indices.reserve(triangles.size() * 3);
  for (const auto& [a, b, c] : triangles) tri(m, a, b, c);
  mend_seam(m);
  return m;
}

void mend_seam(MeshData& mesh) {
  if (!mesh.uvs) return;
  auto& uvs = *mesh.uvs;
  struct Pending {
    std::uint32_t source;
    Vec2 uv;
  };
  // New vertices are collected first and appended after the loop, so their indices count on from
  // the original vertex total.
  std::vector<Pending> pending;
  const auto before = static_cast<std::uint32_t>(mesh.positions.size());
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    std::uint32_t* corner = &mesh.indices[t];
    const float u[3] = {uvs[corner[0]].x, uvs[corner[1]].x, uvs[corner[2]].x};
    // A triangle spanning more than half the texture crosses the seam. With u at 0.95, 0.98 and
    // 0.03, the last corner gets a copy at 1.03.
    const bool wraps = std::max({u[0], u[1], u[2]}) - std::min({u[0], u[1], u[2]}) > 0.5F;
    bool pole[3];
    float others = 0.0F;
    int others_count = 0;
    for (int c = 0; c < 3; ++c) {
      // A pole has no longitude of its own, so each triangle touching it gets a copy whose u is
      // the mean of its other corners: 0.95 and 1.03 give 0.99.
      pole[c] = std::abs(normalize_or_zero(mesh.positions[corner[c]]).y) > 0.9999F;
      if (!pole[c]) {
        others += wraps && u[c] < 0.5F ? u[c] + 1.0F : u[c];
        ++others_count;
      }
    }
    for (int c = 0; c < 3; ++c) {
      const float v = uvs[corner[c]].y;
      std::optional<Vec2> fresh;
      if (pole[c] && others_count > 0) fresh = Vec2{others / static_cast<float>(others_count), v};
      else if (wraps && u[c] < 0.5F) fresh = Vec2{u[c] + 1.0F, v};
      if (fresh) {
        pending.push_back({corner[c], *fresh});
        corner[c] = before + static_cast<std::uint32_t>(pending.size() - 1);
      }
    }
  }
  for (const Pending& p : pending) {
    mesh.positions.push_back(mesh.positions[p.source]);
    mesh.normals.push_back(mesh.normals[p.source]);
    if (mesh.colors) mesh.colors->push_back((*mesh.colors)[p.source]);
    uvs.push_back(p.uv);
  }
}

MeshData instanced(const MeshData& mesh, std::span<const InstanceTransform> transforms,
                   std::span<const std::array<float, 4>> colors) {
  MeshData out;
  out.colors.emplace();
  if (mesh.uvs) out.uvs.emplace();
  // Stops at the shorter list, so a vertex without a normal is not copied. Texture coordinates are
  // copied whole and must match the vertex count to stay aligned.
  const std::size_t vertices = std::min(mesh.positions.size(), mesh.normals.size());
  for (std::size_t k = 0; k < transforms.size(); ++k) {
    const auto& t = transforms[k];
    // Colours repeat in turn, so a third copy with two colours takes the first again; an empty
    // list gives white.
    const std::array<float, 4> color = colors.empty() ? std::array<float, 4>{1, 1, 1, 1} : colors[k % colors.size()];
    const auto q = static_cast<std::uint32_t>(out.positions.size());
    for (std::size_t i = 0; i < vertices; ++i) {
      const Vec3 p = mesh.positions[i], n = mesh.normals[i];
      out.positions.push_back(t.rotation.rotate({p.x * t.scale.x, p.y * t.scale.y, p.z * t.scale.z}) + t.translation);
      // The inverse transpose of R S is R S^-1.
      out.normals.push_back(normalize_or_zero(t.rotation.rotate({n.x / t.scale.x, n.y / t.scale.y, n.z / t.scale.z})));
      out.colors->push_back(color);
    }
    if (mesh.uvs) out.uvs->insert(out.uvs->end(), mesh.uvs->begin(), mesh.uvs->end());
    // Indices move up by the vertices already written: the second copy of a 24-vertex mesh starts
    // at 24.
    for (const auto i : mesh.indices) out.indices.push_back(i + q);
  }
  return out;
}

}  // namespace tsr_deck::scene::geometry
