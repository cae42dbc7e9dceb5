// For code that writes network jobs: Asio's coroutine support and the
// waits on our channels. Every wait here takes a deadline.
//
// Jobs use the error-code forms of Asio and Beast (`net::ec_token`) and are
// never cancelled through Asio; a task stops its parts by `Notify` and by
// closing sockets, so no operation_aborted exception reaches a coroutine.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "net/channel.hpp"
#include "net/task.hpp"
#include "net/wait.hpp"

namespace net {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

// Completion token giving (error_code, results...) tuples instead of throwing.
inline constexpr auto ec_token = asio::as_tuple(asio::use_awaitable);

// True when one of sources became ready before the deadline. (Variadic,
// not a braced list: g++ 12 miscompiles braced lists inside coroutines.)
Awaitable<bool> wait_any_of(std::vector<Waitable*> sources, Deadline deadline);
template <class... W>
Awaitable<bool> wait_any(Deadline deadline, W&... sources) {
  return wait_any_of(std::vector<Waitable*>{static_cast<Waitable*>(&sources)...}, deadline);
}
Awaitable<void> sleep_until(Deadline deadline);

// The next item; Closed when every sender is gone, Empty at the deadline.
template <class T>
Awaitable<Received<T>> recv(Receiver<T>& rx, Deadline deadline) {
  for (;;) {
    auto got = rx.try_recv();
    if (got.status != Received<T>::Status::Empty) co_return got;
    if (Clock::now() >= deadline) co_return got;
    co_await wait_any(deadline, rx);
  }
}

// Queues value, waiting for room; Full at the deadline.
template <class T>
Awaitable<SendStatus> send(Sender<T>& tx, T& value, Deadline deadline) {
  for (;;) {
    const SendStatus status = tx.try_send(value);
    if (status != SendStatus::Full) co_return status;
    if (Clock::now() >= deadline) co_return status;
    co_await wait_any(deadline, tx);
  }
}

}  // namespace net
