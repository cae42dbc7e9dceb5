/*
 * Suspends a task until a source wakes it or its deadline passes. The task awaits just one timer:
 * expiry means timeout, and a wake-up cancels it early.
 */
#include <memory>
#include <utility>
#include <vector>

#include "net/asio.hpp"

namespace net {

Awaitable<bool> wait_any_of(std::vector<Waitable*> sources, Deadline deadline) {
  auto executor = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(executor, deadline);
  auto woken = std::make_shared<std::atomic<bool>>(false);
  // Wake-ups come from any thread; the timer is touched only on the task's
  // own executor.
  auto wake = [timer, woken, executor] {
    // Only the first wake-up posts a cancel. The captured shared pointers keep timer and flag
    // alive for a wake-up that arrives after the wait has ended.
    if (!woken->exchange(true)) asio::post(executor, [timer] { timer->cancel(); });
  };
  std::vector<std::pair<Waitable*, std::uint64_t>> subscribed;
  bool ready = false;
  for (Waitable* source : sources) {
    const std::uint64_t id = source->subscribe(wake);
    // An id of 0 means the source is ready now, so nothing was subscribed.
    if (id == 0) {
      ready = true;
      break;
    }
    subscribed.emplace_back(source, id);
  }
  if (!ready) {
    co_await timer->async_wait(ec_token);
    ready = woken->load();
  }
  for (auto& [source, id] : subscribed) source->unsubscribe(id);
  co_return ready;
}

Awaitable<void> sleep_until(Deadline deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(ec_token);
}

}  // namespace net
