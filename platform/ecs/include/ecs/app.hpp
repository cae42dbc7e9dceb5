// The application: one main world, its schedules, plugins and sub-apps (the
// render world), and a frame function the event loop calls.
//
// A frame (`App::update`):
//   1. on the first frame only: every plugin's `finish`;
//   2. time advances (when the `Time` resource exists, see ecs/time.hpp);
//   3. every message queue swaps its buffers (ecs/world.hpp), so messages
//      written between frames, such as input, are read from First on;
//   4. on the first frame only: Startup, then PostStartup;
//   5. First, PreUpdate, Update, PostUpdate, Last;
//   6. each sub-app extracts from the main world and runs its own schedules.
//
// Plugins build the app in the order they are added; plugin groups are
// ordered lists of plugins in which members can be left out or replaced by a
// configured copy before the group is added.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "ecs/observer.hpp"
#include "ecs/schedule.hpp"
#include "ecs/time.hpp"
#include "ecs/world.hpp"

namespace ecs {

class App;

// Asks the event loop for one more frame (reactive modes wait otherwise).
struct RequestRedraw {
  static constexpr const char* ecs_type_name = "ecs::RequestRedraw";
};

// Ends the event loop after the frame; the process exit status is `code`.
struct AppExit {
  static constexpr const char* ecs_type_name = "ecs::AppExit";
  std::uint8_t code = 0;
  static AppExit success() { return {0}; }
  static AppExit error(std::uint8_t code = 1) { return {code == 0 ? std::uint8_t{1} : code}; }
  bool is_success() const { return code == 0; }
  friend bool operator==(const AppExit&, const AppExit&) = default;
};

// Frames run so far, counted at the end of each frame.
struct FrameCount {
  static constexpr const char* ecs_type_name = "ecs::FrameCount";
  std::uint32_t value = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual void build(App& app) = 0;
  // Called once after every plugin was built, before the first frame.
  virtual void finish(App& /*app*/) {}
  virtual std::string name() const;
  // A unique plugin added a second time is reported and skipped.
  virtual bool is_unique() const { return true; }
};

// An ordered list of plugins, changed before it is added to an app.
class PluginGroupBuilder {
 public:
  PluginGroupBuilder() = default;
  PluginGroupBuilder(PluginGroupBuilder&&) = default;
  PluginGroupBuilder& operator=(PluginGroupBuilder&&) = default;
  PluginGroupBuilder(const PluginGroupBuilder&) = delete;
  PluginGroupBuilder& operator=(const PluginGroupBuilder&) = delete;

  template <class P>
  PluginGroupBuilder& add(P plugin) {
    return add_boxed(std::type_index(typeid(P)), std::make_unique<P>(std::move(plugin)));
  }
  // Replaces the member of the same type with this configured copy, in place.
  template <class P>
  PluginGroupBuilder& set(P plugin) {
    return set_boxed(std::type_index(typeid(P)), std::make_unique<P>(std::move(plugin)));
  }
  template <class P>
  PluginGroupBuilder& disable() {
    return enable_type(std::type_index(typeid(P)), false);
  }
  template <class P>
  PluginGroupBuilder& enable() {
    return enable_type(std::type_index(typeid(P)), true);
  }
  template <class Target, class P>
  PluginGroupBuilder& add_before(P plugin) {
    return insert_near(std::type_index(typeid(Target)), std::type_index(typeid(P)),
                       std::make_unique<P>(std::move(plugin)), 0);
  }
  template <class Target, class P>
  PluginGroupBuilder& add_after(P plugin) {
    return insert_near(std::type_index(typeid(Target)), std::type_index(typeid(P)),
                       std::make_unique<P>(std::move(plugin)), 1);
  }
  template <class P>
  bool contains() const {
    return find(std::type_index(typeid(P))) != nullptr;
  }
  template <class P>
  bool enabled() const {
    const auto* e = find(std::type_index(typeid(P)));
    return e && e->enabled;
  }
  // Adds the enabled members to the app, in order.
  void finish(App& app);

 private:
  struct Entry {
    std::type_index type;
    std::unique_ptr<Plugin> plugin;
    bool enabled = true;
  };
  PluginGroupBuilder& add_boxed(std::type_index type, std::unique_ptr<Plugin> plugin);
  PluginGroupBuilder& set_boxed(std::type_index type, std::unique_ptr<Plugin> plugin);
  PluginGroupBuilder& enable_type(std::type_index type, bool on);
  PluginGroupBuilder& insert_near(std::type_index target, std::type_index type,
                                  std::unique_ptr<Plugin> plugin, int offset);
  const Entry* find(std::type_index type) const;

  std::vector<Entry> entries_;
};

class PluginGroup {
 public:
  virtual ~PluginGroup() = default;
  virtual PluginGroupBuilder build() = 0;
};

// A world with its own schedules, fed from the main world once per frame by
// its extractors and its extraction schedule.
class SubApp {
 public:
  using Extractor = std::move_only_function<void(World& main, World& sub)>;

  SubApp(std::vector<ScheduleLabel> startup, std::vector<ScheduleLabel> frame, ScheduleLabel extract);
  World& world() { return world_; }
  void add_systems(ScheduleLabel schedule, SystemConfigs configs) {
    world_.schedule(schedule).add_systems(std::move(configs));
  }
  void configure_sets(ScheduleLabel schedule, SetConfigs configs) {
    world_.schedule(schedule).configure_sets(std::move(configs));
  }
  void add_extractor(Extractor extractor) { extractors_.push_back(std::move(extractor)); }
  // Runs the extractors, then the extraction schedule with `MainWorld` present.
  void extract(World& main);
  // Runs the start-up schedules on the first call, then the frame schedules.
  void update();

 private:
  World world_;
  std::vector<ScheduleLabel> startup_, frame_;
  ScheduleLabel extract_;
  std::vector<Extractor> extractors_;
  Tick last_extract_ = 0;
  bool started_ = false;
};

// Present in a sub-app's world while it extracts: read access to the main
// world, with the main-world ticks of this and the previous extraction.
struct MainWorld {
  static constexpr const char* ecs_type_name = "ecs::MainWorld";
  World* world = nullptr;
  Tick last_run = 0;
  Tick this_run = 0;
};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return world_; }

  App& add_systems(ScheduleLabel schedule, SystemConfigs configs) {
    world_.schedule(schedule).add_systems(std::move(configs));
    return *this;
  }
  template <class F>
  App& add_systems(ScheduleLabel schedule, std::string name, F fn) {
    return add_systems(schedule, system(std::move(name), std::move(fn)));
  }
  App& configure_sets(ScheduleLabel schedule, SetConfigs configs) {
    world_.schedule(schedule).configure_sets(std::move(configs));
    return *this;
  }

  // A Plugin, a PluginGroup or a PluginGroupBuilder.
  template <class P>
  App& add_plugins(P&& plugin) {
    using T = std::decay_t<P>;
    if constexpr (std::is_base_of_v<Plugin, T>)
      add_boxed_plugin(std::type_index(typeid(T)), std::make_unique<T>(std::forward<P>(plugin)));
    else if constexpr (std::is_base_of_v<PluginGroup, T>)
      plugin.build().finish(*this);
    else
      plugin.finish(*this);  // a builder: its members move into the app
    return *this;
  }
  void add_boxed_plugin(std::type_index type, std::unique_ptr<Plugin> plugin);
  template <class P>
  bool is_plugin_added() const {
    return plugin_types_.contains(std::type_index(typeid(P)));
  }

  template <class R>
  App& insert_resource(R value) {
    world_.insert_resource(std::move(value));
    return *this;
  }
  template <class R>
  App& init_resource() {
    world_.init_resource<R>();
    return *this;
  }
  template <class R>
  App& insert_main_thread_resource(R value) {
    world_.insert_main_thread_resource(std::move(value));
    return *this;
  }
  template <class R>
  App& init_main_thread_resource() {
    world_.init_main_thread_resource<R>();
    return *this;
  }
  template <class M>
  App& add_message() {
    world_.add_message<M>();
    return *this;
  }
  template <class F>
  App& add_observer(F observer) {
    world_.add_observer(std::move(observer));
    return *this;
  }
  template <class C, class R>
  App& register_required_components(std::function<R()> make = [] { return R{}; }) {
    world_.register_required<C, R>(std::move(make));
    return *this;
  }

  // One frame (see the top of this header).
  void update();
  // The exit asked for by an `AppExit` message since the last call, if any;
  // an error exit wins over success.
  std::optional<AppExit> exit_requested();
  // Hands the app to its runner (by default the headless event loop) and
  // returns the exit status.
  std::uint8_t run();
  void set_runner(std::function<std::uint8_t(App&)> runner) { runner_ = std::move(runner); }

  void set_clock(std::shared_ptr<Clock> clock) { clock_ = std::move(clock); }
  Clock& clock() { return *clock_; }
  const std::shared_ptr<Clock>& shared_clock() const { return clock_; }

  SubApp* sub_app(std::string_view name);
  SubApp& insert_sub_app(std::string name, std::unique_ptr<SubApp> sub);

 private:
  World world_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_set<std::type_index> plugin_types_;
  std::vector<std::pair<std::string, std::unique_ptr<SubApp>>> sub_apps_;
  std::function<std::uint8_t(App&)> runner_;
  std::shared_ptr<Clock> clock_;
  MessageCursor<AppExit> exit_cursor_;
  bool finished_ = false;
  bool started_ = false;
};

// Inserts Time (starting now) and TimeUpdateStrategy, each only when absent.
class TimePlugin final : public Plugin {
 public:
  void build(App& app) override;
  std::string name() const override { return "ecs::TimePlugin"; }
};

class FrameCountPlugin final : public Plugin {
 public:
  void build(App& app) override { app.init_resource<FrameCount>(); }
  std::string name() const override { return "ecs::FrameCountPlugin"; }
};

// Advances Time by the strategy; called by App::update at the start of a frame.
void update_time(World& world, const Clock& clock);

}  // namespace ecs
