/*
 * Checks how a group's properties are read into a Container and how that container turns into box
 * layers. Cases build a Group, whose constructor already sets a row layout, chain the properties
 * under test onto it and call read(), which gives nothing when the layout is not a known one.
 * Unusable values of the other properties are expected to fall back to a default or to be dropped,
 * while the container itself is still read. The last test carries a read container on into
 * box_layers and checks the names, order and ids that come out.
 */
#include "tsr_deck/container.hpp"

#include <gtest/gtest.h>

#include <string>

#include "deck_model/hash.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::container {
namespace {

using tsr_model::props::PropValue;
using tsr_model::props::Props;
using tsr_model::props::Target;

constexpr std::uint64_t kGroup = tsr_model::groups::kGroupBit | 42;
const deck_model::Color kWhite = deck_model::Color::rgba(1, 1, 1, 1);

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

struct Group {
  Props props;
  // An unknown layout makes read() give nothing, so a valid one is set first; a later set of the
  // same key replaces it, which the column and grid cases rely on.
  Group() { set("layout", t("row")); }
  // Returning a reference lets calls chain on a temporary Group. The temporary lives until the end
  // of the full expression, which is long enough for read(), whose result is returned by value.
  Group& set(std::string_view key, PropValue value) {
    props.set(Target::element(kGroup), key, std::move(value));
    return *this;
  }
  std::optional<Container> read() const { return container::read(props, kGroup, kWhite); }
};

TEST(Container, LayoutMustBeKnownExactly) {
  EXPECT_FALSE(Group().set("layout", t("Row")).read());
  EXPECT_FALSE(Props().get(Target::element(kGroup), "layout"));
  // 42 is kGroup without its group bit, so the same number names an element here and must not find
  // the group's properties.
  EXPECT_FALSE(container::read(Group().props, 42, kWhite)) << "an element is not a group";
  // The first entry spells out std::pair so that the type of the list can be deduced; the bare
  // braces after it are then converted to that type.
  for (const auto& [text, layout] : {std::pair{"row", Layout::Row}, {"column", Layout::Column}, {"grid", Layout::Grid}}) {
    const auto c = Group().set("layout", t(text)).read();
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->layout, layout) << text;
  }
}

TEST(Container, PaddingReadsOneTwoOrFourValues) {
  struct Case {
    const char* name;
    std::optional<PropValue> padding;
    bool filled;
    Padding want;  // left, right, top, bottom
  };
  // Texts follow the CSS order while want lists left, right, top, bottom. "8 16" is 8 above and
  // below and 16 at the sides, giving {16, 16, 8, 8}; "1 2 3 4" runs top, right, bottom, left,
  // giving {4, 2, 1, 3}.
  const Case cases[] = {
      {"two values", t("8 16"), false, {16, 16, 8, 8}},
      {"four values", t("1 2 3 4"), false, {4, 2, 1, 3}},
      {"one number", n(12), false, {12, 12, 12, 12}},
      {"negative clamped", t("-3"), false, {0, 0, 0, 0}},
      {"three values fall back, plain", t("1 2 3"), false, {0, 0, 0, 0}},
      {"three values fall back, filled", t("1 2 3"), true, {24, 24, 24, 24}},
      {"a word falls back", t("8 wide"), true, {24, 24, 24, 24}},
      {"absent and filled", std::nullopt, true, {24, 24, 24, 24}},
      {"absent, shadow only", std::nullopt, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Group g;
    // Set for every case, so the last row shows that a shadow alone does not bring the default
    // padding of 24 that a fill brings.
    g.set("box-shadow", t("0 4px 12px #000"));
    if (c.padding) g.set("padding", *c.padding);
    if (c.filled) g.set("fill.kind", t("color")).set("fill.color", t("#336699"));
    const auto read = g.read();
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->padding, c.want) << c.name;
  }
}

TEST(Container, GapAlignmentAndSizing) {
  EXPECT_EQ(Group().set("gap", n(-5)).read()->gap, 0.0F);
  EXPECT_EQ(Group().read()->gap, 24.0F);
  EXPECT_EQ(Group().set("gap", n(10)).read()->gap, 10.0F);
  EXPECT_EQ(Group().read()->sizing, Sizing::Equal) << "a row defaults to equal";
  EXPECT_EQ(Group().set("layout", t("column")).read()->sizing, Sizing::Hug);
  EXPECT_EQ(Group().set("align", t("center")).read()->align, Align::Center);
  EXPECT_EQ(Group().set("align", t("middle")).read()->align, Align::Stretch);
  EXPECT_EQ(Group().set("justify", t("space-between")).read()->justify, Justify::SpaceBetween);
  EXPECT_EQ(Group().set("justify", t("around")).read()->justify, Justify::Start);
  // A negative height is dropped and reads as absent, unlike a negative gap, which becomes 0.
  const auto sized = Group().set("width", n(300)).set("height", n(-1)).set("x", n(12)).read();
  EXPECT_EQ(sized->width, 300.0F);
  EXPECT_FALSE(sized->height);
  EXPECT_EQ(sized->x, 12.0F);
}

TEST(Container, FillKinds) {
  const auto kind_of = [](const Container& c) { return c.fill.value.index(); };
  // A gradient needs its second colour: with only fill.color it is read as a solid fill of that
  // colour.
  auto only_color = Group().set("fill.kind", t("gradient")).set("fill.color", t("#FF0000")).read();
  ASSERT_TRUE(std::holds_alternative<BoxFill::Solid>(only_color->fill.value)) << kind_of(*only_color);
  EXPECT_EQ(std::get<BoxFill::Solid>(only_color->fill.value).color, deck_model::Color::hex(0xFF0000));
  auto two = Group()
                 .set("fill.kind", t("gradient"))
                 .set("fill.color", t("#FF0000"))
                 .set("fill.color2", t("#0000FF"))
                 .set("fill.angle", n(45))
                 .read();
  ASSERT_TRUE(std::holds_alternative<BoxFill::TwoStop>(two->fill.value));
  EXPECT_EQ(std::get<BoxFill::TwoStop>(two->fill.value).angle, 45.0F);
  EXPECT_TRUE(Group().set("fill.color", t("#FF0000")).read()->fill.empty()) << "a colour without a kind";
  EXPECT_FALSE(Group().set("fill.color", t("#FF0000")).read()->draws_box());
}

TEST(Container, ShadowRadiiAndSwitches) {
  // The switch can only turn a shadow off; switching it on does not bring back one whose text is
  // "none".
  EXPECT_FALSE(Group().set("box-shadow", t("none")).set("box-shadow.enabled", PropValue::boolean(true)).read()->box_shadow);
  EXPECT_FALSE(Group().set("box-shadow", t("0 2px 4px #000")).set("box-shadow.enabled", PropValue::boolean(false)).read()->box_shadow);
  EXPECT_TRUE(Group().set("box-shadow", t("0 2px 4px #000")).read()->box_shadow);
  EXPECT_TRUE(draws_box(Group().set("box-shadow", t("0 2px 4px #000")).props, kGroup));
  EXPECT_FALSE(Group().set("corner-radii", t("4 8 12 16")).set("corner-radii.enabled", PropValue::boolean(false)).read()->corner_radii);
  EXPECT_EQ(Group().set("rounded", n(-4)).read()->rounded, 0.0F);
  EXPECT_EQ(Group().set("rounded", n(14)).read()->rounded, 14.0F);
}

TEST(Container, BoxLayersCarryStableIds) {
  // The id is hashed from the plain number 42 and the layer's role, without the group bit, so it
  // stays the same from one conversion to the next.
  EXPECT_EQ(box_layer_id(42, "fill"),
            deck_model::LayerId::from_u128(deck_model::hash::stable_id("tsr-group:42:fill")));
  Group g;
  // A border width alone, with no colour given, is enough for a border.
  g.set("fill.kind", t("color")).set("fill.color", t("#204060")).set("border-width", n(3));
  const auto c = g.read();
  ASSERT_TRUE(c);
  const auto box = deck_model::Transform2d::rect(10, 20, 300, 200);
  const auto layers = box_layers(*c, 42, box, std::nullopt);
  // The size is asserted before each index that depends on it, since a failed EXPECT would carry
  // on and read past the end.
  ASSERT_GE(layers.size(), 1U);
  EXPECT_EQ(layers[0].name, "group-box");
  EXPECT_EQ(layers[0].id, box_layer_id(42, "fill"));
  EXPECT_EQ(layers[0].transform, box);
  ASSERT_TRUE(c->border);
  EXPECT_EQ(c->border_width(), 3.0F);
  ASSERT_EQ(layers.size(), 2U);
  EXPECT_EQ(layers[1].name, "group-border");
  EXPECT_EQ(layers[1].id, box_layer_id(42, "border"));
  // An image fill without its picture falls back to the colour, else to
  // nothing.
  Container image;
  image.fill.value = BoxFill::Image{{"a.png", "", ""}, deck_model::Color::hex(0x112233)};
  ASSERT_EQ(box_layers(image, 42, box, std::nullopt).size(), 1U);
  image.fill.value = BoxFill::Image{{"a.png", "", ""}, std::nullopt};
  EXPECT_TRUE(box_layers(image, 42, box, std::nullopt).empty());
  EXPECT_EQ(image.image_path(), "a.png");
}

}  // namespace
}  // namespace tsr_deck::container
