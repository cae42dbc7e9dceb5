// Clocks and the engine's time.
//
// A `Clock` tells the time and waits; the real one follows the steady clock,
// `ManualClock` only moves when told (or when a wait would otherwise block),
// so tests of the event loop and of time run instantly.
//
// `Time` is the resource systems read; it advances once per frame according
// to `TimeUpdateStrategy`: real time, a fixed step per frame (16,666,667 ns
// for steady frames in scripted runs), or a manual step of any length, zero
// included (the clock stands still). Both resources are plain values, so a
// caller can save them and put them back later.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace ecs {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::nanoseconds;

// One sixtieth of a second, rounded to the nanosecond.
inline constexpr Duration kSteadyFrame{16'666'667};

// A flag one thread raises and another waits for.
class Signal {
 public:
  void notify();
  bool pending() const;
  // True when the signal was raised (and clears it); false at the deadline.
  bool wait_until(Instant deadline);
  bool take();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  // Returns at `deadline` or earlier when `signal` is raised.
  virtual void wait_until(Signal& signal, Instant deadline) = 0;
};

class RealClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(Signal& signal, Instant deadline) override { (void)signal.wait_until(deadline); }
};

// Time that moves only when asked. A wait with nothing signalled jumps
// straight to its deadline instead of blocking.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Instant start = Instant{} + std::chrono::hours(1)) : now_(start) {}
  Instant now() const override;
  void wait_until(Signal& signal, Instant deadline) override;
  void advance(Duration d);
  void set(Instant t);

 private:
  mutable std::mutex mutex_;
  Instant now_;
};

struct TimeUpdateStrategy {
  static constexpr const char* ecs_type_name = "ecs::TimeUpdateStrategy";
  enum class Kind { Automatic, ManualInstant, ManualDuration };
  Kind kind = Kind::Automatic;
  Instant instant{};
  Duration duration{0};

  static TimeUpdateStrategy automatic() { return {}; }
  // Each frame advances by exactly `d` (zero: time stands still).
  static TimeUpdateStrategy manual_duration(Duration d) { return {Kind::ManualDuration, {}, d}; }
  // The next frame's time is `t`.
  static TimeUpdateStrategy manual_instant(Instant t) { return {Kind::ManualInstant, t, {}}; }
  static TimeUpdateStrategy steady_frames() { return manual_duration(kSteadyFrame); }
  friend bool operator==(const TimeUpdateStrategy&, const TimeUpdateStrategy&) = default;
};

class Time {
 public:
  static constexpr const char* ecs_type_name = "ecs::Time";
  explicit Time(Instant startup = {}) : startup_(startup) {}

  Duration delta() const { return delta_; }
  Duration elapsed() const { return elapsed_; }
  double delta_secs() const { return std::chrono::duration<double>(delta_).count(); }
  double elapsed_secs() const { return std::chrono::duration<double>(elapsed_).count(); }
  Instant startup() const { return startup_; }
  std::optional<Instant> last_update() const { return last_update_; }

  // Moves time to `instant`; an instant before the last update counts as no time.
  void update_with_instant(Instant instant);
  void update_with_duration(Duration d);

 private:
  Instant startup_;
  std::optional<Instant> last_update_;
  Duration delta_{0};
  Duration elapsed_{0};
};

}  // namespace ecs
