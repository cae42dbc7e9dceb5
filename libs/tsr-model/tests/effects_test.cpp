/*
 * Exercises the effect stack of an element or slide and the presets kept on the deck. An element's
 * shadow and blur are plain properties, other effects are items in a collection, and stack() reads
 * both as one ordered list. A built-in missing from the stored order is unsettled and shown first;
 * edits that need a position settle it into that order. Copies and presets take their values
 * through a reader callback, because a built-in has no item to read. Undo is checked on the same
 * store, so the order of edits within a test matters.
 */
#include "tsr_model/effects.hpp"

#include "tsr_model/groups.hpp"
#include "tsr_model/keyframes/store.hpp"

#include <gtest/gtest.h>

namespace tsr_model::effects {
namespace {

using props::Collection;
using props::Owner;
using props::PropValue;
using props::Props;
using props::Target;
using Ids = std::vector<std::uint64_t>;

// The same element in two forms: the owner addresses its collections, the target its property
// keys.
const Owner kEl = Owner::element(5);
const Target kElT = Target::element(5);

PropValue txt(std::string v) { return PropValue::text(std::move(v)); }
PropValue num(double v) { return PropValue::number(v); }

std::uint64_t item(Props& store, const Owner& owner, std::string type, Values extra = {}) {
  extra.insert(extra.begin(), {"type", txt(std::move(type))});
  // The current item count is used as the position, so the new effect goes to the end. The result
  // is dereferenced unchecked, so the insert has to succeed.
  return *store.insert_item(owner, Collection::Effects, store.items(owner, Collection::Effects).size(), extra);
}

std::vector<std::string> kinds(const Props& store, const Owner& owner) {
  std::vector<std::string> out;
  // A disabled entry gets the suffix "(off)", so one comparison covers order, kind and switch.
  for (const auto& e : stack(store, owner)) out.push_back(e.kind + (e.enabled ? "" : "(off)"));
  return out;
}

// Stands in for the application's reader: items as stored, built-ins as
// catalogue effects.
Values reader(const Props& store, const Owner& owner, std::uint64_t entry) {
  // The reader reports "enabled" for the shadow on purpose: the preset test later checks that this
  // value is not saved.
  if (entry == kShadow) return {{"type", txt("drop_shadow")}, {"enabled", PropValue::boolean(true)}};
  if (entry == kBlur) return {{"type", txt("gaussian_blur")}, {"radius", num(8)}};
  return item_values(store, owner, entry);
}

TEST(EffectsStack, UnsettledBuiltinsComeFirst) {
  Props store;
  const auto glow = item(store, kEl, "glow");
  // It stays in the collection but never shows up in the stack, as the next check confirms.
  store.insert_item_with_id(kEl, Collection::Effects, 40, 1, {});  // an item without "type"
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"glow"}));
  store.set(kElT, "shadow.opacity", num(0.5));  // the opacity alone makes no shadow
  EXPECT_FALSE(has_shadow(store, kEl));
  store.set(kElT, "blur", num(3));
  store.set(kElT, "shadow.color", txt("#ff0000"));
  // Unsettled built-ins have a fixed order, shadow before blur, whichever was written first; here
  // the blur was set before the colour.
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"shadow", "blur", "glow"}));
  EXPECT_EQ(stack(store, kEl)[2].id, glow);

  store.set(kElT, "blur.enabled", PropValue::boolean(false));
  store.set(item_target(kEl, glow), "enabled", txt("maybe"));  // not a boolean: still on
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"shadow", "blur(off)", "glow"}));

  // Built-ins belong to elements only.
  store.set(Target::slide(1), "blur", num(3));
  EXPECT_FALSE(has_blur(store, Owner::slide(1)));
  EXPECT_TRUE(stack(store, Owner::slide(1)).empty());
}

TEST(EffectsStack, KeysAndNames) {
  // Ids 1 and 2 are the built-ins, whose switch is a property of the element. Any other id has its
  // switch under "enabled" on the item itself.
  EXPECT_EQ(enabled_key(kEl, 1), (std::pair{kElT, std::string("shadow.enabled")}));
  EXPECT_EQ(enabled_key(kEl, 2), (std::pair{kElT, std::string("blur.enabled")}));
  EXPECT_EQ(enabled_key(kEl, 20), (std::pair{Target::item_of(kEl, Collection::Effects, 20), std::string("enabled")}));
  EXPECT_EQ(engine_kind("blur"), "gaussian_blur");
  EXPECT_EQ(engine_kind("shadow"), "drop_shadow");
  EXPECT_EQ(engine_kind("glow"), "glow");
  EXPECT_TRUE((Entry{"shadow", 1, true}).builtin());
  // Id 16 is already an ordinary item; the test for add() relies on new items having ids of at
  // least 16.
  EXPECT_FALSE((Entry{"glow", 16, true}).builtin());
  Props store;
  store.set(kElT, "blur", num(3));
  // The blur is set, but its value sits on the element, so there are no item values to return.
  EXPECT_TRUE(item_values(store, kEl, kBlur).empty());
}

TEST(EffectsEdit, MoveSettlesFirst) {
  Props store;
  store.set(kElT, "shadow.color", txt("#000000"));
  const auto a = item(store, kEl, "glow");
  const auto b = item(store, kEl, "tint");
  // The shadow is not in the stored order yet, so the move first settles it in front of a and b.
  // Index 2 is then the last place, giving {a, b, shadow}.
  EXPECT_TRUE(move_entry(store, kEl, kShadow, 2));
  EXPECT_EQ(store.items(kEl, Collection::Effects), (Ids{a, b, kShadow}));
  EXPECT_FALSE(move_entry(store, kEl, 999, 0));
  EXPECT_FALSE(move_entry(store, kEl, a, 0));  // already there
  // One undo step returns the unsettled order.
  store.undo();
  EXPECT_EQ(store.items(kEl, Collection::Effects), (Ids{a, b}));
}

TEST(EffectsEdit, AddBuiltinsOnceThenItems) {
  Props store;
  // The first add of a built-in returns its fixed id and writes a default, 8 for the blur and
  // black for the shadow, which makes it appear.
  EXPECT_EQ(add(store, kEl, "blur"), kBlur);
  EXPECT_EQ(store.get(kElT, "blur"), num(8));
  EXPECT_EQ(add(store, kEl, "shadow"), kShadow);
  EXPECT_EQ(store.get(kElT, "shadow.color"), txt("#000000"));
  // The element has only one built-in blur and it is taken, so this one becomes an item of type
  // "gaussian_blur" with an id of its own.
  const auto second = add(store, kEl, "blur");
  ASSERT_TRUE(second);
  EXPECT_GE(*second, 16u);
  EXPECT_EQ(store.get(item_target(kEl, *second), "type"), txt("gaussian_blur"));
  EXPECT_EQ(store.items(kEl, Collection::Effects), (Ids{kBlur, kShadow, *second}));

  const Owner slide = Owner::slide(3);
  // A slide has no built-ins, so even the first shadow is stored as an item under its engine name.
  const auto on_slide = add(store, slide, "shadow");
  ASSERT_TRUE(on_slide);
  EXPECT_EQ(kinds(store, slide), (std::vector<std::string>{"drop_shadow"}));
}

TEST(EffectsEdit, EachEditIsOneUndoStep) {
  Props store;
  store.set(kElT, "shadow.x", num(4));
  // Closes the setup write as its own undo step, so that undoing the add leaves "shadow.x" alone.
  store.break_coalescing();
  ASSERT_EQ(add(store, kEl, "blur"), kBlur);
  store.undo();
  EXPECT_EQ(store.get(kElT, "blur"), std::nullopt);
  EXPECT_TRUE(store.items(kEl, Collection::Effects).empty());
  EXPECT_EQ(store.get(kElT, "shadow.x"), num(4));
  reset(store, kEl, kShadow);
  store.undo();
  EXPECT_EQ(store.get(kElT, "shadow.x"), num(4));
  EXPECT_EQ(store.get(kElT, "shadow.color"), std::nullopt);
  // A group the caller opened absorbs the edit.
  store.begin_group();
  add(store, kEl, "glow");
  add(store, kEl, "tint");
  store.end_group();
  store.undo();
  EXPECT_TRUE(store.items(kEl, Collection::Effects).empty());
}

TEST(EffectsEdit, PickChoices) {
  Props store;
  const auto p7 = save_preset(store, "Glow", {{{"type", txt("glow")}}});
  ASSERT_TRUE(p7);
  const std::string id = std::to_string(*p7);
  struct Case { std::string choice; std::size_t added; };
  // After "preset:" the rest must parse whole as the id of an existing preset. A plus sign passes;
  // a minus, nothing, a trailing "x" or an overflowing number adds nothing. Other text is taken as
  // an effect type, except an empty choice.
  const Case cases[] = {
      {"preset:+" + id, 1}, {"preset:" + id, 1}, {"preset:-" + id, 0}, {"preset:", 0},
      {"preset:" + id + "x", 0}, {"preset:99999999999999999999", 0}, {"preset:12345", 0},
      {"", 0}, {"tint", 1},
  };
  for (const auto& c : cases) {
    // The store is shared by the rows, so the three successful picks pile up and are checked
    // together after the loop.
    EXPECT_EQ(pick(store, kEl, c.choice).size(), c.added) << c.choice;
  }
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"glow", "glow", "tint"}));
  EXPECT_EQ(preset_choice(7), "preset:7");
}

TEST(EffectsEdit, SetEnabledWritesOnlyOff) {
  Props store;
  const auto a = item(store, kEl, "glow");
  // On is the absence of the key, so switching on an effect that was never off changes nothing and
  // returns false. Switching it on after an off deletes the key.
  EXPECT_FALSE(set_enabled(store, kEl, a, true));  // never switched off
  EXPECT_TRUE(set_enabled(store, kEl, a, false));
  EXPECT_EQ(store.get(item_target(kEl, a), "enabled"), PropValue::boolean(false));
  EXPECT_TRUE(set_enabled(store, kEl, a, true));
  EXPECT_EQ(store.get(item_target(kEl, a), "enabled"), std::nullopt);
  EXPECT_TRUE(set_enabled(store, kEl, kShadow, false));
  EXPECT_EQ(store.get(kElT, "shadow.enabled"), PropValue::boolean(false));
}

TEST(EffectsEdit, ResetKeepsTheEntry) {
  Props store;
  for (const auto key : {"shadow.color", "shadow.x", "shadow.y", "shadow.blur", "shadow.spread", "shadow.opacity"}) {
    store.set(kElT, key, num(3));
  }
  store.set(kElT, "shadow.enabled", PropValue::boolean(false));
  reset(store, kEl, kShadow);
  // Reset writes the default colour back, which keeps the shadow in the stack, and drops the other
  // settings. The switch is kept, so the shadow stays off.
  EXPECT_EQ(store.keys(kElT), (std::vector<std::string>{"shadow.color", "shadow.enabled"}));
  EXPECT_EQ(store.get(kElT, "shadow.color"), txt("#000000"));
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"shadow(off)"}));

  store.set(kElT, "blur", num(30));
  reset(store, kEl, kBlur);
  EXPECT_EQ(store.get(kElT, "blur"), num(8));

  const auto a = item(store, kEl, "glow", {{"enabled", PropValue::boolean(false)}, {"amount", num(4)}, {"tint", txt("red")}});
  reset(store, kEl, a);
  // For an item, the type and the switch survive; "amount" and "tint" go.
  EXPECT_EQ(store.keys(item_target(kEl, a)), (std::vector<std::string>{"enabled", "type"}));
}

TEST(EffectsEdit, RemoveClearsPropertiesOrderAndTracks) {
  Props store;
  store.set(kElT, "shadow.color", txt("#000000"));
  store.set(kElT, "shadow.enabled", PropValue::boolean(false));
  store.set(kElT, "blur", num(4));
  store.set(kElT, "blur.enabled", PropValue::boolean(false));
  const auto a = item(store, kEl, "glow", {{"amount", num(4)}});
  // Puts the built-ins into the stored order, so that the removals below have an order entry to
  // clear as well as properties.
  settle(store, kEl);
  using keyframes::Address;
  keyframes::NumKey key;
  key.value = 1;
  const auto track = [&](Address address) {
    return keyframes::Track{keyframes::Body{keyframes::NumberTrack{{}, {key}, {}}}, std::move(address),
                            keyframes::Repeat::Hold};
  };
  // One track animates a parameter of effect a, the other the element's own "x". Removing a may
  // take only the first with it, hence one track left at the end.
  ASSERT_TRUE(keyframes::put(store, kEl, track(Address::item(Collection::Effects, a, "amount"))));
  ASSERT_TRUE(keyframes::put(store, kEl, track(Address::property("x"))));

  remove(store, kEl, kShadow);
  remove(store, kEl, a);
  // The keys "@effects" and "@keyframes" hold the order and the tracks. They remain because the
  // blur and the "x" track are still there.
  EXPECT_EQ(store.keys(kElT), (std::vector<std::string>{"@effects", "@keyframes", "blur", "blur.enabled"}));
  EXPECT_EQ(store.keys(item_target(kEl, a)), std::vector<std::string>{});
  EXPECT_EQ(keyframes::tracks(store, kEl).size(), 1u);
  EXPECT_EQ(kinds(store, kEl), (std::vector<std::string>{"blur(off)"}));
  remove(store, kEl, kBlur);
  EXPECT_TRUE(stack(store, kEl).empty());
  EXPECT_EQ(store.get(kElT, "blur.enabled"), std::nullopt);
}

TEST(EffectsEdit, DuplicatePlacesTheCopyAfter) {
  Props store;
  store.set(kElT, "blur", num(4));
  const auto a = item(store, kEl, "glow", {{"amount", num(4)}});
  const auto copy = duplicate(store, kEl, kBlur, reader);
  ASSERT_TRUE(copy);
  EXPECT_EQ(store.items(kEl, Collection::Effects), (Ids{kBlur, *copy, a}));
  // The copy of a built-in is an item filled from the reader, so its radius is the reader's 8 and
  // not the 4 stored on the element.
  EXPECT_EQ(store.get(item_target(kEl, *copy), "radius"), num(8));
  const auto copy_a = duplicate(store, kEl, a, reader);
  ASSERT_TRUE(copy_a);
  EXPECT_EQ(store.get(item_target(kEl, *copy_a), "amount"), num(4));
  EXPECT_EQ(duplicate(store, kEl, 999, reader), std::nullopt);
  // Without a type there is no effect to create, so the copy is refused even though a exists.
  const auto no_type = [](const Props&, const Owner&, std::uint64_t) { return Values{{"amount", num(1)}}; };
  EXPECT_EQ(duplicate(store, kEl, a, no_type), std::nullopt);
}

TEST(EffectsPresets, ReadGroupsByIndex) {
  Props store;
  const Owner deck = Owner::deck();
  // Entries are keyed "fx.", index, name, and are sorted by index, so 0 comes before 1 although it
  // was stored later. "+2" reads as index 2, while "x" is no index and is skipped. A blank name
  // becomes "Untitled Preset".
  const auto id = *store.insert_item(deck, Collection::Presets, 0,
                                     {{"name", txt("  ")},
                                      {"fx.1.type", txt("tint")},
                                      {"fx.0.amount", num(2)},
                                      {"fx.0.type", txt("glow")},
                                      {"fx.x.type", txt("bad")},
                                      {"fx.+2.type", txt("plus")},
                                      {"other", txt("ignored")}});
  // A preset whose entries all lack a type cannot be read and is left out of the list, yet its
  // item stays in the collection.
  const auto hidden = *store.insert_item(deck, Collection::Presets, 1, {{"name", txt("No types")}, {"fx.0.amount", num(1)}});
  const auto read = preset(store, id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "Untitled Preset");
  const std::vector<Values> want{{{"type", txt("glow")}, {"amount", num(2)}}, {{"type", txt("tint")}}, {{"type", txt("plus")}}};
  EXPECT_EQ(read->entries, want);
  EXPECT_EQ(preset(store, hidden), std::nullopt);
  EXPECT_EQ(presets(store).size(), 1u);
  // Only ids in the deck's preset list are found.
  store.set(preset_target(77), "fx.0.type", txt("glow"));
  EXPECT_EQ(preset(store, 77), std::nullopt);
}

TEST(EffectsPresets, SaveAndApply) {
  Props store;
  // An empty stack saves nothing, not even a preset without entries.
  EXPECT_EQ(save_stack_as_preset(store, kEl, "Empty", reader), std::nullopt);
  EXPECT_TRUE(store.items(Owner::deck(), Collection::Presets).empty());

  store.set(kElT, "shadow.color", txt("#000000"));
  const auto a = item(store, kEl, "glow", {{"amount", num(4)}});
  set_enabled(store, kEl, a, false);
  const auto whole = save_stack_as_preset(store, kEl, " Look ", reader);
  ASSERT_TRUE(whole);
  EXPECT_EQ(store.get(preset_target(*whole), "fx.0.type"), txt("drop_shadow"));
  // The switch is not part of a preset, whether the reader supplies it, as for the shadow, or the
  // item stores it, as for the glow. That is why both come out enabled when applied to the slide.
  EXPECT_EQ(store.get(preset_target(*whole), "fx.0.enabled"), std::nullopt);
  EXPECT_EQ(store.get(preset_target(*whole), "fx.1.amount"), num(4));
  const auto read = preset(store, *whole);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, " Look ");

  const Owner slide = Owner::slide(2);
  const auto ids = apply_preset(store, slide, *read);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(kinds(store, slide), (std::vector<std::string>{"drop_shadow", "glow"}));  // switched on again
  // Applying a preset is one undo step, however many entries it adds.
  store.undo();
  EXPECT_TRUE(stack(store, slide).empty());

  const auto one = save_entry_as_preset(store, kEl, a, "Glow", reader);
  ASSERT_TRUE(one);
  EXPECT_EQ(preset(store, *one)->entries, (std::vector<Values>{{{"type", txt("glow")}, {"amount", num(4)}}}));
  EXPECT_EQ(save_entry_as_preset(store, kEl, 999, "None", reader), std::nullopt);
  delete_preset(store, *one);
  EXPECT_EQ(preset(store, *one), std::nullopt);
}

TEST(EffectsPresets, MoveWithinTheShownList) {
  Props store;
  const Owner deck = Owner::deck();
  const auto save = [&](std::string name) { return *save_preset(store, name, {{{"type", txt("glow")}}}); };
  const auto p1 = save("1");
  const auto hidden = *store.insert_item(deck, Collection::Presets, 1, {{"name", txt("hidden")}});
  const auto p2 = save("2");
  const auto p3 = save("3");
  ASSERT_EQ(store.items(deck, Collection::Presets), (Ids{p1, hidden, p2, p3}));
  // Positions count only the presets that can be shown, here p1, p2 and p3, so index 3 is already
  // out of range. A move to the same place returns false.
  EXPECT_FALSE(move_preset(store, 1, 1));
  EXPECT_FALSE(move_preset(store, 3, 0));
  // A target past the end is held to the last place, so 5 puts p1 after p3.
  EXPECT_TRUE(move_preset(store, 0, 5));
  EXPECT_EQ(store.items(deck, Collection::Presets), (Ids{hidden, p2, p3, p1}));
  // p1 is now third among the shown ones. It goes directly before p2, the first shown, and so
  // lands after the hidden item, which keeps its place.
  EXPECT_TRUE(move_preset(store, 2, 0));
  EXPECT_EQ(store.items(deck, Collection::Presets), (Ids{hidden, p1, p2, p3}));
  EXPECT_TRUE(move_preset(store, 0, 1));
  EXPECT_EQ(store.items(deck, Collection::Presets), (Ids{hidden, p2, p1, p3}));
}

TEST(EffectsMake3d, OwnSwitchThenGroupScene) {
  Props store;
  const std::uint64_t g = groups::kGroupBit | 1;
  EXPECT_FALSE(make_3d_enabled(store, 5));
  groups::set_parent(store, 5, g);
  store.set(Target::element(g), "scene-3d.enabled", PropValue::boolean(true));
  EXPECT_TRUE(make_3d_enabled(store, 5));
  // A boolean on the element overrides the group, and "make-3d.enabled" overrides this key in
  // turn.
  store.set(kElT, "prototype.make-3d", PropValue::boolean(false));
  EXPECT_FALSE(make_3d_enabled(store, 5));
  store.set(kElT, "make-3d.enabled", PropValue::boolean(true));
  EXPECT_TRUE(make_3d_enabled(store, 5));
  store.set(kElT, "make-3d.enabled", PropValue::boolean(false));
  EXPECT_FALSE(make_3d_enabled(store, 5));
  // This key is still present, so "prototype.make-3d", stored as false above, is not consulted
  // either; otherwise the answer would be false.
  store.set(kElT, "make-3d.enabled", txt("perhaps"));  // not a boolean: the group decides
  EXPECT_TRUE(make_3d_enabled(store, 5));
}

}  // namespace
}  // namespace tsr_model::effects
