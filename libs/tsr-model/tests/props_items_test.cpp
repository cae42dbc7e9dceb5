#include <gtest/gtest.h>

#include "props_support.hpp"

namespace tsr_model::props::testing {
namespace {

const Owner kSlide1 = Owner::slide(1);

TEST(Items, SoloModeReusesTheTopIdLaneModeDoesNot) {
  Props props;
  EXPECT_EQ(props.insert_item(kSlide1, Collection::Effects, 99, {{"name", text("blur")}}), 16u);
  EXPECT_EQ(props.insert_item(kSlide1, Collection::Effects, 99, {}), 17u);
  EXPECT_EQ(props.items(kSlide1, Collection::Effects), (std::vector<std::uint64_t>{16, 17}));
  props.remove_item(kSlide1, Collection::Effects, 17);
  EXPECT_EQ(props.next_item_id(kSlide1, Collection::Effects), 17u);
  EXPECT_EQ(props.next_item_id(Owner::slide(2), Collection::Effects), 16u);

}

TEST(Items, CommentsAreUniqueAcrossTheStore) {
  // Comments are in lane mode even in lane 0: ids never repeat across owners
  // or collections, and a removed top id is not handed out again.
  Props props;
  props.insert_item(kSlide1, Collection::Effects, 0, {{"name", text("blur")}});
  EXPECT_EQ(props.insert_item(kSlide1, Collection::Comments, 0, {{"body", text("a")}}), 17u);
  EXPECT_EQ(props.insert_item(Owner::slide(2), Collection::Comments, 0, {{"body", text("b")}}), 18u);
  props.remove_item(Owner::slide(2), Collection::Comments, 18);
  EXPECT_EQ(props.next_item_id(Owner::slide(3), Collection::Comments), 19u) << "the watermark remembers 18";
}

TEST(Items, LanesStartAtTheirBase) {
  Props props;
  props.set_id_lane(3);
  EXPECT_EQ(props.next_item_id(kSlide1, Collection::Effects), 52776558133248u);
  props.restore_allocation_watermarks(0, (std::uint64_t{1} << 62) + 1);
  EXPECT_EQ(props.allocation_watermarks().second, 0u) << "above 2^62 is refused";
  props.restore_allocation_watermarks(0, 5);
  props.set_id_lane(3);
  EXPECT_EQ(props.allocation_watermarks().second, 0u) << "outside the lane";
}

TEST(Items, OrderListsReadLeniently) {
  Props props;
  props.set(Target::from(kSlide1), "@effects", text("3, 5,x,5,+7"));
  EXPECT_EQ(props.items(kSlide1, Collection::Effects), (std::vector<std::uint64_t>{3, 5, 7}));
  props.set(Target::from(kSlide1), "@effects", num(12));
  EXPECT_EQ(props.items(kSlide1, Collection::Effects), (std::vector<std::uint64_t>{12}));
  props.set_items(kSlide1, Collection::Effects, {});
  EXPECT_FALSE(props.get(Target::from(kSlide1), "@effects")) << "an empty list is never stored";
}

TEST(Items, InsertMoveAndUndo) {
  Props props;
  props.set_items(kSlide1, Collection::Scripts, {16, 17, 18});
  props.insert_item_with_id(kSlide1, Collection::Scripts, 18, 0, {});
  EXPECT_EQ(props.items(kSlide1, Collection::Scripts), (std::vector<std::uint64_t>{18, 16, 17}));
  EXPECT_FALSE(props.move_item(kSlide1, Collection::Scripts, 1, 1));
  EXPECT_FALSE(props.move_item(kSlide1, Collection::Scripts, 5, 0));
  EXPECT_TRUE(props.move_item(kSlide1, Collection::Scripts, 0, 99));
  EXPECT_EQ(props.items(kSlide1, Collection::Scripts), (std::vector<std::uint64_t>{16, 17, 18}));

  auto id = props.insert_item(kSlide1, Collection::Keyframes, 0, {{"a", num(1)}, {"b", num(2)}});
  ASSERT_TRUE(id);
  props.undo();
  EXPECT_TRUE(props.items(kSlide1, Collection::Keyframes).empty());
  EXPECT_TRUE(props.keys(Target::item_of(kSlide1, Collection::Keyframes, *id)).empty());
}

}  // namespace
}  // namespace tsr_model::props::testing
