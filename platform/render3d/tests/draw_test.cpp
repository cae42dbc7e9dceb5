// Drawing on lavapipe with the validation layer: cameras render into
// texture targets that are read back and checked by region statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "gpu/activity.hpp"
#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "render3d/tonemapping.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "draw_fixture.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace render3d_test;

class Draw : public DrawFixture {};

TEST_F(Draw, UnlitTexturedQuadFillsItsProjectedRectangle) {
  const gpu::Texture t = target(200, 100);
  ortho_camera(t, 4);  // 8 x 4 world units over 200 x 100 pixels: 25 px a unit
  // Quadrants red, green / blue, grey (sRGB 128), sampled nearest.
  Image img = Image::from_rgba8(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 255});
  img.sampler.mag_filter = gpu::FilterMode::Nearest;
  StandardMaterial m = unlit(Color{});
  m.base_color_texture = image(std::move(img));
  object(mesh(Mesh::rectangle(4, 2)), material(m), Transform{});
  app.update();
  const auto shot = read(t, "render3d_quad");
  const auto p = pic(shot);
  // The quad spans x 50..150, y 25..75.
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    std::array<int, 4> rgba;
  };
  for (const Case& c : {Case{"top left", 50, 25, 100, 50, {255, 0, 0, 255}}, Case{"top right", 100, 25, 150, 50, {0, 255, 0, 255}},
                        Case{"bottom left", 50, 50, 100, 75, {0, 0, 255, 255}}, Case{"bottom right", 100, 50, 150, 75, {128, 128, 128, 255}},
                        Case{"above", 0, 0, 200, 25, {0, 0, 0, 255}}, Case{"below", 0, 75, 200, 100, {0, 0, 0, 255}},
                        Case{"left", 0, 25, 50, 75, {0, 0, 0, 255}}, Case{"right", 150, 25, 200, 75, {0, 0, 0, 255}}}) {
    const auto r = region(p, c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(r.all_near(c.rgba, 2)) << c.name << ": " << r.describe();
  }
}

TEST_F(Draw, LitSphereIsBrighterOnItsLitHalf) {
  const gpu::Texture t = target(200, 200);
  camera(t, Projection{}, Transform::from_xyz(0, 0, 5));
  StandardMaterial m;
  m.base_color = Color::srgb(0.8f, 0.8f, 0.8f);
  object(mesh(Mesh::uv_sphere(1.0f)), material(m), Transform{});
  // Light travelling towards -x: the sphere's +x half faces it.
  app.world().spawn(DirectionalLight{Color{}, 5000.0f, false}, Transform::from_xyz(1, 0, 0).looking_at({0, 0, 0}));
  app.update();
  const auto p = pic(read(t, "render3d_lit_sphere"));
  const auto lit = region(p, 110, 85, 135, 115), dark = region(p, 65, 85, 90, 115);
  EXPECT_GT(lit.luminance(), 2 * dark.luminance()) << "lit " << lit.describe() << " dark " << dark.describe();
  EXPECT_GT(dark.luminance(), 5) << "ambient light reaches the dark half: " << dark.describe();
}

TEST_F(Draw, CameraOnLayerSevenDrawsOnlyLayerSeven) {
  const gpu::Texture t = target(200, 100);
  const Entity cam = ortho_camera(t, 4);
  app.world().insert(cam, RenderLayers::layer(7));
  const auto quad = mesh(Mesh::rectangle(2, 2));
  const Entity seventh = object(quad, material(unlit(Color{1, 0, 0, 1})), Transform::from_xyz(-2, 0, 0));
  app.world().insert(seventh, RenderLayers::layer(7));
  object(quad, material(unlit(Color{0, 1, 0, 1})), Transform::from_xyz(2, 0, 0));
  app.update();
  const auto p = pic(read(t, "render3d_layers"));
  EXPECT_TRUE(region(p, 30, 30, 70, 70).all_near({255, 0, 0, 255}, 2)) << region(p, 30, 30, 70, 70).describe();
  EXPECT_TRUE(region(p, 130, 30, 170, 70).all_near({0, 0, 0, 255}, 2)) << region(p, 130, 30, 170, 70).describe();
}

TEST_F(Draw, OutOfFrustumDrawsNothingUnlessMarkedAndHiddenParentsHideChildren) {
  const gpu::Texture t = target(64, 64);
  ortho_camera(t, 4);
  const auto quad = mesh(Mesh::rectangle(1, 1));
  const auto red = material(unlit(Color{1, 0, 0, 1}));
  const Entity away = object(quad, red, Transform::from_xyz(40, 0, 0));
  app.update();
  EXPECT_EQ(draws(), 0u);
  app.world().insert(away, NoFrustumCulling{});
  app.update();
  EXPECT_EQ(draws(), 1u);
  // A child follows its parent into view; hiding the parent hides it.
  const Entity parent = app.world().spawn(Transform::from_xyz(40, 0, 0));
  const Entity child = object(quad, red, Transform::from_xyz(-40, 0, 0));
  app.world().set_parent(child, parent);
  app.update();
  EXPECT_EQ(draws(), 2u);
  EXPECT_TRUE(region(pic(read(t, "render3d_child")), 28, 28, 36, 36).all_near({255, 0, 0, 255}, 2));
  app.world().insert(parent, Visibility::Hidden);
  app.update();
  EXPECT_EQ(draws(), 1u);
  EXPECT_TRUE(region(pic(read(t, "render3d_hidden")), 28, 28, 36, 36).all_near({0, 0, 0, 255}, 2));
}

TEST_F(Draw, LinearFogHalfWayIsHalfTheFogColour) {
  const gpu::Texture t = target(64, 64);
  const Entity cam = camera(t, Projection{}, Transform::from_xyz(0, 0, 10));
  const Color fog{0.8f, 0.4f, 0.2f, 1};
  app.world().insert(cam, DistanceFog{fog, 5, 15});
  object(mesh(Mesh::rectangle(20, 20)), material(unlit(Color{0, 0, 0, 1})), Transform{});
  app.update();
  const auto centre = region(pic(read(t, "render3d_fog")), 31, 31, 33, 33);
  const std::array<int, 4> want{static_cast<int>(std::lround(encode(0.4))), static_cast<int>(std::lround(encode(0.2))),
                                static_cast<int>(std::lround(encode(0.1))), 255};
  EXPECT_TRUE(centre.all_near(want, 2)) << centre.describe() << " want " << want[0] << " " << want[1] << " " << want[2];
}

TEST_F(Draw, AlphaModesOverABackdropMatchTheirFormulas) {
  const gpu::Texture t = target(280, 40);
  ortho_camera(t, 2);  // 14 x 2 world units: 20 px a unit
  const Color back{0.2f, 0.5f, 0.8f, 1};
  object(mesh(Mesh::rectangle(14, 2)), material(unlit(back)), Transform::from_xyz(0, 0, -1));
  const Color c{0.9f, 0.3f, 0.1f, 1};
  const float a = 0.6f;
  struct Case {
    const char* name;
    AlphaMode mode;
    float alpha;
    std::array<double, 3> want;  // linear
  };
  auto each = [&](auto f) { return std::array<double, 3>{f(c.r, back.r), f(c.g, back.g), f(c.b, back.b)}; };
  const Case cases[] = {
      {"opaque", {AlphaModeKind::Opaque}, a, each([](double s, double) { return s; })},
      {"mask above cutoff", AlphaMode::mask(0.5f), a, each([](double s, double) { return s; })},
      {"mask below cutoff", AlphaMode::mask(0.5f), 0.4f, each([](double, double d) { return d; })},
      {"blend", {AlphaModeKind::Blend}, a, each([&](double s, double d) { return s * a + d * (1 - a); })},
      {"premultiplied", {AlphaModeKind::Premultiplied}, a, each([&](double s, double d) { return s + d * (1 - a); })},
      {"add", {AlphaModeKind::Add}, a, each([&](double s, double d) { return d + s * a; })},
      {"multiply", {AlphaModeKind::Multiply}, a, each([&](double s, double d) { return d * (1 - a + s * a); })},
  };
  const auto quad = mesh(Mesh::rectangle(1.6f, 1.6f));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Color col = c;
    col.a = cases[i].alpha;
    object(quad, material(unlit(col, cases[i].mode)), Transform::from_xyz(-6 + 2.0f * static_cast<float>(i), 0, 0));
  }
  app.update();
  const auto p = pic(read(t, "render3d_alpha_modes"));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const int cx = 20 + 40 * static_cast<int>(i);
    const auto r = region(p, cx - 8, 12, cx + 8, 28);
    const std::array<int, 4> want{static_cast<int>(std::lround(encode(cases[i].want[0]))),
                                  static_cast<int>(std::lround(encode(cases[i].want[1]))),
                                  static_cast<int>(std::lround(encode(cases[i].want[2]))), 255};
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(r.mean[ch], want[ch], 2.0) << cases[i].name << " channel " << ch << ": " << r.describe();
    EXPECT_LE(r.max[0] - r.min[0], 1.0) << cases[i].name << " is uniform: " << r.describe();
  }
}

TEST_F(Draw, TransparentDrawsSortBackToFrontAndDepthBiasReorders) {
  const gpu::Texture t = target(64, 64);
  camera(t, Projection{}, Transform::from_xyz(0, 0, 10));
  const auto quad = mesh(Mesh::rectangle(4, 4));
  // Spawned nearest first, so drawing in spawn order would put the far one on top.
  const Entity near_quad = object(quad, material(unlit(Color{1, 0, 0, 0.5f}, {AlphaModeKind::Blend})), Transform::from_xyz(0, 0, 1));
  const Entity far_quad = object(quad, material(unlit(Color{0, 0, 1, 0.5f}, {AlphaModeKind::Blend})), Transform{});
  app.update();
  auto centre = region(pic(read(t, "render3d_sorted")), 30, 30, 34, 34);
  EXPECT_GT(centre.mean[0], centre.mean[2] + 30) << "near red on top: " << centre.describe();
  // A bias larger than the gap sorts the far quad as the nearer one.
  StandardMaterial biased = unlit(Color{0, 0, 1, 0.5f}, {AlphaModeKind::Blend});
  biased.depth_bias = 2.0f;
  app.world().insert(far_quad, MeshMaterial3d{material(biased)});
  app.update();
  centre = region(pic(read(t, "render3d_biased")), 30, 30, 34, 34);
  EXPECT_GT(centre.mean[2], centre.mean[0] + 30) << "biased blue on top: " << centre.describe();
  (void)near_quad;
}

TEST_F(Draw, MsaaFourShowsIntermediateCoverageOnEdges) {
  auto intermediate = [&](std::uint32_t samples, const char* name) {
    ecs::App& a = app;
    const gpu::Texture t = target(64, 64);
    Camera3d settings;
    settings.msaa_samples = samples;
    const Entity cam = ortho_camera(t, 4, {0, 0, 0, 1}, settings);
    Transform tilt;
    tilt.rotation = Quat::from_rotation_z(0.5f);
    const Entity quad = object(mesh(Mesh::rectangle(2, 2)), material(unlit(Color{1, 1, 1, 1})), tilt);
    a.update();
    const auto shot = read(t, name);
    int partial = 0;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4)
      if (shot.rgba[i] > 20 && shot.rgba[i] < 235) ++partial;
    a.world().despawn(cam);
    a.world().despawn(quad);
    return partial;
  };
  EXPECT_EQ(intermediate(1, "render3d_msaa1"), 0);
  EXPECT_GT(intermediate(4, "render3d_msaa4"), 20);
}

TEST_F(Draw, ImageWrittenByAnotherProducerIsSampledInTheSameFrame) {
  auto made = Image::render_target(device->device, 4, 4);
  ASSERT_TRUE(made) << made.error().message;
  const gpu::Texture surface = made->texture;
  const Handle<Image> h = image(std::move(*made));
  // The render target hands its texture over by asset id.
  auto handed = render_target_texture(*app.world().get_resource<Assets<Image>>(), h);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->impl, surface.impl);
  // Another producer clears the surface to this frame's colour before the scene draws.
  auto colour = std::make_shared<gpu::Color>(gpu::Color{1, 0, 0, 1});
  ecs::render_app(app)->add_systems(ecs::Render, ecs::system("test::producer", [surface, colour](ecs::World& w) {
                                                   const auto* rd = w.get_resource<window::RenderDevice>();
                                                   auto enc = rd->device.create_command_encoder({"producer"});
                                                   auto view = surface.create_view();
                                                   enc.begin_render_pass({"producer", {{*view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, *colour}}, {}}).end();
                                                   rd->queue.submit({*enc.finish()});
                                                 }).in_set(ecs::RenderSet::prepare()));
  const gpu::Texture t = target(64, 64);
  ortho_camera(t, 4);
  StandardMaterial m = unlit(Color{});
  m.base_color_texture = h;
  object(mesh(Mesh::rectangle(2, 2)), material(m), Transform{});
  app.update();
  EXPECT_TRUE(region(pic(read(t, "render3d_producer_red")), 24, 24, 40, 40).all_near({255, 0, 0, 255}, 2));
  *colour = {0, 1, 0, 1};
  app.update();
  EXPECT_TRUE(region(pic(read(t, "render3d_producer_green")), 24, 24, 40, 40).all_near({0, 255, 0, 255}, 2));
}

TEST_F(Draw, UnchangedFrameKeepsItsPicturesAndAnyChangeDrawsAgain) {
  auto made = Image::render_target(device->device, 4, 4);
  ASSERT_TRUE(made) << made.error().message;
  const gpu::Texture surface = made->texture;
  const Handle<Image> h = image(std::move(*made));
  const gpu::Texture elsewhere = target(4, 4);
  // Another producer clears textures to colours, in the frames asked to.
  using Clears = std::vector<std::pair<gpu::Texture, gpu::Color>>;
  auto clears = std::make_shared<Clears>();
  ecs::render_app(app)->add_systems(ecs::Render, ecs::system("test::producer", [clears](ecs::World& w) {
                                                   if (clears->empty()) return;
                                                   const auto* rd = w.get_resource<window::RenderDevice>();
                                                   auto enc = rd->device.create_command_encoder({"producer"});
                                                   for (const auto& [texture, colour] : *clears) {
                                                     auto view = texture.create_view();
                                                     enc.begin_render_pass({"producer", {{*view, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, colour}}, {}}).end();
                                                   }
                                                   rd->queue.submit({*enc.finish()});
                                                   clears->clear();
                                                 }).in_set(ecs::RenderSet::prepare()));
  for (const std::uint32_t samples : {1u, 4u}) {
    *clears = {{surface, {1, 0, 0, 1}}};
    const gpu::Texture t = target(64, 64);
    Camera3d settings;
    settings.msaa_samples = samples;
    const Entity cam = ortho_camera(t, 4, {0, 0, 0, 1}, settings);  // 16 px a unit
    StandardMaterial m = unlit(Color{});
    m.base_color_texture = h;
    const auto mat = material(m);
    const Entity quad = object(mesh(Mesh::rectangle(2, 2)), mat, Transform{});
    const auto unseen = mesh(Mesh::rectangle(1, 1));
    const Entity away = object(unseen, mat, Transform::from_xyz(40, 0, 0));
    app.update();
    struct Case {
      const char* name;
      std::function<void()> change;
      bool kept;
      std::array<int, 4> x0_y0_x1_y1;
      std::array<int, 4> rgba;
      std::uint64_t meshes_gone = 0;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true, {26, 26, 38, 38}, {255, 0, 0, 255}},
        {"the sampled surface written", [&] { *clears = {{surface, {0, 1, 0, 1}}}; }, false, {26, 26, 38, 38}, {0, 255, 0, 255}},
        {"nothing changed again", [] {}, true, {26, 26, 38, 38}, {0, 255, 0, 255}},
        {"a texture the frame does not use written", [&] { *clears = {{elsewhere, {1, 1, 1, 1}}}; }, true, {26, 26, 38, 38}, {0, 255, 0, 255}},
        {"the target written over", [&] { *clears = {{t, {1, 1, 1, 1}}}; }, false, {26, 26, 38, 38}, {0, 255, 0, 255}},
        {"a mesh out of view removed", [&] { app.world().get_resource<Assets<Mesh>>()->remove(unseen); }, true,
         {26, 26, 38, 38}, {0, 255, 0, 255}, 1},
        {"the quad moved", [&] { app.world().get_mut<Transform>(quad)->get() = Transform::from_xyz(-2, 0, 0); }, false,
         {26, 26, 38, 38}, {0, 0, 0, 255}},
        {"the material's texture", [&] { app.world().get_resource<Assets<StandardMaterial>>()->get_mut(mat)->base_color_texture = {}; },
         false, {2, 26, 14, 38}, {255, 255, 255, 255}},
        {"the clear colour", [&] { app.world().get_mut<window::Camera>(cam)->get().clear_color = window::ClearColorConfig::custom({0, 0, 1, 1}); },
         false, {40, 0, 64, 64}, {0, 0, 255, 255}},
        {"the camera moved", [&] { app.world().get_mut<Transform>(cam)->get() = Transform::from_xyz(-2, 0, 10); }, false,
         {26, 26, 38, 38}, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
      const std::string name = std::to_string(samples) + " samples, " + c.name;
      const std::uint64_t kept = stats().frames_kept;
      const std::uint64_t meshes = stats().gpu_meshes;
      const auto writes = gpu::texture_writes(device->queue, t);
      c.change();
      app.update();
      EXPECT_EQ(stats().frames_kept - kept, c.kept ? 1u : 0u) << name;
      EXPECT_EQ(meshes - stats().gpu_meshes, c.meshes_gone) << name << ": GPU copies of meshes";
      if (c.kept) {
        EXPECT_EQ(gpu::texture_writes(device->queue, t), writes) << name << ": a kept frame does not draw";
      }
      const auto [x0, y0, x1, y1] = c.x0_y0_x1_y1;
      const auto r = region(pic(read(t, "render3d_kept")), x0, y0, x1, y1);
      EXPECT_TRUE(r.all_near(c.rgba, 2)) << name << ": " << r.describe();
    }
    app.world().despawn(cam);
    app.world().despawn(quad);
    app.world().despawn(away);
  }
}

}  // namespace

namespace {

using namespace render3d;

// Each exact tone mapper, drawn through the shader, matches its formula.
TEST_F(Draw, ExactToneMappersMatchTheirFormulas) {
  const Vec3 inputs[] = {{0, 0, 0}, {0.05f, 0.1f, 0.2f}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, {2.0f, 0.5f, 0.1f}, {0.25f, 4.0f, 1.0f}, {10, 10, 10}};
  const std::size_t n = std::size(inputs);
  struct Case {
    const char* name;
    Tonemapping mapper;
  };
  for (const Case c : {Case{"none", Tonemapping::None}, Case{"reinhard", Tonemapping::Reinhard},
                       Case{"reinhard luminance", Tonemapping::ReinhardLuminance},
                       Case{"aces fitted", Tonemapping::AcesFitted}, Case{"agx", Tonemapping::AgX}}) {
    const gpu::Texture t = target(static_cast<std::uint32_t>(20 * n), 20);
    Camera3d settings;
    settings.tonemapping = c.mapper;
    const Entity cam = camera(t, Projection{OrthographicProjection{1, 1, 0, 100}}, Transform::from_xyz(0, 0, 10),
                              {0, 0, 0, 1}, settings);
    std::vector<Entity> quads;
    const auto quad = mesh(Mesh::rectangle(1, 1));
    for (std::size_t i = 0; i < n; ++i)
      quads.push_back(object(quad, material(unlit(Color{inputs[i].x, inputs[i].y, inputs[i].z, 1})),
                             Transform::from_xyz(-static_cast<float>(n) / 2 + 0.5f + static_cast<float>(i), 0, 0)));
    app.update();
    const auto p = pic(read(t, std::string("render3d_tonemap_") + std::to_string(static_cast<int>(c.mapper))));
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 want = tonemap(c.mapper, inputs[i]);
      const auto r = region(p, static_cast<int>(20 * i) + 6, 6, static_cast<int>(20 * i) + 14, 14);
      const double w[3] = {encode(want.x), encode(want.y), encode(want.z)};
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(r.mean[ch], w[ch], 1.0) << c.name << " input " << i << " channel " << ch << ": " << r.describe();
    }
    app.world().despawn(cam);
    for (Entity q : quads) app.world().despawn(q);
  }
}

TEST(ToneMapping, KnownValuesAndApproximationsStayInRange) {
  // Reinhard of 1 is a half; on luminance a grey maps the same way.
  EXPECT_NEAR(tonemap(Tonemapping::Reinhard, {1, 3, 0}).x, 0.5f, 1e-6);
  EXPECT_NEAR(tonemap(Tonemapping::Reinhard, {1, 3, 0}).y, 0.75f, 1e-6);
  EXPECT_NEAR(tonemap(Tonemapping::ReinhardLuminance, {1, 1, 1}).y, 0.5f, 1e-5);
  // ACES fitted maps 0.18 grey to fit(0.18) = 0.036734 / 0.347885 (its matrices keep greys) and saturates towards 1.
  EXPECT_NEAR(tonemap(Tonemapping::AcesFitted, Vec3::splat(0.18f)).y, 0.10559f, 1e-3);
  EXPECT_GT(tonemap(Tonemapping::AcesFitted, Vec3::splat(100)).y, 0.99f);
  for (Tonemapping m : {Tonemapping::AgX, Tonemapping::TonyMcMapface, Tonemapping::BlenderFilmic,
                        Tonemapping::SomewhatBoringDisplayTransform}) {
    float last = -1;
    for (float x : {0.0f, 0.01f, 0.1f, 0.5f, 1.0f, 4.0f, 16.0f, 100.0f}) {
      const Vec3 v = tonemap(m, Vec3::splat(x));
      EXPECT_GE(v.y, last - 1e-6f) << static_cast<int>(m) << " is monotonic at " << x;
      EXPECT_LE(v.y, 1.0f) << static_cast<int>(m);
      EXPECT_GE(v.y, 0.0f) << static_cast<int>(m);
      last = v.y;
    }
  }
}

}  // namespace

namespace {

using namespace render3d;

constexpr const char* kUniformColour = R"(struct Colour {
  value: vec4<f32>,
}
@group(2) @binding(0) var<uniform> material: Colour;

@fragment
fn fs(@location(0) world_position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> @location(0) vec4<f32> {
  return material.value;
}
)";

TEST_F(Draw, CustomMaterialDrawsItsUniformColourOnceItsPipelineIsReady) {
  const gpu::Texture t = target(64, 64);
  ortho_camera(t, 4);
  CustomMaterial m;
  m.shader_path = "shaders/uniform_colour.wgsl";
  m.source = kUniformColour;
  const float colour[4] = {0.2f, 0.6f, 0.9f, 1.0f};
  m.uniform.resize(sizeof colour);
  std::memcpy(m.uniform.data(), colour, sizeof colour);
  const auto h = app.world().get_resource<Assets<CustomMaterial>>()->add(m);
  app.world().spawn(Mesh3d{mesh(Mesh::rectangle(2, 2))}, CustomMaterial3d{h}, Transform{});
  const PipelineCache& cache = *app.world().get_resource<PipelineCache>();
  EXPECT_EQ(cache.waiting(), 0u);
  app.update();
  EXPECT_EQ(cache.waiting(), 1u) << "the pipeline compiles in the background";
  for (int i = 0; i < 400 && cache.waiting() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.update();
  }
  ASSERT_EQ(cache.waiting(), 0u);
  app.update();
  const auto r = region(pic(read(t, "render3d_custom")), 20, 20, 44, 44);
  const std::array<int, 4> want{static_cast<int>(std::lround(encode(0.2))), static_cast<int>(std::lround(encode(0.6))),
                                static_cast<int>(std::lround(encode(0.9))), 255};
  EXPECT_TRUE(r.all_near(want, 2)) << r.describe();
  EXPECT_EQ(draws(), 1u);
}

TEST_F(Draw, CustomMaterialCompileErrorNamesPathAndLineAndDrawsNothing) {
  std::vector<std::string> errors;
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
  });
  const gpu::Texture t = target(64, 64);
  ortho_camera(t, 4);
  CustomMaterial m;
  m.shader_path = "shaders/broken.wgsl";
  m.source = "@fragment\nfn fs() -> @location(0) vec4<f32> {\n  return vec4<f32>(1.0, 0.0, 0.0, 1.0)\n}\n";
  const auto h = app.world().get_resource<Assets<CustomMaterial>>()->add(m);
  app.world().spawn(Mesh3d{mesh(Mesh::rectangle(2, 2))}, CustomMaterial3d{h}, Transform{});
  app.update();
  app.update();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("shaders/broken.wgsl:"), std::string::npos) << errors[0];
  const bool line_three_or_four = errors[0].find("wgsl:3:") != std::string::npos || errors[0].find("wgsl:4:") != std::string::npos;
  EXPECT_TRUE(line_three_or_four) << errors[0];
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(app.world().get_resource<PipelineCache>()->waiting(), 0u);
  EXPECT_TRUE(region(pic(read(t, "render3d_custom_broken")), 0, 0, 64, 64).all_near({0, 0, 0, 255}, 2));
}

// A module of the app's own whose colour a define picks.
constexpr const char* kColours = R"(#define_import_path app::colours
fn pick() -> vec4<f32> {
#ifdef RED
  return vec4<f32>(1.0, 0.0, 0.0, 1.0);
#else
  return vec4<f32>(0.0, 1.0, 0.0, 1.0);
#endif
}
)";

constexpr const char* kPicking = R"(#import app::colours
#import render3d::mesh
@fragment
fn fs(@location(0) world_position: vec3<f32>) -> @location(0) vec4<f32> {
  return pick() * vec4<f32>(1.0, 1.0, 1.0, object.base_color.a + 1.0);
}
)";

TEST_F(Draw, CustomMaterialsImportModulesAndTakeDefines) {
  const gpu::Texture t = target(80, 40);
  ortho_camera(t, 2);  // 4 x 2 world units: 20 px a unit
  app.world().get_resource<ShaderLibrary>()->add("app::colours", kColours);
  CustomMaterial red;
  red.shader_path = "shaders/picking.wgsl";
  red.source = kPicking;
  red.uniform.resize(16);
  red.defines = {{"RED", ""}};
  CustomMaterial green = red;
  green.defines.clear();
  auto& customs = *app.world().get_resource<Assets<CustomMaterial>>();
  const auto quad = mesh(Mesh::rectangle(1.6f, 1.6f));
  app.world().spawn(Mesh3d{quad}, CustomMaterial3d{customs.add(red)}, Transform::from_xyz(-1, 0, 0));
  app.world().spawn(Mesh3d{quad}, CustomMaterial3d{customs.add(green)}, Transform::from_xyz(1, 0, 0));
  const PipelineCache& cache = *app.world().get_resource<PipelineCache>();
  app.update();
  for (int i = 0; i < 400 && cache.waiting() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.update();
  }
  app.update();
  const auto p = pic(read(t, "render3d_custom_defines"));
  EXPECT_TRUE(region(p, 10, 10, 30, 30).all_near({255, 0, 0, 255}, 2)) << region(p, 10, 10, 30, 30).describe();
  EXPECT_TRUE(region(p, 50, 10, 70, 30).all_near({0, 255, 0, 255}, 2)) << region(p, 50, 10, 70, 30).describe();
}

TEST_F(Draw, CustomMaterialImportErrorsNameTheirPlace) {
  std::vector<std::string> errors;
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Error) errors.emplace_back(r.message);
  });
  const gpu::Texture t = target(32, 32);
  ortho_camera(t, 4);
  app.world().get_resource<ShaderLibrary>()->add("app::broken", "fn broken() -> f32 {\n  return 1.0\n}\n");
  struct Case {
    const char* name;
    std::string source;
    std::string want;
  };
  const std::vector<Case> cases{
      {"own line after an import", "#import render3d::view\n@fragment\nfn fs() -> @location(0) vec4<f32> {\n  return vec4<f32>(1.0)\n}\n",
       "shaders/case.wgsl:"},
      {"unknown module", "#import app::missing\n@fragment\nfn fs() -> @location(0) vec4<f32> { return vec4<f32>(1.0); }\n",
       "unknown module 'app::missing'"},
      {"inside a module", "#import app::broken\n@fragment\nfn fs() -> @location(0) vec4<f32> { return vec4<f32>(broken()); }\n",
       "in module 'app::broken'"}};
  auto& customs = *app.world().get_resource<Assets<CustomMaterial>>();
  for (const Case& c : cases) {
    errors.clear();
    CustomMaterial m;
    m.shader_path = "shaders/case.wgsl";
    m.source = c.source;
    m.uniform.resize(16);
    const Entity e = app.world().spawn(Mesh3d{mesh(Mesh::rectangle(2, 2))}, CustomMaterial3d{customs.add(m)}, Transform{});
    app.update();
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].find(c.want), std::string::npos) << c.name << ": " << errors[0];
    if (std::string(c.name) == "own line after an import") {
      const bool own_line = errors[0].find("wgsl:4:") != std::string::npos || errors[0].find("wgsl:5:") != std::string::npos;
      EXPECT_TRUE(own_line) << "the material's own line numbers: " << errors[0];
    }
    EXPECT_EQ(draws(), 0u) << c.name;
    app.world().despawn(e);
  }
}

}  // namespace

namespace {

using namespace render3d;

TEST_F(Draw, CubeCastsAShadowOnAPlaneBelowHalfTheLitFloor) {
  const gpu::Texture t = target(160, 160);
  // Straight down on the floor, 20 px a unit, +x to the right and -z up the picture.
  camera(t, Projection{OrthographicProjection{8, 1, 0.1f, 100}},
         Transform::from_xyz(0, 10, 0).looking_at({0, 0, 0}, {0, 0, -1}));
  StandardMaterial grey;
  grey.base_color = Color{0.8f, 0.8f, 0.8f, 1};
  Transform flat;
  flat.rotation = Quat::from_rotation_x(-3.14159265f / 2);
  const Entity floor = object(mesh(Mesh::rectangle(8, 8)), material(grey), flat);
  object(mesh(Mesh::cuboid(1, 1, 1)), material(grey), Transform::from_xyz(0, 0.5f, 0));
  // Light travelling down and towards -x: the cube's shadow falls over x -2.5 .. -0.5.
  app.world().spawn(DirectionalLight{Color{}, 5000.0f, true}, Transform::from_xyz(2, 1, 0).looking_at({0, 0, 0}));
  app.update();
  auto p = pic(read(t, "render3d_shadow"));
  const auto shadowed = region(p, 36, 76, 64, 84), lit = region(p, 100, 76, 140, 84);
  EXPECT_LT(shadowed.luminance(), 0.5 * lit.luminance()) << "shadow " << shadowed.describe() << " lit " << lit.describe();
  EXPECT_GT(lit.luminance(), 100) << lit.describe();
  // A floor that receives no shadows is lit all over.
  app.world().insert(floor, NotShadowReceiver{});
  app.update();
  p = pic(read(t, "render3d_no_shadow"));
  EXPECT_NEAR(region(p, 36, 76, 64, 84).luminance(), region(p, 100, 76, 140, 84).luminance(), 3.0);
}

}  // namespace

namespace {

using namespace render3d;

TEST_F(Draw, SpotLightCastsACubeShadowWithinItsCone) {
  const gpu::Texture t = target(160, 160);
  camera(t, Projection{OrthographicProjection{8, 1, 0.1f, 100}},
         Transform::from_xyz(0, 10, 0).looking_at({0, 0, 0}, {0, 0, -1}));
  StandardMaterial grey;
  grey.base_color = Color{0.8f, 0.8f, 0.8f, 1};
  Transform flat;
  flat.rotation = Quat::from_rotation_x(-3.14159265f / 2);
  object(mesh(Mesh::rectangle(8, 8)), material(grey), flat);
  object(mesh(Mesh::cuboid(1, 1, 1)), material(grey), Transform::from_xyz(0, 0.5f, 0));
  // From above and to the right: the shadow falls to the left of the cube.
  SpotLight spot;
  spot.intensity = 400000.0f;
  spot.range = 30.0f;
  spot.outer_angle = 1.2f;
  spot.inner_angle = 1.0f;
  spot.shadows_enabled = true;
  app.world().spawn(spot, Transform::from_xyz(3, 3, 0).looking_at({0, 0, 0}));
  app.update();
  const auto p = pic(read(t, "render3d_spot_shadow"));
  // Left of the cube (x -1.4 .. -0.7) in shadow; right of it (x 0.7 .. 1.4) lit.
  const auto shadowed = region(p, 52, 76, 66, 84), lit = region(p, 94, 76, 108, 84);
  EXPECT_LT(shadowed.luminance(), 0.5 * lit.luminance()) << "shadow " << shadowed.describe() << " lit " << lit.describe();
  EXPECT_GT(lit.luminance(), 60) << lit.describe();
}

}  // namespace

namespace {

using namespace render3d;

// Blending happens before tone mapping in HDR and after it otherwise.
TEST_F(Draw, HdrCamerasBlendInLinearLightAndToneMapAfter) {
  struct Case {
    const char* name;
    bool hdr;
    double want;  // linear, after mapping
  };
  // A colour of 4 at alpha 0.5 over black: HDR maps 2 (2 / 3); otherwise 0.5 x map(4) (0.4).
  for (const Case c : {Case{"hdr", true, 2.0 / 3.0}, Case{"ldr", false, 0.4}}) {
    const gpu::Texture t = target(32, 32);
    Camera3d settings;
    settings.hdr = c.hdr;
    settings.tonemapping = Tonemapping::Reinhard;
    const Entity cam = ortho_camera(t, 4, {0, 0, 0, 1}, settings);
    const Entity quad = object(mesh(Mesh::rectangle(4, 4)), material(unlit(Color{4, 4, 4, 0.5f}, {AlphaModeKind::Blend})), Transform{});
    app.update();
    const auto r = region(pic(read(t, std::string("render3d_") + c.name)), 8, 8, 24, 24);
    EXPECT_NEAR(r.mean[0], encode(c.want), 1.5) << c.name << ": " << r.describe();
    app.world().despawn(cam);
    app.world().despawn(quad);
  }
}

TEST_F(Draw, PostProcessingSlotHandsSourceToEffectsAndTheirOutputReachesTheTarget) {
  const gpu::Texture t = target(64, 32);
  Camera3d settings;
  settings.hdr = true;
  settings.post_processing = true;
  ortho_camera(t, 2, {0, 0, 0, 1}, settings);  // 4 x 2 world units
  // Red over the left half only.
  object(mesh(Mesh::rectangle(2, 2)), material(unlit(Color{1, 0, 0, 1})), Transform::from_xyz(-1, 0, 0));
  auto runs = std::make_shared<int>(0);
  // An effect: the source, with its left half copied over the right half too.
  ecs::render_app(app)->add_systems(
      ecs::Core3d, ecs::system("test::mirror_effect", [runs](ecs::World& w) {
                     auto* views = w.get_resource<PostProcessViews>();
                     const auto* rd = w.get_resource<window::RenderDevice>();
                     if (!views) return;
                     for (auto& v : views->views) {
                       auto enc = rd->device.create_command_encoder({"mirror"});
                       const std::uint32_t half = v.source.width() / 2;
                       enc.copy_texture_to_texture({v.source}, {v.destination}, {v.source.width(), v.source.height(), 1});
                       enc.copy_texture_to_texture({v.source}, {v.destination, 0, {half, 0, 0}}, {half, v.source.height(), 1});
                       rd->queue.submit({*enc.finish()});
                       v.swap();
                       ++*runs;
                     }
                   }).in_set(ecs::Core3dSet::post_process()));
  app.update();
  EXPECT_EQ(*runs, 1);
  const auto p = pic(read(t, "render3d_post_slot"));
  EXPECT_TRUE(region(p, 4, 4, 28, 28).all_near({255, 0, 0, 255}, 2)) << region(p, 4, 4, 28, 28).describe();
  EXPECT_TRUE(region(p, 36, 4, 60, 28).all_near({255, 0, 0, 255}, 2)) << "mirrored: " << region(p, 36, 4, 60, 28).describe();
}

}  // namespace

namespace {

using namespace render3d;

TEST_F(Draw, FxaaSoftensEdgesAndKeepsFlatAreas) {
  auto edges = [&](bool fxaa, bool hdr, const char* name) {
    const gpu::Texture t = target(64, 64);
    Camera3d settings;
    settings.hdr = hdr;
    const Entity cam = ortho_camera(t, 4, {0, 0, 0, 1}, settings);
    if (fxaa) app.world().insert(cam, Fxaa{});
    Transform tilt;
    tilt.rotation = Quat::from_rotation_z(0.5f);
    const Entity quad = object(mesh(Mesh::rectangle(2, 2)), material(unlit(Color{1, 1, 1, 1})), tilt);
    app.update();
    const auto shot = read(t, name);
    int partial = 0;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4)
      if (shot.rgba[i] > 20 && shot.rgba[i] < 235) ++partial;
    const auto p = pic(shot);
    EXPECT_TRUE(region(p, 28, 28, 36, 36).all_near({255, 255, 255, 255}, 2)) << name << " inside";
    EXPECT_TRUE(region(p, 0, 0, 8, 8).all_near({0, 0, 0, 255}, 2)) << name << " outside";
    app.world().despawn(cam);
    app.world().despawn(quad);
    return partial;
  };
  EXPECT_EQ(edges(false, false, "render3d_no_fxaa"), 0);
  EXPECT_GT(edges(true, false, "render3d_fxaa"), 20);
  EXPECT_GT(edges(true, true, "render3d_fxaa_hdr"), 20);
}

}  // namespace

namespace {

TEST_F(Draw, RemovedAssetsFreeTheirGpuCopies) {
  const gpu::Texture t = target(32, 32);
  ortho_camera(t, 4);
  StandardMaterial m = unlit(Color{});
  m.base_color_texture = image(Image::from_rgba8(1, 1, {255, 0, 0, 255}));
  const auto quad = mesh(Mesh::rectangle(2, 2));
  const auto mat = material(m);
  const Entity e = object(quad, mat, Transform{});
  app.update();
  EXPECT_EQ(stats().gpu_meshes, 1u);
  EXPECT_EQ(stats().gpu_images, 1u);
  EXPECT_TRUE(region(pic(read(t, "render3d_assets_kept")), 12, 12, 20, 20).all_near({255, 0, 0, 255}, 2));
  // The image goes: its copy goes and the quad samples white instead.
  app.world().get_resource<Assets<Image>>()->remove(m.base_color_texture);
  app.update();
  EXPECT_EQ(stats().gpu_images, 0u);
  EXPECT_TRUE(region(pic(read(t, "render3d_image_freed")), 12, 12, 20, 20).all_near({255, 255, 255, 255}, 2));
  // The mesh goes: its copy goes and nothing is drawn.
  app.world().get_resource<Assets<Mesh>>()->remove(quad);
  app.update();
  EXPECT_EQ(stats().gpu_meshes, 0u);
  EXPECT_EQ(draws(), 0u);
  app.world().despawn(e);
}

}  // namespace

namespace {

TEST_F(Draw, CameraWithAViewportDrawsInsideItWithItsShape) {
  // A 160 x 90 viewport at (100, 5) of a 320 x 100 target: ortho height 4
  // gives 22.5 px a unit both ways only when the projection takes the
  // viewport's shape, so the 2 x 2 square is 45 x 45 px at (180, 50).
  // Outside it the target keeps the clear colour, blue.
  struct Case {
    const char* name;
    bool hdr;
    std::uint32_t samples;
    bool prepass;
  };
  const std::array<int, 4> outside{0, 0, 255, 255};
  for (const Case c : {Case{"ldr", false, 1, false}, Case{"hdr", true, 1, false}, Case{"msaa", false, 4, false},
                       Case{"prepass", false, 1, true}}) {
    const gpu::Texture t = target(320, 100);
    Camera3d settings;
    settings.hdr = c.hdr;
    settings.msaa_samples = c.samples;
    settings.tonemapping = Tonemapping::None;
    const Entity cam = ortho_camera(t, 4, {0, 0, 1, 1}, settings);
    if (c.prepass) {
      app.world().insert(cam, DepthPrepass{});
      app.world().insert(cam, NormalPrepass{});
    }
    app.world().get_mut<window::Camera>(cam)->get().viewport = window::Viewport{100, 5, 160, 90};
    const Entity back = object(mesh(Mesh::rectangle(100, 100)), material(unlit(Color{0, 1, 0, 1})), Transform::from_xyz(0, 0, -1));
    const Entity square = object(mesh(Mesh::rectangle(2, 2)), material(unlit(Color{1, 0, 0, 1})), Transform{});
    app.update();
    const auto p = pic(read(t, std::string("render3d_viewport_") + c.name));
    struct Area {
      const char* name;
      int x0, y0, x1, y1;
      std::array<int, 4> rgba;
    };
    for (const Area& a : {Area{"left bar", 0, 0, 100, 100, outside}, Area{"right bar", 260, 0, 320, 100, outside},
                          Area{"top strip", 100, 0, 260, 5, outside}, Area{"bottom strip", 100, 95, 260, 100, outside},
                          Area{"viewport left", 100, 5, 156, 95, {0, 255, 0, 255}},
                          Area{"viewport right", 204, 5, 260, 95, {0, 255, 0, 255}},
                          Area{"above the square", 158, 5, 202, 26, {0, 255, 0, 255}},
                          Area{"square", 159, 29, 201, 71, {255, 0, 0, 255}}}) {
      const auto r = region(p, a.x0, a.y0, a.x1, a.y1);
      EXPECT_TRUE(r.all_near(a.rgba, 2)) << c.name << ", " << a.name << ": " << r.describe();
    }
    app.world().despawn(cam);
    app.world().despawn(back);
    app.world().despawn(square);
  }
}

}  // namespace
