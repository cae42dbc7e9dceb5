/*
 * Gives coroutines a lock they can wait for until a deadline without blocking a thread. A waiter
 * tries, subscribes, sleeps and tries again, since unlock() wakes all the waiters and hands the
 * lock to none of them.
 */
#include "net/mutex.hpp"

#include "net/asio.hpp"

namespace net {

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard lock(mutex_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return std::optional<Guard>(std::in_place, this);
}

Awaitable<std::optional<AsyncMutex::Guard>> AsyncMutex::lock(Deadline deadline) {
  for (;;) {
    if (auto guard = try_lock()) co_return guard;
    if (Clock::now() >= deadline) co_return std::nullopt;
    co_await wait_any(deadline, *this);
  }
}

void AsyncMutex::unlock() {
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard lock(mutex_);
    locked_ = false;
    wakes = waiters_.take();
  }
  run_all(std::move(wakes));
}

std::uint64_t AsyncMutex::subscribe(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  // Zero means no wait is needed: the lock was freed between the failed try_lock() and this call,
  // so that wake-up is not lost.
  if (!locked_) return 0;
  return waiters_.add(std::move(wake));
}

void AsyncMutex::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  waiters_.remove(id);
}

}  // namespace net
