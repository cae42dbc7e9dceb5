/*
 * Checks the structure that turns block heights into vertical positions and back. Heights are set
 * per block and gaps are added in front of blocks; top, total, index_at, block_at and visible are
 * then compared with sums worked out by hand. The last test applies random edits and compares the
 * result with a plain running sum.
 */
#include "tsr_editor_ui/heights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using tsr_editor_ui::heights::Heights;
using tsr_editor_ui::heights::valid_height;

Heights of(std::vector<float> hs) { return Heights(std::span<const float>(hs)); }

TEST(HeightTree, EmptyTree) {
  Heights h;
  EXPECT_EQ(h.len(), 0u);
  EXPECT_EQ(h.total(), 0);
  h.add_gap(0, 7);
  EXPECT_EQ(h.total(), 7) << "total is the lead";
  EXPECT_EQ(h.index_at(3), 0u);
  EXPECT_EQ(h.block_at(3), (std::pair<bool, std::size_t>{false, 0}));
  EXPECT_EQ(h.visible(0, 100, 10), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(HeightTree, TopsIndexesAndVisibleRanges) {
  const Heights h = of({10, 20, 30});
  EXPECT_EQ(h.top(0), 0);
  EXPECT_EQ(h.top(1), 10);
  EXPECT_EQ(h.top(2), 30);
  EXPECT_EQ(h.total(), 60);
  struct At {
    float y;
    std::size_t want;
  };
  // A y on a boundary belongs to the block that starts there, so 10 gives block 1. Values above
  // the document clamp to the first block and values past the end to the last.
  const At ats[] = {{-5, 0}, {0, 0}, {9.99f, 0}, {10, 1}, {29.9f, 1}, {30, 2}, {59, 2}, {60, 2}, {1000, 2}};
  for (const auto& a : ats) EXPECT_EQ(h.index_at(a.y), a.want) << "y " << a.y;
  struct Vis {
    float scroll, viewport, overscan;
    std::size_t start, end;
  };
  // The end index is exclusive. With scroll 15, viewport 5 and overscan 10 the range is 5 to 30;
  // block 2 starts at 30 and is left out, which gives 0 to 2. A NaN scroll acts like 0, and a
  // scroll past the end gives the empty range 3 to 3.
  const Vis vis[] = {
      {15, 5, 0, 1, 2},     {0, 0, 0, 0, 0},   {0, 10, 0, 0, 1},     {0, 10.5f, 0, 0, 2},
      {-40, 10, 0, 0, 1},   {15, 5, 10, 0, 2}, {100, 10, 0, 3, 3},  {std::nanf(""), 10, 0, 0, 1},
      {25, 10, 0, 1, 3},
  };
  for (const auto& v : vis)
    EXPECT_EQ(h.visible(v.scroll, v.viewport, v.overscan), (std::pair{v.start, v.end}))
        << "scroll " << v.scroll << " viewport " << v.viewport << " overscan " << v.overscan;
}

TEST(HeightTree, InvalidHeightsStoreZero) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), -5, std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float v : bad) {
    EXPECT_EQ(valid_height(v), 0) << v;
    Heights h = of({10, 20, 30});
    // Storing the bad value as 0 keeps it out of the sums: block 2 then starts at 10 + 0.
    h.set(1, v);
    EXPECT_EQ(h.height(1), 0) << v;
    EXPECT_EQ(h.top(2), 10) << v;
    EXPECT_EQ(of({v, 4}).top(1), 0) << v;
  }
  EXPECT_EQ(valid_height(2.5f), 2.5f);
}

TEST(HeightTree, GapsMoveOnlyTheBlocksBelow) {
  Heights h = of({10, 10, 10, 10, 10});
  h.add_gap(3, 12);
  for (std::size_t i = 0; i <= 2; ++i) EXPECT_EQ(h.top(i), 10.0f * static_cast<float>(i)) << i;
  EXPECT_EQ(h.top(3), 42);
  EXPECT_EQ(h.top(4), 52);
  EXPECT_EQ(h.gaps().at(2), 12) << "stored below block 2";
  EXPECT_EQ(h.index_at(35), 2u) << "a y inside the gap belongs to the block above it";
  EXPECT_FALSE(h.block_at(35).first) << "but is no hit";
  EXPECT_TRUE(h.block_at(25).first);
  h.add_gap(0, 12);
  EXPECT_EQ(h.top(0), 12);
  EXPECT_EQ(h.top(4), 64);
  EXPECT_FALSE(h.block_at(5).first) << "above the first block";
  h.add_gap(2, 0);
  h.add_gap(2, -4);
  EXPECT_EQ(h.top(4), 64) << "amounts of 0 or less change nothing";
  h.add_gap(9, 5);
  // 50 of block height plus the two gaps of 12 that took effect.
  EXPECT_EQ(h.total(), 74) << "a gap past the end is recorded but moves nothing";
  h.clear_gaps();
  for (std::size_t i = 0; i <= 5; ++i) EXPECT_EQ(h.top(i), 10.0f * static_cast<float>(i)) << i;
  EXPECT_TRUE(h.gaps().empty());
  EXPECT_EQ(h.lead(), 0);
}

TEST(HeightTree, AgreesWithPlainSumsUnderRandomEdits) {
  // The fixed seed repeats the same edits on every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> height(0, 80);
  std::vector<float> hs(257);
  for (float& v : hs) v = height(rng);
  Heights h(hs);
  std::uniform_int_distribution<std::size_t> pick(0, hs.size() - 1);
  for (int step = 0; step < 300; ++step) {
    const std::size_t i = pick(rng);
    hs[i] = height(rng);
    h.set(i, hs[i]);
  }
  double sum = 0;
  for (std::size_t i = 0; i < hs.size(); ++i) {
    ASSERT_NEAR(h.top(i), sum, 1e-2) << i;
    // Blocks of almost no height are skipped, because their midpoint is too close to a boundary
    // for float rounding to settle which block it is in.
    if (hs[i] > 0.01f) {
      ASSERT_EQ(h.index_at(static_cast<float>(sum) + hs[i] * 0.5f), i) << i;
    }
    sum += hs[i];
  }
}

}  // namespace
