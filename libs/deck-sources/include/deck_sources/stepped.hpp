// Frame stepping: the handshake that turns a free-running decoder thread
// into a frame-accurate producer for movie export. Once the consumer asks
// for a media time, the decoder stops pacing itself and pushes every frame
// with its media time into a small bounded queue, blocking while it is full;
// the consumer takes the frames up to the time it asked for. `Length` is the
// shared cell through which a decoder publishes the length of one pass.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace deck_sources::stepped {

// Seconds of one pass over a video, absent until a decoder finished one.
class Length {
 public:
  Length() : cell_(std::make_shared<Cell>()) {}
  std::optional<double> get() const {
    std::lock_guard lock(cell_->mutex);
    return cell_->seconds;
  }
  void set(double seconds) const {
    std::lock_guard lock(cell_->mutex);
    cell_->seconds = seconds;
  }

 private:
  struct Cell {
    std::mutex mutex;
    std::optional<double> seconds;
  };
  std::shared_ptr<Cell> cell_;
};

template <class T>
struct State {
  std::deque<std::pair<double, T>> queue;
  double target = 0.0;
  bool active = false;
  bool ended = false;
};

// What `step_to` hands back: the last frame at or before the target, whether
// the target is settled, and whether this call switched stepping on.
template <class T>
struct StepResult {
  std::optional<std::pair<double, T>> frame;
  bool ready = false;
  bool started = false;
};

template <class T>
class Stepper {
 public:
  static constexpr std::chrono::milliseconds kWaitSlice{100};
  static constexpr double kTolerance = 0.001;

  explicit Stepper(std::size_t depth) : depth_(std::max<std::size_t>(depth, 1)) {}

  std::size_t depth() const { return depth_; }
  const Length& length() const { return length_; }

  // Producer side.
  bool active() const {
    std::lock_guard lock(mutex_);
    return state_.active;
  }

  // False when `stop` was set while the queue stayed full; the frame is then
  // dropped.
  bool push(T frame, const std::atomic<bool>& stop, double media_time) {
    std::unique_lock lock(mutex_);
    while (state_.queue.size() >= depth_) {
      if (stop.load(std::memory_order_relaxed)) return false;
      wake_.wait_for(lock, kWaitSlice);
    }
    if (stop.load(std::memory_order_relaxed)) return false;
    state_.queue.emplace_back(media_time, std::move(frame));
    return true;
  }

  bool wait_active(const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    while (!state_.active) {
      if (stop.load(std::memory_order_relaxed)) return false;
      wake_.wait_for(lock, kWaitSlice);
    }
    return true;
  }

  // The consumer sees it on its next call; nobody waits for it.
  void end() {
    std::lock_guard lock(mutex_);
    state_.ended = true;
  }

  // Consumer side.
  StepResult<T> step_to(double target) {
    StepResult<T> result;
    {
      std::lock_guard lock(mutex_);
      result.started = !state_.active;
      state_.active = true;
      state_.target = target;
      while (!state_.queue.empty() && state_.queue.front().first <= target + kTolerance) {
        result.frame = std::move(state_.queue.front());
        state_.queue.pop_front();
      }
      result.ready = !state_.queue.empty() || state_.ended;
    }
    wake_.notify_all();
    return result;
  }

  bool finished() const {
    std::lock_guard lock(mutex_);
    if (!state_.ended || !state_.queue.empty()) return false;
    const auto length = length_.get();  // taken inside the state lock, never the other way
    return !length || state_.target + kTolerance >= *length;
  }

  void wake() { wake_.notify_all(); }

 private:
  std::size_t depth_;
  Length length_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  State<T> state_;
};

}  // namespace deck_sources::stepped
