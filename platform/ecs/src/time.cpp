#include "ecs/time.hpp"

namespace ecs {

void Signal::notify() {
  {
    std::lock_guard lock(mutex_);
    raised_ = true;
  }
  cv_.notify_all();
}

bool Signal::pending() const {
  std::lock_guard lock(mutex_);
  return raised_;
}

bool Signal::take() {
  std::lock_guard lock(mutex_);
  const bool was = raised_;
  raised_ = false;
  return was;
}

bool Signal::wait_until(Instant deadline) {
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, deadline, [this] { return raised_; });
  const bool was = raised_;
  raised_ = false;
  return was;
}

Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::wait_until(Signal& signal, Instant deadline) {
  if (signal.pending()) return;
  std::lock_guard lock(mutex_);
  if (deadline > now_) now_ = deadline;
}

void ManualClock::advance(Duration d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

void ManualClock::set(Instant t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

void Time::update_with_instant(Instant instant) {
  const Instant last = last_update_.value_or(startup_);
  delta_ = instant > last ? instant - last : Duration{0};
  elapsed_ += delta_;
  last_update_ = last + delta_;
}

void Time::update_with_duration(Duration d) {
  update_with_instant(last_update_.value_or(startup_) + d);
}

}  // namespace ecs
