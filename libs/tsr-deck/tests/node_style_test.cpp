/*
 * Checks the small conversions between stored properties and layout styles, and the step back from
 * a computed layout to rectangles. Limits and ratios are read through a lookup function, so one
 * routine serves both containers and elements; the lookup decides which sources count. Values that
 * cannot be used leave the style at its automatic setting. The last tests cover absolute
 * rectangles, where a layout must be computed before it is read, and build settings of theme
 * artwork.
 */
#include "tsr_deck/node_style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tsr_deck::layout {
namespace {

using flexgrid::Length;
using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

using Values = std::map<std::string, PropValue, std::less<>>;

// The returned function holds a reference to the map, so the map must outlive it. The map's
// std::less<> lets find take the string_view key without building a string.
decoration::ValueSource source_of(const Values& values) {
  return [&values](std::string_view key) -> std::optional<PropValue> {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(BoxLimits, SizesAndRatios) {
  struct Case {
    std::string_view name;
    Values values;
    flexgrid::Size<Length> min, max;
    std::optional<float> ratio;
  };
  const auto a = Length::auto_();
  // Zero, negative and percentage limits stay automatic. A ratio may be a number, a plain text or
  // two parts around one slash: "16/9" gives 1.7777778. A zero on either side, a part that is not
  // a number or a second slash leaves no ratio.
  const Case cases[] = {
      {"nothing", {}, {a, a}, {a, a}, std::nullopt},
      {"lengths", {{"min-width", PropValue::text("240")}, {"max-height", PropValue::number(90)}},
       {Length::px(240), a}, {a, Length::px(90)}, std::nullopt},
      {"no positive length",
       {{"min-width", PropValue::number(0)}, {"min-height", PropValue::number(-10)},
        {"max-height", PropValue::text("50%")}},
       {a, a}, {a, a}, std::nullopt},
      {"16/9", {{"aspect-ratio", PropValue::text("16/9")}}, {a, a}, {a, a}, 1.7777778F},
      {"spaced", {{"aspect-ratio", PropValue::text("4 / 3")}}, {a, a}, {a, a}, 1.3333334F},
      {"over zero", {{"aspect-ratio", PropValue::text("16/0")}}, {a, a}, {a, a}, std::nullopt},
      {"zero over", {{"aspect-ratio", PropValue::text("0/5")}}, {a, a}, {a, a}, std::nullopt},
      {"not a number", {{"aspect-ratio", PropValue::text("a/9")}}, {a, a}, {a, a}, std::nullopt},
      {"two slashes", {{"aspect-ratio", PropValue::text("16/9/2")}}, {a, a}, {a, a}, std::nullopt},
      {"a plain text", {{"aspect-ratio", PropValue::text("1.5")}}, {a, a}, {a, a}, 1.5F},
      {"a number", {{"aspect-ratio", PropValue::number(2)}}, {a, a}, {a, a}, 2.0F},
  };
  for (const auto& c : cases) {
    flexgrid::Style style;
    // Starts with no ratio, so any ratio found afterwards was set by the call.
    style.aspect_ratio.reset();
    apply_box_limits(style, source_of(c.values));
    EXPECT_EQ(style.min_size, c.min) << c.name;
    EXPECT_EQ(style.max_size, c.max) << c.name;
    EXPECT_EQ(style.aspect_ratio, c.ratio) << c.name;
  }
}

TEST(BoxLimits, ContainersReadOnlyTheirOwnValues) {
  Props props;
  // The ratio is offered in the element's style text and in the theme, but not as a property of
  // its own. The element lookup finds one, and the container lookup sees neither.
  props.set(Target::element(4), "style", PropValue::text("aspect-ratio: 2"));
  props.set(Target::deck(), "theme.paragraph.aspect-ratio", PropValue::number(3));
  tsr_model::deck::Element element;
  element.id = 4;
  const auto look = look::resolved_look(props, 1, "regular1");
  flexgrid::Style container, node;
  apply_box_limits(container, container_lookup(props, 4));
  EXPECT_FALSE(container.aspect_ratio);
  apply_box_limits(node, element_lookup(props, element, look));
  EXPECT_TRUE(node.aspect_ratio);
  // Set directly on the target, the same key is now visible to the container lookup.
  props.set(Target::element(4), "aspect-ratio", PropValue::text("5"));
  apply_box_limits(container, container_lookup(props, 4));
  EXPECT_EQ(container.aspect_ratio, 5.0F);
  EXPECT_EQ(element_text(container_lookup(props, 4), "aspect-ratio"), "5");
  EXPECT_EQ(element_text(container_lookup(props, 4), "nothing"), std::nullopt);
}

TEST(NumberLists, LenientFiniteAndStrict) {
  EXPECT_EQ(lenient_numbers("12 x 8"), (std::vector<float>{12, 8}));
  // The lenient reader skips words that are not numbers but keeps infinity; finite_numbers drops
  // infinity and nan as well.
  EXPECT_EQ(lenient_numbers("1 inf").size(), 2u);
  EXPECT_EQ(finite_numbers("1 inf nan 2"), (std::vector<float>{1, 2}));
  // Padding is all or nothing: one bad or infinite entry rejects the whole list, where the lenient
  // reader would have kept the 12.
  EXPECT_EQ(container_padding("12 x"), std::nullopt);
  EXPECT_EQ(container_padding("12 inf"), std::nullopt);
  EXPECT_EQ(container_padding(" 12  8 "), (std::vector<float>{12, 8}));
}

TEST(NodeStyle, SmallValues) {
  // 1 is the centre and 2 the end; a value outside the known ones, such as 7, falls back to the
  // start.
  EXPECT_EQ(justify_of(7), (flexgrid::Alignment{flexgrid::Align::FlexStart, false}));
  EXPECT_EQ(justify_of(1), (flexgrid::Alignment{flexgrid::Align::Center, false}));
  EXPECT_EQ(justify_of(2), (flexgrid::Alignment{flexgrid::Align::FlexEnd, false}));
  // The arguments run left, right, top, bottom, which is not the order used in CSS.
  EXPECT_EQ(pad(1, 2, 3, 4).right, Length::px(2));
  EXPECT_EQ(pad(1, 2, 3, 4).top, Length::px(3));
  EXPECT_EQ(gap(5, 6).height, Length::px(6));
  EXPECT_EQ(full_w().width, Length::percent(1.0F));
  EXPECT_EQ(min_w0().width, Length::px(0));
  // A width of 0 is raised to 1, so the layer keeps some extent; the other values pass through.
  EXPECT_EQ(rect_layer({10, 20, 0, 30}), deck_model::Transform2d::rect(10, 20, 1, 30));
}

TEST(NodeStyle, TwoStopGradient) {
  const auto red = deck_model::Color::hex(0xFF0000), blue = deck_model::Color::hex(0x0000FF);
  struct Case {
    float degrees;
    deck_model::Vec2 start, end;
  };
  // Points are fractions of the box. 0 degrees runs from top to bottom, 90 from left to right and
  // 180 from bottom to top, each through the middle.
  for (const Case c : {Case{0, {0.5F, 0}, {0.5F, 1}}, Case{90, {0, 0.5F}, {1, 0.5F}}, Case{180, {0.5F, 1}, {0.5F, 0}}}) {
    const auto g = two_stop_gradient(red, blue, c.degrees, 6);
    EXPECT_NEAR(g.start.x, c.start.x, 1e-6) << c.degrees;
    EXPECT_NEAR(g.start.y, c.start.y, 1e-6) << c.degrees;
    EXPECT_NEAR(g.end.x, c.end.x, 1e-6) << c.degrees;
    EXPECT_NEAR(g.end.y, c.end.y, 1e-6) << c.degrees;
    ASSERT_EQ(g.stops.size(), 2u);
    EXPECT_EQ(g.stops[0], std::make_pair(0.0F, red));
    EXPECT_EQ(g.stops[1], std::make_pair(1.0F, blue));
    EXPECT_EQ(g.corner_radius, 6.0F);
  }
}

TEST(NodeStyle, AbsoluteRects) {
  flexgrid::Tree tree;
  flexgrid::Style leaf;
  leaf.size = {Length::px(20), Length::px(10)};
  const auto inner = tree.new_leaf(leaf);
  flexgrid::Style middle_style;
  middle_style.padding = pad(5, 0, 7, 0);
  const auto middle = tree.new_node(middle_style, {inner});
  flexgrid::Style root_style;
  root_style.padding = pad(10, 0, 20, 0);
  const auto root = tree.new_node(root_style, {middle});
  // Positions exist only after this call, so it must come before rects reads the tree.
  tree.compute_layout(root, {flexgrid::AvailableSpace::definite(200), flexgrid::AvailableSpace::definite(100)});

  std::map<flexgrid::NodeId, NodeRect> out;
  rects(tree, inner, out, 3, 4);
  EXPECT_EQ(out.size(), 1u) << "a leaf stores one rectangle";
  // Clears the leaf's entry, so the count of three below comes from the walk from the root alone.
  out.clear();
  rects(tree, root, out, 100, 50);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[root][0], 100.0F);
  EXPECT_EQ(out[middle][0], 110.0F);
  // Each level adds its parent's padding to the origin passed in: 100 + 10 + 5 = 115 across, and
  // 50 + 20 + 7 = 77 down.
  EXPECT_EQ(out[inner][0], 115.0F);
  EXPECT_EQ(out[inner][1], 50.0F + 20.0F + 7.0F);
  EXPECT_EQ(out[inner][2], 20.0F);
}

TEST(NodeStyle, ArtworkBuild) {
  Props props;
  props.set(Target::deck(), "theme.background-image.build.delay", PropValue::number(0.5));
  props.set(Target::deck(), "theme.title1.background-image.build.delay", PropValue::text("2"));
  props.set(Target::deck(), "theme.background-image.build.scale", PropValue::text("big"));
  // A value set for the look's own name wins, and a look without one uses the general theme value:
  // "regular1" gets 0.5 and "title1" gets 2, read from text.
  EXPECT_EQ(artwork_build(props, "regular1", ".delay"), 0.5F);
  EXPECT_EQ(artwork_build(props, "title1", ".delay"), 2.0F);
  // A text that is not a number gives nothing, the same as a setting that was never made.
  EXPECT_EQ(artwork_build(props, "regular1", ".scale"), std::nullopt);
  EXPECT_EQ(artwork_build(props, "regular1", ".distance"), std::nullopt);
}

}  // namespace
}  // namespace tsr_deck::layout
