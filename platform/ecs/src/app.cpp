#include "ecs/app.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "ecs/event_loop.hpp"

namespace ecs {

std::string Plugin::name() const {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : typeid(*this).name();
  std::free(demangled);
  return out;
}

// --- plugin groups

PluginGroupBuilder& PluginGroupBuilder::add_boxed(std::type_index type, std::unique_ptr<Plugin> plugin) {
  for (auto& e : entries_)
    if (e.type == type) {
      e.plugin = std::move(plugin);
      e.enabled = true;
      return *this;
    }
  entries_.push_back({type, std::move(plugin), true});
  return *this;
}

PluginGroupBuilder& PluginGroupBuilder::set_boxed(std::type_index type, std::unique_ptr<Plugin> plugin) {
  for (auto& e : entries_)
    if (e.type == type) {
      e.plugin = std::move(plugin);
      return *this;
    }
  log::error("plugin group has no " + plugin->name() + " to configure");
  return *this;
}

PluginGroupBuilder& PluginGroupBuilder::enable_type(std::type_index type, bool on) {
  for (auto& e : entries_)
    if (e.type == type) e.enabled = on;
  return *this;
}

PluginGroupBuilder& PluginGroupBuilder::insert_near(std::type_index target, std::type_index type,
                                                    std::unique_ptr<Plugin> plugin, int offset) {
  std::erase_if(entries_, [&](const Entry& e) { return e.type == type; });
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.type == target; });
  if (it == entries_.end()) {
    log::error("plugin group has no member to place " + plugin->name() + " beside");
    entries_.push_back({type, std::move(plugin), true});
    return *this;
  }
  entries_.insert(it + offset, Entry{type, std::move(plugin), true});
  return *this;
}

const PluginGroupBuilder::Entry* PluginGroupBuilder::find(std::type_index type) const {
  for (const auto& e : entries_)
    if (e.type == type) return &e;
  return nullptr;
}

void PluginGroupBuilder::finish(App& app) {
  for (auto& e : entries_)
    if (e.enabled && e.plugin) app.add_boxed_plugin(e.type, std::move(e.plugin));
  entries_.clear();
}

// --- sub-apps

SubApp::SubApp(std::vector<ScheduleLabel> startup, std::vector<ScheduleLabel> frame, ScheduleLabel extract)
    : startup_(std::move(startup)), frame_(std::move(frame)), extract_(extract) {
  for (auto label : startup_) world_.schedule(label);
  for (auto label : frame_) world_.schedule(label);
  world_.schedule(extract_);
}

void SubApp::extract(World& main) {
  const Tick this_run = main.increment_change_tick();
  world_.insert_resource(MainWorld{&main, last_extract_, this_run});
  for (auto& extractor : extractors_) extractor(main, world_);
  world_.run_schedule(extract_);
  (void)world_.remove_resource<MainWorld>();
  last_extract_ = this_run;
}

void SubApp::update() {
  world_.update_messages();
  if (!started_) {
    started_ = true;
    for (auto label : startup_) world_.run_schedule(label);
  }
  for (auto label : frame_) world_.run_schedule(label);
}

// --- the app

App::App() : clock_(std::make_shared<RealClock>()) {
  world_.add_message<AppExit>();
  world_.add_message<RequestRedraw>();
  for (auto label : {Startup, PostStartup, First, PreUpdate, Update, PostUpdate, Last}) world_.schedule(label);
}

App::~App() = default;

void App::add_boxed_plugin(std::type_index type, std::unique_ptr<Plugin> plugin) {
  if (plugin->is_unique() && plugin_types_.contains(type)) {
    log::error("plugin " + plugin->name() + " was already added; the second one is skipped");
    return;
  }
  plugin_types_.insert(type);
  plugin->build(*this);
  plugins_.push_back(std::move(plugin));
}

void App::update() {
  if (!finished_) {
    finished_ = true;
    for (std::size_t i = 0; i < plugins_.size(); ++i) plugins_[i]->finish(*this);
  }
  update_time(world_, *clock_);
  world_.update_messages();
  if (!started_) {
    started_ = true;
    world_.run_schedule(Startup);
    world_.run_schedule(PostStartup);
  }
  for (auto label : {First, PreUpdate, Update, PostUpdate, Last}) world_.run_schedule(label);
  for (auto& [name, sub] : sub_apps_) {
    sub->extract(world_);
    sub->update();
  }
  if (auto* frames = world_.get_resource<FrameCount>()) ++frames->value;
}

std::optional<AppExit> App::exit_requested() {
  auto* queue = world_.messages<AppExit>();
  if (!queue) return std::nullopt;
  std::optional<AppExit> out;
  exit_cursor_.read(*queue, [&](const AppExit& e) {
    if (!out || (out->is_success() && !e.is_success())) out = e;
  });
  return out;
}

std::uint8_t App::run() {
  auto runner = runner_ ? runner_ : headless_runner();
  return runner(*this);
}

SubApp* App::sub_app(std::string_view name) {
  for (auto& [n, sub] : sub_apps_)
    if (n == name) return sub.get();
  return nullptr;
}

SubApp& App::insert_sub_app(std::string name, std::unique_ptr<SubApp> sub) {
  for (auto& [n, existing] : sub_apps_)
    if (n == name) {
      existing = std::move(sub);
      return *existing;
    }
  sub_apps_.emplace_back(std::move(name), std::move(sub));
  return *sub_apps_.back().second;
}

// --- time

void TimePlugin::build(App& app) {
  if (!app.world().contains_resource<Time>()) app.insert_resource(Time(app.clock().now()));
  app.init_resource<TimeUpdateStrategy>();
}

void update_time(World& world, const Clock& clock) {
  auto time = world.resource_mut<Time>();
  if (!time) return;
  const auto* strategy = world.get_resource<TimeUpdateStrategy>();
  const TimeUpdateStrategy s = strategy ? *strategy : TimeUpdateStrategy::automatic();
  switch (s.kind) {
    case TimeUpdateStrategy::Kind::Automatic: (*time)->update_with_instant(clock.now()); break;
    case TimeUpdateStrategy::Kind::ManualInstant: (*time)->update_with_instant(s.instant); break;
    case TimeUpdateStrategy::Kind::ManualDuration: (*time)->update_with_duration(s.duration); break;
  }
}

}  // namespace ecs
