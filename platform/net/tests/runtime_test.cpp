/*
 * Checks the coroutine runtime together with the channel and the async mutex. Each test starts its
 * own runtime, spawns jobs that report through promises, and waits on the futures with a limit, so
 * that a lost wake-up fails the test instead of hanging it at that wait.
 */
#include "net/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "net/asio.hpp"
#include "net/mutex.hpp"

namespace net {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<Runtime> make_runtime() {
  auto rt = Runtime::create({2, 2, "net-test"});
  EXPECT_TRUE(rt.has_value());
  return std::move(*rt);
}

TEST(Runtime, JobsRunOnNamedThreadsAndThrowingJobsEndAlone) {
  auto rt = make_runtime();
  std::promise<std::string> name;
  // The unreachable co_return makes this lambda a coroutine, so the throw happens inside the job
  // and not in the call that creates it.
  rt->spawn([]() -> Task { throw std::runtime_error("job failure"); co_return; });
  rt->spawn([&name]() -> Task {
    co_await sleep_until(Clock::now() + 10ms);
    name.set_value(current_thread_name());
  });
  auto future = name.get_future();
  ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(future.get(), "net-test");

  std::promise<std::string> blocking;
  rt->run_blocking([&] { blocking.set_value(current_thread_name()); });
  auto b = blocking.get_future();
  ASSERT_EQ(b.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(b.get(), "net-test");
}

TEST(Runtime, ChannelWaitsWakeAcrossThreadsAndKeepTheirDeadlines) {
  auto rt = make_runtime();
  auto [tx, rx] = channel<int>(1);
  std::promise<std::pair<int, bool>> out;
  rt->spawn([rx = std::make_shared<Receiver<int>>(std::move(rx)), &out]() -> Task {
    // Nothing arrives: the wait ends at its deadline.
    const bool early = co_await wait_any(Clock::now() + 50ms, *rx);
    auto got = co_await recv(*rx, Clock::now() + 20s);
    out.set_value({got.value.value_or(-1), early});
  });
  // Longer than the job's 50 ms wait, so that wait ends empty before 42 is sent; the second wait
  // then receives it.
  std::this_thread::sleep_for(100ms);
  tx.try_send(42);
  auto f = out.get_future();
  ASSERT_EQ(f.wait_for(20s), std::future_status::ready);
  const auto [value, early] = f.get();
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(early);
}

TEST(Runtime, AsyncMutexSerialisesJobs) {
  auto rt = make_runtime();
  AsyncMutex mutex;
  std::atomic<int> inside = 0, most = 0, done = 0;
  std::promise<void> all;
  for (int i = 0; i < 6; ++i) {
    rt->spawn([&]() -> Task {
      auto guard = co_await mutex.lock(Clock::now() + 20s);
      if (guard) {
        // Records the highest number of jobs seen inside at once. The sleep while holding the lock
        // gives the others time to get in if the mutex let them.
        most = std::max(most.load(), ++inside);
        co_await sleep_until(Clock::now() + 5ms);
        --inside;
      }
      // Released before the count goes up: the sixth job lets the test continue, and its try_lock
      // must find the mutex free.
      guard.reset();
      if (++done == 6) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(20s), std::future_status::ready);
  EXPECT_EQ(most.load(), 1);
  auto held = mutex.try_lock();
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(mutex.try_lock().has_value());
  std::promise<bool> timed_out;
  // The guard above is still held, so this lock can only run into its 30 ms deadline and come back
  // empty.
  rt->spawn([&]() -> Task {
    auto guard = co_await mutex.lock(Clock::now() + 30ms);
    timed_out.set_value(!guard.has_value());
  });
  auto t = timed_out.get_future();
  ASSERT_EQ(t.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(t.get());
}

}  // namespace
}  // namespace net
