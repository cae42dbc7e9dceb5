/*
 * Pins down the value types of the animation model: which interpolations count as valid, how
 * property paths sort, and how values are spelled as text. The tests build values through the
 * factory functions and compare results directly, with no channel or evaluator involved. Invalid
 * parameters can still be constructed, and is_valid() is what reports them.
 */
#include "deck_anim/types.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace deck_anim::types {
namespace {

using I = KeyframeInterpolation;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bezier offsets need only be finite, whatever their sign. Stiffness must be above zero and
// finite, damping zero or more, and a step count at least 1. The x values of a CSS curve stay
// within 0 to 1, both ends included, while its y values may be any finite number. Negative zero
// compares equal to zero, so it passes as damping.
TEST(Interpolation, Validity) {
  struct Case {
    const char* name;
    KeyframeInterpolation interpolation;
    bool valid;
  };
  const Case cases[] = {
      {"hold", I::hold(), true},
      {"linear", I::linear(), true},
      {"ease", I::ease(EasingFunction::Elastic, EasingMode::EaseOut), true},
      {"bezier finite", I::bezier({1, -1e300}, {-5, 2}), true},
      {"bezier infinite dv", I::bezier({1, kInf}, {-5, 2}), false},
      {"bezier NaN dt", I::bezier({1, 1}, {kNaN, 2}), false},
      {"spring", I::spring(1, 0), true},
      {"spring negative zero damping", I::spring(1, -0.0), true},
      {"spring zero stiffness", I::spring(0, 1), false},
      {"spring negative damping", I::spring(1, -0.1), false},
      {"spring infinite stiffness", I::spring(kInf, 1), false},
      {"spring NaN damping", I::spring(1, kNaN), false},
      {"steps 1", I::steps(1), true},
      {"steps 0", I::steps(0), false},
      {"css edges", I::css_bezier(1, -5, 0, 7), true},
      {"css x1 past 1", I::css_bezier(1.01, 0, 0, 0), false},
      {"css x2 NaN", I::css_bezier(0, 0, kNaN, 0), false},
      {"css y infinite", I::css_bezier(0, kInf, 0, 0), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.interpolation.is_valid(), c.valid) << c.name;
  EXPECT_EQ(I(), I::linear());
  EXPECT_EQ(Keyframe(1, 2).interpolation, I::linear());
  EXPECT_EQ(Keyframe::with(I::hold(), 1, 2).interpolation, I::hold());
}

// Each line below changes the part that should decide while a later part points the other way, so
// the order of comparison matters: "b" on a layer still sorts before "a" on kind 1.
TEST(PropertyPath, OrdersByKindIdThenBytes) {
  const PropertyPath layer_b = PropertyPath::layer("b");
  const PropertyPath layer_ab = PropertyPath::layer("ab");
  const PropertyPath layer_a = PropertyPath::layer("a");
  const PropertyPath kind1_low(PathTarget::of(1, {0, 5}), "a");
  const PropertyPath kind1_high(PathTarget::of(1, {1, 0}), "a");
  const PropertyPath kind4(PathTarget::of(4, {9, 9}), "a");
  EXPECT_LT(layer_a, layer_ab);  // a prefix sorts first
  EXPECT_LT(layer_ab, layer_b);
  EXPECT_LT(layer_b, kind1_low);
  EXPECT_LT(kind1_low, kind1_high);  // the high half counts most
  // Kind outranks the identifier.
  EXPECT_LT(kind1_high, kind4);
  EXPECT_EQ(kind4.target.id(), AnimId{});  // kind 4 carries no identifier
  // 0xC3 is 195 as an unsigned byte and sorts after "z" (122). As a signed char it would be -61
  // and sort first.
  EXPECT_LT(PropertyPath::layer("z"), PropertyPath::layer("\xC3\xA9"));  // bytes, unsigned
}

// name() gives the camelCase spelling, debug_text() the enumerator's own. Whole doubles keep a
// decimal, as in 1.0, while a step count prints as a plain integer.
TEST(Names, EnumerationNames) {
  EXPECT_EQ(name(EasingFunction::Elastic), "elastic");
  EXPECT_EQ(name(EasingMode::EaseInOut), "easeInOut");
  EXPECT_EQ(handles::name(handles::CurveHandleMode::ClampedAutomatic), "clampedAutomatic");
  EXPECT_EQ(handles::debug_text(handles::CurveHandleMode::ClampedAutomatic), "ClampedAutomatic");
  EXPECT_EQ(debug_text(I::ease(EasingFunction::Quad, EasingMode::EaseInOut)), "Ease(Quad, EaseInOut)");
  EXPECT_EQ(debug_text(I::bezier({1, -2.5}, {-1, 0})),
            "Bezier { handle_out: ControlOffset { dt: 1.0, dv: -2.5 }, next_handle_in: ControlOffset { dt: -1.0, dv: 0.0 } }");
  EXPECT_EQ(debug_text(I::steps(4)), "Steps(4)");
}

}  // namespace
}  // namespace deck_anim::types
