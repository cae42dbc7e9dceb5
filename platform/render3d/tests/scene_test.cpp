// Transforms, visibility, layers, culling, projections and meshes, without a GPU.
#include <gtest/gtest.h>

#include "render3d/plugin.hpp"
#include "window/window.hpp"

namespace {

using namespace render3d;
using ecs::Entity;

class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(Render3dPlugin{});
    cube = app.world().get_resource<Assets<Mesh>>()->add(Mesh::cuboid(1, 1, 1));
  }
  Entity camera(RenderLayers layers = {}) {
    const Entity c = app.world().spawn(window::Camera{}, Camera3d{}, Transform::from_xyz(0, 0, 10), layers);
    app.world().insert(c, window::CameraTargetInfo{800, 600, 1.0f});
    return c;
  }
  Entity object(Transform t) { return app.world().spawn(Mesh3d{cube}, t); }
  bool seen(Entity e) { return app.world().get<ViewVisibility>(e)->visible; }
  ecs::App app;
  Handle<Mesh> cube;
};

TEST_F(Scene, ChildFollowsItsMovedParent) {
  const Entity parent = app.world().spawn(Transform::from_xyz(1, 0, 0));
  const Entity child = object(Transform::from_xyz(0, 2, 0));
  app.world().set_parent(child, parent);
  app.update();
  EXPECT_EQ(app.world().get<GlobalTransform>(child)->translation(), (Vec3{1, 2, 0}));
  app.world().get_mut<Transform>(parent)->get().translation = {5, 0, 0};
  app.world().get_mut<Transform>(parent)->get().rotation = Quat::from_rotation_z(3.14159265f / 2);
  app.update();
  const Vec3 at = app.world().get<GlobalTransform>(child)->translation();
  EXPECT_NEAR(at.x, 3, 1e-5);
  EXPECT_NEAR(at.y, 0, 1e-5);
}

TEST_F(Scene, HiddenParentHidesItsChildrenAndVisibleOverrides) {
  camera();
  const Entity parent = object(Transform{});
  const Entity child = object(Transform::from_xyz(0.5f, 0, 0));
  const Entity shown = object(Transform::from_xyz(-0.5f, 0, 0));
  app.world().set_parent(child, parent);
  app.world().set_parent(shown, parent);
  app.world().insert(shown, Visibility::Visible);
  app.world().insert(parent, Visibility::Hidden);
  app.update();
  EXPECT_FALSE(app.world().get<InheritedVisibility>(child)->visible);
  EXPECT_FALSE(seen(parent));
  EXPECT_FALSE(seen(child));
  EXPECT_TRUE(seen(shown));
  app.world().insert(parent, Visibility::Inherited);
  app.update();
  EXPECT_TRUE(seen(child));
}

TEST_F(Scene, OutOfFrustumIsCulledUnlessMarked) {
  camera();
  const Entity inside = object(Transform{});
  const Entity behind = object(Transform::from_xyz(0, 0, 20));
  const Entity aside = object(Transform::from_xyz(50, 0, 0));
  const Entity marked = object(Transform::from_xyz(50, 0, 0));
  app.world().insert(marked, NoFrustumCulling{});
  app.update();
  EXPECT_TRUE(seen(inside));
  EXPECT_FALSE(seen(behind));
  EXPECT_FALSE(seen(aside));
  EXPECT_TRUE(seen(marked));
}

TEST_F(Scene, CameraOnLayerSevenSeesOnlyLayerSeven) {
  camera(RenderLayers::layer(7));
  const Entity plain = object(Transform{});
  const Entity seventh = object(Transform::from_xyz(1, 0, 0));
  app.world().insert(seventh, RenderLayers::layer(7));
  const Entity both = object(Transform::from_xyz(-1, 0, 0));
  app.world().insert(both, RenderLayers::layer(0).with(7));
  app.update();
  EXPECT_FALSE(seen(plain));
  EXPECT_TRUE(seen(seventh));
  EXPECT_TRUE(seen(both));
}

TEST(Projection, WorldToViewportOfPerspectiveAndOrthographic) {
  const GlobalTransform camera{Transform::from_xyz(0, 0, 10).matrix()};
  Projection persp;
  persp.set_aspect_ratio(2.0f);
  auto centre = world_to_viewport(camera, persp, 800, 400, {0, 0, 0});
  ASSERT_TRUE(centre);
  EXPECT_NEAR((*centre)[0], 400, 1e-3);
  EXPECT_NEAR((*centre)[1], 200, 1e-3);
  // tan(22.5 deg) * 10 units up is the top edge.
  auto top = world_to_viewport(camera, persp, 800, 400, {0, 10 * std::tan(3.14159265f / 8), 0});
  ASSERT_TRUE(top);
  EXPECT_NEAR((*top)[1], 0, 1e-2);
  EXPECT_FALSE(world_to_viewport(camera, persp, 800, 400, {0, 0, 20}));

  Projection ortho{OrthographicProjection{4.0f, 2.0f, 0.0f, 100.0f}};
  auto right = world_to_viewport(camera, ortho, 800, 400, {4, -2, 0});
  ASSERT_TRUE(right);
  EXPECT_NEAR((*right)[0], 800, 1e-3);
  EXPECT_NEAR((*right)[1], 400, 1e-3);
}

TEST(Transform, LookingAtPointsForwardAtTheTarget) {
  const Transform t = Transform::from_xyz(3, 4, 5).looking_at({0, 0, 0});
  const Vec3 forward = t.rotation.rotate({0, 0, -1});
  const Vec3 want = (Vec3{-3, -4, -5}).normalized();
  EXPECT_NEAR(forward.dot(want), 1.0f, 1e-5);
  EXPECT_NEAR(t.rotation.rotate({1, 0, 0}).y, 0.0f, 1e-5);  // no roll
}

TEST(Meshes, ShapesHaveConsistentAttributesAndTangents) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::size_t vertices, indices;
  };
  for (Case c : {Case{"rectangle", Mesh::rectangle(2, 1), 4, 6}, Case{"cuboid", Mesh::cuboid(1, 2, 3), 24, 36},
                 Case{"sphere", Mesh::uv_sphere(1, 8, 4), 45, 8 * 2 * 3 * 3}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.mesh.positions.size(), c.vertices);
    EXPECT_EQ(c.mesh.indices.size(), c.indices);
    ASSERT_TRUE(c.mesh.generate_tangents());
    for (std::size_t i = 0; i < c.mesh.positions.size(); ++i) {
      const Vec3 t = c.mesh.tangents[i].xyz();
      EXPECT_NEAR(t.length(), 1.0f, 1e-4);
      EXPECT_NEAR(t.dot(c.mesh.normals[i]), 0.0f, 1e-4);
    }
    // Faces wind counter-clockwise seen from outside: the geometric normal agrees with the stored one.
    for (std::size_t t = 0; t < c.mesh.indices.size(); t += 3) {
      const Vec3 a = c.mesh.positions[c.mesh.indices[t]], b = c.mesh.positions[c.mesh.indices[t + 1]],
                 d = c.mesh.positions[c.mesh.indices[t + 2]];
      const Vec3 n = (b - a).cross(d - a);
      EXPECT_GT(n.dot(c.mesh.normals[c.mesh.indices[t]]), 0.0f) << "triangle " << t / 3;
    }
  }
  // The rectangle's tangent runs along +x (u grows to the right).
  Mesh r = Mesh::rectangle(2, 1);
  ASSERT_TRUE(r.generate_tangents());
  EXPECT_NEAR(r.tangents[0].x, 1.0f, 1e-5);
  Mesh bare;
  bare.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_FALSE(bare.generate_tangents());
  EXPECT_TRUE(bare.tangents.empty());
}

TEST(Assets, GenerationRisesOnChangeAndRenderTargetsHandOverTextures) {
  Assets<Image> images;
  const auto h = images.add(Image::from_rgba8(1, 1, {1, 2, 3, 4}));
  EXPECT_EQ(images.generation(h), 1u);
  images.get_mut(h)->data[0] = 9;
  EXPECT_EQ(images.generation(h), 2u);
  EXPECT_FALSE(render_target_texture(images, h));
  EXPECT_FALSE(render_target_texture(images, Handle<Image>{99}));
}

}  // namespace
