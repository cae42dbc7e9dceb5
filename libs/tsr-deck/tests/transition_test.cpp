/*
 * Checks how a slide's transition settings become the engine's transition. The name selects a kind
 * and perhaps an effect, while direction, duration and easing are read separately. The first tests
 * take these mappings one by one; the later ones store properties on a slide and read them back
 * through plane_transition, which combines the mappings and fills in defaults.
 */
#include "tsr_deck/transition.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tsr_model/props.hpp"

namespace tsr_deck {
namespace {

using deck_model::EasingName;
using deck_model::TransitionKind;
using tsr_model::anim::Easing;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

TEST(EngineTransition, NamesMapToTheEngineVocabulary) {
  struct Case {
    std::string_view name;
    TransitionKind kind;
    std::string_view effect;
    bool approximated;
  };
  // An unknown name still gives a usable transition, a dissolve, and approximated reports the
  // substitution. "fade", "default" and the empty name also dissolve but are exact matches, so
  // they are not reported. Some names change on the way, such as "move" to "cover", and
  // "film_burn" may be written with either separator.
  const Case cases[] = {
      {"move", TransitionKind::Effect, "cover", false},
      {"prism", TransitionKind::Effect, "slices", false},
      {"clockwise", TransitionKind::Effect, "clock", false},
      {"film_burn", TransitionKind::Effect, "film-burn", false},
      {"film-burn", TransitionKind::Effect, "film-burn", false},
      {"dissolve", TransitionKind::Effect, "dissolve", false},
      {"fade", TransitionKind::Dissolve, "", false},
      {"default", TransitionKind::Dissolve, "", false},
      {"", TransitionKind::Dissolve, "", false},
      {"none", TransitionKind::Cut, "", false},
      {"smart-move", TransitionKind::MagicMove, "", false},
      {"Move", TransitionKind::Dissolve, "", true},  // case matters
      {" push", TransitionKind::Dissolve, "", true},  // no trimming
      {"theme:aurora", TransitionKind::Dissolve, "", true},
  };
  const auto easing = Easing::of(Easing::Kind::EaseInOut);
  for (const auto& c : cases) {
    const auto t = transition::engine(c.name, "top", easing, 0.7F);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.effect, c.effect) << c.name;
    EXPECT_EQ(transition::approximated(c.name), c.approximated) << c.name;
    // Only effects carry a direction. "top" becomes (0, -1), as y grows downwards; dissolve, cut
    // and magic move ignore the setting and get a zero vector.
    const bool has_direction = c.kind == TransitionKind::Effect;
    const deck_model::Vec2 want = has_direction ? deck_model::Vec2{0, -1} : deck_model::Vec2{0, 0};
    EXPECT_EQ(t.direction, want) << c.name;
    EXPECT_FLOAT_EQ(t.duration, 0.7F) << c.name;
    EXPECT_EQ(t.easing, EasingName{EasingName::CubicInOut{}}) << c.name;
    EXPECT_FALSE(t.program.has_value()) << c.name;
  }
}

TEST(EngineTransition, EasingsMapToRenderCurves) {
  struct Case {
    std::string_view text;
    EasingName want;
  };
  // The written easing "default" is CubicOut, which differs from the CubicInOut a slide gets when
  // its easing is missing or unreadable.
  const Case cases[] = {
      {"linear", {EasingName::Linear{}}},
      {"ease-in", {EasingName::CubicIn{}}},
      {"default", {EasingName::CubicOut{}}},
      {"ease-in-out", {EasingName::CubicInOut{}}},
      {"back", {EasingName::BackOut{}}},
      {"bounce", {EasingName::BounceOut{}}},
      {"cubic-bezier(0.1, 0.2, 0.3, 0.4)", {EasingName::CubicBezier{0.1F, 0.2F, 0.3F, 0.4F}}},
      {"steps(4)", {EasingName::Steps{4}}},
  };
  for (const auto& c : cases) {
    const auto easing = Easing::parse(c.text);
    ASSERT_TRUE(easing) << c.text;
    EXPECT_EQ(transition::engine_easing(*easing), c.want) << c.text;
  }
}

TEST(EngineTransition, DirectionSetting) {
  struct Case {
    std::optional<std::string> direction, vector;
    std::string want;
  };
  // A named direction stands alone. "custom" or a direction written as a vector looks at the
  // vector setting first; if that is missing, zero or unreadable, "custom" falls back to "left"
  // and a written vector keeps its own text.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "left"},
      {"top", "1,0", "top"},          // a named direction ignores the vector
      {"custom", std::nullopt, "left"},
      {"custom", "0,0", "left"},      // a zero vector is no direction
      {"custom", "0.5,1", "0.5,1"},
      {"1,1", "0,1", "0,1"},          // a vector text takes a valid vector setting
      {"1,1", "nonsense", "1,1"},     // and stays without one
  };
  for (const auto& c : cases) {
    // Replaces the property store: the direction key is answered from one column of the case and
    // any other key from the vector column. An empty column reads as a setting that is absent.
    const transition::Reader read = [&](std::string_view key) -> std::optional<PropValue> {
      const auto& v = key == "transition.direction" ? c.direction : c.vector;
      if (!v) return std::nullopt;
      return PropValue::text(*v);
    };
    EXPECT_EQ(transition::direction_setting(read), c.want) << c.direction.value_or("-") << " / " << c.vector.value_or("-");
  }
}

TEST(PlaneTransition, ReadsTheSlideSettings) {
  struct Case {
    std::map<std::string, PropValue> settings;
    TransitionKind kind;
    std::string effect;
    float duration;
    EasingName easing;
    deck_model::Vec2 direction;
  };
  // Without settings the result is a dissolve of 0.6 seconds. A numeric duration has a floor, so
  // 0.01 becomes 0.05, while a text such as "soon" gives the default 0.6. An unreadable easing
  // falls back to CubicInOut, and "cube" without a direction moves left, (-1, 0).
  const Case cases[] = {
      {{}, TransitionKind::Dissolve, "", 0.6F, {EasingName::CubicInOut{}}, {0, 0}},
      {{{"transition.duration", PropValue::number(0.01)}}, TransitionKind::Dissolve, "", 0.05F,
       {EasingName::CubicInOut{}}, {0, 0}},
      {{{"transition.duration", PropValue::text("soon")}}, TransitionKind::Dissolve, "", 0.6F,
       {EasingName::CubicInOut{}}, {0, 0}},
      {{{"transition", PropValue::text("move")}, {"transition.direction", PropValue::text("right")},
        {"transition.duration", PropValue::number(1.5)}, {"transition.easing", PropValue::text("linear")}},
       TransitionKind::Effect, "cover", 1.5F, {EasingName::Linear{}}, {1, 0}},
      {{{"transition", PropValue::text("cube")}, {"transition.easing", PropValue::text("wobbly")}},
       TransitionKind::Effect, "cube", 0.6F, {EasingName::CubicInOut{}}, {-1, 0}},
      {{{"transition", PropValue::text("none")}}, TransitionKind::Cut, "", 0.6F, {EasingName::CubicInOut{}}, {0, 0}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Props props;
    // The settings are stored under slide key 7, and the call below must ask for the same key to
    // find them.
    for (const auto& [key, value] : c.settings) props.set(Target::slide(7), key, value);
    const auto t = plane_transition(props, 7);
    EXPECT_EQ(t.kind, c.kind) << "case " << i;
    EXPECT_EQ(t.effect, c.effect) << "case " << i;
    EXPECT_FLOAT_EQ(t.duration, c.duration) << "case " << i;
    EXPECT_EQ(t.easing, c.easing) << "case " << i;
    EXPECT_EQ(t.direction, c.direction) << "case " << i;
  }
}

TEST(PlaneTransition, ThemeNameWithoutAChosenThemeDissolves) {
  Props props;
  props.set(Target::slide(1), "transition", PropValue::text("theme:aurora"));
  // With no theme chosen there is nowhere to look the effect up, so the result is null; the
  // transition then falls back to a dissolve with no effect name.
  EXPECT_EQ(transition::theme_effect(props, "theme:aurora"), nullptr);
  const auto t = plane_transition(props, 1);
  EXPECT_EQ(t.kind, TransitionKind::Dissolve);
  EXPECT_TRUE(t.effect.empty());
}

}  // namespace
}  // namespace tsr_deck
