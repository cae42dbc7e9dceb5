/*
 * Checks how property values print, convert and compare, and how targets are ordered. Display and
 * numeric conversion run from tables, with each row labelled by the text it concerns. The target
 * test shows that order is decided by the kind of target first, then the owner, then the
 * collection and the item id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "props_support.hpp"

namespace tsr_model::props::testing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PropValue, Display) {
  struct Case {
    PropValue value;
    std::string_view want;
  };
  // Numbers keep at most two decimals and lose trailing zeros: 1.0 / 3.0 prints 0.33 and 2.999
  // rounds up to 3. A negative that rounds to zero keeps its sign, so -0.004 prints -0, while a
  // true -0.0 prints 0.
  const Case cases[] = {
      {num(120), "120"},
      {num(-0.0), "0"},
      {num(1e15), "1000000000000000"},
      {num(1e20), "100000000000000000000"},
      {num(2.5), "2.5"},
      {num(-2.5), "-2.5"},
      {num(0.1), "0.1"},
      {num(1.0 / 3.0), "0.33"},
      {num(2.999), "3"},
      {num(0.001), "0"},
      {num(-0.004), "-0"},
      {num(1.005), "1"},  // the double lies just below 1.005
      {num(std::nan("")), "NaN"},
      {num(kInf), "inf"},
      {num(-kInf), "-inf"},
      {PropValue::boolean(true), "true"},
      {text(" as is "), " as is "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.display(), c.want) << c.want;
}

TEST(PropValue, AsF64) {
  struct Case {
    PropValue value;
    std::optional<double> want;
  };
  // Text is trimmed and must then be one complete, finite decimal. 1e999 is beyond the range of a
  // double, so it yields nothing, just as a stored NaN or infinity does.
  const Case cases[] = {
      {text(" 42 "), 42},
      {text("\u00a0\u3000" "42\u2003"), 42},  // Unicode white space, not only ASCII
      {text("4.5e1"), 45},
      {text(".5"), 0.5},
      {text("5."), 5},
      {text("+7"), 7},
      {text("-7"), -7},
      {text(""), std::nullopt},
      {text("inf"), std::nullopt},
      {text("NaN"), std::nullopt},
      {text("1e999"), std::nullopt},
      {text("12px"), std::nullopt},
      {text("1,5"), std::nullopt},
      {text("0x10"), std::nullopt},
      {text("+-1"), std::nullopt},
      {text("."), std::nullopt},
      {num(std::nan("")), std::nullopt},
      {num(-kInf), std::nullopt},
      {num(3.25), 3.25},
      {PropValue::boolean(true), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.as_f64(), c.want) << c.value.display();
}

TEST(PropValue, AsBoolAndEquality) {
  EXPECT_EQ(num(0.5).as_bool(), true);
  EXPECT_EQ(num(-0.0).as_bool(), false);
  EXPECT_EQ(num(std::nan("")).as_bool(), true);
  EXPECT_EQ(text("true").as_bool(), true);
  EXPECT_EQ(text("TRUE").as_bool(), std::nullopt);
  EXPECT_EQ(text(" true").as_bool(), std::nullopt);
  EXPECT_EQ(text("1").as_bool(), std::nullopt);
  EXPECT_EQ(num(0.0), num(-0.0));
  // NaN compares unequal even to itself, so a value holding it differs from its own copy.
  EXPECT_NE(num(std::nan("")), num(std::nan("")));
  EXPECT_NE(num(1), text("1"));
  EXPECT_EQ(num(1).as_str(), std::nullopt);
}

TEST(PropValue, IdValue) {
  EXPECT_EQ(id_value(9007199254740992ull), num(9007199254740992.0));
  // 2^53 is 9007199254740992. The next integer has no exact double and would round back to it, so
  // that id is kept as text to stay distinct.
  EXPECT_EQ(id_value(9007199254740993ull), text("9007199254740993"));
  EXPECT_EQ(id_value(9007199254740993ull).display(), "9007199254740993");
}

TEST(Target, OrderAndOwners) {
  const auto item = Target::item_of(Owner::slide(1), Collection::Effects, 16);
  EXPECT_EQ(item.as_owner(), std::nullopt);
  EXPECT_EQ(Target::element(4).as_owner(), Owner::element(4));
  EXPECT_NE(item, Target::item_of(Owner::slide(1), Collection::Presets, 16));
  EXPECT_LT(Target::deck(), Target::slide(0));
  EXPECT_LT(Target::slide(9), Target::element(1));
  EXPECT_LT(Target::element(~0ull), item) << "items sort after every owner target";
  EXPECT_LT(item, Target::item_of(Owner::slide(1), Collection::Comments, 1));
  // Comment 99 of slide 1 still precedes effect 1 of slide 2, because the owner is compared before
  // the collection and the id.
  EXPECT_LT(Target::item_of(Owner::slide(1), Collection::Comments, 99),
            Target::item_of(Owner::slide(2), Collection::Effects, 1));
  EXPECT_EQ(debug_text(item), "Item { owner: Slide(1), collection: Effects, item: 16 }");
  for (auto c : kCollections) EXPECT_EQ(is_content(c), c != Collection::Comments) << name(c);
  EXPECT_EQ(order_key(Collection::CodeMarks), "@code-marks");
}

}  // namespace
}  // namespace tsr_model::props::testing
