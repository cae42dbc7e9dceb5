// Spawning meshes, lights and models through the engine.
#include <gtest/gtest.h>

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
namespace geometry = tsr_deck::scene::geometry;

// Runs short Rhai scripts that call spawn_mesh, spawn_light and spawn_model on ctx.scene, and
// checks what each one records. spawn_call builds a transaction with a single slide view, SpawnApi
// evaluates a script against it, and the tests then read the operations and counters left on that
// transaction. Accepted options are checked for defaults, clamping and naming, refused ones for
// the exact message and for recording no operation. Each table row gets a transaction of its own,
// so its result does not depend on the rows before it. The last test reuses one transaction,
// because the spawn limit counts across evaluations.
constexpr std::uint64_t kSpawnSlide = 7;
const overlay::ScriptKey kSpawnKey(overlay::ScriptKey::Owner::Slide, kSpawnSlide, 1);

// The parameter presets how many spawns the presentation has already used, so a test can start
// just below the limit without making them one by one. The view's id equals the running slide's
// id, and the false argument makes this an ordinary run, not a frame call. The transaction is
// shared because eval wants a shared pointer, and the test still holds it afterwards to inspect
// it.
std::shared_ptr<Transaction> spawn_call(std::uint64_t spawned = 0) {
  std::vector<SlideView> views;
  views.emplace_back(kSpawnSlide, 0, "Spawn", deck_model::Slide::new_("s"), tsr_deck::SlideMap{},
                     overlay::SlideOverlay{});
  auto tx = std::make_shared<Transaction>(kSpawnKey, false, kSpawnSlide, std::move(views));
  tx->scene.spawned = spawned;
  return tx;
}

struct SpawnApi : test::ScriptApi {
  // The one operation a spawn recorded.
  template <class Op>
  std::optional<Op> spawned(const std::string& script) {
    // A new transaction for each call is what makes exactly one operation the right count and
    // kSpawnedBase the id of each result. It ends with this function, so the operation goes back
    // as a copy.
    const auto tx = spawn_call();
    const auto got = eval(tx, script);
    // EXPECT is used throughout this helper because googletest's ASSERT macros return without a
    // value, which does not compile in a function that returns one. Callers put ASSERT_TRUE on the
    // result before they dereference it.
    EXPECT_FALSE(got.starts_with("error: ")) << script << ": " << got;
    EXPECT_EQ(tx->scene_ops.size(), 1U) << script;
    // Keeps the index below from reading an empty list when the script failed.
    if (tx->scene_ops.size() != 1) return std::nullopt;
    // get_if gives null for another kind of operation, so a script that spawned a light where a
    // mesh was expected ends in a failed check and nullopt, not in an exception.
    const auto* op = std::get_if<Op>(&tx->scene_ops[0].value);
    EXPECT_NE(op, nullptr) << script;
    return op ? std::optional<Op>(*op) : std::nullopt;
  }
};

TEST(SceneSpawn, Meshes) {
  SpawnApi api;
  // An empty options map is valid, so the checks that follow pin down the default of each option:
  // a white cuboid with edges of 0.2, named after its shape.
  const auto plain = api.spawned<SceneOp::SpawnMesh>("ctx.scene.spawn_mesh(#{})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->shape, Shape{Shape::Basic::Cuboid});
  EXPECT_EQ(plain->size, (std::array<float, 3>{0.2F, 0.2F, 0.2F}));
  EXPECT_EQ(plain->name, "cuboid");
  EXPECT_EQ(plain->transform, Transform{});
  EXPECT_EQ(plain->material, spawned_material());
  EXPECT_EQ(plain->material.base_color, Color::rgba(1, 1, 1, 1));
  // The first id of a transaction that has spawned nothing is the base itself; later ones count up
  // from it.
  EXPECT_EQ(plain->id, kSpawnedBase);
  // The basic column tells which alternative the shape variant must hold. A plain shape name stays
  // a Basic value, while a detail option such as segments, p, thickness or points turns it into a
  // generated geometry, as does the name cube, although it still reports itself as cuboid. A basic
  // torus given one number is flattened to a quarter of it in y: 0.4 becomes 0.4, 0.1, 0.4. With
  // thickness set the same kind of size stays uniform, so 1 becomes 1, 1, 1.
  const struct {
    const char* options;
    std::string shape;  // the shape's name
    bool basic;
    std::array<float, 3> size;
  } cases[] = {
      {"#{ shape: \"torus\", size: 0.4 }", "torus", true, {0.4F, 0.1F, 0.4F}},
      {"#{ shape: \"torus\" }", "torus", true, {0.2F, 0.05F, 0.2F}},
      {"#{ shape: \"sphere\", size: vec3(1, 2, 3) }", "sphere", true, {1, 2, 3}},
      {"#{ shape: \"cylinder\", size: [0.5, 1, 0.5] }", "cylinder", true, {0.5F, 1, 0.5F}},
      {"#{ shape: \"sphere\", segments: 64 }", "sphere", false, {0.2F, 0.2F, 0.2F}},
      {"#{ shape: \"cube\" }", "cuboid", false, {0.2F, 0.2F, 0.2F}},
      {"#{ shape: \"torus_knot\", p: 3 }", "torus-knot", false, {0.2F, 0.2F, 0.2F}},
      {"#{ shape: \"torus\", thickness: 0.5, size: 1 }", "torus", false, {1, 1, 1}},
      {"#{ shape: \"groove\", points: [[0, 0, 0], [1, 0, 0]] }",
       "groove",
       false,
       {0.2F, 0.2F, 0.2F}},
      {"#{ shape: \"tube\", points: [[0, 0, 0], vec3(1, 1, 0)], closed: true }",
       "tube",
       false,
       {0.2F, 0.2F, 0.2F}},
  };
  for (const auto& c : cases) {
    const auto op =
        api.spawned<SceneOp::SpawnMesh>(std::string("ctx.scene.spawn_mesh(") + c.options + ")");
    ASSERT_TRUE(op) << c.options;
    EXPECT_EQ(op->shape.name(), c.shape) << c.options;
    EXPECT_EQ(op->name, c.shape) << c.options << ": named after the shape";
    EXPECT_EQ(std::holds_alternative<Shape::Basic>(op->shape.value), c.basic) << c.options;
    EXPECT_EQ(op->size, c.size) << c.options;
  }
  // Here the shape is asked for as knot and carries its own name, pose and material, so the values
  // must come from the options and not from the defaults checked above.
  const auto knot = api.spawned<SceneOp::SpawnMesh>(
      "ctx.scene.spawn_mesh(#{ shape: \"knot\", p: 3, q: 5, name: \"k\", transform: #{ "
      "translation: vec3(0, 0, 0.4) }, material: #{ color: \"#88ccff\", transmission: 1.0, "
      "roughness: 0.05 } })");
  ASSERT_TRUE(knot);
  // std::get throws if the shape were still a Basic value, which would fail the test here before
  // the knot's numbers are read.
  const auto& g = std::get<geometry::Geometry>(knot->shape.value);
  EXPECT_EQ(std::get<geometry::TorusKnot>(g.kind).q, 5U);
  EXPECT_EQ(knot->name, "k");
  EXPECT_EQ(knot->transform.translation.z, 0.4F);
  EXPECT_EQ(knot->material.spec.transmission, 1.0F);
  // The script asked for a roughness of 0.05, and the recorded material holds the lower bound
  // 0.089. Out-of-range roughness is raised silently, unlike a negative ior, which is an error.
  EXPECT_EQ(knot->material.perceptual_roughness, 0.089F) << "clamped";
  // A spawned mesh can be looked up by name later in the same script, before anything is
  // committed, and the handle found has the id that spawn_mesh returned.
  const auto tx = spawn_call();
  EXPECT_EQ(api.eval(tx,
                     "let o = ctx.scene.spawn_mesh(#{ name: \"box\" }); "
                     "`${o.name} ${ctx.scene.object(\"box\").id == o.id}`"),
            "box true");
}

TEST(SceneSpawn, MeshFailures) {
  // Shared tail of the message for an unknown shape. It lists the canonical names, so aliases
  // accepted elsewhere in these tests, such as cube and knot, are absent from it.
  const std::string kinds =
      "(cuboid, sphere, icosphere, icosahedron, octahedron, dodecahedron, tetrahedron, torus, "
      "torus-knot, capsule, cone, cylinder, plane, tube, lathe, extrude, groove)";
  // Shape names are case-sensitive, so Torus is refused. A size fails as soon as one axis is not
  // above zero, which is why vec3(1, 0, 1) gives the same message as 0. Type errors name the
  // option with its path, and errors inside a nested map name that map.
  const struct {
    const char* options;
    std::string want;
  } cases[] = {
      {"#{ shape: \"Torus\" }", "error: spawn_mesh: \"Torus\" is not a shape " + kinds},
      {"#{ shape: 5 }", "error: spawn_mesh.shape must be text, not i64"},
      {"#{ size: 0 }", "error: spawn_mesh.size must be larger than 0"},
      {"#{ size: vec3(1, 0, 1) }", "error: spawn_mesh.size must be larger than 0"},
      {"#{ size: -1 }", "error: spawn_mesh.size must be larger than 0"},
      {"#{ size: \"big\" }",
       "error: spawn_mesh.size must be vec3(x, y, z), #{ x, y, z } or a number, not string"},
      {"#{ shape: \"sphere\", segments: \"many\" }",
       "error: spawn_mesh.segments must be a number, not string"},
      {"#{ shape: \"tube\", points: [[0, 0, 0], [1, 0, 0]], closed: 1 }",
       "error: spawn_mesh.closed must be true or false, not i64"},
      {"#{ shape: \"tube\" }", "error: spawn_mesh: tube: needs points, a list of [x, y, z]"},
      {"#{ colour: \"red\" }",
       "error: spawn_mesh: unknown option 'colour' (options: shape, size, transform, material, "
       "name, segments, subdivisions, thickness, p, q, radius, points, profile, outline, depth, "
       "sides, closed, width, wall, round_start, round_end)"},
      {"#{ transform: 5 }", "error: spawn_mesh.transform must be an object map #{ … }, not i64"},
      {"#{ transform: #{ position: 1 } }",
       "error: spawn_mesh.transform: unknown option 'position' (options: translation, rotation, "
       "scale)"},
      {"#{ material: \"red\" }",
       "error: spawn_mesh.material must be an object map #{ … }, not string"},
      {"#{ material: #{ ior: -1 } }",
       "error: spawn_mesh.material: ior must be a number of at least 0, not -1"},
  };
  SpawnApi api;
  for (const auto& c : cases) {
    // One transaction per row, so an operation left behind by a failing script cannot be blamed on
    // another row.
    const auto tx = spawn_call();
    EXPECT_EQ(api.eval(tx, std::string("ctx.scene.spawn_mesh(") + c.options + ")"), c.want)
        << c.options;
    EXPECT_TRUE(tx->scene_ops.empty()) << c.options;
    // Options must be checked before an id is taken. If the order were turned round, a script that
    // keeps failing would use up ids and shift those of later spawns.
    EXPECT_EQ(tx->spawns, 0U) << c.options << ": no id used";
  }
}

TEST(SceneSpawn, Lights) {
  SpawnApi api;
  const auto spot = api.spawned<SceneOp::SpawnLight>(
      "ctx.scene.spawn_light(#{ kind: \"spot\", shadows: true, outer_angle: 0.5, inner_angle: "
      "0.3 })");
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->kind, LightKind::Spot);
  EXPECT_EQ(spot->name, "spot light");
  // Intensity and range were not given, so these are the defaults of a spot light; a directional
  // light starts at 10000 instead.
  EXPECT_EQ(spot->intensity, 1000000);
  EXPECT_EQ(spot->range, 20);
  EXPECT_EQ(spot->outer_angle, 0.5F);
  EXPECT_EQ(spot->inner_angle, 0.3F);
  EXPECT_TRUE(spot->shadows);
  // display belongs to SceneOp, so the light is wrapped again first. The long number is
  // kSpawnedBase in decimal, 2 to the power of 62.
  EXPECT_EQ(SceneOp{*spot}.display(),
            "scene spawn spot light 4611686018427387904 \"spot light\" 1000000 shadows");
  // Negative intensity and range are clamped to 0 and the spawn goes through, whereas a bad angle
  // is refused. Without a kind the light is a point light.
  const auto point = api.spawned<SceneOp::SpawnLight>(
      "ctx.scene.spawn_light(#{ intensity: -5, range: -1, color: \"#ff0000\" })");
  ASSERT_TRUE(point);
  EXPECT_EQ(point->kind, LightKind::Point);
  EXPECT_EQ(point->intensity, 0);
  EXPECT_EQ(point->range, 0);
  EXPECT_EQ(point->color, Color::rgba(1, 0, 0, 1));
  // A quarter of pi, the default cone angle, is stored even for a light that is not a spot.
  EXPECT_EQ(point->outer_angle, 0.7853982F);
  const auto sun = api.spawned<SceneOp::SpawnLight>(
      "ctx.scene.spawn_light(#{ kind: \"directional\", name: \"sun\" })");
  ASSERT_TRUE(sun);
  EXPECT_EQ(sun->intensity, 10000);
  EXPECT_EQ(sun->name, "sun");
  const auto tx = spawn_call();
  EXPECT_EQ(api.eval(tx, "let l = ctx.scene.spawn_light(#{}); `${l.name} ${l.kind}`"),
            "point light point");
  // Angles are refused on other kinds by their presence, not their value: inner_angle 0 on a
  // directional light still fails. For a spot, outer_angle has to lie above 0 and within half a
  // turn of pi, about 1.5708, and inner_angle may not exceed it, so 0.6 against 0.5 fails.
  const struct {
    const char* options;
    std::string want;
  } failing[] = {
      {"#{ kind: \"point\", outer_angle: 0.5 }",
       "error: spawn_light: inner_angle and outer_angle are for spot lights"},
      {"#{ kind: \"directional\", inner_angle: 0 }",
       "error: spawn_light: inner_angle and outer_angle are for spot lights"},
      {"#{ kind: \"spot\", outer_angle: 2 }",
       "error: spawn_light.outer_angle must be between 0 and 1.5708 (radians), not 2"},
      {"#{ kind: \"spot\", outer_angle: 0 }",
       "error: spawn_light.outer_angle must be between 0 and 1.5708 (radians), not 0"},
      {"#{ kind: \"spot\", inner_angle: 0.6, outer_angle: 0.5 }",
       "error: spawn_light.inner_angle must be between 0 and outer_angle (0.5), not 0.6"},
      {"#{ kind: \"lamp\" }",
       "error: spawn_light: \"lamp\" is not a kind of light (point, spot, directional)"},
      {"#{ shadows: 1 }", "error: spawn_light.shadows must be true or false, not i64"},
      {"#{ transform: [0, 1, 0] }",
       "error: spawn_light.transform must be an object map #{ … }, not array"},
      {"#{ intensity: \"bright\" }", "error: spawn_light.intensity must be a number, not string"},
      {"#{ cone: 1 }",
       "error: spawn_light: unknown option 'cone' (options: kind, intensity, color, range, "
       "transform, name, shadows, inner_angle, outer_angle)"},
  };
  for (const auto& c : failing) {
    const auto t = spawn_call();
    EXPECT_EQ(api.eval(t, std::string("ctx.scene.spawn_light(") + c.options + ")"), c.want)
        << c.options;
    EXPECT_TRUE(t->scene_ops.empty()) << c.options;
  }
}

TEST(SceneSpawn, Models) {
  SpawnApi api;
  // A model is named after the last part of its path unless a name is given. The clip stays empty
  // until an animation option appears; then the missing ones default to speed 1 and repeating. In
  // the last row both loop and repeat are set, and loop wins.
  const struct {
    const char* options;
    std::string name;
    std::optional<tsr_deck::scene::Clip> clip;
  } cases[] = {
      {"#{ path: \"themes/x/robot.glb\" }", "robot.glb", std::nullopt},
      {"#{ path: \"robot.glb\", name: \"bot\" }", "bot", std::nullopt},
      {"#{ path: \"themes/x/robot.glb\", speed: 2 }", "robot.glb",
       tsr_deck::scene::Clip{std::nullopt, 2, true}},
      {"#{ path: \"themes/x/robot.glb\", repeat: false }", "robot.glb",
       tsr_deck::scene::Clip{std::nullopt, 1, false}},
      {"#{ path: \"themes/x/robot.glb\", animation: \"Walk\", \"loop\": false, repeat: true }",
       "robot.glb", tsr_deck::scene::Clip{"Walk", 1, false}},
  };
  for (const auto& c : cases) {
    const auto op =
        api.spawned<SceneOp::SpawnModel>(std::string("ctx.scene.spawn_model(") + c.options + ")");
    ASSERT_TRUE(op) << c.options;
    EXPECT_EQ(op->name, c.name) << c.options;
    EXPECT_EQ(op->clip, c.clip) << c.options;
  }
  // The top-level scale overrides the one in the transform and is not multiplied with it: 0.5 and
  // 3 give 0.5, not 1.5. The translation from the same transform is kept.
  const auto scaled = api.spawned<SceneOp::SpawnModel>(
      "ctx.scene.spawn_model(#{ path: \"a.glb\", scale: 0.5, transform: #{ scale: 3, "
      "translation: vec3(0, -0.3, 0.5) } })");
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->transform.scale, (deck_model::Vec3{0.5F, 0.5F, 0.5F})) << "scale replaces";
  EXPECT_EQ(scaled->transform.translation.y, -0.3F);
  const std::string bad =
      " must be a relative path inside the assets directory (no `..`, not "
      "absolute)";
  // Paths are refused for a parent step anywhere, a leading slash or backslash, a drive prefix, or
  // being empty. The four backslashes in the source are two in the script and one in the path, and
  // the message escapes it back to two. A bad repeat is reported under the name loop, since both
  // options feed the same setting.
  const struct {
    const char* options;
    std::string want;
  } failing[] = {
      {"#{ path: \"../robot.glb\" }", "error: spawn_model.path \"../robot.glb\"" + bad},
      {"#{ path: \"themes/../../robot.glb\" }",
       "error: spawn_model.path \"themes/../../robot.glb\"" + bad},
      {"#{ path: \"/robot.glb\" }", "error: spawn_model.path \"/robot.glb\"" + bad},
      {"#{ path: \"\\\\robot.glb\" }", "error: spawn_model.path \"\\\\robot.glb\"" + bad},
      {"#{ path: \"c:robot.glb\" }", "error: spawn_model.path \"c:robot.glb\"" + bad},
      {"#{ path: \"\" }", "error: spawn_model.path \"\"" + bad},
      {"#{}",
       "error: spawn_model needs a path to a glTF file in the assets directory "
       "(\"themes/x/robot.glb\")"},
      {"#{ path: \"a.glb\", scale: vec3(1, 0, 1) }",
       "error: spawn_model.scale must be larger than 0"},
      {"#{ path: \"a.glb\", speed: -1 }", "error: spawn_model.speed must be at least 0, not -1"},
      {"#{ path: \"a.glb\", repeat: 1 }", "error: spawn_model.loop must be true or false, not i64"},
      {"#{ path: \"a.glb\", transform: 1 }",
       "error: spawn_model.transform must be an object map #{ … }, not i64"},
  };
  for (const auto& c : failing) {
    const auto t = spawn_call();
    EXPECT_EQ(api.eval(t, std::string("ctx.scene.spawn_model(") + c.options + ")"), c.want)
        << c.options;
    EXPECT_TRUE(t->scene_ops.empty()) << c.options;
  }
  // Spawning the model succeeds; it is reading its material that fails, because a model is
  // recorded without one. The message calls it by its name, here the file name.
  const auto tx = spawn_call();
  EXPECT_EQ(api.eval(tx,
                     "let r = ctx.scene.spawn_model(#{ path: \"r.glb\" }); "
                     "r.material.metallic"),
            "error: r.glb has no material scripts can change");
}

TEST(SceneSpawn, AtMost256PerPresentation) {
  SpawnApi api;
  // With 254 spawns used, a mesh and a light still fit and bring the count to 256. The later
  // evaluations run on the same transaction and so meet the full budget.
  const auto tx = spawn_call(254);
  EXPECT_EQ(api.eval(tx, "ctx.scene.spawn_mesh(#{}); ctx.scene.spawn_light(#{}); 1"), "1")
      << "the 255th and 256th";
  // Models draw on the same budget, although the message speaks of meshes and lights.
  EXPECT_EQ(api.eval(tx, "ctx.scene.spawn_model(#{ path: \"a.glb\" })"),
            "error: too many spawned meshes and lights (at most 256 per presentation)");
  EXPECT_EQ(tx->scene_ops.size(), 2U);
  // objects[0] is the mesh from the first script. Removing it frees no place, so a script cannot
  // get round the limit by spawning and despawning in turn.
  EXPECT_EQ(api.eval(tx, "ctx.scene.objects[0].despawn(); ctx.scene.spawn_mesh(#{})"),
            "error: too many spawned meshes and lights (at most 256 per presentation)")
      << "despawning gives no spawn back";
  EXPECT_EQ(tx->scene.spawned, 256U);
}

}  // namespace
