// Property keys, value conversions and overrides for scripts.
#include "tsr_script/props.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tsr_model/props.hpp"
#include "tsr_script/check.hpp"

namespace {

using namespace tsr_script;
using props::PropValue;

// The first column picks element keys (true) or slide keys (false): notes is known to both, locked
// to elements alone. A family with fixed sub-keys takes just those, so shadow.spread passes while
// inner-shadow.spread fails, and a dot with nothing before or after it is refused.
TEST(Props, KnownKeys) {
  struct Case {
    bool element;
    const char* key;
    bool known;
  };
  const Case cases[] = {
      {true, "shadow.spread", true}, {true, "inner-shadow.spread", false},
      {true, "shadow.", false},      {true, "shadow.blur", true},
      {true, "crop.left", true},     {true, "crop.middle", false},
      {true, "notes", true},         {false, "notes", true},
      {true, "locked", true},        {false, "locked", false},
      {true, "blend", true},         {true, "fill.color", true},
      {true, "opacity", true},       {true, "", false},
      {true, "blendx", false},       {false, "auto-advance", true},
      {false, "theme-script", true}, {true, "fit.z", false},
      {true, "mask.path", true},     {true, ".x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(props::known_key(c.element, c.key), c.known)
        << (c.element ? "element " : "slide ") << c.key;
  // A catalog key without a fixed family accepts any sub-key.
  for (const auto& key : props::scopes(true)) {
    // Keys that already hold a dot, and the families named here with their fixed sub-keys, fall
    // outside the rule tested below.
    if (key.find('.') != std::string::npos || key == "shadow" || key == "inner-shadow" ||
        key == "blur" || key == "mask" || key == "crop" || key == "fit")
      continue;
    EXPECT_TRUE(props::known_key(true, key + ".anything")) << key;
    break;
  }
}

// check_key returns nothing for a key it accepts and the message for one it refuses. The
// suggestion is added when a known key is close: blund is one letter from blend.
TEST(Props, CheckKeySuggests) {
  EXPECT_EQ(props::check_key(true, "blend"), std::nullopt);
  EXPECT_EQ(props::check_key(true, "blund"),
            "'blund' is not a property of an element (the keys are the inspector's: blend, "
            "shadow.blur, opacity, …). "
            "Did you mean 'blend'?");
  // value_or turns an unexpected acceptance into an empty string, which fails the comparison
  // instead of reading an empty optional. 33 characters are enough to tell this wording from "an
  // element" above.
  EXPECT_EQ(props::check_key(false, "locked").value_or("").substr(0, 33),
            "'locked' is not a property of a s");
  const auto far = props::check_key(true, "qqqqqqqqqqqqqqqq");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->find("Did you mean"), std::string::npos);
}

// Counts single-character edits: flaw to lawn drops the f and adds an n. The accented case shows
// that characters are compared, not bytes: é takes two bytes in UTF-8, so a byte count would give
// 2.
TEST(Props, Distance) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t d;
  };
  const Case cases[] = {{"flaw", "lawn", 2},
                        {"", "abc", 3},
                        {"kitten", "sitting", 3},
                        {"héllo", "hello", 1},
                        {"same", "same", 0}};
  for (const auto& c : cases) EXPECT_EQ(check::distance(c.a, c.b), c.d) << c.a << " / " << c.b;
}

// The second argument is the property key, which goes into the error text. An integer 3 becomes
// the number 3.0, while infinity and arrays come back as errors.
TEST(Props, FromDynamic) {
  using overlay::OpValue;
  EXPECT_EQ(props::from_dynamic(rhai::Dynamic(rhai::INT{3}), "x"), OpValue::number(3.0F));
  EXPECT_EQ(props::from_dynamic(rhai::Dynamic(true), "x"), OpValue::boolean(true));
  EXPECT_EQ(props::from_dynamic(rhai::Dynamic("hi"), "x"), OpValue::text("hi"));
  EXPECT_EQ(props::from_dynamic(rhai::Dynamic(INFINITY), "opacity").error(),
            "set_prop(\"opacity\"): inf is not a finite number");
  EXPECT_EQ(props::from_dynamic(rhai::Dynamic(rhai::Array{}), "opacity").error(),
            "set_prop(\"opacity\") takes a bool, a number or text, not array");
  EXPECT_TRUE(props::to_dynamic(PropValue::number(0.5)).is_float());
  EXPECT_EQ(props::to_dynamic(PropValue::text("a")).str(), "a");
  EXPECT_TRUE(props::to_dynamic(PropValue::boolean(true)).as_bool());
}

// A vector, a colour and a blend mode all turn into text. A colour's alpha is written unless it is
// 1: 0.5 * 255 = 127.5 rounds to 128, which is hex 80.
TEST(Props, ToProp) {
  using overlay::OpValue;
  struct Case {
    OpValue value;
    PropValue want;
  };
  const Case cases[] = {
      {OpValue::number(0.1234567F), PropValue::number(0.123457)},
      {OpValue::vec2(1.5F, -2), PropValue::text("1.5,-2")},
      {OpValue::color(deck_model::Color::rgba(1, 0, 0, 1)), PropValue::text("#ff0000")},
      {OpValue::color(deck_model::Color::rgba(1, 0, 0, 0.5F)), PropValue::text("#ff000080")},
      {OpValue::text("t"), PropValue::text("t")},
      {OpValue::boolean(false), PropValue::boolean(false)},
      {OpValue::blend(deck_model::BlendMode::ColorDodge), PropValue::text("color-dodge")},
  };
  for (const auto& c : cases) EXPECT_EQ(props::to_prop(c.value), c.want) << c.value.display();
}

// The last write wins, inside a list and across lists: a, b and then c for element 1 leave c. An
// op without an element belongs to the slide.
TEST(Props, WrittenAndOverrides) {
  using overlay::Op;
  using overlay::OpValue;
  overlay::OpList first{Op{Op::SetProp{1, "blend", OpValue::text("a")}},
                        Op{Op::SetProp{1, "blend", OpValue::text("b")}},
                        Op{Op::SetProp{std::nullopt, "notes", OpValue::text("n")}}};
  overlay::OpList second{Op{Op::SetProp{1, "blend", OpValue::text("c")}}};
  const overlay::Lists lists{&first, &second};
  EXPECT_EQ(props::written(lists, 1, "blend"), PropValue::text("c"));
  EXPECT_EQ(props::written(lists, std::nullopt, "notes"), PropValue::text("n"));
  EXPECT_EQ(props::written(lists, 2, "blend"), std::nullopt);
  const auto map = props::overrides(lists);
  ASSERT_EQ(map.size(), 2U);
  EXPECT_EQ(map.at({1, "blend"}), PropValue::text("c"));

  tsr_model::props::Props store;
  // The map's keys carry no slide id, so apply is given 42 and files the entries without an
  // element under that slide.
  props::apply(store, 42, map);
  EXPECT_EQ(store.get(tsr_model::props::Target::element(1), "blend"), PropValue::text("c"));
  EXPECT_EQ(store.get(tsr_model::props::Target::slide(42), "notes"), PropValue::text("n"));

  overlay::Overlay o;
  EXPECT_TRUE(o.props(42).empty());
  o.slide_mut(42).ops = second;
  EXPECT_EQ(o.props(42).at({1, "blend"}), PropValue::text("c"));
}

// transition.duration counts but transitions does not, so a name that merely starts like a known
// family is not taken for it.
TEST(Props, BetweenSlides) {
  struct Case {
    const char* key;
    bool between;
  };
  const Case cases[] = {
      {"transition.duration", true}, {"transitions", false}, {"skip", true}, {"flat.x", true},
      {"auto-advance", true},        {"notes", false}};
  for (const auto& c : cases) EXPECT_EQ(props::between_slides(c.key), c.between) << c.key;
}

}  // namespace
