/*
 * Checks through one table that Easing::parse turns text into an easing, or into nullopt when the
 * text is malformed.
 */
#include "tsr_model/anim/easing.hpp"

#include <gtest/gtest.h>

namespace tsr_model::anim {
namespace {

using K = Easing::Kind;

TEST(Easing, ParsesNamesAndFunctionForms) {
  struct Case { std::string_view text; std::optional<Easing> want; };
  // Empty text and "default" mean ease-out. Numbers below a bound are raised, not refused:
  // steps(0) gives 1 and spring(0.5, -3) gives spring(1, 0). A fraction of a step is dropped.
  // Wrong argument counts, nan or other letter case fail.
  const Case cases[] = {
      {"", Easing::of(K::EaseOut)},
      {"  default ", Easing::of(K::EaseOut)},
      {"ease-out", Easing::of(K::EaseOut)},
      {"linear", Easing::of(K::Linear)},
      {"ease-in", Easing::of(K::EaseIn)},
      {"ease-in-out", Easing::of(K::EaseInOut)},
      {"back", Easing::of(K::Back)},
      {"elastic", Easing::of(K::Elastic)},
      {"bounce", Easing::of(K::Bounce)},
      {"cubic-bezier(0.1, -2, 0.3 ,4)", Easing::cubic_bezier(0.1f, -2, 0.3f, 4)},
      {"spring(0.5, -3)", Easing::spring(1, 0)},
      {"spring(120, 14)", Easing::spring(120, 14)},
      {"steps(0)", Easing::step_count(1)},
      {"steps(3.9)", Easing::step_count(3)},
      {"cubic-bezier(0.1, 0.2)", std::nullopt},
      {"steps(x)", std::nullopt},
      {"steps()", std::nullopt},
      {"steps(1, 2)", std::nullopt},
      {"spring(nan, 1)", std::nullopt},
      {"Linear", std::nullopt},
      {"wobble", std::nullopt},
      {"steps(2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(Easing::parse(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace tsr_model::anim
