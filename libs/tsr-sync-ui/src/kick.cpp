/*
 * Runs a job beside a watcher that gives up when the caller loses interest, and delivers only if
 * the job finished first. Giving up ends the watcher alone: the detached job keeps running, with
 * neither deliver nor wake called.
 */
#include <chrono>

#include "net/asio.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_sync_ui/open.hpp"

namespace tsr_sync_ui::open::detail {

using namespace std::chrono_literals;

void race(std::function<net::Task(std::shared_ptr<bool>)> run, std::function<bool()> abandoned,
          std::function<void()> deliver, Wake wake) {
  tsr_cloud_client::runtime::spawn([run = std::move(run), abandoned = std::move(abandoned),
                                    deliver = std::move(deliver),
                                    wake = std::move(wake)]() mutable -> net::Task {
    auto finished = std::make_shared<net::Notify>();
    // Shared with the job and not read here, so the job may keep or set it after the watcher has
    // gone.
    auto done = std::make_shared<bool>(false);
    auto executor = co_await net::asio::this_coro::executor;
    net::asio::co_spawn(
        executor,
        [run = std::move(run), finished, done]() -> net::Task {
          co_await run(done);
          finished->notify();
        },
        net::asio::detached);
    // Channels say nothing when their receiver goes, so the drop is looked
    // for between short waits on the job.
    while (!finished->is_set()) {
      if (abandoned()) co_return;
      co_await net::wait_any(net::Clock::now() + 20ms, *finished);
    }
    // The receiver may have gone during the last wait, in which the job also finished, so the
    // check is repeated before delivery.
    if (abandoned()) co_return;
    deliver();
    if (wake && *wake) (*wake)();
  });
}

}  // namespace tsr_sync_ui::open::detail
