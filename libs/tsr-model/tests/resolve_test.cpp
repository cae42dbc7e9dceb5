/*
 * Checks how the effective value of a property is found for a target, with deck settings and
 * built-in defaults behind the target's own value. The first test changes one store step by step,
 * so each expectation depends on the writes before it. The later tests cover the deck helpers,
 * first on a fresh store and then with a theme chosen from the test assets.
 */
#include "tsr_model/resolve.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tsr_model/themes/theme.hpp"
#include "test_support/paths.hpp"

namespace tsr_model::resolve {
namespace {

using props::Props;
using props::Target;

TEST(Effective, TheChainInOrder) {
  Props store;
  const auto list = Target::element(5);
  auto size = effective(store, list, "size", "list");
  EXPECT_EQ(size.value, PropValue::number(100)) << "from the element scope";
  EXPECT_TRUE(size.inherited);

  // The element. prefix on the deck sets a default for elements; it replaces the built-in 100
  // until the element has its own value.
  store.set(Target::deck(), "element.size", PropValue::number(80));
  EXPECT_EQ(effective(store, list, "size", "list").value, PropValue::number(80));
  store.set(list, "size", PropValue::number(120));
  size = effective(store, list, "size", "list");
  EXPECT_EQ(size.value, PropValue::number(120));
  EXPECT_FALSE(size.inherited);

  // An authored value whose expression cannot be resolved counts as unset.
  store.set(list, "size", PropValue::text("var(--nowhere)"));
  // The lookup goes on to the deck's 80 instead of stopping at the unusable text.
  EXPECT_EQ(effective(store, list, "size", "list").value, PropValue::number(80));

  auto transition = effective(store, Target::slide(1), "transition", "slide");
  EXPECT_FALSE(transition.value);
  // Inherited means that the target has no usable value of its own, so it is true even when no
  // value is found.
  EXPECT_TRUE(transition.inherited);

  const auto item = Target::item_of(props::Owner::element(5), props::Collection::Effects, 16);
  EXPECT_FALSE(effective(store, item, "size", "element").value) << "items have no defaults";

  store.set(Target::deck(), "theme.token.gap", PropValue::number(24));
  store.set(Target::slide(2), "column-gap", PropValue::text("calc(var(--gap) * 2)"));
  // --gap is read from the deck's theme.token.gap, so the result is 24 * 2 = 48 and comes back as
  // a number.
  EXPECT_EQ(effective(store, Target::slide(2), "column-gap", "slide").value, PropValue::number(48));
}

TEST(Effective, BuiltInDefaults) {
  struct Case {
    std::string_view key;
    std::optional<PropValue> want;
  };
  // Keys need their scope: slide.z-reflection.strength has a default, the same key without slide.
  // has none.
  const Case cases[] = {
      {"slide.z-reflection.strength", PropValue::number(28)},
      {"slide.z-reflection.mode", PropValue::text("x")},
      {"z-reflection.strength", std::nullopt},
      {"look.fog", PropValue::text("none")},
      {"theme.spacing", PropValue::number(25)},
      {"theme.name", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deck_default(c.key), c.want) << c.key;
  Props store;
  EXPECT_EQ(theme(store, "theme.accent"), "#007AFF");
  EXPECT_EQ(theme(store, "nothing"), "");
  EXPECT_TRUE(deck_bool(store, "look.shadows"));
  EXPECT_FALSE(deck_bool(store, "look.ssr"));
  EXPECT_EQ(deck_num(store, "look.fog.end"), 60.0);
  EXPECT_FALSE(element_default(store, "size")) << "no catalog, no built-ins";
  store.set(Target::deck(), "element.size", PropValue::number(80));
  EXPECT_EQ(element_default(store, "size"), "80");
}

TEST(Effective, ChosenThemeValues) {
  ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-model/tests/assets").c_str(), 1);
  Props store;
  themes::choose(store, "harbor");
  EXPECT_EQ(theme(store, "theme.accent"), "#1f5fbf") << "the manifest's value, its token expanded";
  EXPECT_EQ(theme(store, "theme.font"), "Inter");
  // Only the token changes here; theme.accent follows because its manifest value refers to that
  // token.
  store.set(Target::deck(), "theme.token.blue", PropValue::text("#000080"));
  EXPECT_EQ(theme(store, "theme.accent"), "#000080") << "the deck's token comes first";
  EXPECT_TRUE(deck_bool(store, "theme.content-masters"));
  ::unsetenv("TESSARINE_ASSETS");
}

}  // namespace
}  // namespace tsr_model::resolve
