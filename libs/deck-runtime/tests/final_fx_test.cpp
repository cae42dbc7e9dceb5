// Whole-frame final effects: the component's sharing rules, the frame
// density, and the effects over a camera's picture on lavapipe (region
// statistics of the read-back target).
#include <gtest/gtest.h>

#include <cmath>

#include "deck_runtime/final_fx.hpp"
#include "deck_runtime/slides.hpp"
#include "render3d/plugin.hpp"
#include "srgb_fixture.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using deck_model::EffectInstance;
using deck_model::ParamValue;
using deck_runtime::final_fx::FinalEffects;

EffectInstance disabled(std::string_view name) {
  EffectInstance e(name);
  e.enabled = false;
  return e;
}

TEST(FinalEffects, EmptyOnlyWithoutAnEnabledEffect) {
  EXPECT_TRUE(FinalEffects{}.is_empty());
  EXPECT_TRUE(
      FinalEffects::new_({disabled("invert"), disabled("vignette")}, 1920, 1080).is_empty());
  EXPECT_FALSE(
      FinalEffects::new_({disabled("invert"), EffectInstance("vignette")}, 1920, 1080).is_empty());
}

TEST(FinalEffects, FrameDensityAgainstTheReferenceSize) {
  const struct {
    const char* name;
    std::uint32_t w, h;
    float ref_w, ref_h, density;
  } cases[] = {
      {"3840 x 2160 at the default size", 3840, 2160, 1920, 1080, 2.0F},
      {"the smaller ratio wins", 3840, 1080, 1920, 1080, 1.0F},
      {"width 0 uses 1920 x 1080", 960, 540, 0, 1080, 0.5F},
      {"a negative height too", 1920, 1080, 1000, -5, 1.0F},
      {"NaN too", 1920, 1080, std::nanf(""), 500, 1.0F},
      {"own reference size", 1000, 1000, 500, 250, 2.0F},
      {"never below 0.001", 1, 1, 1920, 1080, 0.001F},
  };
  for (const auto& c : cases) {
    FinalEffects fx;
    fx.width = c.ref_w;
    fx.height = c.ref_h;
    EXPECT_FLOAT_EQ(deck_runtime::final_fx::frame_density(c.w, c.h, fx), c.density) << c.name;
  }
}

TEST(FinalEffects, SetTimelineCopiesOnlyAStackWithTimelineEffects) {
  // No time-driven effect: nothing changes and the array stays shared.
  FinalEffects still =
      FinalEffects::new_({EffectInstance("invert"), EffectInstance("vignette")}, 1920, 1080);
  const FinalEffects still_copy = still;
  still.set_timeline(2.5F);
  EXPECT_EQ(still.effects, still_copy.effects) << "the same shared array";
  EXPECT_FALSE(still.effects->at(0).params.contains("effectTime"));

  // "ntsc" without a frame number runs on the timeline.
  FinalEffects moving =
      FinalEffects::new_({EffectInstance("invert"), EffectInstance("ntsc")}, 1920, 1080);
  const FinalEffects earlier = moving;
  moving.set_timeline(1.0F);
  EXPECT_NE(moving.effects, earlier.effects) << "copied before the change";
  EXPECT_FALSE(earlier.effects->at(1).params.contains("effectTime"))
      << "the earlier clone keeps its time";
  ASSERT_TRUE(moving.effects->at(1).f("effectTime"));
  EXPECT_FLOAT_EQ(*moving.effects->at(1).f("effectTime"), 1.0F);
  EXPECT_FALSE(moving.effects->at(0).params.contains("effectTime"))
      << "invert does not run on the timeline";
  EXPECT_NE(moving, earlier);
}

TEST(FinalEffects, EqualByEffectsAndSize) {
  const EffectInstance invert("invert");
  const FinalEffects a = FinalEffects::new_({invert}, 1920, 1080);
  EXPECT_EQ(a, FinalEffects::new_({invert}, 1920, 1080)) << "separate arrays, equal effects";
  EXPECT_NE(a, FinalEffects::new_({invert}, 1280, 1080));
  EXPECT_NE(a, FinalEffects::new_({EffectInstance("invert")}, 1920, 1080)) << "another effect id";
  // A NaN parameter makes effects unequal, but an array still equals itself.
  const FinalEffects nan = FinalEffects::new_(
      {EffectInstance("invert", {{"amount", ParamValue::number(std::nanf(""))}})}, 1920, 1080);
  const FinalEffects nan_copy = nan;
  EXPECT_EQ(nan, nan_copy);
}

using deck_runtime_test::encode;

// A camera drawing a red square on the left of black into a texture; the
// final effects run over its picture.
class FinalEffectsView : public test_support::RenderAppTest {
 public:
  void SetUp() override {
    add_headless_gpu();
    app.add_plugins(ecs::FrameCountPlugin{});
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    if (!require_device()) return;
    gpu::TextureDescriptor d;
    d.label = "final effects test target";
    d.size = {128, 64, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopySrc |
              gpu::TextureUsage::TextureBinding;
    auto t = device->device.create_texture(d);
    ASSERT_TRUE(t) << t.error().message;
    texture = *t;
    window::Camera c{window::RenderTarget::texture(texture)};
    c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
    // 4 x 2 world units over 128 x 64 pixels.
    camera = app.world().spawn(c, render3d::Camera3d{},
                               render3d::Projection{render3d::OrthographicProjection{2, 1, 0, 100}},
                               render3d::Transform::from_xyz(0, 0, 10));
    render3d::StandardMaterial red;
    red.base_color = render3d::Color::linear(1, 0, 0, 1);
    red.unlit = true;
    app.world().spawn(
        render3d::Mesh3d{app.world().get_resource<render3d::Assets<render3d::Mesh>>()->add(
            render3d::Mesh::rectangle(2, 2))},
        render3d::MeshMaterial3d{
            app.world().get_resource<render3d::Assets<render3d::StandardMaterial>>()->add(red)},
        render3d::Transform::from_xyz(-1, 0, 0));
  }
  test_support::Picture shot(const std::string& name) { return pic(read(texture, name)); }
  bool mirrored() {
    ecs::World& render = ecs::render_app(app)->world();
    const auto* mirrors = render.get_resource<ecs::RenderEntities>();
    if (!mirrors) return false;
    const auto mirror = mirrors->find(camera);
    return mirror && render.get<FinalEffects>(*mirror) != nullptr;
  }
  std::size_t post_views() {
    const auto* views = ecs::render_app(app)->world().get_resource<render3d::PostProcessViews>();
    return views ? views->views.size() : 0;
  }

  gpu::Texture texture{};
  ecs::Entity camera{};
};

TEST_F(FinalEffectsView, AnInvertRunsOverTheCamerasPictureAndLeavesWithItsStack) {
  app.update();
  auto plain = shot("final_fx_plain");
  EXPECT_TRUE(test_support::region(plain, 8, 8, 56, 56).all_near({255, 0, 0, 255}, 2))
      << test_support::region(plain, 8, 8, 56, 56).describe();
  EXPECT_EQ(post_views(), 0U) << "no slot without final effects";

  // Only disabled effects: nothing reaches the render world and no slot is used.
  app.world().insert(camera, FinalEffects::new_({disabled("invert")}, 1920, 1080));
  app.update();
  EXPECT_FALSE(mirrored());
  EXPECT_EQ(post_views(), 0U);
  EXPECT_TRUE(
      test_support::region(shot("final_fx_disabled"), 8, 8, 56, 56).all_near({255, 0, 0, 255}, 2));

  app.world().insert(
      camera, FinalEffects::new_({disabled("vignette"), EffectInstance("invert")}, 1920, 1080));
  app.update();
  EXPECT_TRUE(mirrored());
  EXPECT_EQ(post_views(), 1U);
  const auto inverted = shot("final_fx_inverted");
  const auto left = test_support::region(inverted, 8, 8, 56, 56);
  const auto right = test_support::region(inverted, 72, 8, 120, 56);
  EXPECT_TRUE(left.all_near({0, 255, 255, 255}, 2)) << "red inverted: " << left.describe();
  EXPECT_TRUE(right.all_near({255, 255, 255, 255}, 2)) << "black inverted: " << right.describe();

  // Every effect disabled again: the mirror loses its copy, the picture is plain.
  app.world().insert(camera, FinalEffects::new_({disabled("invert")}, 1920, 1080));
  app.update();
  EXPECT_FALSE(mirrored());
  EXPECT_TRUE(
      test_support::region(shot("final_fx_again"), 72, 8, 120, 56).all_near({0, 0, 0, 255}, 2));
}

TEST_F(FinalEffectsView, ABlurSizedInSlidePixelsFollowsTheFrameDensity) {
  // A 128-pixel-wide view against a 1920-wide reference runs at density
  // 1/15, so a sigma of 30 slide pixels is 2 pixels here: a narrow ramp
  // around the square's edge at x = 64, and the frame's border pulls in no
  // black.
  app.world().insert(
      camera,
      FinalEffects::new_({EffectInstance("gaussian_blur", {{"sigma", ParamValue::number(30)}})},
                         1920, 1080));
  app.update();
  const auto blurred = shot("final_fx_blurred");
  const int red_full = 255;
  EXPECT_TRUE(test_support::region(blurred, 0, 0, 56, 64).all_near({red_full, 0, 0, 255}, 3))
      << "inside, up to the frame's border: "
      << test_support::region(blurred, 0, 0, 56, 64).describe();
  EXPECT_TRUE(test_support::region(blurred, 72, 0, 128, 64).all_near({0, 0, 0, 255}, 3))
      << test_support::region(blurred, 72, 0, 128, 64).describe();
  // At the edge itself half of the red in linear light.
  const auto edge = test_support::region(blurred, 63, 20, 65, 44);
  EXPECT_NEAR(edge.mean[0], encode(0.5F), 12) << edge.describe();
}

TEST_F(FinalEffectsView, AReadBackEffectSeesTheWholePictureDrawnSoFar) {
  // Transparent beside the square, so the square has an edge to stroke. A
  // dashed stroke is drawn on the CPU: the frame is read back, stroked and
  // uploaded again (the GPU's stroke has no dashes).
  app.world().get_mut<window::Camera>(camera).value()->clear_color =
      window::ClearColorConfig::custom({0, 0, 0, 0});
  app.world().insert(
      camera,
      FinalEffects::new_({EffectInstance("stroke", {{"dashEnabled", ParamValue::boolean(true)},
                                                    {"dashLength", ParamValue::number(8)},
                                                    {"dashGap", ParamValue::number(8)}})},
                         128, 64));
  app.update();
  const auto stroked = shot("final_fx_dashed");
  const auto square = test_support::region(stroked, 8, 8, 56, 56);
  const auto line = test_support::region(stroked, 65, 8, 67, 56);
  const auto beyond = test_support::region(stroked, 80, 0, 128, 64);
  EXPECT_TRUE(square.all_near({255, 0, 0, 255}, 2)) << square.describe();
  EXPECT_EQ(line.max[1], 255) << "white dashes beside the square: " << line.describe();
  EXPECT_EQ(line.min[1], 0) << "with gaps between them: " << line.describe();
  EXPECT_GT(line.mean[1], 60) << line.describe();
  EXPECT_LT(line.mean[1], 200) << line.describe();
  EXPECT_TRUE(beyond.all_near({0, 0, 0, 255}, 2)) << "over opaque black: " << beyond.describe();
}

}  // namespace
