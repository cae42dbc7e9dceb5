// `open::kick` for code that writes jobs (it needs Asio's coroutines).
#pragma once

#include <optional>

#include "net/asio.hpp"
#include "tsr_sync_ui/open.hpp"

namespace tsr_sync_ui::open {

template <class T>
JobReceiver<T> kick(Job<T> job, Wake wake) {
  auto [tx, rx] = net::channel<Outcome<T>>(1);
  auto sender = std::make_shared<net::Sender<Outcome<T>>>(std::move(tx));
  auto slot = std::make_shared<std::optional<Outcome<T>>>();
  // The captures live in the lambda object, not in the coroutine frame, so that object must
  // outlive the suspended job.
  auto run = [job = std::move(job), slot](std::shared_ptr<bool> done) -> net::Task {
    auto outcome = co_await job();
    *slot = std::move(outcome);
    *done = true;
  };
  detail::race(
      std::move(run), [sender] { return sender->is_closed(); },
      [sender, slot] {
        // The slot is still empty if the job stored no outcome; then nothing is sent and the
        // receiver only finds the channel closed.
        if (*slot) (void)sender->try_send(std::move(**slot));
        sender->reset();
      },
      std::move(wake));
  return std::move(rx);
}

}  // namespace tsr_sync_ui::open
