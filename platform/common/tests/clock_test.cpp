/*
 * Reads a hand-set clock and the system clock through the same interface, checking exact values
 * for the first and a plausible range for the second.
 */
#include "common/clock.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

std::int64_t stamp(const WallClock& clock) { return clock.now_ms(); }

TEST(WallClock, ManualClockIsWhatItWasSetTo) {
  ManualClock clock(1'700'000'000'000);
  EXPECT_EQ(stamp(clock), 1'700'000'000'000);
  clock.advance(250);
  EXPECT_EQ(stamp(clock), 1'700'000'000'250);
  clock.set(5);
  EXPECT_EQ(stamp(clock), 5);
}

TEST(WallClock, SystemClockIsMillisecondsSinceTheEpoch) {
  const std::int64_t now = stamp(system_clock());
  EXPECT_GT(now, 1'600'000'000'000);  // after September 2020
  EXPECT_LT(now, 4'000'000'000'000);  // and not in seconds or microseconds
  // Equality is allowed because both readings may fall within one millisecond.
  EXPECT_GE(stamp(system_clock()), now);
}

}  // namespace
}  // namespace common
