// Camera effects and prepass outputs on lavapipe: bloom, depth of field
// (gaussian and bokeh) and the depth and normal textures.
#include <gtest/gtest.h>

#include <cstring>

#include "draw_fixture.hpp"

namespace {

using namespace render3d_test;

// Adds nothing to DrawFixture and only gives these tests their suite name. Googletest builds a new
// fixture object for each test, but the cases looped over inside one test share the same app, so
// what a case spawns has to be despawned before the next one draws.
class DrawEffects : public DrawFixture {};

// Decodes an IEEE half float, so the normal texture can be compared as ordinary floats. Exponent 0
// covers zero and subnormals, which have no implicit leading bit; exponent 31 is infinity or NaN.
// Otherwise the leading bit is put back as 1024 and scaled by 2^(exponent - 25): 0x3800 has
// exponent 14 and mantissa 0, giving 1024 * 2^-11 = 0.5.
float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float v = 0;
  if (exponent == 0)
    v = std::ldexp(static_cast<float>(mantissa), -24);
  else if (exponent == 31)
    v = mantissa ? std::nanf("") : std::numeric_limits<float>::infinity();
  else
    v = std::ldexp(static_cast<float>(mantissa | 1024), static_cast<int>(exponent) - 25);
  return sign ? -v : v;
}

TEST_F(DrawEffects, BloomSpreadsBrightLightAroundItAndFollowsItsSettings) {
  struct Case {
    const char* name;
    std::optional<Bloom> bloom;
  };
  Bloom thresholded;
  thresholded.threshold = 10;  // above the quad's brightness of 6
  Bloom additive;
  additive.composite_mode = BloomCompositeMode::Additive;
  // Filled in case order and read by index after the loop: 0 none, 1 default, 2 thresholded, 3
  // additive. Reordering the cases means changing the expectations below.
  std::vector<double> near_glow;
  for (const Case& c : {Case{"none", std::nullopt}, Case{"default", Bloom{}},
                        Case{"thresholded", thresholded}, Case{"additive", additive}}) {
    const gpu::Texture t = target(100, 100);
    const Entity cam = ortho_camera(t, 4);  // 25 px a unit
    if (c.bloom) app.world().insert(cam, *c.bloom);
    const Entity quad =
        object(mesh(Mesh::rectangle(0.4f, 0.4f)), material(unlit(Color{6, 6, 6, 1})), Transform{});
    app.update();
    const auto p = pic(read(t, std::string("render3d_bloom_") + c.name));
    // The quad is 0.4 * 25 = 10 px wide and spans 45 to 55, so this region stays 2 px inside its
    // edges.
    EXPECT_TRUE(region(p, 47, 47, 53, 53).all_near({255, 255, 255, 255}, 2))
        << c.name << ": the quad itself";
    // The near region starts 7 px right of the quad's edge, so light found there has spread from
    // the quad. The far one is the image corner.
    const auto near = region(p, 62, 48, 66, 52), far = region(p, 0, 0, 6, 6);
    near_glow.push_back(near.luminance());
    // Equality is allowed because without bloom both regions can be equally black.
    EXPECT_LE(far.luminance(), near.luminance()) << c.name << ": " << far.describe();
    // Both entities go, or the next case would draw with this camera and a second quad still in
    // the world.
    app.world().despawn(cam);
    app.world().despawn(quad);
  }
  EXPECT_LT(near_glow[0], 1.0) << "no bloom, no glow";
  EXPECT_GT(near_glow[1], 8.0) << "bloom glows beside the quad";
  EXPECT_LT(near_glow[2], 2.0) << "nothing passes a threshold above the light";
  EXPECT_GT(near_glow[3], near_glow[1] + 3) << "adding glows more than mixing";
}

TEST_F(DrawEffects, DepthOfFieldBlursWhatIsOutOfFocusAndKeepsTheFocusSharp) {
  // Two checkered quads, one 5 and one 20 in front of the camera, each about
  // 47 px wide with 6 px checks.
  std::vector<std::uint8_t> checks;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      checks.insert(checks.end(), {v, v, v, 255});
    }
  Image img = Image::from_rgba8(8, 8, checks);
  // Nearest filtering keeps the magnified check edges hard, so lost contrast comes from the effect
  // and not from texture sampling.
  img.sampler.mag_filter = gpu::FilterMode::Nearest;
  img.sampler.min_filter = gpu::FilterMode::Nearest;
  StandardMaterial checker = unlit(Color{});
  checker.base_color_texture = image(std::move(img));
  const auto mat = material(checker);
  // At distance 5 the view is 2 * 5 * tan(0.4) = 4.23 units high, about 47 px a unit, so this quad
  // is centred near x = 100 - 47 = 53. The other, at distance 20, has about 11.8 px a unit and is
  // centred near 147.
  object(mesh(Mesh::rectangle(1, 1)), mat, Transform::from_xyz(-1, 0, 0));
  object(mesh(Mesh::rectangle(4, 4)), mat, Transform::from_xyz(4, 0, -15));
  struct Case {
    const char* name;
    std::optional<DepthOfFieldMode> mode;
  };
  std::vector<std::pair<double, double>> contrast;  // near, far
  for (const Case& c : {Case{"sharp", std::nullopt}, Case{"gaussian", DepthOfFieldMode::Gaussian},
                        Case{"bokeh", DepthOfFieldMode::Bokeh}}) {
    const gpu::Texture t = target(200, 200);
    const Entity cam = camera(t, Projection{PerspectiveProjection{0.8f, 1, 0.1f, 100}},
                              Transform::from_xyz(0, 0, 5));
    if (c.mode) {
      DepthOfField dof;
      dof.mode = *c.mode;
      // Equals the camera's distance to the near quad, which puts that quad in focus and leaves
      // the one at 20 well behind it.
      dof.focal_distance = 5;
      // A very small f-number means a very wide aperture, which makes the far blur strong enough
      // to measure.
      dof.aperture_f_stops = 0.05f;
      app.world().insert(cam, dof);
    }
    app.update();
    const auto p = pic(read(t, std::string("render3d_dof_") + c.name));
    // Each region is 20 px wide inside its quad and so spans several 6 px checks. A sharp picture
    // therefore holds both black and white, and max minus min is close to 255; blur pulls the two
    // together.
    const auto near = region(p, 43, 90, 63, 110), far = region(p, 137, 90, 157, 110);
    contrast.emplace_back(near.max[0] - near.min[0], far.max[0] - far.min[0]);
    app.world().despawn(cam);
  }
  EXPECT_GT(contrast[0].first, 240);
  EXPECT_GT(contrast[0].second, 240);
  for (std::size_t i = 1; i < contrast.size(); ++i) {
    EXPECT_GT(contrast[i].first, 240) << "case " << i << ": the focus stays sharp";
    // Measured against the sharp case: a far contrast of 255 there sets the limit at 102 here.
    EXPECT_LT(contrast[i].second, 0.4 * contrast[0].second)
        << "case " << i << ": the far quad blurs";
  }
}

TEST_F(DrawEffects, PrepassWritesDepthAndWorldNormalsOfWhatWritesDepth) {
  const gpu::Texture t = target(120, 40);
  Camera3d settings;
  settings.post_processing = true;
  const Entity cam = camera(t, Projection{OrthographicProjection{2, 3, 0, 100}},
                            Transform::from_xyz(0, 0, 10), {0, 0, 0, 1}, settings);
  app.world().insert(cam, DepthPrepass{});
  app.world().insert(cam, NormalPrepass{});
  const auto quad = mesh(Mesh::rectangle(1.6f, 1.6f));
  // Left: facing the camera, 10 away. Middle: turned 45 degrees about y, 10
  // away. Right: facing the camera 30 away, behind a transparent quad.
  object(quad, material(unlit(Color{})), Transform::from_xyz(-2, 0, 0));
  Transform turned = Transform::from_xyz(0, 0, 0);
  turned.rotation = Quat::from_rotation_y(3.14159265f / 4);
  object(quad, material(unlit(Color{})), turned);
  object(quad, material(unlit(Color{})), Transform::from_xyz(2, 0, -20));
  // This quad is 5 from the camera. Had it written depth, the texel at x = 100 would read 0.05 and
  // not the 0.3 of the opaque quad behind it.
  object(quad, material(unlit(Color{1, 0, 0, 0.5f}, {AlphaModeKind::Blend})),
         Transform::from_xyz(2, 0, 5));
  app.update();
  const auto* views = ecs::render_app(app)->world().get_resource<PrepassViews>();
  ASSERT_NE(views, nullptr);
  const PrepassViews::View* v = views->find(cam);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->depth.impl && v->normal.impl);
  // The post-processing slot hands the same textures to effects.
  const auto* post = ecs::render_app(app)->world().get_resource<PostProcessViews>();
  // The size check also guards the views[0] accesses that follow.
  ASSERT_TRUE(post && post->views.size() == 1);
  EXPECT_EQ(post->views[0].depth.impl, v->depth.impl);
  EXPECT_EQ(post->views[0].normal.impl, v->normal.impl);

  auto normals = gpu::read_texture(device->device, device->queue, v->normal);
  ASSERT_TRUE(normals) << normals.error().message;
  auto depths = gpu::read_texture(device->device, device->queue, v->depth);
  ASSERT_TRUE(depths) << depths.error().message;
  // Texels are four half floats, 8 bytes, in rows packed without padding. The 120 must match the
  // target's width: (20, 20) starts at byte (20 * 120 + 20) * 8 = 19360.
  auto normal_at = [&](int x, int y) {
    std::array<float, 4> n{};
    for (int c = 0; c < 4; ++c) {
      std::uint16_t h = 0;
      std::memcpy(&h,
                  normals->data() +
                      (static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)) * 8 + c * 2,
                  2);
      n[static_cast<std::size_t>(c)] = half_to_float(h);
    }
    return n;
  };
  // Same row layout, with one 4-byte float a texel.
  auto depth_at = [&](int x, int y) {
    float d = 0;
    std::memcpy(
        &d, depths->data() + (static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)) * 4,
        4);
    return d;
  };
  struct Case {
    const char* name;
    int x;
    std::array<float, 4> normal;  // encoded n * 0.5 + 0.5, alpha 1
    float depth;                  // (distance - near) / (far - near)
  };
  // Turning +z by 45 degrees about y gives (0.707, 0, 0.707), and 0.707 * 0.5 + 0.5 = 0.854 for
  // both x and z.
  const float s = 0.5f + 0.5f * std::sqrt(0.5f);
  // The view is 20 px a unit, so the quads at x = -2, 0 and 2 are centred on columns 20, 60 and
  // 100. The right one ends at 116, which leaves 118 on the cleared background: normal all zero,
  // depth 1.
  for (const Case c :
       {Case{"facing", 20, {0.5f, 0.5f, 1, 1}, 0.1f}, Case{"turned", 60, {s, 0.5f, s, 1}, 0.1f},
        Case{"behind a transparent quad", 100, {0.5f, 0.5f, 1, 1}, 0.3f},
        Case{"empty", 118, {0, 0, 0, 0}, 1.0f}}) {
    const auto n = normal_at(c.x, 20);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(n[k], c.normal[k], 0.01f) << c.name << " normal component " << k;
    EXPECT_NEAR(depth_at(c.x, 20), c.depth, 0.002f) << c.name << " depth";
  }
}

TEST_F(DrawEffects, EffectsCombineWithMultisamplingAndThePostProcessingSlot) {
  const gpu::Texture t = target(96, 64);
  Camera3d settings;
  settings.msaa_samples = 4;
  settings.tonemapping = Tonemapping::Reinhard;
  const Entity cam = camera(t, Projection{PerspectiveProjection{0.8f, 1.5f, 0.1f, 100}},
                            Transform::from_xyz(0, 0, 5), {0, 0, 0, 1}, settings);
  DepthOfField dof;
  dof.focal_distance = 5;
  app.world().insert(cam, dof);
  app.world().insert(cam, Bloom{});
  app.world().insert(cam, Fxaa{});
  // Only the normal prepass is asked for, so the depth texture checked at the end has to come from
  // depth of field.
  app.world().insert(cam, NormalPrepass{});
  object(mesh(Mesh::rectangle(1, 1)), material(unlit(Color{1, 1, 1, 1})), Transform{});
  app.update();
  app.update();
  const auto p = pic(read(t, "render3d_effects_combined"));
  // Reinhard of 1 is 0.5, plus a little bloom; black stays near black far away.
  const auto centre = region(p, 44, 28, 52, 36);
  EXPECT_NEAR(centre.mean[0], encode(0.5), 12) << centre.describe();
  EXPECT_LT(region(p, 0, 0, 6, 6).luminance(), 20) << region(p, 0, 0, 6, 6).describe();
  const auto* views = ecs::render_app(app)->world().get_resource<PrepassViews>();
  ASSERT_TRUE(views && views->find(cam));
  EXPECT_TRUE(views->find(cam)->depth.impl) << "depth of field brings the depth prepass";
  EXPECT_TRUE(views->find(cam)->normal.impl);
}

}  // namespace
