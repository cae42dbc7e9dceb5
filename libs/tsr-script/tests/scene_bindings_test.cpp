// The scene, camera, object, light, surface and material bindings through
// the engine, over one call's transaction with a hand-built scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/api/scene_api.hpp"
#include "tsr_script/transaction.hpp"
#include "script_api.hpp"

namespace {

using namespace tsr_script;
using namespace tsr_script::api::scene;
using transaction::SlideView;
using transaction::Transaction;

// This is the slide's id, not its position: the same slide has index 0, and scripts look surfaces
// up by index.
constexpr std::uint64_t kSceneSlide = 7;
const overlay::ScriptKey kSceneKey(overlay::ScriptKey::Owner::Slide, kSceneSlide, 1);

// Two objects named "ring" (the first of three parts), a model without a
// material, a spot and a directional light, and the surfaces of the first
// two slides; the player's camera at (0, 0, 2) with a field of view of 40.
SceneSnapshot themed() {
  SceneSnapshot s;
  SceneMaterial m;
  m.base_color = Color::rgba(0, 0, 1, 1);
  // The object's id, 10, is also the id of its first part. The translation (1, 0, 0) lets later
  // tests see whether a partial transform write kept it.
  s.objects.push_back(
      {Transform::from_translation({1, 0, 0}), m, 10, {10, 11, 12}, "ring", true, false});
  s.objects.push_back({{}, m, 20, {20}, "ring", true, false});
  // Without a material the object can still be found and read; only access to a member of its
  // material fails.
  s.objects.push_back({{}, std::nullopt, 30, {30}, "robot", true, true});
  // Colour, id, name and intensity come first: light 40 is "key" at intensity 800, the starting
  // value for the light tests below.
  s.lights.push_back(
      {{}, Color::rgba(1, 1, 1, 1), 40, "key", 800, 10, LightKind::Spot, true, false});
  s.lights.push_back(
      {{}, Color::rgba(1, 1, 1, 1), 41, "sun", 5000, 10, LightKind::Directional, true, false});
  // Each surface has a plane id, a slide id and a slide index. For the second these are 51, 8 and
  // 1, so a mix-up of the three shows in a test.
  s.surfaces.push_back({{}, 50, kSceneSlide, 0});
  s.surfaces.push_back({Transform::from_translation({2, 0, 0}), 51, 8, 1});
  s.camera.pose = Transform::from_translation({0, 0, 2});
  s.camera.fov = 40;
  return s;
}

// Builds a new transaction with its own copy of the scene. Writes change that scene and append to
// scene_ops, so reusing a transaction would carry one script's changes into the next.
std::shared_ptr<Transaction> call(SceneSnapshot scene = themed()) {
  std::vector<SlideView> views;
  views.emplace_back(kSceneSlide, 0, "Scene", deck_model::Slide::new_("s"), tsr_deck::SlideMap{},
                     overlay::SlideOverlay{});
  auto tx = std::make_shared<Transaction>(kSceneKey, false, kSceneSlide, std::move(views));
  // The constructor does not take the scene, so it has to be set before a script runs.
  tx->scene = std::move(scene);
  return tx;
}

using Api = test::ScriptApi;

// The expected text is either the displayed result of the script or, after the prefix "error: ",
// the message of its failure.
struct Case {
  const char* script;
  std::string want;
};

// Shares one engine across the rows but gives each row a new transaction. Pass false when a row
// may write successfully before it fails: `o.despawn(); o.name` records three despawns and then
// ends in an error, so an empty list of operations cannot be expected there.
void run_cases(std::span<const Case> cases, bool records_nothing_on_error = true) {
  Api api;
  for (const auto& c : cases) {
    const auto tx = call();
    EXPECT_EQ(api.eval(tx, c.script), c.want) << c.script;
    if (records_nothing_on_error && c.want.starts_with("error: ")) {
      EXPECT_TRUE(tx->scene_ops.empty()) << c.script << ": a failing binding records nothing";
    }
  }
}

TEST(SceneBindings, Lookups) {
  Api api;
  // In an empty scene the lists are empty and a lookup by name gives (), not an error, so scripts
  // can test for a missing object.
  const auto flat = call(SceneSnapshot{});
  EXPECT_EQ(api.eval(flat, "ctx.scene.objects.len()"), "0");
  EXPECT_EQ(api.eval(flat, "ctx.scene.lights.len()"), "0");
  EXPECT_EQ(api.eval(flat, "ctx.scene.object(\"ring\") == () && ctx.scene.light(\"key\") == ()"),
            "true");
  // Names must match exactly, including case and spaces. Of two objects with one name the first is
  // found, so once 10 is despawned "ring" finds 20. Surface indexes outside the list, negative
  // ones included, give (). Spawns and despawns show up within the same call: a new mesh lands at
  // index 3, after the three existing objects, and takes the name of its shape if none is given.
  const Case cases[] = {
      {"let o = ctx.scene.objects; `${o.len()} ${o[0].id} ${o[1].id} ${o[2].id}`", "3 10 20 30"},
      {"ctx.scene.object(\"ring\").id", "10"},
      {"ctx.scene.object(\"Ring\") == ()", "true"},
      {"ctx.scene.object(\" ring\") == ()", "true"},
      {"let l = ctx.scene.lights; `${l.len()} ${l[0].name} ${l[1].kind}`", "2 key directional"},
      {"ctx.scene.light(\"key\").kind", "spot"},
      {"ctx.scene.surface(-1) == ()", "true"},
      {"ctx.scene.surface(5) == ()", "true"},
      {"ctx.scene.surface(1).slide", "1"},
      {"ctx.scene.surface(ctx.slide).slide", "0"},
      {"ctx.scene.object(\"ring\").despawn(); ctx.scene.object(\"ring\").id", "20"},
      {"ctx.scene.object(\"ring\").despawn(); ctx.scene.objects.len()", "2"},
      {"ctx.scene.spawn_mesh(#{ name: \"box\" }); ctx.scene.object(\"box\").name", "box"},
      {"ctx.scene.spawn_mesh(#{ shape: \"sphere\" }); ctx.scene.objects[3].name", "sphere"},
      {"ctx.scene.surface(\"one\")", "error: Function not found: surface (Scene, string)"},
  };
  run_cases(cases, false);
}

TEST(SceneBindings, ObjectWrites) {
  Api api;
  {
    const auto tx = call();
    // The map names only the scale; the object's current transform fills in the rest, and the
    // result is recorded once for each part.
    EXPECT_EQ(api.eval(tx, "let o = ctx.scene.object(\"ring\"); o.transform = #{ scale: 2 };"), "");
    ASSERT_EQ(tx->scene_ops.size(), 3U) << "one per part";
    // Operations follow the order of the object's parts, which the loop relies on when it compares
    // by index.
    const std::uint64_t parts[] = {10, 11, 12};
    for (std::size_t i = 0; i < 3; ++i) {
      const auto* op = std::get_if<SceneOp::Transform>(&tx->scene_ops[i].value);
      ASSERT_NE(op, nullptr);
      EXPECT_EQ(op->id, parts[i]);
      EXPECT_EQ(op->transform.scale, (deck_model::Vec3{2, 2, 2}));
      EXPECT_EQ(op->transform.translation, (deck_model::Vec3{1, 0, 0})) << "kept";
    }
  }
  {
    const auto tx = call();
    // The handle keeps its id, so o.id can still be read after the despawn, while members that
    // need the object itself fail. The object count drops from 3 to 2 at once, though three
    // operations are recorded.
    EXPECT_EQ(api.eval(tx,
                       "let o = ctx.scene.object(\"ring\"); o.despawn(); "
                       "`${o.id} ${ctx.scene.objects.len()}`"),
              "10 2");
    ASSERT_EQ(tx->scene_ops.size(), 3U) << "every part, though the first took the object out";
    EXPECT_EQ(tx->scene_ops[2], (SceneOp{SceneOp::Despawn{12}}));
  }
  // Despawning twice is an error, not a silent repeat. In `o.transform.translation.y += 0.2` the
  // engine reads the transform, changes the nested map and assigns the whole transform back, so x
  // stays 1.0. Fetching the robot's material succeeds by itself. The setter for visible takes no
  // integer, so 1 does not stand for true.
  const Case cases[] = {
      {"let o = ctx.scene.object(\"ring\"); o.despawn(); o.name",
       "error: scene object 10 is gone (despawned)"},
      {"let o = ctx.scene.object(\"ring\"); o.despawn(); o.despawn()",
       "error: scene object 10 is gone (despawned)"},
      {"let o = ctx.scene.object(\"ring\"); o.visible = false; o.visible", "false"},
      {"let o = ctx.scene.object(\"ring\"); o.transform.translation.y += 0.2; "
       "let t = o.transform.translation; `${t.x} ${t.y == 0.2} ${t.z}`",
       "1.0 true 0.0"},
      {"let o = ctx.scene.object(\"robot\"); o.material; o.name", "robot"},
      {"let o = ctx.scene.object(\"ring\"); o.visible = 1",
       "error: No writable property 'visible' - a setter is not registered for type "
       "'SceneObject' to handle 'i64'"},
  };
  run_cases(cases, false);
  // These maps are refused while being read, before the first part is written, so run_cases keeps
  // its check that nothing was recorded.
  const Case failing[] = {
      {"let o = ctx.scene.object(\"ring\"); o.transform = #{ scale: [1, 2] }",
       "error: transform.scale must have three numbers"},
      {"let o = ctx.scene.object(\"ring\"); o.transform = #{ translation: #{ x: 1, y: 2 } }",
       "error: transform.translation needs 'z'"},
  };
  run_cases(failing);
  const auto tx = call();
  api.eval(tx, "let o = ctx.scene.object(\"ring\"); o.visible = false;");
  EXPECT_EQ(tx->scene_ops.size(), 3U) << "visibility of three parts";
}

TEST(SceneBindings, LightsAndSurfaces) {
  Api api;
  {
    // A negative intensity is clamped to 0 instead of refused, and the script reads back the
    // clamped value, the same one that is recorded.
    const auto tx = call();
    EXPECT_EQ(api.eval(tx, "let l = ctx.scene.light(\"key\"); l.intensity = -5; l.intensity"),
              "0.0");
    ASSERT_EQ(tx->scene_ops.size(), 1U);
    // The operation holds id, colour and intensity together, so a write to one of the two must
    // also carry the current value of the other.
    EXPECT_EQ(tx->scene_ops[0], (SceneOp{SceneOp::Light{40, Color::rgba(1, 1, 1, 1), 0}}));
  }
  {
    const auto tx = call();
    EXPECT_EQ(api.eval(tx, "let l = ctx.scene.light(\"key\"); l.color = \"#ff8844\"; l.color"),
              "#ff8844");
    const auto* op = std::get_if<SceneOp::Light>(&tx->scene_ops.at(0).value);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->intensity, 800) << "the light's current intensity travels with the colour";
  }
  {
    const auto tx = call();
    // Surface 1 starts at (2, 0, 0). The nested write must leave x at 2 and bring z to -0.2.
    api.eval(tx, "let s = ctx.scene.surface(1); s.transform.translation.z -= 0.2;");
    ASSERT_EQ(tx->scene_ops.size(), 1U);
    const auto* op = std::get_if<SceneOp::Transform>(&tx->scene_ops[0].value);
    ASSERT_NE(op, nullptr);
    // The operation addresses the plane by its id 51, not by the index 1 that the script used.
    EXPECT_EQ(op->id, 51U);
    EXPECT_EQ(op->transform.translation.x, 2);
    // The stored component is a float, and -0.2 has no exact binary form, so only closeness can be
    // checked against the double.
    EXPECT_NEAR(op->transform.translation.z, -0.2, 1e-6);
  }
  // A compound assignment reads the current value first, so 800 becomes 1600.0. A colour keeps its
  // alpha digits when it has some: "#ff884480" reads back unchanged.
  const Case cases[] = {
      {"let l = ctx.scene.light(\"key\"); l.intensity *= 2; l.intensity", "1600.0"},
      {"let l = ctx.scene.light(\"key\"); l.color = \"#ff884480\"; l.color", "#ff884480"},
      {"let l = ctx.scene.light(\"key\"); l.visible = false; l.visible", "false"},
      {"let l = ctx.scene.light(\"key\"); l.despawn(); `${l.id} ${ctx.scene.lights.len()}`",
       "40 1"},
      {"let l = ctx.scene.light(\"sun\"); l.transform = #{ translation: vec3(0, 2, 1) }; "
       "l.transform.translation.y",
       "2.0"},
  };
  run_cases(cases);
  // The check that the light still exists comes before the check of the value: writing "bright" to
  // a despawned light reports that it is gone, not that the type is wrong.
  const Case failing[] = {
      {"let l = ctx.scene.light(\"key\"); l.intensity = \"bright\"",
       "error: intensity must be a number, not string"},
      {"let l = ctx.scene.light(\"key\"); l.color = 5",
       "error: color must be a colour text like \"#ff8800\", not i64"},
      {"let l = ctx.scene.light(\"key\"); l.despawn(); l.intensity = \"bright\"",
       "error: light 40 is gone (despawned)"},
      {"let l = ctx.scene.light(\"key\"); l.despawn(); l.kind",
       "error: light 40 is gone (despawned)"},
      {"let s = ctx.scene.surface(0); s.transform = #{ position: 1 }",
       "error: transform: unknown option 'position' (options: translation, rotation, scale)"},
  };
  // run_cases does not fit here, because the rows that despawn first leave one operation behind
  // even though they end in an error.
  Api failing_api;
  for (const auto& c : failing) {
    const auto tx = call();
    EXPECT_EQ(failing_api.eval(tx, c.script), c.want) << c.script;
    // A light that was removed in the same call keeps its one despawn.
    EXPECT_LE(tx->scene_ops.size(), 1U) << c.script;
  }
  // A surface handle whose plane left the scene.
  const auto tx = call();
  // The handle is only a transaction and an id, so it can be built for a plane that does not
  // exist. The failure comes from info, which looks the id up when the handle is used.
  const Surface gone{tx, 99};
  auto r = info(gone);
  ASSERT_FALSE(r);
  EXPECT_EQ(rhai::to_display(api.engine, *r.error().innermost().value),
            "surface 99 is not in the scene");
}

// An unrotated camera looks along -z, so turning that vector by the world rotation, pose and
// offset combined, gives the viewing direction.
deck_model::Vec3 forward(const Transaction& tx) {
  return tx.scene.camera.world().rotation.rotate({0, 0, -1});
}

TEST(SceneBindings, Camera) {
  Api api;
  // Both limits of the field of view, 1 and 170, are allowed. The script's transform is an offset
  // on top of the player's pose: with the pose at (0, 0, 2), an offset of (0.5, 0, 1) gives the
  // world position (0.5, 0, 3). An offset scale of 2 can be read back but leaves the world scale
  // at 1. reset() returns the field of view to 40 and the offset to identity.
  const Case cases[] = {
      {"let c = ctx.scene.camera; c.fov = 1; c.fov", "1.0"},
      {"let c = ctx.scene.camera; c.fov = 170; c.fov", "170.0"},
      {"ctx.scene.camera.fov", "40.0"},
      {"let c = ctx.scene.camera; c.fov = 30; c.transform = #{ translation: vec3(0, 0, 0.5) }; "
       "c.reset(); let t = c.transform; "
       "`${c.fov} ${t.translation.z} ${t.rotation.w} ${t.scale.x}`",
       "40.0 0.0 1.0 1.0"},
      {"let c = ctx.scene.camera; c.transform = #{ scale: 2 }; "
       "`${c.transform.scale.y} ${c.world_transform.scale.y}`",
       "2.0 1.0"},
      {"let c = ctx.scene.camera; c.transform = #{ translation: vec3(0, 0, 1) }; "
       "c.transform.translation.x += 0.5; let w = c.world_transform.translation; "
       "`${w.x} ${w.y} ${w.z}`",
       "0.5 0.0 3.0"},
  };
  run_cases(cases);
  // A field of view out of range is refused, unlike a light's intensity, which is clamped. Looking
  // at (0, 0, 2) fails because the camera stands there and no direction can be derived. Errors in
  // the map carry the label "camera.transform" in place of "transform".
  const Case failing[] = {
      {"ctx.scene.camera.fov = 0.99", "error: fov must be between 1 and 170 degrees, not 0.99"},
      {"ctx.scene.camera.fov = 170.5", "error: fov must be between 1 and 170 degrees, not 170.5"},
      {"ctx.scene.camera.fov = \"wide\"", "error: fov must be a number, not string"},
      {"ctx.scene.camera.look_at(vec3(0, 0, 2))", "error: look_at: the camera is at that point"},
      {"ctx.scene.camera.look_at(\"up\")",
       "error: look_at must be vec3(x, y, z), #{ x, y, z } or a number, not string"},
      {"ctx.scene.camera.transform = #{ rotation: #{ y: 0, z: 0, w: 1 } }",
       "error: camera.transform.rotation needs 'x'"},
      {"ctx.scene.camera.transform = #{ rotation: #{ x: 0, y: 0, z: 0, w: 0 } }",
       "error: camera.transform.rotation: a quaternion of length 0 is not a rotation"},
      {"ctx.scene.camera.transform = #{ position: vec3(0, 0, 1) }",
       "error: camera.transform: unknown option 'position' (options: translation, rotation, "
       "scale)"},
  };
  run_cases(failing);
  {
    const auto tx = call();
    EXPECT_EQ(api.eval(tx, "ctx.scene.camera.transform = #{};"), "");
    ASSERT_EQ(tx->scene_ops.size(), 1U) << "an empty map still records";
    // The field of view stays empty in the operation, since the script wrote only the transform.
    EXPECT_EQ(tx->scene_ops[0], (SceneOp{SceneOp::Camera{{}, std::nullopt}}));
  }
  // Turns through the offset; the pose itself is turned a quarter about y.
  const struct {
    const char* target;
    deck_model::Vec3 forward;
  } looks[] = {{"vec3(2, 0, 2)", {1, 0, 0}},
               {"vec3(0, -3, 2)", {0, -1, 0}},
               {"vec3(0, 0, -5)", {0, 0, -1}},
               {"5", {0.6509446F, 0.6509446F, 0.3905667F}}};
  for (const auto& look : looks) {
    auto snapshot = themed();
    // The angle is 0.6 radians, about 34 degrees. With a turned pose, look_at has to work out an
    // offset that also makes up for the pose; with an unturned one, leaving the pose out would go
    // unnoticed.
    snapshot.camera.pose.rotation = deck_model::Quat::from_axis_angle({0, 1, 0}, 0.6F);
    snapshot.camera.offset.translation = {0, 0, 0};
    const auto tx = call(snapshot);
    EXPECT_EQ(api.eval(tx, std::string("ctx.scene.camera.look_at(") + look.target + ")"), "")
        << look.target;
    const auto f = forward(*tx);
    EXPECT_NEAR(f.x, look.forward.x, 1e-5) << look.target;
    EXPECT_NEAR(f.y, look.forward.y, 1e-5) << look.target;
    EXPECT_NEAR(f.z, look.forward.z, 1e-5) << look.target;
    EXPECT_EQ(tx->scene.camera.world().translation, (deck_model::Vec3{0, 0, 2}))
        << look.target << ": the position stays";
  }
}

TEST(SceneBindings, Materials) {
  const std::string m = "let m = ctx.scene.object(\"ring\").material; ";
  // Each row starts inside a string literal: the loop puts `m.base_color = "` in front, and the
  // row supplies the colour and the closing quote. Hex 80 is 128, so alpha reads as 128/255. With
  // alpha set to 1 the colour is written with six digits again. An emissive colour drops its
  // alpha.
  const Case cases[] = {
      {"#ff000080\"; m.alpha == 128.0 / 255.0", "true"},
      {"#ff000080\"; m.alpha = 1; m.base_color", "#ff0000"},
      {"#ff0000\"; m.emissive = \"#ff880080\"; m.emissive", "#ff8800"},
  };
  Api api;
  for (const auto& c : cases) {
    const auto tx = call();
    EXPECT_EQ(api.eval(tx, m + "m.base_color = \"" + c.script), c.want) << c.script;
  }
  // Some members clamp: metallic 2 becomes 1, emissive_strength -3 becomes 0, perceptual_roughness
  // 0 becomes 0.089, and opacity, a second name for alpha, stays within 0 to 1. Others keep what
  // they are given, such as ior 0.5 or transmission 5, but refuse negative numbers. Optional
  // members read as () until set, and assigning () to a texture leaves the present one in place.
  // Paths must stay inside the assets directory; any ".." is refused, even within a folder name
  // like "a..b".
  const Case members[] = {
      {"m.metallic = 2; m.metallic", "1.0"},
      {"m.emissive_strength = -3; m.emissive_strength", "0.0"},
      {"m.perceptual_roughness = 0; m.perceptual_roughness == 0.089", "true"},
      {"m.opacity = -1; `${m.alpha} ${m.opacity}`", "0.0 0.0"},
      {"m.opacity = 1.5; m.alpha", "1.0"},
      {"m.ior = 0.5; m.ior", "0.5"},
      {"m.transmission = 5; m.transmission", "5.0"},
      {"`${m.ior} ${m.reflectance} ${m.clearcoat_roughness} ${m.alpha_cutoff}`", "1.5 0.5 0.5 0.5"},
      {"m.attenuation_distance > 1e30", "true"},
      {"m.blend == () && m.attenuation_color == () && m.texture == () && m.normal_map == () && "
       "m.emissive_map == () && m.occlusion_map == () && m.metallic_roughness_map == ()",
       "true"},
      {"m.blend = \"add\"; m.blend", "add"},
      {"m.blend = \"mask\"; m.blend = m.blend; m.blend", "mask"},
      {"m.texture = \"themes/x/wood.png\"; m.texture", "themes/x/wood.png"},
      {"m.texture = \"themes/x/wood.png\"; m.texture = (); m.texture", "themes/x/wood.png"},
      {"m.attenuation_color = \"#88ff88\"; m.attenuation_color", "#88ff88"},
      {"m.attenuation_color = \"#88ff8880\"; m.attenuation_color", "#88ff8880"},
      {"m.unlit = true; m.double_sided = true; `${m.unlit} ${m.double_sided}`", "true true"},
      {"m.unlit = true; m.unlit = false; m.unlit", "false"},
      {"m.anisotropy_rotation = -1.5; m.anisotropy_rotation", "-1.5"},
      {"m.ior = -1", "error: material: ior must be a number of at least 0, not -1"},
      {"m.diffuse_transmission = -1",
       "error: material: diffuse-transmission must be a number of at least 0, not -1"},
      {"m.texture = \"../wood.png\"",
       "error: material: \"../wood.png\" must be a path inside the assets directory"},
      {"m.texture = \"themes/a..b/wood.png\"",
       "error: material: \"themes/a..b/wood.png\" must be a path inside the assets directory"},
      {"m.normal_map = \"/wood.png\"",
       "error: material: \"/wood.png\" must be a path inside the assets directory"},
      {"m.metallic = \"shiny\"", "error: material.metallic must be a number, not string"},
      {"m.base_color = 3",
       "error: material.base_color must be a colour text like \"#ff8800\", not i64"},
      {"m.attenuation_color = \"teal-ish\"", "error: material: \"teal-ish\" is not a colour"},
      {"let o = ctx.scene.object(\"robot\"); o.material.metallic",
       "error: robot has no material scripts can change"},
      {"let o = ctx.scene.object(\"robot\"); o.material.metallic = 1",
       "error: robot has no material scripts can change"},
      {"ctx.scene.object(\"ring\").despawn(); m.metallic",
       "error: scene object 10 is gone (despawned)"},
  };
  for (const auto& c : members) {
    const auto tx = call();
    // The prefix fetches the ring's material before the row runs, so a row that despawns the ring
    // then holds a material whose object is gone.
    const std::string script = m + c.script;
    EXPECT_EQ(api.eval(tx, script), c.want) << c.script;
    // The row that starts with ctx.scene despawns the ring before it fails, so its operations are
    // already recorded and it is left out of this check.
    if (c.want.starts_with("error: ") && !std::string_view(c.script).starts_with("ctx.scene")) {
      EXPECT_TRUE(tx->scene_ops.empty()) << c.script << ": a failing write records nothing";
    }
  }
  // Values the `MaterialSpec` reader refuses: messages begin with the label
  // once.
  for (const char* script : {"m.blend = \"Add\"", "m.unlit = ()", "m.unlit = 1",
                             "m.double_sided = \"yes\"", "m.texture = 5"}) {
    const auto tx = call();
    const auto got = api.eval(tx, m + script);
    // Only the start of the message and the single label are fixed here; the rest of the wording
    // is free to change.
    EXPECT_TRUE(got.starts_with("error: material: ") &&
                got.find("material: material") == std::string::npos)
        << script << ": " << got;
    EXPECT_TRUE(tx->scene_ops.empty()) << script;
  }
  // Three writes, three whole materials; a write that changes nothing still records.
  const auto tx = call();
  api.eval(tx, m + "m.metallic = 1; m.texture = (); m.alpha = 0.5;");
  // The ring has three parts, yet each material write records one operation, for part 10, where a
  // transform or visibility write records three.
  ASSERT_EQ(tx->scene_ops.size(), 3U);
  const auto* last = std::get_if<SceneOp::Material>(&tx->scene_ops[2].value);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->id, 10U);
  EXPECT_EQ(last->material.metallic, 1);
  // Alpha is stored as the fourth component of the base colour, so writing it keeps the blue from
  // the snapshot. The last operation also contains the earlier metallic write, because each write
  // builds on the one before.
  EXPECT_EQ(last->material.base_color, Color::rgba(0, 0, 1, 0.5F));
}

TEST(SceneBindings, MaterialOptions) {
  Api api;
  // Reads a map on top of the material that spawned meshes start from. unlit is switched on in the
  // base so that a flag left out of the map, which stays true, can be told from one given as
  // false.
  const auto read = [&](const std::string& map) {
    auto value = api.engine.eval(map);
    EXPECT_TRUE(value) << map;
    SceneMaterial base = spawned_material();
    base.spec.unlit = true;
    return material_arg(api.engine, base, value->map(), "spawn_mesh.material");
  };
  // Several options have two names, and here both are given with different values to fix which one
  // counts. The result is red from color with the 0.7 of opacity as its alpha, neither the 0.2 of
  // alpha nor the full alpha of "#ff0000".
  auto both = read(
      "#{ color: \"#ff0000\", base_color: \"#00ff00\", roughness: 0.3, "
      "perceptual_roughness: 0.9, alpha: 0.2, opacity: 0.7, unlit: false }");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->base_color, Color::rgba(1, 0, 0, 0.7F)) << "color and opacity win";
  EXPECT_EQ(both->perceptual_roughness, 0.3F) << "roughness wins";
  EXPECT_FALSE(both->spec.unlit) << "a given false clears the flag";
  auto kept = read("#{ metallic: 0.5 }");
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->spec.unlit) << "an absent flag keeps it";
  // These options are checked in the material's spec, while the colours and roughness above are
  // fields of the material itself.
  auto extras = read("#{ fog: false, uv_scale: [2, 2], cast_shadows: true, blend: \"add\" }");
  ASSERT_TRUE(extras);
  EXPECT_EQ(extras->spec.fog, false);
  EXPECT_EQ(extras->spec.cast_shadows, true);
  EXPECT_EQ(extras->spec.blend, tsr_deck::scene::material::Blend::Add);
  auto unknown = read("#{ colour: \"#ff0000\" }");
  ASSERT_FALSE(unknown);
  // The message lists the accepted options in a fixed order, so adding or renaming one means
  // updating this text too.
  EXPECT_EQ(rhai::to_display(api.engine, *unknown.error().innermost().value),
            "spawn_mesh.material: unknown option 'colour' (options: base_color, color, emissive, "
            "emissive_color, emissive_strength, metallic, perceptual_roughness, roughness, alpha, "
            "opacity, reflectance, transmission, diffuse_transmission, thickness, ior, "
            "attenuation_color, attenuation_distance, clearcoat, clearcoat_roughness, anisotropy, "
            "anisotropy_rotation, unlit, blend, alpha_cutoff, double_sided, fog, texture, "
            "normal_map, emissive_map, occlusion_map, metallic_roughness_map, uv_scale, "
            "cast_shadows)");
  // Both values are wrong, and the type error of metallic is the one reported, ahead of the
  // negative ior.
  auto factor_first = read("#{ metallic: \"x\", ior: -1 }");
  ASSERT_FALSE(factor_first);
  EXPECT_EQ(rhai::to_display(api.engine, *factor_first.error().innermost().value),
            "spawn_mesh.material.metallic must be a number, not string");
  // Tells options that belong to the spec from those handled separately, such as opacity; the
  // match is case-sensitive.
  EXPECT_TRUE(is_spec_key("cast_shadows"));
  EXPECT_FALSE(is_spec_key("opacity"));
  EXPECT_FALSE(is_spec_key("Fog"));
}

}  // namespace
