/*
 * Fixes the exact JSON text that the scene records produce, so a change in key order, number
 * spelling or omission rule fails here. The tests start from default or hand-filled values, change
 * a few fields, pass them to to_json_text and compare the whole string or search it for a part.
 * Nested values such as colours, materials and transforms are often written separately and spliced
 * into the expected text, so those cases check the layout around them rather than their content. A
 * few checks skip JSON and call predicates on finishes, model views and reflection modes.
 */
#include "deck_model/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "deck_model/json.hpp"

namespace {

using namespace deck_model;

// Spells a colour the way the writer does, because a channel such as 0x59 is 89/255 and has no
// short decimal form. The spelling itself is pinned by literals such as [1,1,1,1] in other
// expectations.
std::string color(std::uint32_t rgb) { return to_json_text(Color::hex(rgb)); }

TEST(GroupScene, DefaultWritesItsKeysInOrder) {
  const std::string grey = color(0x595959);
  std::string panels;
  struct P {
    const char* head;
    std::uint32_t rgb;
    // Kept as text because it is pasted straight into the expected JSON: 2.62 must print as 2.62
    // without extra float digits, and 3 without a decimal point.
    const char* intensity;
  };
  // The rows stand in slot order, and the default must write its panels in that same order, so
  // swapping two rows breaks the comparison.
  const P rows[] = {
      {R"("azimuth":-37,"elevation":35,"width":40,"height":24)", 0xFFFAF4, "3.7"},
      {R"("azimuth":1,"elevation":7,"width":55,"height":12)", 0xFFFFFF, "1.65"},
      {R"("azimuth":37,"elevation":7,"width":15,"height":51)", 0xEAF3FF, "2.62"},
      {R"("azimuth":-158,"elevation":75,"width":58,"height":24)", 0xFFFFFF, "2.4"},
      {R"("azimuth":-146,"elevation":6,"width":19,"height":47)", 0xFFFFFF, "3"},
      {R"("azimuth":6,"elevation":-58,"width":55,"height":26)", 0xFFF5EF, "1.08"},
  };
  for (const auto& p : rows) {
    // The comma goes before every panel but the first, so the joined list has no trailing comma.
    if (!panels.empty()) panels += ",";
    panels += std::string("{") + p.head + R"(,"roll":0,"color":)" + color(p.rgb) +
              R"(,"intensity":)" + p.intensity + "}";
  }
  const std::string reflections = R"({"sky":)" + grey + R"(,"ground":)" + grey +
                                  R"(,"panorama":null,"panels":[)" + panels + "]}";
  // Comparing the whole string also proves that sweep and stagger are absent by default: keyColor
  // follows reflectionRotation directly and the text ends after shadows.
  EXPECT_EQ(
      to_json_text(GroupScene::default_()),
      R"({"yaw":0,"lightAngle":-125,"lightRadius":8,"reflections":)" + reflections +
          R"(,"reflectionRotation":0,"keyColor":[1,1,1,1],"fillColor":[1,1,1,1],"shadows":0.8})");
  // Exact equality is intended: 0x59 is 89, and the channel must be the same float as 89 divided
  // by 255 in single precision.
  EXPECT_EQ(Color::hex(0x595959).r, 89.0F / 255.0F);

  // A sweep goes after the reflection rotation, a stagger at the end.
  GroupScene scene;
  scene.sweep = StudioSweep{10, 20, 4, 1.5F};
  scene.stagger = 0.25F;
  const std::string text = to_json_text(scene);
  // The neighbouring keys are part of the searched text, so this checks where the sweep stands as
  // well as what it holds.
  EXPECT_NE(text.find(R"("reflectionRotation":0,"sweep":{"yawDegrees":10,"reflectionDegrees":20,)"
                      R"("period":4,"time":1.5},"keyColor")"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("shadows":0.8,"stagger":0.25})")) << text;
}

TEST(ReflectionEnvironment, RemovedPanelIsNullInSixSlots) {
  ReflectionEnvironment env;
  // Emptying the slot must not shift the later panels. The writer puts null in its place, so a
  // panel's index in the array stays its slot number.
  env.panels[2].reset();
  env.panorama = AssetId::from_u128(1);
  const std::string text = to_json_text(env);
  EXPECT_NE(text.find(R"("panorama":"00000000-0000-0000-0000-000000000001")"), std::string::npos);
  // The brace on each side restricts the match to a null between two panel objects, so a null
  // elsewhere in the record can't be taken for the removed slot.
  const auto third = text.find("},null,{");
  ASSERT_NE(third, std::string::npos) << text;
  // Two panels stand before the null and three after it.
  std::size_t before = 0, after = 0;
  // A panel object holds one azimuth key, so counting the key counts the panels. Searching again
  // from at + 1 steps past the current match; from at the loop would never end.
  for (std::size_t at = text.find("\"azimuth\""); at != std::string::npos;
       at = text.find("\"azimuth\"", at + 1))
    ++(at < third ? before : after);
  EXPECT_EQ(before, 2U);
  EXPECT_EQ(after, 3U);
}

TEST(ExtrusionMaterial, WritesFinishAndEnvironmentOnlyWhenSet) {
  ExtrusionMaterial m;
  EXPECT_EQ(to_json_text(m), R"({"roughness":0.58,"highlights":0.23,"metallic":0,"grain":0})");
  m.environment = true;
  EXPECT_EQ(to_json_text(m),
            R"({"roughness":0.58,"highlights":0.23,"metallic":0,"grain":0,"environment":true})");
  // False counts the same as unset: the next expected text has no environment key.
  m.environment = false;
  // One changed field brings out the whole finish object, with the untouched fields at their
  // defaults and the absent base colour and roughness map as null.
  m.finish.normal_map = AssetId::from_u128(2);
  EXPECT_EQ(
      to_json_text(m),
      R"({"roughness":0.58,"highlights":0.23,"metallic":0,"grain":0,"finish":{"baseColor":null,)"
      R"("anisotropy":0,"grainAngle":0,"clearcoat":0,"coatRoughness":0.12,)"
      R"("normalMap":"00000000-0000-0000-0000-000000000002","roughnessMap":null,)"
      R"("tileSize":96,"normalStrength":1}})");
}

// The two predicates are not opposites. A grain angle or coat roughness on its own makes the
// finish differ from the default, yet leaves it inactive.
TEST(SurfaceFinish, DefaultAndActiveDiffer) {
  struct Case {
    const char* name;
    SurfaceFinish finish;
    bool is_default, active;
  };
  SurfaceFinish grain_angle, clearcoat, nan_tile, reverse, roughness;
  grain_angle.grain_angle = 30;
  clearcoat.clearcoat = 0.5F;
  // NaN compares unequal to everything, including the default of 96, so is_default() must be false
  // although nothing visible was switched on.
  nan_tile.tile_size = std::numeric_limits<float>::quiet_NaN();
  reverse.reverse_color = Color::hex(0xFF0000);
  roughness.coat_roughness = 0.5F;
  const Case cases[] = {
      {"default", SurfaceFinish::default_(), true, false},
      {"grain angle", grain_angle, false, false},
      {"clearcoat", clearcoat, false, true},
      {"NaN tile size", nan_tile, false, false},
      {"reverse colour", reverse, false, true},
      {"coat roughness", roughness, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.finish.is_default(), c.is_default) << c.name;
    EXPECT_EQ(c.finish.active(), c.active) << c.name;
  }
  // The reverse colour is left out when absent but written when set.
  EXPECT_NE(to_json_text(reverse).find(R"("baseColor":null,"reverseColor":[1,0,0,1],)"),
            std::string::npos);
}

TEST(Extrusion, LeavesOutZeroRollCornersAndOffset) {
  Extrusion e;
  e.depth = 20;
  e.tilt = {0.1F, 0};
  // Negative zero equals zero, so the key is left out. A test of the sign or of the bits would
  // write it.
  e.roll = -0.0F;
  const std::string material = to_json_text(ExtrusionMaterial{});
  EXPECT_EQ(
      to_json_text(e),
      R"({"depth":20,"bevel":0,"tilt":[0.1,0],"tint":[0,0,0,0],"material":)" + material + "}");
  // NaN is not equal to zero, so the roll is written, and it appears as null because JSON has no
  // NaN.
  e.roll = std::numeric_limits<float>::quiet_NaN();
  e.corners = 4;
  e.offset_z = -2;
  EXPECT_EQ(to_json_text(e), R"({"depth":20,"bevel":0,"tilt":[0.1,0],"roll":null,"tint":[0,0,0,0],)"
                             R"("material":)" +
                                 material + R"(,"corners":4,"offset_z":-2})");
}

TEST(SceneEntrance, LeavesOutOnlyAZeroScaleOffset) {
  SceneEntrance e{15, 0, {0, -40}, -1, 0.2F, 0.8F, 0};
  // The closing brace is left off so that the second expectation can append scaleOffset. The zero
  // reflectionDegrees stays in the text, as the omission applies to the scale offset alone.
  const std::string base =
      R"({"yawDegrees":15,"reflectionDegrees":0,"offset":[0,-40],"opacityOffset":-1,"delay":0.2,"duration":0.8)";
  EXPECT_EQ(to_json_text(e), base + "}");
  e.scale_offset = -0.2F;
  EXPECT_EQ(to_json_text(e), base + R"(,"scaleOffset":-0.2})");
}

TEST(SceneRecords, WriteTheirTaggedKinds) {
  const Transform3d t{};
  const std::string tj = to_json_text(t);
  const std::string id = R"("00000000-0000-0000-0000-000000000007")";
  struct Case {
    std::string got, want;
  };
  // An absent bevel is written as null and not left out, unlike the optional keys of Extrusion.
  const Object3d text_obj{ObjectId::from_u128(7), "Title",
                          ObjectKind{ObjectKind::Text3d{TextBlock{}, 0.5F, std::nullopt}}, t};
  const Object3d cube{ObjectId::from_u128(7), "Box",
                      ObjectKind{ObjectKind::Cube{Color::hex(0xFFFFFF)}}, t};
  const Light spot{LightId::from_u128(7),
                   LightKind{LightKind::Spot{10, 0.5F, 0.25F}},
                   Color::hex(0xFFFFFF),
                   2,
                   t,
                   true};
  // A directional light has no numbers of its own, so its kind shrinks to the type tag. Black from
  // Color::hex still has alpha 1.
  const Light directional{LightId::from_u128(7),
                          LightKind{LightKind::Directional{}},
                          Color::hex(0x000000),
                          1,
                          t,
                          false};
  ObjectKind::Text3d bevelled{TextBlock{}, 1, TextBevel{0.1F, 3}};
  const Case cases[] = {
      {to_json_text(text_obj),
       R"({"id":)" + id +
           R"(,"name":"Title","kind":{"type":"text3d","text":{"runs":[],"align":"start","lineHeight":1.2},)"
           R"("depth":0.5,"bevel":null},"transform":)" +
           tj + "}"},
      {to_json_text(cube),
       R"({"id":)" + id + R"(,"name":"Box","kind":{"type":"cube","color":[1,1,1,1]},"transform":)" +
           tj + "}"},
      {to_json_text(ObjectKind{bevelled}),
       R"({"type":"text3d","text":{"runs":[],"align":"start","lineHeight":1.2},"depth":1,)"
       R"("bevel":{"depth":0.1,"segments":3}})"},
      {to_json_text(ObjectKind{ObjectKind::Model{AssetId::from_u128(7)}}),
       R"({"type":"model","asset":)" + id + "}"},
      {to_json_text(spot),
       R"({"id":)" + id +
           R"(,"kind":{"type":"spot","range":10,"outer_angle":0.5,"inner_angle":0.25},)"
           R"("color":[1,1,1,1],"intensity":2,"transform":)" +
           tj + R"(,"shadows":true})"},
      {to_json_text(directional),
       R"({"id":)" + id +
           R"(,"kind":{"type":"directional"},"color":[0,0,0,1],"intensity":1,)"
           R"("transform":)" +
           tj + R"(,"shadows":false})"},
      {to_json_text(LightKind{LightKind::Point{3}}), R"({"type":"point","range":3})"},
      {to_json_text(Asset{AssetId::from_u128(7), AssetKind::Gltf, "models/a.glb"}),
       R"({"id":)" + id + R"(,"kind":"gltf","path":"models/a.glb"})"},
      {to_json_text(ModelView::default_()), R"({"yaw":0,"pitch":0,"spin":0,"zoom":1,"clip":null})"},
      {to_json_text(std::vector{ReflectionMode::X, ReflectionMode::Z, ReflectionMode::Frosted}),
       R"(["x","z","frosted"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Spin or a clip is enough by itself: each of the two views sets one and leaves the other at its
// default.
TEST(ModelView, MovesWhenSpinningOrPlayingAClip) {
  ModelView spin, clip;
  spin.spin = 0.1F;
  clip.clip = "walk";
  EXPECT_FALSE(ModelView::default_().moves());
  EXPECT_TRUE(spin.moves());
  EXPECT_TRUE(clip.moves());
  EXPECT_TRUE(is_x(ReflectionMode::X));
  EXPECT_FALSE(is_x(ReflectionMode::Frosted));
}

}  // namespace
