// What scripts read of the 3D scene: objects folded by name, lights, the
// camera, despawned objects and the presentation's snapshot system.
#include <gtest/gtest.h>

#include "render3d/light.hpp"
#include "scripting_world.hpp"
#include "tsr_scene/scene.hpp"

namespace {

using namespace script_test;
namespace scene = tsr_script::api::scene;
using Op = scene::SceneOp;

struct Scene {
  ecs::World world;
  bridge::ScriptScene state;
  Scene() {
    world.insert_resource(render3d::Assets<render3d::StandardMaterial>{});
    world.insert_resource(render3d::Assets<render3d::Mesh>{});
  }
  ecs::Entity object(std::optional<std::string> name, float x, render3d::StandardMaterial material = {}) {
    const auto handle = world.get_resource<render3d::Assets<render3d::StandardMaterial>>()->add(material);
    const auto e = world.spawn(tsr_scene::SceneOwner{}, tsr_scene::SceneObject{}, render3d::Transform::from_xyz(x, 0, 0),
                               render3d::Mesh3d{}, render3d::MeshMaterial3d{handle});
    if (name) world.insert(e, tsr_scene::Name{*name});
    return e;
  }
  scene::SceneSnapshot snapshot() { return bridge::SceneEntities::snapshot(world, state, std::nullopt, {}); }
  void ops(std::vector<Op> list) {
    std::vector<host::SceneCommand> commands;
    commands.push_back({host::SceneCommand::Ops{std::move(list)}});
    state.apply_commands(world, std::move(commands), 0);
  }
  void undo() {
    std::vector<host::SceneCommand> commands;
    commands.push_back({host::SceneCommand::Restore{0}});
    state.apply_commands(world, std::move(commands), 0);
  }
};

TEST(ScriptSnapshot, ObjectsNamedAlikeAreOneObjectListingEveryId) {
  Scene s;
  const auto a = s.object("moon", 1);
  const auto nameless = s.object(std::nullopt, 2);
  const auto b = s.object("moon", 3);
  // Objects of the editor's preview are another scene's.
  s.world.insert(s.object("moon", 4), tsr_scene::SceneOwner{tsr_scene::SceneOwner::Preview});
  const auto snap = s.snapshot();
  ASSERT_EQ(snap.objects.size(), 2U);
  EXPECT_EQ(snap.objects[0].name, "moon");
  EXPECT_EQ(snap.objects[0].parts, (std::vector<std::uint64_t>{a.bits(), b.bits()}));
  EXPECT_EQ(snap.objects[0].transform.translation.x, 1.0F) << "the first in entity order gives the pose";
  EXPECT_EQ(snap.objects[1].name, "object " + std::to_string(nameless.index));
  EXPECT_EQ(snap.objects[1].id, nameless.bits());
  EXPECT_EQ(snap.camera.fov, 45.0F) << "no camera: the default";
}

TEST(ScriptSnapshot, ADespawnedObjectLeavesAndReturnsAfterItsRollback) {
  Scene s;
  const auto e = s.object("box", 0);
  Op::SpawnMesh mesh;
  mesh.id = scene::kSpawnedBase + 1;
  mesh.shape.value = scene::Shape::Basic::Cuboid;
  s.ops({Op{mesh}});
  ASSERT_EQ(s.snapshot().objects.size(), 2U);
  EXPECT_TRUE(s.snapshot().objects[1].spawned);
  EXPECT_EQ(s.snapshot().objects[1].id, mesh.id);
  s.ops({Op{Op::Despawn{e.bits()}}, Op{Op::Despawn{mesh.id}}});
  const auto hidden = s.snapshot();
  EXPECT_TRUE(hidden.objects.empty());
  EXPECT_EQ(hidden.spawned, 1U) << "a despawned spawn still exists";
  s.undo();
  const auto back = s.snapshot();
  ASSERT_EQ(back.objects.size(), 1U);
  EXPECT_EQ(back.objects[0].id, e.bits());
  EXPECT_EQ(back.spawned, 0U);
}

TEST(ScriptSnapshot, LightsReportTheirKindIntensityAndRange) {
  Scene s;
  const auto sun = s.world.spawn(tsr_scene::SceneOwner{}, tsr_scene::SceneLight{}, render3d::Transform{},
                                 render3d::DirectionalLight{render3d::Color{}, 3000});
  s.world.spawn(tsr_scene::SceneOwner{}, tsr_scene::SceneLight{}, render3d::Transform{},
                render3d::PointLight{render3d::Color::linear(1, 0, 0), 800, 12});
  const auto snap = s.snapshot();
  ASSERT_EQ(snap.lights.size(), 2U);
  EXPECT_EQ(snap.lights[0].kind, scene::LightKind::Directional);
  EXPECT_EQ(snap.lights[0].intensity, 3000.0F);
  EXPECT_EQ(snap.lights[0].range, 0.0F);
  EXPECT_EQ(snap.lights[0].name, "light " + std::to_string(sun.index));
  EXPECT_EQ(snap.lights[1].kind, scene::LightKind::Point);
  EXPECT_EQ(snap.lights[1].range, 12.0F);
  EXPECT_NEAR(snap.lights[1].color.r, 1.0F, 1e-5F) << "in sRGB";
  EXPECT_EQ(snap.lights[1].color.g, 0.0F);
}

TEST(ScriptSnapshot, EmissiveStrengthIsItsLargestChannelAboveOne) {
  struct Case {
    render3d::Color emissive;
    float strength;
    deck_model::Color linear;
  };
  const Case cases[] = {
      {render3d::Color::linear(2, 1, 0), 2, deck_model::Color::rgba(1, 0.5F, 0, 1)},
      {render3d::Color::linear(0.5F, 0.25F, 1), 1, deck_model::Color::rgba(0.5F, 0.25F, 1, 1)},
  };
  for (const auto& c : cases) {
    Scene s;
    render3d::StandardMaterial material;
    material.emissive = c.emissive;
    s.object("glow", 0, material);
    const auto snap = s.snapshot();
    ASSERT_TRUE(snap.objects.at(0).material.has_value());
    const auto& m = *snap.objects[0].material;
    EXPECT_FLOAT_EQ(m.emissive_strength, c.strength);
    const auto srgb = [](float v) { return deck_model::Color::linear_to_srgb(v); };
    EXPECT_NEAR(m.emissive.r, srgb(c.linear.r), 1e-5F);
    EXPECT_NEAR(m.emissive.g, srgb(c.linear.g), 1e-5F);
    EXPECT_NEAR(m.emissive.b, srgb(c.linear.b), 1e-5F);
  }
}

constexpr const char* kDeck = R"md(# Scene

---

## Two
)md";

TEST(ScriptSnapshot, ThePresentationsSnapshotSeesTheCameraAndTheSurfaces) {
  ScriptWorld w(kDeck);
  w.attach_slide(0, Trigger::Enter, "Reader", "fn run(ctx) { let c = ctx.scene.camera; }");
  w.start();
  std::get<render3d::PerspectiveProjection>(w.world.get_mut<render3d::Projection>(w.camera)->get().value).fov = 0.5F;
  w.frame();
  auto* session = w.session();
  ASSERT_NE(session, nullptr);
  EXPECT_NEAR(session->scene.camera.fov, 0.5F * 57.29578F, 1e-3F);
  ASSERT_EQ(session->scene.surfaces.size(), 2U);
  EXPECT_EQ(session->scene.surfaces[0].slide_id, w.slide_key(0));
  EXPECT_EQ(session->scene.surfaces[1].index, 1U);
  // A second presentation camera: scripts see the default camera.
  w.world.spawn(deck_runtime::present::PresentCamera{}, render3d::Transform{},
                render3d::Projection{render3d::PerspectiveProjection{0.3F, 1.0F, 0.1F, 100.0F}});
  w.frame();
  EXPECT_EQ(w.session()->scene.camera.fov, 45.0F);
}

TEST(ScriptSnapshot, WithoutAScriptMentioningTheSceneTheSnapshotIsLeftAlone) {
  ScriptWorld w(kDeck);
  w.attach_slide(0, Trigger::Enter, "Plain", "fn run(ctx) { ctx.log(\"hi\"); }");
  w.start();
  w.frame();
  auto* session = w.session();
  ASSERT_NE(session, nullptr);
  session->scene.spawned = 99;
  w.frame();
  EXPECT_EQ(w.session()->scene.spawned, 99U);
  EXPECT_TRUE(w.session()->scene.surfaces.empty());
}

}  // namespace
