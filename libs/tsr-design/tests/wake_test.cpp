// The wake counter: raising, wake sources and the redraws they keep coming.
#include <gtest/gtest.h>

#include "ecs/event_loop.hpp"
#include "tsr_design/wake.hpp"
#include "ui/editable.hpp"
#include "ui/picking.hpp"
#include "window/input.hpp"

namespace {

using namespace tsr_design::wake;

// frames keeps the larger of the current and the requested count: 10 asked for 3 stays 10, and 3
// asked for 10 becomes 10. It never lowers the counter and never adds to it.
TEST(Wake, FramesOnlyRaises) {
  struct Case { std::uint32_t start, n, want; };
  const Case cases[] = {{10, 3, 10}, {3, 10, 10}, {0, 0, 0}, {7, 7, 7}};
  for (const auto& c : cases) {
    Wake w{c.start};
    EXPECT_EQ(w.frames(c.n).frames_left, c.want) << c.start << " raised to " << c.n;
  }
  Wake w;
  // Calls can be chained on the same counter: it goes to 2, then 5, and the final request for 1
  // leaves it at 5.
  EXPECT_EQ(w.frames(2).frames(5).frames(1).frames_left, 5u);
}

struct Custom {};

// Runs the plugin with one extra message type registered through wake_on. The cursor lives as long
// as the fixture, so successive redraws calls count only requests not read before.
class WakeLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    app.add_plugins(WakePlugin{});
    wake_on<Custom>(app);
  }
  // Redraw requests written during each of the next n frames.
  std::vector<std::size_t> redraws(int n) {
    std::vector<std::size_t> out;
    for (int i = 0; i < n; ++i) {
      app.update();
      std::size_t count = 0;
      cursor.read(*app.world().messages<ecs::RequestRedraw>(), [&](const ecs::RequestRedraw&) { ++count; });
      out.push_back(count);
    }
    return out;
  }
  ecs::App app;
  ecs::MessageCursor<ecs::RequestRedraw> cursor;
};

// An unchanged tick shows that idle frames don't even mark the counter as changed, which a write
// of the same zero could do. The tick is taken after one update so that start-up changes are not
// counted.
TEST_F(WakeLoop, IdleDrawsNothingAndLeavesTheCounterUntouched) {
  app.update();
  const ecs::Tick tick = app.world().resource_ticks(ecs::type_id<Wake>())->changed;
  EXPECT_EQ(redraws(3), (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(app.world().get_resource<Wake>()->frames_left, 0u);
  EXPECT_EQ(app.world().resource_ticks(ecs::type_id<Wake>())->changed, tick);
}

// Three messages of two types still give one run of six frames, with one request per frame, not
// 18.
TEST_F(WakeLoop, TwoMessagesInOneFrameGiveSixFrames) {
  app.world().write_message(window::MouseWheel{});
  app.world().write_message(Custom{});
  app.world().write_message(Custom{});
  EXPECT_EQ(redraws(9), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 0, 0, 0}));
}

// After three frames, 3 of the 6 are left. The second message raises that to 6 again, giving 3 + 6
// = 9 redraws; adding would have given 12.
TEST_F(WakeLoop, AnotherSourceRaisesAgainNotAdds) {
  app.world().write_message(Custom{});
  auto first = redraws(3);
  app.world().write_message(Custom{});
  auto rest = redraws(8);
  first.insert(first.end(), rest.begin(), rest.end());
  EXPECT_EQ(first, (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
}

TEST_F(WakeLoop, EveryEngineInputIsASource) {
  // Seven frames let the six-frame run end, and the closing 0 shows that the next message type
  // starts from an idle counter.
  const auto check = [&](auto message, const char* name) {
    app.world().write_message(message);
    EXPECT_EQ(redraws(7), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 0})) << name;
  };
  check(window::MouseButtonInput{}, "mouse button");
  check(window::CursorMoved{}, "cursor moved");
  check(ui::PointerInput{}, "pointer input");
  check(window::FileDragAndDrop{}, "file drop");
  check(window::WindowResized{}, "resize");
  app.world().write_message(window::KeyboardInput{});
  EXPECT_EQ(redraws(2), (std::vector<std::size_t>{0, 0})) << "keys are no wake source";
}

// A text edit gets a single redraw and does not start the six-frame run.
TEST_F(WakeLoop, ATextEditRequestsOneRedraw) {
  app.world().write_message(ui::TextEditChange{});
  EXPECT_EQ(redraws(3), (std::vector<std::size_t>{1, 0, 0}));
  EXPECT_EQ(app.world().get_resource<Wake>()->frames_left, 0u);
}

// Any code with access to the resource can ask for frames without a message; each update uses up
// one, so 3 gives three redraws and then none.
TEST_F(WakeLoop, FramesFromAnotherSystemGiveThatMany) {
  app.world().get_resource<Wake>()->frames(3);
  EXPECT_EQ(redraws(4), (std::vector<std::size_t>{1, 1, 1, 0}));
}

TEST(WakeEventLoop, AReactiveLoopDrawsSixFramesAfterAMessageThenWaits) {
  ecs::App app;
  auto clock = std::make_shared<ecs::ManualClock>();
  app.set_clock(clock);
  app.add_plugins(WakePlugin{});
  wake_on<Custom>(app);
  app.world().insert_resource(ecs::EventLoopSettings::desktop_app());
  ecs::EventLoop loop;
  ASSERT_EQ(loop.turn(app), ecs::EventLoop::Turn::Frame);  // the first frame
  // The clock is never advanced, so a turn that draws does so because of a redraw request or an
  // event, not because time has passed.
  const auto idle_turns = [&] {
    int frames = 0;
    for (int i = 0; i < 10; ++i)
      if (loop.turn(app, clock->now()) == ecs::EventLoop::Turn::Frame) ++frames;
    return frames;
  };
  EXPECT_EQ(idle_turns(), 0) << "an idle loop draws nothing";
  loop.proxy().send(ecs::LoopEvent{ecs::EventKind::User, [](ecs::World& w) { w.write_message(Custom{}); }, std::nullopt});
  ASSERT_EQ(loop.turn(app, clock->now()), ecs::EventLoop::Turn::Frame) << "the message's own frame";
  // The message's own frame makes the first request and the next five frames make one each. The
  // sixth frame counted here answers the last request and makes none, so seven frames are drawn in
  // all.
  EXPECT_EQ(idle_turns(), 6) << "the counter's redraw requests, then nothing";
  EXPECT_EQ(app.world().get_resource<Wake>()->frames_left, 0u);
}

}  // namespace
