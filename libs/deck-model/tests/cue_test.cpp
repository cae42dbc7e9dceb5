/*
 * Tests cue records, easing curves, camera framing and distance fades against fixed expected
 * values. Several tests loop over a table of cases, and the failing case is printed with the
 * mismatch. The JSON cases compare whole strings, so key order, number format and left-out keys
 * are all part of the contract. Values such as NaN, negative zero and out-of-range settings are
 * included to pin down how they are normalised.
 */
#include "deck_model/cue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "deck_model/deck.hpp"
#include "deck_model/json.hpp"
#include "non_finite.hpp"

namespace {

using namespace deck_model;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;

using deck_model_test::nan;

// Takes a plain function pointer, so the lambdas passed in can't capture; they can still use nan
// because it has namespace scope. Starting from the default means each case shows only what it
// changes.
Transition with(void (*change)(Transition&)) {
  Transition t = Transition::default_();
  change(t);
  return t;
}

TEST(Cue, WritesItsRecordsInOrder) {
  const std::string id1 = R"("00000000-0000-0000-0000-000000000001")";
  const std::string id2 = R"("00000000-0000-0000-0000-000000000002")";
  const std::string id3 = R"("00000000-0000-0000-0000-000000000003")";
  // The default transition, reused wherever a change must leave no trace in the output.
  const std::string plain = R"({"kind":"cameraMove","duration":1.2,"easing":"cubicInOut"})";
  CameraSpec camera{CameraId::from_u128(1), "Wide", Transform3d{}, 50.0F, std::nullopt, 2.8F};
  // Differs only in focus distance, to show that the key is kept in both cases: null when unset,
  // the number when set.
  CameraSpec focused = camera;
  focused.focus_distance = 3.5F;
  const std::string pose = to_json_text(Transform3d{});
  struct Case {
    const char* what;
    std::string got, want;
  };
  const Case cases[] = {
      {"default transition", to_json_text(Transition::default_()), plain},
      {"cut, linear", to_json_text(with([](Transition& t) {
         t.kind = TransitionKind::Cut;
         t.easing.value = EasingName::Linear{};
       })),
       R"({"kind":"cut","duration":1.2,"easing":"linear"})"},
      {"effect with program, direction, arc and lift", to_json_text(with([](Transition& t) {
         t.kind = TransitionKind::Effect;
         t.duration = 0.5F;
         t.effect = "wipe";
         t.program = SharedText("fn main() {}");
         t.direction = {1.0F, 0.0F};
         t.arc = 0.25F;
         t.lift = -1.0F;
       })),
       R"({"kind":"effect","duration":0.5,"easing":"cubicInOut","effect":"wipe",)"
       R"("program":"fn main() {}","direction":[1,0],"arc":0.25,"lift":-1})"},
      {"negative zeros are left out", to_json_text(with([](Transition& t) {
         // Negative zero compares equal to zero, so these fields count as unset and the text
         // equals the default. NaN isn't equal to zero, so the next case expects the key with
         // null, as JSON has no NaN.
         t.direction = {-0.0F, 0.0F};
         t.arc = t.lift = -0.0F;
       })),
       plain},
      {"NaN arc is written", to_json_text(with([](Transition& t) { t.arc = nan; })),
       R"({"kind":"cameraMove","duration":1.2,"easing":"cubicInOut","arc":null})"},
      {"spring", to_json_text(EasingName{EasingName::Spring{120, 14}}),
       R"({"spring":{"stiffness":120,"damping":14}})"},
      {"steps", to_json_text(EasingName{EasingName::Steps{4}}), R"({"steps":{"count":4}})"},
      {"cubic bezier", to_json_text(EasingName{EasingName::CubicBezier{0.25F, 0.1F, 0.25F, 1.0F}}),
       R"({"cubicBezier":{"x1":0.25,"y1":0.1,"x2":0.25,"y2":1}})"},
      {"kinds",
       to_json_text(std::vector{TransitionKind::Cut, TransitionKind::CameraMove,
                                TransitionKind::MagicMove, TransitionKind::Dissolve,
                                TransitionKind::Effect}),
       R"(["cut","cameraMove","magicMove","dissolve","effect"])"},
      {"click", to_json_text(CueTrigger::click()), R"({"type":"click"})"},
      {"timer", to_json_text(CueTrigger::timer(2.5F)), R"({"type":"timer","seconds":2.5})"},
      {"auto", to_json_text(CueTrigger::auto_()), R"({"type":"auto"})"},
      {"cue",
       to_json_text(Cue{CueId::from_u128(1), CueTrigger::timer(3), SlideId::from_u128(2),
                        CameraId::from_u128(3), Transition::default_()}),
       R"({"id":)" + id1 + R"(,"trigger":{"type":"timer","seconds":3},"slide":)" + id2 +
           R"(,"camera":)" + id3 + R"(,"transition":)" + plain + "}"},
      {"camera without focus", to_json_text(camera),
       R"({"id":)" + id1 + R"(,"name":"Wide","transform":)" + pose +
           R"(,"fovDegrees":50,"focusDistance":null,"apertureFStops":2.8})"},
      {"camera with focus", to_json_text(focused),
       R"({"id":)" + id1 + R"(,"name":"Wide","transform":)" + pose +
           R"(,"fovDegrees":50,"focusDistance":3.5,"apertureFStops":2.8})"},
      {"edge", to_json_text(SlideEdge{0.02F, 0.01F, Color::rgba(1, 1, 1, 1)}),
       R"({"depth":0.02,"radius":0.01,"color":[1,1,1,1]})"},
      {"fade", to_json_text(SlideFade{{0, 0, 5}, 2, 4, 0.25F}),
       R"({"eye":[0,0,5],"near":2,"far":4,"floor":0.25})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Transition, ContentKinds) {
  EXPECT_FALSE(is_content(TransitionKind::Cut));
  EXPECT_FALSE(is_content(TransitionKind::CameraMove));
  EXPECT_TRUE(is_content(TransitionKind::MagicMove));
  EXPECT_TRUE(is_content(TransitionKind::Dissolve));
  EXPECT_TRUE(is_content(TransitionKind::Effect));
}

TEST(EasingName, GivesTheCurveThePlayerEvaluates) {
  struct Case {
    EasingName easing;
    KeyframeInterpolation want;
  };
  const auto ease = KeyframeInterpolation::ease;
  // An empty EasingName means cubic in-out. Bezier x values are clamped to 0 to 1 while y may
  // overshoot, so (-0.5, 2, 1.5, -1) becomes (0, 2, 1, -1), and a NaN x becomes 0. Spring values
  // of 0.5 and NaN both become 1, and a step count of 0 becomes 1.
  const Case cases[] = {
      {{EasingName::Linear{}}, KeyframeInterpolation::linear()},
      {{}, ease(EasingFunction::Cubic, EasingMode::EaseInOut)},
      {{EasingName::QuintInOut{}}, ease(EasingFunction::Quint, EasingMode::EaseInOut)},
      {{EasingName::SineInOut{}}, ease(EasingFunction::Sine, EasingMode::EaseInOut)},
      {{EasingName::ExpoOut{}}, ease(EasingFunction::Expo, EasingMode::EaseOut)},
      {{EasingName::BackOut{}}, ease(EasingFunction::Back, EasingMode::EaseOut)},
      {{EasingName::CubicIn{}}, ease(EasingFunction::Cubic, EasingMode::EaseIn)},
      {{EasingName::CubicOut{}}, ease(EasingFunction::Cubic, EasingMode::EaseOut)},
      {{EasingName::ElasticOut{}}, ease(EasingFunction::Elastic, EasingMode::EaseOut)},
      {{EasingName::BounceOut{}}, ease(EasingFunction::Bounce, EasingMode::EaseOut)},
      {{EasingName::CubicBezier{-0.5F, 2.0F, 1.5F, -1.0F}},
       KeyframeInterpolation::css_bezier(0, 2, 1, -1)},
      {{EasingName::CubicBezier{nan, 0.5F, 0.5F, 1.0F}},
       KeyframeInterpolation::css_bezier(0, 0.5, 0.5, 1)},
      {{EasingName::Spring{120, 14}}, KeyframeInterpolation::spring(120, 14)},
      {{EasingName::Spring{0.5F, nan}}, KeyframeInterpolation::spring(1, 1)},
      {{EasingName::Steps{0}}, KeyframeInterpolation::steps(1)},
      {{EasingName::Steps{4}}, KeyframeInterpolation::steps(4)},
  };
  for (const auto& c : cases) {
    const auto got = c.easing.interpolation();
    EXPECT_EQ(got, c.want) << to_json_text(c.easing);
    // Equality alone would accept a bad expectation, so validity is checked on its own, even for
    // the odd inputs.
    EXPECT_TRUE(got.is_valid()) << to_json_text(c.easing);
  }
}

TEST(CameraSpec, FramingSeesTheWholeSlideHeadOn) {
  Slide slide = Slide::new_("Intro");
  slide.placement.translation = {1.0F, 2.0F, 3.0F};
  const CameraSpec camera = CameraSpec::framing(slide, 90.0F);
  EXPECT_EQ(camera.name, "Frame Intro");
  EXPECT_NEAR(camera.transform.translation.x, 1.0F, 1e-6F);
  EXPECT_NEAR(camera.transform.translation.y, 2.0F, 1e-6F);
  // The slide is 1.08 world units high, so half of it is 0.54. At 90 degrees the tangent of the
  // half angle is 1, which puts the camera 0.54 in front of the slide's z of 3.
  EXPECT_NEAR(camera.transform.translation.z, 3.54F, 1e-5F);
  EXPECT_EQ(camera.transform.scale, (Vec3{1, 1, 1}));
  EXPECT_EQ(camera.fov_degrees, 90.0F);
  EXPECT_EQ(camera.aperture_f_stops, 2.8F);
  EXPECT_NE(to_json_text(camera).find(R"("focusDistance":null)"), std::string::npos);
  // Framing the same slide again makes a new camera with its own ID.
  EXPECT_NE(CameraSpec::framing(slide, 90.0F).id, camera.id);

  // A turned slide is framed along its own normal.
  slide.placement.translation = {};
  // A quarter turn about y swings the slide's normal from +z to +x, so the same 0.54 now appears
  // in x.
  slide.placement.rotation = Quat::from_axis_angle({0, 1, 0}, std::numbers::pi_v<float> / 2);
  const CameraSpec side = CameraSpec::framing(slide, 90.0F);
  EXPECT_NEAR(side.transform.translation.x, 0.54F, 1e-5F);
  EXPECT_NEAR(side.transform.translation.z, 0.0F, 1e-5F);
  EXPECT_EQ(side.transform.rotation, slide.placement.rotation);
}

TEST(SlideFade, FadesWithDistanceFromTheEye) {
  struct Case {
    float near, far, floor, distance, opacity, edge;
  };
  // Opacity falls linearly from 1 at near to 0 at far, and the edge blends from 1 down to the
  // floor. At distance 3, between near 2 and far 4, opacity is 0.5 and the edge is 0.25 + 0.75 *
  // 0.5 = 0.625.
  const Case cases[] = {
      {2, 4, 0.25F, 1, 1, 1},         {2, 4, 0.25F, 2, 1, 1},
      {2, 4, 0.25F, 3, 0.5F, 0.625F}, {2, 4, 0.25F, 4, 0, 0.25F},
      {2, 4, 0.25F, 9, 0, 0.25F},     {3, 3, 0, 2.99F, 1, 1},  // near equal to far: a step
      {3, 3, 0, 3.01F, 0, 0},         {2, 4, 1.5F, 4, 0, 1},   // a floor above 1 acts as 1
      {2, 4, -0.5F, 4, 0, 0},                                  // below 0 as 0
  };
  for (const auto& c : cases) {
    // The eye is off the origin, so a fade that measured from the origin would fail.
    const SlideFade fade{{1, 1, 1}, c.near, c.far, c.floor};
    const Vec3 at{1, 1, 1 + c.distance};
    EXPECT_NEAR(fade.opacity(at), c.opacity, 1e-6F) << c.near << " " << c.far << " " << c.distance;
    EXPECT_NEAR(fade.edge_opacity(at), c.edge, 1e-6F) << c.floor << " " << c.distance;
  }
  // A NaN position leaves the slide fully visible instead of spreading NaN into the opacity.
  EXPECT_EQ(SlideFade({{0, 0, 0}, 2, 4, 0}).opacity({nan, 0, 0}), 1.0F);
}

}  // namespace
