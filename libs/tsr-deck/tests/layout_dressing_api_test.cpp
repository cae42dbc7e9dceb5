// The dressing part of the scene API as scripts call it: instances, models
// and their animation, spot lights, particles and the decoration modifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::layout_script {
namespace {

// The float nearest to pi / 2. The spot light test compares against it with EXPECT_EQ, so a
// shorter decimal would fail.
constexpr float kHalfPi = 1.5707964F;
// Pieces of script text that the tests paste into longer calls. kModel uses kPose, so it must stay
// below it: strings at this level are built in the order they are defined.
const std::string kPose = "pose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)";
const std::string kBar = "bar(\"b\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5)";
const std::string kModel = "model(\"m\", \"models/a.glb\", " + kPose + ", 1.0)";

// Bad arguments in these calls do not stop the script; the message travels in the error field of
// the decoration that comes back. That is why one helper serves both good and bad calls.
struct DressingApi : ::testing::Test {
  Programs store;
  Decoration decoration(const std::string& script) {
    auto r = store.engine().eval(script);
    const Decoration* d = r ? std::as_const(*r).host_ptr<Decoration>() : nullptr;
    EXPECT_NE(d, nullptr) << script << ": " << (r ? "not a decoration" : r.error().to_string());
    return d ? *d : Decoration{};
  }
  // An empty result means the decoration carries no error.
  std::string error(const std::string& script) { return decoration(script).error.value_or(""); }
};

TEST_F(DressingApi, Instances) {
  struct Case {
    std::string script;
    std::string error;
  };
  const Case cases[] = {
      {"instances(\"i\", \"sphere\", [], [])", ""},
      {"instances(\"i\", \"cuboid\", [" + kPose + ", 3], [4])",
       "instances: poses must be a list of pose(\u2026) (scale them with sized(pose, size))"},
      {"instances(\"i\", \"cuboid\", [], [\"#ff0000\", \"nope\"])",
       "instances: colors must be a list of \"#rrggbb\""},
      {"instances(\"i\", \"tube\", [], [], #{ points: [[0, 0, 0], [1, 0, 0]] })",
       "instances: a path geometry cannot be instanced"},
      {"instances(\"i\", \"blob\", [], [])", "instances: \"blob\" is not a geometry ("},
  };
  // Only the start of the message is compared, because the one for an unknown geometry goes on
  // after its opening bracket.
  for (const auto& c : cases) {
    const auto d = decoration(c.script);
    if (c.error.empty()) {
      EXPECT_EQ(d.error, std::nullopt) << c.script.substr(0, 80);
      EXPECT_NE(std::get_if<Instances>(&d.item), nullptr);
    } else {
      EXPECT_TRUE(d.error.value_or("").starts_with(c.error))
          << c.script.substr(0, 80) << ": " << d.error.value_or("");
      EXPECT_NE(std::get_if<Bar>(&d.item), nullptr) << "an error decoration is a bar";
    }
  }
  // Scripts cannot make arrays this long, so the limit is met directly.
  for (const std::size_t n : {50000U, 50001U}) {
    // 50000 copies are the most allowed, and 50001 is the first count refused. In this direct call
    // the poses are the fourth argument, whereas scripts pass them third.
    const rhai::Array poses(n, rhai::Dynamic::host(deck_model::Transform3d{}));
    const auto d = instances("i", "cuboid", {}, poses, {});
    EXPECT_EQ(d.error, n > 50000 ? std::optional<std::string>("instances: at most 50,000 copies")
                                 : std::nullopt)
        << n;
  }
  // Each pose keeps the scale that sized gave it, which is how a script sets the size of single
  // copies. The blanks around the colour are trimmed before it is parsed.
  const auto d =
      decoration("instances(\"i\", \"cuboid\", [sized(" + kPose + ", 2.0)], [\" #00ff00 \"])");
  const auto& item = std::get<Instances>(d.item);
  EXPECT_EQ(item.poses.front().scale, (deck_model::Vec3{2, 2, 2}));
  EXPECT_EQ(item.colors, std::vector<deck_model::Color>{*look::parse_color("#00ff00")});
}

TEST_F(DressingApi, ModelsAndAnimations) {
  // Two dots in a row are refused wherever they stand, even in a..b.glb, where they are part of a
  // file name and not a step up.
  for (const std::string path : {"../x.glb", "a..b.glb", "/abs.glb"}) {
    EXPECT_EQ(error("model(\"m\", \"" + path + "\", " + kPose + ", 1.0)"),
              "model: \"" + path + "\" must be a path inside the assets directory");
  }
  struct Size {
    std::string size;
    deck_model::Vec3 scale;
  };
  // The size argument replaces the scale of the pose, so the 5.0 from sized shows in no row. An
  // unusable size gives scale 1 without an error, and one zero spoils the whole list: [1.0, 0.0,
  // 1.0] becomes 1, 1, 1.
  for (const auto& c : {Size{"2", {2, 2, 2}}, Size{"[1.0, 0.0, 1.0]", {1, 1, 1}},
                        Size{"\"big\"", {1, 1, 1}}, Size{"[1, 2, 3]", {1, 2, 3}}}) {
    const auto d =
        decoration("model(\"m\", \"models/a.glb\", sized(" + kPose + ", 5.0), " + c.size + ")");
    EXPECT_EQ(d.error, std::nullopt) << c.size;
    EXPECT_EQ(d.pose.scale, c.scale) << c.size;
  }
  const auto plain = std::get<Model>(decoration(kModel).item);
  EXPECT_EQ(plain.clip, std::nullopt);
  EXPECT_EQ(plain.scene_index, 0U);
  // An empty clip name is stored as no name.
  EXPECT_EQ(std::get<Model>(decoration("animation(" + kModel + ", \"\", 2.0, true)").item).clip,
            (scene::Clip{std::nullopt, 2.0F, true}));
  // A NaN speed falls back to 1.0, and the clip name keeps its leading blank, since it is stored
  // as written.
  EXPECT_EQ(
      std::get<Model>(decoration("animation(" + kModel + ", \" Walk\", sqrt(-1.0), false)").item)
          .clip,
      (scene::Clip{" Walk", 1.0F, false}));
  EXPECT_EQ(error("animation(" + kBar + ", \"Walk\", 1.0, true)"),
            "animation: only a model has animation clips");
  // The index is held to 0 to 255. Plain narrowing to eight bits would turn 300 into 44 and pick
  // another scene.
  EXPECT_EQ(std::get<Model>(decoration("scene_index(" + kModel + ", 300)").item).scene_index, 255U);
  EXPECT_EQ(std::get<Model>(decoration("scene_index(" + kModel + ", -4)").item).scene_index, 0U);
  // Unlike animation, scene_index does not report an error on something that is not a model. The
  // whole decorations are compared, so no other field may change either.
  const std::string light = "point_light(\"l\", " + kPose + ", 2.0, 1.0, 0)";
  EXPECT_EQ(decoration("scene_index(" + light + ", 3)"), decoration(light))
      << "a light is returned unchanged";
}

TEST_F(DressingApi, SpotLightsAndParticles) {
  struct Case {
    std::string inner, outer;
    float want_inner, want_outer;
  };
  // The outer angle is settled first, between 0.01 and half pi, with NaN giving half pi. The inner
  // angle is then held to at most that: an inner 0.5 with an outer 0.0 gives 0.01 for both. A NaN
  // inner angle becomes 0.
  for (const auto& c :
       {Case{"2.0", "3.0", kHalfPi, kHalfPi}, Case{"0.5", "0.0", 0.01F, 0.01F},
        Case{"0.2", "sqrt(-1.0)", 0.2F, kHalfPi}, Case{"sqrt(-1.0)", "1.0", 0.0F, 1.0F}}) {
    const auto d = decoration("spot_light(\"s\", " + kPose + ", 5.0, 3.0, -1, " + c.inner + ", " +
                              c.outer + ")");
    const auto& l = std::get<Light>(d.item);
    EXPECT_EQ(l.kind, LightKind::Spot);
    EXPECT_EQ(l.outer_angle, c.want_outer) << c.outer;
    EXPECT_EQ(l.inner_angle, c.want_inner) << c.inner;
    EXPECT_EQ(l.range, 5.0F);
    EXPECT_EQ(d.palette, 0U) << "a negative palette is raised to 0";
  }
  // The first argument names the emitter as well, so the options need no name.
  const auto p = decoration("particles(\"sparks\", #{ count: 7 })");
  EXPECT_EQ(std::get<Particles>(p.item).emitter.count, 7U);
  EXPECT_EQ(std::get<Particles>(p.item).emitter.name, "sparks");
  EXPECT_EQ(error("particles(\"sparks\", #{ lifetime: \"long\" })"),
            "particles: lifetime must be a number");
}

TEST_F(DressingApi, Modifiers) {
  const auto red = look::parse_color("#ff0000");
  EXPECT_EQ(decoration("color(" + kBar + ", \"  #ff0000 \")").color, red);
  // The script's \t is a real tab, and the message shows it escaped again, with the leading blank
  // kept. The text is trimmed for parsing but quoted as it was given.
  EXPECT_EQ(error("color(" + kBar + ", \" nope\\t\")"), "color: \" nope\\t\" is not a colour");
  EXPECT_EQ(decoration("color(" + kBar + ", -2)").palette, 0U);
  // A string sets the colour and an integer sets the palette index. They are separate fields, so
  // the second call does not clear what the first one set.
  const auto both = decoration("color(color(" + kBar + ", \"#ff0000\"), 3)");
  EXPECT_EQ(both.color, red) << "the explicit colour stays";
  EXPECT_EQ(both.palette, 3U);
  // The modifier raises a negative glow to 0, although bar itself accepts one.
  EXPECT_EQ(decoration("emissive(" + kBar + ", -1.0)").emissive, 0.0F);
  EXPECT_EQ(decoration("material(" + kBar + ", #{ roughness: 0.2, emissive_color: \"blue\" })")
                .material->roughness,
            0.2F);
  EXPECT_EQ(error("material(" + kBar + ", #{ roughness: -0.5 })"),
            "material: roughness must be a number of at least 0, not -0.5");

  // Spin and sway share the single motion field, so whichever is applied last wins. The bob has a
  // field of its own and can run alongside either.
  const auto spun =
      decoration("spin(sway(bob(" + kBar + ", 1.0, 2.0, 3.0), 0.1, 2.0, 0.0), 0.0, 1.0, 0.0, 0.5)");
  EXPECT_EQ(spun.motion, (scene::Motion{scene::Spin{{0, 1, 0}, 0.5F}})) << "only the spin is left";
  EXPECT_EQ(spun.bob, (scene::Float{1.0F, 2.0F, 3.0F})) << "the bob stays";
  const auto swayed = decoration("sway(spin(" + kBar + ", 0.0, 1.0, 0.0, 0.5), 0.1, 2.0, 0.0)");
  EXPECT_EQ(swayed.motion, (scene::Motion{scene::Sway{0.1F, 2.0F, 0.0F}}));

  // Without a fifth argument the last field of the orbit is 0. The centre may be given in
  // integers.
  const std::string orbited = "orbit(" + kBar + ", [1, 2, 3], [0.0, 1.0, 0.0], 4.0)";
  EXPECT_EQ(decoration(orbited).orbit, (scene::Revolve{{1, 2, 3}, {0, 1, 0}, 4.0F, 0.0F}));
  // The outer call fails on its two-number centre. It must only add the error and leave the orbit
  // set by the inner call in place.
  const auto bad = decoration("orbit(" + orbited + ", [1, 2], [0, 1, 0], 4.0, 1.0)");
  EXPECT_EQ(bad.error, "orbit: centre and axis must be [x, y, z]");
  EXPECT_EQ(bad.orbit, (scene::Revolve{{1, 2, 3}, {0, 1, 0}, 4.0F, 0.0F}))
      << "the earlier orbit stays";

  EXPECT_TRUE(decoration("shadows(" + kBar + ", true)").shadows);
  // Offsets add to the position and do not replace it: 1 from the bar and 1 from each call make 3.
  const auto moved = decoration(
      "offset(offset(bar(\"b\", 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5), 1.0, 0.0, 0.0), 1.0, "
      "0.0, 0.0)");
  EXPECT_EQ(moved.pose.translation, (deck_model::Vec3{3, 0, 0}));
  // The error comes from the innermost call, so it has to pass through three copies to be seen at
  // the end.
  const std::string failed = "color(" + kBar + ", \"x\")";
  EXPECT_EQ(error("shadows(offset(spin(" + failed + ", 0.0, 1.0, 0.0, 1.0), 1.0, 0.0, 0.0), true)"),
            "color: \"x\" is not a colour")
      << "the error survives other modifiers";
}

}  // namespace
}  // namespace tsr_deck::layout_script
