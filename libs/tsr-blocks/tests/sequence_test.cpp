// Its own executable: the first number drawn in a fresh process is 1.
#include <gtest/gtest.h>

#include "tsr_blocks/journal.hpp"

namespace {

TEST(EditSequence, StartsAtOneAndCountsUp) {
  EXPECT_EQ(tsr_blocks::journal::next_sequence(), 1u);
  EXPECT_EQ(tsr_blocks::journal::next_sequence(), 2u);
  const tsr_blocks::journal::Stamp stamp(0, tsr_blocks::journal::kOriginCommand, 9);
  EXPECT_EQ(stamp.sequence, 3u);
}

}  // namespace
