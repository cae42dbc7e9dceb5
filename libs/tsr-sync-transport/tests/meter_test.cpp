/*
 * Checks a fresh `Meter`'s stamps, the effect of marking one, and the defaults of `Timing`. The
 * sleep is real, so elapsed times are compared with lower bounds.
 */
#include "tsr_sync_transport/meter.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_transport::native {
namespace {

using Stamp = Meter::Stamp;

TEST(Meter, StartsWithReadAndWriteAtOneAndPingsNever) {
  Meter meter;
  EXPECT_EQ(meter.value(Stamp::LastRead), 1u);
  EXPECT_EQ(meter.value(Stamp::LastWrite), 1u);
  EXPECT_EQ(meter.value(Stamp::LastPing), 0u);
  EXPECT_EQ(meter.value(Stamp::WriteResumed), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A never-written stamp is as old as the meter.
  EXPECT_GE(meter.since(Stamp::LastPing), std::chrono::milliseconds(20));
  meter.mark(Stamp::LastPing);
  // Values count microseconds since the meter was made, so a mark after a 20 ms sleep reads at
  // least 20,000.
  EXPECT_GE(meter.value(Stamp::LastPing), 20'000u);
  // `WriteResumed` was not marked, so its age still runs from the meter's start and exceeds that
  // of the stamp just marked.
  EXPECT_LT(meter.since(Stamp::LastPing), meter.since(Stamp::WriteResumed));
  EXPECT_GE(meter.value(Stamp::LastPing), meter.value(Stamp::LastRead));
}

TEST(Timing, TheFixedValues) {
  const Timing t;
  EXPECT_EQ(t.tick, std::chrono::seconds(5));
  EXPECT_EQ(t.idle, std::chrono::seconds(15));
  EXPECT_EQ(t.pong, std::chrono::seconds(30));
  EXPECT_EQ(t.stall, std::chrono::seconds(30));
  EXPECT_EQ(t.connect_limit, std::chrono::seconds(15));
  EXPECT_EQ(t.send_buffer, 262'144);
}

}  // namespace
}  // namespace tsr_sync_transport::native
