#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "deck_runtime/asset_task.hpp"
#include "ecs/ecs.hpp"

namespace {

using namespace deck_runtime::assets;
using namespace std::chrono_literals;

// A job's start and end, under the test's control.
struct Gate {
  std::atomic<bool> started = false;
  std::atomic<bool> open = false;
  std::atomic<bool> finished = false;
  void wait_open() {
    started = true;
    while (!open) std::this_thread::sleep_for(100us);
  }
};

// Tests only: waits (bounded) for a condition set on another thread.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

// The event loop's inbox seen from the test: how many wake-ups were posted.
struct Inbox {
  std::shared_ptr<ecs::detail::LoopInbox> inbox = std::make_shared<ecs::detail::LoopInbox>();
  ecs::EventLoopProxy proxy{inbox};
  std::size_t posted() const {
    std::lock_guard lock(inbox->mutex);
    return inbox->events.size();
  }
};

// A resource holding one task that a system polls once per frame.
struct Polled {
  static constexpr const char* ecs_type_name = "test::Polled";
  std::vector<std::optional<AssetTask<int>>> tasks;
  std::vector<AssetPollState> last;
  std::vector<int> values;
};

void poll_tasks(ecs::ResMut<Polled> polled) {
  polled->last.clear();
  for (auto& task : polled->tasks) {
    if (!task) {
      polled->last.push_back(AssetPollState::Stopped);
      continue;
    }
    auto p = task->poll();
    polled->last.push_back(p.state);
    if (p.ready()) polled->values.push_back(*p.value);
    if (!p.pending()) task.reset();
  }
}

void make_polling(ecs::App& app) {
  app.init_resource<Polled>();
  app.add_systems(ecs::PreUpdate, "test::poll_tasks", poll_tasks);
}

struct Case {
  const char* name;
  std::function<void()> run;
};

const Case kCases[] = {
    {"a handle dropped before its job ends never yields a value; the wake still runs once; nothing leaks",
     [] {
       Inbox inbox;
       auto gate = std::make_shared<Gate>();
       auto captured = std::make_shared<int>(7);
       std::weak_ptr<int> captured_seen = captured;
       auto result_seen = std::make_shared<std::weak_ptr<int>>();
       {
         auto task = AssetTask<std::shared_ptr<int>>::spawn_waking(
             [gate, captured = std::move(captured), result_seen] {
               gate->wait_open();
               auto value = std::make_shared<int>(*captured + 1);
               *result_seen = value;
               return value;
             },
             AssetWake::new_(&inbox.proxy));
         ASSERT_TRUE(eventually([&] { return gate->started.load(); }));
       }  // dropped while the job runs
       gate->open = true;
       ASSERT_TRUE(eventually([&] { return inbox.posted() == 1; })) << "posted " << inbox.posted();
       EXPECT_TRUE(eventually([&] { return captured_seen.expired() && result_seen->expired(); }))
           << "the job's captures or its undelivered result were kept";
       std::this_thread::sleep_for(5ms);
       EXPECT_EQ(inbox.posted(), 1U) << "woken more than once";
     }},
    {"two polls after the end give Ready, then Stopped",
     [] {
       auto task = AssetTask<int>::spawn_waking([] { return 42; }, AssetWake{});
       AssetPoll<int> first;
       ASSERT_TRUE(eventually([&] { return !(first = task.poll()).pending(); }));
       ASSERT_TRUE(first.ready());
       EXPECT_EQ(*first.value, 42);
       EXPECT_TRUE(task.poll().stopped());
     }},
    {"a job that ends without sending polls Pending while it runs and Stopped after",
     [] {
       auto gate = std::make_shared<Gate>();
       auto task = AssetTask<int>::spawn_waking(
           [gate]() -> int {
             gate->wait_open();
             gate->finished = true;
             throw std::runtime_error("the job failed");
           },
           AssetWake{});
       ASSERT_TRUE(eventually([&] { return gate->started.load(); }));
       EXPECT_TRUE(task.poll().pending());
       EXPECT_TRUE(task.poll().pending());
       gate->open = true;
       AssetPoll<int> after;
       ASSERT_TRUE(eventually([&] { return !(after = task.poll()).pending(); }));
       EXPECT_TRUE(after.stopped());
       EXPECT_TRUE(task.poll().stopped());
     }},
    {"without a proxy the result is still delivered and seen at the next frame",
     [] {
       ecs::App app;
       make_polling(app);
       EXPECT_TRUE(AssetWake::new_(nullptr).empty());
       const ecs::EventLoopProxy closed;
       EXPECT_TRUE(AssetWake::new_(&closed).empty()) << "a proxy without a loop is no proxy";
       auto gate = std::make_shared<Gate>();
       app.world().get_resource<Polled>()->tasks.emplace_back(AssetTask<int>::spawn(
           [gate] {
             gate->wait_open();
             gate->finished = true;
             return 5;
           },
           nullptr));
       app.update();
       EXPECT_EQ(app.world().get_resource<Polled>()->last.at(0), AssetPollState::Pending);
       gate->open = true;
       ASSERT_TRUE(eventually([&] { return gate->finished.load(); }));
       std::this_thread::sleep_for(2ms);  // the send follows the job's return
       app.update();
       const Polled& polled = *app.world().get_resource<Polled>();
       EXPECT_EQ(polled.last.at(0), AssetPollState::Ready);
       EXPECT_EQ(polled.values, std::vector<int>{5});
     }},
    {"two tasks finishing together post one wake-up each and the loop runs a frame",
     [] {
       ecs::App app;
       make_polling(app);
       auto clock = std::make_shared<ecs::ManualClock>();
       app.set_clock(clock);
       app.insert_resource(ecs::EventLoopSettings::desktop_app());
       Inbox inbox;
       ecs::EventLoop loop(inbox.proxy);
       ASSERT_EQ(loop.turn(app, clock->now()), ecs::EventLoop::Turn::Frame) << "the first frame";
       auto gate = std::make_shared<Gate>();
       auto& tasks = app.world().get_resource<Polled>()->tasks;
       for (int i = 0; i < 2; ++i)
         tasks.emplace_back(AssetTask<int>::spawn(
             [gate, i] {
               while (!gate->open) std::this_thread::sleep_for(100us);
               return 10 + i;
             },
             app.world().get_resource<ecs::EventLoopProxy>()));
       EXPECT_EQ(loop.turn(app, clock->now()), ecs::EventLoop::Turn::Idle) << "nothing woke the loop yet";
       gate->open = true;
       ASSERT_TRUE(eventually([&] { return inbox.posted() >= 2; }));
       std::this_thread::sleep_for(5ms);
       EXPECT_EQ(inbox.posted(), 2U);
       const auto frames = loop.frames();
       EXPECT_EQ(loop.turn(app, clock->now()), ecs::EventLoop::Turn::Frame);
       EXPECT_GE(loop.frames(), frames + 1);
       auto values = app.world().get_resource<Polled>()->values;
       std::sort(values.begin(), values.end());
       EXPECT_EQ(values, (std::vector<int>{10, 11})) << "the woken frame sees both results";
     }},
};

TEST(AssetTasks, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(AssetTasks, AsyncJobsAwaitAndADroppedWaitingJobNeverWakes) {
  Inbox inbox;
  auto job = []() -> ecs::Async<int> {
    co_await ecs::sleep_for(1ms);
    co_return 3;
  };
  auto task = AssetTask<int>::spawn_waking(job(), AssetWake::new_(&inbox.proxy));
  AssetPoll<int> p;
  ASSERT_TRUE(eventually([&] { return !(p = task.poll()).pending(); }));
  ASSERT_TRUE(p.ready());
  EXPECT_EQ(*p.value, 3);
  EXPECT_TRUE(eventually([&] { return inbox.posted() == 1; }));

  // Dropped while waiting at its await: dropped there, so it never sends
  // nor wakes.
  auto slow = []() -> ecs::Async<int> {
    co_await ecs::sleep_for(20ms);
    co_return 4;
  };
  { auto dropped = AssetTask<int>::spawn_waking(slow(), AssetWake::new_(&inbox.proxy)); }
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(inbox.posted(), 1U);
}

}  // namespace
