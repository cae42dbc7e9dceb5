/*
 * Pins the JSON form of keyframe curves, handle offsets, handle modes and easing names, in both
 * directions. The reader is lenient in shape, taking objects or arrays, but strict about content,
 * and the tests compare its error messages word for word. A curve has to pass the structural
 * reading first and then the checks on its numbers. The writer produces one canonical text, which
 * must read back as an equal curve.
 */
#include "tsr_model/keyframes/curve_json.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace tsr_model::keyframes {
namespace {

using I = KeyframeInterpolation;
using Want = std::variant<I, std::string>;

TEST(CurveJson, ReadsInterpolationsAndReportsEachFault) {
  const std::string exactly_one = "Keyframe interpolation must contain exactly one selector";
  // The order of these names is also the order of positions when the curve is given as an array,
  // so [null,{}] skips `hold` and selects `linear`.
  const std::string selectors =
      "expected one of `hold`, `linear`, `bezier`, `ease`, `spring`, `steps`, `cssBezier`";
  struct Case {
    std::string_view text;
    Want want;
  };
  // A null selector counts as absent: {"hold":null,"linear":{}} is linear, while {"hold":null} has
  // no selector at all. Arrays fill fields by position, so eight nulls are one more than the seven
  // selectors and fail on length, whereas an empty array fails for want of a selector. 4294967295
  // is the largest u32 and still a valid step count. A damping of -0.0 passes the "at least 0"
  // check. The truncated text is 12 characters long, which is the column reported.
  const Case cases[] = {
      {R"({"linear":{}})", I::linear()},
      {R"({"hold":{}})", I::hold()},
      {R"({"linear":{"anything":[1,2]}})", I::linear()},
      {R"({"hold":null,"linear":{}})", I::linear()},
      {R"({"bezier":{"handleOut":{"dt":1,"dv":2.5},"nextHandleIn":{"dt":-1,"dv":0,"extra":true}}})",
       I::bezier({1, 2.5}, {-1, 0})},
      {R"({"bezier":[[1,2],{"dt":-3,"dv":4}]})", I::bezier({1, 2}, {-3, 4})},
      {R"({"ease":{"function":"bounce","mode":"easeIn"}})", I::ease(EasingFunction::Bounce, EasingMode::EaseIn)},
      {R"({"ease":{"function":{"expo":null},"mode":"easeInOut"}})",
       I::ease(EasingFunction::Expo, EasingMode::EaseInOut)},
      {R"({"spring":{"stiffness":1,"damping":0}})", I::spring(1, 0)},
      {R"({"spring":{"stiffness":1,"damping":-0.0}})", I::spring(1, -0.0)},
      {R"({"steps":{"count":3}})", I::steps(3)},
      {R"({"steps":[4294967295]})", I::steps(4294967295u)},
      {R"({"cssBezier":{"x1":1,"y1":-5,"x2":0,"y2":7}})", I::css_bezier(1, -5, 0, 7)},
      {R"([null,{}])", I::linear()},
      {R"({"linear":{},"linear":null,"steps":{"count":2}})", I::steps(2)},  // the last "linear" counts
      // Exactly one selector.
      {R"({})", exactly_one},
      {R"({"hold":null})", exactly_one},
      {R"({"linear":{},"hold":{}})", exactly_one},
      {R"([])", exactly_one},
      // The curve checks.
      {R"({"steps":{"count":0}})", "Steps needs at least one step"},
      {R"({"spring":{"stiffness":0,"damping":1}})", "Spring needs a positive stiffness and a damping of at least 0"},
      {R"({"spring":{"stiffness":1,"damping":-1}})", "Spring needs a positive stiffness and a damping of at least 0"},
      {R"({"cssBezier":{"x1":1.01,"y1":0,"x2":0,"y2":0}})", "cubic-bezier x values must lie in 0..1"},
      {R"({"cssBezier":{"x1":0,"y1":0,"x2":-0.5,"y2":0}})", "cubic-bezier x values must lie in 0..1"},
      // Structural faults in the reader's wording.
      {R"({"linear":{},"extra":1})", "unknown field `extra`, " + selectors},
      {R"({"steps":{"count":0},"extra":1})", "unknown field `extra`, " + selectors},  // names come first
      {R"({"linear":true})", "invalid type: boolean `true`, expected struct Empty"},
      {R"({"linear":[1]})", "invalid length 1, expected fewer elements in array"},
      {R"({"steps":{"count":2.5}})", "invalid type: floating point `2.5`, expected u32"},
      {R"({"steps":{"count":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"ease":{"function":"sine"}})", "missing field `mode`"},
      {R"({"ease":{"function":"sine","mode":"EaseIn"}})",
       "unknown variant `EaseIn`, expected one of `easeIn`, `easeOut`, `easeInOut`"},
      {R"({"ease":{"function":"linear","mode":"easeIn"}})",
       "unknown variant `linear`, expected one of `sine`, `quad`, `cubic`, `quart`, `quint`, `expo`, `circ`, "
       "`back`, `bounce`, `elastic`"},
      {R"({"bezier":{"handleOut":{"dt":1},"nextHandleIn":{"dt":0,"dv":0}}})", "missing field `dv`"},
      {R"([null,null,null,null,null,null,null,null])", "invalid length 8, expected fewer elements in array"},
      {R"("linear")", "invalid type: string \"linear\", expected struct InterpolationRepr"},
      {R"({"linear":{})", "EOF while parsing an object at line 1 column 12"},
  };
  for (const auto& c : cases) {
    const auto got = interpolation_from_json(c.text);
    // The type held by the variant sets the expectation: a curve means the text must be accepted,
    // a string means it must be refused with exactly that message.
    if (const auto* want = std::get_if<I>(&c.want)) {
      // Stops at the first failure, because a failed result has no value to compare below.
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), std::get<std::string>(c.want)) << c.text;
    }
  }
}

TEST(CurveJson, HandleOffsetsAndNames) {
  // Fields are found by name, not by order: dv comes first in the text, yet the offset is built as
  // dt, dv. The unknown field "other" is ignored here, although an unknown selector in a curve is
  // an error.
  EXPECT_EQ(control_offset_from_json(R"({"dv":2,"dt":-1,"other":0})"), ControlOffset(-1, 2));
  EXPECT_EQ(control_offset_from_json(R"({"dt":1})").error(), "missing field `dv`");
  EXPECT_EQ(handle_mode_from_json(R"("clampedAutomatic")"), CurveHandleMode::ClampedAutomatic);
  EXPECT_EQ(handle_mode_from_json(R"("clamped")").error(),
            "unknown variant `clamped`, expected one of `free`, `aligned`, `automatic`, `clampedAutomatic`");
  EXPECT_EQ(easing_mode_from_json(R"("easeIn")"), EasingMode::EaseIn);
  // The spelling of the C++ enumerator is not accepted; JSON names start with a lower-case letter.
  EXPECT_FALSE(easing_mode_from_json(R"("EaseIn")"));
  EXPECT_EQ(easing_function_from_json(R"("circ")"), EasingFunction::Circ);
  EXPECT_EQ(handle_mode_to_json(CurveHandleMode::Aligned), R"("aligned")");
  // A whole number held as a double is written with a fraction, so -2 becomes -2.0.
  EXPECT_EQ(control_offset_to_json({0.5, -2}), R"({"dt":0.5,"dv":-2.0})");
}

TEST(CurveJson, WritesTheCanonicalFormAndReadsItBack) {
  struct Case {
    I curve;
    std::string_view text;
  };
  // Fields come out in alphabetical order, as "damping" before "stiffness" and "x2" before "y1"
  // show. Doubles carry a fraction or an exponent, as in 1.0 and 1e16, while the integer step
  // count stays a bare 4.
  const Case cases[] = {
      {I::hold(), R"({"hold":{}})"},
      {I::linear(), R"({"linear":{}})"},
      {I::bezier({1, 2}, {-0.5, 1e16}), R"({"bezier":{"handleOut":{"dt":1.0,"dv":2.0},"nextHandleIn":{"dt":-0.5,"dv":1e16}}})"},
      {I::ease(EasingFunction::Quad, EasingMode::EaseInOut), R"({"ease":{"function":"quad","mode":"easeInOut"}})"},
      {I::spring(120, 1e-7), R"({"spring":{"damping":1e-7,"stiffness":120.0}})"},
      {I::steps(4), R"({"steps":{"count":4}})"},
      {I::css_bezier(0.25, 0.1, 0.25, 1), R"({"cssBezier":{"x1":0.25,"x2":0.25,"y1":0.1,"y2":1.0}})"},
  };
  for (const auto& c : cases) {
    // Compared as text, so a change of field order or number format fails even if the curve would
    // still read back equal.
    EXPECT_EQ(interpolation_to_json(c.curve), c.text);
    // Reading back must restore the exact numbers, including 1e-7 and 1e16.
    EXPECT_EQ(interpolation_from_json(c.text), c.curve) << c.text;
  }
}

}  // namespace
}  // namespace tsr_model::keyframes
