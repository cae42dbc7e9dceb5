/*
 * Checks how model layers on slides become off-screen 3D views: which layers get a view, when its
 * file is read, and when it is drawn again or dropped. Pure helpers are tested by tables of inputs
 * and results. The ModelViewsWorld tests run the whole plugin: show replaces the slide list and
 * updates the app once, then the test reads the ModelViews resource. The SceneWorld tests skip the
 * plugin and call fit_models, pose_rigs and scene_ready directly on one hand-built view. One test
 * runs the full path from a .glb on disk to a playing clip. Tests often write a View's fields
 * themselves to reach a state without real rendering.
 */
#include "deck_runtime/model_views.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/slides.hpp"
#include "gltf_fixture.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "render3d/scene.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::model_views;
using deck_model::AssetId;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::ModelView;
using deck_model::Slide;
using deck_model::SlideId;
using deck_runtime::slides::SharedSlide;
using deck_runtime::slides::SlideFrame;
using deck_runtime::slides::SourceAssets;

// The id becomes the low part of a 128-bit LayerId, so a test can find the view again by the same
// small number. The default 600 by 400 gives a wanted still of 1200 by 800.
Layer model_layer(std::uint64_t id, AssetId asset, ModelView view, float w = 600, float h = 400) {
  deck_model::SourceRef source{deck_model::SourceRef::Model{asset, std::move(view)}};
  return std::move(Layer::new_("model", deck_model::LayerKind::source(std::move(source)),
                               deck_model::Transform2d::rect(0, 0, w, h)))
      .with_id(LayerId::from_u128(id));
}
// Children are moved in first and visibility is set on the finished group, so a hidden group can
// hold layers that are themselves visible.
Layer group(std::uint64_t id, std::vector<Layer> children, bool visible = true) {
  Layer g = std::move(Layer::new_("g", deck_model::LayerKind::group(std::move(children)), {}))
                .with_id(LayerId::from_u128(id));
  g.visible = visible;
  return g;
}
Slide slide(std::uint64_t id, std::vector<Layer> layers) {
  Slide s = Slide::new_("s");
  // Replaces the id that new_ gave the slide with a known one, since views are looked up by slide
  // id and layer id together.
  s.id = SlideId::from_u128(id);
  s.layers = std::move(layers);
  return s;
}
AssetId asset(std::uint64_t n) { return AssetId::from_u128(n); }

// Writes a file of exactly `bytes` bytes, zeros apart from an optional "glTF" at the front. The
// process id in the name keeps parallel test runs from sharing a file. With 11 bytes and the magic
// the start is right but the length is one short of the 12 that is_binary_gltf needs.
std::filesystem::path temp_file(const std::string& name, std::size_t bytes, bool magic) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tsr-model-views-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream out(path, std::ios::binary);
  std::string data(bytes, '\0');
  // The min keeps the total length at `bytes` even below four: with 2 bytes only "gl" is written.
  if (magic)
    data.replace(0, std::min<std::size_t>(4, bytes),
                 std::string("glTF").substr(0, std::min<std::size_t>(4, bytes)));
  out << data;
  return path;
}

class ModelViewsWorld : public ::testing::Test {
 public:
  void SetUp() override {
    // show writes to SlideFrame before its first update, so the resource has to exist by then.
    app.init_resource<SlideFrame>();
    app.add_plugins(ModelViewsPlugin{});
  }
  // A new slide list, every slide shown at scale 1.
  void show(std::vector<Slide> slides) {
    // A fresh list each time, so slides handed to the plugin earlier are not changed behind its
    // back; a change reaches it as a new pointer.
    auto list = std::make_shared<std::vector<SharedSlide>>();
    auto& frame = *app.world().get_resource<SlideFrame>();
    frame.scales.clear();
    for (auto& s : slides) {
      // The id is read before the slide is moved into the list on the next line.
      frame.scales.upsert(s.id, 1.0F);
      list->push_back(std::make_shared<const Slide>(std::move(s)));
    }
    frame.slides = list;
    // One update only: wants and views are up to date afterwards, but a file read may still be
    // running. Tests that need its result call settle.
    app.update();
  }
  ModelViews& views() { return *app.world().get_resource<ModelViews>(); }
  // Uses at, so asking for a view that does not exist fails the test instead of quietly creating
  // an empty one.
  View& view(std::uint64_t s, std::uint64_t l) {
    return views().views.at({SlideId::from_u128(s), LayerId::from_u128(l)});
  }
  // Frames until the file of `a` is no longer read, with a wall bound.
  void settle(AssetId a) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      app.update();
      // Looked up again after each update, because the update may add, change or drop the entry.
      const auto f = views().files.find(a);
      if (f == views().files.end() ||
          !std::holds_alternative<FileState::Reading>(f->second.state.value))
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ecs::App app;
};

// The still is twice the layer's size, scaled down so the longer side is at most 2048, with each
// side at least 16. For 1500x10 the double is 3000x20; the factor 2048/3000 turns 20 into 13.65,
// which rounds to 14.
TEST(ModelViewSizes, StillSizes) {
  struct Case {
    float w, h;
    std::uint32_t sw, sh;
  } cases[] = {
      {4000, 1000, 2048, 512}, {3, 3, 16, 16},       {600, 400, 1200, 800},
      {0, 0, 16, 16},          {1500, 10, 2048, 14},
  };
  for (const auto& c : cases) {
    const auto [w, h] = still_size(c.w, c.h);
    EXPECT_EQ(w, c.sw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.sh) << c.w << "x" << c.h;
  }
}

// Layers wrap within bits 40 to 63, which is 24 values, so the mask never reaches the low bits.
// Layer 100 is 60 past 40, and 60 mod 24 is 12, giving bit 52. Past 24 views two rigs can
// therefore share a bit.
TEST(ModelViewSizes, RigLayersStayOffTheMainScene) {
  struct Case {
    unsigned layer, bit;
  } cases[] = {{40, 40}, {63, 63}, {64, 40}, {100, 52}};
  for (const auto& c : cases)
    EXPECT_EQ(rig_layers(c.layer).mask, std::uint64_t{1} << c.bit) << c.layer;
}

// Both conditions are needed: the first four bytes and a length of at least 12. The 11-byte and
// 4-byte cases have the right magic and still fail, and 64 zero bytes fail on the magic.
TEST(ModelViewSizes, MagicTest) {
  struct Case {
    std::size_t bytes;
    bool magic;
    bool passes;
  } cases[] = {{12, true, true}, {11, true, false}, {64, false, false}, {4, true, false}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> b(c.bytes, 0);
    if (c.magic) std::copy_n("glTF", 4, b.begin());
    EXPECT_EQ(is_binary_gltf(b), c.passes) << c.bytes << " bytes";
  }
}

// Visibility is inherited: layer 11 is visible itself but sits in a hidden group, so it makes no
// want. That leaves three views, and the first visible one, 21, gets the first rig layer because
// the hidden layer takes none.
TEST_F(ModelViewsWorld, OnlyVisibleModelLayersMakeWants) {
  const ModelView v{30, -10, 0, 1, std::nullopt};
  show({slide(1, {group(10, {model_layer(11, asset(5), v)}, false),
                  group(20, {model_layer(21, asset(5), v)}),
                  model_layer(31, asset(6), v, 4000, 1000), model_layer(41, asset(6), v, 3, 3)})});
  const auto& wants = views().wants;
  EXPECT_FALSE(wants.contains({SlideId::from_u128(1), LayerId::from_u128(11)})) << "hidden group";
  ASSERT_TRUE(wants.contains({SlideId::from_u128(1), LayerId::from_u128(21)})) << "visible group";
  const Want& wide = wants.at({SlideId::from_u128(1), LayerId::from_u128(31)});
  EXPECT_EQ(wide.width, 2048U);
  EXPECT_EQ(wide.height, 512U);
  const Want& tiny = wants.at({SlideId::from_u128(1), LayerId::from_u128(41)});
  EXPECT_EQ(tiny.width, 16U);
  EXPECT_EQ(tiny.height, 16U);
  EXPECT_EQ(views().views.size(), 3U);
  EXPECT_TRUE(view(1, 21).active);
  EXPECT_EQ(view(1, 21).layer, kFirstLayer);
  const auto* rig = app.world().get<render3d::Transform>(view(1, 21).rig);
  ASSERT_NE(rig, nullptr);
  EXPECT_FLOAT_EQ(rig->translation.y, -100'000.0F);
  EXPECT_EQ(app.world().get<window::Camera>(view(1, 21).camera)->order, -140);
}

// Three degrees of change. A new zoom only asks for another drawing, a new clip drops the spawned
// scene but keeps the measured fit, and a new asset drops both, since the old fit says nothing
// about another model. In each case the old capture no longer counts and three frames are due
// again.
TEST_F(ModelViewsWorld, ChangesKeepOrResetTheScene) {
  struct Case {
    const char* name;
    ModelView next;
    std::uint64_t next_asset;
    bool keeps_scene;
    bool keeps_fit;
  } cases[] = {
      {"zoom", {30, -10, 0, 2, std::nullopt}, 5, true, true},
      {"clip", {30, -10, 0, 1, std::string("#1")}, 5, false, true},
      {"asset", {30, -10, 0, 1, std::nullopt}, 6, false, false},
  };
  for (const auto& c : cases) {
    const ModelView first{30, -10, 0, 1, std::nullopt};
    show({slide(1, {model_layer(2, asset(5), first)})});
    View& v = view(1, 2);
    // A bare entity set as the view's scene. Whether it is still alive after the change shows that
    // a dropped scene is despawned, not merely forgotten.
    const ecs::Entity scene = app.world().spawn(render3d::Transform{});
    v.scene = scene;
    v.ready = true;
    v.fit = Fit{{1, 2, 3}, 4};
    v.captured = true;
    v.frames_left = 0;
    show({slide(1, {model_layer(2, asset(c.next_asset), c.next)})});
    // Fetched again rather than reusing v, so the checks hold even if the update put a new View in
    // the map.
    View& after = view(1, 2);
    EXPECT_EQ(after.scene.has_value(), c.keeps_scene) << c.name;
    EXPECT_EQ(app.world().is_alive(scene), c.keeps_scene) << c.name;
    EXPECT_EQ(after.fit.has_value(), c.keeps_fit) << c.name;
    EXPECT_FALSE(after.captured) << c.name;
    EXPECT_EQ(after.frames_left, 3) << c.name;
    EXPECT_EQ(after.want.view, c.next) << c.name;
    // Clears the view so the next case starts from a new one. Otherwise its first show would
    // itself be a change from this case's last state.
    show({});
    EXPECT_TRUE(views().views.empty()) << c.name;
  }
}

// Rig layers are a small range, so a removed view must hand its number back. The number goes to
// free_layers and the next new view takes it from there, before any unused one.
TEST_F(ModelViewsWorld, RemovedViewsFreeTheirLayer) {
  const ModelView v{};
  show({slide(1, {model_layer(2, asset(5), v), model_layer(3, asset(5), v)})});
  // Copied by value, because the view they come from is gone after the next show.
  const unsigned freed = view(1, 3).layer;
  const ecs::Entity rig = view(1, 3).rig;
  show({slide(1, {model_layer(2, asset(5), v)})});
  EXPECT_FALSE(app.world().is_alive(rig));
  EXPECT_EQ(views().free_layers, std::vector<unsigned>{freed});
  show({slide(1, {model_layer(2, asset(5), v), model_layer(4, asset(5), v)})});
  EXPECT_EQ(view(1, 4).layer, freed);
}

// A failed file would fail again on each frame, so it is kept as failed until its origin changes.
// The two failures have different texts on purpose: the first names the path that could not be
// read, the second can only come from reading the short file.
TEST_F(ModelViewsWorld, FailedFilesAreRereadOnlyForANewOrigin) {
  const auto missing = std::filesystem::temp_directory_path() /
                       ("tsr-model-views-" + std::to_string(::getpid()) + "-missing.glb");
  const auto short_file = temp_file("short.glb", 11, true);
  SourceAssets assets;
  assets.paths[asset(5)] = missing.string();
  app.insert_resource(assets);
  show({slide(1, {model_layer(2, asset(5), {})})});
  settle(asset(5));
  const FileState& failed = views().files.at(asset(5)).state;
  ASSERT_NE(failed.failed(), nullptr);
  // rfind from position 0 can match only at the start, so this checks that the message begins with
  // the path.
  EXPECT_EQ(failed.failed()->rfind(missing.string() + ": ", 0), 0U) << *failed.failed();
  EXPECT_EQ(describe(views()).at(0).find("failed: " + missing.string()) != std::string::npos, true);

  // The same origin again: kept failed, not read.
  app.world().resource_mut<SourceAssets>()->get().revisions.clear();
  // No settle here. If a second read did start, settle would wait until it had failed as well, and
  // the check below could not tell the difference.
  app.update();
  EXPECT_NE(views().files.at(asset(5)).state.failed(), nullptr) << "same origin";

  // A new revision is a new origin: read again.
  app.world().resource_mut<SourceAssets>()->get().revisions[asset(5)] = "2";
  app.world().resource_mut<SourceAssets>()->get().paths[asset(5)] = short_file.string();
  app.update();
  settle(asset(5));
  const FileState& again = views().files.at(asset(5)).state;
  ASSERT_NE(again.failed(), nullptr);
  EXPECT_EQ(*again.failed(), "not a binary glTF (.glb) file");
  EXPECT_EQ(views().files.at(asset(5)).origin.revision, std::optional<std::string>("2"));

  std::filesystem::remove(short_file);
}

// There is no SourceAssets resource at all here. The view exists and describes itself as waiting,
// but no file entry is made, so nothing is marked as failed and the read can start once a path is
// known.
TEST_F(ModelViewsWorld, NoPathMeansWaitingForTheFile) {
  show({slide(1, {model_layer(2, asset(5), {})})});
  EXPECT_FALSE(views().files.contains(asset(5)));
  ASSERT_EQ(describe(views()).size(), 1U);
  EXPECT_NE(describe(views())[0].find("waiting for its file"), std::string::npos)
      << describe(views())[0];
}

// The buffer is really allocated, as the budget goes by its size. The budget test holds 160 MiB of
// these at its peak.
Still still_of(std::uint64_t bytes) {
  return Still{std::make_shared<const std::vector<std::uint8_t>>(bytes, 0), 1, 1};
}

// The key covers what changes the still picture: asset, yaw, pitch, zoom, clip and layer size.
// Spin is left out, because a still shows the model before any turning, so a spin of 45 finds the
// same still as a spin of 0.
TEST(ModelStills, KeysFollowWhatTheLayerAsks) {
  const ModelView base{30, -10, 0, 1, std::nullopt};
  const std::uint64_t k = still_key(asset(5), base, 600, 400);
  // The key comes from the layer's own 600x400, not from the 1200x800 pixels, so it equals the one
  // computed directly above.
  const Want on_slide_two{base, asset(5), 1200, 800, {600, 400}};
  EXPECT_EQ(on_slide_two.still_key(), k) << "two layers share one key";
  struct Case {
    const char* name;
    ModelView view;
    bool same;
  } cases[] = {
      {"spin", {30, -10, 45, 1, std::nullopt}, true},
      {"yaw", {31, -10, 0, 1, std::nullopt}, false},
      {"pitch", {30, 0, 0, 1, std::nullopt}, false},
      {"zoom", {30, -10, 0, 2, std::nullopt}, false},
      {"clip", {30, -10, 0, 1, std::string("")}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(still_key(asset(5), c.view, 600, 400) == k, c.same) << c.name;
  EXPECT_NE(still_key(asset(6), base, 600, 400), k) << "asset";
  EXPECT_NE(still_key(asset(5), base, 601, 400), k) << "size";
}

// The expected results need a budget of at least 60 MiB and below 90: the third 30 MiB still
// pushes out the first, and two of them fit. Evicting a still also removes the link from its layer
// in bound.
TEST(ModelStills, TheBudgetEvictsTheOldestUnwanted) {
  constexpr std::uint64_t MiB = 1024 * 1024;
  Stills cache;
  const auto layer = [](std::uint64_t n) {
    return ViewKey{SlideId::from_u128(n), LayerId::from_u128(n)};
  };
  cache.insert(layer(1), 1, still_of(30 * MiB), kStillBudget);
  cache.insert(layer(2), 2, still_of(30 * MiB), kStillBudget);
  cache.insert(layer(3), 3, still_of(30 * MiB), kStillBudget);
  EXPECT_FALSE(cache.entries.contains(1)) << "the oldest goes";
  EXPECT_TRUE(cache.entries.contains(2));
  EXPECT_TRUE(cache.entries.contains(3));
  EXPECT_FALSE(cache.bound.contains(layer(1)));

  // Key 4 is marked as wanted before the insert. Its 100 MiB alone would exceed the budget, but
  // wanted stills are neither evicted nor counted, so 2 and 3 keep their 60 MiB.
  cache.wanted = {4};
  cache.insert(layer(4), 4, still_of(100 * MiB), kStillBudget);
  EXPECT_TRUE(cache.entries.contains(4)) << "a wanted still stays";
  EXPECT_TRUE(cache.entries.contains(2) && cache.entries.contains(3))
      << "wanted stills do not count";

  // A layer that produces another still lets go of its old one.
  cache.wanted = {};
  cache.insert(layer(2), 5, still_of(1 * MiB), kStillBudget);
  EXPECT_FALSE(cache.entries.contains(2));
  EXPECT_TRUE(cache.entries.contains(5));
}

// Describes and publishes views whose state is set by hand. Lines come in key order, so slide 42
// is first.
TEST_F(ModelViewsWorld, DescribeAndPublish) {
  const ModelView v{30, -10, 0, 1, std::nullopt};
  show({slide(42, {model_layer(7, asset(5), v)}), slide(43, {model_layer(8, asset(5), v)})});
  View& drawn = view(42, 7);
  drawn.ready = true;
  drawn.fit = Fit{{0, 0, 0}, 1.73F};
  drawn.frames_left = 0;
  drawn.rendered = false;
  drawn.drawn_size = {1200, 800};
  // Made different from drawn_size, which is what adds the "drawn at" part. Once the two sizes
  // agree that part disappears.
  drawn.want.width = 600;
  drawn.want.height = 400;
  // With the same want both views have the same still key, and this is how one rendered image can
  // serve the layer on the other slide.
  view(43, 8).want = drawn.want;
  EXPECT_EQ(describe(views())[0],
            "model 42/7 · drawn · radius 1.73 · 600x400 · drawn at 1200x800 · yaw 30 pitch -10 "
            "spin 0 zoom 1.00");
  drawn.drawn_size = {600, 400};
  EXPECT_EQ(describe(views())[0],
            "model 42/7 · drawn · radius 1.73 · 600x400 · yaw 30 pitch -10 spin 0 zoom 1.00");

  // Nothing rendered: no frames at all.
  publish_frames(app.world());
  EXPECT_TRUE(app.world().get_resource<ModelFrames>()->frames->empty());
  // The first view rendered: the twin on the other slide shows its image.
  drawn.generation = 4;
  publish_frames(app.world());
  const auto frames = app.world().get_resource<ModelFrames>()->frames;
  ASSERT_EQ(frames->size(), 2U);
  const auto& twin = frames->at(SlideId::from_u128(43));
  ASSERT_EQ(twin.size(), 1U);
  EXPECT_EQ(twin[0].image, drawn.image.id);
  EXPECT_EQ(twin[0].generation, 4U);
  EXPECT_EQ(twin[0].layer, LayerId::from_u128(8));
  // Unchanged content keeps the very same map.
  publish_frames(app.world());
  // Compares the pointers, not the contents. Readers can thus tell an unchanged frame by pointer
  // alone, so publish_frames must not build a new map for equal content.
  EXPECT_EQ(app.world().get_resource<ModelFrames>()->frames, frames);
}

}  // namespace

namespace {

// A world holding one view of a slide's model layer, with a stand-in for its
// spawned scene.
struct SceneWorld {
  // The members world and key are initialised before this body runs, so both can be used here. No
  // plugin runs in this world, so transforms are not propagated and the scene gets its
  // GlobalTransform by hand.
  SceneWorld() {
    world.insert_resource(ModelViews{});
    View v;
    v.want = Want{ModelView{0, 0, 0, 1, std::nullopt}, asset(5), 32, 32, {16, 16}};
    v.holder = world.spawn(render3d::Transform{});
    v.camera = world.spawn(window::Camera{});
    v.layer = kFirstLayer;
    v.scene = world.spawn(render3d::Transform{}, render3d::GlobalTransform{});
    v.ready = true;
    v.active = true;
    views().views.emplace(key, std::move(v));
  }
  ModelViews& views() { return *world.get_resource<ModelViews>(); }
  View& view() { return views().views.at(key); }
  // Adds a box below the scene. Its GlobalTransform is set directly to `at`, as nothing here would
  // compute it from the parents. The view must have a scene, since the optional is read unchecked.
  ecs::Entity child(render3d::Aabb box, render3d::Vec3 at) {
    const ecs::Entity c = world.spawn(
        box, render3d::GlobalTransform{render3d::Transform::from_xyz(at.x, at.y, at.z).matrix()});
    world.set_parent(c, *view().scene);
    return c;
  }
  ecs::World world;
  ViewKey key{SlideId::from_u128(1), LayerId::from_u128(2)};
};

// Without any mesh box the fit waits 30 frames, then settles for radius 1 at the origin so that an
// empty model does not wait for ever. With boxes it fits at once.
TEST(ModelScenes, FittingMeasuresTheMeshBoxes) {
  {
    SceneWorld w;
    for (int i = 0; i < 30; ++i) {
      fit_models(w.world);
      ASSERT_FALSE(w.view().fit) << "waiting frame " << i + 1;
    }
    fit_models(w.world);
    ASSERT_TRUE(w.view().fit) << "fitted on the 31st frame";
    EXPECT_EQ(w.view().fit->radius, 1.0F);
    EXPECT_EQ(w.view().fit->center, (render3d::Vec3{0, 0, 0}));
    // A new fit changes the pose, so the view is due three more frames.
    EXPECT_EQ(w.view().frames_left, 3);
  }
  // A box is a centre and half extents, so {1, 1, 1} reaches from -1 to 1 and its radius is the
  // square root of 3, about 1.732. A single point has radius 0, which becomes 1 because the pose
  // later divides by the radius.
  struct Case {
    const char* name;
    render3d::Aabb box;
    render3d::Vec3 at;
    render3d::Vec3 center;
    float radius;
  } cases[] = {
      {"unit cube", {{0, 0, 0}, {1, 1, 1}}, {0, 0, 0}, {0, 0, 0}, 1.7320508F},
      {"moved", {{0, 0, 0}, {1, 1, 1}}, {2, 0, 0}, {2, 0, 0}, 1.7320508F},
      {"one point", {{0, 0, 0}, {0, 0, 0}}, {2, 3, 4}, {2, 3, 4}, 1.0F},
  };
  for (const auto& c : cases) {
    SceneWorld w;
    w.child(c.box, c.at);
    fit_models(w.world);
    ASSERT_TRUE(w.view().fit) << c.name;
    EXPECT_NEAR(w.view().fit->radius, c.radius, 1e-5) << c.name;
    EXPECT_NEAR(w.view().fit->center.x, c.center.x, 1e-5) << c.name;
    EXPECT_NEAR(w.view().fit->center.y, c.center.y, 1e-5) << c.name;
    EXPECT_NEAR(w.view().fit->center.z, c.center.z, 1e-5) << c.name;
    // The scene is moved by minus the centre, which puts the model's middle on the holder's
    // origin, so turning the holder spins the model in place.
    const auto* t = w.world.get<render3d::Transform>(*w.view().scene);
    EXPECT_NEAR(t->translation.x, -c.center.x, 1e-5) << c.name << ": the scene is centred";
  }
}

// "#n" counts from 1, so "#2" is index 1, and a leading plus is accepted. "#-1" is no valid
// position but is found as a name: its handle 13 is the third animation, index 2. Zero, a position
// past the end and a number too large to parse give no clip instead of wrapping round.
TEST(ModelScenes, ClipLookup) {
  render3d::Gltf gltf;
  gltf.animations = {{11}, {12}, {13}};
  gltf.named_animations = {{"walk", {12}}, {"#-1", {13}}};
  struct Case {
    const char* text;
    std::optional<std::size_t> want;
  } cases[] = {
      {"#2", 1},
      {"#+3", 2},
      {"#0", std::nullopt},
      {"#9", std::nullopt},
      {"#-1", 2},
      {"walk", 1},
      {"#x", std::nullopt},
      {"#", std::nullopt},
      {"run", std::nullopt},
      {"#99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_clip(gltf, c.text), c.want) << c.text;
}

// Undoes premultiplied alpha in linear light, not on the stored sRGB bytes. For 100 at alpha 128:
// 100 is about 0.127 linear, divided by 0.502 gives 0.254, which encodes to 138; dividing the
// bytes directly would give 199. 188 lands just above 1 and is clamped to 255. Alpha 255 and alpha
// 0 leave the colour as it is.
TEST(ModelScenes, StraightRows) {
  const auto one = [](std::uint8_t r, std::uint8_t a) {
    const std::vector<std::uint8_t> px{r, r, 0, a};
    return straight_rows(px, 1, 1).value();
  };
  EXPECT_EQ(one(100, 128), (std::vector<std::uint8_t>{138, 138, 0, 128}));
  EXPECT_EQ(one(188, 128), (std::vector<std::uint8_t>{255, 255, 0, 128}));
  EXPECT_EQ(one(100, 255), (std::vector<std::uint8_t>{100, 100, 0, 255}));
  EXPECT_EQ(one(100, 0), (std::vector<std::uint8_t>{100, 100, 0, 0}));
  // Ten pixels take 40 bytes, but each row of a read-back is padded to 256. Keeping 40 from each
  // of the 10 rows gives 400. The one-pixel buffers above are only 4 bytes long, so a last row may
  // come without its padding.
  const std::vector<std::uint8_t> padded(256 * 10, 7);
  const auto rows = straight_rows(padded, 10, 10);
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->size(), 400U) << "row padding is dropped";
  EXPECT_FALSE(straight_rows(std::vector<std::uint8_t>(39, 0), 10, 1)) << "too short";
}

// The angle is computed from the time since spin_start, not added up frame by frame. At 30 degrees
// a second, 3 seconds give 90 even though the view was hidden at 2 seconds and not posed. Adding
// up steps would lose hidden time and make the model jump behind.
TEST(ModelScenes, SpinTurnsWhileShownAndIdlesWhileHidden) {
  SceneWorld w;
  w.world.insert_resource(ecs::Time{});
  const auto start = w.world.get_resource<ecs::Time>()->startup();
  w.view().fit = Fit{{0, 0, 0}, 1};
  w.view().want.view.spin = 30;
  w.view().spin_start = 0;
  // No frames are due, so only the spin can keep the camera active here.
  w.view().frames_left = 0;
  // Sets the clock to an absolute time after startup, not a step, and poses once at that time.
  const auto at = [&](double seconds) {
    w.world.get_resource<ecs::Time>()->update_with_instant(
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds)));
    pose_rigs(w.world);
  };
  // The factor is pi/180. A turn about y has y = sin(half angle) and w = cos(half angle): for 30
  // degrees about 0.259 and 0.966.
  const auto yaw_is = [&](float degrees) {
    const auto q = w.world.get<render3d::Transform>(w.view().holder)->rotation;
    const auto want = render3d::Quat::from_rotation_y(degrees * 0.017453292F);
    return std::abs(q.x - want.x) < 1e-4F && std::abs(q.y - want.y) < 1e-4F &&
           std::abs(q.w - want.w) < 1e-4F;
  };
  at(1.0);
  EXPECT_TRUE(yaw_is(30)) << "30 degrees after one second";
  EXPECT_TRUE(w.world.get<window::Camera>(w.view().camera)->is_active);
  at(1.5);
  EXPECT_TRUE(yaw_is(45));
  EXPECT_EQ(w.view().generation, 1U) << "the frame rendered last time is numbered";
  w.view().active = false;
  at(2.0);
  EXPECT_FALSE(w.world.get<window::Camera>(w.view().camera)->is_active) << "hidden: idle";
  EXPECT_TRUE(yaw_is(45)) << "hidden: not posed";
  w.view().active = true;
  at(3.0);
  EXPECT_TRUE(yaw_is(90)) << "back where continuous turning would be";
}

// Frames are numbered one pose late: a pose counts the frame its predecessor switched on. The
// third frame is therefore counted in the fourth pose, and the extra rounds show that both counts
// then stay at 3. No Time resource exists here, so a view without spin must be posed without a
// clock.
TEST(ModelScenes, AStillViewRendersThreeFramesAfterAChange) {
  SceneWorld w;
  w.view().fit = Fit{{0, 0, 0}, 2};
  int active = 0;
  for (int i = 0; i < 6; ++i) {
    pose_rigs(w.world);
    if (w.world.get<window::Camera>(w.view().camera)->is_active) ++active;
  }
  EXPECT_EQ(active, 3);
  EXPECT_EQ(w.view().generation, 3U);
  EXPECT_TRUE(w.view().captured) << "a read-back was asked for once the frames were drawn";
  EXPECT_FLOAT_EQ(w.world.get<render3d::Transform>(w.view().holder)->scale.x, 0.5F)
      << "zoom / radius";
}

// The layer has to be set on each descendant, not just on the scene's direct children. Here
// `deeper` sits two levels down and neither entity has RenderLayers beforehand, so scene_ready
// must add the component.
TEST(ModelScenes, SceneReadyPutsTheModelOnTheRigsLayer) {
  SceneWorld w;
  w.view().ready = false;
  const ecs::Entity mesh = w.child({}, {});
  const ecs::Entity deeper = w.world.spawn(render3d::Transform{});
  w.world.set_parent(deeper, mesh);
  scene_ready(w.world, *w.view().scene);
  EXPECT_TRUE(w.view().ready);
  for (const ecs::Entity e : {mesh, deeper})
    EXPECT_EQ(w.world.get<render3d::RenderLayers>(e)->mask,
              render3d::RenderLayers::layer(kFirstLayer).mask);
}

}  // namespace

namespace {

// Runs the real chain: read the file, load it, spawn the scene, measure it and start the clip.
// Nothing in the view is set by hand.
TEST(ModelScenes, AFileIsLoadedSpawnedFittedAndItsClipStarted) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("tsr-model-scenes-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const auto bytes = gltf_fixture::glb(gltf_fixture::Options{});
  {
    // The inner block closes the stream, so the whole file is on disk before the app starts to
    // read it.
    std::ofstream out(root / "m.glb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ecs::App app;
  app.add_plugins(render3d::AssetServerPlugin(root));
  app.add_plugins(render3d::Render3dPlugin{});
  app.add_plugins(render3d::GltfPlugin{});
  app.init_resource<SlideFrame>();
  app.add_plugins(ModelViewsPlugin{});
  SourceAssets assets;
  assets.paths[asset(9)] = (root / "m.glb").string();
  app.insert_resource(assets);
  auto list = std::make_shared<std::vector<SharedSlide>>();
  list->push_back(std::make_shared<const Slide>(
      slide(1, {model_layer(2, asset(9), {10, 0, 0, 1, std::string("#1")})})));
  app.world().get_resource<SlideFrame>()->slides = list;
  app.world().get_resource<SlideFrame>()->scales.upsert(SlideId::from_u128(1), 1.0F);
  const ViewKey k{SlideId::from_u128(1), LayerId::from_u128(2)};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto& mv = *app.world().get_resource<ModelViews>();
  // Loading spans several updates, and fit and playing can arrive in either order, so the loop
  // waits for both. After a timeout it just ends, and the checks below show which stage was not
  // reached.
  while (std::chrono::steady_clock::now() < until) {
    app.update();
    if (mv.views.contains(k) && mv.views.at(k).fit && mv.views.at(k).playing) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(mv.views.contains(k));
  const View& v = mv.views.at(k);
  ASSERT_TRUE(mv.files.at(asset(9)).state.loaded())
      << (mv.files.at(asset(9)).state.failed() ? *mv.files.at(asset(9)).state.failed() : "");
  // clip_names takes no world, so the names of a loaded file must be reachable by asset id alone.
  EXPECT_EQ(clip_names(asset(9)), std::optional(std::vector<std::string>{"slide"}));
  ASSERT_TRUE(v.ready);
  ASSERT_TRUE(v.fit);
  // The clip starts while the boxes are not measured yet; its first key
  // puts the triangle at its parent's origin, so it spans (1, 0, 0) to (2, 1, 0).
  EXPECT_NEAR(v.fit->center.x, 1.5F, 1e-4);
  EXPECT_NEAR(v.fit->center.y, 0.5F, 1e-4);
  // The box is 1 by 1 by 0, so half its diagonal is the square root of 0.5, about 0.7071.
  EXPECT_NEAR(v.fit->radius, 0.70710678F, 1e-4);
  EXPECT_EQ(v.playing, std::optional<std::string>("#1"));
  EXPECT_FALSE(v.error) << *v.error;
  ASSERT_TRUE(v.player);
  EXPECT_TRUE(app.world().has<render3d::AnimationGraphHandle>(*v.player));
  EXPECT_EQ(*app.world().parent(*v.scene), v.holder);
  bool meshes_on_layer = false;
  for (auto [e, mesh, layers] :
       app.world().query<ecs::Entity, const render3d::Mesh3d, const render3d::RenderLayers>()) {
    (void)e;
    (void)mesh;
    meshes_on_layer = layers.mask == rig_layers(v.layer).mask;
  }
  EXPECT_TRUE(meshes_on_layer) << "the model's meshes are on the rig's layer";
  fs::remove_all(root);
}

}  // namespace

namespace {

using deck_runtime::live_sources::MediaRequest;

// Takes the location by value, so the coroutine keeps its own copy and does not depend on the
// caller's after it has been started.
ecs::Async<MediaRequest::Located> located(MediaRequest::Located v) { co_return v; }

// With no path for the asset, the resolver's request supplies the location. A located file is then
// read as usual and fails on its 11 bytes; a refusal becomes the failure text itself. The origin
// records the request's revision and no path.
TEST_F(ModelViewsWorld, TheHostsMediaRequestIsReadWhenThereIsNoPath) {
  const auto short_file = temp_file("request.glb", 11, true);
  struct Case {
    const char* name;
    MediaRequest::Located location;
    std::string failure;
  } cases[] = {
      {"located", deck_sources::MediaLocation::plain(short_file.string()),
       "not a binary glTF (.glb) file"},
      {"refused", std::unexpected(deck_sources::SourceError::not_found("gone")), "not found: gone"},
  };
  for (const auto& c : cases) {
    SourceAssets assets;
    const auto location = c.location;
    assets.resolver =
        std::make_shared<const deck_runtime::live_sources::MediaResolver>([location](AssetId) {
          return std::optional(MediaRequest("r1", [location] { return located(location); }));
        });
    app.insert_resource(assets);
    show({slide(1, {model_layer(2, asset(5), {})})});
    settle(asset(5));
    const File& f = views().files.at(asset(5));
    ASSERT_NE(f.state.failed(), nullptr) << c.name;
    EXPECT_EQ(*f.state.failed(), c.failure) << c.name;
    EXPECT_EQ(f.origin.request_revision, std::optional<std::string>("r1")) << c.name;
    EXPECT_FALSE(f.origin.path) << c.name;
    // Both cases use asset 5 and revision "r1", which is the same origin, and a failed file is not
    // read again for that. With no layer asking for it the entry goes, so the next case starts a
    // new read.
    show({});
  }
  std::filesystem::remove(short_file);
}

// A view stays in the map while its slide is in the list; only its active flag follows what is
// shown. Without a presentation a slide counts as shown when it has a scale in the frame.
TEST_F(ModelViewsWorld, OnlyShownSlidesAreActive) {
  // No presentation: the frame's scales decide.
  show({slide(200, {model_layer(2, asset(5), {})}), slide(201, {model_layer(3, asset(5), {})})});
  auto& frame = *app.world().get_resource<SlideFrame>();
  frame.scales.clear();
  frame.scales.upsert(SlideId::from_u128(201), 1.0F);
  app.update();
  EXPECT_FALSE(view(200, 2).active) << "not drawn this frame";
  EXPECT_TRUE(view(201, 3).active);

  // A running presentation shows its current slide only.
  deck_model::Deck deck;
  // The deck's slides have the same ids, 200 and 201, as the ones passed to show, which is how the
  // presentation's current slide finds its view. Starting the player at 0 makes 200 current.
  for (std::uint64_t i = 0; i < 2; ++i) {
    deck_model::CameraSpec camera;
    camera.id = deck_model::CameraId::from_u128(100 + i);
    deck.cameras.push_back(camera);
    deck_model::Slide s;
    s.id = SlideId::from_u128(200 + i);
    deck.slides.push_back(s);
    deck_model::Cue cue;
    cue.id = deck_model::CueId::from_u128(300 + i);
    cue.slide = s.id;
    cue.camera = camera.id;
    deck.cues.push_back(cue);
  }
  auto presentation = deck_runtime::present::Presentation::new_(deck);
  presentation.player = deck_runtime::player::Player::new_(deck, 0);
  app.insert_resource(std::move(presentation));
  // Both slides now have a scale, so the scales alone would make both views active. Only the
  // presentation can tell them apart.
  frame.scales.upsert(SlideId::from_u128(200), 1.0F);
  app.update();
  EXPECT_EQ(presented_slides(app.world()),
            std::optional(std::vector<SlideId>{SlideId::from_u128(200)}));
  EXPECT_TRUE(view(200, 2).active) << "the current slide";
  EXPECT_FALSE(view(201, 3).active) << "drawn but not presented";
}

// Covers the optional parts of a description and their order: size, pose, clip, error, rendering.
// Both sizes are set to 32x32 to leave out the "drawn at" part. Yaw prints as 0.5 but 12 without
// decimals, while zoom has two.
TEST_F(ModelViewsWorld, DescribeNamesClipsErrorsAndRendering) {
  show({slide(1, {model_layer(2, asset(5), {0.5F, 0, 12, 1.25F, std::string("#2")})})});
  View& v = view(1, 2);
  v.want.width = 32;
  v.want.height = 32;
  v.drawn_size = {32, 32};
  v.playing = "#2";
  v.error = "no animation \"#2\"";
  v.frames_left = 1;
  EXPECT_EQ(describe(views())[0],
            "model 1/2 · waiting for its file · 32x32 · yaw 0.5 pitch 0 spin 12 zoom 1.25 · "
            "playing \"#2\" · "
            "no animation \"#2\" · rendering");
}

}  // namespace

namespace {

// A spinning view is drawn at a size near its scale on screen, in steps of the square root of 2:
// level -1 of 600x400 is 424x283 and level -2 is 300x200. Going up takes effect at once, while
// going down by one level is held back, so a scale wavering around a step does not make new
// targets all the time. Infinity stops at level 2, the still's size, and a scale of 0 keeps the
// last level.
TEST_F(ModelViewsWorld, MovingViewsFollowTheScaleWithHysteresis) {
  show({slide(1, {model_layer(2, asset(5), {0, 0, 30, 1, std::nullopt}, 600, 400)})});
  struct Step {
    float scale;
    std::int32_t level;
    std::uint32_t w, h;
  } steps[] = {
      {1.0F, 0, 600, 400},
      {0.5F, -2, 300, 200},
      {0.6F, -1, 424, 283},
      {0.5F, -1, 424, 283},  // one level down is within the hysteresis
      {std::numeric_limits<float>::infinity(), 2, 1200, 800},
      {0.0F, 2, 1200, 800},
  };
  for (const auto& s : steps) {
    auto& frame = *app.world().get_resource<SlideFrame>();
    frame.scales.clear();
    frame.scales.upsert(SlideId::from_u128(1), s.scale);
    // Copied before the update to compare with afterwards. Holding this copy does not keep the old
    // image: on a new size it must be gone from the assets, or each resize would leave a target
    // behind.
    const auto image = view(1, 2).image;
    const auto size = view(1, 2).drawn_size;
    app.update();
    EXPECT_EQ(view(1, 2).level, s.level) << s.scale;
    EXPECT_EQ(view(1, 2).drawn_size[0], s.w) << s.scale;
    EXPECT_EQ(view(1, 2).drawn_size[1], s.h) << s.scale;
    const bool resized = size[0] != s.w || size[1] != s.h;
    EXPECT_EQ(view(1, 2).image != image, resized) << s.scale << ": a new target only on a new size";
    EXPECT_EQ(app.world().get_resource<render3d::Assets<render3d::Image>>()->contains(image),
              !resized)
        << s.scale;
  }
}

}  // namespace
