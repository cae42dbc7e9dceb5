/*
 * Reads the system's wall clock in whole milliseconds and hands out one shared clock object, built
 * on first use.
 */
#include "common/clock.hpp"

#include <chrono>

namespace common {

std::int64_t SystemClock::now_ms() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

const WallClock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace common
