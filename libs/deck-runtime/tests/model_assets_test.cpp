/*
 * Drives the model asset plugin through whole app frames, using small glTF files written to a
 * temporary folder. A spawned model asset starts out pending with a placeholder cube as its child,
 * then either becomes ready, when a scene root takes the cube's place, or fails and keeps the cube
 * with an error text. The fixture builds the folder and the app, and its settle loop runs frames
 * until the load ends one way or the other. The last test leaves out the asset plugins and expects
 * the model to stay pending.
 */
#include "deck_runtime/model_assets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "deck_runtime/camera_fx.hpp"
#include "gltf_fixture.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/scene.hpp"

namespace {

namespace fs = std::filesystem;
using namespace deck_runtime::model_assets;

// The stream closes when it goes out of scope, so the file is complete on disk by the time a test
// spawns a model that reads it.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class ModelAssets : public ::testing::Test {
 public:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tsr-model-assets-" + std::to_string(::getpid()));
    // The folder name depends only on the process id, so all tests of one run share it and
    // leftovers must go before each test; removing a folder that does not exist is no error.
    fs::remove_all(root);
    fs::create_directories(root / "assets");
    app.add_plugins(render3d::AssetServerPlugin(root / "assets"));
    app.add_plugins(render3d::GltfPlugin{});
    app.add_plugins(ModelAssetPlugin{});
    write(root / "assets" / "m.glb", gltf_fixture::glb(gltf_fixture::Options{}));
  }
  void TearDown() override { fs::remove_all(root); }
  // Dereferences without a check, so the entity must be alive and carry a ModelAsset.
  const ModelAsset& model(ecs::Entity e) { return *app.world().get<ModelAsset>(e); }
  // Frames until the model leaves Pending, with a wall bound.
  void settle(ecs::Entity e) {
    // Running out of time is not reported here: the model is just left Pending, so callers must
    // check the status themselves.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           model(e).status.kind == ModelStatus::Kind::Pending) {
      app.update();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Null when the model has no placeholder, and also when the placeholder entity has no mesh.
  const render3d::Mesh3d* cube_of(ecs::Entity e) {
    const auto& m = model(e);
    return m.placeholder ? app.world().get<render3d::Mesh3d>(*m.placeholder) : nullptr;
  }
  fs::path root;
  ecs::App app;
};

TEST_F(ModelAssets, ALoadedModelReplacesItsSharedPlaceholder) {
  const ecs::Entity a = app.world().spawn(ModelAsset::path("m.glb"));
  const ecs::Entity b = app.world().spawn(ModelAsset::path("m.glb"));
  // A single frame is enough for the placeholders to appear. They are examined before settling,
  // because a ready model no longer has one.
  app.update();
  ASSERT_TRUE(cube_of(a) && cube_of(b));
  EXPECT_EQ(cube_of(a)->mesh, cube_of(b)->mesh) << "one placeholder mesh";
  const auto* ma = app.world().get<render3d::MeshMaterial3d>(*model(a).placeholder);
  const auto* mb = app.world().get<render3d::MeshMaterial3d>(*model(b).placeholder);
  EXPECT_EQ(ma->material, mb->material) << "one placeholder material";
  EXPECT_EQ(app.world().parent(*model(a).placeholder), a);
  EXPECT_TRUE(app.world().has<render3d::Transform>(a)) << "a model asset carries a transform";
  EXPECT_TRUE(app.world().has<render3d::Visibility>(a)) << "and a visibility";
  // The id is copied because the placeholder field is empty once the model is ready, and the test
  // still has to ask whether that entity died.
  const ecs::Entity cube = *model(a).placeholder;

  settle(a);
  ASSERT_EQ(model(a).status.kind, ModelStatus::Kind::Ready) << model(a).status.text;
  EXPECT_FALSE(model(a).placeholder);
  EXPECT_FALSE(app.world().is_alive(cube)) << "the cube goes";
  ASSERT_TRUE(app.world().has<render3d::SceneRoot>(a));
  EXPECT_EQ(app.world().get<render3d::SceneRoot>(a)->scene, 0U);

  // A ready model is not looked at again.
  const auto root_before = app.world().get<render3d::SceneRoot>(a)->gltf;
  // No other.glb exists in the asset folder, so a second look at the source would show up as a
  // changed status or scene handle.
  app.world().get_mut<ModelAsset>(a)->get().source = ModelSource{ModelSource::Path{"other.glb"}};
  app.update();
  app.update();
  EXPECT_EQ(model(a).status.kind, ModelStatus::Kind::Ready);
  EXPECT_EQ(app.world().get<render3d::SceneRoot>(a)->gltf, root_before);
  EXPECT_FALSE(model(a).handle);
}

TEST_F(ModelAssets, FailuresKeepTheCube) {
  gltf_fixture::Options broken;
  // The buffer file is written but the image is not, so the texture is the only part of t.gltf
  // that cannot be found.
  broken.buffer_uri = "t.bin";
  broken.image_uri = "missing.png";
  const auto text = gltf_fixture::text(broken);
  write(root / "assets" / "t.gltf", text);
  write(root / "assets" / "t.bin", gltf_fixture::buffer(broken));
  struct Case {
    const char* name;
    ModelAsset asset;
    std::string starts;
    std::string contains;
  } cases[] = {
      {"creator's error", ModelAsset::error("no such object"), "no such object", ""},
      {"absolute", ModelAsset::path("/etc/m.glb"), "/etc/m.glb: absolute paths are not allowed",
       ""},
      {"leaves the root", ModelAsset::path("../m.glb"), "../m.glb: the path leaves the asset root",
       ""},
      {"missing file", ModelAsset::path("none.glb"), "none.glb: ", ""},
      {"a texture fails", ModelAsset::path("t.gltf"), "t.gltf: ", "missing.png"},
  };
  for (const auto& c : cases) {
    const ecs::Entity e = app.world().spawn(c.asset);
    settle(e);
    const auto& m = model(e);
    ASSERT_EQ(m.status.kind, ModelStatus::Kind::Failed) << c.name;
    // With a start position of 0, rfind can match only at the very beginning, so a result of 0
    // means the text has this prefix.
    EXPECT_EQ(m.status.text.rfind(c.starts, 0), 0U) << c.name << ": " << m.status.text;
    // An empty string is found in any text, so cases that leave this field empty check the prefix
    // alone.
    EXPECT_NE(m.status.text.find(c.contains), std::string::npos) << c.name << ": " << m.status.text;
    EXPECT_TRUE(cube_of(e)) << c.name << ": a broken reference stays visible";
    EXPECT_FALSE(app.world().has<render3d::SceneRoot>(e)) << c.name;
    EXPECT_FALSE(m.handle) << c.name;
  }
}

TEST_F(ModelAssets, ACreatorsErrorFailsAtOnceWithoutLoading) {
  const ecs::Entity e = app.world().spawn(ModelAsset::error("bad reference"));
  app.update();
  EXPECT_EQ(model(e).status, ModelStatus::failed("bad reference"));
  EXPECT_TRUE(cube_of(e));
  EXPECT_EQ(app.world().get_resource<render3d::AssetServer>()->in_flight(), 0U);
}

TEST_F(ModelAssets, ModelsOfTheDecksFolderLoadToo) {
  // d.glb exists only under the deck's own assets folder, not in the server's root, so Ready shows
  // that the deck folder was searched as well.
  const fs::path deck = root / "deck";
  write(deck / "assets" / "d.glb", gltf_fixture::glb(gltf_fixture::Options{}));
  deck_runtime::camera_fx::EnvironmentRoots roots;
  roots.deck_folder = deck;
  app.insert_resource(roots);
  const ecs::Entity e = app.world().spawn(ModelAsset::path("d.glb"));
  settle(e);
  EXPECT_EQ(model(e).status.kind, ModelStatus::Kind::Ready) << model(e).status.text;
}

TEST(ModelAssetsHeadless, WithoutAssetStoresNothingHappens) {
  ecs::App app;
  app.add_plugins(ModelAssetPlugin{});
  const ecs::Entity e = app.world().spawn(ModelAsset::path("m.glb"));
  app.update();
  app.update();
  EXPECT_EQ(app.world().get<ModelAsset>(e)->status.kind, ModelStatus::Kind::Pending);
  EXPECT_FALSE(app.world().get<ModelAsset>(e)->placeholder);
}

}  // namespace
