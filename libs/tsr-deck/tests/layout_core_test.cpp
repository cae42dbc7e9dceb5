// The core library of layout scripts, evaluated as scripts see it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/scene.hpp"

namespace tsr_deck::layout_script {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Core : ::testing::Test {
  Programs store;

  rhai::Result<rhai::Dynamic> eval(const std::string& script) { return store.engine().eval(script); }
  // Only a float counts; an integer result fails here. The NaN returned on failure equals nothing,
  // so the caller's comparison fails as well.
  float number(const std::string& script) {
    auto r = eval(script);
    EXPECT_TRUE(r && r->is_float()) << script << ": " << (r ? "not a float" : r.error().to_string());
    return r && r->is_float() ? r->as_float() : std::nanf("");
  }
  // The decoration is returned by value because the pointer leads into r, which ends with this
  // call.
  Decoration decoration(const std::string& script) {
    auto r = eval(script);
    const Decoration* d = r ? std::as_const(*r).host_ptr<Decoration>() : nullptr;
    EXPECT_NE(d, nullptr) << script << ": " << (r ? "not a decoration" : r.error().to_string());
    return d ? *d : Decoration{};
  }
  deck_model::Transform3d transform(const std::string& script) {
    auto r = eval(script);
    const auto* t = r ? std::as_const(*r).host_ptr<deck_model::Transform3d>() : nullptr;
    EXPECT_NE(t, nullptr) << script;
    return t ? *t : deck_model::Transform3d{};
  }
};

TEST(SceneRand, StableSaltDependentAndNeverOne) {
  EXPECT_EQ(scene::rand("star", 3, 4), scene::rand("star", 3, 4));
  EXPECT_NE(scene::rand("star", 3, 4), scene::rand("star", 3, 5)) << "the salt changes it";
  EXPECT_NE(scene::rand("star", 3, 4), scene::rand("stars", 3, 4)) << "the seed changes it";
  // Starting at the opposite ends lets the samples pull both bounds into place. With 20000 evenly
  // spread values, missing the top or bottom hundredth would be all but impossible, and the fixed
  // seed and salt make each run the same.
  float lowest = 1, highest = 0;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    const float v = scene::rand("range", i, 7);
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  EXPECT_GE(lowest, 0.0F);
  EXPECT_LT(highest, 1.0F);
  EXPECT_GT(highest, 0.99F) << "it spreads over [0, 1)";
  EXPECT_LT(lowest, 0.01F);
}

TEST_F(Core, MathsFunctions) {
  struct Case {
    std::string script;
    float want;
  };
  // sqrt(-1.0) is how a script gets a NaN. A NaN value clamps to the lower bound, and a NaN bound
  // is ignored. With the bounds swapped the upper one is applied last: 0.5 is raised to 1.0, then
  // lowered to 0.0.
  const Case cases[] = {
      {"clamp(5.0, 0.0, 1.0)", 1.0F},
      {"clamp(0.5, 1.0, 0.0)", 0.0F},  // lo above hi gives hi
      {"clamp(sqrt(-1.0), 0.0, 1.0)", 0.0F},
      {"clamp(0.25, sqrt(-1.0), 1.0)", 0.25F},
      {"atan2_rad(1.0, 0.0)", kPi / 2},
      {"atan2_rad(0.0, -1.0)", kPi},
      {"sin_rad(" + std::to_string(kPi / 6) + ")", 0.5F},
      {"cos_rad(0.0)", 1.0F},
  };
  // The tolerance is needed because to_string writes six decimals: 0.523599 stands in for pi / 6,
  // which shifts the sine by about 2e-7.
  for (const auto& c : cases) EXPECT_NEAR(number(c.script), c.want, 1e-6F) << c.script;
  // Integers are not converted to floats for these functions, so a script must write 1.0 and not
  // 1.
  for (const std::string script : {"sin_rad(1)", "clamp(1, 0.0, 1.0)", "cos_rad(\"x\")"}) {
    const auto r = eval(script);
    ASSERT_FALSE(r) << script;
    EXPECT_EQ(r.error().kind, rhai::ErrorKind::FunctionNotFound) << script << ": " << r.error().to_string();
  }
}

TEST_F(Core, NoiseIsTheSceneRandom) {
  EXPECT_EQ(number("noise(\"grass\", 3, 4)"), scene::rand("grass", 3, 4));
  // The unsigned number is 2^64 - 1, the bit pattern of -1 in 64 bits.
  EXPECT_EQ(number("noise(\"grass\", -1, 4)"), scene::rand("grass", 18446744073709551615ULL, 4))
      << "a negative a is its two's complement";
  // 4294967300 is 2^32 + 4, so dropping the high bits leaves 4.
  EXPECT_EQ(number("noise(\"grass\", 3, 4294967300)"), scene::rand("grass", 3, 4)) << "b keeps its low 32 bits";
}

TEST_F(Core, PoseTurnsYawPitchRollInThatOrder) {
  // The arguments are x, y, z, yaw, pitch, roll. 1.5708 is only close to a quarter turn, hence the
  // tolerance of 1e-4 on the turned axes, while position and scale are copied and compare exactly.
  const auto quarter = transform("pose(1.0, 2.0, 3.0, 1.5708, 0.0, 0.0)");
  const auto z = quarter.rotation.rotate({0, 0, 1});
  EXPECT_NEAR(z.x, 1.0F, 1e-4F);
  EXPECT_NEAR(z.z, 0.0F, 1e-4F);
  EXPECT_EQ(quarter.translation, (deck_model::Vec3{1, 2, 3}));
  EXPECT_EQ(quarter.scale, (deck_model::Vec3{1, 1, 1}));
  // Pitch about the turned x axis lays +Y onto +Z, which the yaw then turns
  // onto +X.
  const auto both = transform("pose(0.0, 0.0, 0.0, 1.5708, 1.5708, 0.0)");
  const auto up = both.rotation.rotate({0, 1, 0});
  EXPECT_NEAR(up.x, 1.0F, 1e-4F) << "pitch about the turned x axis lays +Y onto +X";
  const auto rolled = transform("pose(0.0, 0.0, 0.0, 0.0, 0.0, 1.5708)").rotation.rotate({1, 0, 0});
  EXPECT_NEAR(rolled.y, 1.0F, 1e-4F) << "roll about +Z";
}

TEST_F(Core, MakersFillTheirFieldsAndNothingElse) {
  // After the name come position, size and glow; the size has no field of its own and ends up as
  // the scale of the pose.
  const auto bar = decoration("bar(\"b\", 1.0, 2.0, 3.0, 2.0, 0.5, 0.5, -1.0)");
  EXPECT_EQ(bar.name, "b");
  EXPECT_TRUE(std::holds_alternative<Bar>(bar.item));
  EXPECT_EQ(bar.pose.translation, (deck_model::Vec3{1, 2, 3}));
  EXPECT_EQ(bar.pose.scale, (deck_model::Vec3{2.0F, 0.5F, 0.5F}));
  EXPECT_EQ(bar.emissive, -1.0F) << "a bar keeps a negative glow";

  // The numbers are the position, the yaw, then the two kept in the Label. No glow is passed, so
  // 0.08 is the label's own default.
  const auto label = decoration("label(\"l\", \"Hello\", 0.0, 1.0, 0.0, 3.14159265, 0.2, -0.05)");
  ASSERT_TRUE(std::holds_alternative<Label>(label.item));
  EXPECT_EQ(std::get<Label>(label.item), (Label{"Hello", 0.2F, -0.05F})) << "a negative depth stays";
  EXPECT_EQ(label.emissive, 0.08F);
  EXPECT_NEAR(label.pose.rotation.rotate({0, 0, 1}).z, -1.0F, 1e-5F) << "yaw pi faces it the other way";

  const auto point = decoration("point_light(\"p\", pose(0.0, 1.0, 0.0, 0.0, 0.0, 0.0), 5.0, 2.0, -3)");
  EXPECT_EQ(std::get<Light>(point.item), (Light{LightKind::Point, 5.0F, 0.0F, 0.0F, 2.0F}));
  EXPECT_EQ(point.palette, 0U) << "a negative palette index becomes 0";
  EXPECT_EQ(point.pose.translation.y, 1.0F);
  // A directional light takes one number fewer than a point light, and the field that held 5.0
  // above stays 0.
  const auto sun = decoration("directional_light(\"s\", pose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0), 3.0, 2)");
  EXPECT_EQ(std::get<Light>(sun.item), (Light{LightKind::Directional, 0.0F, 0.0F, 0.0F, 3.0F}));
  EXPECT_EQ(sun.palette, 2U);
  EXPECT_EQ(sun.emissive, 0.0F);

  // Fields that a maker has no argument for must stay unset, so that a later modifier is the only
  // thing that can fill them. The palette is checked apart for the bar, since the lights do set
  // it.
  for (const auto& d : {bar, label, point, sun}) {
    EXPECT_EQ(d.plane, std::nullopt) << d.name;
    EXPECT_EQ(d.color, std::nullopt) << d.name;
    EXPECT_EQ(d.pulse, std::nullopt) << d.name;
    EXPECT_EQ(d.clearance, std::nullopt) << d.name;
    EXPECT_EQ(d.error, std::nullopt) << d.name;
    EXPECT_FALSE(d.shadows) << d.name;
  }
  EXPECT_EQ(bar.palette, std::nullopt);
}

TEST_F(Core, ModifiersChangeOneFieldOfACopy) {
  const std::string b = "bar(\"b\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5)";
  EXPECT_EQ(decoration("on_plane(" + b + ", -1)").plane, -1) << "unchecked";
  EXPECT_EQ(decoration("clearance(" + b + ", -2.0)").clearance, 0.0F);
  // A NaN clearance ends at 0 like a negative one, so it cannot reach later arithmetic.
  EXPECT_EQ(decoration("clearance(" + b + ", sqrt(-1.0))").clearance, 0.0F);
  EXPECT_EQ(decoration("clearance(" + b + ", 0.7)").clearance, 0.7F);
  // Calls nest from the inside out: 1.0, 2.0, 3.0 is set first and then overwritten as a whole.
  // The glow of 0.5 comes from the bar and is not touched by the pulse.
  const auto pulsed = decoration("pulse(pulse(" + b + ", 1.0, 2.0, 3.0), 0.5, 4.0, 0.0)");
  EXPECT_EQ(pulsed.pulse, (scene::Pulse{0.5F, 4.0F, 0.0F})) << "the later pulse replaces the earlier";
  EXPECT_EQ(pulsed.emissive, 0.5F);
  // The script ends with d and not e, so a modifier that wrote through to its argument would show
  // up as plane 2.
  const auto kept = decoration("let d = " + b + "; let e = on_plane(d, 2); d");
  EXPECT_EQ(kept.plane, std::nullopt) << "the modifier changed a copy";
  // A period of 0 is raised to 0.1, so 0.025 is a quarter of it, where a sine peaks: 1 + 0.5 * 1 =
  // 1.5. Without the minimum the period would be a divisor of 0.
  EXPECT_NEAR((scene::Pulse{0.5F, 0.0F, 0.0F}).factor(0.025F), 1.5F, 1e-5F) << "the period is at least 0.1";
}

// Argument kinds that match no registration find no function.
TEST_F(Core, MismatchedArgumentsFindNoFunction) {
  const std::string b = "bar(\"b\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5)";
  // The first two calls pass integers where floats are registered, and the third leaves out the
  // pose and size. The explicit std::string gives the braced list one element type, without which
  // the loop would not compile.
  for (const std::string& script : {"emissive(" + b + ", 1)", "spin(" + b + ", 0, 1, 0, 1)",
                                    std::string("shape(\"s\", \"sphere\", #{})")}) {
    const auto r = eval(script);
    ASSERT_FALSE(r) << script;
    EXPECT_EQ(r.error().kind, rhai::ErrorKind::FunctionNotFound) << script;
  }
}

}  // namespace
}  // namespace tsr_deck::layout_script
