// Vectors and transforms of the 3D scene as scripts write them.
#include <gtest/gtest.h>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/api/scene_api.hpp"

namespace {

using namespace tsr_script::api::scene;
namespace api = tsr_script::api;

// Evaluates map literals with the script API registered, so that calls such as quat_euler work
// inside them, and turns results and errors into text that a table row can compare.
struct Engine {
  rhai::Engine engine = tsr_deck::rhai_engine::engine();
  Engine() { api::register_(engine); }
  // A script that fails to evaluate is reported here with its source, and an empty value is
  // returned because EXPECT does not end the test.
  rhai::Dynamic value(const std::string& script) {
    auto r = engine.eval(script);
    EXPECT_TRUE(r.has_value()) << script;
    return r ? *r : rhai::Dynamic{};
  }
  // An error raised with a value keeps it on the innermost error, so that value is shown first;
  // without one the error's own message is used.
  std::string message(const rhai::Error& e) const {
    const auto& inner = e.innermost();
    return inner.value ? rhai::to_display(engine, *inner.value) : inner.message;
  }
  // The pose text of the result, or the error's message.
  std::string pose(const Transform& base, const std::string& map_script) {
    // The base supplies every part the map leaves out, and the label "transform" becomes the
    // prefix of the error messages.
    auto r = pose_arg(engine, base, value(map_script).map(), "transform");
    return r ? pose_text(*r) : "error: " + message(r.error());
  }
};

// Compares component by component, so a quaternion and its negation count as different although
// they turn a vector the same way.
bool near(const deck_model::Quat& a, const deck_model::Quat& b) {
  return std::abs(a.x - b.x) < 1e-6F && std::abs(a.y - b.y) < 1e-6F &&
         std::abs(a.z - b.z) < 1e-6F && std::abs(a.w - b.w) < 1e-6F;
}

TEST(SceneValues, PoseArg) {
  Engine e;
  // Three different non-zero components make a kept translation distinguishable from a default one
  // and from swapped axes.
  const Transform base = Transform::from_translation({1, 2, 3});
  const std::string rest = " r 0.0,0.0,0.0 s 1.00,1.00,1.00";
  // A single number fills all three axes, so rotation: 30 reads back as 30.0,30.0,30.0. The key w
  // decides how a rotation map is read: with it the map is a quaternion and is normalised (w: 2
  // gives no rotation), without it the map must hold three angles. A translation ignores an extra
  // w. The last row has two mistakes and expects the unknown key to be reported before the bad
  // scale.
  const struct {
    const char* map;
    std::string want;
  } cases[] = {
      {"#{}", "t 1.000,2.000,3.000" + rest},
      {"#{ scale: 2 }", "t 1.000,2.000,3.000 r 0.0,0.0,0.0 s 2.00,2.00,2.00"},
      {"#{ scale: [0, -1, 2.5] }", "t 1.000,2.000,3.000 r 0.0,0.0,0.0 s 0.00,-1.00,2.50"},
      {"#{ translation: 5 }", "t 5.000,5.000,5.000" + rest},
      {"#{ translation: #{ x: 0, y: 0.5, z: -2, w: 9 } }", "t 0.000,0.500,-2.000" + rest},
      {"#{ rotation: 30 }", "t 1.000,2.000,3.000 r 30.0,30.0,30.0 s 1.00,1.00,1.00"},
      {"#{ rotation: #{ x: 0, y: 0, z: 0, w: 2 } }", "t 1.000,2.000,3.000" + rest},
      {"#{ rotation: #{ x: 0, y: 0, z: 0, w: 0 } }",
       "error: transform.rotation: a quaternion of length 0 is not a rotation"},
      {"#{ rotation: #{ y: 0, z: 0, w: 1 } }", "error: transform.rotation needs 'x'"},
      {"#{ rotation: #{ x: 1 } }",
       "error: transform.rotation must be a quaternion #{ x, y, z, w } (quat_euler) or angles "
       "#{ x, y, z } in degrees"},
      {"#{ rotation: \"up\" }",
       "error: transform.rotation must be a quaternion #{ x, y, z, w } (quat_euler) or angles "
       "#{ x, y, z } in degrees"},
      {"#{ translation: [1, 2] }", "error: transform.translation must have three numbers"},
      {"#{ translation: \"up\" }",
       "error: transform.translation must be vec3(x, y, z), #{ x, y, z } or a number, not "
       "string"},
      {"#{ translation: #{ x: 1, y: 2 } }", "error: transform.translation needs 'z'"},
      {"#{ translation: [1, \"2\", 3] }",
       "error: transform.translation must be a number, not string"},
      {"#{ scale: [1, 2, 3, 4] }", "error: transform.scale must have three numbers"},
      {"#{ position: 1, scale: \"x\" }",
       "error: transform: unknown option 'position' (options: translation, rotation, scale)"},
  };
  for (const auto& c : cases) EXPECT_EQ(e.pose(base, c.map), c.want) << c.map;
}

TEST(SceneValues, RotationFormsAgree) {
  Engine e;
  const char* forms[] = {"#{ rotation: [0, 90, 0] }", "#{ rotation: #{ x: 0, y: 90, z: 0 } }",
                         "#{ rotation: quat_euler(0, 90, 0) }"};
  // 1.5707964 is 90 degrees in radians, so all three forms must give a quarter turn about y.
  const auto want = deck_model::Quat::from_axis_angle({0, 1, 0}, 1.5707964F);
  for (const char* form : forms) {
    auto r = pose_arg(e.engine, {}, e.value(form).map(), "transform");
    ASSERT_TRUE(r) << form;
    EXPECT_TRUE(near(r->rotation, want)) << form;
  }
  // Angles compose about x, then y, then z, as quat_euler does.
  auto mixed = pose_arg(e.engine, {}, e.value("#{ rotation: [30, 60, 10] }").map(), "t");
  // Three different angles are needed here, since a turn about one axis comes out the same in any
  // order of composition.
  auto euler = pose_arg(e.engine, {}, e.value("#{ rotation: quat_euler(30, 60, 10) }").map(), "t");
  ASSERT_TRUE(mixed && euler);
  EXPECT_TRUE(near(mixed->rotation, euler->rotation));
  EXPECT_NE(pose_text(*mixed).find("r 30.0,60.0,10.0"), std::string::npos) << pose_text(*mixed);
}

TEST(SceneValues, MapsRoundTrip) {
  Engine e;
  Transform t;
  t.translation = {0, 0.5F, -2};
  t.rotation = euler_degrees({10, 20, 30});
  t.scale = {2, 1, 0.5F};
  // The default base differs from t in every part, so equality shows that each value came out of
  // the map. The comparison is exact, which leaves no room for rounding in the rotation.
  auto back = pose_arg(e.engine, {}, pose_map(t), "transform");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, t);
  EXPECT_TRUE(pose_text(t).starts_with("t 0.000,0.500,-2.000")) << pose_text(t);
  // An integer is accepted as a number and spread over the three axes.
  auto five = vec3_arg(e.engine, rhai::Dynamic(rhai::INT{5}), "v");
  ASSERT_TRUE(five);
  EXPECT_EQ(*five, (deck_model::Vec3{5, 5, 5}));
  auto bad = vec3_arg(e.engine, rhai::Dynamic(true), "look_at");
  ASSERT_FALSE(bad);
  EXPECT_EQ(e.message(bad.error()),
            "look_at must be vec3(x, y, z), #{ x, y, z } or a number, not bool");
  const auto m = vec3_map({1, 2, 3});
  EXPECT_EQ(m.at("z").as_float(), 3.0F);
}

}  // namespace
