#include <utility>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"

namespace {

using namespace ecs;
using namespace std::chrono_literals;

// Real time, keeping how each wait of the loop ended: raised by a wake, or
// run out at its deadline. A test asks which without reading a stopwatch.
class WaitRecordingClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  void wait_until(Signal& signal, Instant deadline) override {
    const bool raised = signal.wait_until(deadline);
    const std::lock_guard lock(mutex_);
    (raised ? woken_ : timed_out_)++;
  }
  int woken() const {
    const std::lock_guard lock(mutex_);
    return woken_;
  }
  int timed_out() const {
    const std::lock_guard lock(mutex_);
    return timed_out_;
  }

 private:
  mutable std::mutex mutex_;
  int woken_ = 0, timed_out_ = 0;
};

struct Trace {
  std::vector<std::string> names;
};
struct Key {
  int code = 0;
};
struct Frames {
  int count = 0;
};

TEST(App, FrameRunsTheSchedulesInOrderAndStartupOnce) {
  App app;
  app.init_resource<Trace>();
  for (auto label : {Last, PostUpdate, Update, PreUpdate, First, PostStartup, Startup})
    app.add_systems(label, std::string(label.name), [name = std::string(label.name)](ResMut<Trace> t) {
      t->names.push_back(name);
    });
  app.update();
  app.update();
  EXPECT_EQ(app.world().get_resource<Trace>()->names,
            (std::vector<std::string>{"Startup", "PostStartup", "First", "PreUpdate", "Update", "PostUpdate", "Last",
                                      "First", "PreUpdate", "Update", "PostUpdate", "Last"}));
}

TEST(App, InputBeforeAFrameReachesFirstAndLastSeesThisFramesMessages) {
  App app;
  app.add_message<Key>();
  app.init_resource<Trace>();
  app.add_systems(First, "first", [](MessageReader<Key> keys, ResMut<Trace> t) {
    for (const Key* k : keys.read()) t->names.push_back("first " + std::to_string(k->code));
  });
  app.add_systems(Update, "update", [](MessageWriter<Key> keys) { keys.write(Key{100}); });
  app.add_systems(Last, "last", [](MessageReader<Key> keys, ResMut<Trace> t) {
    for (const Key* k : keys.read()) t->names.push_back("last " + std::to_string(k->code));
  });
  app.world().write_message(Key{1});  // as a backend does between frames
  app.update();
  EXPECT_EQ(app.world().get_resource<Trace>()->names,
            (std::vector<std::string>{"first 1", "last 1", "last 100"}));
  app.update();  // the first reader now sees last frame's message, once
  EXPECT_EQ(app.world().get_resource<Trace>()->names.back(), "last 100");
  EXPECT_EQ(app.world().get_resource<Trace>()->names[3], "first 100");
}

struct Greeting : Plugin {
  std::string text = "hello";
  void build(App& app) override {
    app.world().init_resource<Trace>().names.push_back(text);
  }
};
struct Farewell : Plugin {
  void build(App& app) override { app.world().init_resource<Trace>().names.push_back("bye"); }
};
struct Extra : Plugin {
  void build(App& app) override { app.world().init_resource<Trace>().names.push_back("extra"); }
};
struct Everything : PluginGroup {
  PluginGroupBuilder build() override {
    PluginGroupBuilder b;
    b.add(Greeting{}).add(Farewell{});
    return b;
  }
};

TEST(App, PluginGroupsLeaveOutAndConfigureMembers) {
  struct Case {
    const char* what;
    std::function<PluginGroupBuilder()> group;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"as is", [] { return Everything().build(); }, {"hello", "bye"}},
      {"left out", [] { auto b = Everything().build();
         b.disable<Farewell>();
         return b; }, {"hello"}},
      {"configured",
       [] {
         Greeting g;
         g.text = "hi";
         auto b = Everything().build();
         b.set(g);
         return b;
       },
       {"hi", "bye"}},
      {"added before",
       [] {
         auto b = Everything().build();
         b.add_before<Farewell>(Extra{});
         return b;
       },
       {"hello", "extra", "bye"}},
  };
  for (const auto& c : cases) {
    App app;
    app.add_plugins(c.group());
    EXPECT_EQ(app.world().get_resource<Trace>()->names, c.want) << c.what;
  }
  App app;
  app.add_plugins(Greeting{});
  app.add_plugins(Greeting{});  // unique: skipped with an error
  EXPECT_EQ(app.world().get_resource<Trace>()->names.size(), 1u);
  EXPECT_TRUE(app.is_plugin_added<Greeting>());
}

TEST(App, KernelNamesStayOutOfTheApplicationsPrefixes) {
  App app;
  app.add_plugins(DefaultPlugins());
  app.update();
  app.world().insert_resource(EventLoopSettings::desktop_app());
  auto names = app.world().resource_names();
  for (auto* sub : {render_app(app)})
    for (auto n : sub->world().resource_names()) names.push_back(n);
  names.push_back(type_name<AppExit>());
  names.push_back(type_name<RequestRedraw>());
  names.push_back(type_name<ChildOf>());
  names.push_back(type_name<MainEntity>());
  ASSERT_GE(names.size(), 6u);
  for (auto n : names) {
    EXPECT_TRUE(n.starts_with("ecs::")) << n;
    for (auto prefix : {"tessarine::", "tsr_", "deck_"}) EXPECT_FALSE(n.starts_with(prefix)) << n;
  }
}

// --- event loop

TEST(EventLoop, ReactiveAppWaitsItsLongestWaitThenRunsOneFrame) {
  auto clock = std::make_shared<ManualClock>();
  App app;
  app.set_clock(clock);
  app.insert_resource(EventLoopSettings::desktop_app());
  app.init_resource<Frames>();
  app.add_systems(Update, "count", [](ResMut<Frames> f) { ++f->count; });
  EventLoop loop;
  const Instant start = clock->now();
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);  // the first frame runs at once
  EXPECT_EQ(loop.turn(app, start + 4999ms), EventLoop::Turn::Idle);
  EXPECT_EQ(app.world().get_resource<Frames>()->count, 1);
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  EXPECT_EQ(clock->now(), start + 5s);
  EXPECT_EQ(app.world().get_resource<Frames>()->count, 2);
  EXPECT_EQ(loop.turn(app, start + 9999ms), EventLoop::Turn::Idle) << "exactly one frame per wait";
  EXPECT_EQ(app.world().get_resource<Frames>()->count, 2);

  // Unfocused: 60 s, and raw device events do not wake it.
  loop.proxy().send(LoopEvent{EventKind::Window, nullptr, false});
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  const Instant after_focus = clock->now();
  loop.proxy().send(LoopEvent{EventKind::Device, nullptr, std::nullopt});
  EXPECT_EQ(loop.turn(app, after_focus + 59s), EventLoop::Turn::Idle);
  loop.proxy().wake();
  EXPECT_EQ(loop.turn(app, after_focus + 59s), EventLoop::Turn::Frame) << "user events wake it";
}

TEST(EventLoop, BackendEventsWakeByKindAndPostsNotifyTheBackend) {
  auto clock = std::make_shared<ManualClock>();
  App app;
  app.set_clock(clock);
  app.insert_resource(EventLoopSettings{UpdateMode::reactive_low_power(10s), UpdateMode::reactive_low_power(10s)});
  EventLoop loop;
  LoopBackend::Arrived next;
  int waits = 0, notified = 0;
  std::optional<Instant> waited_until;
  LoopBackend backend;
  backend.poll = [&](App&) { return std::exchange(next, LoopBackend::Arrived{}); };
  backend.wait = [&](Instant deadline) {
    ++waits;
    waited_until = deadline;
    clock->advance(deadline - clock->now());  // nothing arrives before the deadline
  };
  backend.notify = [&] { ++notified; };
  loop.set_backend(std::move(backend));
  const Instant start = clock->now();
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  next.window = true;
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame) << "a window event from the backend";
  EXPECT_EQ(waits, 0);
  next.device = true;
  EXPECT_EQ(loop.turn(app, start + 5s), EventLoop::Turn::Idle) << "low power: device events do not wake it";
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(waited_until, start + 5s) << "waits in the backend up to the limit";
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  EXPECT_EQ(clock->now(), start + 10s);
  EXPECT_TRUE(loop.proxy().wake());
  EXPECT_EQ(notified, 1) << "a post tells the backend";
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  next.focused = false;
  next.user = true;
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  EXPECT_FALSE(loop.focused());
}

TEST(EventLoop, TheProxyOutlivesAReplacedRunner) {
  App app;
  app.add_plugins(EventLoopPlugin{});
  const EventLoopProxy proxy = *app.world().get_resource<EventLoopProxy>();
  int delivered = 0;
  app.set_runner([&](App& a) -> std::uint8_t {
    EventLoop loop(*a.world().get_resource<EventLoopProxy>());
    EXPECT_TRUE(proxy.send(LoopEvent{EventKind::User, [&](World&) { ++delivered; }, std::nullopt}))
        << "the proxy handed out at build still posts";
    EXPECT_EQ(loop.turn(a), EventLoop::Turn::Frame);
    return 0;
  });
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(delivered, 1);
}

TEST(EventLoop, RedrawRequestRunsTheNextFrameAtOnceAndExitCarriesItsCode) {
  auto clock = std::make_shared<ManualClock>();
  App app;
  app.set_clock(clock);
  app.insert_resource(EventLoopSettings::desktop_app());
  app.add_systems(Update, "redraw then exit", [](Local<int> frame, MessageWriter<RequestRedraw> redraw,
                                                 MessageWriter<AppExit> exit) {
    if (++*frame < 3)
      redraw.write({});
    else
      exit.write(AppExit::error(3));
  });
  EventLoop loop;
  const Instant start = clock->now();
  EXPECT_EQ(loop.run(app), 3);
  EXPECT_EQ(loop.frames(), 3u);
  EXPECT_EQ(clock->now(), start) << "redraw requests never waited";
}

TEST(EventLoop, DeliveredEventsWriteMessagesSeenByFirst) {
  auto clock = std::make_shared<ManualClock>();
  App app;
  app.set_clock(clock);
  app.add_message<Key>();
  app.insert_resource(EventLoopSettings::desktop_app());
  app.init_resource<Trace>();
  app.add_systems(First, "keys", [](MessageReader<Key> keys, ResMut<Trace> t) {
    for (const Key* k : keys.read()) t->names.push_back(std::to_string(k->code));
  });
  EventLoop loop;
  loop.turn(app);
  loop.proxy().send(LoopEvent{EventKind::Window, [](World& w) { w.write_message(Key{42}); }, std::nullopt});
  const Instant before = clock->now();
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  EXPECT_EQ(clock->now(), before) << "a window event wakes the loop at once";
  EXPECT_EQ(app.world().get_resource<Trace>()->names, std::vector<std::string>{"42"});
}

TEST(EventLoop, FinishedTaskWakesTheLoopAndItsResultIsSeenInTheNextFrame) {
  // Real time: the task finishes on a pool thread while the loop waits.
  App app;
  app.insert_resource(EventLoopSettings::desktop_app());
  struct Job {
    Task<int> task;
    std::optional<int> result;
    int frames = 0;
  };
  app.init_resource<Job>();
  app.add_systems(Update, "poll", [](ResMut<Job> job, OptRes<EventLoopProxy> proxy) {
    ++job->frames;
    if (job->frames == 1) {
      auto wake = [p = *proxy] { p.wake(); };
      job->task = io_task_pool().spawn(
          [] {
            std::this_thread::sleep_for(20ms);
            return 7;
          },
          wake);
      return;
    }
    if (auto p = job->task.poll(); p.ready()) job->result = *p.value;
  });
  auto clock = std::make_shared<WaitRecordingClock>();
  app.set_clock(clock);
  EventLoop loop;
  loop.turn(app);
  EXPECT_EQ(loop.turn(app), EventLoop::Turn::Frame);
  EXPECT_EQ(clock->timed_out(), 0) << "woken, not timed out";
  EXPECT_GE(clock->woken(), 1);
  EXPECT_EQ(app.world().get_resource<Job>()->result, 7);
  EXPECT_EQ(app.world().get_resource<Job>()->frames, 2);
}

TEST(EventLoop, RunWithTheDefaultPluginsEndsWithTheExitCode) {
  // The proxy exists while plugins build, so a start-up system can hand it
  // to a background job; the job's result decides the exit code.
  App app;
  app.add_plugins(DefaultPlugins());
  app.insert_resource(EventLoopSettings::desktop_app());
  ASSERT_TRUE(app.world().contains_resource<EventLoopProxy>());
  struct Job {
    Task<std::uint8_t> task;
  };
  app.init_resource<Job>();
  app.add_systems(Startup, "start", [](ResMut<Job> job, Res<EventLoopProxy> proxy) {
    job->task = io_task_pool().spawn([] { return std::uint8_t{9}; }, wake_callback(&*proxy));
  });
  app.add_systems(Update, "finish", [](ResMut<Job> job, MessageWriter<AppExit> exit) {
    if (auto p = job->task.poll(); p.ready()) exit.write(AppExit::error(*p.value));
  });
  auto clock = std::make_shared<WaitRecordingClock>();
  app.set_clock(clock);
  EXPECT_EQ(app.run(), 9);
  EXPECT_EQ(clock->timed_out(), 0) << "woken, not timed out";
  EXPECT_GE(app.world().get_resource<FrameCount>()->value, 1u);
}

// --- time

TEST(Time, StepsAdvanceExactly) {
  struct Case {
    const char* what;
    TimeUpdateStrategy strategy;
    Duration per_frame;
  };
  const Case cases[] = {
      {"steady frames", TimeUpdateStrategy::steady_frames(), Duration{16'666'667}},
      {"manual zero", TimeUpdateStrategy::manual_duration(Duration{0}), Duration{0}},
      {"manual 40 ms", TimeUpdateStrategy::manual_duration(40ms), 40ms},
  };
  for (const auto& c : cases) {
    auto clock = std::make_shared<ManualClock>();
    App app;
    app.set_clock(clock);
    app.add_plugins(TimePlugin{});
    app.insert_resource(c.strategy);
    std::vector<Duration> deltas;
    app.add_systems(First, "read", [&](Res<Time> t) { deltas.push_back(t->delta()); });
    for (int i = 0; i < 5; ++i) {
      clock->advance(3ms);  // real time passing does not matter
      app.update();
    }
    EXPECT_EQ(deltas, std::vector<Duration>(5, c.per_frame)) << c.what;
    EXPECT_EQ(app.world().get_resource<Time>()->elapsed(), 5 * c.per_frame) << c.what;
  }
}

TEST(Time, RealTimeFollowsTheClockAndSettingsRestore) {
  auto clock = std::make_shared<ManualClock>();
  App app;
  app.set_clock(clock);
  app.add_plugins(TimePlugin{});
  clock->advance(10ms);
  app.update();
  clock->advance(25ms);
  app.update();
  EXPECT_EQ(app.world().get_resource<Time>()->delta(), 25ms);

  // Save, switch to a still clock and continuous updates, then restore.
  const TimeUpdateStrategy saved_time = *app.world().get_resource<TimeUpdateStrategy>();
  const EventLoopSettings* loop = app.world().get_resource<EventLoopSettings>();
  const std::optional<EventLoopSettings> saved_loop = loop ? std::optional(*loop) : std::nullopt;
  app.insert_resource(TimeUpdateStrategy::manual_duration(Duration{0}));
  app.insert_resource(EventLoopSettings{UpdateMode::continuous(), UpdateMode::continuous()});
  clock->advance(1s);
  app.update();
  EXPECT_EQ(app.world().get_resource<Time>()->delta(), Duration{0});
  app.insert_resource(saved_time);
  if (saved_loop)
    app.insert_resource(*saved_loop);
  else
    (void)app.world().remove_resource<EventLoopSettings>();
  clock->advance(5ms);
  app.update();
  EXPECT_EQ(app.world().get_resource<Time>()->delta(), 1005ms) << "real time resumes from the last update";
  EXPECT_FALSE(app.world().contains_resource<EventLoopSettings>());
}

// --- render world

struct Frame {
  int serial = 0;
};
struct Effect {
  int strength = 0;
};

TEST(Render, ExtractionCopiesWhatChangedAndSkipsTheRest) {
  App app;
  app.add_plugins(RenderPlugin{});
  app.insert_resource(Frame{1});
  extract_resource<Frame>(app);
  extract_component<Effect>(app);
  const Entity cam_a = app.world().spawn(Effect{1});
  const Entity cam_b = app.world().spawn(Effect{2});
  int startups = 0, renders = 0;
  render_app(app)->add_systems(RenderStartup, system("init", [&] { ++startups; }));
  render_app(app)->add_systems(
      Render, system("draw", [&](Res<Frame>) { ++renders; }).in_set(RenderSet::render()).before("ecs::camera_driver"));
  app.update();
  World& render = render_app(app)->world();
  const auto& mirrors = *render.get_resource<RenderEntities>();
  ASSERT_TRUE(mirrors.find(cam_a) && mirrors.find(cam_b));
  EXPECT_EQ(render.get_resource<Frame>()->serial, 1);
  EXPECT_EQ(render.get<Effect>(*mirrors.find(cam_b))->strength, 2);

  // A copy stamps the render-world value; an unchanged value keeps its stamp.
  auto stamp_frame = [&] { return render.resource_ticks(type_id<Frame>())->changed; };
  auto stamp_of = [&](Entity main) { return render.component_ticks<Effect>(*mirrors.find(main))->changed; };
  const Tick frame_1 = stamp_frame(), a_1 = stamp_of(cam_a), b_1 = stamp_of(cam_b);

  app.world().get_mut<Effect>(cam_a)->get().strength = 10;
  app.update();
  EXPECT_EQ(render.get<Effect>(*mirrors.find(cam_a))->strength, 10);
  EXPECT_NE(stamp_of(cam_a), a_1);
  EXPECT_EQ(stamp_of(cam_b), b_1) << "an unchanged component was copied again";
  EXPECT_EQ(stamp_frame(), frame_1) << "an unchanged resource was copied again";

  app.world().resource_mut<Frame>()->get().serial = 2;
  app.update();
  EXPECT_EQ(render.get_resource<Frame>()->serial, 2);
  EXPECT_NE(stamp_frame(), frame_1);

  // A removed component and a despawned entity leave the render world too.
  (void)app.world().remove<Effect>(cam_a);
  app.world().despawn(cam_b);
  app.update();
  EXPECT_EQ(render.query<const Effect>().count(), 0u);
  EXPECT_FALSE(mirrors.find(cam_b));
  EXPECT_EQ(startups, 1);
  EXPECT_EQ(renders, 4);
}

TEST(Render, HelpersDoNothingWithoutARenderWorld) {
  App app;
  app.add_plugins(DefaultPlugins().build().disable<RenderPlugin>());
  app.insert_resource(Frame{1});
  extract_resource<Frame>(app);
  extract_component<Effect>(app);
  app.update();
  EXPECT_EQ(render_app(app), nullptr);
  EXPECT_EQ(app.world().get_resource<FrameCount>()->value, 1u);
}

TEST(Render, RenderGraphSetsRunInOrder) {
  App app;
  app.add_plugins(RenderPlugin{});
  std::vector<std::string> order;
  auto note = [&](std::string name) { return [&order, name] { order.push_back(name); }; };
  SubApp& render = *render_app(app);
  render.add_systems(Core3d, system("post", note("post")).in_set(Core3dSet::post_process()));
  render.add_systems(Core3d, system("main pass", note("main pass")).in_set(Core3dSet::main_pass()));
  render.add_systems(Render, system("cleanup", note("cleanup")).in_set(RenderSet::cleanup()));
  render.add_systems(Render, system("composite", note("composite")).in_set(RenderSet::render()).before("ecs::camera_driver"));
  render.add_systems(Render, system("prepare", note("prepare")).in_set(RenderSet::prepare()));
  app.update();
  EXPECT_EQ(order, (std::vector<std::string>{"prepare", "composite", "main pass", "post", "cleanup"}));
}

TEST(Render, ExtractScheduleReadsTheMainWorld) {
  App app;
  app.add_plugins(RenderPlugin{});
  app.insert_resource(Frame{5});
  int seen = 0;
  render_app(app)->add_systems(ExtractSchedule, system("peek", [&](Res<MainWorld> main) {
                                 seen = main->world->get_resource<Frame>()->serial;
                               }));
  app.update();
  EXPECT_EQ(seen, 5);
  EXPECT_FALSE(render_app(app)->world().contains_resource<MainWorld>()) << "only during extraction";
}

}  // namespace
