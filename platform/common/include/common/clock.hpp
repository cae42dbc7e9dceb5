// The wall clock, in milliseconds since the Unix epoch, behind an interface so
// code that stamps times (journals, comments, saved files) can be tested with
// a clock the test sets.
#pragma once

#include <cstdint>

namespace common {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::int64_t now_ms() const = 0;
};

// The system's real-time clock.
class SystemClock final : public WallClock {
 public:
  std::int64_t now_ms() const override;
};

// A clock that shows what it was last set to.
class ManualClock final : public WallClock {
 public:
  explicit ManualClock(std::int64_t start_ms = 0) : now_(start_ms) {}
  std::int64_t now_ms() const override { return now_; }
  void set(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_;
};

// The process-wide system clock, for callers that are given no other.
const WallClock& system_clock();

}  // namespace common
