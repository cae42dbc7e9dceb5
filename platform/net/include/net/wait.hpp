// Things a network task can wait on without blocking its thread: a channel
// end becoming ready, a one-time `Notify`. Waiting itself (`net::wait_any`,
// always with a deadline) is in "net/asio.hpp".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace net {

class Waitable {
 public:
  virtual ~Waitable() = default;
  // Calls `wake` once, from any thread, when this becomes ready. Gives 0
  // and stores nothing when it is ready already; else an id for
  // `unsubscribe`.
  virtual std::uint64_t subscribe(std::function<void()> wake) = 0;
  virtual void unsubscribe(std::uint64_t id) = 0;
};

// Wake-ups waiting on one condition. Callers hold their own lock around
// `add` and `take` so that checking and subscribing are one step.
class Waiters {
 public:
  std::uint64_t add(std::function<void()> wake) {
    const std::uint64_t id = ++next_;
    list_.emplace_back(id, std::move(wake));
    return id;
  }
  void remove(std::uint64_t id) {
    std::erase_if(list_, [id](const auto& w) { return w.first == id; });
  }
  // Every wake-up, removed; the caller runs them after unlocking.
  std::vector<std::function<void()>> take() {
    std::vector<std::function<void()>> out;
    out.reserve(list_.size());
    for (auto& w : list_) out.push_back(std::move(w.second));
    list_.clear();
    return out;
  }

 private:
  std::uint64_t next_ = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> list_;
};

inline void run_all(std::vector<std::function<void()>> wakes) {
  for (auto& w : wakes) w();
}

// Set once, never cleared: a stop signal between the parts of one task.
class Notify final : public Waitable {
 public:
  void notify() {
    std::vector<std::function<void()>> wakes;
    {
      std::lock_guard lock(mutex_);
      if (set_) return;
      set_ = true;
      wakes = waiters_.take();
    }
    run_all(std::move(wakes));
  }
  bool is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  std::uint64_t subscribe(std::function<void()> wake) override {
    std::lock_guard lock(mutex_);
    if (set_) return 0;
    return waiters_.add(std::move(wake));
  }
  void unsubscribe(std::uint64_t id) override {
    std::lock_guard lock(mutex_);
    waiters_.remove(id);
  }

 private:
  mutable std::mutex mutex_;
  bool set_ = false;
  Waiters waiters_;
};

}  // namespace net
