/*
 * Checks how deck-wide "look.*" properties turn into fog, tone mapping, post effects, shadows,
 * focus and drift. The tests store values on the deck target, pass the table to atmosphere,
 * post_look or shadows, and compare what comes back; focus and drift take plain values instead.
 * The first two readers ignore these settings until theme.arrangement makes the deck spatial,
 * while shadows answers without it.
 */
#include "tsr_deck/post.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tsr_model/props.hpp"

namespace tsr_deck::post {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The arrangement alone makes the look settings count, so a test adds just the keys it is about.
Props spatial_deck() {
  Props props;
  props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
  return props;
}

TEST(PostLook, AFlatDeckGetsNoSpatialLook) {
  Props props;
  props.set(Target::deck(), "look.fog", PropValue::text("linear"));
  props.set(Target::deck(), "look.tonemapping", PropValue::text("aces"));
  props.set(Target::deck(), "look.vignette", PropValue::number(50));
  props.set(Target::deck(), "look.fog.color", PropValue::text("#ff0000"));
  props.set(Target::deck(), "look.dof", PropValue::boolean(true));
  // The settings are already stored at this point, so equality with a default Atmosphere shows
  // that they are ignored, not that they are missing.
  EXPECT_EQ(atmosphere(props), Atmosphere{}) << "no fog, no tone mapping, no effects, black fog";
  EXPECT_EQ(post_look(props).dof, std::nullopt);
  props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
  // Nothing but the arrangement was added, yet the stored values now apply. The vignette is a
  // percentage: 50 reads as 0.5.
  const auto spatial = atmosphere(props);
  EXPECT_EQ(spatial.fog, Fog::Linear);
  EXPECT_EQ(spatial.tonemapping, Tonemapping::Aces);
  EXPECT_EQ(spatial.vignette, 0.5F);
  EXPECT_EQ(spatial.fog_color, deck_model::Color::rgba(1, 0, 0, 1));
  EXPECT_TRUE(post_look(props).dof.has_value());
}

TEST(PostLook, AtmosphereReadsAndLimitsItsSettings) {
  struct Case {
    std::string key;
    PropValue value;
    std::function<bool(const Atmosphere&)> check;
  };
  // Choice names must match exactly, so "ACES" and " linear" give None, while an environment name
  // is trimmed and a blank one counts as unset. Numbers are limited: an intensity of 900 reads as
  // 4 and a fog start of -5 as 0. A start of 70 puts the end at 70.1, which keeps the fog range
  // from having zero length.
  const Case cases[] = {
      {"look.fog.start", PropValue::number(70),
       [](const Atmosphere& a) { return a.fog_start == 70.0F && a.fog_end == 70.1F; }},
      {"look.tonemapping", PropValue::text("ACES"), [](const Atmosphere& a) { return a.tonemapping == Tonemapping::None; }},
      {"look.tonemapping", PropValue::text("somewhat-boring-display-transform"),
       [](const Atmosphere& a) { return a.tonemapping == Tonemapping::SomewhatBoringDisplayTransform; }},
      {"look.antialias", PropValue::text("smaa"), [](const Atmosphere& a) { return a.antialias == Antialias::Smaa; }},
      {"look.fog", PropValue::text(" linear"), [](const Atmosphere& a) { return a.fog == Fog::None; }},
      {"look.environment", PropValue::text("   "), [](const Atmosphere& a) { return !a.environment; }},
      {"look.environment", PropValue::text(" dusk "), [](const Atmosphere& a) { return a.environment == "dusk"; }},
      {"look.environment.intensity", PropValue::number(900),
       [](const Atmosphere& a) { return a.environment_intensity == 4.0F; }},
      {"look.fog.start", PropValue::number(-5), [](const Atmosphere& a) { return a.fog_start == 0.0F; }},
      {"look.exposure", PropValue::text("auto"), [](const Atmosphere& a) { return a.auto_exposure; }},
      {"look.fog.color", PropValue::text("not a colour"),
       [](const Atmosphere& a) { return a.fog_color == deck_model::Color::rgba(0, 0, 0, 1); }},
  };
  for (const auto& c : cases) {
    // A new deck for each row, since a key left over from an earlier row could change the result.
    Props props = spatial_deck();
    props.set(Target::deck(), c.key, c.value);
    EXPECT_TRUE(c.check(atmosphere(props))) << c.key << " " << c.value.display();
  }
  // With an unreadable fog colour the space colour steps in, and its alpha of 80 hex is replaced
  // by 1. Without look.space the same fallback ends at black, as in the table above.
  Props spaced = spatial_deck();
  spaced.set(Target::deck(), "look.fog.color", PropValue::text("nope"));
  spaced.set(Target::deck(), "look.space", PropValue::text("#00ff0080"));
  EXPECT_EQ(atmosphere(spaced).fog_color, deck_model::Color::rgba(0, 1, 0, 1)) << "the space colour, opaque";
}

TEST(PostLook, BloomDepthOfFieldSpaceAndDrift) {
  Props props = spatial_deck();
  EXPECT_EQ(post_look(props), PostLook{});
  // An intensity by itself turns nothing on; look.bloom is the switch. Once it is on, the stored
  // 250 comes out as 0.3.
  props.set(Target::deck(), "look.bloom.intensity", PropValue::number(250));
  EXPECT_EQ(post_look(props).bloom, std::nullopt) << "bloom off";
  props.set(Target::deck(), "look.bloom", PropValue::boolean(true));
  EXPECT_FLOAT_EQ(post_look(props).bloom.value(), 0.3F);
  props.set(Target::deck(), "look.dof", PropValue::boolean(true));
  const auto dof = post_look(props).dof.value();
  // The exponent is the blur as a fraction: unset acts as 0.5, so 8 * sqrt(0.00625) is about
  // 0.632. Blur 100 below gives exponent 1 and 8 * 0.00625 = 0.05.
  EXPECT_NEAR(dof.aperture, 8.0 * std::pow(0.00625, 0.5), 1e-4) << "blur unset: about 0.632";
  EXPECT_NEAR(dof.aperture, 0.632F, 1e-3F);
  EXPECT_EQ(dof.focus, 1.0F);
  props.set(Target::deck(), "look.dof.focus", PropValue::text("distance"));
  props.set(Target::deck(), "look.dof.distance", PropValue::number(40));
  props.set(Target::deck(), "look.dof.blur", PropValue::number(100));
  EXPECT_EQ(post_look(props).dof, (Dof{10.0F, 8.0F * 0.00625F}));
  props.set(Target::deck(), "look.drift", PropValue::number(500));
  props.set(Target::deck(), "look.space", PropValue::text("#102030"));
  EXPECT_EQ(post_look(props).drift, 3.0F);
  EXPECT_EQ(post_look(props).space, deck_model::Color::hex(0x102030));
}

TEST(PostLook, FocusShadowsAndDrift) {
  deck_model::Slide slide = deck_model::Slide::new_("s");
  // Slide and camera are 4 apart along z. Without a Dof, focus must leave both camera fields as
  // they were.
  slide.placement.translation = {0, 0, -1};
  deck_model::CameraSpec camera;
  camera.transform.translation = {0, 0, 3};
  camera.aperture_f_stops = 2.8F;
  focus(camera, slide, std::nullopt);
  EXPECT_EQ(camera.focus_distance, std::nullopt);
  EXPECT_EQ(camera.aperture_f_stops, 2.8F);
  // The focus value is a factor on that distance: 0.5 * 4 = 2.
  focus(camera, slide, Dof{0.5F, 1.4F});
  EXPECT_EQ(camera.focus_distance, 2.0F);
  EXPECT_EQ(camera.aperture_f_stops, 1.4F);

  Props props;
  EXPECT_EQ(shadows(props), 40.0F) << "on by default at 40";
  props.set(Target::deck(), "look.shadows.distance", PropValue::number(5000));
  EXPECT_EQ(shadows(props), 1000.0F);
  // The switch wins over the distance of 5000 that is still stored.
  props.set(Target::deck(), "look.shadows", PropValue::boolean(false));
  EXPECT_EQ(shadows(props), std::nullopt);

  // NaN has its own check because every ordered comparison with it is false, so a bare "amount <=
  // 0" test would let it through.
  for (const float t : {0.0F, 1.0F, 17.5F}) {
    EXPECT_EQ(drift(0.0F, t), DriftPose{}) << t;
    EXPECT_EQ(drift(-1.0F, t), DriftPose{}) << t;
    EXPECT_EQ(drift(std::nanf(""), t), DriftPose{}) << t;
  }
  const auto moved = drift(1.0F, 2.0F);
  EXPECT_NEAR(moved.z, 0.03F * std::sin(0.17F * 2 + 0.9F), 1e-6F);
  EXPECT_NE(moved.x, 0.0F);
}

}  // namespace
}  // namespace tsr_deck::post
