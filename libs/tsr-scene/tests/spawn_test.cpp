// Spawning a dressing: names, shared meshes and materials, theme shape
// parts, stars, the orbit, lights with their shadows, and despawning by
// owner.
#include <gtest/gtest.h>

#include <cstring>

#include "ecs/time.hpp"
#include "render3d/light.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_scene/textures.hpp"

namespace {

using namespace tsr_scene;
using deck_model::Color;
using render3d::Assets;
using render3d::Mesh;
using render3d::Mesh3d;
using render3d::MeshMaterial3d;
using render3d::StandardMaterial;
namespace ds = tsr_deck::scene;

// Builds small dressings by hand, spawns them into a bare world and reads the resulting components
// and assets back. cube(), look() and light() make the pieces, add() appends an object together
// with its look, and run() hands the dressing to spawn() under an owner, the key by which
// despawn() later picks entities. Objects pair with looks by index, and lights with pulses, so the
// lists have to stay in step unless a mismatch is what the test is about.
deck_model::Object3d cube(std::string name, deck_model::Vec3 at = {}) {
  return ds::object("test:" + name + std::to_string(at.x), std::move(name),
                    deck_model::ObjectKind{deck_model::ObjectKind::Cube{Color::rgba(0.5F, 0.5F, 0.5F, 1)}},
                    deck_model::Transform3d::from_translation(at));
}

// Roughness is fixed, so two calls with the same emissive value describe the same surface and may
// share a material. A raised emissive value makes the object glow, which also stops it casting a
// shadow.
ds::ObjectLook look(ds::ObjectShape shape = {}, float emissive = 0.0F) {
  ds::ObjectLook l;
  l.shape = std::move(shape);
  l.emissive = emissive;
  l.roughness = 0.5F;
  return l;
}

// The shadows flag is only a request: the dressing needs a shadow distance as well before a light
// casts.
deck_model::Light light(deck_model::LightKind kind, bool shadows) {
  deck_model::Light l;
  l.kind = std::move(kind);
  l.color = Color::rgba(1, 1, 1, 1);
  l.intensity = 1000;
  l.shadows = shadows;
  return l;
}

class Spawning : public ::testing::Test {
 public:
  void SetUp() override {
    world.init_resource<Assets<Mesh>>();
    world.init_resource<Assets<StandardMaterial>>();
    world.init_resource<tsr_design::motion::Motion>();
    // A fresh clock stands at zero, so pulses and orbits are spawned in their state at time 0, the
    // value the tests compute for comparison.
    world.insert_resource(ecs::Time{});
  }
  // Appends to both lists at once, because the look at index i belongs to the object at index i.
  void add(ds::Dressing& d, deck_model::Object3d o, ds::ObjectLook l) {
    d.objects.push_back(std::move(o));
    d.looks.push_back(std::move(l));
  }
  void run(const ds::Dressing& d, SceneOwner owner = {SceneOwner::Presentation}) {
    // Passes one empty text slot per object, so no object counts as text, and no render layers.
    spawn(world, d, TextMeshes(d.objects.size()), owner, std::nullopt);
  }
  // Collects entities in whatever order the query yields them, so tests with several objects sort
  // the names or look them up by name.
  template <class C>
  std::vector<ecs::Entity> with() {
    std::vector<ecs::Entity> out;
    for (auto [e, c] : world.query<ecs::Entity, const C>()) {
      (void)c;
      out.push_back(e);
    }
    return out;
  }
  // An entity without a Name gives "?", so a missing name shows up as a failed comparison and not
  // as a null dereference.
  std::string name(ecs::Entity e) { return world.get<Name>(e) ? world.get<Name>(e)->value : "?"; }

  ecs::World world;
};

TEST_F(Spawning, ObjectsAndLightsAreNamedByTheirIndex) {
  ds::Dressing d;
  add(d, cube("Rock"), look());
  // An unnamed object is called after its position among all objects. Rock takes index 0 without
  // showing it, so these two become "object 1" and "object 2".
  add(d, cube(""), look());
  add(d, cube(""), look());
  d.lights = {light({deck_model::LightKind::Point{10}}, false), light({deck_model::LightKind::Point{10}}, false),
              light({deck_model::LightKind::Point{10}}, false)};
  d.pulses = {ds::Pulse{}, ds::Pulse{}};  // lights beyond the pulses are not spawned
  run(d);
  std::vector<std::string> objects, lights;
  for (const auto e : with<SceneObject>()) objects.push_back(name(e));
  for (const auto e : with<SceneLight>()) lights.push_back(name(e));
  // Sorting takes the query's order out of the comparison.
  std::ranges::sort(objects);
  EXPECT_EQ(objects, (std::vector<std::string>{"Rock", "object 1", "object 2"}));
  EXPECT_EQ(lights, (std::vector<std::string>{"light 0", "light 1"}));
  EXPECT_EQ(with<render3d::PointLight>().size(), 2U);
  for (const auto e : world.query<ecs::Entity, const SceneOwner>())
    EXPECT_EQ(std::get<1>(e).kind, SceneOwner::Presentation);
}

TEST_F(Spawning, LooksOnOneDressingMeshShareItAndEqualLooksShareAMaterial) {
  ds::Dressing d;
  tsr_deck::shapes::MeshData quad;
  // A right triangle with its corner at the origin. Two vertices lie exactly 2 away from it, which
  // gives the radius checked at the end.
  quad.positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  quad.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  quad.indices = {0, 1, 2};
  d.meshes.push_back(quad);
  add(d, cube("a"), look({ds::ObjectShape::Mesh{0}}));
  add(d, cube("b", {3, 0, 0}), look({ds::ObjectShape::Mesh{0}}));
  // The dressing holds one mesh, so index 7 is out of range. The object is dropped without
  // disturbing its neighbours, hence three entities from four objects.
  add(d, cube("c"), look({ds::ObjectShape::Mesh{7}}));  // no such mesh: skipped
  add(d, cube("d"), look());                             // no text mesh: the unit cube
  run(d);
  const auto objects = with<SceneObject>();
  ASSERT_EQ(objects.size(), 3U);
  // The map gives each assertion its object by name, whatever order the query used.
  std::map<std::string, ecs::Entity> by_name;
  for (const auto e : objects) by_name[name(e)] = e;
  EXPECT_EQ(world.get<Mesh3d>(by_name["a"])->mesh, world.get<Mesh3d>(by_name["b"])->mesh);
  // "a" and "d" have different shapes, which shows that sharing a material depends on the surface
  // values and not on the mesh.
  EXPECT_EQ(world.get<MeshMaterial3d>(by_name["a"])->material, world.get<MeshMaterial3d>(by_name["d"])->material)
      << "equal colours and numbers share one material";
  const auto* unit = world.get_resource<Assets<Mesh>>()->get(world.get<Mesh3d>(by_name["d"])->mesh);
  ASSERT_NE(unit, nullptr);
  const auto box = unit->compute_aabb();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->half_extents, (render3d::Vec3{0.5F, 0.5F, 0.5F})) << "a 1 x 1 x 1 cube";
  // Tangents are needed for normal maps, so the fallback cube has to carry them too.
  EXPECT_FALSE(unit->tangents.empty());
  const auto* reach_a = world.get<SceneObject>(by_name["a"]);
  ASSERT_TRUE(reach_a->reach) << "no shadows: every finite object gets its sphere";
  // The sphere is measured from the object's origin: vertex (2, 0, 0) gives 2, whereas a sphere
  // around the centre of the bounding box would have a radius of about 1.41.
  EXPECT_NEAR(reach_a->reach->radius, 2.0F, 1e-5F) << "the mesh's farthest vertex";
}

TEST_F(Spawning, TextMeshesReplaceTheCube) {
  ds::Dressing d;
  add(d, cube("t"), look());
  // Four units wide, so its half extent of 2 cannot be mistaken for the unit cube's 0.5.
  Mesh text = Mesh::cuboid(4, 1, 1);
  TextMeshes meshes;
  // Slot 0 belongs to object 0: text meshes are matched to objects by index.
  meshes.emplace_back(text);
  spawn(world, d, std::move(meshes), {SceneOwner::Presentation}, render3d::RenderLayers::layer(7));
  const auto e = with<SceneObject>().at(0);
  const auto* m = world.get_resource<Assets<Mesh>>()->get(world.get<Mesh3d>(e)->mesh);
  EXPECT_EQ(m->compute_aabb()->half_extents.x, 2.0F);
  EXPECT_EQ(*world.get<render3d::RenderLayers>(e), render3d::RenderLayers::layer(7)) << "the layers go on";
}

// A theme file of one mesh "rock" with three primitives, the last a glow.
std::vector<std::uint8_t> three_part_glb() {
  std::vector<std::uint8_t> bin;
  const auto f32 = [&](float v) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    bin.insert(bin.end(), b, b + 4);
  };
  // Three positions of three floats take 36 bytes, which is why the second bufferView starts at
  // byte offset 36.
  for (const float v : {0.F, 0.F, 0.F, 1.F, 0.F, 0.F, 0.F, 1.F, 0.F}) f32(v);
  // One normal per vertex, all pointing along +z.
  for (const float v : {0.F, 0.F, 1.F, 0.F, 0.F, 1.F, 0.F, 0.F, 1.F}) f32(v);
  // All three primitives reuse the same two accessors and differ only in material. The third uses
  // "glow-core", and that one is expected to cast no shadow.
  const std::string json =
      R"({"accessors": [{"bufferView": 0, "count": 3, "type": "VEC3", "componentType": 5126},)"
      R"({"bufferView": 1, "count": 3, "type": "VEC3", "componentType": 5126}],)"
      R"("bufferViews": [{"byteOffset": 0}, {"byteOffset": 36}], "materials": [{"name": "stone"}, {"name": "glow-core"}],)"
      R"("meshes": [{"name": "rock", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "material": 0},)"
      R"({"attributes": {"POSITION": 0, "NORMAL": 1}, "material": 0},)"
      R"({"attributes": {"POSITION": 0, "NORMAL": 1}, "material": 1}]}]})";
  std::vector<std::uint8_t> b;
  const auto u32 = [&](std::uint32_t v) {
    // Writes the lowest byte first, as the binary glTF container requires, whatever the byte order
    // of the machine.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  b.insert(b.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  u32(0);
  // A chunk is written as its payload length, a four-byte tag and then the payload. The JSON chunk
  // has to precede the binary one.
  u32(static_cast<std::uint32_t>(json.size()));
  b.insert(b.end(), {'J', 'S', 'O', 'N'});
  b.insert(b.end(), json.begin(), json.end());
  u32(static_cast<std::uint32_t>(bin.size()));
  b.insert(b.end(), {'B', 'I', 'N', '\0'});
  b.insert(b.end(), bin.begin(), bin.end());
  return b;
}

TEST_F(Spawning, AThreePartShapeIsThreeEntitiesAndItsMeshesAreKept) {
  // install() takes no world; the looks below find the file again through this same path, so it
  // must be installed before run().
  ASSERT_TRUE(tsr_deck::shapes::install("test/three-parts.glb", three_part_glb()));
  ds::Dressing d;
  add(d, cube("r"), look({ds::ObjectShape::Shape{"test/three-parts.glb", "rock"}}));
  // The file is known but holds no mesh called "none". The object yields no entity, so the count
  // below stays at 3.
  add(d, cube("g"), look({ds::ObjectShape::Shape{"test/three-parts.glb", "none"}}));  // no such shape
  run(d);
  const auto first = with<SceneObject>();
  ASSERT_EQ(first.size(), 3U);
  // Every part carries the name of the object it came from, not that of its primitive or material.
  for (const auto e : first) EXPECT_EQ(name(e), "r");
  // A copy, not a reference, so the comparison after the second spawn is against the earlier
  // state.
  const auto kept = world.get_resource<ShapeMeshes>()->meshes;
  EXPECT_EQ(kept.size(), 3U);
  std::size_t shadowless = 0;
  for (const auto e : first) shadowless += world.has<render3d::NotShadowCaster>(e) ? 1 : 0;
  EXPECT_EQ(shadowless, 1U) << "the glow part casts none";
  // A different owner spawns a second set of three entities, yet these must reuse the handles kept
  // by the first spawn.
  run(d, {SceneOwner::Preview});
  EXPECT_EQ(with<SceneObject>().size(), 6U);
  EXPECT_EQ(world.get_resource<ShapeMeshes>()->meshes, kept) << "a second spawn makes no new shape meshes";
}

TEST_F(Spawning, StarsAreWhiteOrFollowTheirTwinkle) {
  ds::Dressing d;
  ds::StarGroup plain;
  plain.mesh.positions = {{0, 0, 0}};
  // Copied from the plain group, so the twinkle is the sole difference between the two.
  ds::StarGroup twinkling = plain;
  twinkling.twinkle = ds::Pulse{0.5F, 2.0F, 1.0F};
  d.stars = {plain, twinkling};
  run(d);
  const auto& materials = *world.get_resource<Assets<StandardMaterial>>();
  std::vector<render3d::Color> colours;
  for (auto [m, o] : world.query<const MeshMaterial3d, const SceneOwner>()) {
    (void)o;
    colours.push_back(materials.get(m.material)->base_color);
    EXPECT_TRUE(materials.get(m.material)->unlit);
  }
  ASSERT_EQ(colours.size(), 2U);
  // The world's clock is at 0, so the material starts at the pulse's factor for time 0, dimmed by
  // 0.42. The colours are compared exactly, so this product has to match the spawner's to the last
  // bit.
  const float g = twinkling.twinkle->factor(0.0F) * 0.42F;
  EXPECT_TRUE(std::ranges::count(colours, render3d::Color::linear(1, 1, 1, 1)) == 1) << "without a pulse: white";
  EXPECT_TRUE(std::ranges::count(colours, render3d::Color::linear(g, g, g, 1)) == 1) << "0.42 x the factor";
  const auto glows = with<SceneGlow>();
  // A group without a twinkle has nothing to animate and gets no SceneGlow, so one of the two
  // groups is found here.
  ASSERT_EQ(glows.size(), 1U);
  EXPECT_EQ(world.get<SceneGlow>(glows[0])->tint.kind, Tint::Kind::Grey);
  EXPECT_FALSE(world.get<SceneGlow>(glows[0])->spots);
}

TEST_F(Spawning, WithShadowsOnCastingMeshesGetNoSphere) {
  ds::Dressing d;
  add(d, cube("caster"), look());
  add(d, cube("bright"), look({}, 2.0F));  // glows, casts none
  d.lights = {light({deck_model::LightKind::Directional{}}, true), light({deck_model::LightKind::Spot{5, 0.5F, 0.2F}}, true)};
  // Two pulses for two lights: with fewer, the later light would not be spawned at all.
  d.pulses = {ds::Pulse{}, ds::Pulse{}};
  // The positions pair with the lights by index. The spot's entry is empty, and its SceneLight
  // must stay without a position.
  d.light_positions = {deck_model::Vec3{1, 2, 3}, std::nullopt};
  d.shadows = 40.0F;
  run(d);
  for (const auto e : with<SceneObject>()) {
    // An object outside the view can still throw a shadow into it, so a caster gets no bounding
    // sphere. "bright" glows and casts nothing, so it keeps its sphere even with shadows on.
    if (name(e) == "caster") EXPECT_FALSE(world.get<SceneObject>(e)->reach) << "its shadow may show";
    else EXPECT_TRUE(world.get<SceneObject>(e)->reach);
  }
  const auto directional = with<render3d::DirectionalLight>().at(0);
  EXPECT_TRUE(world.get<render3d::DirectionalLight>(directional)->shadows_enabled);
  const auto* cascades = world.get<render3d::CascadeShadowConfig>(directional);
  ASSERT_NE(cascades, nullptr);
  ASSERT_EQ(cascades->bounds.size(), 4U);
  EXPECT_FLOAT_EQ(cascades->bounds.front(), 5.0F);
  // The last cascade ends at the dressing's shadow distance of 40.
  EXPECT_FLOAT_EQ(cascades->bounds.back(), 40.0F);
  EXPECT_FLOAT_EQ(cascades->minimum_distance, 0.1F);
  EXPECT_FLOAT_EQ(cascades->overlap_proportion, 0.2F);
  EXPECT_EQ(world.get<SceneLight>(directional)->position, (render3d::Vec3{1, 2, 3}));
  const auto spot = with<render3d::SpotLight>().at(0);
  EXPECT_FALSE(world.get<SceneLight>(spot)->position);
  EXPECT_FLOAT_EQ(world.get<render3d::SpotLight>(spot)->range, 5.0F);
  // Both lights still ask for shadows here; just the distance is gone, which shows that the flag
  // alone is not enough.
  d.shadows.reset();
  // The first set has to go before the next run, or at(0) could return the old directional light
  // with its shadows still on.
  despawn(world, {SceneOwner::Presentation});
  run(d);
  EXPECT_FALSE(world.get<render3d::DirectionalLight>(with<render3d::DirectionalLight>().at(0))->shadows_enabled)
      << "without a shadow distance no light casts";
  EXPECT_TRUE(with<render3d::CascadeShadowConfig>().empty());
}

TEST_F(Spawning, ModelsAndTheOrbitAndDespawningByOwner) {
  ds::Dressing d;
  auto model = cube("m");
  // The object's kind alone decides this: its default look would otherwise have produced a unit
  // cube.
  model.kind.value = deck_model::ObjectKind::Model{};
  add(d, model, look());  // drawn elsewhere: skipped
  // The index points into d.models, filled on the next line; the list has to be complete by the
  // time run() is called.
  add(d, cube("gltf"), look({ds::ObjectShape::Model{0}}));
  d.models.push_back(ds::ModelSpec{"models/ship.glb", std::nullopt, 1});
  d.orbit = ds::Orbit{{0, 0, -68}, 4.0F, 1.0F, 9.0F};
  run(d, {SceneOwner::Preview});
  run(d, {SceneOwner::Presentation});
  EXPECT_EQ(with<models::SceneModel>().size(), 2U);
  EXPECT_EQ(with<SceneObject>().size(), 2U) << "the render model's own model object is skipped";
  const auto moons = with<OrbitingMoon>();
  ASSERT_EQ(moons.size(), 2U);
  // Both scenes are spawned at clock 0, so each moon must stand exactly where the orbit puts it at
  // that time.
  const auto at0 = d.orbit->moon_at(0.0F);
  for (const auto m : moons)
    EXPECT_EQ(world.get<render3d::Transform>(m)->translation, (render3d::Vec3{at0.x, at0.y, at0.z}));
  // The same dressing was spawned once for each owner, so removing one owner must leave exactly
  // half of this count.
  const std::size_t before = with<SceneOwner>().size();
  despawn(world, {SceneOwner::Presentation});
  const auto left = with<SceneOwner>();
  EXPECT_EQ(left.size() * 2, before) << "the preview's scene stays";
  for (const auto e : left) EXPECT_EQ(world.get<SceneOwner>(e)->kind, SceneOwner::Preview);
}

}  // namespace

namespace {

// The spawner leaves glTF models to the models plugin's systems: it says
// nothing about them and loads nothing under a model object.
TEST_F(Spawning, ModelsAreLeftToTheModelsPlugin) {
  ds::Dressing d;
  add(d, cube("ship"), look({ds::ObjectShape::Model{0}}));
  d.models.push_back(ds::ModelSpec{"models/ship.glb", std::nullopt, 0});
  ::testing::internal::CaptureStderr();
  run(d);
  run(d, {SceneOwner::Preview});
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto count = [&](std::string_view line) {
    // Each search resumes one character after the last hit, so hits that overlap would be counted
    // too.
    std::size_t n = 0;
    for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("model"), 0U) << "models load later, in the models plugin's systems: " << err;
  std::size_t entities = 0;
  for (const auto& o : world.query<const SceneOwner>()) {
    (void)o;
    ++entities;
  }
  // One object per spawn and two spawns: a helper entity carrying an owner would raise this count.
  EXPECT_EQ(entities, 2U) << "only the two model objects";
  for (const auto e : with<models::SceneModel>()) {
    EXPECT_TRUE(world.children(e).empty()) << "the spawner loads nothing under a model";
    EXPECT_FALSE(world.has<Mesh3d>(e));
  }
  // A separate app with the scene plugin and no asset server: the plugin must still start and
  // insert its preview clock.
  ecs::App app;
  app.add_plugins(ScenePlugin{});
  app.update();
  EXPECT_TRUE(app.world().contains_resource<PreviewClock>());
  EXPECT_FALSE(app.world().contains_resource<textures::Textures>()) << "no asset server: no texture store";
}

}  // namespace
