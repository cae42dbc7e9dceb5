#include "ecs/world.hpp"

#include <algorithm>

#include "ecs/observer.hpp"
#include "ecs/schedule.hpp"
#include "ecs/system.hpp"

namespace ecs {

World::World() = default;
World::~World() = default;

Entity World::spawn() {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(generations_.size());
    generations_.push_back(0);
    alive_.push_back(false);
  }
  alive_[index] = true;
  ++alive_count_;
  return Entity{index, generations_[index]};
}

bool World::is_alive(Entity e) const {
  return !e.is_null() && e.index < generations_.size() && alive_[e.index] &&
         generations_[e.index] == e.generation;
}

Entity World::entity_at(std::size_t index) const {
  if (index >= generations_.size() || !alive_[index]) return Entity::null();
  return Entity{static_cast<std::uint32_t>(index), generations_[index]};
}

bool World::despawn(Entity e) {
  if (!is_alive(e) || despawning_.contains(e)) return false;
  despawning_.insert(e);
  if (const auto* kids = get<Children>(e)) {
    const std::vector<Entity> copy = kids->entities;
    for (const Entity child : copy) despawn(child);
  }
  // Removal observers first, while every component can still be read; by
  // index, since an observer may register new component types.
  for (std::size_t i = 0; i < storages_.size(); ++i) {
    auto* storage = storages_[i].get();
    if (storage && has_observers(storage->remove_event) && storage->find(e) != detail::npos &&
        std::find(removing_.begin(), removing_.end(), std::pair{storage->type, e}) == removing_.end())
      storage->on_remove(*this, e);
  }
  detach_child(e);
  for (auto& storage : storages_)
    if (storage) storage->erase(e);

  // Observers watching this entity go with it; so does an observer entity's observer.
  for (auto& [event, by_target] : entity_observers_) {
    auto it = by_target.find(e);
    if (it == by_target.end()) continue;
    for (const auto& entry : it->second) {
      observer_entities_.erase(entry.id);
      --observed_events_[event];
    }
    by_target.erase(it);
  }
  if (auto it = observer_entities_.find(e); it != observer_entities_.end()) {
    const auto [event, target] = it->second;
    observer_entities_.erase(it);
    auto& list = target.is_null() ? global_observers_[event] : entity_observers_[event][target];
    std::erase_if(list, [e](const ObserverEntry& entry) { return entry.id == e; });
    --observed_events_[event];
  }

  despawning_.erase(e);
  alive_[e.index] = false;
  ++generations_[e.index];
  free_.push_back(e.index);
  --alive_count_;
  return true;
}

std::optional<Entity> World::parent(Entity e) const {
  if (const auto* c = get<ChildOf>(e)) return c->parent;
  return std::nullopt;
}

std::span<const Entity> World::children(Entity e) const {
  if (const auto* c = get<Children>(e)) return c->entities;
  return {};
}

bool World::before_insert_child_of(Entity child, Entity parent) {
  if (!is_alive(parent)) {
    log::error("cannot make an entity the child of an entity that does not exist");
    return false;
  }
  for (std::optional<Entity> up = parent; up; up = this->parent(*up))
    if (*up == child) {
      log::error("cannot make an entity a child of itself or of its own descendant");
      return false;
    }
  if (const auto* old = get<ChildOf>(child); old && old->parent != parent) detach_child(child);
  return true;
}

void World::after_insert_child_of(Entity child, Entity parent) {
  if (!has<Children>(parent)) insert(parent, Children{});
  auto& list = storage_if<Children>()->values[storage_if<Children>()->find(parent)].entities;
  if (std::find(list.begin(), list.end(), child) == list.end()) list.push_back(child);
}

void World::detach_child(Entity child) {
  const auto* link = get<ChildOf>(child);
  if (!link) return;
  auto* kids = storage_if<Children>();
  if (!kids) return;
  const std::size_t d = kids->find(link->parent);
  if (d == detail::npos) return;
  std::erase(kids->values[d].entities, child);
}

void World::insert_required(TypeId type, Entity e) {
  if (type >= required_.size()) return;
  // Copy: a required component's own requirements may grow the table.
  const auto list = required_[type];
  for (const auto& r : list) r.insert_if_absent(*this, e);
}

detail::ResourceSlot* World::slot_if(TypeId id) {
  if (id >= resources_.size() || !resources_[id].value) return nullptr;
  return &resources_[id];
}

const detail::ResourceSlot* World::slot_if(TypeId id) const {
  if (id >= resources_.size() || !resources_[id].value) return nullptr;
  return &resources_[id];
}

detail::ResourceSlot& World::slot(TypeId id) {
  if (id >= resources_.size()) resources_.resize(std::size_t{id} + 1);
  return resources_[id];
}

const ComponentTicks* World::resource_ticks(TypeId type) const {
  const auto* s = slot_if(type);
  return s ? &s->ticks : nullptr;
}

bool World::is_main_thread_resource(TypeId type) const {
  const auto* s = slot_if(type);
  return s && s->main_thread_only;
}

std::vector<std::string_view> World::component_names(Entity e) const {
  std::vector<std::string_view> names;
  if (!is_alive(e)) return names;
  for (const auto& s : storages_)
    if (s && s->find(e) != detail::npos) names.push_back(name_of(s->type));
  return names;
}

std::vector<std::string_view> World::resource_names() const {
  std::vector<std::string_view> names;
  for (std::size_t id = 0; id < resources_.size(); ++id)
    if (resources_[id].value) names.push_back(name_of(static_cast<TypeId>(id)));
  return names;
}

void World::update_messages() {
  for (auto& q : messages_)
    if (q) q->update();
}

void World::report_unregistered_message(TypeId type) const {
  log::error("message type " + std::string(name_of(type)) +
             " is not registered; add it to the app before sending or reading it");
}

void World::add_observer_entry(TypeId event, Entity target, ObserverEntry entry) {
  if (event >= observed_events_.size()) observed_events_.resize(std::size_t{event} + 1, 0);
  ++observed_events_[event];
  observer_entities_[entry.id] = {event, target};
  if (target.is_null())
    global_observers_[event].push_back(std::move(entry));
  else
    entity_observers_[event][target].push_back(std::move(entry));
}

void World::run_observers(TypeId event, Entity target, void* trigger) {
  if (!has_observers(event)) return;
  // Copies: an observer may add or remove observers.
  std::vector<std::shared_ptr<System>> run;
  if (!target.is_null()) {
    auto it = entity_observers_.find(event);
    if (it != entity_observers_.end()) {
      auto jt = it->second.find(target);
      if (jt != it->second.end())
        for (const auto& entry : jt->second) run.push_back(entry.system);
    }
  }
  if (auto it = global_observers_.find(event); it != global_observers_.end())
    for (const auto& entry : it->second) run.push_back(entry.system);
  for (const auto& system : run) system->run(*this, trigger);
}

Schedule& World::schedule(ScheduleLabel label) {
  auto& slot = schedules_[std::string(label.name)];
  if (!slot) slot = std::make_unique<Schedule>(std::string(label.name));
  return *slot;
}

Schedule* World::find_schedule(ScheduleLabel label) {
  auto it = schedules_.find(std::string(label.name));
  return it == schedules_.end() ? nullptr : it->second.get();
}

bool World::run_schedule(ScheduleLabel label) {
  auto it = schedules_.find(std::string(label.name));
  if (it == schedules_.end() || !it->second) return false;
  std::unique_ptr<Schedule> running = std::move(it->second);
  running->run(*this);
  auto& back = schedules_[std::string(label.name)];
  if (back) log::warn("schedule " + running->name() + " was replaced while it ran; the replacement is dropped");
  back = std::move(running);
  return true;
}

void CommandQueue::apply(World& world) {
  // Commands issued while applying (by observers they trigger) go to those
  // observers' own queues, so this list only shrinks.
  auto commands = std::move(commands_);
  commands_.clear();
  for (auto& command : commands) command(&world);
}

EntityCommands Commands::spawn() { return EntityCommands(*this, world_->spawn()); }

EntityCommands Commands::entity(Entity e) { return EntityCommands(*this, e); }

void Commands::despawn(Entity e) {
  queue_->push([e](World& w) { w.despawn(e); });
}

EntityCommands& EntityCommands::despawn() {
  commands_.despawn(entity_);
  return *this;
}

EntityCommands& EntityCommands::add_child(Entity child) {
  const Entity parent = entity_;
  commands_.queue([parent, child](World& w) { w.set_parent(child, parent); });
  return *this;
}

EntityCommands& EntityCommands::set_parent(Entity parent) {
  const Entity child = entity_;
  commands_.queue([parent, child](World& w) { w.set_parent(child, parent); });
  return *this;
}

}  // namespace ecs
