// A scene with a glTF model drawn headless into an image target: the model
// shows its colour where it projects, its clip moves it over the first
// second, a missing model prints one line while the rest draws, a file's
// camera never joins the scene, and once loaded and still the scene asks
// for no redraws.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "gltf_fixture.hpp"
#include "gpu/readback.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_scene/models.hpp"
#include "tsr_scene/scene.hpp"
#include "scene_gpu_fixture.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

namespace fs = std::filesystem;
namespace ds = tsr_deck::scene;
using namespace tsr_scene;

constexpr std::uint32_t kSize = 256;

class ModelsHeadless : public scene_test::SceneGpu {
 public:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("models_gpu_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    SceneGpu::SetUp();
    app.add_plugins(render3d::AssetServerPlugin(root));
    app.world().init_resource<tsr_design::motion::Motion>();
    app.add_plugins(ScenePlugin{});
    require_device();
  }
  void TearDown() override {
    fs::remove_all(root);
    SceneGpu::TearDown();
  }
  std::optional<std::array<float, 2>> project(render3d::Vec3 p) {
    return render3d::world_to_viewport(*app.world().get<render3d::GlobalTransform>(camera),
                                       *app.world().get<render3d::Projection>(camera), kSize, kSize, p);
  }
  static test_support::RegionStats around(const test_support::Picture& p, std::array<float, 2> at, int r) {
    const int x = static_cast<int>(std::lround(at[0])), y = static_cast<int>(std::lround(at[1]));
    return test_support::region(p, std::max(x - r, 0), std::max(y - r, 0), std::min(x + r + 1, int{kSize}),
                                std::min(y + r + 1, int{kSize}));
  }

  fs::path root;
  ecs::Entity camera = ecs::Entity::null();
};

ds::ObjectLook model_look(std::uint32_t index) {
  ds::ObjectLook l;
  l.shape = ds::ObjectShape{ds::ObjectShape::Model{index}};
  l.material = 0;
  return l;
}

TEST_F(ModelsHeadless, TheModelShowsAndItsClipMovesItAndAMissingOneIsLeftOut) {
  {
    const auto bytes = gltf_fixture::glb(gltf_fixture::Options{});
    std::ofstream out(root / "m.glb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ds::Dressing d;
  // The model's triangle spans (0..1, 0..1) from its node "b", which the
  // clip slides from x 0 to x 1 over one second; "a" adds x 1.
  const deck_model::Vec3 place{-1.5F, -0.5F, 0};
  const deck_model::ObjectKind body{deck_model::ObjectKind::Cube{deck_model::Color::rgba(0.5F, 0.5F, 0.5F, 1)}};
  d.objects.push_back(ds::object("test:model", "ship", body, deck_model::Transform3d::from_translation(place)));
  d.objects.push_back(ds::object("test:gone", "gone", body, deck_model::Transform3d::from_translation({0, 0, 0})));
  d.looks = {model_look(0), model_look(1)};
  ds::material::MaterialSpec unlit;
  unlit.unlit = true;
  d.materials.push_back(unlit);
  d.models.push_back(ds::ModelSpec{"m.glb", ds::ModelAnimation{std::nullopt, 1.0F, false}, 0});
  d.models.push_back(ds::ModelSpec{"gone.glb", std::nullopt, 0});

  const gpu::Texture t = target(kSize, kSize);
  window::Camera c{window::RenderTarget::texture(t)};
  c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  camera = app.world().spawn(c, render3d::Camera3d{}, render3d::Projection{render3d::PerspectiveProjection{}},
                             render3d::Transform::from_xyz(0, 0, 5).looking_at({0, 0, 0}));
  app.world().add_message<ecs::RequestRedraw>();

  ::testing::internal::CaptureStderr();
  spawn(app.world(), d, TextMeshes(d.objects.size()), {SceneOwner::Presentation}, std::nullopt);
  // Frames until the instance is ready (loads take a few milliseconds; the
  // bound only keeps a broken loader from hanging the suite).
  ecs::Entity model = ecs::Entity::null();
  for (auto [e, m] : app.world().query<ecs::Entity, const models::SceneModel>())
    if (m.path == "m.glb") model = e;
  ASSERT_FALSE(model.is_null());
  for (int i = 0; i < 2000; ++i) {
    app.update();
    const auto* state = app.world().get<models::ModelState>(model);
    if (state && state->player) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(app.world().get<models::ModelState>(model)->player) << "the clip started";
  app.update();
  const auto start = read(t, "models_start");
  const render3d::Vec3 centroid{place.x + 1 + 1.0F / 3, place.y + 1.0F / 3, 0};
  const auto at0 = project(centroid);
  ASSERT_TRUE(at0);
  const auto orange = around(start, *at0, 3);
  EXPECT_GT(orange.mean[0], 200) << "the triangle's base colour, unlit: " << orange.describe();
  EXPECT_GT(orange.mean[0], orange.mean[2] + 60) << orange.describe();
  EXPECT_GT(orange.mean[1], orange.mean[2] + 20) << orange.describe();

  // One second of 1/60 s frames: the clip ends with the triangle one unit on.
  for (int i = 0; i < 62; ++i) app.update();
  const auto end = read(t, "models_one_second");
  const auto moved = project({centroid.x + 1, centroid.y, 0});
  ASSERT_TRUE(moved);
  EXPECT_GT(around(end, *moved, 3).mean[0], 200) << "it moved on: " << around(end, *moved, 3).describe();
  EXPECT_LT(around(end, *at0, 3).luminance(), 10) << "and left its first place: " << around(end, *at0, 3).describe();

  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "model gone.glb: No such file or directory\n") << "one line for the missing model only";
  std::size_t cameras = 0;
  for (auto [e, cam] : app.world().query<ecs::Entity, const render3d::Camera3d>()) cameras += (void(cam), 1);
  EXPECT_EQ(cameras, 1U) << "the file's camera never appears";

  // Still and loaded: no frame asks for another.
  for (int i = 0; i < 3; ++i) app.update();
  ASSERT_NE(app.world().messages<ecs::RequestRedraw>(), nullptr);
  app.world().update_messages();
  app.world().update_messages();
  app.update();
  EXPECT_EQ(app.world().messages<ecs::RequestRedraw>()->size(), 0U) << "an idle loaded scene asks no redraw";
}

}  // namespace
