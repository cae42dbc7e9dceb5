#include "tsr_blocks/ids.hpp"

#include <gtest/gtest.h>

namespace {

using tsr_blocks::IdAllocator;
using tsr_blocks::journal::IdLane;

constexpr std::uint64_t kLane = std::uint64_t{1} << 44;

TEST(IdLane, Ranges) {
  auto last = IdLane::create(262143);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->index(), 262143u);
  EXPECT_EQ(last->range(), std::make_pair(262143 * kLane, std::uint64_t{1} << 62));
  EXPECT_FALSE(IdLane::create(262144));
  EXPECT_EQ(IdLane::create(0)->range(), std::make_pair(std::uint64_t{0}, kLane));
}

TEST(IdAllocator, WithoutLaneSkipsUsedIds) {
  IdAllocator ids;
  ids.reserve_id(1);
  ids.reserve_id(2);
  ids.reserve_id(4);
  EXPECT_EQ(ids.next_id(), 1u);  // no lane: reserving does not move the counter
  EXPECT_EQ(ids.allocate_id(), 3u);
  EXPECT_EQ(ids.allocate_id(), 5u);
  EXPECT_EQ(ids.allocate_id(), 6u);
  EXPECT_TRUE(ids.is_used(6));

  IdAllocator top;
  top.note_id(~std::uint64_t{0});
  EXPECT_EQ(top.next_id(), 1u);  // the largest id does not wrap the counter
  top.note_id(9);
  EXPECT_EQ(top.allocate_id(), 10u);
}

TEST(IdAllocator, Lanes) {
  IdAllocator zero;
  zero.set_id_lane(0);
  EXPECT_EQ(zero.allocate_id(), 1u);  // lane 0 never hands out 0

  IdAllocator three;
  three.reserve_id(3 * kLane + 5);
  three.reserve_id(3 * kLane + 9);
  three.reserve_id(7);
  three.set_id_lane(3);
  EXPECT_EQ(three.allocate_id(), 3 * kLane + 10);
  three.reserve_id(3 * kLane + 20);  // inside the lane: the counter moves past it
  EXPECT_EQ(three.allocate_id(), 3 * kLane + 21);
  three.reserve_id(5 * kLane);  // another lane: only recorded
  EXPECT_EQ(three.allocate_id(), 3 * kLane + 22);

  IdAllocator fresh;
  fresh.set_id_lane(2);
  EXPECT_EQ(fresh.allocate_id(), 2 * kLane);
  fresh.set_id_lane(2);  // the same lane changes nothing
  EXPECT_EQ(fresh.allocate_id(), 2 * kLane + 1);

  IdAllocator keeps;  // switching back continues after the lane's largest used id
  keeps.set_id_lane(1);
  keeps.reserve_id(kLane + 50);
  keeps.set_id_lane(4);
  keeps.set_id_lane(1);
  EXPECT_EQ(keeps.allocate_id(), kLane + 51);

  IdAllocator invalid;
  invalid.set_id_lane(262144);
  EXPECT_FALSE(invalid.lane());
}

TEST(IdAllocator, LaneEndWrapsToLaneStart) {
  IdAllocator ids;
  ids.set_id_lane(1);
  ids.reserve_id(2 * kLane - 1);  // id + 1 reaches the lane end: counter stays
  EXPECT_EQ(ids.allocate_id(), kLane);
  ids.reserve_id(2 * kLane - 2);
  EXPECT_EQ(ids.next_id(), 2 * kLane - 1);
  EXPECT_EQ(ids.allocate_id(), kLane + 1);  // 2^45 - 1 is used, so the search wraps
}

}  // namespace
