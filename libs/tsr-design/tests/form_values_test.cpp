// Field ids, form values and their conversions, shown state, the number
// format and the scope and value lookups up the UI hierarchy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "ecs/ecs.hpp"
#include "tsr_design/form/spec.hpp"

namespace {

using namespace tsr_design::form;
using spec::Shown;
using spec::Value;

// Device and Option have the same content but are separate types, so the tests can tell a
// comparison by type from one by content. Both have operator== so that bindings and scopes holding
// them can be compared.
struct Device {
  std::string id;
  friend bool operator==(const Device&, const Device&) = default;
};
struct Option {
  std::string id;
  friend bool operator==(const Option&, const Option&) = default;
};

// Only the name takes part in equality and hashing. The binding is extra data on the id, and ids
// bound to different types still address the same field.
TEST(FieldId, EqualAndHashedByNameAlone) {
  const field::FieldId plain("opacity");
  const field::FieldId bound = field::FieldId::bound("opacity", Device{"cam"});
  const field::FieldId other = field::FieldId::bound("opacity", Option{"x"});
  EXPECT_EQ(plain, bound);
  EXPECT_EQ(bound, other);
  EXPECT_TRUE(plain == std::string_view("opacity"));
  EXPECT_NE(plain, field::FieldId("opacity2"));
  std::unordered_map<field::FieldId, int, field::FieldHash, field::FieldEq> map;
  map[bound] = 1;
  // This finds the entry made through bound and overwrites 1 with 2. The map keeps the key it was
  // first given, as operator[] replaces the value alone.
  map[other] = 2;
  EXPECT_EQ(map.size(), 1u) << "ids of one name share an entry";
  // Looking up by string_view builds no FieldId. It works because the hash and equality types
  // accept both forms, and they must hash a name and its id alike.
  EXPECT_EQ(map.find(std::string_view("opacity"))->second, 2);
  ASSERT_NE(bound.binding<Device>(), nullptr);
  EXPECT_EQ(bound.binding<Device>()->id, "cam");
  // Asking for a type other than the bound one gives null, just like asking an id without a
  // binding.
  EXPECT_EQ(bound.binding<Option>(), nullptr);
  EXPECT_EQ(plain.binding<Device>(), nullptr);
  EXPECT_EQ(plain.debug(), "FieldId { name: \"opacity\", binding: None }");
}

TEST(Value, Conversions) {
  const double inf = std::numeric_limits<double>::infinity();
  // f64 is empty for anything without a finite number, including the text 1e999, which overflows a
  // double. Infinity and NaN still convert to true, since neither equals zero. Spaces around a
  // number are accepted, but booleans need the exact text, so " false" and "True" give nothing.
  struct Case {
    const char* name;
    Value value;
    std::optional<double> f64;
    std::optional<bool> boolean;
  };
  const Case cases[] = {
      {"bool true", Value::Bool(true), 1.0, true},
      {"bool false", Value::Bool(false), 0.0, false},
      {"num 2", Value::Num(2), 2.0, true},
      {"num 0", Value::Num(0), 0.0, false},
      {"num -0", Value::Num(-0.0), -0.0, false},
      {"num inf", Value::Num(inf), std::nullopt, true},
      {"num nan", Value::Num(std::nan("")), std::nullopt, true},
      {"text ' 2.5 '", Value::Text(" 2.5 "), 2.5, std::nullopt},
      {"text inf", Value::Text("inf"), std::nullopt, std::nullopt},
      {"text NaN", Value::Text("NaN"), std::nullopt, std::nullopt},
      {"text 1e999", Value::Text("1e999"), std::nullopt, std::nullopt},
      {"text 2.5px", Value::Text("2.5px"), std::nullopt, std::nullopt},
      {"text empty", Value::Text(""), std::nullopt, std::nullopt},
      {"text true", Value::Text("true"), std::nullopt, true},
      {"text True", Value::Text("True"), std::nullopt, std::nullopt},
      {"text ' false'", Value::Text(" false"), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Zero and negative zero compare equal, so the "num -0" row checks that a value is present but
    // not its sign.
    EXPECT_EQ(c.value.as_f64(), c.f64) << c.name;
    EXPECT_EQ(c.value.as_bool(), c.boolean) << c.name;
  }
  EXPECT_EQ(Value::Bool(true).text(), "true");
  EXPECT_EQ(Value::Num(1.005).text(), "1");
  EXPECT_EQ(Value::Text("a b").text(), "a b");
  // Values of different kinds are unequal even if they read the same. NaN is unequal to itself, so
  // two values holding it never match.
  EXPECT_NE(Value::Num(1), Value::Text("1"));
  EXPECT_NE(Value::Num(std::nan("")), Value::Num(std::nan("")));
}

TEST(FormatNum, Cases) {
  struct Case {
    std::uint8_t decimals;
    double value;
    const char* want;
  };
  // Rounding takes ties to the even digit: 2.5 gives 2, 3.5 gives 4 and 0.25 gives 0.2. Trailing
  // zeros go only from the fraction, so 10 stays "10" with 0 or 2 decimals. -0.001 rounds to -0.00
  // and keeps its sign as "-0", and 1e21 is written in full without an exponent.
  const Case cases[] = {
      {2, 0.1 + 0.2, "0.3"}, {0, 2.5, "2"},    {0, 3.5, "4"},      {2, -0.001, "-0"},
      {2, 1.5, "1.5"},       {2, 2, "2"},      {2, 10, "10"},      {0, 10, "10"},
      {2, 1.005, "1"},       {3, 0.125, "0.125"}, {1, 0.25, "0.2"}, {2, std::nan(""), "NaN"},
      {2, std::numeric_limits<double>::infinity(), "inf"}, {0, -std::numeric_limits<double>::infinity(), "-inf"},
      {0, 1e21, "1000000000000000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spec::format_num(c.decimals, c.value), c.want) << "format_num(" << int(c.decimals) << ", " << c.value << ")";
}

TEST(Shown, SharedMerges) {
  const Shown own1 = Shown::own(Value::Num(1));
  const Shown inh1 = Shown::of_inherited(Value::Num(1));
  const Shown none{};
  Shown plain = inh1;
  plain.plain_inherited = true;
  struct Case {
    const char* name;
    std::vector<Shown> items;
    Shown want;
  };
  // Items merge only if their values agree in kind and content; a value next to a missing one is
  // already mixed. Among equal values a single own one makes the result own, while a list that is
  // empty or holds no values gives the empty Shown.
  const Case cases[] = {
      {"nothing", {}, none},
      {"own, own", {own1, own1}, own1},
      {"own, inherited", {own1, inh1}, own1},
      {"inherited, inherited", {inh1, inh1}, inh1},
      {"own 1, none", {own1, none}, Shown::make_mixed()},
      {"none, none", {none, none}, none},
      {"own 1, own 2", {own1, Shown::own(Value::Num(2))}, Shown::make_mixed()},
      {"num 1, text 1", {own1, Shown::own(Value::Text("1"))}, Shown::make_mixed()},
      {"mixed first", {Shown::make_mixed(), own1}, Shown::make_mixed()},
      {"plain inherited keeps the first's flag", {plain, inh1}, plain},
  };
  for (const Case& c : cases) EXPECT_EQ(Shown::shared(c.items), c.want) << c.name;
  EXPECT_TRUE(Shown::make_mixed().is_own()) << "a mixed field keeps its clear button";
  EXPECT_TRUE(own1.is_own());
  EXPECT_FALSE(inh1.is_own());
  EXPECT_FALSE(none.is_own());
  EXPECT_EQ(none.text(), "");
}

TEST(FormValues, GetAndMixed) {
  spec::FormValues values;
  // Stored under a bound id and read back below by the bare name, which works because the binding
  // is not part of the key.
  values.set(field::FieldId::bound("a", Device{"x"}), Shown::own(Value::Num(1)));
  values.set("b", Shown::make_mixed());
  EXPECT_EQ(values.get("a"), Shown::own(Value::Num(1)));
  // An unknown key gives a default Shown instead of an error, and it does not count as mixed.
  EXPECT_EQ(values.get("zzz"), Shown{});
  EXPECT_TRUE(values.is_mixed("b"));
  EXPECT_FALSE(values.is_mixed("a"));
  EXPECT_FALSE(values.is_mixed("zzz"));
}

// The tree is form, row, control, with one entity outside it. Both lookups begin at the given
// entity and walk up through the parents.
TEST(Lookups, ScopeAndValuesUpTheHierarchy) {
  ecs::World world;
  const ecs::Entity outside = world.spawn();
  const ecs::Entity form = world.spawn();
  world.insert(form, spec::BuiltScope{});
  const ecs::Entity row = world.spawn();
  world.set_parent(row, form);
  const ecs::Entity control = world.spawn();
  world.set_parent(control, row);
  const context::ScopeLookup scopes{world};
  ASSERT_TRUE(scopes.of(control).has_value()) << "a control in a default form has an empty scope";
  EXPECT_TRUE(scopes.of(control)->empty());
  EXPECT_FALSE(scopes.of(outside).has_value()) << "nothing outside forms";
  // Inserting again replaces the empty scope. The row has none of its own, so it gets the form's.
  world.insert(form, spec::BuiltScope{context::FormScope::new_(Device{"cam"})});
  ASSERT_TRUE(scopes.of(row).has_value());
  EXPECT_EQ(scopes.of(row)->get<Device>()->id, "cam");

  spec::InstanceValues own;
  own.values.set("k", Shown::own(Value::Num(1)));
  world.insert(form, own);
  spec::InstanceValues nearer;
  nearer.values.set("k", Shown::own(Value::Num(2)));
  // Now both form and row hold "k". The control has no values and must stop at the row with 2, not
  // go on to the form with 1.
  world.insert(row, nearer);
  const spec::ValueLookup values{world};
  EXPECT_EQ(values.for_entity(row).get("k"), Shown::own(Value::Num(2))) << "the entity's own values first";
  EXPECT_EQ(values.for_entity(control).get("k"), Shown::own(Value::Num(2)));
  EXPECT_EQ(values.for_entity(outside).size(), 0u);
  const ecs::Entity popup = world.spawn();
  world.insert(popup, spec::InstanceValues{});
  // The popup is not below the form in the tree. Its source points there, and the values found
  // through it win over the popup's own empty set.
  world.insert(popup, spec::FormValuesSource{form});
  EXPECT_EQ(values.for_entity(popup).get("k"), Shown::own(Value::Num(1))) << "values of the source form";
  world.insert(popup, spec::FormValuesSource{outside});
  EXPECT_EQ(values.for_entity(popup).size(), 0u) << "a source without values shows none";
}

// Two scopes are equal when both are empty, or when type and content both match; get with the
// wrong type, or on an empty scope, gives null.
TEST(FormScope, EqualityAndTypedAccess) {
  using context::FormScope;
  EXPECT_EQ(FormScope{}, FormScope{});
  EXPECT_NE(FormScope{}, FormScope::new_(Device{"a"}));
  EXPECT_EQ(FormScope::new_(Device{"a"}), FormScope::new_(Device{"a"}));
  EXPECT_NE(FormScope::new_(Device{"a"}), FormScope::new_(Device{"b"}));
  EXPECT_NE(FormScope::new_(Device{"a"}), FormScope::new_(Option{"a"})) << "equal content, different types";
  EXPECT_EQ(FormScope::new_(Device{"a"}).get<Option>(), nullptr);
  EXPECT_EQ(FormScope{}.get<Device>(), nullptr);
}

}  // namespace
