// The backdrop field's meshes and glow atlas, its spawner and `follow`, and
// the particle meshes, materials and clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <numbers>

#include "deck_runtime/present_systems.hpp"
#include "ecs/time.hpp"
#include "render3d/camera.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/field.hpp"

namespace {

using namespace tsr_scene;
using namespace tsr_scene::field;
using render3d::Vec3;
using render3d::Vec4;
namespace ds = tsr_deck::scene;

// Coordinate callback for tubes whose uv0 the test does not read. tube calls it with the index of
// a path point, so one value serves a whole ring of vertices.
constexpr auto kNoUv = [](std::size_t) { return std::array<float, 2>{0, 0}; };

TEST(FieldMeshes, TubesRingsAndStems) {
  Vertices one;
  tube(std::vector<Vec3>{{1, 2, 3}}, 6, kNoUv, {}, 1.0F, one);
  EXPECT_TRUE(one.positions.empty() && one.indices.empty()) << "one point adds nothing";

  Vertices same;
  // Coinciding points give the path no direction, so a plain normalisation would divide by zero.
  // The tube must fall back to a fixed axis and still emit a ring per point: 2 x 4 vertices, and 1
  // segment x 4 sides x 6 indices = 24.
  tube(std::vector<Vec3>{{1, 1, 1}, {1, 1, 1}}, 4, kNoUv, {1, 0, 0, 1}, 0.5F, same);
  ASSERT_EQ(same.positions.size(), 8U) << "two rings of four";
  EXPECT_EQ(same.indices.size(), 24U);
  for (const Vec3& p : same.positions) {
    EXPECT_NEAR((p - Vec3{1, 1, 1}).length(), 0.5F, 1e-5F);
    EXPECT_NEAR(p.z, 1.0F, 1e-5F) << "a ring around (0, 0, 1)";
  }

  // Tubes append: the second one's indices start after the first's vertices.
  Vertices shared;
  tube(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 6, [](std::size_t i) { return std::array<float, 2>{float(i), 0}; },
       {}, 0.1F, shared);
  EXPECT_EQ(shared.positions.size(), 18U);
  EXPECT_EQ(shared.indices.size(), 2U * 6U * 6U);
  // Vertices lie ring after ring, so 12 to 17 form the third ring and carry the callback's value
  // for i = 2.
  EXPECT_EQ(shared.uv0[17][0], 2.0F) << "the third ring's coordinates";
  // The path runs along x, so the distance of a vertex from the axis is the length of its y and z
  // parts.
  for (const Vec3& p : shared.positions) EXPECT_NEAR(std::hypot(p.y, p.z), 0.1F, 1e-5F);
  tube(std::vector<Vec3>{{0, 0, 0}, {0, 1, 0}}, 4, kNoUv, {}, 0.1F, shared);
  // The first tube wrote 2 x 6 x 6 = 72 indices over 18 vertices. Of the indices after those, the
  // smallest must be 18; a 0 here would tie the second tube to the first one's rings.
  EXPECT_EQ(*std::min_element(shared.indices.begin() + 72, shared.indices.end()), 18U);

  // A station ring: 97 points, the last on the first, closes the circle.
  std::vector<Vec3> ring;
  // The loop includes k = 96, whose angle is a full turn. tube joins only neighbouring points, so
  // without this repeated point the circle would keep a gap of one segment.
  for (int k = 0; k <= 96; ++k) {
    const float a = static_cast<float>(k) / 96.0F * 2.0F * std::numbers::pi_v<float>;
    ring.push_back({std::cos(a) * 0.05F, std::sin(a) * 0.05F, 0});
  }
  EXPECT_NEAR((ring.front() - ring.back()).length(), 0.0F, 1e-6F);
  Vertices r;
  tube(ring, 4, kNoUv, {}, 0.002F, r);
  EXPECT_EQ(r.positions.size(), 97U * 4U);
  // Vertex 96 * 4 is the first corner of the last ring. It meets vertex 0 only if the ring's frame
  // comes round the circle without twisting; equal path points alone would not ensure that.
  EXPECT_NEAR((r.positions.front() - r.positions[96 * 4]).length(), 0.0F, 1e-4F) << "the ends meet";
}

TEST(FieldMeshes, SpritesOutlinesAndDustQuads) {
  ds::field::Wisp w;
  // A variant beyond the cloud tiles must wrap and not reach the glow in tile 4: 4 mod 3 gives
  // tile 1.
  w.variant = 4;
  w.size = {2.0F, 1.0F};
  w.color = deck_model::Color::rgba(0.5F, 0.25F, 1.0F, 0.2F);
  w.opacity = 0.07F;
  w.position = {1, 2, 3};
  const auto wisp = glows(std::vector{w}, {});
  ASSERT_EQ(wisp.positions.size(), 8U) << "a wisp of variant 4 uses tile 1's outline";
  // Eight outline corners make a polygon of 6 triangles, hence 18 indices.
  EXPECT_EQ(wisp.indices.size(), 18U);
  // size is the full extent, so the half size is (1, 0.5). The outline corner (0.93, 0.46) becomes
  // (0.93, 0.23), and uv0 carries this offset from the wisp's centre.
  EXPECT_NEAR(wisp.uv0[0][0], 0.93F, 1e-6F) << "tile 1's first corner times the half width";
  EXPECT_NEAR(wisp.uv0[0][1], 0.46F * 0.5F, 1e-6F);
  // The atlas has five tiles side by side, so u is (tile + 0.5 + offset) / 5. The factor
  // 0.498046875 is 127.5 / 256, half a texel short of the tile's edge, which keeps filtering from
  // mixing in the neighbouring tile. Here u is about 0.3926.
  EXPECT_NEAR(wisp.uv1[0][0], (1.5F + 0.498046875F * 0.93F) / 5.0F, 1e-6F) << "in tile 1";
  // The colour's own alpha of 0.2 is dropped and the opacity of 0.07 takes its place.
  EXPECT_EQ(wisp.colors[0], (Vec4{0.5F, 0.25F, 1.0F, 0.07F})) << "display colour, the wisp's opacity";
  // A vertex holds the sprite's centre and not its corner; the corner offset travels separately in
  // uv0.
  EXPECT_EQ(wisp.positions[5], (Vec3{1, 2, 3}));
  for (const std::uint32_t tile : {3U, 4U}) {
    const auto m = glows({}, std::vector{Sprite{{0, 0, 0}, {1, 1}, 0, tile, {1, 1, 1, 1}}});
    EXPECT_EQ(m.positions.size(), 4U) << "tile " << tile;
    EXPECT_EQ(m.indices.size(), 6U) << "tile " << tile;
    // For tile 3 this is 3.001953125 / 5 = 0.600390625, half a texel inside the tile's left edge.
    EXPECT_NEAR(m.uv1[0][0], (static_cast<float>(tile) + 0.5F - 0.498046875F) / 5.0F, 1e-6F);
    EXPECT_NEAR(m.uv1[0][1], 0.5F + 0.498046875F, 1e-6F) << "y = -1 is the tile's bottom row";
  }
  // A quarter turn: the corner (1, -1) of a 2 x 1 half size goes to (1, 2).
  const auto turned = glows({}, std::vector{Sprite{{0, 0, 0}, {2, 1}, std::numbers::pi_v<float> / 2, 3, {}}});
  // The order of scaling and turning matters. Scaled first, the corner is (2, -1) and turns to (1,
  // 2); turned first it would be (1, 1) and end up at (2, 1).
  EXPECT_NEAR(turned.uv0[1][0], 1.0F, 1e-5F);
  EXPECT_NEAR(turned.uv0[1][1], 2.0F, 1e-5F);

  std::vector<ds::field::Mote> motes(2);
  motes[1].position = {4, 5, 6};
  motes[1].size = 1.5F;
  motes[1].phase = 0.25F;
  motes[1].color = {0.1F, 0.2F, 0.3F};
  const auto dust = dust_quads(motes);
  ASSERT_EQ(dust.positions.size(), 8U);
  // Each mote owns four vertices and two triangles that share the diagonal from its first to its
  // third corner. The second mote's indices are the first's plus 4.
  EXPECT_EQ(dust.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  EXPECT_EQ(dust.uv0[6], (std::array<float, 2>{1, 1}));
  // Vertices 4 to 7 belong to the second mote, and each repeats its size and phase.
  EXPECT_EQ(dust.uv1[5], (std::array<float, 2>{1.5F, 0.25F}));
  EXPECT_EQ(dust.tangents[5], (Vec4{1.5F, 0.25F, 0, 0})) << "the shaders read them through the tangent slot";
  // A mote's colour has three parts, so the mesh fills in an alpha of 1.
  EXPECT_EQ(dust.colors[4], (Vec4{0.1F, 0.2F, 0.3F, 1}));
  EXPECT_TRUE(dust.normals.empty());
}

TEST(FieldMeshes, TheGlowAtlasAndThePlanetColours) {
  const auto atlas = atlas_image();
  ASSERT_EQ(atlas.width, 1280U);
  ASSERT_EQ(atlas.height, 256U);
  EXPECT_EQ(atlas.format, render3d::ImageFormat::Rgba8Unorm);
  // Reads the fourth byte of a texel, with rows of 1280 texels and 4 bytes a texel.
  const auto alpha = [&](std::uint32_t x, std::uint32_t y) { return atlas.data[(y * 1280 + x) * 4 + 3]; };
  // Tile 3 spans x 768 to 1023, so its centre falls between texels and these four are equally
  // near. Their distance is 0.7071 / 128 = 0.0055; a ramp falling from 1 to 0.35 at 0.22 gives
  // about 0.984 there, which is 251 and not 255.
  for (const auto& [x, y] : {std::pair{895U, 127U}, std::pair{896U, 127U}, std::pair{895U, 128U}, std::pair{896U, 128U}})
    EXPECT_EQ(alpha(x, y), 251) << "tile 3's centre texel " << x << ", " << y;
  // A corner lies about 1.41 tile radii from the centre, beyond the ramp's end at 1. Any alpha
  // left there would show the sprite's square outline.
  for (const auto& [x, y] : {std::pair{768U, 0U}, std::pair{1023U, 255U}, std::pair{1024U, 0U}, std::pair{1279U, 255U}})
    EXPECT_EQ(alpha(x, y), 0) << "a glow tile's corner " << x << ", " << y;
  // d = 0.22 lies between texel centres; the ramp there is 0.35.
  const std::uint32_t near_022 = 768 + 128 + 28;  // d = (28.5) / 128 = 0.2227
  // Beyond 0.22 the ramp falls from 0.35 to 0 over the remaining 0.78, so the expected value is
  // about 0.349. The half texel between row 128 and the true centre is ignored, which the
  // tolerance of 0.01 covers.
  EXPECT_NEAR(alpha(near_022, 128) / 255.0, 0.35 - (0.2227 - 0.22) / 0.78 * 0.35, 0.01);
  EXPECT_EQ(atlas.data[0], 255) << "white texels";
  const auto cloud = ds::field::cloud_texture(2);
  // Tile 2 starts at x = 512, so texel 640 of the atlas matches column 128 of the cloud. The cloud
  // holds floats from 0 to 1, rounded to the nearest byte and not cut off.
  EXPECT_EQ(alpha(512 + 128, 128), static_cast<std::uint8_t>(std::round(cloud[128 * 256 + 128] * 255.0F)))
      << "tile 2 is cloud 2";

  ds::field::Planet planet;
  planet.toward = {0, 0, 1};
  planet.color = {1, 0, 0};
  render3d::Mesh sphere;
  // Two normals are enough, because the colours follow from the normals: one faces the planet's
  // toward direction and one faces away from it.
  sphere.normals = {{0, 0, 1}, {0, 0, -1}};
  planet_sphere(sphere, planet, 0.0F);
  ASSERT_EQ(sphere.colors.size(), 2U);
  EXPECT_GT(sphere.colors[1].x, sphere.colors[1].y) << "the rim takes the planet's colour";
  // The planet is pure red, so equal red and blue means that no tint reached this vertex.
  EXPECT_NEAR(sphere.colors[0].x, sphere.colors[0].z, 1e-6F) << "the face towards the slides stays neutral";
  // The copy already carries colours. planet_sphere must replace them: appended ones would leave
  // colors[1] as it was and the comparison below would fail.
  render3d::Mesh moon = sphere;
  planet_sphere(moon, planet, 0.75F);
  // Red minus blue measures the strength of the tint, whatever the brightness beneath it.
  EXPECT_LT(moon.colors[1].x - moon.colors[1].z, sphere.colors[1].x - sphere.colors[1].z) << "the moon's rim is fainter";
}

// ---- Spawning and following

class Field : public ::testing::Test {
 public:
  // Puts in place the clock, the motion preference and an atlas slot without an image. The tests
  // add PreviewClock themselves once they need it.
  void SetUp() override {
    world.insert_resource(ecs::Time{});
    world.init_resource<tsr_design::motion::Motion>();
    world.init_resource<Atlas>();
  }
  // Sorted, so that comparisons do not depend on query order. Duplicates stay in the list, which
  // lets a test count entities of the same name.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& n : world.query<const Name>()) out.push_back(n.value);
    std::ranges::sort(out);
    return out;
  }
  // Returns the first match in query order, or null when there is none. Where several entities
  // share a name, the tests tell them apart by SceneOwner or count them instead.
  ecs::Entity named(const std::string& name) {
    for (auto [e, n] : world.query<ecs::Entity, const Name>())
      if (n.value == name) return e;
    return ecs::Entity::null();
  }
  // Both lookups are dereferenced unchecked, so the entity must have a CustomMaterial3d whose
  // asset exists.
  const render3d::CustomMaterial& material(ecs::Entity e) {
    return *world.get_resource<render3d::Assets<render3d::CustomMaterial>>()->get(
        world.get<render3d::CustomMaterial3d>(e)->material);
  }
  // The asset's change counter: an unchanged number shows that a pass did not write the material,
  // even where the written bytes would have been equal.
  std::uint64_t generation(ecs::Entity e) {
    return world.get_resource<render3d::Assets<render3d::CustomMaterial>>()->generation(
        world.get<render3d::CustomMaterial3d>(e)->material);
  }
  const render3d::Mesh& mesh(ecs::Entity e) {
    return *world.get_resource<render3d::Assets<render3d::Mesh>>()->get(world.get<render3d::Mesh3d>(e)->mesh);
  }
  // Gives the camera exactly one of the two markers, which decide whose view it is.
  ecs::Entity camera(Vec3 at, bool preview = false) {
    const ecs::Entity c = world.spawn(render3d::Camera3d{}, render3d::Transform::from_xyz(at.x, at.y, at.z));
    if (preview)
      world.insert(c, PreviewCamera{});
    else
      world.insert(c, deck_runtime::present::PresentCamera{});
    return c;
  }
  // Advances the clock by the given seconds but runs no system, so a follow must come after it for
  // the step to show in a material.
  void step(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
  }
  void reduce() { world.get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On; }
  // A path along x with evenly spaced points, so the distance along the route equals x. length is
  // set by hand and has to match the curve's 20 units.
  static ds::field::Route straight_route() {
    ds::field::Route r;
    for (int i = 0; i < 2000; ++i) r.curve.push_back({static_cast<float>(i) / 1999.0F * 20.0F, 0, 0});
    r.length = 20.0F;
    return r;
  }
  ecs::World world;
};

TEST_F(Field, WhatEachPieceSpawns) {
  ds::Dressing sky_only;
  sky_only.sky.emplace();
  spawn(world, sky_only, {SceneOwner::Presentation}, std::nullopt);
  EXPECT_EQ(names(), std::vector<std::string>{"sky"});
  const ecs::Entity sky = named("sky");
  EXPECT_TRUE(world.get<FieldSky>(sky));
  // follow moves the sky onto the camera, so its own bounds must not decide whether it is drawn.
  EXPECT_TRUE(world.get<render3d::NoFrustumCulling>(sky));
  EXPECT_EQ(material(sky).uniform.size(), 112U);
  EXPECT_EQ(material(sky).shader_path, kSkyShader);
  EXPECT_FALSE(world.get_resource<Atlas>()->image) << "no glows, no atlas";

  ds::Dressing planet;
  planet.planet.emplace();
  planet.planet->radius = 2.0F;
  planet.planet->position = {0, 10, -50};
  world.init_resource<Atlas>();
  spawn(world, planet, {SceneOwner::Preview}, render3d::RenderLayers::layer(7));
  const ecs::Entity wisps = named("wisps");
  ASSERT_FALSE(wisps.is_null()) << "a planet without route or wisps still makes \"wisps\"";
  // Two sprites of four vertices each; glow tiles use plain quads and not the eight-sided cloud
  // outlines.
  EXPECT_EQ(mesh(wisps).positions.size(), 8U) << "two halo sprites";
  EXPECT_EQ(mesh(wisps).uv1[0][0], (4.5F - 0.498046875F) / 5.0F) << "the halo in tile 4";
  EXPECT_TRUE(world.get<render3d::RenderLayers>(wisps));
  // The radius goes into the transform's scale, not into the mesh.
  EXPECT_EQ(world.get<render3d::Transform>(named("planet"))->scale, Vec3::splat(2.0F));
  const auto atlas = world.get_resource<Atlas>()->image;
  ASSERT_TRUE(atlas);
  EXPECT_EQ(material(wisps).textures, std::vector{*atlas});

  ds::Dressing routed;
  routed.route = straight_route();
  routed.route->framing = 0.6F;
  routed.route->colors = {{{1, 0, 0}, {0, 0, 1}}};
  for (int i = 0; i < 3; ++i) {
    ds::field::Station st;
    st.position = {static_cast<float>(i) * 5.0F, 0, 0};
    // Only the middle station gets an edge, so exactly one stem is expected, and it lands between
    // the second and third rings.
    if (i == 1) st.edge = deck_model::Vec3{5, -0.55F, 0};
    routed.route->stations.push_back(st);
  }
  routed.dust.emplace();
  routed.dust->motes.resize(3);
  routed.dust->twinkle = 0.5F;
  spawn(world, routed, {SceneOwner::Presentation}, std::nullopt);
  EXPECT_EQ(world.get_resource<Atlas>()->image, atlas) << "one atlas per world, both owners";
  ecs::Entity route = ecs::Entity::null();
  for (auto [e, r] : world.query<ecs::Entity, const FieldRoute>()) {
    route = e;
    EXPECT_FALSE(r.camera);
    EXPECT_EQ(r.route.stations.size(), 3U);
  }
  ASSERT_FALSE(route.is_null());
  const auto& tube_mesh = mesh(route);
  // The sum is 12000 for the route, 1164 for the rings and 8 for the stem, whose path has just two
  // points.
  EXPECT_EQ(tube_mesh.positions.size(), 2000U * 6U + 3U * 97U * 4U + 2U * 4U)
      << "one 6-sided tube, 3 rings and 1 stem";
  EXPECT_EQ(tube_mesh.colors.front(), (Vec4{0, 0, 0, 0}));
  // Stations follow the route's 12000 vertices, each ring directly before its own stem. Two rings
  // take 776 vertices, so the stem starts at 12776.
  EXPECT_EQ(tube_mesh.colors[2000 * 6 + 2 * 97 * 4].w, 0.5F) << "the stem after the second ring";
  EXPECT_EQ(tube_mesh.colors.back().w, 0.34F) << "the third ring";
  EXPECT_EQ(tube_mesh.colors[2000 * 6].w, 0.34F) << "a ring";
  EXPECT_NEAR(tube_mesh.uv0[1999 * 6][1], 20.0F, 1e-3F) << "world units along";
  EXPECT_EQ(tube_mesh.uv0[1999 * 6][0], 1.0F);
  const auto u = route_uniform(material(route));
  // No follow has run yet, so the clock and the camera's along are still 0; the route's length of
  // 20 is already in place.
  EXPECT_EQ(u.params, (std::array<float, 4>{0, 0, 20, 0.025F}));
  // The first two values are the resting look, 0.1 and 1, which the follow test later sees change
  // with movement. The third is the framing set above.
  EXPECT_EQ(u.look, (std::array<float, 4>{0.1F, 1, 0.6F, 0}));
  EXPECT_EQ(u.to_color, (std::array<float, 4>{0, 0, 1, 1}));
  const ecs::Entity dust = named("dust");
  EXPECT_EQ(first_vector(material(dust)), (std::array<float, 4>{0, 0.5F, 0.0375F, 1.6F}));
  // Counted by name because named would return just one of them; the other belongs to the planet
  // spawned earlier.
  std::size_t glow_entities = 0;
  for (const auto& n : world.query<const Name>()) glow_entities += n.value == "wisps" ? 1 : 0;
  EXPECT_EQ(glow_entities, 2U) << "the stations' glows";
}

TEST_F(Field, FollowMovesTheSkyAndDrivesTheRoute) {
  ds::Dressing d;
  d.sky.emplace();
  d.route = straight_route();
  d.dust.emplace();
  d.dust->motes.resize(1);
  spawn(world, d, {SceneOwner::Presentation}, std::nullopt);
  // The same dressing for both owners, so that a mix-up between them can only show through their
  // clocks and cameras.
  spawn(world, d, {SceneOwner::Preview}, std::nullopt);
  ecs::Entity route = ecs::Entity::null(), preview_route = ecs::Entity::null();
  for (auto [e, o, r] : world.query<ecs::Entity, const SceneOwner, const FieldRoute>()) {
    (void)r;
    (o.kind == SceneOwner::Presentation ? route : preview_route) = e;
  }
  const ecs::Entity cam = camera({2, 0, 0});
  // The two clocks get different values, 3 and 1, so a route that reads the wrong one fails.
  world.insert_resource(PreviewClock{3.0F});
  step(1.0);
  follow(world);
  ecs::Entity sky = ecs::Entity::null();
  for (auto [e, o] : world.query<ecs::Entity, const SceneOwner, ecs::With<FieldSky>>())
    if (o.kind == SceneOwner::Presentation) sky = e;
  EXPECT_EQ(world.get<render3d::Transform>(sky)->translation, (Vec3{2, 0, 0})) << "the sky sits on the camera";
  auto u = route_uniform(material(route));
  EXPECT_FLOAT_EQ(u.params[0], 1.0F) << "the presentation clock";
  // Curve points lie 20 / 1999, about 0.01, apart, so the nearest point to x = 2 is well within
  // the tolerance.
  EXPECT_NEAR(u.params[1], 2.0F, 0.01F) << "the camera's along";
  // There is no earlier camera position to measure from. Taking the origin instead would count as
  // a sudden movement.
  EXPECT_EQ(u.look[0], 0.1F) << "the first pass sees no movement";
  EXPECT_EQ(u.look[1], 1.0F);
  EXPECT_FLOAT_EQ(route_uniform(material(preview_route)).params[0], 3.0F) << "the preview clock";

  struct Case {
    std::string what;
    Vec3 to;
    double seconds;
    float glow, rest;
  };
  // The cases run in order, each starting where the last one left the camera. From x = 2 to 5 in
  // 1/60 s is a cut, not travel, and stays at rest. From 5 to 5.8 in 1 s gives 0.8 units a second
  // and the full glow; 1 unit in 0.5 s is faster but goes no higher. No distance returns to rest.
  const Case cases[] = {
      {"a 3-unit jump", {5, 0, 0}, 1.0 / 60, 0.1F, 1.0F},
      {"0.8 units a second", {5.8F, 0, 0}, 1.0, 1.0F, 0.0F},
      {"faster", {6.8F, 0, 0}, 0.5, 1.0F, 0.0F},
      {"standing", {6.8F, 0, 0}, 0.5, 0.1F, 1.0F},
  };
  for (const auto& c : cases) {
    world.get_mut<render3d::Transform>(cam)->get().translation = c.to;
    step(c.seconds);
    follow(world);
    u = route_uniform(material(route));
    EXPECT_NEAR(u.look[0], c.glow, 1e-5F) << c.what;
    EXPECT_NEAR(u.look[1], c.rest, 1e-5F) << c.what;
  }

  // A still camera and clock write nothing.
  reduce();
  // One pass first, because switching to reduced motion itself writes the clock's fall to 0. The
  // generations are noted only after that.
  follow(world);
  const auto before = std::array{generation(route), generation(named("dust")), generation(preview_route)};
  const auto ticks = world.component_ticks<render3d::Transform>(sky)->changed;
  for (int i = 0; i < 3; ++i) {
    // Without a new tick, a write in this loop could carry the tick already noted and pass unseen.
    world.increment_change_tick();
    step(0.5);
    follow(world);
  }
  EXPECT_EQ((std::array{generation(route), generation(named("dust")), generation(preview_route)}), before);
  EXPECT_EQ(world.component_ticks<render3d::Transform>(sky)->changed, ticks);
  EXPECT_EQ(route_uniform(material(route)).params[0], 0.0F) << "reduced motion holds the route at 0";
  EXPECT_EQ(first_vector(material(named("dust")))[0], 0.0F) << "and the dust";

  // Two presentation cameras: the sky stays and the route keeps its along.
  const float along = route_uniform(material(route)).params[1];
  const Vec3 sky_at = world.get<render3d::Transform>(sky)->translation;
  (void)camera({15, 0, 0});
  follow(world);
  EXPECT_EQ(world.get<render3d::Transform>(sky)->translation, sky_at);
  EXPECT_EQ(route_uniform(material(route)).params[1], along);
  for (auto [o, r] : world.query<const SceneOwner, const FieldRoute>())
    if (o.kind == SceneOwner::Presentation) {
      // With two candidates there is no single view to follow. Dropping the stored camera means a
      // later pass cannot measure speed from a stale position.
      EXPECT_FALSE(r.camera) << "the camera is forgotten";
    }
  // Reduced motion is still on and the presentation still has two cameras; neither may hold back
  // the preview.
  world.get_resource<PreviewClock>()->seconds = 4.0F;
  follow(world);
  EXPECT_EQ(route_uniform(material(preview_route)).params[0], 4.0F) << "the preview follows its clock";
}

// ---- Particles

TEST(Particles, MeshesColoursAndMaterials) {
  ds::particles::Emitter e;
  e.name = "sparks";
  e.count = 50;
  auto m = particles::particle_mesh(e);
  ASSERT_EQ(m.positions.size(), 200U);
  EXPECT_EQ(m.indices.size(), 300U);
  for (const Vec4& c : m.colors) ASSERT_EQ(c, (Vec4{1, 1, 1, 1})) << "no colours: white";
  // particle gives the same values for the same index, so the mesh can be checked against a second
  // call. Particle 7 owns vertices 28 to 31.
  const auto p7 = e.particle(7);
  EXPECT_EQ(m.positions[28], (Vec3{p7.position.x, p7.position.y, p7.position.z}));
  EXPECT_EQ(m.normals[29], (Vec3{p7.velocity.x, p7.velocity.y, p7.velocity.z})) << "velocity in the normal slot";
  EXPECT_EQ(m.tangents[30].x, p7.phase);
  EXPECT_EQ(m.uv0[30], (std::array<float, 2>{1, 1}));

  e.colors = {deck_model::Color::rgba(1, 0, 0, 0.1F), deck_model::Color::rgba(0, 1, 0, 0.5F),
              deck_model::Color::rgba(0, 0, 1, 1)};
  m = particles::particle_mesh(e);
  std::set<std::size_t> used;
  for (std::uint32_t i = 0; i < 50; ++i) {
    // The choice depends only on the particle's index and the number of colours, so rebuilding the
    // mesh does not reshuffle them.
    const std::size_t k = particles::colour_index(i, 3);
    used.insert(k);
    const auto& c = e.colors[k];
    ASSERT_EQ(m.colors[i * 4 + 3], (Vec4{c.r, c.g, c.b, 1})) << "colour alpha ignored, particle " << i;
    ASSERT_EQ(k, particles::colour_index(i, 3)) << "an index keeps its colour";
  }
  EXPECT_EQ(used.size(), 3U);
  // Zero colours must not lead to a division by zero; the mesh uses white in that case.
  EXPECT_EQ(particles::colour_index(0, 0), 0U);

  e.additive = false;
  e.fade = true;
  e.gravity = {0, -1, 0};
  e.lifetime = 2.0F;
  const auto blend = particles::particle_material(e);
  EXPECT_EQ(blend.alpha_mode.kind, render3d::AlphaModeKind::Blend) << "additive off";
  EXPECT_EQ(blend.uniform.size(), 48U);
  // The uniform is raw bytes, so it is copied into floats before reading. Twelve floats are the 48
  // bytes checked above; the size and this array must change together.
  float u[12];
  std::memcpy(u, blend.uniform.data(), sizeof u);
  EXPECT_EQ(u[1], 2.0F);
  // Gravity starts at u[4], so its y part is here and the fade flag fills the fourth place of the
  // same vector.
  EXPECT_EQ(u[5], -1.0F);
  EXPECT_EQ(u[7], 1.0F) << "fade";
  EXPECT_EQ(u[8], 0.0F) << "blend";
  e.additive = true;
  EXPECT_EQ(particles::particle_material(e).alpha_mode.kind, render3d::AlphaModeKind::Add);
}

TEST_F(Field, ParticlesOneDrawPerEmitterOnTheOwnersClock) {
  ds::particles::Emitter a, b;
  a.name = "a";
  b.name = "b";
  a.count = 10;
  b.count = 20;
  particles::spawn(world, std::vector{a, b}, {SceneOwner::Presentation}, std::nullopt);
  particles::spawn(world, std::vector{a}, {SceneOwner::Preview}, std::nullopt);
  EXPECT_EQ(names(), (std::vector<std::string>{"particles a", "particles a", "particles b"})) << "one draw per emitter";
  world.insert_resource(PreviewClock{2.5F});
  step(1.5);
  particles::follow(world);
  // Covers all three draws, each reached through its own material handle, so an emitter that was
  // skipped would still show its old clock.
  for (auto [o, h] : world.query<const SceneOwner, const render3d::CustomMaterial3d, ecs::With<particles::EmitterMesh>>()) {
    const auto* m = world.get_resource<render3d::Assets<render3d::CustomMaterial>>()->get(h.material);
    EXPECT_FLOAT_EQ(first_vector(*m)[0], o.kind == SceneOwner::Preview ? 2.5F : 1.5F);
  }
  reduce();
  particles::follow(world);
  for (auto [o, h] : world.query<const SceneOwner, const render3d::CustomMaterial3d, ecs::With<particles::EmitterMesh>>()) {
    const auto* m = world.get_resource<render3d::Assets<render3d::CustomMaterial>>()->get(h.material);
    // The preview keeps 2.5 because its clock is set from outside and does not pass through the
    // motion preference.
    EXPECT_FLOAT_EQ(first_vector(*m)[0], o.kind == SceneOwner::Preview ? 2.5F : 0.0F)
        << "reduced motion holds the presentation at 0";
  }
}

}  // namespace
