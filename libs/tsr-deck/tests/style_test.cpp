/*
 * Checks how el_style turns an element's properties into a finished ElStyle: font size, weight,
 * fill, border, padding, opacity, transform and build settings. Tests write values into a property
 * store, some on one element and some on the deck, then resolve a throwaway element against that
 * store and a look built beforehand. Table-driven tests empty the store before each row, so a row
 * sees only its own values. A few checks bypass the fixture to test the absence of a style, or to
 * call the small value readers directly.
 */
#include "tsr_deck/style.hpp"

#include <gtest/gtest.h>

#include "prop_values.hpp"

namespace tsr_deck::layout {
namespace {

using tsr_model::props::Target;

constexpr std::uint64_t kSlide = 3;
// The default id for both element_of and set, which is how a value written by one reaches the
// element made by the other. A test that gives an element a different id must pass the same id to
// set, or the value lands on another target.
constexpr std::uint64_t kId = 40;

using test_props::n;
using test_props::t;

// One line of two words is enough for most tests; those that count build parts replace the lines
// afterwards.
Element element_of(ElementKind kind, std::uint64_t id = kId) {
  Element e;
  e.id = id;
  e.kind = kind;
  e.lines = {"hello world"};
  return e;
}

struct Fixture : ::testing::Test {
  Props props;
  // Must stay declared after props: members are initialised in declaration order and this
  // initialiser reads props. It runs once per test, on an empty store, so resetting props later
  // does not rebuild it.
  look::Look look = look::resolved_look(props, kSlide, "regular1");

  void set(std::string_view key, PropValue value, std::uint64_t id = kId) {
    props.set(Target::element(id), key, std::move(value));
  }
  // Expects a style to exist. A missing one is reported as a failure and replaced by an empty
  // ElStyle, so the caller's next checks still run without reading an empty result. Tests that
  // want no style therefore call el_style directly.
  ElStyle style(const Element& element, StyleContext context = {}) {
    auto s = el_style(props, element, look, context);
    EXPECT_TRUE(s) << element.kind.title();
    return s.value_or(ElStyle{});
  }
};

using ElementStyle = Fixture;

// Size is the kind's base times the percentage times the context's scale. A level 3 headline has
// base 56, so 50 percent gives 28; a level 1 headline has base 104, so a scale of 0.5 gives 52.
TEST_F(ElementStyle, FontSizes) {
  struct Case {
    ElementKind kind;
    // Kept optional so that a row can tell "never set" from an explicit 0, which is written to the
    // store and must still end at the base size.
    std::optional<double> percent;
    float scale, want;
  };
  const Case cases[] = {
      {ElementKind::headline(3), std::nullopt, 1, 56},
      {ElementKind::headline(3), 50, 1, 28},
      {ElementKind::headline(1), std::nullopt, 0.5F, 52},
      {ElementKind::headline(6), std::nullopt, 1, 34},
      {ElementKind::Quote, std::nullopt, 1, 50},
      {ElementKind::Code, std::nullopt, 1, 30},
      {ElementKind::Paragraph, -20, 1, 40},  // a percentage of no positive number is unset
      {ElementKind::Paragraph, 0, 1, 40},
  };
  for (const auto& c : cases) {
    props = Props{};
    if (c.percent) set("size", n(*c.percent));
    EXPECT_EQ(style(element_of(c.kind), {.scale = c.scale}).text.size, c.want) << c.kind.title();
  }
}

// Values pile up on purpose here, as props is not reset between steps: each new source must win
// over the ones already present. Reordering the steps would change what is proved.
TEST_F(ElementStyle, ValueSourcesInOrder) {
  props.set(Target::deck(), "element.spacing", n(3));
  EXPECT_EQ(ev(props, kId, "spacing"), n(3)) << "the deck's element value";
  set("style", t("letter-spacing: 5px; opacity: 0.5"));
  EXPECT_EQ(style(element_of(ElementKind::Paragraph)).opacity, 0.5F) << "the style text";
  set("opacity", n(80));
  // The element's own opacity is a percentage, 80 becoming 0.8, while the style text above gives
  // the fraction 0.5 directly.
  EXPECT_EQ(style(element_of(ElementKind::Paragraph)).opacity, 0.8F) << "the element's own value";
  // The look is asked only when the element says nothing.
  props.set(Target::deck(), "theme.paragraph.italic", PropValue::boolean(true));
  EXPECT_TRUE(style(element_of(ElementKind::Paragraph)).text.italic);
  set("italic", PropValue::boolean(false));
  // An explicit false has to count as an answer. If it were treated as unset, the look's true
  // would come through.
  EXPECT_FALSE(style(element_of(ElementKind::Paragraph)).text.italic);
}

TEST_F(ElementStyle, TitleRole) {
  props.set(Target::deck(), "theme.h1.color", t("#FF0000"));
  props.set(Target::deck(), "theme.h2.color", t("#00FF00"));
  // Marking an id as the title swaps roles: that headline takes level 1 styling whatever its own
  // level, and a different level 1 headline drops to level 2 colours.
  look.extruded_title = kId;
  const Element title = element_of(ElementKind::headline(2));
  const Element other = element_of(ElementKind::headline(1), kId + 1);
  EXPECT_EQ(style(title).text.color, Color::hex(0xFF0000)) << "the title is styled as level 1";
  EXPECT_EQ(style(other).text.color, Color::hex(0x00FF00)) << "another level-1 headline as level 2";
  EXPECT_EQ(style(other).text.size, 104.0F) << "the size base stays the element's own";
}

// The order of precedence is own weight, then the bold flag, then the deck's element weight, then
// the kind's default. Bold means at least 700: a look weight of 800 is kept, but 500 is raised to
// 700. Bold set to false gives 400 even where the look asks for 800.
TEST_F(ElementStyle, Weights) {
  struct Case {
    std::string_view name;
    std::optional<bool> bold;
    std::optional<double> own_weight, deck_weight, look_weight;
    ElementKind kind;
    float want;
  };
  const Case cases[] = {
      {"paragraph default", {}, {}, {}, {}, ElementKind::Paragraph, 400},
      {"headline default", {}, {}, {}, {}, ElementKind::headline(2), 700},
      {"bold over a deck weight", true, {}, 300, 800, ElementKind::Paragraph, 800},
      {"bold with a light look", true, {}, {}, 500, ElementKind::Paragraph, 700},
      {"own weight beats bold", true, 200, {}, {}, ElementKind::Paragraph, 200},
      {"not bold", false, {}, {}, 800, ElementKind::headline(1), 400},
      {"deck weight without bold", {}, {}, 300, {}, ElementKind::Paragraph, 300},
      {"clamped", {}, 5000, {}, {}, ElementKind::Paragraph, 1000},
  };
  for (const auto& c : cases) {
    props = Props{};
    if (c.bold) set("bold", PropValue::boolean(*c.bold));
    if (c.own_weight) set("weight", n(*c.own_weight));
    if (c.deck_weight) props.set(Target::deck(), "element.weight", n(*c.deck_weight));
    // Written for both body and heading, so that a row's look weight applies whether its kind is a
    // paragraph or a headline.
    if (c.look_weight) {
      props.set(Target::deck(), "theme.body.weight", n(*c.look_weight));
      props.set(Target::deck(), "theme.heading.weight", n(*c.look_weight));
    }
    EXPECT_EQ(style(element_of(c.kind)).text.weight, c.want) << c.name;
  }
}

TEST_F(ElementStyle, LineHeightsAndHighlights) {
  struct Case {
    std::optional<double> line_height;
    float want;
  };
  // Small values are ratios and large ones are lengths divided by the font size: at 24 units, 48
  // becomes 2.0, while 1.5 stays 1.5. The result is capped, as 400 / 24 is about 16.7 and yields
  // 4.0. Zero falls back to the default of 1.2, just like an unset value.
  for (const Case c : {Case{48, 2.0F}, Case{1.5, 1.5F}, Case{0, 1.2F}, Case{400, 4.0F}, Case{{}, 1.2F}}) {
    props = Props{};
    set("size", n(60));  // 24 units
    if (c.line_height) set("line-height", n(*c.line_height));
    EXPECT_EQ(style(element_of(ElementKind::Paragraph)).line_height, c.want) << c.line_height.value_or(-1);
  }

  struct Box {
    std::string_view padding;
    bool colour;
    std::optional<deck_model::Vec2> want;
  };
  // Text padding lists the vertical value first, whereas Vec2 holds the horizontal one first, so
  // "4 10" reads back as {10, 4}. Pieces that are not numbers are skipped, a single number serves
  // both axes, and numbers after the second are ignored. Without a highlight colour there is no
  // shape, whatever the padding.
  const Box boxes[] = {
      {"4 10", true, deck_model::Vec2{10, 4}},
      {"6", true, deck_model::Vec2{6, 6}},
      {"x 6", true, deck_model::Vec2{6, 6}},
      // Longer than a small string, so its pieces live in the heap.
      {"0.10 0.20 0.30 0.40 long enough to leave SSO", true, deck_model::Vec2{0.2F, 0.1F}},
      {"4 10", false, std::nullopt},
  };
  for (const auto& b : boxes) {
    props = Props{};
    set("highlight-padding", t(b.padding));
    if (b.colour) set("highlight", t("#FFFF00"));
    const auto s = style(element_of(ElementKind::Paragraph));
    // An assertion rather than an expectation, because the lines below dereference the shape. A
    // mismatch ends the whole test, not just this row.
    ASSERT_EQ(s.text.background_shape.has_value(), b.want.has_value()) << b.padding;
    if (!b.want) continue;
    EXPECT_EQ(s.text.background_shape->padding, *b.want) << b.padding;
    // The corner radius follows the font size: 0.12 of the paragraph's 40 units, or 4.8.
    EXPECT_EQ(s.text.background_shape->radius, 0.12F * 40.0F) << b.padding;
    EXPECT_EQ(s.text.background, Color::hex(0xFFFF00));
  }
}

TEST_F(ElementStyle, Fills) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> values;
    ElementKind kind;
    Fill want;
  };
  const Color red = Color::hex(0xFF0000), blue = Color::hex(0x0000FF);
  // A colour needs a kind or an image beside it to have any effect. A gradient needs two colours
  // and becomes solid with one, and an image keeps the colour along with it. Code has a default
  // box of its own, and shapes get no fill here even when one is fully specified.
  const Case cases[] = {
      {"nothing", {}, ElementKind::Paragraph, Fill{}},
      {"a colour alone is no fill", {{"fill.color", "#FF0000"}}, ElementKind::Paragraph, Fill{}},
      {"gradient kind, one colour", {{"fill.kind", "gradient"}, {"fill.color", "#FF0000"}}, ElementKind::Paragraph,
       Fill{Fill::Solid{red}}},
      {"gradient kind, two colours",
       {{"fill.kind", "gradient"}, {"fill.color", "#FF0000"}, {"fill.color2", "#0000FF"}},
       ElementKind::Paragraph, Fill{Fill::Linear{red, blue, 0.0F}}},
      {"colour kind", {{"fill.kind", "color"}, {"fill.color", "#FF0000"}}, ElementKind::Paragraph,
       Fill{Fill::Solid{red}}},
      {"image", {{"fill.image", "a.png"}, {"fill.color", "#FF0000"}}, ElementKind::Paragraph,
       Fill{Fill::Image{{"a.png", "", ""}, red}}},
      {"image kind without an image", {{"fill.kind", "image"}}, ElementKind::Paragraph, Fill{}},
      {"code without a box", {}, ElementKind::Code, Fill{Fill::Solid{Color::hex(0x1C1C24)}}},
      {"shapes never", {{"fill.kind", "color"}, {"fill.color", "#FF0000"}}, ElementKind::Shape, Fill{}},
  };
  for (const auto& c : cases) {
    props = Props{};
    for (const auto& [key, value] : c.values) set(key, t(value));
    const auto s = style(element_of(c.kind));
    EXPECT_EQ(s.fill, c.want) << c.name;
    // No row sets a border, so here boxed must follow the fill alone; a border can also turn it
    // on, as a later test shows.
    EXPECT_EQ(s.boxed, !c.want.is_none()) << c.name;
  }
  props = Props{};
  set("override_bg", PropValue::boolean(true));
  EXPECT_TRUE(style(element_of(ElementKind::Code)).fill.is_none()) << "override_bg";
  props = Props{};
  props.set(Target::deck(), "theme.body.box", t("#0000FF"));
  EXPECT_EQ(style(element_of(ElementKind::Paragraph)).fill, Fill{Fill::Solid{blue}}) << "the look's box";
}

TEST_F(ElementStyle, SizesRadiiAndOpacity) {
  struct Extent {
    double width;
    float stored;
    bool set;
  };
  // Widths have a floor of 8. Both 3 and -3 are stored as 8, but only the positive one counts as
  // set, so width_set is what tells a real request from a rejected one.
  for (const Extent c : {Extent{3, 8, true}, Extent{-3, 8, false}, Extent{300, 300, true}}) {
    props = Props{};
    set("width", n(c.width));
    const auto s = style(element_of(ElementKind::Paragraph));
    EXPECT_EQ(s.width, c.stored) << c.width;
    EXPECT_EQ(s.width_set, c.set) << c.width;
  }
  props = Props{};
  // With no width property the field stays empty instead of taking the floor value.
  EXPECT_FALSE(style(element_of(ElementKind::Paragraph)).width);

  struct Radius {
    std::optional<PropValue> rounded;
    ElementKind kind;
    float want;
  };
  // A radius is the first number found in the text, so "(12; 4)" gives 12. Negative numbers and
  // text without a number end at 0, and code starts from 16 when nothing is set.
  const Radius radii[] = {
      {t("(12; 4)"), ElementKind::Paragraph, 12},
      {n(-5), ElementKind::Paragraph, 0},
      {std::nullopt, ElementKind::Code, 16},
      {t("junk"), ElementKind::Paragraph, 0},
  };
  for (const auto& r : radii) {
    props = Props{};
    if (r.rounded) set("rounded", *r.rounded);
    EXPECT_EQ(style(element_of(r.kind)).radius, r.want) << (r.rounded ? r.rounded->display() : "unset");
  }

  struct Opacity {
    double value;
    bool hidden;
    float want;
  };
  // Opacity is clamped to the range 0 to 1. The last row is a hidden element, which gets a style
  // only because the context asks to show hidden ones, and it comes out faint at 0.2.
  for (const Opacity o : {Opacity{150, false, 1}, Opacity{-5, false, 0}, Opacity{80, true, 0.2F}}) {
    props = Props{};
    set("opacity", n(o.value));
    if (o.hidden) set("visibility", t("hidden"));
    EXPECT_FLOAT_EQ(style(element_of(ElementKind::Paragraph), {.hidden = Hidden::Show}).opacity, o.want)
        << o.value;
  }
}

TEST_F(ElementStyle, VisibilityAndTransform) {
  set("visibility", t("hidden"));
  EXPECT_FALSE(el_style(props, element_of(ElementKind::Paragraph), look, {}));
  set("visibility", t("removed"));
  // Removed is stronger than hidden: even a context that shows hidden elements gets no style.
  EXPECT_FALSE(el_style(props, element_of(ElementKind::Paragraph), look, {.hidden = Hidden::Show}));

  props = Props{};
  set("x", n(10));
  set("rotation", n(90));
  set("scale", n(250));
  set("block_alignment", t("right"));
  set("blend", t(" not-a-mode "));
  set("motion-path", t("M0 0 L100 100"));
  set("motion-progress", n(100));
  set("motion-orient", t("auto"));
  // At progress 100 the path's end point (100, 100) is added to the element's own x of 10, giving
  // x 110 and y 100. The path runs at 45 degrees, and automatic orientation adds that to the set
  // 90, so the rotation is 135 degrees in radians. Own alignment "right" is stored as 2 and wins
  // over the context's default of 1.
  const auto s = style(element_of(ElementKind::Paragraph), {.default_block_align = 1});
  EXPECT_NEAR(s.x, 110.0F, 0.05F) << "the motion path adds its point";
  EXPECT_NEAR(s.y, 100.0F, 0.05F);
  EXPECT_NEAR(s.rotation, 90 * 0.017453292F + 0.7853982F, 1e-4F);
  EXPECT_EQ(s.scale, 2.5F);
  EXPECT_EQ(s.block_align, 2);
  // An unknown blend name is kept as text with its surrounding spaces trimmed, not dropped.
  EXPECT_EQ(s.blend, Blend{Blend::Other{"not-a-mode"}});
  EXPECT_EQ(style(element_of(ElementKind::Paragraph), {.default_block_align = 1}).blend, s.blend);
  props = Props{};
  EXPECT_EQ(style(element_of(ElementKind::Paragraph), {.default_block_align = 1}).block_align, 1);
  EXPECT_EQ(blend_mode("multiply"), Blend{Blend::Mode{deck_model::BlendMode::Multiply}});
}

TEST_F(ElementStyle, TextSettingsAndBorders) {
  set("underline", PropValue::boolean(true));
  set("text-wrap", t("balance"));
  set("text-language", t("de"));
  set("case", t("upper"));
  set("border-style", t("dashed"));
  set("key", t(""));
  const auto s = style(element_of(ElementKind::Paragraph));
  EXPECT_TRUE(s.text.underline);
  EXPECT_TRUE(s.text.typography.balance);
  EXPECT_EQ(s.text.typography.language, "de");
  EXPECT_EQ(s.case_, "upper");
  // Setting a border style alone is enough to create a border, with a width of 2; the assertion
  // guards the dereferences that follow.
  ASSERT_TRUE(s.border);
  EXPECT_EQ(s.border->width, 2.0F);
  EXPECT_EQ(s.border->color, look.text) << "the text colour is the border's default";
  EXPECT_TRUE(s.boxed) << "a text element with a border";
  EXPECT_FALSE(s.key);
  // The same stored values are now read through other kinds. Properties belong to the id, so only
  // the kind can explain the different results.
  const auto list = style(element_of(ElementKind::List));
  EXPECT_EQ(list.text.typography.language, "") << "lists take no part in text flow";
  EXPECT_FALSE(style(element_of(ElementKind::Shape)).border);
}

TEST_F(ElementStyle, LookDefaults) {
  props.set(Target::deck(), "theme.paragraph.size", n(50));
  props.set(Target::deck(), "theme.paragraph.box-padding", t("500 -4"));
  props.set(Target::deck(), "theme.code.color", t("nonsense"));
  const auto s = style(element_of(ElementKind::Paragraph));
  EXPECT_EQ(s.text.size, 50.0F) << "the look's size is the base";
  // Two numbers repeat across the four sides, each clamped to the range 0 to 400: 500 becomes 400
  // and -4 becomes 0.
  EXPECT_EQ(s.box_padding, (look::Padding{400, 0, 400, 0}));
  const auto code = style(element_of(ElementKind::Code));
  EXPECT_EQ(code.text.family, "monospace");
  EXPECT_EQ(code.text.color, syntax::code_theme("").color(syntax::Token::Plain)) << "the code theme's plain colour";
  EXPECT_EQ(code.radius, 16.0F);
  props = Props{};
  EXPECT_EQ(style(element_of(ElementKind::Paragraph)).box_padding, (look::Padding{18, 28, 18, 28}));
}

TEST_F(ElementStyle, BuildSettings) {
  set("animate-in", t("fade"));
  set("animate-in.stagger", t("word"));
  Element e = element_of(ElementKind::Paragraph);
  e.lines = {"one two", "three"};
  const auto s = style(e);
  EXPECT_EQ(s.stagger, "word");
  // Staggering by word counts words across lines: two in the first and one in the second make
  // three parts.
  EXPECT_EQ(s.parts, 3u);
  EXPECT_EQ(s.builds, "all");
  set("column-count", n(2));
  const auto whole = style(e);
  EXPECT_EQ(whole.stagger, "none") << "text flowed as one box";
  EXPECT_EQ(whole.parts, 1u);
}

// Both readers accept numbers as well as text holding a number. radius_of skips leading spaces and
// brackets and stops at the first number, while positive returns nothing for zero, for a missing
// value, or for one too large for a float.
TEST(ValueReaders, RadiusAndPositive) {
  const std::pair<PropValue, std::optional<float>> radii[] = {
      {PropValue::number(7), 7.0F},  {PropValue::text(" ((12; 4)"), 12.0F},
      {PropValue::text("x"), std::nullopt}, {PropValue::text("3;"), 3.0F},
  };
  for (const auto& [value, want] : radii) EXPECT_EQ(radius_of(value), want) << value.display();
  EXPECT_EQ(positive(PropValue::number(2)), 2.0F);
  EXPECT_EQ(positive(PropValue::text("240")), 240.0F);
  EXPECT_EQ(positive(PropValue::number(0)), std::nullopt);
  EXPECT_EQ(positive(PropValue::number(1e300)), std::nullopt) << "infinite as 32 bits";
  EXPECT_EQ(positive(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tsr_deck::layout
