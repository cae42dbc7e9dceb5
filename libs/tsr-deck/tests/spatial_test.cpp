/*
 * Checks how layout descriptions are read from JSON and how a deck's properties pick one of them.
 * Most tests parse a small catalogue held in the test and pass the resulting list to each lookup,
 * since an arrangement carries just an index and needs the same list again for its title, script
 * or parameters. A layout without a script counts as flat and gets no index. The last test follows
 * a parameter's value from the deck's properties through fallback and clamping.
 */
#include "tsr_deck/spatial.hpp"

#include <gtest/gtest.h>

#include "tsr_model/props.hpp"

namespace tsr_deck::spatial {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Each entry covers a different shape of input: "stack" has no script, "orbit" has parameters with
// and without a unit, and "gallery" has an unknown key that must not make the parse fail. The
// range of "turn" is reversed on purpose. Tests refer to entries by position, so new ones belong
// at the end.
constexpr std::string_view kLayouts = R"([
  {"id": "stack", "title": "Stack"},
  {"id": "orbit", "title": "Orbit", "script": "themes/spatial/orbit.rhai",
   "parameters": [
     {"key": "theme.orbit.radius", "name": "radius", "label": "Radius", "min": 0, "max": 100, "step": 1,
      "default": 40, "unit": "%"},
     {"key": "theme.orbit.turn", "name": "turn", "label": "Turn", "min": 10, "max": 5, "step": 1, "default": 7}
   ]},
  {"id": "gallery", "title": "Gallery", "script": "themes/spatial/gallery.rhai", "extra": true}
])";

std::vector<Layout> catalogue() { return parse_layouts(kLayouts).value(); }

TEST(SpatialLayouts, ReadsTheFileOrRefusesItWhole) {
  const auto layouts = catalogue();
  ASSERT_EQ(layouts.size(), 3U);
  EXPECT_EQ(layouts[0].script, std::nullopt);
  EXPECT_EQ(layouts[1].parameters.at(0).unit, "%");
  EXPECT_EQ(layouts[1].parameters.at(1).unit, "") << "unit is optional";
  struct Case {
    std::string_view text, why;
  };
  // A single bad entry must refuse the whole text, so a caller never gets a partly read list.
  // Optional keys are checked too: a script may be absent, but not a number.
  const Case bad[] = {
      {R"([{"id": "a"}])", "no title"},
      {R"([{"id": "a", "title": 3}])", "title not a text"},
      {R"([{"id": "a", "title": "A", "parameters": [{"key": "k", "name": "n", "label": "l", "min": 0,
           "max": 1, "default": 0}]}])", "parameter without step"},
      {R"([{"id": "a", "title": "A", "script": 1}])", "script not a text"},
      {R"({"id": "a", "title": "A"})", "not an array"},
      {R"([{"id": "a", "title": "A"})", "not JSON"},
  };
  for (const auto& c : bad) EXPECT_FALSE(parse_layouts(c.text).has_value()) << c.why;
}

TEST(SpatialLayouts, TheShippedFileOffersTheFlatStack) {
  const auto shipped = layouts();
  ASSERT_FALSE(shipped.empty()) << "assets/themes/spatial/layouts.json did not read";
  EXPECT_EQ(shipped[0].id, "stack");
  EXPECT_EQ(shipped[0].script, std::nullopt);
  Props props;
  EXPECT_FALSE(arrangement(props).is_spatial()) << "the default arrangement is flat";
  props.set(Target::deck(), "theme.arrangement", PropValue::text("stack"));
  EXPECT_EQ(arrangement(props).title(), "Stack");
}

TEST(SpatialArrangement, TheDeckChoosesByTrimmedExactId) {
  const auto layouts = catalogue();
  struct Case {
    std::optional<std::string> chosen;
    std::optional<std::size_t> index;
    std::string title;
  };
  // The index is the position in the full list, scriptless entries included, so "orbit" is 1 and
  // not 0. Ids that are unknown or have no script give no index and fall back to the title
  // "Stack".
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Stack"},
      {"  orbit ", 1, "Orbit"},
      {"Orbit", std::nullopt, "Stack"},  // another letter case is another id
      {"stack", std::nullopt, "Stack"},  // listed without a script: flat
      {"gallery", 2, "Gallery"},
      {"removed", std::nullopt, "Stack"},
  };
  for (const auto& c : cases) {
    Props props;
    if (c.chosen) props.set(Target::deck(), "theme.arrangement", PropValue::text(*c.chosen));
    const auto a = arrangement(props, layouts);
    EXPECT_EQ(a.index(), c.index) << c.chosen.value_or("-");
    EXPECT_EQ(a.is_spatial(), c.index.has_value()) << c.chosen.value_or("-");
    EXPECT_EQ(a.title(layouts), c.title) << c.chosen.value_or("-");
  }
  EXPECT_EQ(Arrangement(1).script(layouts), "themes/spatial/orbit.rhai");
  EXPECT_EQ(Arrangement().script(layouts), std::nullopt);
  EXPECT_EQ(Arrangement(1).debug(), "Arrangement(Some(1))");
  EXPECT_EQ(Arrangement().debug(), "Arrangement(None)");
}

TEST(SpatialArrangement, PickerListsEveryLayoutInFileOrder) {
  const auto layouts = catalogue();
  const auto list = arrangements(layouts);
  ASSERT_EQ(list.size(), 3U);
  // The scriptless entry is listed with the empty arrangement, not Arrangement(0), so it compares
  // equal to what an unset deck yields.
  EXPECT_EQ(list[0], std::make_tuple(Arrangement(), std::string("stack"), std::string("Stack")));
  EXPECT_EQ(list[1], std::make_tuple(Arrangement(1), std::string("orbit"), std::string("Orbit")));
  EXPECT_TRUE(Arrangement(2).parameters(layouts).empty());
}

// In a flat deck no slide is flat, whatever it says, and none shows depth.
TEST(SpatialArrangement, AFlatDeckHasNoFlatSlidesAndNoDepth) {
  Props props;
  props.set(Target::slide(3), "flat", PropValue::boolean(true));
  EXPECT_FALSE(is_flat(props, 3));
  EXPECT_FALSE(shows_depth(props, 3));
  EXPECT_FALSE(shows_depth(Props(), 4));
}

TEST(SpatialParameter, DeckValueClampedToTheRange) {
  const auto layouts = catalogue();
  const auto& radius = layouts[1].parameters[0];
  const auto& turn = layouts[1].parameters[1];  // min above max
  struct Case {
    const Parameter* parameter;
    std::optional<PropValue> value;
    double want;
  };
  // Values are cut to the range: 250 becomes 100 and -3 becomes 0, while a text falls back to the
  // default 40. With the reversed range, the default 7 is raised to 10 and then cut to 5, so the
  // upper bound has the last word.
  const Case cases[] = {
      {&radius, std::nullopt, 40},
      {&radius, PropValue::number(250), 100},
      {&radius, PropValue::number(-3), 0},
      {&radius, PropValue::text("wide"), 40},
      {&turn, std::nullopt, 5},
  };
  for (const auto& c : cases) {
    Props props;
    if (c.value) props.set(Target::deck(), c.parameter->key, *c.value);
    EXPECT_DOUBLE_EQ(c.parameter->value(&props), c.want) << c.parameter->name;
  }
  // Null properties are accepted and give the default.
  EXPECT_DOUBLE_EQ(radius.value(nullptr), 40);
}

}  // namespace
}  // namespace tsr_deck::spatial
