// The script scene bridge on a world of scene entities: held writes win over
// the theme's animation, the journal rolls back to marks, spawns come and go,
// materials are private copies, and asset paths stay under the asset root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "deck_runtime/present_systems.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/light.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/host.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"

namespace {

namespace bridge = tessarine::scripting::bridge;
namespace host = tessarine::scripting::host;
namespace scene = tsr_script::api::scene;
using Op = scene::SceneOp;

struct SceneWorld {
  ecs::World world;
  bridge::ScriptScene bridge;

  SceneWorld() {
    world.insert_resource(render3d::Assets<render3d::StandardMaterial>{});
    world.insert_resource(render3d::Assets<render3d::Mesh>{});
  }
  render3d::Assets<render3d::StandardMaterial>& materials() {
    return *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  }
  ecs::Entity object(render3d::Transform at = {}, std::optional<render3d::Handle<render3d::StandardMaterial>> material = {}) {
    if (!material) material = materials().add(render3d::StandardMaterial{});
    return world.spawn(tsr_scene::SceneOwner{}, tsr_scene::SceneObject{}, at, render3d::Mesh3d{},
                       render3d::MeshMaterial3d{*material});
  }
  ecs::Entity camera(float fov) {
    return world.spawn(deck_runtime::present::PresentCamera{}, render3d::Transform{},
                       render3d::Projection{render3d::PerspectiveProjection{fov, 16.0F / 9.0F, 0.1F, 1000.0F}});
  }
  std::uint64_t ops(std::vector<Op> list, std::uint64_t mark = 0) {
    std::vector<host::SceneCommand> commands;
    commands.push_back({host::SceneCommand::Ops{std::move(list)}});
    return bridge.apply_commands(world, std::move(commands), mark);
  }
  std::uint64_t restore(std::uint64_t to, std::uint64_t mark = 0) {
    std::vector<host::SceneCommand> commands;
    commands.push_back({host::SceneCommand::Restore{to}});
    return bridge.apply_commands(world, std::move(commands), mark);
  }
  std::uint64_t frame(std::uint64_t mark = 0) { return bridge.apply_commands(world, {}, mark); }
  const render3d::Transform& transform(ecs::Entity e) { return *world.get<render3d::Transform>(e); }
  render3d::Visibility visibility(ecs::Entity e) {
    const auto* v = world.get<render3d::Visibility>(e);
    return v ? *v : render3d::Visibility::Inherited;
  }
};

deck_model::Transform3d at(float x, float y, float z) { return deck_model::Transform3d::from_translation({x, y, z}); }

TEST(ScriptScene, AHeldTransformEndsEveryFrameAtTheScriptsValue) {
  SceneWorld w;
  const auto e = w.object(render3d::Transform::from_xyz(1, 0, 0));
  w.ops({Op{Op::Transform{e.bits(), at(0, 2, 0)}}});
  EXPECT_EQ(w.transform(e).translation.y, 2.0F);
  for (int frame = 0; frame < 3; ++frame) {
    // The theme's animation moves the object, then the bridge runs.
    w.world.get_mut<render3d::Transform>(e)->get().translation = {1, 0.1F * static_cast<float>(frame), 0};
    w.frame();
    EXPECT_EQ(w.transform(e).translation.x, 0.0F) << frame;
    EXPECT_EQ(w.transform(e).translation.y, 2.0F) << frame;
  }
  EXPECT_EQ(w.bridge.journal.size(), 1U);
}

TEST(ScriptScene, ACameraOffsetRidesOnTheThemesPathAndUndoLeavesThePath) {
  SceneWorld w;
  const auto camera = w.camera(0.6F);
  auto offset = at(0, 0, 1);
  for (int frame = 0; frame < 4; ++frame) {
    // The theme's camera path, then the frame script's write.
    w.world.get_mut<render3d::Transform>(camera)->get().translation = {static_cast<float>(frame), 0, 0};
    w.ops({Op{Op::Camera{offset, 30.0F}}});
    const auto& t = w.transform(camera);
    EXPECT_FLOAT_EQ(t.translation.x, static_cast<float>(frame)) << frame;
    EXPECT_FLOAT_EQ(t.translation.z, 1.0F) << frame;
    const auto& p = std::get<render3d::PerspectiveProjection>(w.world.get<render3d::Projection>(camera)->value);
    EXPECT_NEAR(p.fov, 30.0F * 0.017453292F, 1e-6F) << frame;
  }
  EXPECT_EQ(w.bridge.journal.size(), 1U) << "one entry per target since the mark";
  const auto info = w.bridge.camera_info(w.transform(camera), 30.0F * 0.017453292F, true);
  EXPECT_FLOAT_EQ(info.pose.translation.x, 3.0F) << "scripts read the camera's own pose";
  EXPECT_FLOAT_EQ(info.pose.translation.z, 0.0F);
  EXPECT_NEAR(info.fov, 0.6F * 57.29578F, 1e-3F);
  EXPECT_EQ(info.fov_override, std::optional<float>(30.0F));

  w.restore(0);
  EXPECT_FLOAT_EQ(w.transform(camera).translation.z, 0.0F) << "the camera's own pose back";
  w.world.get_mut<render3d::Transform>(camera)->get().translation = {5, 0, 0};
  w.frame();
  EXPECT_EQ(w.transform(camera).translation.x, 5.0F);
  EXPECT_EQ(w.transform(camera).translation.z, 0.0F);
  const auto& p = std::get<render3d::PerspectiveProjection>(w.world.get<render3d::Projection>(camera)->value);
  EXPECT_FLOAT_EQ(p.fov, 0.6F) << "its own field of view";
  EXPECT_FALSE(w.bridge.camera_written.has_value());
}

TEST(ScriptScene, TwoWritesInOneStepRollBackToTheStateBeforeTheFirst) {
  for (const bool compacted : {false, true}) {
    SceneWorld w;
    const auto e = w.object(render3d::Transform::from_xyz(7, 0, 0));
    const std::uint64_t mark = w.frame();
    ASSERT_EQ(mark, 0U);
    w.ops({Op{Op::Transform{e.bits(), at(1, 0, 0)}}, Op{Op::Transform{e.bits(), at(2, 0, 0)}}},
          compacted ? mark : 99);
    EXPECT_EQ(w.transform(e).translation.x, 2.0F);
    EXPECT_EQ(w.bridge.journal.size(), compacted ? 1U : 2U);
    w.restore(mark);
    EXPECT_EQ(w.transform(e).translation.x, 7.0F) << (compacted ? "compacted" : "as written");
    EXPECT_TRUE(w.bridge.held.empty());
  }
}

TEST(ScriptScene, ADespawnWinsOverAVisibleWrite) {
  SceneWorld w;
  const auto e = w.object();
  w.ops({Op{Op::Despawn{e.bits()}}, Op{Op::Visible{e.bits(), true}}});
  EXPECT_EQ(w.visibility(e), render3d::Visibility::Hidden);
  w.frame();
  EXPECT_EQ(w.visibility(e), render3d::Visibility::Hidden);
  EXPECT_TRUE(w.world.is_alive(e)) << "a despawn only hides";
  w.restore(0);
  EXPECT_EQ(w.visibility(e), render3d::Visibility::Inherited);
}

TEST(ScriptScene, UndoingASpawnRemovesTheEntityAndItsWrites) {
  SceneWorld w;
  const std::uint64_t id = scene::kSpawnedBase + 1;
  Op::SpawnMesh mesh;
  mesh.id = id;
  mesh.name = "box";
  mesh.shape.value = scene::Shape::Basic::Cuboid;
  w.ops({Op{mesh}, Op{Op::Transform{id, at(0, 3, 0)}}, Op{Op::Visible{id, false}}});
  ASSERT_TRUE(w.bridge.spawned.contains(id));
  const ecs::Entity e = w.bridge.spawned.at(id);
  EXPECT_EQ(w.world.get<bridge::ScriptSpawned>(e)->id, id);
  EXPECT_EQ(w.world.get<tsr_scene::Name>(e)->value, "box");
  EXPECT_EQ(w.transform(e).translation.y, 3.0F);
  EXPECT_EQ(w.bridge.held.size(), 2U);
  w.restore(0);
  EXPECT_FALSE(w.world.is_alive(e));
  EXPECT_TRUE(w.bridge.is_empty());
  w.ops({Op{Op::Transform{id, at(0, 1, 0)}}}, 99);
  EXPECT_TRUE(w.bridge.held.empty()) << "a write to the gone id is dropped";
  EXPECT_EQ(w.bridge.journal.size(), 1U) << "and keeps its place in the journal";
}

TEST(ScriptScene, SpawnedShapesAndLightsCarryTheirSettings) {
  using Basic = scene::Shape::Basic;
  struct Case {
    Basic shape;
    std::array<float, 3> size;
  };
  const Case cases[] = {{Basic::Cuboid, {2, 1, 1}}, {Basic::Sphere, {1, 1, 1}}, {Basic::Plane, {2, 1, 0}},
                        {Basic::Torus, {1, 0.2F, 1}}, {Basic::Cylinder, {0.5F, 2, 0.5F}}};
  SceneWorld w;
  std::uint64_t id = scene::kSpawnedBase;
  for (const auto& c : cases) {
    Op::SpawnMesh mesh;
    mesh.id = ++id;
    mesh.shape.value = c.shape;
    mesh.size = c.size;
    w.ops({Op{mesh}});
    const auto* m = w.world.get<render3d::Mesh3d>(w.bridge.spawned.at(id));
    ASSERT_NE(m, nullptr);
    const auto* data = w.world.get_resource<render3d::Assets<render3d::Mesh>>()->get(m->mesh);
    ASSERT_NE(data, nullptr);
    const auto box = data->compute_aabb();
    ASSERT_TRUE(box.has_value()) << int(c.shape);
    EXPECT_NEAR(box->half_extents.x, c.size[0] * 0.5F, 0.02F) << int(c.shape);
  }
  Op::SpawnLight light;
  light.id = ++id;
  light.kind = scene::LightKind::Directional;
  light.intensity = 5000;
  light.shadows = true;
  w.ops({Op{light}});
  const auto* sun = w.world.get<render3d::DirectionalLight>(w.bridge.spawned.at(id));
  ASSERT_NE(sun, nullptr);
  EXPECT_EQ(sun->illuminance, 5000.0F);
  EXPECT_TRUE(sun->shadows_enabled);
}

TEST(ScriptScene, AMaterialWriteChangesOnlyThatObject) {
  SceneWorld w;
  const auto shared = w.materials().add(render3d::StandardMaterial{});
  const auto a = w.object({}, shared), b = w.object({}, shared);
  scene::SceneMaterial red;
  red.base_color = deck_model::Color::rgba(1, 0, 0, 1);
  w.ops({Op{Op::Material{a.bits(), red}}});
  const auto own = w.world.get<render3d::MeshMaterial3d>(a)->material;
  EXPECT_NE(own, shared);
  EXPECT_EQ(w.world.get<render3d::MeshMaterial3d>(b)->material, shared);
  EXPECT_EQ(w.materials().get(own)->base_color, render3d::Color::srgb(1, 0, 0, 1));
  EXPECT_EQ(w.materials().get(shared)->base_color, render3d::StandardMaterial{}.base_color);
  w.restore(0);
  EXPECT_EQ(w.world.get<render3d::MeshMaterial3d>(a)->material, shared);
  EXPECT_FALSE(w.materials().contains(own)) << "the private copy is released";
}

TEST(ScriptScene, AlphaBelowOneSwitchesToBlendingForGood) {
  SceneWorld w;
  const auto e = w.object();
  scene::SceneMaterial m;
  m.base_color = deck_model::Color::rgba(1, 1, 1, 0.5F);
  w.ops({Op{Op::Material{e.bits(), m}}});
  const auto own = w.world.get<render3d::MeshMaterial3d>(e)->material;
  EXPECT_EQ(w.materials().get(own)->alpha_mode.kind, render3d::AlphaModeKind::Blend);
  m.base_color.a = 1;
  w.ops({Op{Op::Material{e.bits(), m}}});
  EXPECT_EQ(w.materials().get(own)->alpha_mode.kind, render3d::AlphaModeKind::Blend);
  EXPECT_EQ(w.materials().get(own)->base_color.a, 1.0F);
}

TEST(ScriptScene, WritesToGoneIdsHoldNothing) {
  SceneWorld w;
  const auto gone = w.object();
  w.world.despawn(gone);
  w.ops({Op{Op::Transform{gone.bits(), at(1, 1, 1)}}, Op{Op::Visible{scene::kSpawnedBase + 5, false}},
         Op{Op::Light{gone.bits(), deck_model::Color::rgba(1, 1, 1, 1), 10}}},
        99);
  EXPECT_TRUE(w.bridge.held.empty());
  EXPECT_EQ(w.bridge.journal.size(), 3U) << "each operation keeps its place in the journal";
  EXPECT_EQ(w.restore(3, 99), 3U) << "a rollback at the journal's length changes nothing";
  EXPECT_EQ(w.frame(), 0U) << "compacting after the mark drops what undoes nothing";
}

TEST(ScriptScene, ARollbackToZeroRestoresEveryTargetAndRemovesEverySpawn) {
  SceneWorld w;
  const auto e = w.object(render3d::Transform::from_xyz(4, 0, 0));
  const auto light = w.world.spawn(tsr_scene::SceneOwner{}, tsr_scene::SceneLight{}, render3d::Transform{},
                                   render3d::PointLight{render3d::Color{}, 800, 20});
  Op::SpawnLight spawn;
  spawn.id = scene::kSpawnedBase + 1;
  w.ops({Op{Op::Transform{e.bits(), at(0, 0, 0)}}, Op{Op::Light{light.bits(), deck_model::Color::rgba(1, 0, 0, 1), 5}},
         Op{spawn}},
        99);
  EXPECT_EQ(w.world.get<render3d::PointLight>(light)->intensity, 5.0F);
  EXPECT_EQ(w.restore(10, 99), 3U);
  EXPECT_EQ(w.restore(0), 0U);
  EXPECT_EQ(w.transform(e).translation.x, 4.0F);
  EXPECT_EQ(w.world.get<render3d::PointLight>(light)->intensity, 800.0F);
  EXPECT_TRUE(w.bridge.is_empty());
}

TEST(ScriptScene, WithoutASessionTheBridgeIsClearedNextFrame) {
  SceneWorld w;
  const auto e = w.object(render3d::Transform::from_xyz(4, 0, 0));
  w.ops({Op{Op::Transform{e.bits(), at(0, 0, 0)}}});
  w.world.insert_main_thread_resource(host::ScriptHost{});
  w.world.insert_resource(std::move(w.bridge));
  bridge::apply(w.world);
  EXPECT_TRUE(w.world.get_resource<bridge::ScriptScene>()->is_empty());
  EXPECT_EQ(w.transform(e).translation.x, 0.0F) << "cleared without touching the scene";
}

TEST(ScriptScene, ModelsAndTexturesLoadOnlyFromUnderTheAssetRoot) {
  const auto root = std::filesystem::temp_directory_path() / ("tsr-bridge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "models");
  std::ofstream(root / "models" / "a.glb") << "glb";
  SceneWorld w;
  w.world.insert_resource(render3d::AssetServer(root));
  struct Case {
    const char* path;
    bool spawned;
  };
  const Case cases[] = {{"models/a.glb", true}, {"../outside.glb", false}, {"/etc/passwd", false}};
  std::uint64_t id = scene::kSpawnedBase;
  for (const auto& c : cases) {
    Op::SpawnModel model;
    model.id = ++id;
    model.path = c.path;
    w.ops({Op{model}}, 99);
    EXPECT_EQ(w.bridge.spawned.contains(id), c.spawned) << c.path;
    if (c.spawned) {
      EXPECT_EQ(w.world.get<tsr_scene::models::SceneModel>(w.bridge.spawned.at(id))->path, c.path);
    }
  }
  const auto e = w.object();
  scene::SceneMaterial textured;
  textured.spec.texture = "../secret.png";
  w.ops({Op{Op::Material{e.bits(), textured}}}, 99);
  EXPECT_FALSE(w.bridge.held.contains(bridge::Key::of(bridge::Key::Tag::Material, e)))
      << "a texture outside the root drops the write";
  std::filesystem::remove_all(root);
}

TEST(ScriptScene, TheStatusLineNamesTheJournalAndTheCamera) {
  SceneWorld w;
  w.camera(0.6F);
  EXPECT_EQ(w.bridge.describe(), "script scene journal 0 \u00b7 held 0 \u00b7 spawned 0 \u00b7 camera offset none");
  w.ops({Op{Op::Camera{at(1, 0, 0), 30.0F}}});
  EXPECT_EQ(w.bridge.describe(),
            "script scene journal 1 \u00b7 held 1 \u00b7 spawned 0 \u00b7 camera offset 1.00,0.00,0.00 turn "
            "0.0,0.0,0.0 fov 30.0");
}

}  // namespace
