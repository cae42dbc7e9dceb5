// Schedules: ordered collections of systems, run as a unit.
//
//   schedule.add_systems(system("app::load", load).in_set(Phase).after(Input));
//   schedule.add_systems(chain(system("a", a), system("b", b)).run_if(cond));
//   schedule.configure_sets(SetConfigs({Derive, Sync, Commands}).chain());
//
// Order: named system sets with before / after (a set may be named before
// any system joins it, so a plugin can order itself against a set another
// plugin adds later), sets inside sets, chains of systems or of sets. Every
// system is also a member of the set named like the system, so systems are
// ordered against each other by name. The order is a topological sort of
// those constraints in which registration order breaks ties, so it is the
// same on every run; a cycle is an error naming the systems on it, and the
// schedule then runs nothing.
//
// Run conditions on a set are evaluated once per run of the schedule, the
// first time a member of the set comes up; on a system, each time the system
// comes up. Conditions of a group (`chain(...)`, `group(...)`) belong to the
// group's own set and are evaluated once for the group.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "ecs/system.hpp"
#include "ecs/world.hpp"

namespace ecs {

inline constexpr ScheduleLabel Startup{"Startup"};
inline constexpr ScheduleLabel PostStartup{"PostStartup"};
inline constexpr ScheduleLabel First{"First"};
inline constexpr ScheduleLabel PreUpdate{"PreUpdate"};
inline constexpr ScheduleLabel Update{"Update"};
inline constexpr ScheduleLabel PostUpdate{"PostUpdate"};
inline constexpr ScheduleLabel Last{"Last"};

// A named set of systems. Sets are compared by name.
class SystemSet {
 public:
  SystemSet() = default;
  SystemSet(std::string name) : name_(std::move(name)) {}  // NOLINT: names convert
  SystemSet(const char* name) : name_(name) {}              // NOLINT
  // A unit set named after a type ("app::SlideSystems").
  template <class T>
  static SystemSet of() {
    return SystemSet(std::string(type_name<T>()));
  }
  const std::string& name() const { return name_; }
  friend bool operator==(const SystemSet&, const SystemSet&) = default;

 private:
  std::string name_;
};

// One system or a group of them, with what applies to all of them.
class SystemConfigs {
 public:
  explicit SystemConfigs(std::unique_ptr<System> system) : system_(std::move(system)) {}
  explicit SystemConfigs(std::vector<SystemConfigs> children) : children_(std::move(children)) {}

  SystemConfigs& in_set(SystemSet set) & { in_sets_.push_back(std::move(set)); return *this; }
  SystemConfigs& before(SystemSet set) & { before_.push_back(std::move(set)); return *this; }
  SystemConfigs& after(SystemSet set) & { after_.push_back(std::move(set)); return *this; }
  SystemConfigs& run_if(Condition condition) & { conditions_.push_back(std::move(condition)); return *this; }
  // The members run one after the other, in the order given.
  SystemConfigs& chain() & { chained_ = true; return *this; }
  SystemConfigs&& in_set(SystemSet set) && { return std::move(in_set(std::move(set))); }
  SystemConfigs&& before(SystemSet set) && { return std::move(before(std::move(set))); }
  SystemConfigs&& after(SystemSet set) && { return std::move(after(std::move(set))); }
  SystemConfigs&& run_if(Condition condition) && { return std::move(run_if(std::move(condition))); }
  SystemConfigs&& chain() && { return std::move(chain()); }

 private:
  friend class Schedule;
  std::unique_ptr<System> system_;
  std::vector<SystemConfigs> children_;
  std::vector<SystemSet> in_sets_, before_, after_;
  std::vector<Condition> conditions_;
  bool chained_ = false;
};

template <class F>
SystemConfigs system(std::string name, F fn) {
  return SystemConfigs(make_system(std::move(name), std::move(fn)));
}

template <class... C>
SystemConfigs group(C&&... configs) {
  std::vector<SystemConfigs> children;
  (children.push_back(std::forward<C>(configs)), ...);
  return SystemConfigs(std::move(children));
}

template <class... C>
SystemConfigs chain(C&&... configs) {
  return group(std::forward<C>(configs)...).chain();
}

// Configuration of one or more sets.
class SetConfigs {
 public:
  SetConfigs(SystemSet set) : sets_{std::move(set)} {}  // NOLINT
  SetConfigs(const char* set) : sets_{SystemSet(set)} {}  // NOLINT
  SetConfigs(std::vector<SystemSet> sets) : sets_(std::move(sets)) {}  // NOLINT
  SetConfigs(std::initializer_list<SystemSet> sets) : sets_(sets) {}

  SetConfigs& in_set(SystemSet set) { in_sets_.push_back(std::move(set)); return *this; }
  SetConfigs& before(SystemSet set) { before_.push_back(std::move(set)); return *this; }
  SetConfigs& after(SystemSet set) { after_.push_back(std::move(set)); return *this; }
  // Given to every set listed; one condition shared by several sets is
  // evaluated for each of them (put them in one parent set to evaluate once).
  SetConfigs& run_if(Condition condition) { conditions_.push_back(std::move(condition)); return *this; }
  SetConfigs& chain() { chained_ = true; return *this; }

 private:
  friend class Schedule;
  std::vector<SystemSet> sets_;
  std::vector<SystemSet> in_sets_, before_, after_;
  std::vector<Condition> conditions_;
  bool chained_ = false;
};

struct ScheduleError {
  std::string message;
  std::vector<std::string> cycle;  // the systems (or, failing those, sets) of a cycle, in order
};

class Schedule {
 public:
  explicit Schedule(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void add_systems(SystemConfigs configs);
  void configure_sets(SetConfigs configs);

  // Orders the systems and initialises them. Done by `run` when something
  // changed; callers may call it to see the error.
  std::expected<void, ScheduleError> initialize(World& world);
  // Runs every system once, in order, with its conditions.
  void run(World& world);

  // System names in run order (after a successful initialize).
  std::vector<std::string> system_order() const;
  std::size_t system_count() const { return systems_.size(); }

 private:
  struct Ref {
    bool is_set;
    int index;
  };
  struct SystemNode {
    std::unique_ptr<System> system;
    std::vector<int> sets;
    std::vector<Condition> conditions;
    std::vector<int> condition_sets;  // every enclosing set that has conditions
  };
  struct SetNode {
    std::string name;
    std::vector<int> parents;
    std::vector<Condition> conditions;
  };

  Ref add(SystemConfigs& configs);
  int set_index(const std::string& name);
  int anonymous_set();

  std::string name_;
  std::vector<SystemNode> systems_;
  std::vector<SetNode> sets_;
  std::unordered_map<std::string, int> set_names_;
  std::vector<std::pair<Ref, Ref>> edges_;  // first runs before second
  std::vector<int> order_;
  std::vector<signed char> set_state_;
  bool dirty_ = true;
  bool reported_ = false;
  int anonymous_count_ = 0;
};

}  // namespace ecs
