#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/ecs.hpp"

namespace {

using namespace ecs;

struct Position {
  int x = 0;
};
struct Velocity {
  int dx = 0;
};
struct Frozen {};
struct Score {
  int value = 0;
};
struct Presenting {};
struct Ping {
  int n = 0;
};
struct NeverRegistered {
  static constexpr const char* ecs_type_name = "demo::NeverRegistered";
};
struct Foreign {};

}  // namespace

template <>
struct ecs::TypeName<Foreign> {
  static constexpr std::string_view value = "vendor::Foreign";
};

namespace {

// Captures log events for the duration of a test.
struct LogCapture {
  std::vector<std::string> lines;
  log::ScopedSink sink{[this](const log::Record& r) { lines.emplace_back(r.message); }};
  bool any_contains(std::string_view needle) const {
    for (const auto& l : lines)
      if (l.find(needle) != std::string::npos) return true;
    return false;
  }
};

TEST(ChangeDetection, AChangeAfterASystemRanIsSeenExactlyOnce) {
  World world;
  const Entity a = world.spawn(Position{1});
  const Entity b = world.spawn(Position{2});
  std::vector<int> seen;
  auto sys = make_system("watch", [&](Query<const Position, Changed<Position>> q) {
    for (const Position& p : q) seen.push_back(p.x);
  });
  sys->run(world);  // both are new
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  seen.clear();
  sys->run(world);
  EXPECT_TRUE(seen.empty());

  world.get_mut<Position>(b)->get().x = 20;  // change-detecting access
  sys->run(world);
  EXPECT_EQ(seen, std::vector<int>{20});
  sys->run(world);
  EXPECT_EQ(seen, std::vector<int>{20}) << "seen a second time";

  // A plain pointer does not count as a change.
  const_cast<Position*>(world.get<Position>(a))->x = 10;
  seen.clear();
  sys->run(world);
  EXPECT_TRUE(seen.empty());
}

TEST(ChangeDetection, ChangesByOneSystemAreSeenByAnotherOnce) {
  World world;
  world.insert_resource(Score{});
  auto writer = make_system("writer", [](ResMut<Score> s, Local<int> runs) {
    if ((*runs)++ == 1) s->value += 1;  // writes on its second run only
  });
  int changes = 0;
  auto reader = make_system("reader", [&](Res<Score> s) { changes += s.is_changed() ? 1 : 0; });
  for (int frame = 0; frame < 4; ++frame) {
    writer->run(world);
    reader->run(world);
  }
  // Once for the insertion (first run), once for the write.
  EXPECT_EQ(changes, 2);
}

TEST(ChangeDetection, ExclusiveSystemsSeeChangesSinceTheirLastRun) {
  World world;
  const Entity e = world.spawn(Position{1});
  std::vector<std::size_t> counts;
  auto exclusive = make_system("exclusive", [&](World& w) {
    counts.push_back(w.query<const Position, Changed<Position>>().count());
  });
  exclusive->run(world);
  exclusive->run(world);
  world.get_mut<Position>(e)->get().x = 2;
  exclusive->run(world);
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 0, 1}));
  EXPECT_EQ((world.query<const Position, Changed<Position>>().count()), 1u) << "outside systems: everything";
}

TEST(RunConditions, KeepTicksOfTheirOwn) {
  // Runs while there is no presentation, and in the frame one starts.
  World world;
  Schedule schedule("Update");
  int runs = 0;
  schedule.add_systems(system("draw", [&] { ++runs; }).run_if([](OptRes<Presenting> p) {
    return !p || p.is_added();
  }));
  struct Step {
    const char* what;
    int want_runs;
  };
  const Step steps[] = {{"none", 1}, {"insert", 2}, {"present", 2}, {"present", 2}, {"remove", 3}};
  for (const auto& step : steps) {
    if (std::string_view(step.what) == "insert") world.insert_resource(Presenting{});
    if (std::string_view(step.what) == "remove") (void)world.remove_resource<Presenting>();
    schedule.run(world);
    EXPECT_EQ(runs, step.want_runs) << step.what;
  }
}

TEST(RunConditions, ConditionTicksAreNotTheSystemsTicks) {
  // The condition is evaluated every frame; the system only when it passes.
  // A change seen by the condition is not seen again by it, while the
  // system (which did not run then) still sees it.
  World world;
  world.insert_resource(Score{});
  Schedule schedule("Update");
  int condition_hits = 0, system_hits = 0;
  schedule.add_systems(system("gated", [&](Res<Score> s) { system_hits += s.is_changed() ? 1 : 0; })
                           .run_if([&](Res<Score> s, Local<int> frame) {
                             condition_hits += s.is_changed() ? 1 : 0;
                             return ++*frame >= 3;  // passes from the third frame on
                           }));
  schedule.run(world);  // condition sees the insertion
  world.resource_mut<Score>()->get().value = 1;
  schedule.run(world);  // condition sees the change
  schedule.run(world);  // the system runs for the first time: it sees a change
  EXPECT_EQ(condition_hits, 2);
  EXPECT_EQ(system_hits, 1);
}

TEST(RequiredComponents, AreInsertedWhenAbsent) {
  World world;
  world.register_required<Position, Velocity>([] { return Velocity{7}; });
  world.register_required<Velocity, Score>();
  const Entity plain = world.spawn(Position{1});
  EXPECT_EQ(world.get<Velocity>(plain)->dx, 7);
  EXPECT_TRUE(world.has<Score>(plain)) << "requirements are transitive";

  const Entity own = world.spawn(Velocity{3}, Position{1});
  EXPECT_EQ(world.get<Velocity>(own)->dx, 3) << "an existing component is kept";

  const Entity e = world.spawn(Position{1});
  world.get_mut<Velocity>(e)->get().dx = 9;
  world.insert(e, Position{2});  // replacing does not add requirements again
  EXPECT_EQ(world.get<Velocity>(e)->dx, 9);
}

TEST(Hierarchy, DespawnIsRecursive) {
  World world;
  const Entity root = world.spawn(Position{0});
  const Entity child = world.spawn(Position{1});
  const Entity grandchild = world.spawn(Position{2});
  const Entity other = world.spawn(Position{3});
  world.set_parent(child, root);
  world.set_parent(grandchild, child);
  ASSERT_EQ(world.children(root).size(), 1u);
  EXPECT_EQ(world.parent(grandchild), child);

  world.despawn(root);
  EXPECT_FALSE(world.is_alive(root));
  EXPECT_FALSE(world.is_alive(child));
  EXPECT_FALSE(world.is_alive(grandchild));
  EXPECT_TRUE(world.is_alive(other));
  EXPECT_EQ(world.query<const Position>().count(), 1u);

  // Despawning a child takes it out of its parent's list; reparenting moves it.
  const Entity p1 = world.spawn(), p2 = world.spawn(), c = world.spawn(), d = world.spawn();
  world.set_parent(c, p1);
  world.set_parent(d, p1);
  world.despawn(d);
  EXPECT_EQ(world.children(p1).size(), 1u);
  world.set_parent(c, p2);
  EXPECT_TRUE(world.children(p1).empty());
  ASSERT_EQ(world.children(p2).size(), 1u);
  EXPECT_EQ(world.children(p2)[0], c);
  EXPECT_FALSE(world.is_alive(Entity{d.index, d.generation}));
}

TEST(Resources, InitOnlyWhenAbsentScopeAndNames) {
  World world;
  world.insert_resource(Score{5});
  EXPECT_EQ(world.init_resource<Score>().value, 5) << "an existing resource is kept";
  world.insert_main_thread_resource(Ping{1});
  EXPECT_TRUE(world.is_main_thread_resource(type_id<Ping>()));

  const bool found = world.resource_scope<Score>([](World& w, Mut<Score> s) {
    EXPECT_FALSE(w.contains_resource<Score>()) << "taken out while in use";
    s->value += 1;
  });
  EXPECT_TRUE(found);
  EXPECT_EQ(world.get_resource<Score>()->value, 6);
  EXPECT_FALSE(world.resource_scope<Presenting>([](World&, Mut<Presenting>) {}));

  auto names = world.resource_names();
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0].find("Ping"), std::string_view::npos);
  EXPECT_NE(names[1].find("Score"), std::string_view::npos);
  EXPECT_EQ(type_name<NeverRegistered>(), "demo::NeverRegistered");
  EXPECT_EQ(type_name<Time>(), "ecs::Time");
  EXPECT_EQ(type_name<Foreign>(), "vendor::Foreign");
  // A type in an unnamed namespace keeps the compiler's spelling of it.
  const std::string_view position = type_name<Position>();
  EXPECT_TRUE(position == "{anonymous}::Position" || position == "(anonymous namespace)::Position")
      << position << ": neither g++'s nor clang's spelling";
  EXPECT_EQ(name_of(type_id<Score>()), type_name<Score>());
}

TEST(Components, NamesOfAnEntitysComponentsInTypeIdOrder) {
  World world;
  const Entity a = world.spawn(Foreign{}, Position{1});
  const Entity b = world.spawn(Position{3});
  const Entity gone = world.spawn(Foreign{});
  world.despawn(gone);

  std::vector<std::string_view> want{type_name<Foreign>(), type_name<Position>()};
  if (type_id<Position>() < type_id<Foreign>()) std::swap(want[0], want[1]);
  EXPECT_EQ(world.component_names(a), want);
  EXPECT_EQ(world.component_names(b), std::vector<std::string_view>{type_name<Position>()});
  (void)world.remove<Position>(b);
  EXPECT_TRUE(world.component_names(b).empty()) << "a removed component is no longer named";
  EXPECT_TRUE(world.component_names(gone).empty()) << "a despawned entity has none";
}

TEST(Queries, TermsAndFilters) {
  World world;
  const Entity a = world.spawn(Position{1}, Velocity{10});
  const Entity b = world.spawn(Position{2});
  const Entity c = world.spawn(Position{3}, Velocity{30}, Frozen{});
  (void)a;
  (void)c;
  EXPECT_EQ((world.query<const Position, const Velocity>().count()), 2u);
  EXPECT_EQ((world.query<const Position, Without<Velocity>>().count()), 1u);
  EXPECT_EQ((world.query<Entity, With<Frozen>>().count()), 1u);
  EXPECT_EQ((world.query<Entity>().count()), 3u);
  int sum = 0;
  for (auto [p, v] : world.query<const Position, Opt<const Velocity>>()) sum += p.x * 100 + (v ? v->dx : 0);
  EXPECT_EQ(sum, 110 + 200 + 330);
  auto only_b = world.query<Entity, const Position, Without<Velocity>>().single();
  ASSERT_TRUE(only_b);
  EXPECT_EQ(std::get<0>(*only_b), b);
  EXPECT_FALSE((world.query<const Score>().single()));

  // Writes through the query mark the component changed.
  for (auto [p, v] : world.query<Position, const Velocity>()) p->x += v.dx;
  EXPECT_EQ(world.get<Position>(c)->x, 33);
}

TEST(Messages, CursorsOverTwoFrames) {
  World world;
  world.add_message<Ping>();
  auto early = make_system("early", [](MessageReader<Ping> r, Local<std::vector<int>> got, ResMut<Score> out) {
    for (const Ping* p : r.read()) got->push_back(p->n);
    out->value = static_cast<int>(got->size());
  });
  world.insert_resource(Score{});
  std::vector<int> late_seen;
  auto late = make_system("late", [&](MessageReader<Ping> r) {
    r.for_each([&](const Ping& p) { late_seen.push_back(p.n); });
  });

  // Frame 1: two messages; only the early reader runs.
  world.update_messages();
  world.write_message(Ping{1});
  world.write_message(Ping{2});
  early->run(world);
  // Frame 2: one more; both read; the late reader still gets frame 1's.
  world.update_messages();
  world.write_message(Ping{3});
  early->run(world);
  late->run(world);
  EXPECT_EQ(world.get_resource<Score>()->value, 3);
  EXPECT_EQ(late_seen, (std::vector<int>{1, 2, 3}));
  // Frame 3 and 4: nothing new; frame 2's message expires after frame 3.
  world.update_messages();
  late->run(world);
  EXPECT_EQ(late_seen.size(), 3u);
  world.update_messages();
  world.update_messages();
  EXPECT_TRUE(world.messages<Ping>()->empty());
}

TEST(Messages, ExclusiveSystemRewritesInPlace) {
  World world;
  world.add_message<Ping>();
  struct Filter {
    MessageCursor<Ping> cursor;
    std::vector<int> held;
  };
  world.insert_resource(Filter{});
  // Holds odd pings (copies them aside) and neutralises them in the queue.
  auto filter = make_system("filter", [](World& w) {
    w.resource_scope<Filter>([](World& w, Mut<Filter> f) {
      auto* q = w.messages<Ping>();
      f->cursor.read_mut(*q, [&](Ping& p) {
        if (p.n % 2 == 1) {
          f->held.push_back(p.n);
          p.n = 0;
        }
      });
    });
  });
  std::vector<int> seen;
  auto reader = make_system("reader", [&](MessageReader<Ping> r) {
    for (const Ping* p : r.read()) seen.push_back(p->n);
  });
  world.write_message(Ping{1});
  world.write_message(Ping{2});
  filter->run(world);
  world.write_message(Ping{3});  // new since the filter's stored position
  filter->run(world);
  reader->run(world);
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(world.get_resource<Filter>()->held, (std::vector<int>{1, 3}));
}

TEST(Messages, UnregisteredSendLogsTheTypeAndDoesNothingElse) {
  World world;
  LogCapture log;
  EXPECT_FALSE(world.write_message(NeverRegistered{}));
  EXPECT_TRUE(log.any_contains("demo::NeverRegistered")) << (log.lines.empty() ? "" : log.lines[0]);
  EXPECT_EQ(world.messages<NeverRegistered>(), nullptr);
  EXPECT_TRUE(world.resource_names().empty());
  EXPECT_EQ(world.entity_count(), 0u);
}

struct Clicked {
  static constexpr bool ecs_propagate = true;
  std::vector<std::string>* path;
};

TEST(Observers, BubbleUpAndStop) {
  World world;
  const Entity root = world.spawn();
  const Entity panel = world.spawn();
  const Entity button = world.spawn();
  world.set_parent(panel, root);
  world.set_parent(button, panel);
  auto note = [](std::string name) {
    return [name](Trigger<Clicked>& t) { t->path->push_back(name); };
  };
  world.observe(button, note("button"));
  world.observe(root, note("root"));
  world.add_observer([](Trigger<Clicked>& t) { t->path->push_back("global"); });

  std::vector<std::string> path;
  world.trigger_targets(Clicked{&path}, button);
  EXPECT_EQ(path, (std::vector<std::string>{"button", "global", "global", "root", "global"}));

  const Entity stopper = world.observe(panel, [](Trigger<Clicked>& t) {
    t->path->push_back("panel stops");
    t.propagate(false);
  });
  path.clear();
  world.trigger_targets(Clicked{&path}, button);
  EXPECT_EQ(path, (std::vector<std::string>{"button", "global", "panel stops", "global"}));

  world.despawn(stopper);  // removes that observer
  path.clear();
  world.trigger(Clicked{&path});
  EXPECT_EQ(path, std::vector<std::string>{"global"}) << "untargeted: global observers only";
}

TEST(Observers, OnComponentAddition) {
  World world;
  std::vector<int> added, inserted;
  world.add_observer([&](Trigger<OnAdd<Position>>& t, Query<const Position> q) {
    added.push_back((*q.get(t.target())).x);
  });
  world.add_observer([&](Trigger<OnInsert<Position>>& t) { inserted.push_back(static_cast<int>(t.target().index)); });
  const Entity e = world.spawn(Position{4});
  world.insert(e, Position{5});  // a replacement is not an addition
  EXPECT_EQ(added, std::vector<int>{4});
  EXPECT_EQ(inserted.size(), 2u);
}

TEST(Observers, OnRemovalAndDespawn) {
  World world;
  std::vector<int> removed;
  world.add_observer([&](Trigger<OnRemove<Position>>& t, Query<const Position> q, Commands c) {
    removed.push_back(q.get(t.target())->x);  // still readable
    c.despawn(t.target());                    // a second despawn is harmless
  });
  const Entity a = world.spawn(Position{1});
  const Entity b = world.spawn(Position{2}, Score{});
  (void)world.remove<Position>(a);
  EXPECT_TRUE(world.is_alive(b));
  world.despawn(b);
  EXPECT_EQ(removed, (std::vector<int>{1, 2}));
  EXPECT_FALSE(world.is_alive(a)) << "the observer's despawn command ran";
  EXPECT_FALSE(world.is_alive(b));
}

TEST(Commands, ApplyInOrderAfterTheSystem) {
  World world;
  std::vector<std::string> log;
  world.add_observer([&](Trigger<OnAdd<Score>>&, Commands c) {
    log.push_back("observer");
    c.queue([&](World&) { log.push_back("observer's command"); });
  });
  auto sys = make_system("spawner", [&](Commands c, Query<const Score> q) {
    const Entity e = c.spawn().id();
    c.queue([&](World& w) { log.push_back("closure 1, scores " + std::to_string(w.query<const Score>().count())); });
    c.entity(e).insert(Score{1});
    c.queue([&](World& w) { log.push_back("closure 2, scores " + std::to_string(w.query<const Score>().count())); });
    log.push_back("system body, scores " + std::to_string(q.count()));
  });
  sys->run(world);
  EXPECT_EQ(log, (std::vector<std::string>{"system body, scores 0", "closure 1, scores 0", "observer",
                                           "observer's command", "closure 2, scores 1"}));
}

}  // namespace

namespace {

TEST(Log, LevelsAndSourceLocation) {
  std::vector<ecs::log::Record> got;
  std::vector<std::string> texts;
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) {
    got.push_back(r);
    texts.emplace_back(r.message);
  });
  ecs::log::set_max_level(ecs::log::Level::Info);
  const auto line = __LINE__ + 1;
  ecs::log::warn("Exporting…");
  ecs::log::debug("dropped at the Info level");
  ecs::log::error("Save failed: disk full");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].level, ecs::log::Level::Warn);
  EXPECT_EQ(texts[0], "Exporting…");
  EXPECT_EQ(got[0].location.line(), line);
  // The build names files relative to the tree, so no log line carries the
  // build machine's folders.
  EXPECT_EQ(std::string_view(got[0].location.file_name()), "platform/ecs/tests/world_test.cpp");
  EXPECT_EQ(ecs::log::display(got[1].level), "ERROR");
  ecs::log::set_max_level(ecs::log::Level::Trace);
  ecs::log::trace("now kept");
  EXPECT_EQ(got.size(), 3u);
  ecs::log::set_max_level(ecs::log::Level::Info);
}

}  // namespace

namespace {

TEST(Hierarchy, RefusesParentsThatWouldMakeACycle) {
  ecs::World world;
  const ecs::Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
  world.set_parent(b, a);
  world.set_parent(c, b);
  std::vector<std::string> errors;
  ecs::log::ScopedSink sink([&](const ecs::log::Record& r) { errors.emplace_back(r.message); });
  world.set_parent(a, c);  // a would be its own ancestor
  world.set_parent(a, a);
  const ecs::Entity gone = world.spawn();
  world.despawn(gone);
  world.set_parent(a, gone);
  EXPECT_EQ(errors.size(), 3u);
  EXPECT_FALSE(world.parent(a));
  EXPECT_EQ(world.parent(c), b);
}

}  // namespace
