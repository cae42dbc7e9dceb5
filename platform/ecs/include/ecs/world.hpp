// The world: entities, their components, world-wide resources, message queues,
// observers and the schedules that run over them.
//
// Components live in one sparse set per type (dense arrays of entities,
// values and change ticks, a sparse index from entity to slot), so adding or
// removing one component never moves the others. Resources are singletons
// keyed by type; some are marked main-thread-only, which an executor that
// runs systems on several threads must respect. Every type is known by its
// registered name (ecs/type.hpp).
//
// Change detection: the world counts ticks. Each system run takes the next
// tick; a write through change-detecting access (`Mut`, `ResMut`) stamps the
// value with the writer's tick, and a reader asks whether a stamp is newer
// than its own last run. Plain pointers (`get`, `get_resource`) do not stamp.
//
// Structural changes (spawning, inserting, removing, despawning) are made
// directly by exclusive code and deferred through `Commands` by everything
// else, so queries never see a storage move under them.
//
// Components must be movable (constructible and assignable): a sparse set
// moves its last value into the slot of a removed one.
//
// Include "ecs/ecs.hpp" rather than this header: the templates that run
// systems and observers are defined in the headers that follow it.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ecs/log.hpp"
#include "ecs/type.hpp"

namespace ecs {

using Tick = std::uint64_t;

struct Entity {
  std::uint32_t index = ~std::uint32_t{0};
  std::uint32_t generation = 0;

  static constexpr Entity null() { return {}; }
  constexpr bool is_null() const { return index == ~std::uint32_t{0}; }
  constexpr std::uint64_t bits() const { return (std::uint64_t{generation} << 32) | index; }
  friend constexpr bool operator==(Entity, Entity) = default;
  friend constexpr auto operator<=>(Entity, Entity) = default;
};

struct EntityHash {
  std::size_t operator()(Entity e) const noexcept { return std::hash<std::uint64_t>{}(e.bits()); }
};

// When a value was added and last changed.
struct ComponentTicks {
  Tick added = 0;
  Tick changed = 0;
};

// Mutable, change-detecting access to one component or resource. Any access
// through `*`, `->` or `get()` marks the value changed at the accessor's tick;
// `read()` and `bypass_change_detection()` do not.
template <class T>
class Mut {
 public:
  Mut(T* value, ComponentTicks* ticks, Tick last_run, Tick this_run)
      : value_(value), ticks_(ticks), last_run_(last_run), this_run_(this_run) {}

  T& operator*() { set_changed(); return *value_; }
  T* operator->() { set_changed(); return value_; }
  T& get() { set_changed(); return *value_; }
  const T& read() const { return *value_; }
  T& bypass_change_detection() { return *value_; }

  bool is_added() const { return ticks_->added > last_run_; }
  bool is_changed() const { return ticks_->changed > last_run_; }
  void set_changed() { ticks_->changed = this_run_; }
  const ComponentTicks& ticks() const { return *ticks_; }

  // Assigns and marks changed only when the value differs.
  template <class U>
  bool set_if_neq(U&& value) {
    if (*value_ == value) return false;
    *value_ = std::forward<U>(value);
    set_changed();
    return true;
  }

 private:
  T* value_;
  ComponentTicks* ticks_;
  Tick last_run_;
  Tick this_run_;
};

// Read-only access that can still ask whether the value was added or changed.
template <class T>
class Ref {
 public:
  Ref(const T* value, const ComponentTicks* ticks, Tick last_run)
      : value_(value), ticks_(ticks), last_run_(last_run) {}

  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }
  const T& get() const { return *value_; }
  bool is_added() const { return ticks_->added > last_run_; }
  bool is_changed() const { return ticks_->changed > last_run_; }
  const ComponentTicks& ticks() const { return *ticks_; }

 private:
  const T* value_;
  const ComponentTicks* ticks_;
  Tick last_run_;
};

class World;

// Component life-cycle events, triggered on the entity.
template <class C>
struct OnAdd {};  // the entity did not have C before
template <class C>
struct OnInsert {};  // C was inserted, new or replacing
template <class C>
struct OnRemove {};  // C is about to be removed (also when the entity is despawned)

namespace detail {

inline constexpr std::size_t npos = ~std::size_t{0};

// Triggers OnRemove<C> on an entity (defined in ecs/observer.hpp).
template <class C>
void fire_on_remove(World& world, Entity e);

class ErasedStorage {
 public:
  explicit ErasedStorage(TypeId type) : type(type) {}
  virtual ~ErasedStorage() = default;
  virtual void erase(Entity e) = 0;

  std::size_t find(Entity e) const {
    if (e.index >= sparse.size()) return npos;
    const std::uint32_t slot = sparse[e.index];
    if (slot == 0) return npos;
    return entities[slot - 1] == e ? slot - 1 : npos;
  }
  std::size_t size() const { return entities.size(); }

  TypeId type;
  TypeId remove_event = 0;  // the id of OnRemove<C>
  void (*on_remove)(World&, Entity) = nullptr;
  std::vector<std::uint32_t> sparse;  // entity index -> dense slot + 1, 0 when absent
  std::vector<Entity> entities;
  std::vector<ComponentTicks> ticks;
};

template <class T>
class Storage final : public ErasedStorage {
 public:
  Storage() : ErasedStorage(type_id<T>()) {
    remove_event = type_id<OnRemove<T>>();
    on_remove = &fire_on_remove<T>;
  }

  // True when the entity did not have the component before.
  bool put(Entity e, T&& value, Tick tick) {
    const std::size_t d = find(e);
    if (d != npos) {
      values[d] = std::move(value);
      ticks[d].changed = tick;
      return false;
    }
    if (e.index >= sparse.size()) sparse.resize(std::size_t{e.index} + 1, 0);
    sparse[e.index] = static_cast<std::uint32_t>(entities.size() + 1);
    entities.push_back(e);
    values.push_back(std::move(value));
    ticks.push_back({tick, tick});
    return true;
  }

  std::optional<T> take(Entity e) {
    const std::size_t d = find(e);
    if (d == npos) return std::nullopt;
    std::optional<T> out(std::move(values[d]));
    remove_at(d);
    return out;
  }

  void erase(Entity e) override {
    const std::size_t d = find(e);
    if (d != npos) remove_at(d);
  }

  std::vector<T> values;

 private:
  void remove_at(std::size_t d) {
    const std::size_t last = entities.size() - 1;
    sparse[entities[d].index] = 0;
    if (d != last) {
      entities[d] = entities[last];
      values[d] = std::move(values[last]);
      ticks[d] = ticks[last];
      sparse[entities[d].index] = static_cast<std::uint32_t>(d + 1);
    }
    entities.pop_back();
    values.pop_back();
    ticks.pop_back();
  }
};

struct ResourceSlot {
  std::unique_ptr<void, void (*)(void*)> value{nullptr, nullptr};
  ComponentTicks ticks;
  bool main_thread_only = false;
};

template <class T>
void delete_as(void* p) {
  delete static_cast<T*>(p);
}

class ErasedMessages {
 public:
  virtual ~ErasedMessages() = default;
  virtual void update() = 0;
};

}  // namespace detail

// ---------------------------------------------------------------------------
// Messages: a typed queue kept in two buffers. `update` (once per frame, at
// the start of the frame) drops the older buffer and makes the newer one the
// older, so a message can be read in the frame it was sent and in the next.
// Each reader keeps its own cursor, a message id.

template <class M>
class Messages final : public detail::ErasedMessages {
 public:
  struct Instance {
    std::uint64_t id;
    M message;
  };

  std::uint64_t write(M message) {
    const std::uint64_t id = next_++;
    newer_.push_back({id, std::move(message)});
    return id;
  }
  void update() override {
    older_.swap(newer_);
    newer_.clear();
  }
  void clear() {
    older_.clear();
    newer_.clear();
  }
  std::size_t size() const { return older_.size() + newer_.size(); }
  bool empty() const { return size() == 0; }
  std::uint64_t next_id() const { return next_; }

  // Messages from id `from` on, oldest first.
  std::size_t count_from(std::uint64_t from) const {
    std::size_t n = 0;
    for (const auto* buf : {&older_, &newer_})
      if (!buf->empty() && buf->back().id >= from)
        n += buf->size() - first_at(*buf, from);
    return n;
  }
  template <class F>
  void for_each_from(std::uint64_t from, F&& f) {
    for (auto* buf : {&older_, &newer_})
      for (std::size_t i = first_at(*buf, from); i < buf->size(); ++i) f((*buf)[i].message);
  }
  template <class F>
  void for_each_from(std::uint64_t from, F&& f) const {
    for (const auto* buf : {&older_, &newer_})
      for (std::size_t i = first_at(*buf, from); i < buf->size(); ++i) f((*buf)[i].message);
  }

  std::span<const Instance> older() const { return older_; }
  std::span<const Instance> newer() const { return newer_; }

 private:
  static std::size_t first_at(const std::vector<Instance>& buf, std::uint64_t from) {
    if (buf.empty() || buf.front().id >= from) return 0;
    if (buf.back().id < from) return buf.size();
    return static_cast<std::size_t>(from - buf.front().id);  // ids are consecutive per buffer
  }

  std::vector<Instance> older_;
  std::vector<Instance> newer_;
  std::uint64_t next_ = 0;
};

// A read position into one message queue. Readers hold one each; exclusive
// systems keep one in a resource or local to read, rewrite or copy new
// messages in place.
template <class M>
class MessageCursor {
 public:
  std::size_t unread(const Messages<M>& queue) const { return queue.count_from(next_); }
  // Calls f(const M&) for every unread message, oldest first, then moves past them.
  template <class F>
  void read(const Messages<M>& queue, F&& f) {
    queue.for_each_from(next_, f);
    next_ = queue.next_id();
  }
  // Calls f(M&) so the message can be rewritten where it lies; every later
  // reader sees the rewritten message.
  template <class F>
  void read_mut(Messages<M>& queue, F&& f) {
    queue.for_each_from(next_, f);
    next_ = queue.next_id();
  }
  void clear(const Messages<M>& queue) { next_ = queue.next_id(); }
  std::uint64_t position() const { return next_; }

 private:
  std::uint64_t next_ = 0;
};

// ---------------------------------------------------------------------------
// Deferred commands.

class World;
class System;
class Schedule;

// Commands in the order they were issued; applied after the system or
// observer that issued them. A command is any closure taking World&.
class CommandQueue {
 public:
  template <class F>
  void push(F command) {
    commands_.emplace_back([f = std::move(command)](World* w) mutable { f(*w); });
  }
  bool empty() const { return commands_.empty(); }
  void apply(World& world);

 private:
  // World* rather than World&: the function type must not need World complete.
  std::vector<std::move_only_function<void(World*)>> commands_;
};

class EntityCommands;

class Commands {
 public:
  Commands(World& world, CommandQueue& queue) : world_(&world), queue_(&queue) {}

  // The entity exists at once (empty); its components arrive when the
  // commands are applied.
  EntityCommands spawn();
  template <class... C>
  EntityCommands spawn(C... components);
  EntityCommands entity(Entity e);
  void despawn(Entity e);  // with its children
  template <class R>
  void insert_resource(R value);
  template <class R>
  void init_resource();
  template <class R>
  void remove_resource();
  template <class M>
  void write_message(M message);
  template <class E>
  void trigger(E event);
  template <class E>
  void trigger_targets(E event, Entity target);
  // Any closure with exclusive access to the world, f(World&), run in order with the rest.
  template <class F>
  void queue(F command) {
    queue_->push(std::move(command));
  }

 private:
  World* world_;
  CommandQueue* queue_;
};

class EntityCommands {
 public:
  EntityCommands(Commands commands, Entity e) : commands_(commands), entity_(e) {}
  Entity id() const { return entity_; }
  template <class... C>
  EntityCommands& insert(C... components);
  template <class C>
  EntityCommands& remove();
  EntityCommands& despawn();
  EntityCommands& add_child(Entity child);
  EntityCommands& set_parent(Entity parent);
  template <class F>
  EntityCommands& observe(F observer);

 private:
  Commands commands_;
  Entity entity_;
};

// ---------------------------------------------------------------------------
// Hierarchy components, kept consistent by the world: inserting `ChildOf`
// adds the entity to its parent's `Children`, removing or despawning takes it
// out again.

struct ChildOf {
  static constexpr std::string_view ecs_type_name = "ecs::ChildOf";
  Entity parent;
};

struct Children {
  static constexpr std::string_view ecs_type_name = "ecs::Children";
  std::vector<Entity> entities;
};


// Schedules are named; the engine's schedules are constants of ecs/schedule.hpp.
struct ScheduleLabel {
  std::string_view name;
  friend bool operator==(ScheduleLabel, ScheduleLabel) = default;
};

template <class... Q>
class Query;

// ---------------------------------------------------------------------------

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- entities
  Entity spawn();
  template <class... C>
  Entity spawn(C... components) {
    const Entity e = spawn();
    (insert(e, std::move(components)), ...);
    return e;
  }
  bool is_alive(Entity e) const;
  std::size_t entity_count() const { return alive_count_; }
  // Despawns the entity, its children recursively, and its observers.
  bool despawn(Entity e);

  // --- components
  template <class C>
  void register_component() {
    (void)storage<C>();
  }
  // Every entity that gets C also gets R (made by `make`) unless it has one.
  template <class C, class R>
  void register_required(std::function<R()> make = [] { return R{}; });

  template <class C>
  void insert(Entity e, C value);
  template <class C>
  std::optional<C> remove(Entity e);
  template <class C>
  bool has(Entity e) const {
    const auto* s = storage_if<C>();
    return s && s->find(e) != detail::npos;
  }
  // The registered names of every component the entity has, in the order
  // of their type ids (the order the world keeps its storages in).
  std::vector<std::string_view> component_names(Entity e) const;

  template <class C>
  const C* get(Entity e) const {
    const auto* s = storage_if<C>();
    if (!s) return nullptr;
    const std::size_t d = s->find(e);
    return d == detail::npos ? nullptr : &s->values[d];
  }
  // Change-detecting access from exclusive code (stamped with the current
  // tick; is_changed() relative to the running exclusive system's last run).
  template <class C>
  std::optional<Mut<C>> get_mut(Entity e) {
    auto* s = storage_if<C>();
    if (!s) return std::nullopt;
    const std::size_t d = s->find(e);
    if (d == detail::npos) return std::nullopt;
    return Mut<C>(&s->values[d], &s->ticks[d], last_change_tick_, change_tick_);
  }
  template <class C>
  const ComponentTicks* component_ticks(Entity e) const {
    const auto* s = storage_if<C>();
    if (!s) return nullptr;
    const std::size_t d = s->find(e);
    return d == detail::npos ? nullptr : &s->ticks[d];
  }

  // A query run from exclusive code: inside an exclusive system, changes
  // count since that system's last run; elsewhere everything counts as changed.
  template <class... Q>
  Query<Q...> query();

  // --- hierarchy
  // A parent that does not exist, the child itself or one of its descendants
  // is refused with an error, so the hierarchy stays a forest.
  void set_parent(Entity child, Entity parent) { insert(child, ChildOf{parent}); }
  void remove_parent(Entity child) { (void)remove<ChildOf>(child); }
  std::optional<Entity> parent(Entity e) const;
  std::span<const Entity> children(Entity e) const;

  // --- resources
  template <class R>
  void insert_resource(R value) {
    put_resource<R>(std::move(value), false);
  }
  // Creates R from its default only when absent; returns the one in the world.
  template <class R>
  R& init_resource() {
    if (R* r = get_resource<R>()) return *r;
    put_resource<R>(R{}, false);
    return *get_resource<R>();
  }
  template <class R>
  void insert_main_thread_resource(R value) {
    put_resource<R>(std::move(value), true);
  }
  template <class R>
  R& init_main_thread_resource() {
    if (R* r = get_resource<R>()) return *r;
    put_resource<R>(R{}, true);
    return *get_resource<R>();
  }
  template <class R>
  R* get_resource() {
    auto* slot = slot_if(type_id<R>());
    return slot ? static_cast<R*>(slot->value.get()) : nullptr;
  }
  template <class R>
  const R* get_resource() const {
    const auto* slot = slot_if(type_id<R>());
    return slot ? static_cast<const R*>(slot->value.get()) : nullptr;
  }
  template <class R>
  bool contains_resource() const {
    return slot_if(type_id<R>()) != nullptr;
  }
  template <class R>
  std::optional<Mut<R>> resource_mut() {
    auto* slot = slot_if(type_id<R>());
    if (!slot) return std::nullopt;
    return Mut<R>(static_cast<R*>(slot->value.get()), &slot->ticks, last_change_tick_, change_tick_);
  }
  template <class R>
  std::optional<R> remove_resource() {
    auto* slot = slot_if(type_id<R>());
    if (!slot) return std::nullopt;
    std::optional<R> out(std::move(*static_cast<R*>(slot->value.get())));
    slot->value.reset();
    return out;
  }
  // Takes R out of the world for the call, so `f(World&, Mut<R>)` can use the
  // rest of the world beside it, then puts it back with its ticks. False when
  // R is absent.
  template <class R, class F>
  bool resource_scope(F&& f);

  const ComponentTicks* resource_ticks(TypeId type) const;
  bool is_main_thread_resource(TypeId type) const;
  // Names of every resource present, main-thread-only ones included.
  std::vector<std::string_view> resource_names() const;

  // --- messages
  template <class M>
  Messages<M>& add_message();
  template <class M>
  Messages<M>* messages() {
    const TypeId id = type_id<M>();
    return id < messages_.size() ? static_cast<Messages<M>*>(messages_[id].get()) : nullptr;
  }
  // Sends a message; an unregistered type is logged as an error and dropped.
  template <class M>
  bool write_message(M message) {
    if (auto* q = messages<M>()) {
      q->write(std::move(message));
      return true;
    }
    report_unregistered_message(type_id<M>());
    return false;
  }
  void update_messages();
  void report_unregistered_message(TypeId type) const;

  // --- observers (defined in ecs/observer.hpp)
  // A global observer: runs for every trigger of its event, targeted or not.
  // Returns the observer's entity; despawning it removes the observer.
  template <class F>
  Entity add_observer(F&& observer);
  // An observer of one entity; removed with the entity.
  template <class F>
  Entity observe(Entity target, F&& observer);
  template <class E>
  void trigger(E event);
  // Runs the observers of the target, then, for events that propagate
  // (`static constexpr bool ecs_propagate = true`), of each ancestor in turn
  // until an observer stops propagation.
  // False when an observer stopped the bubbling.
  template <class E>
  bool trigger_targets(E event, Entity target);

  // --- schedules
  Schedule& schedule(ScheduleLabel label);
  Schedule* find_schedule(ScheduleLabel label);
  // Runs a schedule by name (the schedule is taken out while it runs, so a
  // system of it may run another). False when there is no such schedule.
  bool run_schedule(ScheduleLabel label);

  // --- ticks
  Tick change_tick() const { return change_tick_; }
  // The tick for the next system run; the world's tick moves past it, so a
  // change made from outside afterwards is newer than that run.
  Tick increment_change_tick() { return change_tick_++; }
  Tick last_change_tick() const { return last_change_tick_; }
  void set_last_change_tick(Tick tick) { last_change_tick_ = tick; }

  // --- internals used by queries, systems and observers
  template <class C>
  detail::Storage<C>* storage_if() {
    const TypeId id = type_id<C>();
    return id < storages_.size() ? static_cast<detail::Storage<C>*>(storages_[id].get()) : nullptr;
  }
  template <class C>
  const detail::Storage<C>* storage_if() const {
    const TypeId id = type_id<C>();
    return id < storages_.size() ? static_cast<const detail::Storage<C>*>(storages_[id].get())
                                 : nullptr;
  }
  std::size_t entity_slots() const { return generations_.size(); }
  Entity entity_at(std::size_t index) const;  // null when the slot is free

  struct ObserverEntry {
    Entity id;
    std::shared_ptr<System> system;
  };
  bool has_observers(TypeId event) const {
    return event < observed_events_.size() && observed_events_[event] > 0;
  }
  void add_observer_entry(TypeId event, Entity target, ObserverEntry entry);
  void run_observers(TypeId event, Entity target, void* trigger);

 private:
  template <class C>
  detail::Storage<C>& storage() {
    const TypeId id = type_id<C>();
    if (id >= storages_.size()) storages_.resize(std::size_t{id} + 1);
    if (!storages_[id]) storages_[id] = std::make_unique<detail::Storage<C>>();
    return static_cast<detail::Storage<C>&>(*storages_[id]);
  }
  template <class R>
  void put_resource(R value, bool main_thread_only);
  detail::ResourceSlot* slot_if(TypeId id);
  const detail::ResourceSlot* slot_if(TypeId id) const;
  detail::ResourceSlot& slot(TypeId id);
  bool before_insert_child_of(Entity child, Entity parent);
  void after_insert_child_of(Entity child, Entity parent);
  void detach_child(Entity child);
  void insert_required(TypeId type, Entity e);
  template <class C>
  void component_added(Entity e, bool added);

  struct Required {
    TypeId type;
    std::function<void(World&, Entity)> insert_if_absent;
  };

  std::vector<std::uint32_t> generations_;
  std::vector<bool> alive_;
  std::vector<std::uint32_t> free_;
  std::size_t alive_count_ = 0;
  std::unordered_set<Entity, EntityHash> despawning_;  // so removal observers cannot despawn twice
  std::vector<std::pair<TypeId, Entity>> removing_;     // removals whose observers are running

  std::vector<std::unique_ptr<detail::ErasedStorage>> storages_;
  std::vector<std::vector<Required>> required_;
  std::vector<detail::ResourceSlot> resources_;
  std::vector<std::unique_ptr<detail::ErasedMessages>> messages_;

  std::unordered_map<TypeId, std::vector<ObserverEntry>> global_observers_;
  std::unordered_map<TypeId, std::unordered_map<Entity, std::vector<ObserverEntry>, EntityHash>>
      entity_observers_;
  std::unordered_map<Entity, std::pair<TypeId, Entity>, EntityHash> observer_entities_;
  std::vector<std::uint32_t> observed_events_;

  std::unordered_map<std::string, std::unique_ptr<Schedule>> schedules_;

  Tick change_tick_ = 1;
  Tick last_change_tick_ = 0;
};

// ---------------------------------------------------------------------------
// Template definitions.

template <class R>
void World::put_resource(R value, bool main_thread_only) {
  auto& s = slot(type_id<R>());
  if (s.value && std::is_move_assignable_v<R>) {
    // Assigned in place, so the resource keeps its address.
    if constexpr (std::is_move_assignable_v<R>) *static_cast<R*>(s.value.get()) = std::move(value);
    s.ticks.changed = change_tick_;
  } else if (s.value) {
    s.value = std::unique_ptr<void, void (*)(void*)>(new R(std::move(value)), &detail::delete_as<R>);
    s.ticks.changed = change_tick_;
  } else {
    s.value = std::unique_ptr<void, void (*)(void*)>(new R(std::move(value)), &detail::delete_as<R>);
    s.ticks = {change_tick_, change_tick_};
  }
  s.main_thread_only = main_thread_only;
}

template <class R, class F>
bool World::resource_scope(F&& f) {
  auto* s = slot_if(type_id<R>());
  if (!s) return false;
  auto value = std::move(s->value);
  ComponentTicks ticks = s->ticks;
  const bool main_thread_only = s->main_thread_only;
  f(*this, Mut<R>(static_cast<R*>(value.get()), &ticks, last_change_tick_, change_tick_));
  auto& back = slot(type_id<R>());
  if (back.value)
    log::warn(std::string("resource ") + std::string(type_name<R>()) +
              " was inserted during its own scope; the scoped value replaces it");
  back.value = std::move(value);
  back.ticks = ticks;
  back.main_thread_only = main_thread_only;
  return true;
}

template <class C, class R>
void World::register_required(std::function<R()> make) {
  const TypeId id = type_id<C>();
  if (id >= required_.size()) required_.resize(std::size_t{id} + 1);
  required_[id].push_back({type_id<R>(), [make = std::move(make)](World& w, Entity e) {
                             if (!w.has<R>(e)) w.insert<R>(e, make());
                           }});
}

template <class C>
void World::insert(Entity e, C value) {
  if (!is_alive(e)) {
    log::error(std::string("cannot insert ") + std::string(type_name<C>()) +
               " into an entity that does not exist");
    return;
  }
  if constexpr (std::is_same_v<C, ChildOf>)
    if (!before_insert_child_of(e, value.parent)) return;
  [[maybe_unused]] const Entity parent = [&] {
    if constexpr (std::is_same_v<C, ChildOf>) return value.parent;
    else return Entity::null();
  }();
  const bool added = storage<C>().put(e, std::move(value), change_tick_);
  if constexpr (std::is_same_v<C, ChildOf>) after_insert_child_of(e, parent);
  if (added) insert_required(type_id<C>(), e);
  component_added<C>(e, added);
}

template <class C>
std::optional<C> World::remove(Entity e) {
  auto* s = storage_if<C>();
  if (!s || s->find(e) == detail::npos) return std::nullopt;
  if (has_observers(s->remove_event)) {
    removing_.emplace_back(type_id<C>(), e);
    detail::fire_on_remove<C>(*this, e);
    removing_.pop_back();
  }
  s = storage_if<C>();
  if (!s) return std::nullopt;
  if constexpr (std::is_same_v<C, ChildOf>) detach_child(e);
  return s->take(e);
}

template <class M>
Messages<M>& World::add_message() {
  const TypeId id = type_id<M>();
  if (id >= messages_.size()) messages_.resize(std::size_t{id} + 1);
  if (!messages_[id]) messages_[id] = std::make_unique<Messages<M>>();
  return static_cast<Messages<M>&>(*messages_[id]);
}

// ---------------------------------------------------------------------------
// Commands.

template <class... C>
EntityCommands Commands::spawn(C... components) {
  EntityCommands e = spawn();
  e.insert(std::move(components)...);
  return e;
}

template <class R>
void Commands::insert_resource(R value) {
  queue_->push([v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
}
template <class R>
void Commands::init_resource() {
  queue_->push([](World& w) { w.init_resource<R>(); });
}
template <class R>
void Commands::remove_resource() {
  queue_->push([](World& w) { (void)w.remove_resource<R>(); });
}
template <class M>
void Commands::write_message(M message) {
  queue_->push([m = std::move(message)](World& w) mutable { w.write_message(std::move(m)); });
}
template <class E>
void Commands::trigger(E event) {
  queue_->push([ev = std::move(event)](World& w) mutable { w.trigger(std::move(ev)); });
}
template <class E>
void Commands::trigger_targets(E event, Entity target) {
  queue_->push(
      [ev = std::move(event), target](World& w) mutable { w.trigger_targets(std::move(ev), target); });
}

template <class... C>
EntityCommands& EntityCommands::insert(C... components) {
  const Entity e = entity_;
  (commands_.queue([e, c = std::move(components)](World& w) mutable { w.insert(e, std::move(c)); }),
   ...);
  return *this;
}
template <class C>
EntityCommands& EntityCommands::remove() {
  const Entity e = entity_;
  commands_.queue([e](World& w) { (void)w.remove<C>(e); });
  return *this;
}
template <class F>
EntityCommands& EntityCommands::observe(F observer) {
  const Entity e = entity_;
  commands_.queue([e, o = std::move(observer)](World& w) mutable { w.observe(e, std::move(o)); });
  return *this;
}

}  // namespace ecs
