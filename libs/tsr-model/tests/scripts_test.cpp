/*
 * Checks scripts stored as property items on slides and elements, from adding and editing them to
 * sharing them through the deck's library and taking them from a theme. A script's fields are
 * separate keys on one item, so the tests also read and write those keys directly, to tell a
 * stored value from a default. Library entries are script items owned by the deck; a script linked
 * to one has no source of its own and gets it through resolve_source. The tests run as sequences
 * in which later counts depend on earlier links, edits and undo steps.
 */
#include "tsr_model/scripts.hpp"

#include <stdlib.h>

#include "tsr_model/themes/theme.hpp"

#include <gtest/gtest.h>
#include "test_support/paths.hpp"

namespace tsr_model::scripts {
namespace {

using props::Collection;
using props::Props;
using props::Target;

const Owner kSlide = Owner::slide(1);
const Owner kElement = Owner::element(5);

// Target of one script item, for reaching its raw keys in the store. With the deck as owner, the
// item is a library entry.
Target at(const Owner& owner, std::uint64_t id) {
  return Target::item_of(owner, Collection::Scripts, id);
}

TEST(Scripts, TriggerNamesAndFits) {
  EXPECT_EQ(parse_trigger("  build-in "), Trigger::BuildIn);
  EXPECT_EQ(parse_trigger("Click"), std::nullopt);
  EXPECT_EQ(name(Trigger::BuildOut), "build-out");
  EXPECT_EQ(parse_direction(" up"), SwipeDirection::Up);
  EXPECT_EQ(parse_direction("sideways"), std::nullopt);
  struct Case {
    Trigger trigger;
    bool deck, slide, element;
  };
  // Columns are deck, slide, element. Enter and leave do not fit an element, and the two build
  // triggers do not fit a slide.
  const Case cases[] = {
      {Trigger::Enter, true, true, false},   {Trigger::Leave, true, true, false},
      {Trigger::BuildIn, true, false, true}, {Trigger::BuildOut, true, false, true},
      {Trigger::Click, true, true, true},    {Trigger::Swipe, true, true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(fits(c.trigger, Owner::Deck), c.deck) << name(c.trigger);
    EXPECT_EQ(fits(c.trigger, Owner::Slide), c.slide) << name(c.trigger);
    EXPECT_EQ(fits(c.trigger, Owner::Element), c.element) << name(c.trigger);
  }
}

TEST(Scripts, AddReadAndEdit) {
  Props store;
  // The deck is refused as owner although enter fits it by the table above; script items on the
  // deck are library entries.
  EXPECT_FALSE(add(store, Owner::deck(), {TriggerSpec(Trigger::Enter), "d", "s", std::nullopt}));
  auto id = add(store, kSlide, {TriggerSpec(Trigger::Enter), "intro", "", std::nullopt});
  ASSERT_TRUE(id);
  EXPECT_FALSE(store.get(at(kSlide, *id), "source")) << "an empty source is not stored";
  auto script = get(store, kSlide, *id);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->source, "");
  EXPECT_EQ(script->params, "{}");
  EXPECT_EQ(script->description, "intro");
  EXPECT_TRUE(script->enabled);
  EXPECT_EQ(script->trigger, TriggerSpec(Trigger::Enter));
  EXPECT_FALSE(get(store, kSlide, *id + 1));
  EXPECT_FALSE(get(store, Owner::deck(), *id));

  TriggerSpec swipe(Trigger::Swipe);
  swipe.target = 42;
  swipe.delay = 1.5f;
  swipe.direction = SwipeDirection::Left;
  set_trigger(store, kSlide, *id, swipe);
  EXPECT_EQ(get(store, kSlide, *id)->trigger, swipe);
  // A click without target, delay or direction must clear the keys left by the swipe, or they
  // could be read back as part of the new trigger.
  set_trigger(store, kSlide, *id, TriggerSpec(Trigger::Click));
  EXPECT_FALSE(store.get(at(kSlide, *id), "trigger.direction"));
  EXPECT_FALSE(store.get(at(kSlide, *id), "trigger.delay"));
  EXPECT_FALSE(store.get(at(kSlide, *id), "trigger.target"));

  for (std::string_view blank : {"", "  ", "{}", "  {}  "}) {
    // Real params are stored first on each pass, so the missing key afterwards proves that the
    // blank text removed it.
    store.set(at(kSlide, *id), "params", props::PropValue::text("{\"a\":1}"));
    set_params(store, kSlide, *id, blank);
    EXPECT_FALSE(store.get(at(kSlide, *id), "params")) << "'" << blank << "'";
  }
  EXPECT_TRUE(set_params(store, kSlide, *id, " {\"n\":2} "));
  EXPECT_EQ(get(store, kSlide, *id)->params, "{\"n\":2}");

  // The result tells whether something was written. A missing enabled key already reads as true,
  // so there is nothing to store.
  EXPECT_FALSE(set_enabled(store, kSlide, *id, true)) << "already enabled";
  EXPECT_FALSE(store.get(at(kSlide, *id), "enabled"));
  EXPECT_TRUE(set_enabled(store, kSlide, *id, false));
  EXPECT_FALSE(get(store, kSlide, *id)->enabled);
  EXPECT_TRUE(set_description(store, kSlide, *id, ""));
  EXPECT_EQ(store.get(at(kSlide, *id), "description"), props::PropValue::text(""));
  EXPECT_FALSE(set_description(store, kSlide, 999, "x")) << "unknown ids write nothing";

  remove(store, kSlide, *id);
  EXPECT_TRUE(attached(store, kSlide).empty());
  EXPECT_TRUE(owners(store).empty());
}

TEST(Scripts, StoredTriggerReadings) {
  Props store;
  auto id = add(store, kElement, {TriggerSpec(Trigger::Click), "", "x", std::nullopt});
  ASSERT_TRUE(id);
  struct Case {
    props::PropValue delay;
    float seconds;
  };
  // A delay that is negative or not numeric reads as 0, while numeric text is converted. 1.5 is
  // exact in binary, so comparing the floats for equality is exact here.
  const Case cases[] = {{props::PropValue::number(-1), 0},
                        {props::PropValue::number(0), 0},
                        {props::PropValue::text("soon"), 0},
                        {props::PropValue::text("1.5"), 1.5f}};
  for (const auto& c : cases) {
    store.set(at(kElement, *id), "trigger.delay", c.delay);
    EXPECT_EQ(get(store, kElement, *id)->trigger->delay, c.seconds) << c.delay.display();
  }
  store.set(at(kElement, *id), "trigger.target", props::PropValue::text(" +77 "));
  EXPECT_EQ(get(store, kElement, *id)->trigger->target, 77u);
  store.set(at(kElement, *id), "trigger", props::PropValue::text("tap"));
  EXPECT_FALSE(get(store, kElement, *id)->trigger) << "an unknown trigger hides the whole trigger";
  EXPECT_TRUE(store.get(at(kElement, *id), "trigger.delay")) << "without removing the keys";
}

TEST(Scripts, LibraryLinks) {
  Props store;
  NewScript spin{TriggerSpec(Trigger::Click), "spins", "spin();", "{\"turns\":2}"};
  auto own = add(store, kElement, spin);
  ASSERT_TRUE(own);
  // Saving moves the source into the library entry and leaves a link behind, which is why the
  // script's own source reads as empty afterwards.
  auto lib = save_to_library(store, kElement, *own, "Spin");
  ASSERT_TRUE(lib);
  EXPECT_FALSE(save_to_library(store, kElement, *own, "again")) << "already linked";
  auto saved = library_item(store, *lib);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Spin");
  EXPECT_EQ(saved->source, "spin();");
  EXPECT_EQ(saved->trigger, Trigger::Click);
  EXPECT_EQ(saved->params, "{\"turns\":2}");
  auto linked = get(store, kElement, *own);
  EXPECT_EQ(linked->library, *lib);
  EXPECT_EQ(linked->source, "");
  EXPECT_EQ(resolve_source(store, *linked), "spin();");

  // No trigger is passed, so the library's own kind is used. Description and params come along
  // too, but the source stays in the library.
  auto attached_id = attach_library(store, kSlide, *lib, std::nullopt);
  ASSERT_TRUE(attached_id);
  auto on_slide = get(store, kSlide, *attached_id);
  EXPECT_EQ(on_slide->trigger, TriggerSpec(Trigger::Click))
      << "the library's kind, no target, no delay";
  EXPECT_EQ(on_slide->description, "spins");
  EXPECT_EQ(on_slide->params, "{\"turns\":2}");
  EXPECT_FALSE(store.get(at(kSlide, *attached_id), "source"));
  // The slide comes first although the element was linked earlier: users are listed in target
  // order, not in order of linking.
  EXPECT_EQ(uses(store, *lib), (std::vector<std::pair<Owner, std::uint64_t>>{{kSlide, *attached_id},
                                                                             {kElement, *own}}));
  EXPECT_EQ(owners(store), (std::vector<Owner>{kSlide, kElement}));
  EXPECT_EQ(all_attached(store).size(), 2u);

  // Setting nullopt removes the key. The entry then has no trigger to fall back on, so the caller
  // has to pass one.
  store.set(at(Owner::deck(), *lib), "trigger", std::nullopt);
  EXPECT_FALSE(attach_library(store, kSlide, *lib, std::nullopt)) << "no trigger anywhere";
  // Adds a second linked script to the slide. Once the element is unlinked below, the two slide
  // scripts are the remaining users.
  EXPECT_TRUE(attach_library(store, kSlide, *lib, TriggerSpec(Trigger::Enter)));
  EXPECT_FALSE(attach_library(store, Owner::deck(), *lib, TriggerSpec(Trigger::Enter)));
  EXPECT_FALSE(attach_library(store, kSlide, 9999, TriggerSpec(Trigger::Enter)));

  EXPECT_TRUE(set_library_source(store, *lib, "spin(3);"));
  EXPECT_TRUE(rename_library(store, *lib, ""));
  EXPECT_EQ(library(store).at(0).name, "");
  set_source(store, kElement, *own, "mine();");
  EXPECT_FALSE(get(store, kElement, *own)->library) << "editing the source unlinks";
  EXPECT_EQ(get(store, kElement, *own)->source, "mine();");

  remove_library(store, *lib);
  EXPECT_TRUE(library(store).empty());
  // Removing the entry must not leave its users without code, so its current text, the edited
  // spin(3); and not the first spin();, is copied into them.
  for (const Script& user : attached(store, kSlide)) {
    EXPECT_FALSE(user.library);
    EXPECT_EQ(user.source, "spin(3);") << "each user keeps a copy";
  }
  // The undo restores both slide links along with the entry; the element's link, ended earlier by
  // set_source, stays gone.
  store.undo();
  EXPECT_EQ(library(store).size(), 1u) << "removing the library is one undo step";
  EXPECT_EQ(uses(store, *lib).size(), 2u);
  EXPECT_FALSE(detach(store, kElement, *own)) << "not linked";
}

// Gives each test a store with the harbor theme chosen. The variable is set before choose, so the
// theme is looked for in the test assets.
class ThemeScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-model/tests/assets").c_str(), 1);
    themes::choose(store, "harbor");
  }
  void TearDown() override { ::unsetenv("TESSARINE_ASSETS"); }
  Props store;
};

TEST_F(ThemeScripts, FromTheme) {
  EXPECT_FALSE(from_theme(store, kSlide)) << "no theme script named";
  store.set(Target::slide(1), "theme-script", props::PropValue::text("spin"));
  // Ids 0 and 2 are taken with a gap between them, so the theme script below gets 1, the lowest
  // free id.
  store.insert_item_with_id(kSlide, Collection::Scripts, 0, 0,
                            {{"description", props::PropValue::text("a")}});
  store.insert_item_with_id(kSlide, Collection::Scripts, 2, 1,
                            {{"description", props::PropValue::text("b")}});
  auto script = from_theme(store, kSlide);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->id, 1u);
  EXPECT_EQ(script->description, "spin");
  EXPECT_EQ(script->source, "spin();");
  EXPECT_EQ(script->params, R"({"ease":"out","turns":2})");
  EXPECT_EQ(script->trigger, TriggerSpec(Trigger::Click));
  EXPECT_FALSE(script->library);
  EXPECT_TRUE(script->enabled);

  store.set(Target::element(5), "theme-script", props::PropValue::text("hello"));
  EXPECT_FALSE(from_theme(store, kElement)) << "enter does not fit an element";
  store.set(Target::element(5), "theme-script", props::PropValue::text("odd"));
  EXPECT_FALSE(from_theme(store, kElement)) << "an unknown trigger";
  store.set(Target::deck(), "element.theme-script", props::PropValue::text("spin"));
  // The element's own value has to go first, since it would hide the deck-wide one.
  store.set(Target::element(5), "theme-script", std::nullopt);
  auto inherited = from_theme(store, kElement);
  ASSERT_TRUE(inherited) << "the deck-wide element setting applies";
  EXPECT_EQ(inherited->id, 0u);
  EXPECT_FALSE(from_theme(store, Owner::deck()));
  store.set(Target::element(5), "theme-script", props::PropValue::text("missing"));
  EXPECT_FALSE(from_theme(store, kElement));
}

}  // namespace
}  // namespace tsr_model::scripts
