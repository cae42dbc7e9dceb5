// Field defaults: the last fall-back of the inspector's value lookup.
#include <gtest/gtest.h>

#include "tsr_inspector_ui/defaults.hpp"

namespace {

using tsr_inspector_ui::field_default;
using tsr_model::props::PropValue;

// The part before the dot matters: "direction" defaults to "right" for animate-out but "left" for
// animate-in and emphasis. Matching is case-sensitive, so "opacity" gives 100 and "Opacity"
// nothing.
TEST(FieldDefaults, ByKeyPhaseAndTransition) {
  const struct {
    const char* key;
    // Empty when the key has no default, even if a sibling has one: jump-height is 24 for emphasis
    // and absent for animate-in.
    std::optional<PropValue> value;
  } cases[] = {
      {"animate-out.direction", PropValue::text("right")},
      {"animate-in.direction", PropValue::text("left")},
      {"emphasis.direction", PropValue::text("left")},
      {"emphasis.duration", PropValue::number(static_cast<double>(0.8f))},
      {"animate-in.duration", PropValue::number(static_cast<double>(0.4f))},
      {"emphasis.jump-height", PropValue::number(24)},
      {"animate-in.jump-height", std::nullopt},
      {"animate-out.letter-axis", std::nullopt},
      {"emphasis.letter-offset", PropValue::number(static_cast<double>(0.3f))},
      {"emphasis.repeat-delay", PropValue::number(0.5)},
      {"transition.duration", PropValue::number(0.6)},
      {"transition.delay", std::nullopt},
      {"transition.easing", PropValue::text("ease-in-out")},
      {"theme.fade", PropValue::boolean(false)},
      {"mask.invert", PropValue::boolean(false)},
      {"shadow.blur", PropValue::number(12)},
      {"theme.code-exit", PropValue::text("theme")},
      {"column-count", PropValue::number(1)},
      {"orphans", PropValue::number(2)},
      {"initial-letter", PropValue::number(0)},
      {"writing-mode", PropValue::text("horizontal-tb")},
      {"element.opacity", std::nullopt},
      {"opacity", PropValue::number(100)},
      {"Opacity", std::nullopt},
      {"emphasis", std::nullopt},
      {"emphasis.", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = field_default(c.key);
    EXPECT_EQ(got, c.value) << c.key;
    // The boolean stays a boolean, never the number 0.
    if (got && c.value) {
      // Both sides must hold a value before they are dereferenced; a missing one has already
      // failed the comparison above.
      EXPECT_EQ(got->is_bool(), c.value->is_bool()) << c.key;
    }
  }
  // The default is a float widened to double, so the exact value is 0.800000011920929. A default
  // stored as the double 0.8 would fail here.
  EXPECT_DOUBLE_EQ(*field_default("emphasis.duration")->as_f64(), 0.800000011920929);
}

}  // namespace
