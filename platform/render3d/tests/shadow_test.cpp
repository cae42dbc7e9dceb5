// Shadows on lavapipe: point light cubes, several shadowed lights at once
// and directional cascades along a perspective view.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "draw_fixture.hpp"

namespace {

using namespace render3d_test;

class DrawShadows : public DrawFixture {
 public:
  // Straight down on an 8 x 8 floor, 20 px a unit: world (x, z) is pixel
  // (80 + 20 x, 80 + 20 z).
  gpu::Texture top_down_floor() {
    const gpu::Texture t = target(160, 160);
    camera(t, Projection{OrthographicProjection{8, 1, 0.1f, 100}},
           Transform::from_xyz(0, 10, 0).looking_at({0, 0, 0}, {0, 0, -1}));
    Transform flat;
    flat.rotation = Quat::from_rotation_x(-3.14159265f / 2);
    object(mesh(Mesh::rectangle(8, 8)), grey(), flat);
    return t;
  }
  Handle<StandardMaterial> grey() {
    if (grey_.is_null()) {
      StandardMaterial m;
      m.base_color = Color{0.8f, 0.8f, 0.8f, 1};
      m.perceptual_roughness = 1.0f;
      grey_ = material(m);
    }
    return grey_;
  }
  Handle<StandardMaterial> grey_{};
};

TEST(CascadeShadowConfigTest, BoundsSpreadLogarithmicallyFromTheFirstToTheLast) {
  const auto c = CascadeShadowConfig::build(4, 0.1f, 1000.0f, 5.0f, 0.2f);
  ASSERT_EQ(c.bounds.size(), 4u);
  EXPECT_FLOAT_EQ(c.bounds[0], 5.0f);
  EXPECT_NEAR(c.bounds[1], 5.0f * std::cbrt(200.0f), 0.01f);
  EXPECT_NEAR(c.bounds[2], 5.0f * std::cbrt(200.0f * 200.0f), 0.05f);
  EXPECT_FLOAT_EQ(c.bounds[3], 1000.0f);
  EXPECT_FLOAT_EQ(c.overlap_proportion, 0.2f);
  const auto one = CascadeShadowConfig::build(1, 0.1f, 50.0f);
  ASSERT_EQ(one.bounds.size(), 1u);
  EXPECT_FLOAT_EQ(one.bounds[0], 50.0f);
}

TEST_F(DrawShadows, PointLightCastsShadowsOnEverySideOfItsCube) {
  const gpu::Texture t = top_down_floor();
  app.world().insert_resource(AmbientLight{Color{}, 20});
  // Cubes on the +x, -x and +z sides of a light 1.5 above the middle; the
  // -z side is open but for a cube that casts no shadow.
  const auto cube = mesh(Mesh::cuboid(1, 1, 1));
  for (const Vec3 at : {Vec3{2, 0.5f, 0}, Vec3{-2, 0.5f, 0}, Vec3{0, 0.5f, 2}})
    object(cube, grey(), Transform::from_xyz(at.x, at.y, at.z));
  // A cube on the -z side that casts no shadow leaves that side open.
  const Entity ghost = object(cube, grey(), Transform::from_xyz(0, 0.5f, -2));
  app.world().insert(ghost, NotShadowCaster{});
  PointLight light;
  light.intensity = 100000.0f;
  light.shadows_enabled = true;
  app.world().spawn(light, Transform::from_xyz(0, 1.5f, 0));
  app.update();
  EXPECT_EQ(stats().shadow_layers, 6u);
  const auto p = pic(read(t, "render3d_point_shadow"));
  // Floor 2.7 to 3.7 away from the light in each direction.
  const auto open = region(p, 76, 6, 84, 26);
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  };
  for (const Case c :
       {Case{"+x", 134, 76, 154, 84}, Case{"-x", 6, 76, 26, 84}, Case{"+z", 76, 134, 84, 154}}) {
    const auto r = region(p, c.x0, c.y0, c.x1, c.y1);
    EXPECT_LT(r.luminance(), 0.5 * open.luminance())
        << c.name << ": " << r.describe() << " open " << open.describe();
  }
  EXPECT_GT(open.luminance(), 40) << open.describe();
}

TEST_F(DrawShadows, SeveralLightsCastShadowsAtOnce) {
  const gpu::Texture t = top_down_floor();
  app.world().insert_resource(AmbientLight{Color{}, 0});
  object(mesh(Mesh::cuboid(1, 1, 1)), grey(), Transform::from_xyz(0, 0.5f, 0));
  // A red directional light from +x (its shadow falls towards -x) and a
  // green spot light from +z (its shadow falls towards -z).
  app.world().spawn(DirectionalLight{Color{1, 0, 0, 1}, 5000.0f, true},
                    Transform::from_xyz(2, 1, 0).looking_at({0, 0, 0}));
  SpotLight spot;
  spot.color = Color{0, 1, 0, 1};
  spot.intensity = 400000.0f;
  spot.range = 30.0f;
  spot.outer_angle = 1.2f;
  spot.inner_angle = 1.0f;
  spot.shadows_enabled = true;
  app.world().spawn(spot, Transform::from_xyz(0, 2, 3).looking_at({0, 0, 0}));
  app.update();
  const auto p = pic(read(t, "render3d_two_shadows"));
  const auto red_shadow = region(p, 36, 76, 64, 84), green_shadow = region(p, 76, 36, 84, 64),
             lit = region(p, 96, 96, 110, 110);
  EXPECT_LT(red_shadow.mean[0], 0.3 * lit.mean[0])
      << "red shadow " << red_shadow.describe() << " lit " << lit.describe();
  EXPECT_GT(red_shadow.mean[1], 0.5 * lit.mean[1])
      << "green reaches the red shadow: " << red_shadow.describe();
  EXPECT_LT(green_shadow.mean[1], 0.3 * lit.mean[1])
      << "green shadow " << green_shadow.describe() << " lit " << lit.describe();
  EXPECT_GT(green_shadow.mean[0], 0.5 * lit.mean[0])
      << "red reaches the green shadow: " << green_shadow.describe();
  EXPECT_GT(lit.mean[0], 60);
  EXPECT_GT(lit.mean[1], 60);
}

TEST_F(DrawShadows, CascadesShadowNearAndFarAlongTheView) {
  const gpu::Texture t = target(320, 160);
  const Transform eye = Transform::from_xyz(0, 4, 8).looking_at({0, 0, -10});
  const Projection projection{PerspectiveProjection{0.9f, 2, 0.1f, 500}};
  camera(t, projection, eye);
  Transform flat = Transform::from_xyz(0, 0, -40);
  flat.rotation = Quat::from_rotation_x(-3.14159265f / 2);
  object(mesh(Mesh::rectangle(40, 100)), grey(), flat);
  // A unit cube about 7 from the camera (the first cascade, up to 8) and a
  // block 3 high and 12 deep about 50 away (the third, 23 to 68).
  object(mesh(Mesh::cuboid(1, 1, 1)), grey(), Transform::from_xyz(0, 0.5f, 1));
  object(mesh(Mesh::cuboid(3, 3, 12)), grey(), Transform::from_xyz(0, 1.5f, -42));
  // Travelling down and towards -x: shadows fall on the -x side.
  const Entity sun = app.world().spawn(DirectionalLight{Color{}, 1500.0f, true},
                                       Transform::from_xyz(2, 2, 0).looking_at({0, 0, 0}),
                                       CascadeShadowConfig::build(4, 0.1f, 200.0f, 8.0f));
  app.update();
  EXPECT_EQ(stats().shadow_layers, 4u);
  const auto p = pic(read(t, "render3d_cascades"));
  const GlobalTransform camera_at{eye.matrix()};
  auto at = [&](Vec3 world) {
    const auto px = world_to_viewport(
        camera_at, Projection{PerspectiveProjection{0.9f, 2, 0.1f, 500}}, 320, 160, world);
    EXPECT_TRUE(px.has_value());
    return px ? std::array<int, 2>{static_cast<int>(std::floor((*px)[0])),
                                   static_cast<int>(std::floor((*px)[1]))}
              : std::array<int, 2>{0, 0};
  };
  struct Case {
    const char* name;
    Vec3 shadowed, lit;
    int hx, hy;  // region half size, px (the far floor is seen edge-on)
  };
  for (const Case c : {Case{"near", {-1.0f, 0, 1}, {1.5f, 0, 1}, 3, 3},
                       Case{"far", {-3.0f, 0, -42}, {3.5f, 0, -42}, 2, 1}}) {
    const auto s = at(c.shadowed), l = at(c.lit);
    const auto rs = region(p, s[0] - c.hx, s[1] - c.hy, s[0] + c.hx + 1, s[1] + c.hy + 1);
    const auto rl = region(p, l[0] - c.hx, l[1] - c.hy, l[0] + c.hx + 1, l[1] + c.hy + 1);
    EXPECT_LT(rs.luminance(), 0.5 * rl.luminance())
        << c.name << ": shadow " << rs.describe() << " lit " << rl.describe();
  }
  // Fewer cascades, fewer layers.
  app.world().insert(sun, CascadeShadowConfig::build(2, 0.1f, 200.0f, 10.0f));
  app.update();
  EXPECT_EQ(stats().shadow_layers, 2u);
}

// A shadow catcher of its own: a custom material imports the shadow module
// and tests the first light's shadow itself.
constexpr const char* kCatcher = R"(
#import render3d::shadows
struct Params { unused: vec4<f32> }
@group(2) @binding(0) var<uniform> params: Params;
@fragment
fn fs(@location(0) world_position: vec3<f32>, @location(1) normal: vec3<f32>, @location(2) uv: vec2<f32>) -> @location(0) vec4<f32> {
  let lit = light_shadow(0, world_position, normalize(normal), -view.lights[0].direction.xyz, 1.0);
  return vec4<f32>(lit, lit, lit, 1.0);
}
)";

TEST_F(DrawShadows, CustomMaterialsReadTheShadowLayers) {
  const gpu::Texture t = target(160, 160);
  camera(t, Projection{OrthographicProjection{8, 1, 0.1f, 100}},
         Transform::from_xyz(0, 10, 0).looking_at({0, 0, 0}, {0, 0, -1}));
  CustomMaterial m;
  m.shader_path = "shaders/catcher.wgsl";
  m.source = kCatcher;
  m.uniform.resize(16);
  m.shadows_enabled = false;
  const auto h = app.world().get_resource<Assets<CustomMaterial>>()->add(m);
  Transform flat;
  flat.rotation = Quat::from_rotation_x(-3.14159265f / 2);
  app.world().spawn(Mesh3d{mesh(Mesh::rectangle(8, 8))}, CustomMaterial3d{h}, flat);
  object(mesh(Mesh::cuboid(1, 1, 1)), grey(), Transform::from_xyz(0, 0.5f, 0));
  app.world().spawn(DirectionalLight{Color{}, 5000.0f, true},
                    Transform::from_xyz(2, 1, 0).looking_at({0, 0, 0}),
                    CascadeShadowConfig::build(1, 0.1f, 100.0f));
  const PipelineCache& cache = *app.world().get_resource<PipelineCache>();
  app.update();
  for (int i = 0; i < 400 && cache.waiting() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    app.update();
  }
  ASSERT_EQ(cache.waiting(), 0u);
  app.update();
  const auto p = pic(read(t, "render3d_custom_catcher"));
  // The cube's shadow falls over x -2.5 .. -0.5; beyond the cube on the right it is lit.
  EXPECT_TRUE(region(p, 36, 76, 64, 84).all_near({0, 0, 0, 255}, 2))
      << region(p, 36, 76, 64, 84).describe();
  EXPECT_TRUE(region(p, 100, 76, 140, 84).all_near({255, 255, 255, 255}, 2))
      << region(p, 100, 76, 140, 84).describe();
}

TEST_F(DrawShadows, LayersBeyondAViewsSlotsCastNoneAndSaySo) {
  std::vector<std::string> warnings;
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    if (r.level == ecs::log::Level::Warn) warnings.emplace_back(r.message);
  });
  const gpu::Texture t = top_down_floor();
  object(mesh(Mesh::cuboid(1, 1, 1)), grey(), Transform::from_xyz(0, 0.5f, 0));
  // Five shadowed point lights want 30 layers; a view reads 24.
  for (int i = 0; i < 5; ++i) {
    PointLight light;
    light.intensity = 20000.0f;
    light.shadows_enabled = true;
    app.world().spawn(light, Transform::from_xyz(-3.0f + 1.5f * static_cast<float>(i), 2, 2));
  }
  app.update();
  app.update();
  EXPECT_EQ(stats().shadow_layers, 24u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("more shadow map layers than 24 a view"), std::string::npos)
      << warnings[0];
  EXPECT_GT(region(pic(read(t, "render3d_many_shadows")), 100, 100, 140, 140).luminance(), 20);
}

}  // namespace
