/*
 * Pins the decision whether a property key can be animated and, if so, as a number with limits, as
 * a colour, or as a held value. A scope and key go in, and a coverage comes out that carries
 * either a kind or a reason for refusal. The table runs through the sources of that decision: keys
 * that are refused outright, keys typed by the catalog, and keys judged by their text. Later tests
 * cover a search through several scopes and the parameters of effects.
 */
#include <gtest/gtest.h>

#include <array>

#include "tsr_model/keyframes/coverage.hpp"

namespace tsr_model::keyframes::coverage {
namespace {

// Marks an open end of a range. It differs from a bound of 0.0, which does restrict the value.
constexpr std::optional<double> kNone = std::nullopt;

// Builds an expected result whose limits are compared too: number(0.0, kNone, true) means whole
// numbers from 0 upwards, with no upper end.
Coverage number(std::optional<double> min, std::optional<double> max, bool integer = false) {
  return Coverage::of(Kind{Kind::Number, Limits{min, max, integer}});
}
Coverage color() { return Coverage::of(Kind{Kind::Color, {}}); }
Coverage held() { return Coverage::of(Kind{Kind::Held, {}}); }
Coverage no(std::string_view reason) { return Coverage::unsupported(reason); }

TEST(Coverage, DecidesEachKeysTrack) {
  struct Case {
    std::string_view scope, key;
    Coverage want;
  };
  const Case cases[] = {
      // Keys that never animate, whatever the scope.
      {"element", "name", no("A name is editor metadata and does not change over time.")},
      {"slide", "name", no("A name is editor metadata and does not change over time.")},
      {"element", "@effects", no("The order of a list is stored with its owner.")},
      {"element", "type", no("The kind of an effect or script is part of its definition.")},
      {"element", "locked", no("Locked is an editor permission, not part of the slide.")},
      {"slide", "theme-animation", no("This selects the program used for the slide visit.")},
      {"element", "live-in-editor",
       no("Showing a live source in the editor is a preview setting, not part of the slide.")},
      {"slide", "transition.preview", no("Preview is an action, not a value.")},
      // The catalog's type decides for keys it knows.
      {"element", "opacity", number(0.0, 100.0)},
      {"element", "x", number(kNone, kNone)},
      {"element", "color", color()},
      {"shape", "fill", color()},  // the key's text alone would make it held
      {"shape", "text", held()},   // a string, although "text" alone is a colour word
      {"element", "font", held()},
      {"list", "columns", number(0.0, kNone, true)},
      // Keys the catalog does not know go by their text.
      {"element", "border-glow-color", color()},
      {"element", "shade.color2", color()},
      {"element", "theme.heading.text", color()},
      {"element", "caption.text", held()},  // "text" is a colour only under "theme."
      {"element", "fill.image-size", held()},
      {"element", "grid.columns", number(0.0, kNone, true)},
      {"element", "orphans", number(1.0, 32.0, true)},
      {"element", "column-count", number(1.0, 12.0, true)},
      {"element", "weight", number(1.0, 1000.0)},
      {"element", "look.dof.distance", number(0.25, 4.0)},
      {"element", "crop.left", number(0.0, 100.0)},
      {"element", "perspective", number(0.0, kNone)},
      {"element", "glow.radius", number(0.0, kNone)},
      {"element", "card.rotation", number(kNone, kNone)},
      {"element", "title-top", number(kNone, kNone)},
      {"element", "layer.z", number(0.0, kNone, true)},
      {"element", "intro.animate-in", held()},
      {"element", "badge.enabled", held()},
      {"element", "mystery", held()},
  };
  // Scope and key are both printed on failure, since the same key can have different answers in
  // different scopes.
  for (const auto& c : cases)
    EXPECT_EQ(coverage_of(c.scope, c.key), c.want) << c.scope << " " << c.key;
}

TEST(Coverage, PicksTheScopeThatKnowsTheKey) {
  // "element" types "fill" as a fill (held), "shape" as a colour.
  const std::array<std::string_view, 2> shape_second{"slide", "shape"};
  // The slide scope comes first but does not settle "fill", so the answer comes from "shape".
  EXPECT_EQ(coverage_in(shape_second, "fill"), color());
  const std::array<std::string_view, 2> element_first{"element", "shape"};
  // Both scopes know the key here, and the earlier one wins; swapping the array entries would
  // change the result to a colour.
  EXPECT_EQ(coverage_in(element_first, "fill"), held());
  // With no scope to search, the key's text still decides.
  EXPECT_EQ(coverage_in({}, "color"), color());
  EXPECT_EQ(coverage_of("element", "opacity").kind()->limits, Limits::bounded(0, 100));
  // Kind and reason exclude each other: a refused key has no kind, and an animatable one has no
  // reason.
  EXPECT_EQ(coverage_of("element", "name").kind(), std::nullopt);
  EXPECT_FALSE(coverage_of("element", "x").reason());
}

TEST(Coverage, EffectParametersAlwaysAnimate) {
  // The bounds of a limited number must reach the kind unchanged, here 0 to 5. A type that is
  // neither a number nor a colour falls back to held, not to a refusal.
  EXPECT_EQ(effect_parameter_coverage({ParameterValue::LimitedNumber, Limits::bounded(0, 5)}),
            (Kind{Kind::Number, Limits::bounded(0, 5)}));
  EXPECT_EQ(effect_parameter_coverage({ParameterValue::Number, {}}), (Kind{Kind::Number, {}}));
  EXPECT_EQ(effect_parameter_coverage({ParameterValue::Color, {}}), (Kind{Kind::Color, {}}));
  EXPECT_EQ(effect_parameter_coverage({ParameterValue::Other, {}}), (Kind{Kind::Held, {}}));
}

}  // namespace
}  // namespace tsr_model::keyframes::coverage
