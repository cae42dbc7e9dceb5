#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ecs/ecs.hpp"

namespace {

using namespace ecs;
using namespace std::chrono_literals;

// Polls until the task leaves Pending (tests only; systems never wait).
template <class T>
auto wait_for(Task<T>& task) {
  for (int i = 0; i < 2000; ++i) {
    auto p = task.poll();
    if (!p.pending()) return p;
    std::this_thread::sleep_for(1ms);
  }
  return task.poll();
}

TEST(Tasks, ResultIsHandedOutOnce) {
  TaskPool pool("test", 2);
  std::atomic<int> wakes = 0;
  auto task = pool.spawn([] { return 41 + 1; }, [&] { ++wakes; });
  auto first = wait_for(task);
  ASSERT_TRUE(first.ready());
  EXPECT_EQ(*first.value, 42);
  EXPECT_TRUE(task.poll().stopped()) << "already taken";
  EXPECT_EQ(wakes.load(), 1);
}

Async<int> add_later(Receiver<int> rx, Duration delay) {
  co_await sleep_for(delay);
  int sum = 0;
  while (auto v = co_await rx.recv()) sum += *v;
  co_return sum;
}

Async<int> outer(Receiver<int> rx) {
  const int inner = co_await add_later(std::move(rx), 1ms);
  co_return inner * 10;
}

TEST(Tasks, AwaitTimersChannelsAndOtherJobs) {
  TaskPool pool("test", 1);
  auto [tx, rx] = channel<int>();
  auto task = pool.spawn(outer(std::move(rx)));
  EXPECT_TRUE(task.poll().pending());
  tx.try_send(1);
  tx.try_send(2);
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(task.poll().pending()) << "still waiting for more";
  tx.try_send(3);
  { auto done = std::move(tx); }  // the last sender goes: the loop ends
  auto p = wait_for(task);
  ASSERT_TRUE(p.ready());
  EXPECT_EQ(*p.value, 60);
}

struct Flag {
  std::atomic<bool>* dropped;
  ~Flag() {
    if (dropped) *dropped = true;
  }
};

Async<int> sleeper(std::atomic<bool>* dropped, std::atomic<bool>* woke_up) {
  Flag flag{dropped};
  co_await sleep_for(10s);
  *woke_up = true;
  co_return 1;
}

TEST(Tasks, DroppingTheHandleCancels) {
  TaskPool pool("test", 1);
  std::atomic<int> wakes = 0;
  auto wake = [&] { ++wakes; };

  // Waiting at an await: dropped there, no wake.
  std::atomic<bool> dropped = false, woke_up = false;
  {
    auto task = pool.spawn(sleeper(&dropped, &woke_up), wake);
    std::this_thread::sleep_for(20ms);  // long enough to reach its await
    EXPECT_TRUE(task.poll().pending());
  }
  for (int i = 0; i < 500 && !dropped; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(dropped.load());
  EXPECT_FALSE(woke_up.load());

  // Running: finishes and still wakes; its result is discarded.
  std::atomic<bool> started = false, release = false, finished = false;
  {
    auto task = pool.spawn(
        [&] {
          started = true;
          while (!release) std::this_thread::yield();
          finished = true;
          return 5;
        },
        wake);
    while (!started) std::this_thread::yield();
  }
  // Not started (queued behind the running job on the one thread): never runs.
  std::atomic<bool> ran = false;
  { auto queued = pool.spawn([&] { ran = true; }, wake); }
  release = true;
  for (int i = 0; i < 1000 && wakes.load() < 1; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_FALSE(ran.load());
}

TEST(Tasks, AJobThatEndsWithoutAResultIsStopped) {
  TaskPool pool("test", 1);
  auto task = pool.spawn([]() -> int { throw std::runtime_error("decode failed"); });
  EXPECT_TRUE(wait_for(task).stopped());

  auto [tx, rx] = channel<int>(1);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_FALSE(tx.try_send(2)) << "capacity 1";
  EXPECT_EQ(rx.try_recv().value, 1);
  EXPECT_EQ(rx.try_recv().state, RecvState::Empty);
}

}  // namespace
