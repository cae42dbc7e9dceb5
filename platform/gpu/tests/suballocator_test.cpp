#include "suballocator.hpp"

#include <gtest/gtest.h>

namespace {

using gpu::detail::Suballocator;

TEST(Suballocator, PlacesAlignedRangesFirstFit) {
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

}  // namespace
