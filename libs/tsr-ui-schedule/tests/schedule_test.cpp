// The UI phases' order and the one-frame wake-up requests, on a manual
// clock so that no test waits for real time to pass.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "ecs/event_loop.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

using namespace tsr_ui_schedule;
using namespace std::chrono_literals;

TEST(UiPhases, RunChainedInTheirOrder) {
  ecs::App app;
  app.add_plugins(UiSchedulePlugin{});
  std::vector<std::string> ran;
  // Added back to front: only the sets put them in order.
  for (std::size_t i = kPhaseCount; i-- > 0;) {
    const auto phase = static_cast<UiPhase>(i);
    // `phase` is captured by value because the loop variable is gone when the system runs; `ran`
    // is captured by reference and outlives the update.
    app.add_systems(ecs::Update, ecs::system("test::" + std::string(phase_name(phase)),
                                             [&ran, phase] { ran.emplace_back(phase_name(phase)); })
                                     .in_set(set(phase)));
  }
  app.update();
  EXPECT_EQ(ran, (std::vector<std::string>{"EditorInput", "Derive", "Sync", "Commands", "BeforePanels", "Inspector",
                                           "Shell", "EditorRender", "Stage", "RenderPreview", "Chrome", "Navigator"}));
}

// With 2 s, 1 s and 3 s the middle request replaces the first, and the last is ignored because it
// is not earlier.
TEST(Deadlines, RequestKeepsTheEarliest) {
  const ecs::Instant t0{};
  Deadlines d;
  EXPECT_FALSE(d.pending());
  d.request(t0 + 2s);
  d.request(t0 + 1s);
  d.request(t0 + 3s);
  EXPECT_EQ(d.requested, t0 + 1s);
  EXPECT_FALSE(d.pending()) << "asking arms nothing by itself";
}

// Drives `arm_deadline` through whole frames: a test fills `asks`, calls `frame()`, and then looks
// at `Deadlines`, the redraw count and the wakes in the inbox.
class DeadlineFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<ecs::ManualClock>();
    // Set before the plugin is added, because `build` takes the application's clock once and
    // stores it in `DeadlineClock`.
    app.set_clock(clock);
    app.add_plugins(UiSchedulePlugin{});
    app.add_systems(ecs::Update, "test::ask", [this](ecs::ResMut<Deadlines> d) {
      for (const auto& at : asks) d->request(at);
      // Emptied after use, so a frame requests something only if the test filled `asks` again just
      // before it.
      asks.clear();
    });
  }
  // Optional, so that tests can cover both branches of `arm_deadline`; the proxy posts into
  // `inbox`, where `wakes()` counts the events.
  void with_proxy() { app.insert_resource(ecs::EventLoopProxy(inbox)); }
  // Runs one frame and answers the redraw requests it wrote.
  std::size_t frame() {
    app.update();
    std::size_t n = 0;
    // The cursor lives in the fixture and keeps its place between frames, so a redraw counted in
    // one frame is not counted again in the next.
    cursor.read(*app.world().messages<ecs::RequestRedraw>(), [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }
  Deadlines& deadlines() { return *app.world().get_resource<Deadlines>(); }
  std::size_t wakes() {
    // The sleeper posts from the task pool while the test thread reads, hence the lock.
    std::lock_guard lock(inbox->mutex);
    return inbox->events.size();
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  std::shared_ptr<ecs::detail::LoopInbox> inbox = std::make_shared<ecs::detail::LoopInbox>();
  std::vector<ecs::Instant> asks;
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
};

TEST_F(DeadlineFrames, TwoRequestsInOneFrameArmOneSleeperForTheEarlier) {
  with_proxy();
  const ecs::Instant now = clock->now();
  asks = {now + 2s, now + 1s};
  EXPECT_EQ(frame(), 0u) << "nothing is due yet";
  EXPECT_EQ(deadlines().armed, now + 1s);
  EXPECT_TRUE(deadlines().sleeper.has_value());
  EXPECT_TRUE(deadlines().pending());
  EXPECT_FALSE(deadlines().requested) << "a request lasts one frame";

  // Asking for the same instant again keeps the running sleeper.
  const auto* before = &*deadlines().sleeper;
  // The request equals `armed`, so `arm_deadline` returns before it touches the sleeper.
  asks = {now + 1s};
  frame();
  EXPECT_EQ(deadlines().armed, now + 1s);
  EXPECT_EQ(&*deadlines().sleeper, before);

  // A later request alone replaces it.
  asks = {now + 4s};
  frame();
  EXPECT_EQ(deadlines().armed, now + 4s);
}

TEST_F(DeadlineFrames, ARequestNotRepeatedIsCancelled) {
  with_proxy();
  // Real time for the sleeper: 100 ms ahead of the steady clock.
  clock->set(std::chrono::steady_clock::now());
  // The sleeper waits on the pool's timer and not on the manual clock, so this test needs an
  // instant that really arrives.
  asks = {std::chrono::steady_clock::now() + 100ms};
  frame();
  ASSERT_TRUE(deadlines().pending());
  // `asks` is empty now, so this frame has an armed instant but no request, and both `armed` and
  // `sleeper` are cleared.
  frame();
  EXPECT_FALSE(deadlines().pending());
  EXPECT_FALSE(deadlines().sleeper.has_value());
  // Well past the 100 ms instant, so a sleeper that was still running would have posted its wake
  // by now.
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(wakes(), 0u) << "a cancelled sleeper sends nothing";
}

TEST_F(DeadlineFrames, APastInstantRedrawsAtOnceAndItsSleeperFires) {
  with_proxy();
  clock->set(std::chrono::steady_clock::now());
  asks = {clock->now() - 1s};
  EXPECT_EQ(frame(), 1u);
  EXPECT_TRUE(deadlines().pending());
  // Polls for up to 6000 × 5 ms = 30 s, leaving room for a slow machine, and stops at the first
  // wake.
  for (int i = 0; i < 6000 && wakes() == 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(wakes(), 1u) << "the sleeper wakes the loop at once";
  EXPECT_TRUE(deadlines().pending()) << "still armed after it fired, until a frame changes it";
  // The instant now is exactly due.
  asks = {clock->now()};
  // The manual clock has not moved, so request and clock are equal, and the comparison with `<=`
  // counts that as due.
  EXPECT_EQ(frame(), 1u);
}

TEST_F(DeadlineFrames, WithoutAProxyDueRequestsRedrawButNoSleeperIsSpawned) {
  const ecs::Instant now = clock->now();
  asks = {now + 1s};
  EXPECT_EQ(frame(), 0u);
  EXPECT_TRUE(deadlines().pending());
  EXPECT_FALSE(deadlines().sleeper.has_value());
  clock->advance(2s);
  // The same instant as the armed one, but the clock now stands at `now + 2s`; the redraw is
  // written before the check for an unchanged instant returns.
  asks = {now + 1s};
  EXPECT_EQ(frame(), 1u);
  EXPECT_FALSE(deadlines().sleeper.has_value());
  EXPECT_EQ(frame(), 0u);
  EXPECT_FALSE(deadlines().pending());
}

}  // namespace
