// The scene snapshot and how scene operations change it.
#include "tsr_script/api/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tsr_script::api::scene;

// Applies scene operations to a SceneSnapshot and checks which record changes, how the camera pose
// is combined, and what text each operation prints. This sample has overlapping ids on purpose:
// part 11 belongs to the first two objects, object id 2 to the last two, while light 5 and surface
// 9 stand apart. The tests apply operations to a copy of it and look at every record that might
// have matched. The display tests need no snapshot, since the text comes from the operation alone.
SceneSnapshot sample() {
  SceneSnapshot s;
  s.objects.push_back({{}, std::nullopt, 1, {1, 11}, "first", true, false});
  s.objects.push_back({{}, std::nullopt, 2, {11, 2}, "second", true, false});
  s.objects.push_back({{}, std::nullopt, 2, {22}, "twin", true, false});
  s.lights.push_back(
      {{}, Color::rgba(1, 1, 1, 1), 5, "key", 800, 10, LightKind::Spot, true, false});
  s.surfaces.push_back({{}, 9, 100, 0});
  return s;
}

// Poses that differ in x alone, so a single number tells which move reached a record.
deck_model::Transform3d moved(float x) {
  return deck_model::Transform3d::from_translation({x, 0, 0});
}

TEST(SceneSnapshot, Apply) {
  // The steps below build on one another: the counts and positions later in the test depend on the
  // removals before them.
  auto s = sample();
  s.apply({SceneOp::Transform{11, moved(1)}});
  EXPECT_EQ(s.objects[0].transform, moved(1)) << "the first object with the part";
  EXPECT_EQ(s.objects[1].transform, deck_model::Transform3d{});
  // Ids that no object's parts contain are looked up among the lights and then the surfaces also
  // take moves, as 5 and 9 show.
  s.apply({SceneOp::Transform{5, moved(2)}});
  EXPECT_EQ(s.lights[0].transform, moved(2));
  s.apply({SceneOp::Transform{9, moved(3)}});
  EXPECT_EQ(s.surfaces[0].transform, moved(3));
  s.apply({SceneOp::Visible{9, false}});
  s.apply({SceneOp::Visible{11, false}});
  EXPECT_FALSE(s.objects[0].visible);
  EXPECT_TRUE(s.objects[1].visible);
  // Materials go by object id, not by part. Id 2 fits both the second object and its twin, and the
  // search stops at the first.
  s.apply({SceneOp::Material{2, SceneMaterial{}}});
  EXPECT_TRUE(s.objects[1].material.has_value()) << "a model without material gets one";
  EXPECT_FALSE(s.objects[2].material.has_value()) << "only the first with that object id";
  s.apply({SceneOp::Light{5, Color::rgba(1, 0, 0, 1), 5}});
  EXPECT_EQ(s.lights[0].intensity, 5);
  // Removal also goes by object id. 11 is just a part, so nothing goes; 2 is the id of two
  // objects, so three become one.
  s.apply({SceneOp::Despawn{11}});
  EXPECT_EQ(s.objects.size(), 3U) << "parts do not despawn";
  s.apply({SceneOp::Despawn{2}});
  ASSERT_EQ(s.objects.size(), 1U) << "both objects with that id go";
  // Three spawns with consecutive ids, then the mesh is removed again. The first object and the
  // model are left, which makes objects.back() the model, whose single part is its own id.
  s.apply({SceneOp::SpawnMesh{kSpawnedBase, {}, {1, 1, 1}, "m", moved(4), {}}});
  s.apply(
      {SceneOp::SpawnLight{kSpawnedBase + 1, LightKind::Point, "l", {}, {}, 1, 1, 0, 0, false}});
  s.apply({SceneOp::SpawnModel{kSpawnedBase + 2, "models/a.glb", "a", {}, std::nullopt}});
  s.apply({SceneOp::Despawn{kSpawnedBase}});
  EXPECT_EQ(s.spawned, 3U) << "despawning does not give spawns back";
  EXPECT_EQ(s.objects.back().parts, std::vector<std::uint64_t>{kSpawnedBase + 2});
  EXPECT_FALSE(s.objects.back().material);
  EXPECT_TRUE(s.lights.back().spawned);
}

TEST(SceneSnapshot, Camera) {
  SceneSnapshot s;
  s.apply({SceneOp::Camera{moved(1), 30.0F}});
  EXPECT_EQ(s.camera.shown_fov(), 30.0F);
  // The script's field of view is replaced by each camera operation as a whole, so leaving it out
  // falls back to 45 and does not keep the earlier 30.
  s.apply({SceneOp::Camera{moved(1), std::nullopt}});
  EXPECT_EQ(s.camera.shown_fov(), 45.0F) << "an absent field of view clears the script's";
  CameraInfo c;
  // The scale of 2 is there to show that it does not stretch the offset. A quarter turn about y
  // carries the offset (0, 0, 1) to (1, 0, 0); with scaling it would land at x = 2. The scale
  // itself still passes through to the result.
  c.pose.scale = {2, 2, 2};
  c.pose.rotation = deck_model::Quat::from_axis_angle({0, 1, 0}, 1.5707964F);
  c.offset.translation = {0, 0, 1};
  const auto w = c.world();
  EXPECT_NEAR(w.translation.x, 1, 1e-5) << "one unit along the pose's turned z, not two";
  EXPECT_NEAR(w.translation.z, 0, 1e-5);
  EXPECT_EQ(w.scale, (deck_model::Vec3{2, 2, 2}));
}

TEST(SceneSnapshot, Shapes) {
  EXPECT_EQ(Shape{Shape::Basic::Torus}.name(), "torus");
  EXPECT_TRUE(Shape{Shape::Basic::Cuboid}.scaled_by_size());
  EXPECT_EQ(name(LightKind::Directional), "directional");
}

TEST(SceneOp, DisplayTexts) {
  deck_model::Transform3d pose = deck_model::Transform3d::from_translation({0, 0.5F, -2});
  pose.scale = {2, 2, 2};
  SceneMaterial physical;
  // Setting a texture is enough to have the word physical added to the material's text.
  physical.spec.texture = "textures/wood.png";
  const SceneMaterial plain{};
  struct Case {
    SceneOp op;
    std::string want;
  };
  // Rows come in pairs where a part of the text is optional: the field of view, and the physical
  // suffix. Alpha is printed when the colour is not opaque, so 0.5 gives the final 80 in hex.
  // Quotes and line breaks in a name are escaped, which keeps each operation on one line.
  const Case cases[] = {
      {{SceneOp::Camera{{}, 30.0F}},
       "scene camera offset t 0.000,0.000,0.000 r 0.0,0.0,0.0 s 1.00,1.00,1.00 fov 30.0"},
      {{SceneOp::Camera{{}, std::nullopt}},
       "scene camera offset t 0.000,0.000,0.000 r 0.0,0.0,0.0 s 1.00,1.00,1.00"},
      {{SceneOp::Transform{7, pose}},
       "scene 7 transform t 0.000,0.500,-2.000 r 0.0,0.0,0.0 s 2.00,2.00,2.00"},
      {{SceneOp::Visible{7, false}}, "scene 7 visible false"},
      {{SceneOp::Light{5, Color::rgba(1, 0, 0, 0.5F), 1000000}}, "scene 5 light 1000000 #ff000080"},
      {{SceneOp::Material{3, plain}},
       "scene 3 material #ffffff emissive #000000×1.00 metallic 0.00 roughness 0.50"},
      {{SceneOp::Material{3, physical}},
       "scene 3 material #ffffff emissive #000000×1.00 metallic 0.00 roughness 0.50 physical"},
      {{SceneOp::SpawnMesh{
           kSpawnedBase, Shape{Shape::Basic::Sphere}, {1, 0.5F, 2}, "ball \"a\"\n", {}, {}}},
       "scene spawn sphere 4611686018427387904 \"ball \\\"a\\\"\\n\" size 1.000,0.500,2.000 t "
       "0.000,0.000,0.000 r "
       "0.0,0.0,0.0 s 1.00,1.00,1.00"},
      {{SceneOp::SpawnLight{
           kSpawnedBase, LightKind::Spot, "spot light", {}, {}, 1000000, 10, 0, 0, true}},
       "scene spawn spot light 4611686018427387904 \"spot light\" 1000000 shadows"},
      {{SceneOp::SpawnModel{9, "models/a.glb", "a", {}, std::nullopt}},
       "scene spawn model 9 \"a\" models/a.glb t 0.000,0.000,0.000 r 0.0,0.0,0.0 s 1.00,1.00,1.00"},
      {{SceneOp::Despawn{9}}, "scene despawn 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.op.display(), c.want);
}

TEST(SceneOp, PoseTextAngles) {
  struct Case {
    deck_model::Vec3 axis;
    float degrees;
    std::string rotation;
  };
  const Case cases[] = {
      {{1, 0, 0}, 30, "r 30.0,0.0,0.0"},
      {{0, 1, 0}, 90, "r 0.0,90.0,0.0"},
      {{0, 0, 1}, -45, "r 0.0,0.0,-45.0"},
  };
  for (const auto& c : cases) {
    deck_model::Transform3d t;
    // The factor turns degrees into radians. Turning about one axis at a time keeps the expected
    // angles readable: 30 degrees about x must come back as 30.0,0.0,0.0.
    t.rotation = deck_model::Quat::from_axis_angle(c.axis, c.degrees * 0.017453292F);
    EXPECT_NE(pose_text(t).find(c.rotation), std::string::npos) << pose_text(t);
  }
  // Negative zero keeps its sign in the text, so two poses that compare equal can still print
  // differently.
  deck_model::Transform3d negative = deck_model::Transform3d::from_translation({-0.0F, 0, 0});
  EXPECT_TRUE(pose_text(negative).starts_with("t -0.000,0.000,0.000")) << pose_text(negative);
}

}  // namespace

namespace {

// Which record each operation reaches when ids are shared: objects by any
// part for moves and visibility, by object id for materials and removal.
TEST(SceneSnapshot, SharedIds) {
  struct Case {
    const char* what;
    SceneOp op;
    // Holds one entry for each object that is left, which is why the row that removes two lists a
    // single value.
    std::vector<bool> visible;  // of the three objects, after the operation
    std::size_t objects;
    std::vector<float> x;  // translation x of the remaining objects
  };
  // The second row moves id 2, which is a part of the second object; the twin has it as object id
  // but lists part 22, so it stays. Visibility is narrower than a move: surface 9 can be moved but
  // not hidden.
  const Case cases[] = {
      {"a move of a second part moves its object",
       {SceneOp::Transform{11, moved(1)}},
       {true, true, true},
       3,
       {1, 0, 0}},
      {"a move of an id two objects list moves the first only",
       {SceneOp::Transform{2, moved(1)}},
       {true, true, true},
       3,
       {0, 1, 0}},
      {"visibility of a shared part reaches the first only",
       {SceneOp::Visible{11, false}},
       {false, true, true},
       3,
       {0, 0, 0}},
      {"a surface's id is not looked for by visibility",
       {SceneOp::Visible{9, false}},
       {true, true, true},
       3,
       {0, 0, 0}},
      {"removing a second part removes nothing",
       {SceneOp::Despawn{11}},
       {true, true, true},
       3,
       {0, 0, 0}},
      {"removing a shared object id removes both", {SceneOp::Despawn{2}}, {true}, 1, {0}},
  };
  for (const auto& c : cases) {
    auto s = sample();
    s.apply(c.op);
    // Has to stop the test on a mismatch, as the loop below indexes up to the expected count.
    ASSERT_EQ(s.objects.size(), c.objects) << c.what;
    for (std::size_t i = 0; i < c.objects; ++i) {
      EXPECT_EQ(s.objects[i].visible, c.visible[i]) << c.what << ", object " << i;
      EXPECT_EQ(s.objects[i].transform.translation.x, c.x[i]) << c.what << ", object " << i;
    }
    EXPECT_EQ(s.surfaces[0], sample().surfaces[0]) << c.what;
  }
}

TEST(SceneSnapshot, CameraDefaultAndShownFov) {
  const auto c = CameraInfo::default_();
  EXPECT_EQ(c.pose, deck_model::Transform3d{});
  EXPECT_EQ(c.offset, deck_model::Transform3d{});
  EXPECT_EQ(c.shown_fov(), 45.0F);
  EXPECT_FALSE(c.fov_override);
  CameraInfo set = c;
  set.fov_override = 20.0F;
  EXPECT_EQ(set.shown_fov(), 20.0F);
  // Rotations multiply pose first; the offset's scale plays no part.
  CameraInfo turned;
  turned.pose.rotation = deck_model::Quat::from_axis_angle({0, 1, 0}, 1.5707964F);
  turned.offset.rotation = deck_model::Quat::from_axis_angle({1, 0, 0}, 1.5707964F);
  turned.offset.scale = {3, 3, 3};
  const auto w = turned.world();
  const auto forward = w.rotation.rotate({0, 0, -1});
  EXPECT_NEAR(forward.x, 0, 1e-5);
  EXPECT_NEAR(forward.y, 1, 1e-5) << "turned up by the offset, in the pose's frame";
  EXPECT_EQ(w.scale, (deck_model::Vec3{1, 1, 1}));
  SceneOp light{SceneOp::Light{5, Color::rgba(1, 1, 1, 1), 0.5F}};
  EXPECT_EQ(light.display(), "scene 5 light 0.5 #ffffff") << "the shortest form of a float";
}

}  // namespace
