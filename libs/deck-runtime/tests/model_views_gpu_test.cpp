// A slide with a model layer on lavapipe with the validation layer: a red
// cube written as a binary glTF file is rendered by its rig, bound as the
// layer's source frame and composited into the slide, whose picture is red
// at the layer's centre. Read back and checked by region statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "deck_runtime/model_views.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/render.hpp"
#include "gltf_fixture.hpp"
#include "gpu/readback.hpp"
#include "gpu_app.hpp"
#include "render3d/asset_server.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace deck_runtime;
using namespace render3d;

// A cube of edge 2 at the origin with an unlit red material.
std::vector<std::uint8_t> red_cube() {
  // The buffer holds 8 positions (8 * 3 * 4 = 96 bytes), 8 normals (96 bytes) and 36 indices (36 *
  // 2 = 72 bytes), 264 in all. The offsets 0, 96 and 192 and the lengths in the JSON below repeat
  // this layout, so a change to an array must be made there too.
  std::vector<std::uint8_t> bin;
  const float p[] = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                     -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
  float n[24];
  // A corner such as (1, 1, 1) has length sqrt(3), so scaling by 1/sqrt(3) gives a unit normal
  // pointing out along the diagonal.
  for (int i = 0; i < 24; ++i) n[i] = p[i] * 0.57735027F;
  // Each face is two triangles wound counter-clockwise seen from outside, which glTF treats as the
  // front. For 0, 2, 1 the edges (2, 2, 0) and (2, 0, 0) have the cross product (0, 0, -4),
  // pointing out of the z = -1 face.
  const std::uint16_t idx[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                               3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
  gltf_fixture::put(bin, p, sizeof p);
  gltf_fixture::put(bin, n, sizeof n);
  gltf_fixture::put(bin, idx, sizeof idx);
  // The unlit extension keeps the base colour free of lighting, so the pixel checks can expect
  // plain red without any light in the scene.
  const std::string json =
      R"({"asset":{"version":"2.0"},"extensionsUsed":["KHR_materials_unlit"],"scene":0,"scenes":[{"nodes":[0]}],)"
      R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"indices":2,"material":0}]}],)"
      R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0,0,1]},"extensions":{"KHR_materials_unlit":{}}}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},)"
      R"({"bufferView":1,"componentType":5126,"count":8,"type":"VEC3"},)"
      R"({"bufferView":2,"componentType":5123,"count":36,"type":"SCALAR"}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":96},)"
      R"({"buffer":0,"byteOffset":192,"byteLength":72}],"buffers":[{"byteLength":264}]})";
  return gltf_fixture::glb(json, bin);
}

class ModelViewsGpu : public deck_runtime_test::GpuApp {
 public:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("model_views_gpu_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    start([&](ecs::App& a) {
      a.add_plugins(AssetServerPlugin(root));
      a.add_plugins(Render3dPlugin{});
      a.add_plugins(slides::SlidePlugin{});
      a.add_plugins(model_views::ModelViewsPlugin{});
    });
  }
  // This override replaces the base class's TearDown, so it has to call it explicitly.
  void TearDown() override {
    fs::remove_all(root);
    GpuApp::TearDown();
  }

  fs::path root;
};

TEST_F(ModelViewsGpu, ARedCubeLayerIsCompositedRed) {
  {
    // The enclosing block closes the stream, so the whole file is on disk before the first frame
    // can load it.
    const auto bytes = red_cube();
    std::ofstream out(root / "cube.glb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The layer refers to the model by this id alone; the SourceAssets map ties the id to the file
  // path and is in place before any frame runs.
  const deck_model::AssetId cube = deck_model::AssetId::from_u128(0xC0BE);
  slides::SourceAssets assets;
  assets.paths[cube] = (root / "cube.glb").string();
  app.insert_resource(assets);

  deck_model::Slide slide = deck_model::Slide::new_("model");
  slide.background = deck_model::Color::rgba(0, 0, 0, 1);
  const float cx = slide.size.x / 2, cy = slide.size.y / 2;
  // The 600 by 500 rectangle is placed around the slide's centre, so the middle of the slide is
  // also the middle of the layer. The fixed layer id lets the compositor be asked for this layer
  // further down.
  slide.layers.push_back(
      std::move(
          deck_model::Layer::new_("cube",
                                  deck_model::LayerKind::source({deck_model::SourceRef::Model{
                                      cube, deck_model::ModelView{30, -10, 0, 1, std::nullopt}}}),
                                  deck_model::Transform2d::rect(cx - 300, cy - 250, 600, 500)))
          .with_id(deck_model::LayerId::from_u128(7)));

  const gpu::Texture t = target(320, 180);
  window::Camera c{window::RenderTarget::texture(t)};
  // Blue clearing cannot be mistaken for a result: if the slide were not drawn, the centre would
  // fail both the red and the blue limit.
  c.clear_color = window::ClearColorConfig::custom({0, 0, 1, 1});
  // One world unit stands for 1000 slide units, here and in the rectangle mesh below, so the
  // orthographic view is exactly as high as the slide.
  const float h = slide.size.y / 1000.0F;
  app.world().spawn(c, Camera3d{},
                    Projection{OrthographicProjection{h, slide.size.x / slide.size.y, 0, 100}},
                    Transform::from_xyz(0, 0, 10));
  auto& images = *app.world().get_resource<Assets<Image>>();
  auto& meshes = *app.world().get_resource<Assets<Mesh>>();
  auto& materials = *app.world().get_resource<Assets<StandardMaterial>>();
  const auto image = images.add(slides::slide_image(slide, 0.25F));
  const auto material = materials.add(slides::slide_material(image, slide));
  app.world().spawn(slides::SlideSurface{slide, image, 0.25F}, slides::SlideMaterial{material},
                    Mesh3d{meshes.add(Mesh::rectangle(slide.size.x / 1000, slide.size.y / 1000))},
                    MeshMaterial3d{material}, Transform{});

  // The reference is taken once and read again after every update, so it relies on the resource
  // staying in place while the app runs.
  const auto& views = *app.world().get_resource<model_views::ModelViews>();
  const auto red_at_centre = [&](const window::Image& shot) {
    // The box covers 20 by 20 pixels around (160, 90), the centre of the 320 by 180 target. A mean
    // of (250, 3, 3) passes, while (240, 3, 3) is 15 off in red and fails.
    const auto s = test_support::region(pic(shot), 150, 80, 170, 100);
    return std::abs(s.mean[0] - 255) <= 8 && s.mean[1] <= 8 && s.mean[2] <= 8;
  };
  window::Image shot;
  bool red = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    app.update();
    const bool drawn = !views.views.empty() && views.views.begin()->second.generation > 0;
    // Reading back waits until the view has a generation, and then happens only on every fifth
    // frame. The last picture read stays in shot, so a failure can describe it.
    if (drawn && i % 5 == 0) {
      shot = read(t, "model_views_red_cube");
      if (red_at_centre(shot)) {
        red = true;
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Must hold before begin() is dereferenced below.
  ASSERT_EQ(views.views.size(), 1U);
  const auto& v = views.views.begin()->second;
  const auto file = views.files.find(cube);
  ASSERT_NE(file, views.files.end());
  EXPECT_TRUE(file->second.state.loaded())
      << (file->second.state.failed() ? *file->second.state.failed() : "");
  EXPECT_TRUE(v.fit) << "fitted";
  EXPECT_GT(v.generation, 0U) << "rendered";
  const auto centre = test_support::region(pic(shot), 150, 80, 170, 100);
  EXPECT_TRUE(red) << "red at the layer's centre: " << centre.describe();
  const auto corner = test_support::region(pic(shot), 4, 4, 20, 20);
  EXPECT_LT(corner.mean[0], 30) << "the slide's black around the layer: " << corner.describe();

  // The compositor holds the frame under a generation tagged as a model's.
  const auto* state = ecs::render_app(app)->world().get_resource<slides::CompositorState>();
  ASSERT_TRUE(state && state->compositor);
  const auto bound =
      state->compositor->source_frame_generation(slide.id, deck_model::LayerId::from_u128(7));
  ASSERT_TRUE(bound);
  // The bound value is the tag combined with a view generation, so masking out the tag leaves the
  // plain number. It may lag behind the view: with 3 bound and the view at 5, the checks pass, but
  // 0 or 6 would fail.
  EXPECT_EQ(*bound & model_views::kGenerationTag, model_views::kGenerationTag);
  EXPECT_GE(*bound & ~model_views::kGenerationTag, 1U);
  EXPECT_LE(*bound & ~model_views::kGenerationTag, v.generation);

  // Once its frames are drawn the view is read back as the layer's still.
  const std::uint64_t key = model_views::still_key(cube, v.want.view, 600, 500);
  std::optional<model_views::Still> still;
  // The still may turn up some frames later, so up to 200 more updates are run. It is copied out
  // because the map fetched in each round ends with that round.
  for (int i = 0; i < 200 && !still; ++i) {
    app.update();
    const auto all = model_views::stills();
    if (const auto it = all.find(key); it != all.end()) still = it->second;
  }
  ASSERT_TRUE(still) << "a still under the layer's key";
  EXPECT_EQ(still->width, v.drawn_size[0]);
  EXPECT_EQ(still->height, v.drawn_size[1]);
  // Four bytes per pixel; checked first because the regions below index into these pixels.
  ASSERT_EQ(still->pixels->size(), std::size_t{4} * still->width * still->height);
  const window::Image picture{still->width, still->height, *still->pixels};
  const auto middle = test_support::region(
      pic(picture), static_cast<int>(still->width / 2) - 4, static_cast<int>(still->height / 2) - 4,
      static_cast<int>(still->width / 2) + 4, static_cast<int>(still->height / 2) + 4);
  EXPECT_NEAR(middle.mean[0], 255, 8) << middle.describe();
  EXPECT_LE(middle.mean[1], 8) << middle.describe();
  // The fourth channel is alpha, and it must be exactly 0 in the corner, which the model does not
  // reach. The slide's black background therefore does not belong to the still.
  const auto edge = test_support::region(pic(picture), 0, 0, 4, 4);
  EXPECT_EQ(edge.mean[3], 0) << "transparent around the model: " << edge.describe();
}

}  // namespace
