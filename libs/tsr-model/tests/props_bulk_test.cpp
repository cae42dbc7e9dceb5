#include <gtest/gtest.h>

#include "props_support.hpp"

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
  const auto history = props.history_len();
  props.drain_journal();
  props.sanitize_orders();
  EXPECT_EQ(props.get(Target::slide(1), "@effects"), text("16"));
  EXPECT_EQ(props.get(Target::slide(1), "@scripts"), text("3,5"));
  EXPECT_EQ(props.get(Target::slide(1), "@presets"), std::nullopt);
  EXPECT_EQ(props.history_len(), history) << "no undo change";
  EXPECT_EQ(props.drain_journal().size(), 3u) << "journalled, the canonical list untouched";
}

}  // namespace
}  // namespace tsr_model::props::testing

namespace tsr_model::props::testing {
namespace {

// Keyframe track payloads are not yet renumbered by rekey (docs/gaps.md):
// the payload text moves with its item but keeps the old element ids.
TEST(Bulk, RekeyLeavesTrackPayloadTextsAsTheyAre) {
  Props props;
  const auto track = Target::item_of(Owner::element(1), Collection::Keyframes, 16);
  props.set(track, "payload", text(R"({"element":1})"));
  ASSERT_TRUE(props.rekey({{Target::element(1), Target::element(7)}}));
  EXPECT_EQ(props.get(Target::item_of(Owner::element(7), Collection::Keyframes, 16), "payload"),
            text(R"({"element":1})"));
}

}  // namespace
}  // namespace tsr_model::props::testing
