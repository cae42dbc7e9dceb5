// The dispatch of `build`, surfaces of revolution and the simple unit
// primitives: cuboid, plane, sphere, cylinder, cone, capsule and torus.
#include <algorithm>
#include <numbers>

#include "scene/vec.hpp"

namespace tsr_deck::scene::geometry {
namespace {

using namespace vec;
constexpr float kPi = std::numbers::pi_v<float>;

// Each face is built from its normal n and its up direction u, with the right-hand direction taken
// as u cross n. For n = (1,0,0) and u = (0,1,0) that gives r = (0,0,-1), so the first corner is
// (0.5,-0.5,0.5) and the corners run counterclockwise seen from outside. A new table entry needs u
// perpendicular to n, both of unit length, or the face is skewed.
MeshData cuboid() {
  MeshData m = empty_mesh();
  struct Face {
    Vec3 n, u;
  };
  static constexpr Face faces[] = {{{1, 0, 0}, {0, 1, 0}},  {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, -1}},
                                   {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const Vec3 c = f.n * 0.5F;
    const Vec3 r = f.u.cross(f.n);
    const Vec3 hr = r * 0.5F, hu = f.u * 0.5F;
    // The index of this face's first vertex, taken before the pushes. Faces share no vertices,
    // which gives every corner the flat normal of its own face.
    const std::uint32_t q = count(m);
    push(m, c - hr - hu, f.n, {0, 1});
    push(m, c + hr - hu, f.n, {1, 1});
    push(m, c + hr + hu, f.n, {1, 0});
    push(m, c - hr + hu, f.n, {0, 0});
    tri(m, q, q + 1, q + 2);
    tri(m, q, q + 2, q + 3);
  }
  return m;
}

// Two triangles, counterclockwise seen from +z, so the front faces +z. The v coordinate is 0 along
// the upper edge (y = 0.5) and 1 along the lower one.
MeshData plane() {
  MeshData m = empty_mesh();
  const Vec3 n{0, 0, 1};
  push(m, {-0.5F, -0.5F, 0}, n, {0, 1});
  push(m, {0.5F, -0.5F, 0}, n, {1, 1});
  push(m, {0.5F, 0.5F, 0}, n, {1, 0});
  push(m, {-0.5F, 0.5F, 0}, n, {0, 0});
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

// Sweeps the polar angle t from 0 at y = 0.5 down to pi at y = -0.5 and lets revolve turn the half
// circle about the y axis. There are half as many rings as segments but at least 2, so that a row
// lies between the poles; 32 segments give 16 rings and 17 rows.
MeshData sphere(std::uint32_t segments) {
  MeshData m = empty_mesh();
  const std::uint32_t rings = std::max<std::uint32_t>(segments / 2, 2);
  std::vector<Row> rows;
  for (std::uint32_t i = 0; i <= rings; ++i) {
    const float t = static_cast<float>(i) * kPi / static_cast<float>(rings);
    rows.push_back(Row::make(0.5F * std::sin(t), 0.5F * std::cos(t), std::sin(t), std::cos(t),
                             static_cast<float>(i) / static_cast<float>(rings)));
  }
  revolve(m, rows, segments, false);
  return m;
}

// The row runs from the centre to the rim, like the cylinder's top, yet has to face down; callers
// therefore pass it to revolve with flip set.
constexpr Row kBottom[] = {{0, -0.5F, 0, -1, 0}, {0.5F, -0.5F, 0, -1, 1}};

MeshData cylinder(std::uint32_t segments) {
  MeshData m = empty_mesh();
  // Side and caps are separate surfaces because the rim needs two normals, one pointing outwards
  // and one along the axis. Rows that run from high y to low y face outwards without flip.
  const Row side[] = {{0.5F, 0.5F, 1, 0, 0}, {0.5F, -0.5F, 1, 0, 1}};
  const Row top[] = {{0, 0.5F, 0, 1, 0}, {0.5F, 0.5F, 0, 1, 1}};
  revolve(m, side, segments, false);
  revolve(m, top, segments, false);
  revolve(m, kBottom, segments, true);
  return m;
}

MeshData cone(std::uint32_t segments) {
  MeshData m = empty_mesh();
  // The normal is perpendicular to the slope: radius 0.5 over height 1 gives (1, 0.5) / sqrt(1.25)
  // = (0.894, 0.447). The apex row has radius 0 but keeps the slanted normal, so each copy of the
  // apex is shaded in its own direction.
  const Row side[] = {{0, 0.5F, 0.8944272F, 0.4472136F, 0}, {0.5F, -0.5F, 0.8944272F, 0.4472136F, 1}};
  revolve(m, side, segments, false);
  revolve(m, kBottom, segments, true);
  return m;
}

MeshData capsule(float radius, std::uint32_t segments) {
  MeshData m = empty_mesh();
  // The height stays 1 whatever the radius: two caps of height r and a straight wall of 2 * half.
  // Radius 0.2 gives half = 0.3, and at 0.5 the wall shrinks to nothing.
  const float r = std::clamp(radius, 0.001F, 0.5F);
  const float half = 0.5F - r;
  const std::uint32_t n = std::clamp<std::uint32_t>(segments / 3, 2, 8);
  std::vector<Row> rows;
  const auto angle = [&](std::uint32_t i) { return static_cast<float>(i) * (kPi / 2.0F) / static_cast<float>(n); };
  for (std::uint32_t i = 0; i <= n; ++i) {
    const float a = angle(i);
    rows.push_back(Row::make(r * std::sin(a), half + r * std::cos(a), std::sin(a), std::cos(a), 0));
  }
  // Starts again at n, so the equator occurs twice, once at +half and once at -half. The quads
  // between those two rows form the straight wall.
  for (std::uint32_t i = n; i <= 2 * n; ++i) {
    const float a = angle(i);
    rows.push_back(Row::make(r * std::sin(a), r * std::cos(a) - half, std::sin(a), std::cos(a), 0));
  }
  float total = 0.0F;
  // Spaces v by length along the profile instead of by row, which keeps a texture from stretching
  // over the wall. With r = 0.25 and n = 8 a cap measures about 0.392 and the wall 0.5, so the
  // upper equator gets v = 0.305.
  for (std::size_t k = 1; k < rows.size(); ++k) total += std::hypot(rows[k].radius - rows[k - 1].radius, rows[k].y - rows[k - 1].y);
  total = std::max(total, 0.000001F);
  float along = 0.0F;
  for (std::size_t k = 1; k < rows.size(); ++k) {
    along += std::hypot(rows[k].radius - rows[k - 1].radius, rows[k].y - rows[k - 1].y);
    rows[k].v = along / total;
  }
  revolve(m, rows, std::max<std::uint32_t>(segments, 3), false);
  return m;
}

MeshData torus(float thickness) {
  MeshData m = empty_mesh();
  // Scales the torus so that big + small = 0.5, an outer diameter of 1 for any thickness.
  // Thickness 0.25 gives k = 0.4, big = 0.4 and small = 0.1.
  const float k = 0.5F / (1.0F + thickness);
  const float big = k, small = thickness * k;
  for (int i = 0; i <= 24; ++i) {
    const float theta = static_cast<float>(i) * 2.0F * kPi / 24.0F;
    for (int j = 0; j <= 48; ++j) {
      const float phi = static_cast<float>(j) * 2.0F * kPi / 48.0F;
      const float ring = big + small * std::cos(theta);
      push(m, {ring * std::cos(phi), small * std::sin(theta), ring * std::sin(phi)},
           {std::cos(theta) * std::cos(phi), std::sin(theta), std::cos(theta) * std::sin(phi)},
           {1.0F - static_cast<float>(j) / 48.0F, 1.0F - static_cast<float>(i) / 24.0F});
    }
  }
  for (std::uint32_t i = 0; i < 24; ++i) {
    for (std::uint32_t j = 0; j < 48; ++j) {
      // The stride is 49 because each of the 25 rows holds 48 columns plus a repeated seam vertex,
      // which lets u reach both 0 and 1.
      const std::uint32_t a = i * 49 + j;
      tri(m, a, a + 49, a + 1);
      tri(m, a + 1, a + 49, a + 50);
    }
  }
  return m;
}

}  // namespace

// Expects (rows + 1) * (columns + 1) vertices already stored row by row from base; rows and
// columns count cells. With base 0 and 2 columns the first cell has a = 0 and b = 3, giving
// (0,1,3) and (1,4,3), or with flip (0,3,1) and (1,3,4).
void quads(MeshData& mesh, std::uint32_t base, std::uint32_t rows, std::uint32_t columns, bool flip) {
  if (rows == 0 || columns == 0) return;
  const std::uint32_t stride = columns + 1;
  mesh.indices.reserve(mesh.indices.size() + static_cast<std::size_t>(rows) * columns * 6);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t j = 0; j < columns; ++j) {
      const std::uint32_t a = base + r * stride + j;
      const std::uint32_t b = a + stride;
      if (flip) {
        tri(mesh, a, b, a + 1);
        tri(mesh, a + 1, b, b + 1);
      } else {
        tri(mesh, a, a + 1, b);
        tri(mesh, a + 1, b + 1, b);
      }
    }
  }
}

// Appends to the mesh, so several calls can build up one solid. Each row yields segments + 1
// vertices, the last repeating the first position with u = 0 instead of 1. Rows of radius 0 yield
// as many, since quads relies on an equal stride.
void revolve(MeshData& mesh, std::span<const Row> rows, std::uint32_t segments, bool flip) {
  if (!mesh.uvs) mesh.uvs.emplace();
  const std::uint32_t base = count(mesh);
  for (const Row& row : rows) {
    for (std::uint32_t j = 0; j <= segments; ++j) {
      const float angle = static_cast<float>(j) * 2.0F * kPi / static_cast<float>(segments);
      const float s = std::sin(angle), c = std::cos(angle);
      push(mesh, {c * row.radius, row.y, s * row.radius}, {c * row.normal_radius, row.normal_y, s * row.normal_radius},
           {1.0F - static_cast<float>(j) / static_cast<float>(segments), row.v});
    }
  }
  // An empty span is caught here because size() - 1 would wrap round to a huge row count.
  quads(mesh, base, rows.empty() ? 0 : static_cast<std::uint32_t>(rows.size() - 1), segments, flip);
}

// The kind is matched at compile time, and a type not named in the chain falls through to extrude.
// A new kind therefore needs its own branch before the last one. For a tube the same closed flag
// goes to both the smoothing and the sweep, which must agree on whether the ends join.
MeshData build(const Geometry& geometry) {
  return std::visit(
      [](const auto& g) -> MeshData {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, Cuboid>) return cuboid();
        else if constexpr (std::is_same_v<T, Plane>) return plane();
        else if constexpr (std::is_same_v<T, Sphere>) return sphere(g.segments);
        else if constexpr (std::is_same_v<T, Cylinder>) return cylinder(g.segments);
        else if constexpr (std::is_same_v<T, Cone>) return cone(g.segments);
        else if constexpr (std::is_same_v<T, Capsule>) return capsule(g.radius, g.segments);
        else if constexpr (std::is_same_v<T, Torus>) return torus(g.thickness);
        else if constexpr (std::is_same_v<T, Tube>) return sweep(catmull_rom(g.points, g.closed), g.radius, g.closed, g.sides);
        else if constexpr (std::is_same_v<T, TorusKnot>) return torus_knot(g.p, g.q, g.thickness);
        else if constexpr (std::is_same_v<T, Icosphere>) return icosphere(g.subdivisions);
        else if constexpr (std::is_same_v<T, Icosahedron>) return solid_of(Solid::Icosahedron);
        else if constexpr (std::is_same_v<T, Octahedron>) return solid_of(Solid::Octahedron);
        else if constexpr (std::is_same_v<T, Dodecahedron>) return solid_of(Solid::Dodecahedron);
        else if constexpr (std::is_same_v<T, Tetrahedron>) return solid_of(Solid::Tetrahedron);
        else if constexpr (std::is_same_v<T, Groove>) return groove(g);
        else if constexpr (std::is_same_v<T, Lathe>) return lathe(g);
        else return extrude(g);
      },
      geometry.kind);
}

}  // namespace tsr_deck::scene::geometry
