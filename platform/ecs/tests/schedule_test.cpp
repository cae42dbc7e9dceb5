#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/ecs.hpp"

namespace {

using namespace ecs;

struct Trace {
  std::vector<std::string> names;
};

// A system that records its name when it runs.
SystemConfigs traced(std::string name, Trace& trace) {
  return system(name, [&trace, name] { trace.names.push_back(name); });
}

const char* const kPhases[] = {"EditorInput", "Derive",       "Sync",          "Commands",
                               "BeforePanels", "Inspector",   "Shell",         "EditorRender",
                               "Stage",        "RenderPreview", "Chrome",      "Navigator"};

TEST(Schedule, ChainedPhasesOrderTheirMembers) {
  World world;
  Schedule schedule("Update");
  Trace trace;
  // Members registered in reverse, and some phases left empty: the chain
  // still orders across the empty ones.
  for (int i = 11; i >= 0; --i)
    if (i % 3 != 1) schedule.add_systems(traced(std::string("in ") + kPhases[i], trace).in_set(kPhases[i]));
  std::vector<SystemSet> phases(std::begin(kPhases), std::end(kPhases));
  schedule.configure_sets(SetConfigs(phases).chain());
  schedule.run(world);
  std::vector<std::string> want;
  for (int i = 0; i < 12; ++i)
    if (i % 3 != 1) want.push_back(std::string("in ") + kPhases[i]);
  EXPECT_EQ(trace.names, want);
}

TEST(Schedule, OrderIsTopologicalWithRegistrationOrderBreakingTies) {
  World world;
  Trace trace;
  Schedule schedule("Update");
  schedule.add_systems(traced("a", trace));
  schedule.add_systems(traced("b", trace).after("Late"));  // a set nobody has added yet
  schedule.add_systems(traced("c", trace));
  schedule.add_systems(chain(traced("d", trace), traced("e", trace)).before("a"));
  schedule.run(world);
  // Whenever several systems may run next, the one registered first does.
  EXPECT_EQ(trace.names, (std::vector<std::string>{"b", "c", "d", "e", "a"}));

  // Another plugin adds the set later; the earlier constraint now binds.
  schedule.add_systems(traced("late", trace).in_set("Late").after("c"));
  trace.names.clear();
  schedule.run(world);
  EXPECT_EQ(trace.names, (std::vector<std::string>{"c", "d", "e", "a", "late", "b"}));
  EXPECT_EQ(schedule.system_order(), trace.names);
}

TEST(Schedule, CycleIsReportedWithTheSystemsNames) {
  World world;
  Schedule schedule("Update");
  Trace trace;
  schedule.add_systems(traced("app::first", trace).before("app::second"));
  schedule.add_systems(traced("app::second", trace).in_set("Phase"));
  schedule.add_systems(traced("app::third", trace).after("Phase").before("app::first"));
  schedule.add_systems(traced("app::bystander", trace));
  auto built = schedule.initialize(world);
  ASSERT_FALSE(built);
  std::vector<std::string> cycle = built.error().cycle;
  std::sort(cycle.begin(), cycle.end());
  EXPECT_EQ(cycle, (std::vector<std::string>{"app::first", "app::second", "app::third"}));
  EXPECT_NE(built.error().message.find("app::second"), std::string::npos) << built.error().message;
  EXPECT_EQ(built.error().message.find("bystander"), std::string::npos) << built.error().message;
  schedule.run(world);  // logs and runs nothing
  EXPECT_TRUE(trace.names.empty());
}

TEST(Schedule, SetConditionsRunOncePerSetAndCombineWithOr) {
  struct Case {
    bool a, b;
    bool want;
  };
  const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    World world;
    Schedule schedule("Update");
    Trace trace;
    int evaluations_a = 0, evaluations_b = 0;
    Condition a([&, v = c.a] { ++evaluations_a; return v; });
    Condition b([&, v = c.b] { ++evaluations_b; return v; });
    schedule.configure_sets(SetConfigs("Gated").run_if(or_(a, b)));
    schedule.add_systems(traced("one", trace).in_set("Gated"));
    schedule.add_systems(traced("two", trace).in_set("Gated"));
    schedule.add_systems(traced("three", trace).in_set("Gated"));
    schedule.run(world);
    EXPECT_EQ(trace.names.size(), c.want ? 3u : 0u) << c.a << c.b;
    EXPECT_EQ(evaluations_a, 1) << "evaluated once for the whole set";
    EXPECT_EQ(evaluations_b, c.a ? 0 : 1) << "or stops at the first true";
  }
}

// A group placed in sets that do not exist yet makes each of them while it is
// being added; every one of them must still hold the group.
TEST(Schedule, AGroupInManyNewSetsBelongsToEachOfThem) {
  for (int gated = -1; gated < 24; ++gated) {
    World world;
    Schedule schedule("Update");
    Trace trace;
    auto group = chain(traced("a", trace), traced("b", trace));
    for (int i = 0; i < 24; ++i) group.in_set("Fresh " + std::to_string(i));
    schedule.add_systems(std::move(group));
    if (gated >= 0)
      schedule.configure_sets(SetConfigs("Fresh " + std::to_string(gated)).run_if(Condition([] { return false; })));
    schedule.run(world);
    const std::vector<std::string> want = gated < 0 ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{};
    EXPECT_EQ(trace.names, want) << "gated by set " << gated;
  }
}

TEST(Schedule, GroupConditionsAndNotAnd) {
  World world;
  Schedule schedule("Update");
  Trace trace;
  int evaluations = 0;
  schedule.add_systems(chain(traced("x", trace), traced("y", trace)).run_if([&] { return ++evaluations > 0; }));
  schedule.add_systems(traced("never", trace).run_if(and_(Condition([] { return true; }), not_(Condition([] { return true; })))));
  schedule.add_systems(traced("once", trace).run_if(run_once()));
  schedule.run(world);
  schedule.run(world);
  EXPECT_EQ(evaluations, 2);
  EXPECT_EQ(trace.names, (std::vector<std::string>{"x", "y", "once", "x", "y"}));
}

}  // namespace
