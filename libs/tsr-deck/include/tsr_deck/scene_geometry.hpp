// Scene geometry: a kind name plus options, read into one of seventeen
// checked shapes, and the builders that turn each into a triangle mesh.
// Solid kinds are unit-sized and centred at the origin; the path kinds
// (tube, lathe, extrude, groove) keep their points' own units. Meshes are
// right-handed with y up, wind counter-clockwise seen from outside, have v
// growing downwards and duplicate their seam vertices.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_model/math.hpp"
#include "tsr_deck/shapes.hpp"

namespace tsr_deck::scene::geometry {

using deck_model::Vec2;
using deck_model::Vec3;
using shapes::MeshData;

// How the parser reads a caller's option map. Each operation gives nothing
// both for a missing key and for a value of another type; a list with any
// element that is not a point of the asked size gives nothing as a whole.
class Options {
 public:
  virtual ~Options() = default;
  virtual std::optional<float> num(std::string_view key) const = 0;
  virtual std::optional<std::vector<Vec3>> points3(std::string_view key) const = 0;
  virtual std::optional<std::vector<Vec2>> points2(std::string_view key) const = 0;
  virtual std::optional<bool> flag(std::string_view key) const = 0;
};

struct Cuboid {
  friend bool operator==(const Cuboid&, const Cuboid&) = default;
};
struct Sphere {
  std::uint32_t segments = 32;
  friend bool operator==(const Sphere&, const Sphere&) = default;
};
struct Icosphere {
  std::uint32_t subdivisions = 3;
  friend bool operator==(const Icosphere&, const Icosphere&) = default;
};
struct Icosahedron {
  friend bool operator==(const Icosahedron&, const Icosahedron&) = default;
};
struct Octahedron {
  friend bool operator==(const Octahedron&, const Octahedron&) = default;
};
struct Dodecahedron {
  friend bool operator==(const Dodecahedron&, const Dodecahedron&) = default;
};
struct Tetrahedron {
  friend bool operator==(const Tetrahedron&, const Tetrahedron&) = default;
};
struct Torus {
  float thickness = 0.3F;
  friend bool operator==(const Torus&, const Torus&) = default;
};
struct TorusKnot {
  std::uint32_t p = 2, q = 3;
  float thickness = 0.15F;
  friend bool operator==(const TorusKnot&, const TorusKnot&) = default;
};
struct Capsule {
  float radius = 0.25F;
  std::uint32_t segments = 24;
  friend bool operator==(const Capsule&, const Capsule&) = default;
};
struct Cone {
  std::uint32_t segments = 32;
  friend bool operator==(const Cone&, const Cone&) = default;
};
struct Cylinder {
  std::uint32_t segments = 32;
  friend bool operator==(const Cylinder&, const Cylinder&) = default;
};
struct Plane {
  friend bool operator==(const Plane&, const Plane&) = default;
};
struct Tube {
  std::vector<Vec3> points;
  float radius = 0.02F;
  std::uint32_t sides = 12;
  bool closed = false;
  friend bool operator==(const Tube&, const Tube&) = default;
};
struct Lathe {
  std::vector<Vec2> profile;  // (radius, height)
  std::uint32_t segments = 32;
  friend bool operator==(const Lathe&, const Lathe&) = default;
};
struct Extrude {
  std::vector<Vec2> outline;
  float depth = 0.1F;
  friend bool operator==(const Extrude&, const Extrude&) = default;
};
struct Groove {
  std::vector<Vec3> points;
  float width = 0.03F;
  float depth = 0.0045F;
  float wall = 0.0075F;
  bool round_start = true, round_end = true, closed = false;
  friend bool operator==(const Groove&, const Groove&) = default;
};

// The variant order is the kinds' fixed order.
using Kind = std::variant<Cuboid, Sphere, Icosphere, Icosahedron, Octahedron, Dodecahedron, Tetrahedron, Torus,
                          TorusKnot, Capsule, Cone, Cylinder, Plane, Tube, Lathe, Extrude, Groove>;

// The canonical kind names in the same order.
inline constexpr std::array<std::string_view, 17> kKindNames = {
    "cuboid", "sphere",   "icosphere", "icosahedron", "octahedron", "dodecahedron", "tetrahedron", "torus", "torus-knot",
    "capsule", "cone", "cylinder", "plane", "tube", "lathe", "extrude", "groove"};

struct Geometry {
  Kind kind;

  // "_" reads as "-"; names and aliases match exactly. Out-of-range numbers
  // are clamped and wrongly typed options take their defaults; only missing
  // point lists, bad point counts and non-positive sizes are errors.
  static std::expected<Geometry, std::string> parse(std::string_view kind, const Options& options);
  bool is_path() const;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The mesh of a geometry: no colours, one texture coordinate per vertex.
MeshData build(const Geometry& geometry);

// One ring of a surface of revolution.
struct Row {
  float radius = 0.0F, y = 0.0F, normal_radius = 0.0F, normal_y = 0.0F, v = 0.0F;
  static Row make(float radius, float y, float normal_radius, float normal_y, float v) {
    return {radius, y, normal_radius, normal_y, v};
  }
};

// The triangles of a grid of (rows + 1) x (columns + 1) vertices already in
// the mesh from `base`, line after line.
void quads(MeshData& mesh, std::uint32_t base, std::uint32_t rows, std::uint32_t columns, bool flip);
// Appends the rows spun about Y in `segments` columns, the first and last
// column at the same place with u 1 and 0.
void revolve(MeshData& mesh, std::span<const Row> rows, std::uint32_t segments, bool flip);

// A circle of `sides` swept along the path with rotation-minimising frames;
// an open path gets flat end caps.
MeshData sweep(std::span<const Vec3> path, float radius, bool closed, std::uint32_t sides);
// Eight uniform Catmull-Rom samples per segment; an open path ends on its
// last point.
std::vector<Vec3> catmull_rom(std::span<const Vec3> points, bool closed);
// The (p, q) knot swept and fitted into the unit box.
MeshData torus_knot(std::uint32_t p, std::uint32_t q, float thickness);

// The eight sign variants of a vector, repeats left out.
std::vector<Vec3> signs(Vec3 v);
struct HullFace {
  Vec3 normal;
  std::vector<std::uint32_t> vertices;  // counter-clockwise seen from outside
};
std::vector<HullFace> hull_faces(std::span<const Vec3> vertices, std::span<const Vec3> directions);
// The flat-shaded convex solid with those face directions, fitted into the
// unit cube.
MeshData solid(std::span<const Vec3> vertices, std::span<const Vec3> directions);
MeshData icosphere(std::uint32_t subdivisions);
// Splits the vertices of triangles that wrap around the spherical mapping's
// seam or touch a pole.
void mend_seam(MeshData& mesh);

struct InstanceTransform {
  Vec3 translation;
  deck_model::Quat rotation;
  Vec3 scale{1.0F, 1.0F, 1.0F};
};
// Copies of the mesh, one per transform, tinted colors[k mod count] (white
// without colours), merged into one mesh.
MeshData instanced(const MeshData& mesh, std::span<const InstanceTransform> transforms,
                   std::span<const std::array<float, 4>> colors);

// Adaptive Catmull-Rom: more samples on sharper turns, 1 to 8 per segment.
std::vector<Vec3> smooth_path(std::span<const Vec3> points, bool closed);
// A channel along the path below it (+Z up), with skirts and rounded ends.
MeshData groove(const Groove& groove);
MeshData lathe(const Lathe& lathe);
MeshData extrude(const Extrude& extrude);

}  // namespace tsr_deck::scene::geometry
