// A lock for state that network jobs share (the cloud session's tokens):
// waiting for it suspends the task, never the worker thread. Fair enough
// for a handful of jobs: whoever wakes first after an unlock takes it.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "net/task.hpp"
#include "net/wait.hpp"

namespace net {

class AsyncMutex final : public Waitable {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = std::exchange(other.owner_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }
    void release() {
      if (owner_) owner_->unlock();
      owner_ = nullptr;
    }
    explicit operator bool() const { return owner_ != nullptr; }

   private:
    AsyncMutex* owner_ = nullptr;
  };

  std::optional<Guard> try_lock();
  // None when the lock could not be had before the deadline.
  Awaitable<std::optional<Guard>> lock(std::chrono::steady_clock::time_point deadline);

  std::uint64_t subscribe(std::function<void()> wake) override;
  void unsubscribe(std::uint64_t id) override;

 private:
  void unlock();

  std::mutex mutex_;
  bool locked_ = false;
  Waiters waiters_;
};

}  // namespace net
