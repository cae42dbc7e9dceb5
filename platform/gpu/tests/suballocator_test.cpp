#include "suballocator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using gpu::detail::Suballocator;

TEST(Suballocator, PlacesAlignedRangesInTheSmallestHole) {
  Suballocator s(1024);
  EXPECT_EQ(s.allocate(100, 1), 0u);
  EXPECT_EQ(s.allocate(10, 256), 256u);  // aligned past the first range
  EXPECT_EQ(s.allocate(50, 1), 100u);    // the gap left by the alignment is reused
  EXPECT_EQ(s.allocate(700, 1), 266u);
  EXPECT_EQ(s.allocate(110, 1), std::nullopt);  // free: 106 bytes at 150, 58 at 966
  EXPECT_EQ(s.allocate(100, 1), 150u);
  EXPECT_EQ(s.used(), 960u);
}

TEST(Suballocator, MergesNeighboursOnFree) {
  Suballocator s(300);
  auto a = s.allocate(100, 1), b = s.allocate(100, 1), c = s.allocate(100, 1);
  ASSERT_TRUE(a && b && c);
  s.free(*a);
  s.free(*c);
  EXPECT_EQ(s.free_range_count(), 2u);
  EXPECT_EQ(s.allocate(200, 1), std::nullopt);  // fragmented
  s.free(*b);
  EXPECT_EQ(s.free_range_count(), 1u);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.allocate(300, 1), 0u);  // whole again
  s.free(12345);                       // unknown offsets are ignored
  EXPECT_EQ(s.used(), 300u);
}

TEST(Suballocator, PrefersTheSmallestFittingHoleOverTheFirst) {
  Suballocator s(1000);
  auto a = s.allocate(300, 1), b = s.allocate(100, 1), c = s.allocate(50, 1), d = s.allocate(100, 1);
  ASSERT_TRUE(a && b && c && d);
  s.free(*a);  // hole of 300 at 0
  s.free(*c);  // hole of 50 at 400
  // Free: 300 at 0, 50 at 400, 450 at 550. A first fit would take offset 0.
  EXPECT_EQ(s.allocate(40, 1), 400u);
  EXPECT_EQ(s.allocate(300, 1), 0u);
  EXPECT_EQ(s.allocate(400, 1), 550u);
}

TEST(Suballocator, AlignsEveryOffsetAndSkipsHolesTheAlignmentDoesNotLeaveRoomIn) {
  Suballocator s(4096);
  ASSERT_EQ(s.allocate(10, 1), 0u);
  ASSERT_EQ(s.allocate(200, 1), 10u);
  ASSERT_EQ(s.allocate(10, 1), 210u);
  s.free(10);  // a hole of 200 at 10: 200 bytes, but only 10..210
  // 128 aligned needs offset 128: 82 bytes left in the hole, too few for 100.
  const auto big = s.allocate(100, 128);
  ASSERT_TRUE(big);
  EXPECT_EQ(*big % 128, 0u);
  EXPECT_GE(*big, 220u);
  // 64 bytes at 64 fit the hole: 64..128 lies within 10..210.
  EXPECT_EQ(s.allocate(64, 64), 64u);
  for (std::uint64_t alignment : {1u, 2u, 16u, 256u, 1024u}) {
    const auto at = s.allocate(3, alignment);
    ASSERT_TRUE(at) << alignment;
    EXPECT_EQ(*at % alignment, 0u) << alignment;
  }
}

TEST(Suballocator, RefusesWhatNoHoleHoldsAndRecoversWhenFreed) {
  Suballocator s(1024);
  std::vector<std::uint64_t> offsets;
  for (int i = 0; i < 16; ++i) {
    const auto at = s.allocate(64, 64);
    ASSERT_TRUE(at);
    offsets.push_back(*at);
  }
  EXPECT_EQ(s.used(), 1024u);
  EXPECT_EQ(s.free_range_count(), 0u);
  EXPECT_EQ(s.allocate(1, 1), std::nullopt);
  // Every other range freed: 8 holes of 64, none merged.
  for (std::size_t i = 0; i < offsets.size(); i += 2) s.free(offsets[i]);
  EXPECT_EQ(s.free_range_count(), 8u);
  EXPECT_EQ(s.allocate(65, 1), std::nullopt);
  EXPECT_EQ(s.allocate(64, 128), 0u);
  // The rest freed: everything merges back into one range.
  for (std::size_t i = 1; i < offsets.size(); i += 2) s.free(offsets[i]);
  s.free(0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.free_range_count(), 1u);
  EXPECT_EQ(s.allocate(1024, 1024), 0u);
}

// Free lists after a sequence of frees, as (offset, size) of each hole.
struct FragmentCase {
  const char* name;
  std::vector<int> freed;  // indexes of four 100-byte ranges at 0, 100, 200, 300
  std::size_t holes;
  std::uint64_t largest_fit;  // the largest request that still succeeds
};

class SuballocatorFragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(SuballocatorFragments, MergesExactlyTheTouchingHoles) {
  const auto& c = GetParam();
  Suballocator s(500);  // 100 bytes at 400 stay free throughout
  std::vector<std::uint64_t> at;
  for (int i = 0; i < 4; ++i) at.push_back(*s.allocate(100, 1));
  for (int i : c.freed) s.free(at[static_cast<std::size_t>(i)]);
  EXPECT_EQ(s.free_range_count(), c.holes);
  EXPECT_TRUE(s.allocate(c.largest_fit, 1).has_value());
}

TEST_P(SuballocatorFragments, RefusesOneByteMoreThanTheLargestHole) {
  const auto& c = GetParam();
  Suballocator s(500);
  std::vector<std::uint64_t> at;
  for (int i = 0; i < 4; ++i) at.push_back(*s.allocate(100, 1));
  for (int i : c.freed) s.free(at[static_cast<std::size_t>(i)]);
  EXPECT_EQ(s.allocate(c.largest_fit + 1, 1), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuballocatorFragments,
    ::testing::Values(FragmentCase{"none", {}, 1, 100}, FragmentCase{"first", {0}, 2, 100},
                      FragmentCase{"last_joins_tail", {3}, 1, 200},
                      FragmentCase{"alternate", {0, 2}, 3, 100},
                      FragmentCase{"middle_pair", {1, 2}, 2, 200},
                      FragmentCase{"outer_then_middle", {0, 2, 1}, 2, 300},
                      FragmentCase{"all_any_order", {2, 0, 3, 1}, 1, 500}),
    [](const ::testing::TestParamInfo<FragmentCase>& info) { return std::string(info.param.name); });

}  // namespace
