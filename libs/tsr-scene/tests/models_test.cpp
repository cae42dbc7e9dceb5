// glTF models in the scene: the shared file cache and its pruning, the
// messages of failed models, finishing instances (layers, `MaterialSpec`s,
// tangents, reflective copies), clips and players, and glTF mesh children.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "deck_runtime/camera_fx.hpp"
#include "gltf_fixture.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "window/window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tsr_scene;
using namespace tsr_scene::models;
using gltf_fixture::Options;
using render3d::Handle;
using render3d::StandardMaterial;

// Counts matches anywhere in the text, so callers pass a whole line with its newline. The search
// resumes one character past each hit. Given just a newline it yields the number of lines, which
// is how a test shows that nothing else was printed.
std::size_t count(const std::string& text, const std::string& line) {
  std::size_t n = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The defaults describe the plainest model: no clip, the file's own materials, scene 0, no
// reflections. The fields are filled by position, so the order here has to match that of
// `SceneModel`.
SceneModel sm(std::string path, std::optional<tsr_deck::scene::ModelAnimation> animation = std::nullopt,
              std::optional<tsr_deck::scene::material::MaterialSpec> material = std::nullopt, std::uint32_t scene = 0,
              bool reflections = false) {
  return SceneModel{std::move(path), std::move(animation), std::move(material), scene, reflections};
}

// An app with the asset server, the motion setting and the models plugin, but no window or GPU
// device. Tests spawn entities, run frames by hand and read back the components and stored assets.
class Models : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders. The
    // tests of one process reuse the name, so the folder is emptied before each of them.
    root = fs::path(::testing::TempDir()) / ("models_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // The server reads below `root`, so a name passed to `write` is also the path that a
    // `SceneModel` or `SceneGltfMesh` gives.
    app.world().insert_resource(render3d::AssetServer(root));
    app.world().insert_resource(tsr_design::motion::Motion{});
    app.add_plugins(ModelsPlugin{});
  }
  void TearDown() override { fs::remove_all(root); }
  // The stream closes on return, so the file is complete before the next frame can ask for it.
  // Binary mode keeps the bytes from being altered as text.
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(root / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ecs::World& world() { return app.world(); }
  // No `ModelState` is given here; it appears once frames run. Tests therefore call `settle`
  // before they read it.
  ecs::Entity model(SceneModel m, SceneOwner::Kind owner = SceneOwner::Presentation) {
    return world().spawn(SceneOwner{owner}, render3d::Transform{}, std::move(m));
  }
  // Frames until no load is in flight, then a few more (instances spawn in
  // the frame after their file arrives; the bound only keeps a broken
  // loader from hanging the suite).
  void settle(int extra = 3) {
    auto& server = *world().get_resource<render3d::AssetServer>();
    for (int i = 0; i < 4000; ++i) {
      // The frame runs before the check, so that loads it asks for are counted. Checked the other
      // way round, a model spawned just now could look settled before its load had begun.
      app.update();
      if (server.in_flight() == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < extra; ++i) app.update();
  }
  // Collects all descendants depth first, each parent ahead of its own children. The entity itself
  // is left out, so an empty result means that nothing was spawned under it.
  std::vector<ecs::Entity> below(ecs::Entity e) {
    std::vector<ecs::Entity> out;
    for (const ecs::Entity c : world().children(e)) {
      out.push_back(c);
      const auto more = below(c);
      out.insert(out.end(), more.begin(), more.end());
    }
    return out;
  }
  Files& files() { return *world().get_resource<Files>(); }

  fs::path root;
  ecs::App app;
};

TEST_F(Models, OnePathLoadsOnceAndIsForgottenWhenNobodyNamesIt) {
  write("m.glb", gltf_fixture::glb(Options{}));
  const auto a = model(sm("m.glb"));
  // The second model has another owner, which shows that the cache goes by path and not by who
  // shows the model.
  const auto b = model(sm("m.glb"), SceneOwner::Preview);
  settle();
  ASSERT_EQ(files().files.size(), 1U);
  EXPECT_EQ(world().get<ModelState>(a)->gltf, world().get<ModelState>(b)->gltf) << "one load for both";
  EXPECT_TRUE(world().get<ModelState>(a)->ready);
  EXPECT_FALSE(below(a).empty());
  EXPECT_FALSE(below(b).empty());
  world().despawn(a);
  // Despawning leaves the cache as it is until a frame prunes it, hence one update before each
  // look at the entries.
  app.update();
  EXPECT_EQ(files().files.size(), 1U) << "one model still names it";
  world().despawn(b);
  app.update();
  EXPECT_TRUE(files().files.empty()) << "both gone: the entry is dropped";
}

TEST_F(Models, AFailedPathIsLoadedAfreshWhenAskedAgain) {
  ::testing::internal::CaptureStderr();
  // Spawned while the file does not exist yet. It is written only after the failure has been
  // reported, so the second model can succeed only if the path is really read again.
  const auto a = model(sm("late.glb"));
  settle();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, "model late.glb: No such file or directory\n"), 1U) << err;
  EXPECT_TRUE(world().get<ModelState>(a)->failed);
  EXPECT_TRUE(files().files.empty()) << "a failed load is not kept";
  write("late.glb", gltf_fixture::glb(Options{}));
  const auto b = model(sm("late.glb"));
  settle();
  EXPECT_FALSE(world().get<ModelState>(b)->failed);
  EXPECT_TRUE(world().get<ModelState>(b)->ready);
  // The path now has a good load behind it, yet the earlier model does not pick it up. Only a
  // newly spawned model gets the second try.
  EXPECT_TRUE(world().get<ModelState>(a)->failed) << "failed stays final";
}

TEST_F(Models, FailuresPrintOneLineEach) {
  Options two;
  // Two scenes make 0 and 1 valid, so index 2 is the first one out of range.
  two.scenes = 2;
  write("m.glb", gltf_fixture::glb(two));
  Options none;
  none.animation = false;
  write("still.glb", gltf_fixture::glb(none));
  Options named;
  // Deliberately not in alphabetical order: the message expected below lists the names sorted, as
  // "idle" and then "run".
  named.animation_names = {"run", "idle"};
  write("named.glb", gltf_fixture::glb(named));
  write("s.glb", gltf_fixture::glb(Options{}));
  // Without a clip name the model asks for the file's first animation, so it can fail only where
  // the file or the chosen scene has nothing to play.
  const auto anim = [](std::optional<std::string> clip) {
    return std::optional(tsr_deck::scene::ModelAnimation{std::move(clip), 1.0F, true});
  };
  // The file m.glb appears twice, with scene 2 and with scene 1, and each model gets its own
  // message. Failure is thus judged for each model and not once for a file.
  const struct {
    const char* name;
    SceneModel model;
    std::string line;
  } cases[] = {
      {"scene out of range", sm("m.glb", std::nullopt, std::nullopt, 2), "model m.glb: it has 2 scenes, not scene 2\n"},
      {"no clips", sm("still.glb", anim(std::nullopt)), "model still.glb: it has no animations\n"},
      {"clip missing", sm("named.glb", anim("walk")),
       "model named.glb: no animation named \"walk\" (it has [\"idle\", \"run\"])\n"},
      {"no player", sm("m.glb", anim(std::nullopt), std::nullopt, 1), "model m.glb: its scene has no animation player\n"},
      {"file missing", sm("gone.glb"), "model gone.glb: No such file or directory\n"},
  };
  // Filled in the order of `cases`, so one index finds both the entity and the line expected of
  // it.
  std::vector<ecs::Entity> entities;
  ::testing::internal::CaptureStderr();
  for (const auto& c : cases) entities.push_back(model(c.model));
  // Kept out of the table because a mesh reports its end through `MeshDone` and not through
  // `ModelState`.
  const auto mesh = world().spawn(SceneOwner{}, render3d::Transform{}, SceneGltfMesh{"s.glb", "x", 1.0F});
  // More frames than usual, so that a model or mesh tried again in each frame would print its line
  // twice and break the counts.
  settle(6);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(count(err, cases[i].line), 1U) << cases[i].name << ": " << err;
    EXPECT_TRUE(world().get<ModelState>(entities[i])->failed) << cases[i].name;
  }
  EXPECT_EQ(count(err, "model s.glb: no mesh named \"x\"\n"), 1U) << "not retried: " << err;
  // The marker is set on failure too, so it means that the work is over and not that a child was
  // made.
  EXPECT_TRUE(world().has<MeshDone>(mesh));
  EXPECT_TRUE(below(entities[0]).empty()) << "scene 2 of two shows nothing";
  EXPECT_FALSE(world().has<render3d::SceneRoot>(entities[0]));
  // Five cases and the mesh make six lines in all.
  EXPECT_EQ(count(err, "\n"), std::size(cases) + 1) << "nothing else: " << err;
}

TEST_F(Models, AClipStartsOnTheScenesPlayerWithItsSpeedAndRepetition) {
  Options o;
  // "slide" comes second, so a lookup that ignored the name and took the first clip would be
  // caught. The unnamed request below has to end on "idle", the clip at index 0.
  o.animation_names = {"idle", "slide"};
  write("m.glb", gltf_fixture::glb(o));
  // The speeds 2 and 0.5 differ from each other and from the normal speed of 1, so neither a
  // swapped nor a dropped value passes.
  const auto looping = model(sm("m.glb", tsr_deck::scene::ModelAnimation{"slide", 2.0F, true}));
  const auto first = model(sm("m.glb", tsr_deck::scene::ModelAnimation{std::nullopt, 0.5F, false}));
  const auto still = model(sm("m.glb"));
  settle();
  for (const auto e : {looping, first}) {
    const auto* state = world().get<ModelState>(e);
    ASSERT_TRUE(state->player) << "started";
    const auto* player = world().get<render3d::AnimationPlayer>(*state->player);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->active.size(), 1U);
    const auto& active = player->active.begin()->second;
    const bool loops = e == looping;
    EXPECT_FLOAT_EQ(active.speed, loops ? 2.0F : 0.5F);
    EXPECT_EQ(active.repeat_mode, loops ? render3d::RepeatAnimation::Forever : render3d::RepeatAnimation::Never);
    const auto* graph = world().get<render3d::AnimationGraphHandle>(*state->player);
    ASSERT_NE(graph, nullptr);
    // The player refers to its clip through a graph asset. Following the handle to clip 0 and
    // comparing it with the file's own handles proves which animation was chosen.
    const auto* g = world().get_resource<render3d::Assets<render3d::AnimationGraph>>()->get(graph->graph);
    const auto* gltf = world().get_resource<render3d::Assets<render3d::Gltf>>()->get(state->gltf);
    ASSERT_TRUE(g && gltf);
    EXPECT_EQ(g->clips.at(0), loops ? gltf->named_animations.at("slide") : gltf->animations.at(0));
  }
  EXPECT_FALSE(world().get<ModelState>(still)->player) << "no animation, no player started";
}

TEST_F(Models, PlayersFollowThePreviewClockAndTheMotionSetting) {
  write("m.glb", gltf_fixture::glb(Options{}));
  const tsr_deck::scene::ModelAnimation clip{std::nullopt, 1.0F, true};
  const auto preview = model(sm("m.glb", clip), SceneOwner::Preview);
  const auto show = model(sm("m.glb", clip));
  // Set before the first frame, so the preview's player starts under a clock that stands at 0.
  world().insert_resource(PreviewClock{0.0F});
  settle();
  // Looks the player up anew on each call, so every check sees the state after the latest frame.
  // It dereferences the state and the player unchecked, which is why the assertion on both comes
  // before its first use.
  const auto player = [&](ecs::Entity e) -> const render3d::AnimationPlayer& {
    return *world().get<render3d::AnimationPlayer>(*world().get<ModelState>(e)->player);
  };
  ASSERT_TRUE(world().get<ModelState>(preview)->player && world().get<ModelState>(show)->player);
  EXPECT_TRUE(player(preview).all_paused()) << "the preview clock has not moved";
  EXPECT_FALSE(player(show).all_paused()) << "a presentation plays";
  // What counts is the change since the last frame: going from 0 to 0.5 lets the clip run in the
  // next update, and the update after that finds 0.5 again and pauses it.
  world().get_resource<PreviewClock>()->seconds = 0.5F;
  app.update();
  EXPECT_FALSE(player(preview).all_paused()) << "the clock moved this frame";
  app.update();
  EXPECT_TRUE(player(preview).all_paused()) << "and stood still in the next";
  world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::On;
  app.update();
  EXPECT_TRUE(player(show).all_paused()) << "reduced motion pauses the presentation's clips";
  world().get_resource<tsr_design::motion::Motion>()->preference = tsr_design::motion::ReduceMotion::Off;
  app.update();
  EXPECT_FALSE(player(show).all_paused());
}

// A hand-made instance, finished by the ready event.
class Finishing : public Models {
 public:
  // Tangents are cleared first, so that a mesh has them only when asked for. They then get one
  // fixed value, by which a test can tell kept tangents from generated ones.
  Handle<render3d::Mesh> mesh(bool uv, bool with_tangents) {
    render3d::Mesh m = render3d::Mesh::rectangle(1, 1);
    if (!uv) m.uv0.clear();
    m.tangents.clear();
    if (with_tangents) m.tangents.assign(m.positions.size(), render3d::Vec4{0, 0, 1, 1});
    return world().get_resource<render3d::Assets<render3d::Mesh>>()->add(std::move(m));
  }
  // Each call adds a new asset, so two materials with equal values still have different handles.
  // The tests compare handles to see what is shared.
  Handle<StandardMaterial> material(StandardMaterial m = {}) {
    return world().get_resource<render3d::Assets<StandardMaterial>>()->add(m);
  }
  const StandardMaterial& value(Handle<StandardMaterial> h) {
    return *world().get_resource<render3d::Assets<StandardMaterial>>()->get(h);
  }
  const render3d::Mesh& value(Handle<render3d::Mesh> h) {
    return *world().get_resource<render3d::Assets<render3d::Mesh>>()->get(h);
  }
  Handle<StandardMaterial> of(ecs::Entity e) { return world().get<render3d::MeshMaterial3d>(e)->material; }
  // Without a mesh the entity carries only a material. Parts have to be attached before `ready` is
  // called, since finishing works on what hangs below the instance at that moment.
  ecs::Entity part(ecs::Entity parent, std::optional<Handle<render3d::Mesh>> m, Handle<StandardMaterial> mat) {
    const ecs::Entity e = world().spawn(render3d::Transform{}, render3d::MeshMaterial3d{mat});
    if (m) world().insert(e, render3d::Mesh3d{*m});
    world().set_parent(e, parent);
    return e;
  }
  // Stands in for a model whose scene has been spawned: the state is given by hand and no file is
  // written. Layer 7 is set on the root alone, so a part found on it must have received it from
  // finishing.
  ecs::Entity instance(SceneModel m) {
    const ecs::Entity e = world().spawn(SceneOwner{}, render3d::Transform{}, std::move(m),
                                        ModelState{{}, {}, true, false, false}, render3d::RenderLayers::layer(7));
    return e;
  }
  // The event's observers run within this call, so tests read the results straight after it
  // without running a frame.
  void ready(ecs::Entity e) { world().trigger_targets(render3d::SceneInstanceReady{e}, e); }
};

TEST_F(Finishing, ASpecReplacesEachSharedMaterialOnceAnInstanceAndAddsTangentsWhereTheyCanBe) {
  tsr_deck::scene::material::MaterialSpec spec;
  spec.metallic = 0.9F;
  // Normal mapping needs tangents, and those are worked out from uvs. The three meshes below cover
  // the cases: uvs only, neither, and tangents already present.
  spec.normal_map = "bumps.png";
  const auto shared = material();
  const auto other = material();
  const auto uv = mesh(true, false), bare = mesh(false, false), done = mesh(true, true);
  const auto e = instance(sm("m.glb", std::nullopt, spec));
  // Two parts share one material and the third has another, so a correct result has exactly two
  // replacements for this instance.
  const auto a = part(e, uv, shared), b = part(e, bare, shared), c = part(e, done, other);
  // A grandchild of the instance, so finishing has to go down the whole tree and not stop at the
  // direct children.
  const auto deep = part(a, std::nullopt, shared);
  ready(e);
  EXPECT_TRUE(world().get<ModelState>(e)->ready);
  EXPECT_EQ(of(a), of(b)) << "one replacement for one shared material";
  EXPECT_EQ(of(a), of(deep)) << "also on an entity without a mesh";
  EXPECT_NE(of(a), shared);
  EXPECT_NE(of(c), of(a));
  EXPECT_FLOAT_EQ(value(of(a)).metallic, 0.9F);
  EXPECT_FLOAT_EQ(value(shared).metallic, 0.0F) << "the file's own material is untouched";
  EXPECT_EQ(value(uv).tangents.size(), value(uv).positions.size()) << "uvs and no tangents: tangents made";
  EXPECT_TRUE(value(bare).tangents.empty()) << "no uvs: none";
  EXPECT_EQ(value(done).tangents.front(), (render3d::Vec4{0, 0, 1, 1})) << "tangents already there: kept";
  for (const auto d : {a, b, c, deep})
    EXPECT_EQ(*world().get<render3d::RenderLayers>(d), render3d::RenderLayers::layer(7)) << "layers reach all";
  // Starts again from the same shared material. That handle must not lead back to the first
  // instance's replacement, or changing one instance's look would change the other's.
  const auto e2 = instance(sm("m.glb", std::nullopt, spec));
  const auto a2 = part(e2, uv, shared);
  ready(e2);
  EXPECT_NE(of(a2), of(a)) << "a second instance gets its own replacement";
  EXPECT_FALSE(world().has<ReflectionMaterials>(a)) << "reflections off: no copies";
}

TEST_F(Finishing, ReflectiveCopiesForOpaqueMaterialsSwapWhileAReflectingCameraSharesTheirLayer) {
  // Three materials that must get no reflective copy, each for one reason only: blending, specular
  // transmission and diffuse transmission.
  StandardMaterial blended;
  blended.alpha_mode = render3d::AlphaMode{render3d::AlphaModeKind::Blend};
  StandardMaterial glass;
  glass.specular_transmission = 0.5F;
  StandardMaterial milky;
  milky.diffuse_transmission = 0.3F;
  const auto opaque = material();
  const auto e = instance(sm("m.glb", std::nullopt, std::nullopt, 0, true));
  const auto a = part(e, mesh(true, false), opaque);
  const auto b = part(e, mesh(true, false), material(blended));
  const auto c = part(e, mesh(true, false), material(glass));
  const auto d = part(e, mesh(true, false), material(milky));
  ready(e);
  ASSERT_TRUE(world().has<ReflectionMaterials>(a));
  for (const auto x : {b, c, d}) EXPECT_FALSE(world().has<ReflectionMaterials>(x)) << "blended or transmissive";
  // Copied out, so that the handles stay at hand for comparison while the part's own material is
  // switched back and forth below.
  const auto pair = *world().get<ReflectionMaterials>(a);
  // No spec was given, so the plain side is still the very material the part began with.
  EXPECT_EQ(pair.plain, opaque);
  // Screen space reflections work from what the deferred pass writes, so the copy has to be drawn
  // by that method.
  EXPECT_EQ(value(pair.reflective).opaque_render_method, render3d::OpaqueRendererMethod::Deferred);

  const auto camera = world().spawn(window::Camera{}, deck_runtime::camera_fx::ScreenSpaceReflections{},
                                    render3d::RenderLayers::layer(7));
  // Called directly in place of running a frame, so each step below tests one change to the camera
  // by itself.
  reflection_materials(world());
  EXPECT_EQ(of(a), pair.reflective) << "a reflecting camera shares its layer";
  world().get_mut<window::Camera>(camera).value()->is_active = false;
  reflection_materials(world());
  EXPECT_EQ(of(a), pair.plain) << "the camera is off";
  world().get_mut<window::Camera>(camera).value()->is_active = true;
  // Inserting again replaces the component: the camera now sees layer 3 alone and has nothing in
  // common with the part on layer 7.
  world().insert(camera, render3d::RenderLayers::layer(3));
  reflection_materials(world());
  EXPECT_EQ(of(a), pair.plain) << "another layer";
  // Layers 3 and 7 against the part's 7: one layer in common is enough, the sets need not be
  // equal.
  world().insert(camera, render3d::RenderLayers::layer(3).with(7));
  reflection_materials(world());
  EXPECT_EQ(of(a), pair.reflective);
  (void)world().remove<deck_runtime::camera_fx::ScreenSpaceReflections>(camera);
  reflection_materials(world());
  EXPECT_EQ(of(a), pair.plain) << "reflections removed from the camera";
}

TEST_F(Models, GltfMeshesGetChildrenAtTheSpawnersScaleSharingOneMaterialAGltfMaterial) {
  write("s.glb", gltf_fixture::glb(Options{}));
  // One spawner has a render layer and the other has none, to show that a child copies the layers
  // when there are any and otherwise gets no such component.
  const auto one = world().spawn(SceneOwner{}, render3d::Transform{}, SceneGltfMesh{"s.glb", "tri", 2.0F},
                                 render3d::RenderLayers::layer(7));
  const auto two = world().spawn(SceneOwner{}, render3d::Transform{}, SceneGltfMesh{"s.glb", "tri", 0.5F});
  settle();
  ASSERT_EQ(world().children(one).size(), 1U);
  ASSERT_EQ(world().children(two).size(), 1U);
  const auto c1 = world().children(one)[0], c2 = world().children(two)[0];
  // The factor lands on all three axes of the child's own transform, so two spawners can show the
  // same mesh at different sizes.
  EXPECT_EQ(world().get<render3d::Transform>(c1)->scale, (render3d::Vec3{2, 2, 2}));
  EXPECT_EQ(world().get<render3d::Transform>(c2)->scale, (render3d::Vec3{0.5F, 0.5F, 0.5F}));
  EXPECT_EQ(*world().get<render3d::RenderLayers>(c1), render3d::RenderLayers::layer(7));
  EXPECT_FALSE(world().has<render3d::RenderLayers>(c2));
  // Sharing holds across spawners with different scales, so a change to this material would show
  // on both children.
  const auto m1 = world().get<render3d::MeshMaterial3d>(c1)->material;
  EXPECT_EQ(m1, world().get<render3d::MeshMaterial3d>(c2)->material) << "one material per glTF material";
  // The test sets no material itself, so the mask and its cutoff of 0.25 come by way of the loaded
  // file.
  const auto& m = *world().get_resource<render3d::Assets<StandardMaterial>>()->get(m1);
  EXPECT_EQ(m.alpha_mode, render3d::AlphaMode::mask(0.25F));
  EXPECT_TRUE(world().has<MeshDone>(one));
  // Two spawners, one entry. It outlives the extra frames although no `SceneModel` names the file,
  // so a `SceneGltfMesh` also keeps its file from being pruned.
  EXPECT_EQ(files().files.size(), 1U);
}

}  // namespace
