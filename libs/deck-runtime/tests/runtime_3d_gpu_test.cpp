// A slide face in 3D on lavapipe with the validation layer: one layer
// lifted on a depth plane casts its shadow through the face's shadow
// catcher. Read back and checked by region statistics.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "deck_model/coords.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/plane_shadows.hpp"
#include "deck_runtime/slides.hpp"
#include "gpu/readback.hpp"
#include "gpu_app.hpp"
#include "render3d/light.hpp"
#include "render3d/plugin.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime;
using namespace render3d;

// Runs the 3D, slide, depth plane and shadow plugins in a GPU app. A test builds its camera and
// light, calls face for the slide, then render, which pumps the app until the picture can be read
// back.
class Runtime3d : public deck_runtime_test::GpuApp {
 public:
  void SetUp() override {
    start([&](ecs::App& a) {
      a.add_plugins(Render3dPlugin{});
      a.add_plugins(slides::SlidePlugin{});
      a.add_plugins(depth_planes::DepthPlanesPlugin{});
      a.add_plugins(plane_shadows::PlaneShadowsPlugin{});
    });
  }
  // The face of a slide at the origin, showing planes for its lifted layers
  // and a shadow catcher.
  ecs::Entity face(const deck_model::Slide& slide) {
    auto& images = *app.world().get_resource<Assets<Image>>();
    auto& meshes = *app.world().get_resource<Assets<Mesh>>();
    auto& materials = *app.world().get_resource<Assets<StandardMaterial>>();
    // A quarter of the slide's pixels, so 1920 x 1080 becomes 480 x 270. The SlideSurface below
    // has to carry the same 0.25 as the image it draws into.
    const auto image = images.add(slides::slide_image(slide, 0.25F));
    const auto material = materials.add(slides::slide_material(image, slide));
    // Slide pixels become world units at 1000 to one, so a 1080 px high slide makes a plane 1.08
    // units high.
    const deck_model::Vec2 size = deck_model::coords::plane_size(slide.size.x, slide.size.y);
    const ecs::Entity e = app.world().spawn(
        slides::SlideSurface{slide, image, 0.25F}, slides::SlideMaterial{material},
        Mesh3d{meshes.add(Mesh::rectangle(size.x, size.y))}, MeshMaterial3d{material}, Transform{});
    // Can only follow the spawn, since the component names the entity it sits on.
    app.world().insert(e, depth_planes::DepthPlanes::own(e));
    app.world().insert(e, depth_planes::WithoutDepthLayers{});
    // A slide for which strength gives no value gets no catcher.
    if (const auto strength = plane_shadows::strength(slide)) {
      auto made = plane_shadows::catcher(std::nullopt, meshes,
                                         *app.world().get_resource<Assets<CustomMaterial>>(),
                                         slide.size.x, slide.size.y, *strength);
      // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is recorded
      // here and the if below keeps an empty result from being dereferenced.
      EXPECT_TRUE(made);
      if (made) plane_shadows::spawn_catcher(app.world(), e, std::move(*made));
    }
    return e;
  }
  window::Image render(const gpu::Texture& t, const std::string& name) {
    const PipelineCache& cache = *app.world().get_resource<PipelineCache>();
    // Runs at least 20 updates, then goes on while pipelines are still being built, up to 600 in
    // all. The sleep gives the build time to proceed; at 5 ms each it adds about 3 seconds at the
    // most.
    for (int i = 0; i < 20 || (cache.waiting() > 0 && i < 600); ++i) {
      app.update();
      if (cache.waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reports pipelines that are still waiting after the last update, because what they draw could
    // be missing from the picture.
    EXPECT_EQ(cache.waiting(), 0U);
    return read(t, name);
  }
};

// A red square of 400 px whose top left corner is at (560, 240), lifted by depth in slide pixels.
// Its strong red is what sets the layer apart from the grey face.
deck_model::Layer box(float depth) {
  deck_model::Layer l =
      std::move(deck_model::Layer::new_(
                    "badge",
                    deck_model::LayerKind::solid(deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1)),
                    deck_model::Transform2d::rect(560, 240, 400, 400)))
          .with_id(deck_model::LayerId::from_u128(77));
  l.world_depth = depth;
  return l;
}

TEST_F(Runtime3d, ALiftedLayerCastsItsShadowOnTheCatcher) {
  const gpu::Texture t = target(320, 180);
  window::Camera c{window::RenderTarget::texture(t)};
  c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  // The view is 1.08 units high at 16:9, so the slide fills the 320 x 180 target exactly. Being
  // orthographic, it shows the lifted layer at the same place and size as if it lay on the face.
  app.world().spawn(c, Camera3d{},
                    Projection{OrthographicProjection{1.08F, 16.0F / 9.0F, 0.1F, 20}},
                    Transform::from_xyz(0, 0, 5));
  // The light comes from the upper left in front: shadows fall right and down,
  // as far as the layer stands above the face.
  app.world().spawn(DirectionalLight{Color{}, 5000.0F, true},
                    Transform::from_xyz(-1, 1, 1).looking_at({0, 0, 0}),
                    CascadeShadowConfig::build(1, 0.1F, 20.0F));

  deck_model::Slide slide = deck_model::Slide::new_("lifted");
  slide.background = deck_model::Color::rgba(0.8F, 0.8F, 0.8F, 1);
  slide.shadows = 0.6F;
  slide.layers.push_back(box(120));
  const ecs::Entity e = face(slide);

  const auto shot = pic(render(t, "runtime3d_plane_shadow"));
  // Checks the split of the slide first and the spawned plane entities after it, so a failure
  // tells which of the two went wrong.
  ASSERT_EQ(depth_planes::split(slide)->lifted.size(), 1U);
  std::size_t planes = 0;
  for (const ecs::Entity child : app.world().children(e))
    planes += app.world().has<depth_planes::DepthPlane>(child);
  EXPECT_EQ(planes, 1U);
  // Slide pixels / 6 are target pixels. The layer covers x 560..960, y
  // 240..640 (93..160, 40..107) and stands 120 px above the face: its
  // shadow reaches 120 px right and down of it.
  const auto layer = test_support::region(shot, 110, 60, 150, 95);
  // The light travels along (1, -1, -1), so 120 px of height move the shadow 120 px right and
  // down. The layer ends at x 160 and its shadow at 1080 / 6 = 180, with rows from 60 to about
  // 126; this region lies inside that strip with a margin.
  const auto shadow = test_support::region(shot, 163, 65, 175, 100);
  // Starts at x 200, clear of the shadow's edge at 180.
  const auto beside = test_support::region(shot, 200, 65, 240, 100);
  EXPECT_GT(layer.mean[0], layer.mean[1] + 80) << "the lifted layer shows: " << layer.describe();
  EXPECT_LT(shadow.luminance() + 40, beside.luminance())
      << "shadow " << shadow.describe() << " beside " << beside.describe();
  EXPECT_GT(beside.luminance(), 180) << "the face stays at its own colour: " << beside.describe();
  // Fully shadowed, the catcher darkens by the strength: 0.8 grey (linear
  // 0.604) times 1 - 0.6 is linear 0.242, 136 in sRGB.
  EXPECT_TRUE(shadow.all_near({136, 136, 136, 255}, 6)) << shadow.describe();
  EXPECT_TRUE(beside.all_near({204, 204, 204, 255}, 3)) << beside.describe();
}

// Repeats the scene with the same lifted layer and light but leaves slide.shadows unset, then
// compares the same two regions. They may differ by 3 at most, where the shadow test expects a gap
// of more than 40.
TEST_F(Runtime3d, WithoutShadowsTheFaceStaysEven) {
  const gpu::Texture t = target(320, 180);
  window::Camera c{window::RenderTarget::texture(t)};
  c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  app.world().spawn(c, Camera3d{},
                    Projection{OrthographicProjection{1.08F, 16.0F / 9.0F, 0.1F, 20}},
                    Transform::from_xyz(0, 0, 5));
  app.world().spawn(DirectionalLight{Color{}, 5000.0F, true},
                    Transform::from_xyz(-1, 1, 1).looking_at({0, 0, 0}),
                    CascadeShadowConfig::build(1, 0.1F, 20.0F));
  deck_model::Slide slide = deck_model::Slide::new_("flat");
  slide.background = deck_model::Color::rgba(0.8F, 0.8F, 0.8F, 1);
  slide.layers.push_back(box(120));
  face(slide);
  const auto shot = pic(render(t, "runtime3d_no_plane_shadow"));
  const auto shadow = test_support::region(shot, 163, 65, 175, 100);
  const auto beside = test_support::region(shot, 200, 65, 240, 100);
  EXPECT_NEAR(shadow.luminance(), beside.luminance(), 3)
      << "shadow " << shadow.describe() << " beside " << beside.describe();
}

}  // namespace
