// glTF files on the asset server: text and binary files, URIs confined
// beside the file, malformed files failing, materials, images through the
// server's loaders; scene instances with their ready event; clips and
// players.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "gltf_fixture.hpp"
#include "render3d/camera.hpp"
#include "render3d/gltf.hpp"
#include "render3d/plugin.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace render3d;
using gltf_fixture::Options;

// Drives the glTF loader through an app: a test puts fixture bytes under a temporary asset root or
// embeds them, requests the file, runs frames until the load settles and then inspects the assets
// or the error text. The fixture's helpers share one app and one asset server, and both must exist
// before a path is requested. Curve sampling and playback are tested apart from files, with
// PlayerTest calling the animation systems by hand on a bare world. The last test loads shape
// files from the source tree.
class GltfTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directories.
    root = fs::path(::testing::TempDir()) / ("gltf_" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left, since TearDown would not
    // have run then.
    fs::remove_all(root);
    fs::create_directories(root / "models");
    outside = root.parent_path() / (root.filename().string() + "_outside");
    fs::create_directories(outside);
    // The link sits beside the models but leads out of the asset root. A path through it looks
    // harmless as text, so it can be refused only after the link is resolved.
    fs::create_symlink(outside, root / "models" / "away");
    app.world().insert_resource(AssetServer(root));
    app.add_plugins(GltfPlugin{});
    // Computes GlobalTransform from the parent chain after each update, which the scene test reads
    // for a nested node.
    app.add_systems(ecs::PostUpdate, ecs::system("propagate", propagate_transforms));
  }
  void TearDown() override {
    fs::remove_all(root);
    // remove_all deletes a symlink without following it, so the directory the link points to needs
    // its own removal.
    fs::remove_all(outside);
  }
  // Binary mode keeps the bytes exactly as given. The parent directory must already exist, because
  // an ofstream does not create one.
  static void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  AssetServer& server() { return *app.world().get_resource<AssetServer>(); }
  // Runs frames until the load has finished (the files are tiny; the bound
  // only keeps a broken loader from hanging the suite).
  LoadState settle(Handle<Gltf> h) {
    // Waits at least 4 seconds in total before giving up. The state is then still Loading, which
    // callers must treat as neither loaded nor failed.
    for (int i = 0; i < 4000 && server().load_state(h) == LoadState::Loading; ++i) {
      app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return server().load_state(h);
  }
  const Gltf* loaded(const std::string& path) {
    const auto h = load_gltf(app.world(), path);
    if (settle(h) != LoadState::Loaded) {
      // Records the failure without ending the test, so callers have to check for null before
      // using the result.
      ADD_FAILURE() << path << ": " << server().load_error(h).value_or("?");
      return nullptr;
    }
    return app.world().get_resource<Assets<Gltf>>()->get(h);
  }
  std::string error_of(const std::string& path) {
    const auto h = load_gltf(app.world(), path);
    // Any state but Failed ends up here, including a load still running when settle() gives up.
    // Comparisons with an expected error text then fail and show "(loaded)".
    if (settle(h) != LoadState::Failed) return "(loaded)";
    return server().load_error(h).value_or("(no error)");
  }
  // Follows the first primitive of the first mesh. at() throws on an empty list, but the asset
  // lookup is dereferenced unchecked, so use it after a successful load.
  const Mesh& mesh(const Gltf& g) { return *app.world().get_resource<Assets<Mesh>>()->get(g.meshes.at(0).primitives.at(0).mesh); }

  fs::path root, outside;
  ecs::App app;
};

TEST_F(GltfTest, BinaryAndTextWithAnExternalBufferLoadAlike) {
  write(root / "models" / "m.glb", gltf_fixture::glb(Options{}));
  Options text;
  // The text form has no binary chunk, so it names a file beside it. That file is written further
  // down, still before the load is requested.
  text.buffer_uri = "m.bin";
  write(root / "models" / "m.gltf", gltf_fixture::text(text));
  write(root / "models" / "m.bin", gltf_fixture::buffer(text));
  for (const char* path : {"models/m.glb", "models/m.gltf"}) {
    SCOPED_TRACE(path);
    const Gltf* g = loaded(path);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->scenes.size(), 1U);
    EXPECT_EQ(g->scenes[0].name, "main");
    // The four nodes are a, b, c and the camera's node. Node c counts although the default first
    // scene does not use it.
    ASSERT_EQ(g->nodes.size(), 4U);
    EXPECT_EQ(g->nodes[1].name, "b");
    EXPECT_EQ(g->nodes[1].transform.translation, (Vec3{0, 2, 0}));
    ASSERT_TRUE(g->named_meshes.contains("tri"));
    const Mesh& m = mesh(*g);
    EXPECT_EQ(m.positions.size(), 3U);
    EXPECT_EQ(m.positions[1], (Vec3{1, 0, 0}));
    EXPECT_EQ(m.normals.size(), 3U);
    // The file stores 16-bit indices, and the mesh holds them widened to 32 bits.
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(g->materials.size(), 1U);
    const auto* material = app.world().get_resource<Assets<StandardMaterial>>()->get(g->materials[0]);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->alpha_mode, AlphaMode::mask(0.25F)) << "a masked material keeps its cutoff";
    EXPECT_FLOAT_EQ(material->base_color.g, 0.5F);
    EXPECT_FLOAT_EQ(material->metallic, 0.75F);
    ASSERT_EQ(g->animations.size(), 1U);
    EXPECT_TRUE(g->named_animations.contains("slide"));
  }
}

TEST_F(GltfTest, UrisOutsideTheFilesDirectoryFailWithoutBeingRead) {
  // The file behind the link and the one above the models directory both exist and hold a valid
  // buffer. The cases that reach them must therefore be refused for their path and not for a
  // missing file.
  write(outside / "x.bin", gltf_fixture::buffer(Options{}));
  write(root / "x.bin", gltf_fixture::buffer(Options{}));
  const struct {
    std::string uri, error;
  } cases[] = {
      {"../../x.bin", "leaves the glTF file's directory"},
      {"../x.bin", "leaves the glTF file's directory"},
      {"/etc/passwd", "is not a file beside the glTF file"},
      {"https://example.com/x.bin", "is not a file beside the glTF file"},
      {"file:///etc/passwd", "is not a file beside the glTF file"},
      {"away/x.bin", "the path leaves the asset root"},
      {"missing.bin", "No such file or directory"},
  };
  int n = 0;
  for (const auto& c : cases) {
    Options o;
    o.buffer_uri = c.uri;
    // A fresh name for each case keeps one case from being answered with the load state of
    // another.
    const std::string name = "models/bad" + std::to_string(n++) + ".gltf";
    write(root / name, gltf_fixture::text(o));
    const std::string error = error_of(name);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.uri << ": " << error;
    // For the missing file the system's message is enough. The refused URIs must be repeated in
    // the error so that the user can find them in the file.
    if (c.uri != "missing.bin") {
      EXPECT_NE(error.find(c.uri), std::string::npos) << c.uri << " is named: " << error;
    }
  }
}

TEST_F(GltfTest, MalformedFilesFailAndNeverCrash) {
  const auto whole = gltf_fixture::glb(Options{});
  // Half the file remains, while the header still states the full length.
  write(root / "models" / "truncated.glb", {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)});
  // Six bytes: the magic and the start of the version, which is less than the 12-byte header.
  write(root / "models" / "junk.glb", {'g', 'l', 'T', 'F', 2, 0});
  Options past;
  // 100 positions of 12 bytes need 1200 bytes, but the view has 72.
  past.position_count = 100;
  write(root / "models" / "past.glb", gltf_fixture::glb(past));
  Options index;
  // Index 7 lies within the index data yet names a vertex that does not exist, so it is found by
  // reading the values and not by checking sizes.
  index.last_index = 7;
  write(root / "models" / "index.glb", gltf_fixture::glb(index));
  Options counts;
  // Two normals fit their view, so the mismatch with the three positions is the sole thing wrong.
  counts.normal_count = 2;
  write(root / "models" / "counts.glb", gltf_fixture::glb(counts));
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"models/truncated.glb", ""},
      {"models/junk.glb", ""},
      {"models/past.glb", "lies past its buffer"},
      {"models/index.glb", "past the 3 vertices"},
      {"models/counts.glb", "normal count 2 differs"},
      {"models/none.glb", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.path);
    // Also fails for a load that never finished, because error_of() reports it with the same text.
    EXPECT_NE(error, "(loaded)") << c.path;
    EXPECT_FALSE(error.empty()) << c.path;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
  }
}

// Every truncation and many single-byte corruptions of a small file finish
// as loaded or failed (the suite would crash otherwise).
TEST_F(GltfTest, DamagedFilesFinishLoadedOrFailed) {
  const auto whole = gltf_fixture::glb(Options{});
  std::vector<Handle<Gltf>> handles;
  int n = 0;
  // Registers the bytes in memory under a numbered path, which avoids writing a disk file per
  // variant.
  const auto add = [&](std::vector<std::uint8_t> bytes) {
    const std::string path = "embedded://damaged/" + std::to_string(n++) + ".glb";
    server().add_embedded(path, std::move(bytes));
    handles.push_back(load_gltf(app.world(), path));
  };
  // Takes prefixes of 0, 3, 6 and so on bytes, so the cuts fall in the header, the JSON and the
  // buffer. The whole file is never among them.
  for (std::size_t cut = 0; cut < whole.size(); cut += 3) add({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)});
  // Overwrites every second byte with three values in turn. Where the byte already had that value
  // the file stays intact, so some of these variants load.
  for (std::size_t at = 0; at < whole.size(); at += 2)
    for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t{'9'}}) {
      // Starts from a fresh copy, so that a variant carries one changed byte and not the earlier
      // ones as well.
      auto bytes = whole;
      bytes[at] = value;
      add(std::move(bytes));
    }
  // The loads were all requested up front, so this waits for the server as a whole instead of
  // settling one handle after another.
  for (int i = 0; i < 20000 && server().in_flight() > 0; ++i) {
    app.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::size_t failed = 0;
  for (const auto h : handles) {
    const auto state = server().load_state(h);
    // Loading is the state that must not remain: it would mean that the damage left a load
    // hanging.
    EXPECT_TRUE(state == LoadState::Loaded || state == LoadState::Failed);
    failed += state == LoadState::Failed;
  }
  // Cuts make up about a third of the file's size in variants and corruptions one and a half times
  // its size. Failing cuts alone would be 2 in 11, so reaching a quarter takes noticed corruptions
  // too.
  EXPECT_GT(failed, handles.size() / 4) << "most damage is noticed";
}

TEST_F(GltfTest, EmbeddedFilesLoadWithTheirBuffersBesideThem) {
  Options o;
  o.buffer_uri = "m.bin";
  const auto t = gltf_fixture::text(o);
  server().add_embedded("embedded://pack/m.gltf", t);
  server().add_embedded("embedded://pack/m.bin", gltf_fixture::buffer(o));
  const Gltf* g = loaded("embedded://pack/m.gltf");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(mesh(*g).positions.size(), 3U);
  // From pack/deep this names pack/m.bin, which is embedded and valid, so the failure has to come
  // from the rule about leaving the directory.
  o.buffer_uri = "../m.bin";
  server().add_embedded("embedded://pack/deep/m.gltf", gltf_fixture::text(o));
  EXPECT_NE(error_of("embedded://pack/deep/m.gltf").find("leaves"), std::string::npos);
}

TEST_F(GltfTest, ImagesGoThroughTheServersLoaderWithTheirColourSpace) {
  // Collects the colour space flag of each loader call, so the test can check both the value and
  // the number of calls.
  std::vector<bool> srgb;
  // A made-up format of four raw bytes for one pixel. It keeps image codecs out of the test and
  // makes a decoding failure easy to provoke.
  server().register_image_loader({"px"}, [&](std::span<const std::uint8_t> bytes, const ImageLoaderSettings& s)
                                             -> std::expected<Image, std::string> {
    srgb.push_back(s.is_srgb);
    if (bytes.size() != 4) return std::unexpected(std::string("not four bytes"));
    return Image::from_rgba8(1, 1, {bytes[0], bytes[1], bytes[2], bytes[3]}, s.is_srgb);
  });
  write(root / "models" / "red.px", {255, 0, 0, 255});
  Options o;
  o.image_uri = "red.px";
  write(root / "models" / "pic.glb", gltf_fixture::glb(o));
  const Gltf* g = loaded("models/pic.glb");
  ASSERT_NE(g, nullptr);
  const auto* material = app.world().get_resource<Assets<StandardMaterial>>()->get(g->materials.at(0));
  ASSERT_NE(material, nullptr);
  const auto* image = app.world().get_resource<Assets<Image>>()->get(material->base_color_texture);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->data[0], 255);
  // Checked before the further loads below, which may call the loader again and lengthen the list.
  EXPECT_EQ(srgb, std::vector<bool>{true}) << "a base colour image is decoded as colour";

  o.image_uri = "../../secret.px";
  write(root / "models" / "pic2.glb", gltf_fixture::glb(o));
  EXPECT_NE(error_of("models/pic2.glb").find("leaves the glTF file's directory"), std::string::npos);
  // Here the path is fine and the loader itself refuses the two bytes. Its message must come
  // through as the error of the glTF file.
  o.image_uri = "bad.px";
  write(root / "models" / "bad.px", {1, 2});
  write(root / "models" / "pic3.glb", gltf_fixture::glb(o));
  EXPECT_NE(error_of("models/pic3.glb").find("not four bytes"), std::string::npos);
}

TEST_F(GltfTest, ASceneInstancesItsNodesUnderTheRootThenReportsReady) {
  write(root / "models" / "m.glb", gltf_fixture::glb(Options{}));
  const auto h = load_gltf(app.world(), "models/m.glb");
  // The root is spawned right after the request, before any frame has run, so the instance has to
  // wait for the file.
  const ecs::Entity e = app.world().spawn(Transform::from_xyz(5, 0, 0), SceneRoot{h, 0});
  int ready = 0;
  std::size_t named_at_ready = 0;
  app.world().observe(e, [&](ecs::Trigger<SceneInstanceReady>& t, ecs::World& w) {
    ++ready;
    EXPECT_EQ(t.event().parent, e);
    // Counts inside the observer, because the point is what exists at the moment of the event. The
    // root is excluded in case it carries a name.
    for (auto [n, name] : w.query<ecs::Entity, const GltfName>()) named_at_ready += !name.value.empty() && !(n == e);
  });
  ASSERT_EQ(settle(h), LoadState::Loaded);
  // Runs further frames after the load, so the transforms are propagated and an event raised a
  // second time would show in the count.
  app.update();
  app.update();
  EXPECT_EQ(ready, 1) << "raised once";
  // The first scene has the roots a and eye, and b comes in as a child of a. Node c belongs to no
  // instanced scene, so it adds nothing.
  EXPECT_EQ(named_at_ready, 3U) << "the nodes exist when it is raised (a, b and the camera's node)";
  std::map<std::string, ecs::Entity> by_name;
  for (auto [entity, n] : app.world().query<ecs::Entity, const GltfName>()) by_name[n.value] = entity;
  ASSERT_TRUE(by_name.contains("a") && by_name.contains("b"));
  EXPECT_EQ(app.world().parent(by_name["a"]), e);
  EXPECT_EQ(app.world().parent(by_name["b"]), by_name["a"]);
  EXPECT_EQ(app.world().get<Transform>(by_name["a"])->translation, (Vec3{1, 0, 0}));
  const auto global = app.world().get<GlobalTransform>(by_name["b"]);
  ASSERT_NE(global, nullptr);
  // The root's (5,0,0), a's (1,0,0) and b's (0,2,0) add up to (6,2,0).
  EXPECT_EQ(global->translation(), (Vec3{6, 2, 0})) << "under the root's transform";
  std::size_t cameras = 0;
  // Discarding the binding with void avoids a warning about an unused variable.
  for (auto [c, camera] : app.world().query<ecs::Entity, const Camera3d>()) cameras += (void(camera), !(c == e));
  EXPECT_EQ(cameras, 0U) << "a file's cameras never appear";
  // The clip moves b, yet the player sits on a, the top node of the branch that contains b. b
  // points back to it through its target.
  EXPECT_NE(app.world().get<AnimationPlayer>(by_name["a"]), nullptr) << "the animated subtree's root plays";
  EXPECT_EQ(app.world().get<AnimationTarget>(by_name["b"])->player, by_name["a"]);
}

// Sampling by interpolation kind.
TEST(AnimationCurve, StepLinearAndCubicSpline) {
  AnimationCurve step{0, AnimatedProperty::Translation, Interpolation::Step, {0, 1}, {{0, 0, 0, 0}, {1, 0, 0, 0}}};
  AnimationCurve linear = step;
  linear.interpolation = Interpolation::Linear;
  // Tangents zero: smoothstep between the values.
  AnimationCurve cubic{0, AnimatedProperty::Translation, Interpolation::CubicSpline, {0, 1},
                       {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}};
  // Cubic keys hold three entries, in-tangent, value and out-tangent, so the values are entries 1
  // and 4. With zero tangents x is 3t^2 - 2t^3, and at 0.25 that is 0.1875 - 0.03125 = 0.15625.
  const struct {
    const char* name;
    const AnimationCurve& curve;
    float t, x;
  } cases[] = {
      {"step before the next key", step, 0.9F, 0},   {"step at the last key", step, 1, 1},
      {"linear halfway", linear, 0.5F, 0.5F},        {"linear past the end holds", linear, 3, 1},
      {"linear before the start", linear, -1, 0},   {"cubic at a quarter", cubic, 0.25F, 0.15625F},
      {"cubic halfway", cubic, 0.5F, 0.5F},
  };
  for (const auto& c : cases) {
    const auto v = c.curve.sample(c.t);
    ASSERT_TRUE(v) << c.name;
    EXPECT_NEAR(v->x, c.x, 1e-5) << c.name;
  }
  // The end key turns 1 radian about y, stored as sine and cosine of the half angle 0.5. Halfway
  // the half angle is 0.25 and y is 0.2474, where blending without normalising would give 0.2397.
  AnimationCurve turn{0, AnimatedProperty::Rotation, Interpolation::Linear, {0, 1},
                      {{0, 0, 0, 1}, {0, std::sin(0.5F), 0, std::cos(0.5F)}}};
  const auto half = turn.sample(0.5F);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->y, std::sin(0.25F), 1e-5) << "rotations slerp";
}

// Holds one player and one target on a world without an app or schedule. The clip moves x from 0
// to 1 in one second, so the x that step() returns equals the clip time and can be compared
// directly.
class PlayerTest : public ::testing::Test {
 public:
  void SetUp() override {
    world.init_resource<Assets<AnimationClip>>();
    world.init_resource<Assets<AnimationGraph>>();
    world.insert_resource(ecs::Time{});
    AnimationClip clip;
    // The 7 is the curve's target id and must equal the id in the AnimationTarget spawned below,
    // or the curve moves nothing.
    clip.curves.push_back(
        {7, AnimatedProperty::Translation, Interpolation::Linear, {0, 1}, {{0, 0, 0, 0}, {1, 0, 0, 0}}});
    clip.duration = 1;
    const auto c = world.get_resource<Assets<AnimationClip>>()->add(clip);
    auto [graph, node] = AnimationGraph::from_clip(c);
    // The structured binding hides the member of the same name, hence the explicit this.
    this->node = node;
    player = world.spawn(AnimationPlayer{},
                         AnimationGraphHandle{world.get_resource<Assets<AnimationGraph>>()->add(graph)});
    target = world.spawn(Transform{}, AnimationTarget{player, 7});
  }
  // Passes the given time and returns the target's x. The player must advance before the targets
  // are written, since the other order would return the pose of the previous step.
  float step(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
    advance_animations(world);
    animate_targets(world);
    return world.get<Transform>(target)->translation.x;
  }
  // Looks the component up on each call, so no reference is kept across changes to the world.
  AnimationPlayer& the_player() { return **world.get_mut<AnimationPlayer>(player); }

  ecs::World world;
  ecs::Entity player, target;
  AnimationNodeIndex node = 0;
};

TEST_F(PlayerTest, SpeedScalesTimeAndAClipPlayedOnceHoldsItsEnd) {
  // At speed 2, a step of 0.25 s advances the clip by 0.5 s.
  the_player().play(node).set_speed(2);
  EXPECT_NEAR(step(0.25), 0.5F, 1e-5);
  EXPECT_NEAR(step(0.25), 1.0F, 1e-5) << "from 0 to 1 over 1 s at speed 2 reaches 1 at 0.5 s";
  // Unclamped the clip would stand at 1.6 s here, beyond its duration of 1.
  EXPECT_NEAR(step(0.3), 1.0F, 1e-5) << "played once it holds its end";
}

TEST_F(PlayerTest, ALoopingClipRepeatsAndPauseFreezesUntilResumed) {
  the_player().play(node).repeat();
  EXPECT_NEAR(step(0.75), 0.75F, 1e-5);
  // 0.75 + 0.5 = 1.25 s, which wraps to 0.25.
  EXPECT_NEAR(step(0.5), 0.25F, 1e-5) << "it starts over";
  the_player().pause_all();
  EXPECT_TRUE(the_player().all_paused());
  // Half a second passes on the clock but must not reach the clip.
  EXPECT_NEAR(step(0.5), 0.25F, 1e-5) << "paused, it stands";
  the_player().resume_all();
  // 0.25 + 0.25 = 0.5. Had the paused time been counted on resuming, x would be elsewhere.
  EXPECT_NEAR(step(0.25), 0.5F, 1e-5) << "resumed, it continues from where it stood";
}

}  // namespace

namespace {

// The theme's shipped shape files load with their named meshes.
TEST(GltfShipped, TheThemeShapesLoad) {
  ecs::App app;
  // Uses the source tree's assets in place of a temporary root, so the shipped files themselves
  // are under test.
  app.world().insert_resource(AssetServer(fs::path(TSR_SOURCE_DIR) / "assets"));
  app.add_plugins(GltfPlugin{});
  const struct {
    const char* path;
    std::vector<std::string> meshes;
  } cases[] = {{"themes/spatial/shapes/rocks.glb", {"rock-a", "rock-b", "rock-c"}},
               {"themes/spatial/shapes/rings.glb", {"ring", "ring-thin"}}};
  for (const auto& c : cases) {
    const auto h = load_gltf(app.world(), c.path);
    auto& server = *app.world().get_resource<AssetServer>();
    // The same bounded wait as in GltfTest::settle, written out because this test has no fixture.
    for (int i = 0; i < 4000 && server.load_state(h) == LoadState::Loading; ++i) {
      app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.load_state(h), LoadState::Loaded) << c.path << ": " << server.load_error(h).value_or("");
    const Gltf& g = *app.world().get_resource<Assets<Gltf>>()->get(h);
    for (const auto& name : c.meshes) {
      ASSERT_TRUE(g.named_meshes.contains(name)) << c.path << " " << name;
      // named_meshes maps a name to an index into meshes, so the lookup takes two steps.
      const auto& primitive = g.meshes.at(g.named_meshes.at(name)).primitives.at(0);
      const auto* mesh = app.world().get_resource<Assets<Mesh>>()->get(primitive.mesh);
      ASSERT_NE(mesh, nullptr);
      EXPECT_GT(mesh->indices.size(), 0U) << name;
      EXPECT_EQ(mesh->normals.size(), mesh->positions.size()) << name;
      EXPECT_FALSE(primitive.material) << "the shapes carry no materials";
      // As the primitives name no material, the file has to supply a default one to draw them
      // with.
      EXPECT_FALSE(g.default_material.is_null());
    }
  }
}

}  // namespace
