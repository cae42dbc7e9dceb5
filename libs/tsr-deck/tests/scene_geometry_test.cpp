// Geometry descriptions and the mesh builders of every kind.
#include "tsr_deck/scene_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <variant>

namespace tsr_deck::scene::geometry {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

using Value = std::variant<float, std::string, bool, std::vector<Vec3>, std::vector<Vec2>>;

// Options over a plain map: a value of another type reads as absent.
class Map : public Options {
 public:
  Map() = default;
  Map(std::initializer_list<std::pair<const std::string, Value>> values) : values_(values) {}
  std::optional<float> num(std::string_view key) const override { return get<float>(key); }
  std::optional<std::vector<Vec3>> points3(std::string_view key) const override { return get<std::vector<Vec3>>(key); }
  std::optional<std::vector<Vec2>> points2(std::string_view key) const override { return get<std::vector<Vec2>>(key); }
  std::optional<bool> flag(std::string_view key) const override { return get<bool>(key); }

 private:
  // The held type decides, not just the key: a list of 2D points stored under "points" reads as
  // absent when 3D points are asked for. The parser then reports the option as missing or takes
  // its default.
  template <class T>
  std::optional<T> get(std::string_view key) const {
    // The map's default ordering has no lookup by string_view, so the key is copied into a string
    // first.
    const auto it = values_.find(std::string(key));
    if (it == values_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }
  std::map<std::string, Value> values_;
};

// A failed parse is recorded as a test failure, but a default Geometry is still returned so that
// the caller's loop can go on. The error is read only when there is no value.
Geometry parsed(std::string_view kind, const Map& options = {}) {
  auto g = Geometry::parse(kind, options);
  EXPECT_TRUE(g) << kind << ": " << (g ? "" : g.error());
  return g ? *g : Geometry{};
}

// Success becomes the text "ok", so one table can hold both accepted and rejected input and
// compare plain strings.
std::string error(std::string_view kind, const Map& options = {}) {
  auto g = Geometry::parse(kind, options);
  return g ? std::string("ok") : g.error();
}

// Points one unit apart along x. Tests use them where the number of points matters rather than the
// shape.
std::vector<Vec3> line_of(std::size_t n) {
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({static_cast<float>(i), 0, 0});
  return out;
}

TEST(GeometryParse, KindsAndAliases) {
  struct Case {
    std::string kind;
    std::size_t index;
  };
  // The index is the position of the alternative in the kind variant, so reordering that variant
  // changes these numbers. Aliases such as "ring" and "torus" have to land on the same
  // alternative.
  const Case cases[] = {{"cuboid", 0},     {"box", 0},          {"cube", 0},         {"sphere", 1},       {"icosphere", 2},
                        {"icosahedron", 3}, {"octahedron", 4},  {"dodecahedron", 5}, {"tetrahedron", 6},  {"torus", 7},
                        {"ring", 7},        {"torus-knot", 8},  {"torus_knot", 8},   {"knot", 8},         {"capsule", 9},
                        {"cone", 10},       {"cylinder", 11},   {"plane", 12},       {"quad", 12}};
  for (const auto& c : cases) EXPECT_EQ(parsed(c.kind).kind.index(), c.index) << c.kind;
  // "line" is an alias of tube and is tested apart from the table, because parsing it fails
  // without points.
  EXPECT_EQ(parsed("line", Map{{"points", line_of(2)}}).kind.index(), 13U);
  const std::string names =
      " is not a geometry (cuboid, sphere, icosphere, icosahedron, octahedron, dodecahedron, tetrahedron, torus, "
      "torus-knot, capsule, cone, cylinder, plane, tube, lathe, extrude, groove)";
  // Names are case-sensitive, and an underscore becomes a hyphen before the lookup. That is why
  // "torus_knot" is found and why the message for "box_" shows "box-". Quotes and line breaks are
  // escaped in the message.
  EXPECT_EQ(error("Torus"), "\"Torus\"" + names);
  EXPECT_EQ(error("box_"), "\"box-\"" + names);
  EXPECT_EQ(error("a\"b\n"), "\"a\\\"b\\n\"" + names);
}

TEST(GeometryParse, NumbersAreRoundedAndClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string kind;
    Map options;
    Geometry want;
  };
  // Counts are rounded and then clamped: 3.5 segments become 4, and 6.5 subdivisions end at the
  // limit of 6. A huge number such as 1e30 has to be limited before it becomes an integer, since
  // that conversion would be undefined. NaN lands on the lower limit, whereas a value of the wrong
  // type counts as absent and gives the default: 3 segments against 32.
  const Case cases[] = {
      {"sphere", {}, {Sphere{32}}},
      {"sphere", {{"segments", 2.5F}}, {Sphere{3}}},
      {"sphere", {{"segments", 3.5F}}, {Sphere{4}}},
      {"sphere", {{"segments", -7.0F}}, {Sphere{3}}},
      {"sphere", {{"segments", 1000.0F}}, {Sphere{256}}},
      {"sphere", {{"segments", 1e30F}}, {Sphere{256}}},
      {"sphere", {{"segments", std::string("many")}}, {Sphere{32}}},
      {"sphere", {{"segments", nan}}, {Sphere{3}}},
      {"icosphere", {{"subdivisions", -1.0F}}, {Icosphere{0}}},
      {"icosphere", {{"subdivisions", 6.5F}}, {Icosphere{6}}},
      {"torus", {{"thickness", 0.0F}}, {Torus{0.001F}}},
      {"torus", {{"thickness", 2.0F}}, {Torus{0.99F}}},
      {"knot", {{"thickness", 2.0F}, {"p", 40.0F}, {"q", 0.0F}}, {TorusKnot{16, 1, 0.5F}}},
      {"capsule", {{"radius", 3.0F}, {"segments", 100.0F}}, {Capsule{0.5F, 64}}},
      {"cone", {{"segments", 7.4F}}, {Cone{7}}},
      {"cylinder", {{"segments", true}}, {Cylinder{32}}},
      {"cuboid", {{"segments", 3.0F}}, {Cuboid{}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.kind, c.options), c.want) << c.kind;
}

TEST(GeometryParse, PathKindsAndTheirErrors) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Vec2> three{{0, 0}, {1, 0}, {0, 1}};
  struct Case {
    std::string name, kind;
    Map options;
    std::string want;
  };
  // The order of the checks shows where two options are bad at once: the number of points comes
  // before the radius or width, and the width before the depth. A list of the wrong dimension gets
  // the same message as no list. Both ends of the allowed range matter, so 4096 points pass and
  // 4097 do not.
  const Case cases[] = {
      {"tube without points", "tube", {}, "tube: needs points, a list of [x, y, z]"},
      {"tube of 2D points", "tube", {{"points", three}}, "tube: needs points, a list of [x, y, z]"},
      {"tube of 1", "tube", {{"points", line_of(1)}}, "tube: needs 2 to 4096 points"},
      {"tube of 4097", "tube", {{"points", line_of(4097)}}, "tube: needs 2 to 4096 points"},
      {"tube of 4096", "tube", {{"points", line_of(4096)}}, "ok"},
      {"count check first", "tube", {{"points", line_of(1)}, {"radius", -1.0F}}, "tube: needs 2 to 4096 points"},
      {"tube radius 0", "tube", {{"points", line_of(2)}, {"radius", 0.0F}}, "tube: radius must be larger than 0"},
      {"tube radius inf", "tube", {{"points", line_of(2)}, {"radius", inf}}, "tube: radius must be larger than 0"},
      {"lathe without profile", "lathe", {{"profile", line_of(3)}}, "lathe: needs a profile, a list of [radius, y]"},
      {"lathe of 1", "lathe", {{"profile", std::vector<Vec2>{{0, 0}}}}, "lathe: needs 2 to 4096 profile points"},
      {"extrude of 2", "extrude", {{"outline", std::vector<Vec2>{{0, 0}, {1, 0}}}}, "extrude: needs 3 to 4096 outline points"},
      {"extrude of 3", "extrude", {{"outline", three}}, "ok"},
      {"extrude without outline", "extrude", {}, "extrude: needs an outline, a list of [x, y]"},
      {"extrude depth", "extrude", {{"outline", three}, {"depth", -0.1F}}, "extrude: depth must be larger than 0"},
      {"groove without points", "groove", {}, "groove: needs points, a list of [x, y, z]"},
      {"groove of 1", "groove", {{"points", line_of(1)}, {"width", 0.0F}}, "groove: needs 2 to 4096 points"},
      {"groove width", "groove", {{"points", line_of(2)}, {"width", 0.0F}, {"depth", 0.0F}}, "groove: width must be larger than 0"},
      {"groove depth", "groove", {{"points", line_of(2)}, {"depth", 0.0F}}, "groove: depth must be larger than 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.kind, c.options), c.want) << c.name;

  // Spells out a tube's defaults: radius 0.02, 12 sides, open. The same object is then changed to
  // what the second call should give, where 99 sides are limited to 64.
  Tube tube{line_of(2), 0.02F, 12, false};
  EXPECT_EQ(parsed("tube", {{"points", line_of(2)}}), Geometry{tube});
  tube.sides = 64;
  tube.closed = true;
  EXPECT_EQ(parsed("line", {{"points", line_of(2)}, {"sides", 99.0F}, {"closed", true}}), Geometry{tube});
  // Depth and wall follow from the width when they are absent: 0.15 * 0.03 = 0.0045 and 0.25 *
  // 0.03 = 0.0075. The exact checks repeat the product, because a decimal literal may differ from
  // it in the last bit.
  const auto groove = std::get<Groove>(parsed("groove", {{"points", line_of(2)}}).kind);
  EXPECT_EQ(groove.width, 0.03F);
  EXPECT_EQ(groove.depth, 0.15F * 0.03F);
  EXPECT_NEAR(groove.depth, 0.0045F, 1e-9F);
  EXPECT_EQ(groove.wall, 0.25F * 0.03F);
  EXPECT_TRUE(groove.round_start && groove.round_end && !groove.closed);
  // A width of 1 lets the limits be read off directly: the wall is held between 0.01 and 0.5, and
  // the default is a quarter of the width.
  const auto wall = [&](Value v) {
    return std::get<Groove>(parsed("groove", {{"points", line_of(2)}, {"width", 1.0F}, {"wall", v}}).kind).wall;
  };
  EXPECT_EQ(wall(5.0F), 0.5F);
  EXPECT_EQ(wall(0.0F), 0.01F);
  EXPECT_EQ(wall(inf), 0.25F) << "a wall that is not finite counts as absent";
  EXPECT_EQ(std::get<Extrude>(parsed("extrude", {{"outline", three}}).kind).depth, 0.1F);
}

TEST(GeometryParse, OnlyThePathKindsArePaths) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    // One set of options satisfies the four path kinds together, and the other kinds ignore it.
    // The loop relies on kKindNames having the order of the variant, with the path kinds from
    // index 13 on.
    const Map options{{"points", line_of(2)},
                      {"profile", std::vector<Vec2>{{0, 0}, {1, 1}}},
                      {"outline", std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}}};
    EXPECT_EQ(parsed(kKindNames[i], options).is_path(), i >= 13) << kKindNames[i];
  }
}

// ---- builders ----

struct Counts {
  std::size_t vertices, indices;
};

Counts counts(const MeshData& m) { return {m.positions.size(), m.indices.size()}; }

// The texture coordinates are asserted before their size is read, because they are optional. A
// failed ASSERT leaves this helper but not the calling test, which goes on with its own checks.
void expect_well_formed(const MeshData& m, const std::string& name) {
  EXPECT_EQ(m.normals.size(), m.positions.size()) << name;
  ASSERT_TRUE(m.uvs) << name;
  EXPECT_EQ(m.uvs->size(), m.positions.size()) << name;
  EXPECT_FALSE(m.colors) << name;
  EXPECT_EQ(m.indices.size() % 3, 0U) << name;
  for (const auto i : m.indices) ASSERT_LT(i, m.positions.size()) << name;
}

// The sum over triangles of (cross product · centroid): positive when the
// triangles wind counter-clockwise seen from outside a solid around the
// origin.
float outward(const MeshData& m) {
  float sum = 0;
  for (std::size_t t = 0; t < m.indices.size(); t += 3) {
    const Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
    sum += (b - a).cross(c - a).dot((a + b + c) * (1.0F / 3.0F));
  }
  return sum;
}

TEST(GeometryBuild, SolidCountsAndFacing) {
  struct Case {
    std::string name;
    Geometry g;
    Counts want;
  };
  // Revolved shapes have one column more than segments, because the seam column is stored twice.
  // Sphere 32 has 17 rows of 33 = 561 vertices and 16 * 32 cells of 6 indices = 3072. Polyhedra
  // share no corners between faces: a dodecahedron has 12 * 5 = 60 vertices and 12 * 3 triangles =
  // 108 indices.
  const Case cases[] = {
      {"cuboid", {Cuboid{}}, {24, 36}},
      {"sphere 32", {Sphere{32}}, {561, 3072}},
      {"sphere 3", {Sphere{3}}, {12, 36}},
      {"cylinder 8", {Cylinder{8}}, {54, 144}},
      {"cone 8", {Cone{8}}, {36, 96}},
      {"capsule 64", {Capsule{0.25F, 64}}, {18 * 65, 6 * 17 * 64}},
      {"capsule 3", {Capsule{0.5F, 3}}, {6 * 4, 6 * 5 * 3}},
      {"torus thin", {Torus{0.001F}}, {1225, 6912}},
      {"torus thick", {Torus{0.99F}}, {1225, 6912}},
      {"tetrahedron", {Tetrahedron{}}, {12, 12}},
      {"octahedron", {Octahedron{}}, {24, 24}},
      {"dodecahedron", {Dodecahedron{}}, {60, 108}},
      {"icosahedron", {Icosahedron{}}, {60, 60}},
  };
  for (const auto& c : cases) {
    const MeshData m = build(c.g);
    expect_well_formed(m, c.name);
    const Counts got = counts(m);
    // Polyhedra go by a lower bound, since mending the texture seam may add copies of vertices.
    // Their index count stays exact, because mending redirects indices and adds no triangles.
    if (c.name.find("hedron") == std::string::npos) {
      EXPECT_EQ(got.vertices, c.want.vertices) << c.name;
    } else {
      EXPECT_GE(got.vertices, c.want.vertices) << c.name << ": seam copies come on top";
    }
    EXPECT_EQ(got.indices, c.want.indices) << c.name;
    EXPECT_GT(outward(m), 0.0F) << c.name << " faces outwards";
    for (const Vec3& p : m.positions) {
      ASSERT_LE(std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}), 0.5F + 1e-5F) << c.name << " fits the unit box";
    }
  }
}

TEST(GeometryBuild, RevolvedSurfaces) {
  const MeshData sphere = build({Sphere{32}});
  // The pole row has 33 vertices at one point, one per column, so that each can carry its own
  // texture coordinate.
  for (int j = 0; j <= 32; ++j) {
    EXPECT_NEAR(sphere.positions[j].y, 0.5F, 1e-6F);
    EXPECT_NEAR(std::hypot(sphere.positions[j].x, sphere.positions[j].z), 0.0F, 1e-6F) << "the north pole row";
  }
  // Vertices 33 and 65 are the first and last of the second row. They share a position, but u runs
  // from 1 down to 0 between them, so the texture does not wrap back inside one cell.
  EXPECT_EQ((*sphere.uvs)[33].x, 1.0F);
  EXPECT_EQ((*sphere.uvs)[65].x, 0.0F) << "the seam column repeats with u 0";
  EXPECT_NEAR(sphere.positions[33].x, sphere.positions[65].x, 1e-6F);

  const MeshData capsule = build({Capsule{0.25F, 64}});
  EXPECT_EQ(capsule.positions.size() / 65, 18U) << "18 rows";
  EXPECT_EQ((*capsule.uvs).front().y, 0.0F);
  EXPECT_NEAR((*capsule.uvs).back().y, 1.0F, 1e-6F) << "v runs pole to pole";

  // The thickness changes the tube and the ring's centre line together, so the outer radius stays
  // at 0.5 for thin and thick rings alike.
  for (const float thickness : {0.001F, 0.3F, 0.99F}) {
    const MeshData torus = build({Torus{thickness}});
    float outer = 0;
    for (const Vec3& p : torus.positions) outer = std::max(outer, std::hypot(p.x, p.z));
    EXPECT_NEAR(outer, 0.5F, 1e-5F) << thickness;
  }

  const MeshData cylinder = build({Cylinder{8}});
  // With 8 segments a row has 9 vertices, and the six rows make three strips: the wall and two
  // caps. The normals at the seam have to agree as well as the positions, or the shading would
  // show a line there.
  for (std::uint32_t row = 0; row < 6; ++row) {
    const std::uint32_t first = row * 9, last = first + 8;
    EXPECT_NEAR((cylinder.positions[first] - cylinder.positions[last]).length(), 0.0F, 1e-6F) << row;
    EXPECT_NEAR((cylinder.normals[first] - cylinder.normals[last]).length(), 0.0F, 1e-6F) << row;
    EXPECT_EQ((*cylinder.uvs)[first].x, 1.0F);
    EXPECT_EQ((*cylinder.uvs)[last].x, 0.0F);
  }
  // The top cap's centre row is one point, so its cells' first triangles
  // have no area.
  for (std::uint32_t j = 0; j <= 8; ++j) EXPECT_EQ(cylinder.positions[18 + j], (Vec3{0, 0.5F, 0}));
  // The length of the cross product is twice the triangle's area, which is enough to tell zero
  // from non-zero. A strip takes 8 * 6 = 48 indices, so index 48 begins the second strip.
  const auto area = [&](std::size_t t) {
    const Vec3 a = cylinder.positions[cylinder.indices[t]], b = cylinder.positions[cylinder.indices[t + 1]],
               c = cylinder.positions[cylinder.indices[t + 2]];
    return (b - a).cross(c - a).length();
  };
  EXPECT_EQ(area(48 * 1), 0.0F) << "first triangle of the top cap's first cell";
  EXPECT_GT(area(48 * 1 + 3), 0.0F);

  MeshData grid;
  // A cell joins two neighbouring rows of columns + 1 vertices. With one column the next row
  // starts 2 further on, so the corners are 0, 1, 2 and 3. The flag reverses the winding, and the
  // first number shifts the indices. Calls append, which is why the later checks skip what is
  // already there.
  quads(grid, 0, 1, 1, false);
  EXPECT_EQ(grid.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
  quads(grid, 10, 1, 1, true);
  EXPECT_EQ(std::vector<std::uint32_t>(grid.indices.begin() + 6, grid.indices.end()),
            (std::vector<std::uint32_t>{10, 12, 11, 11, 12, 13}));
  quads(grid, 0, 0, 4, false);
  EXPECT_EQ(grid.indices.size(), 12U) << "no rows, nothing";

  const MeshData cube = build({Cuboid{}});
  // The +Y face (third) has v = 0 towards -Z.
  EXPECT_EQ((*cube.uvs)[8 + 2].y, 0.0F);
  EXPECT_LT(cube.positions[8 + 2].z, 0.0F);
}

TEST(GeometryBuild, TubesAndKnots) {
  const MeshData open = build({Tube{{{0, 0, 0}, {1, 0, 0}}, 0.02F, 12, false}});
  // Two points give 9 samples, so there are 9 rings of 13 vertices plus two caps of 14, which is
  // 117 + 28 = 145. The indices are 8 * 12 * 6 = 576 for the side and 2 * 12 * 3 = 72 for the
  // caps.
  expect_well_formed(open, "open tube");
  EXPECT_EQ(counts(open).vertices, 145U);
  EXPECT_EQ(counts(open).indices, 648U);
  // Stops before the caps, whose centre points lie on the axis and not at the radius. Vertex 9 *
  // 13 is the first one of the start cap.
  for (std::size_t i = 0; i < 9 * 13; ++i) {
    EXPECT_NEAR(std::hypot(open.positions[i].y, open.positions[i].z), 0.02F, 1e-6F);
  }
  EXPECT_EQ(open.normals[9 * 13], (Vec3{-1, 0, 0})) << "the start cap faces backwards";

  // Four segments of 8 samples make 32, and the first ring is repeated at the end with u = 1.
  // Joining back to ring 0 instead would run u backwards over the last cells.
  const MeshData square = build({Tube{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 0.05F, 8, true}});
  EXPECT_EQ(square.positions.size(), 33U * 9U) << "32 samples, 33 rings, no caps";
  for (std::uint32_t j = 0; j <= 8; ++j) {
    const Vec3 first = square.positions[j], last = square.positions[32 * 9 + j];
    EXPECT_NEAR((first - last).length(), 0.0F, 1e-4F) << "the last ring meets the first";
    EXPECT_EQ((*square.uvs)[j].x, 0.0F);
    EXPECT_EQ((*square.uvs)[32 * 9 + j].x, 1.0F);
  }

  // A path without length has no direction to sweep along, so the result is an empty mesh and not
  // one full of NaN.
  EXPECT_TRUE(build({Tube{{{1, 1, 1}, {1, 1, 1}}, 0.02F, 12, false}}).positions.empty()) << "collapsed path";
  // The first vertex of a ring lies along its starting normal N, and with a radius of 1 around the
  // origin its position is N itself.
  const MeshData up = sweep(std::vector<Vec3>{{0, 0, 0}, {0, 0, 1}}, 1.0F, false, 4);
  EXPECT_NEAR(up.positions[0].y, 1.0F, 1e-6F) << "N = (0, 1, 0) along +Z";
  const MeshData down = sweep(std::vector<Vec3>{{0, 0, 0}, {0, 0, -1}}, 1.0F, false, 4);
  EXPECT_NEAR(down.positions[0].y, -1.0F, 1e-6F) << "N = (0, -1, 0) along -Z";

  EXPECT_EQ(catmull_rom(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}, false).size(), 9U);
  // The rings show 160 samples for the 2,3 knot and 128 for the simple 1,1 loop, plus the closing
  // ring. A ring has 12 sides and the repeated seam vertex.
  for (const auto& [p, q, rings] : {std::tuple{2U, 3U, 161U}, std::tuple{1U, 1U, 129U}}) {
    const MeshData knot = torus_knot(p, q, 0.15F);
    EXPECT_EQ(knot.positions.size(), rings * 13U) << p << "," << q << ": one ring per sample plus the closing ring";
    // The knot is fitted by its bounding box: the largest side becomes 1, and the middle of the
    // box moves to the origin, so opposite bounds cancel.
    Vec3 lo = knot.positions[0], hi = lo;
    for (const Vec3& v : knot.positions) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    EXPECT_NEAR(std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}), 1.0F, 1e-6F);
    EXPECT_NEAR(hi.x + lo.x, 0.0F, 1e-6F) << "centred";
    EXPECT_NEAR(hi.y + lo.y, 0.0F, 1e-6F);
    EXPECT_EQ((*knot.uvs).front().x, 0.0F);
    EXPECT_EQ((*knot.uvs).back().x, 1.0F) << "u runs once round the closed curve";
    EXPECT_EQ((*knot.uvs).back().y, 1.0F) << "v runs once round the tube";
  }
}

TEST(GeometryBuild, Polyhedra) {
  // Flips the signs of the non-zero components, so a zero adds no duplicates and k non-zero
  // components give 2 to the power k points. The last component changes fastest: entry 1 has z
  // flipped and entry 2 has y flipped.
  EXPECT_EQ(signs({0, 0, 1}), (std::vector<Vec3>{{0, 0, 1}, {0, 0, -1}}));
  const auto cube = signs({1, 1, 1});
  ASSERT_EQ(cube.size(), 8U);
  EXPECT_EQ(cube[1], (Vec3{1, 1, -1}));
  EXPECT_EQ(cube[2], (Vec3{1, -1, 1}));
  EXPECT_EQ(signs({0, 1, 1.618034F}).size(), 4U);

  const std::vector<Vec3> octa{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // The cube's corners serve as the face normals of the octahedron, and the faces come back in the
  // order of those normals. Normal 0 is (1, 1, 1), so face 0 joins the points on +X, +Y and +Z.
  const auto faces = hull_faces(octa, cube);
  ASSERT_EQ(faces.size(), 8U);
  // Sorting happens on a copy, because the face's own order holds the winding that is checked
  // further down.
  std::vector<std::uint32_t> first = faces[0].vertices;
  ASSERT_EQ(first.size(), 3U);
  std::ranges::sort(first);
  EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 2, 4})) << "+X, +Y and +Z";
  const Vec3 a = octa[faces[0].vertices[0]], b = octa[faces[0].vertices[1]], c = octa[faces[0].vertices[2]];
  EXPECT_GT((b - a).cross(c - a).dot({1, 1, 1}), 0.0F) << "counter-clockwise from outside";

  const MeshData dodeca = build({Dodecahedron{}});
  for (std::size_t t = 0; t < dodeca.indices.size(); t += 3) {
    const Vec3 p = dodeca.positions[dodeca.indices[t]], q = dodeca.positions[dodeca.indices[t + 1]],
               r = dodeca.positions[dodeca.indices[t + 2]];
    const Vec3 n = dodeca.normals[dodeca.indices[t]];
    // The cross product follows the winding, so dividing its dot product with n by its length
    // gives 1 when n has unit length and points the same way. A reversed face would give -1.
    const Vec3 face = (q - p).cross(r - p);
    EXPECT_NEAR(face.dot(n) / face.length(), 1.0F, 1e-4F) << "flat normals match the winding";
  }
  const MeshData ico = build({Icosahedron{}});
  float largest = 0;
  for (const Vec3& p : ico.positions) largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
  EXPECT_NEAR(largest, 0.5F, 1e-6F);

  // A subdivision splits a triangle into four, so level 1 has 80 triangles with 240 indices. It
  // adds one point per edge: the 30 edges of the icosahedron take its 12 points to 42.
  const MeshData zero = icosphere(0);
  EXPECT_EQ(zero.indices.size(), 60U) << "20 triangles";
  const MeshData one = icosphere(1);
  EXPECT_EQ(one.indices.size(), 240U);
  // Seam copies repeat a point; the distinct points are the sphere's.
  const auto distinct = [](const MeshData& m) {
    std::vector<Vec3> out;
    for (const Vec3& p : m.positions) {
      if (std::ranges::none_of(out, [&](const Vec3& q) { return (p - q).length() < 1e-6F; })) out.push_back(p);
    }
    return out;
  };
  EXPECT_EQ(distinct(zero).size(), 12U);
  EXPECT_EQ(distinct(one).size(), 42U);
  for (const Vec3& p : one.positions) EXPECT_NEAR(p.length(), 0.5F, 1e-6F);
  expect_well_formed(icosphere(6), "icosphere 6");
}

// Builds a single triangle and needs three corners with one u each, since the indices are fixed.
// The normals are just the positions and are not scaled to unit length.
MeshData triangle_at(std::initializer_list<Vec3> corners, std::initializer_list<float> us) {
  MeshData m;
  m.uvs.emplace();
  for (const Vec3& p : corners) {
    m.positions.push_back(p);
    m.normals.push_back(p);
  }
  for (const float u : us) m.uvs->push_back({u, 0.25F});
  m.indices = {0, 1, 2};
  return m;
}

TEST(GeometryBuild, MendSeamAndInstancing) {
  // The u values span 0.9, more than half the texture, so the triangle crosses the seam. The
  // corner at 0.05 gets a copy at 1.05, and the triangle is pointed at the copy. The original
  // vertex stays, because other triangles may still use it.
  MeshData wrap = triangle_at({{1, 0, 0}, {1, 0.1F, 0}, {1, 0, 0.1F}}, {0.9F, 0.95F, 0.05F});
  mend_seam(wrap);
  EXPECT_EQ(wrap.indices, (std::vector<std::uint32_t>{0, 1, 3}));
  ASSERT_EQ(wrap.uvs->size(), 4U);
  EXPECT_NEAR((*wrap.uvs)[3].x, 1.05F, 1e-6F);
  EXPECT_EQ(wrap.positions[3], wrap.positions[2]);

  MeshData calm = triangle_at({{1, 0, 0}, {1, 0.1F, 0}, {1, 0, 0.1F}}, {0.3F, 0.5F, 0.7F});
  mend_seam(calm);
  EXPECT_EQ(calm.positions.size(), 3U) << "a span of 0.4 does not wrap";

  // The corner on the y axis has no direction of its own, so its u follows the other two. These
  // become 0.95 and 1.05 after the wrap, and the pole's copy takes their middle, 1.0. Two copies
  // on top of three vertices make five.
  MeshData pole = triangle_at({{0, 0.5F, 0}, {1, 0, 0}, {1, 0, 0.1F}}, {0.5F, 0.95F, 0.05F});
  mend_seam(pole);
  ASSERT_EQ(pole.uvs->size(), 5U);
  EXPECT_EQ(pole.indices, (std::vector<std::uint32_t>{3, 1, 4}));
  EXPECT_NEAR((*pole.uvs)[3].x, 1.0F, 1e-6F) << "the pole copy centres on the triangle's u range";
  EXPECT_NEAR((*pole.uvs)[4].x, 1.05F, 1e-6F);

  MeshData bare;
  bare.positions = {{0, 0, 0}};
  bare.normals = {{0, 1, 0}};
  bare.indices = {0, 0, 0};
  MeshData same = bare;
  mend_seam(same);
  EXPECT_EQ(same, bare) << "without texture coordinates nothing changes";

  const MeshData source = build({Plane{}});
  const InstanceTransform two[] = {{{1, 0, 0}, {}, {1, 1, 1}}, {{0, 2, 0}, {}, {2, 2, 2}}};
  const std::array<float, 4> red[] = {{1, 0, 0, 1}};
  // Scale comes first, then the move: the plane's first corner (-0.5, -0.5, 0) doubles to (-1, -1,
  // 0) and moves up by 2 to (-1, 1, 0). The indices of the second copy are shifted by the source's
  // 4 vertices. One colour serves both instances.
  const MeshData merged = instanced(source, two, red);
  ASSERT_EQ(merged.positions.size(), 8U);
  EXPECT_EQ(merged.positions[0], (Vec3{0.5F, -0.5F, 0}));
  EXPECT_EQ(merged.positions[4], (Vec3{-1, 1, 0}));
  EXPECT_EQ(merged.indices[6], 4U);
  ASSERT_TRUE(merged.colors);
  for (const auto& c : *merged.colors) EXPECT_EQ(c, red[0]);
  ASSERT_TRUE(merged.uvs);
  EXPECT_EQ(merged.uvs->size(), 8U);

  // Without instances the colour list is present but empty, so callers find it in either case.
  const MeshData none = instanced(source, {}, {});
  EXPECT_TRUE(none.positions.empty());
  ASSERT_TRUE(none.colors);
  EXPECT_TRUE(none.colors->empty());

  MeshData slanted;
  slanted.positions = {{0, 0, 0}};
  slanted.normals = {{1, 1, 0}};
  // Normals are divided by the scale, not multiplied by it, to stay at right angles to a stretched
  // surface. With a scale of 2 in x, (1, 1, 0) becomes (0.5, 1, 0) and is then brought to unit
  // length. An empty colour list gives white, and a source without texture coordinates yields
  // none.
  const InstanceTransform wide[] = {{{}, {}, {2, 1, 1}}};
  const MeshData stretched = instanced(slanted, wide, {});
  const Vec3 want = Vec3{0.5F, 1, 0} * (1.0F / std::sqrt(1.25F));
  EXPECT_NEAR(stretched.normals[0].x, want.x, 1e-6F);
  EXPECT_NEAR(stretched.normals[0].y, want.y, 1e-6F);
  EXPECT_EQ((*stretched.colors)[0], (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_FALSE(stretched.uvs);
}

TEST(GeometryBuild, Grooves) {
  Groove g;
  g.points = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_EQ(smooth_path(g.points, false).size(), 2U);
  // Two samples are enough for a straight path. They take 14 vertices each, 8 of the 28 in the
  // skirts and 20 in the channel, and a rounded end adds 104.
  const MeshData straight = groove(g);
  expect_well_formed(straight, "groove");
  EXPECT_EQ(straight.positions.size(), 8U + 20U + 2U * 104U);
  // The channel's floor spans y from -0.0075 to 0.0075 at depth 0.0045.
  float floor_lo = 1, floor_hi = -1;
  // Floor vertices are picked by their depth. The half width of 0.015 less the wall of 0.0075
  // leaves a floor from -0.0075 to 0.0075.
  for (std::size_t i = 8; i < 28; ++i) {
    const Vec3 p = straight.positions[i];
    if (std::abs(p.z + 0.0045F) < 1e-7F) {
      floor_lo = std::min(floor_lo, p.y);
      floor_hi = std::max(floor_hi, p.y);
      EXPECT_NEAR(straight.normals[i].z, 1.0F, 1e-6F) << "the floor faces up";
    }
  }
  EXPECT_NEAR(floor_lo, -0.0075F, 1e-7F);
  EXPECT_NEAR(floor_hi, 0.0075F, 1e-7F);
  EXPECT_GT(straight.normals[8].y, 0.0F) << "the rim on the -S side leans to the centre";
  EXPECT_NEAR(straight.positions[0].y, -0.015F, 1e-7F) << "S = (0, 1, 0): the first skirt is on -y";
  for (std::size_t i = 0; i < straight.positions.size(); ++i) {
    EXPECT_EQ((*straight.uvs)[i].x, straight.positions[i].x);
    EXPECT_EQ((*straight.uvs)[i].y, -straight.positions[i].y);
  }

  g.round_start = false;
  EXPECT_EQ(groove(g).positions.size(), 28U + 104U);
  // round_end is still true at this point, but a closed groove has no ends and ignores it. The
  // cross-section of the first sample is repeated at the end, hence n + 1.
  g.closed = true;
  g.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const MeshData ring = groove(g);
  const std::size_t n = smooth_path(g.points, true).size();
  EXPECT_EQ(ring.positions.size(), 14U * (n + 1)) << "no rounded ends on a closed groove";

  // The right angle makes the path take 8 samples per segment, so two segments give 17 points with
  // the last one. Gentle paths keep one sample per segment, as the next case shows.
  EXPECT_EQ(smooth_path(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, false).size(), 17U);
  std::vector<Vec3> gentle;
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i) * 3.0F * kPi / 180.0F;
    gentle.push_back(gentle.empty() ? Vec3{} : gentle.back() + Vec3{std::cos(a), std::sin(a), 0});
  }
  EXPECT_EQ(smooth_path(gentle, false).size(), 5U) << "3 degrees per segment: one sample each";

  // S turns with the direction of the path, so the first skirt, on the -S side, moves from -y to
  // +y.
  Groove west;
  west.points = {{0, 0, 0}, {-1, 0, 0}};
  EXPECT_NEAR(groove(west).positions[0].y, 0.015F, 1e-7F) << "along -X, S = (0, -1, 0)";
  // A path of 5e-8 counts as having no length and gives an empty mesh.
  Groove tiny;
  tiny.points = {{0, 0, 0}, {0, 0, 5e-8F}};
  EXPECT_TRUE(groove(tiny).positions.empty());
}

TEST(GeometryBuild, LathesAndExtrusions) {
  // The facing must not depend on the direction in which the profile is drawn, so both directions
  // are tested. The wall is centred on the origin, which makes the sign of outward() meaningful
  // although the surface is open.
  const MeshData up = lathe({{{0.5F, -0.5F}, {0.5F, 0.5F}}, 8});
  ASSERT_EQ(up.positions.size(), 18U) << "one strip of two rows";
  EXPECT_NEAR(up.normals[0].x, 1.0F, 1e-6F);
  EXPECT_GT(outward(up), 0.0F);
  const MeshData down = lathe({{{0.5F, 0.5F}, {0.5F, -0.5F}}, 8});
  EXPECT_NEAR(down.normals[0].x, 1.0F, 1e-6F);
  EXPECT_GT(outward(down), 0.0F) << "drawn downwards it still faces outwards";

  // The right angle at (1, 0) splits the profile into two strips that both hold the corner, so
  // disc and wall keep their own normals. Rows have 9 vertices: the disc's outer row starts at 9
  // and the wall's first row at 18.
  const MeshData cup = lathe({{{0, 0}, {1, 0}, {1, 1}}, 8});
  ASSERT_EQ(cup.positions.size(), 36U) << "two strips of two rows at the crease";
  EXPECT_EQ(cup.positions[9], (Vec3{1, 0, 0}));
  EXPECT_NEAR(cup.normals[9].y, -1.0F, 1e-6F) << "the bottom disc";
  EXPECT_EQ(cup.positions[18], (Vec3{1, 0, 0})) << "the crease point is in both strips";
  EXPECT_NEAR(cup.normals[18].x, 1.0F, 1e-6F) << "the wall";
  // The profile's direction goes from about 59 to 79 degrees. A bend of 20 degrees stays in one
  // smooth strip, whose 3 rows of 9 make 27 vertices.
  EXPECT_EQ(lathe({{{0.2F, 0}, {0.5F, 0.5F}, {0.6F, 1}}, 8}).positions.size(), 27U) << "gentle: one strip";
  EXPECT_TRUE(lathe({{{1, 1}, {1, 1}}, 8}).positions.empty());
  EXPECT_EQ(lathe({{{1, 0}, {1, 0}, {1, 1}}, 8}).positions.size(), 18U) << "a repeated point is kept once";

  // The two caps take 8 vertices, and the four sides take 4 each, so that their edges stay sharp.
  // The caps lie at plus and minus half the depth.
  const MeshData square = extrude({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.1F});
  expect_well_formed(square, "square");
  ASSERT_EQ(square.positions.size(), 24U);
  EXPECT_EQ(std::vector<std::uint32_t>(square.indices.begin(), square.indices.begin() + 6),
            (std::vector<std::uint32_t>{3, 0, 1, 1, 2, 3}));
  EXPECT_EQ(square.indices.size(), 36U);
  EXPECT_EQ(square.positions[0].z, 0.05F);
  EXPECT_EQ((*square.uvs)[3], (Vec2{0, 0})) << "smallest x, largest y on the front cap";
  EXPECT_GT(outward(extrude({{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0.1F})), 0.0F);

  // The last point given comes first after the reversal. The side vertices start at 8, behind both
  // caps, and the first side runs from (1, -1) to (1, 1), so its outward normal is +x.
  const MeshData clockwise = extrude({{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}, 0.1F});
  EXPECT_GT(outward(clockwise), 0.0F) << "a clockwise outline is reversed";
  EXPECT_EQ(clockwise.positions[0], (Vec3{1, -1, 0.05F})) << "reversed order";
  EXPECT_EQ(clockwise.normals[8], (Vec3{1, 0, 0})) << "side normals point outwards";

  // The last point equals the first and would give a side without length. Dropping it leaves a
  // triangle: 6 cap vertices and 3 * 4 for the sides.
  EXPECT_EQ(extrude({{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, 0.1F}).positions.size(), 18U) << "the repeat is dropped";
  // An outline without area still has to finish cutting its caps into triangles. It gives 3
  // indices for each of the two caps and 3 * 6 for the sides.
  const MeshData flat = extrude({{{0, 0}, {1, 0}, {2, 0}}, 0.1F});
  EXPECT_EQ(flat.indices.size(), 6U + 18U) << "collinear: one zero-area triangle per cap";
}

}  // namespace
}  // namespace tsr_deck::scene::geometry
