#include <gtest/gtest.h>

#include "props_support.hpp"
#include "tsr_model/keyframes/remap.hpp"
#include "tsr_model/keyframes/track.hpp"

namespace tsr_model::props::testing {
namespace {

using namespace std::chrono_literals;

TEST(Bulk, ClearPrefixRemovesOneFamily) {
  TestClock clock;
  Props props(clock.clock());
  const auto el = Target::element(1);
  props.set(el, "shadow.color", text("#000"));
  props.set(el, "shadow.blur", num(4));
  props.set(el, "shadows", num(1));
  props.clear_prefix(el, "shadow.");
  EXPECT_EQ(props.keys(el), (std::vector<std::string>{"shadows"}));
  const auto before = props.history_len().first;
  props.set(el, "shadow.color", text("#111"));
  EXPECT_EQ(props.history_len().first, before + 1) << "the write after a clear is its own change";
}

TEST(Bulk, CopyTargetCarriesContentAndItems) {
  Props props;
  const Owner five = Owner::element(5), nine = Owner::element(9);
  props.set(Target::from(five), "x", num(10));
  props.set(Target::from(nine), "only-nine", num(1));
  props.insert_item_with_id(five, Collection::Effects, 16, 0, {{"name", text("blur")}});
  props.insert_item_with_id(five, Collection::Comments, 17, 0, {{"body", text("hi")}});
  props.copy_target(Target::from(five), Target::from(nine));
  EXPECT_EQ(props.get(Target::from(nine), "x"), num(10));
  EXPECT_EQ(props.get(Target::from(nine), "only-nine"), num(1));
  EXPECT_EQ(props.items(nine, Collection::Effects), (std::vector<std::uint64_t>{16}));
  EXPECT_EQ(props.get(Target::item_of(nine, Collection::Effects, 16), "name"), text("blur"));
  EXPECT_TRUE(props.items(nine, Collection::Comments).empty()) << "comments stay behind";
  EXPECT_TRUE(props.keys(Target::item_of(nine, Collection::Comments, 17)).empty());

  // From an item only that item's keys are copied.
  props.copy_target(Target::item_of(five, Collection::Effects, 16), Target::item_of(five, Collection::Effects, 20));
  EXPECT_EQ(props.get(Target::item_of(five, Collection::Effects, 20), "name"), text("blur"));
}

TEST(Bulk, RemoveOwnerIsOneUndoStep) {
  Props props;
  const Owner slide = Owner::slide(3);
  props.set(Target::from(slide), "transition", text("fade"));
  props.insert_item_with_id(slide, Collection::Comments, 16, 0, {{"body", text("hi")}});
  props.remove_owner(slide);
  EXPECT_TRUE(props.targets().empty());
  props.undo();
  EXPECT_EQ(props.get(Target::from(slide), "transition"), text("fade"));
  EXPECT_EQ(props.get(Target::item_of(slide, Collection::Comments, 16), "body"), text("hi"));
}

TEST(Bulk, RekeyRenumbersValuesReferencesAndHistory) {
  Props props;
  props.set(Target::element(1), "x", num(5));
  props.set(Target::slide(4), "trigger.target", num(1));
  props.set(Target::slide(4), "mask.element", text("1"));
  props.insert_item_with_id(Owner::element(1), Collection::Effects, 16, 0, {{"name", text("blur")}});
  props.set(Target::element(2), "y", num(1));

  EXPECT_FALSE(props.rekey({{Target::slide(3), Target::slide(3)}}));
  EXPECT_FALSE(props.rekey({{Target::deck(), Target::slide(1)}, {Target::slide(1), Target::element(2)}}));
  const auto revision = props.revision();
  EXPECT_TRUE(props.rekey({{Target::element(1), Target::element(7)}, {Target::element(2), Target::element(7)}}));
  EXPECT_EQ(props.revision(), revision + 1);
  EXPECT_EQ(props.get(Target::element(7), "x"), num(5));
  EXPECT_EQ(props.get(Target::element(2), "y"), num(1)) << "the second pair onto 7 is ignored";
  EXPECT_EQ(props.get(Target::slide(4), "trigger.target"), num(7)) << "a number stays a number";
  EXPECT_EQ(props.get(Target::slide(4), "mask.element"), text("7")) << "a text stays a text";
  EXPECT_EQ(props.items(Owner::element(7), Collection::Effects), (std::vector<std::uint64_t>{16}));

  // An undo recorded before the renumbering acts on the new ids.
  props.undo();  // the "y" write on element 2
  props.undo();  // the effect item insert, now on element 7
  EXPECT_TRUE(props.items(Owner::element(7), Collection::Effects).empty());

  Props chain;
  chain.set(Target::element(1), "a", num(1));
  chain.set(Target::element(2), "b", num(2));
  EXPECT_TRUE(chain.rekey({{Target::element(1), Target::element(2)}, {Target::element(2), Target::element(3)}}));
  ASSERT_EQ(chain.targets().size(), 1u) << "both land on element 3";
  EXPECT_EQ(chain.targets()[0], Target::element(3));

  Props cycle;
  cycle.set(Target::slide(1), "a", num(1));
  cycle.set(Target::slide(2), "b", num(2));
  EXPECT_TRUE(cycle.rekey({{Target::slide(1), Target::slide(2)}, {Target::slide(2), Target::slide(1)}}));
  EXPECT_EQ(cycle.get(Target::slide(2), "a"), num(1)) << "a pure cycle swaps";
  EXPECT_EQ(cycle.get(Target::slide(1), "b"), num(2));
}

TEST(Bulk, SanitizeOrdersWritesTheCanonicalText) {
  Props props;
  props.set_journal_enabled(true);
  props.set(Target::slide(1), "@effects", num(16));
  props.set(Target::slide(1), "@scripts", text(" 3, +5,5"));
  props.set(Target::slide(1), "@presets", text("x,y"));
  props.set(Target::slide(1), "@emphasis", text("1,2"));
  // Order keys among keys sorted before and after them.
  props.set(Target::element(2), "!note", text("a"));
  props.set(Target::element(2), "@keyframes", text("7, 7"));
  props.set(Target::element(2), "layout", text("b"));
  props.set(Target::element(3), "!note", text("a"));
  props.set(Target::element(3), "layout", text("b"));
  const auto history = props.history_len();
  props.drain_journal();
  props.sanitize_orders();
  EXPECT_EQ(props.get(Target::slide(1), "@effects"), text("16"));
  EXPECT_EQ(props.get(Target::slide(1), "@scripts"), text("3,5"));
  EXPECT_EQ(props.get(Target::slide(1), "@presets"), std::nullopt);
  EXPECT_EQ(props.get(Target::element(2), "@keyframes"), text("7"));
  EXPECT_EQ(props.get(Target::element(3), "layout"), text("b"));
  EXPECT_EQ(props.history_len(), history) << "no undo change";
  EXPECT_EQ(props.drain_journal().size(), 4u) << "journalled, the canonical list untouched";
}

}  // namespace
}  // namespace tsr_model::props::testing

namespace tsr_model::props::testing {
namespace {

// A held element track follows renumbered elements: numbers stay numbers,
// texts stay texts, ids the mapping does not know stay as they are.
TEST(Bulk, RekeyRenumbersElementTracks) {
  const std::string payload =
      R"({"elements":true,"keys":[{"frame":0,"value":{"num":5}},{"frame":10,"value":{"text":"12"}},)"
      R"({"frame":20,"value":{"text":"+7"}}],)"
      R"("type":"held","version":1})";
  auto remapped = keyframes::remap_element_references(payload, [](std::uint64_t id) -> std::optional<std::uint64_t> {
    if (id == 5) return 9;
    if (id == 7) return 8;
    return std::nullopt;
  });
  ASSERT_TRUE(remapped);
  auto track = keyframes::Track::from_payload(keyframes::Address::property("_"), *remapped);
  ASSERT_TRUE(track) << *remapped;
  const auto& keys = std::get<keyframes::HeldTrack>(track->body.value).keys;
  EXPECT_EQ(keys[0].value, keyframes::Held::num(9));
  EXPECT_EQ(keys[1].value, keyframes::Held::text("12"));
  EXPECT_EQ(keys[2].value, keyframes::Held::text("8"));
  EXPECT_FALSE(keyframes::remap_element_references(payload, [](std::uint64_t) { return std::optional<std::uint64_t>(); }))
      << "nothing changed";
  EXPECT_FALSE(keyframes::remap_element_references("{", [](std::uint64_t id) { return std::optional(id + 1); }));

  Props props;
  const auto track_item = Target::item_of(Owner::slide(1), Collection::Keyframes, 16);
  props.set(track_item, "payload", text(payload));
  ASSERT_TRUE(props.rekey({{Target::element(5), Target::element(9)}}));
  auto stored = keyframes::Track::from_payload(keyframes::Address::property("_"), *props.get(track_item, "payload")->as_str());
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::get<keyframes::HeldTrack>(stored->body.value).keys[0].value, keyframes::Held::num(9));
}

}  // namespace
}  // namespace tsr_model::props::testing
