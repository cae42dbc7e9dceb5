// Observers: systems run at once when an event is triggered, instead of in a
// schedule. The first parameter is `Trigger<E>&`; the others are ordinary
// system parameters, and the observer's commands are applied right after it.
//
//   world.add_observer([](Trigger<Clicked>& t, Commands c) { ... });   // global
//   world.observe(button, [](Trigger<Clicked>& t) { t.propagate(false); });
//   world.add_observer([](Trigger<OnAdd<Window>>& t, Query<const Window> q) { ... });
//   world.add_observer([](Trigger<OnRemove<Window>>& t) { ... });  // C still readable
//
// A targeted trigger runs the target's own observers, then the global ones.
// Events that declare `static constexpr bool ecs_propagate = true` then
// bubble to the target's parent (`ChildOf`), and so on up, until an observer
// calls `propagate(false)` or the root is passed.
#pragma once

#include "ecs/system.hpp"
#include "ecs/world.hpp"

namespace ecs {
namespace detail {

template <class T>
struct TriggerEvent;
template <class E>
struct TriggerEvent<Trigger<E>> {
  using type = E;
};

template <class F>
using ObservedEvent = typename TriggerEvent<
    std::remove_cvref_t<std::tuple_element_t<0, typename FnTraits<std::decay_t<F>>::Args>>>::type;

template <class E>
constexpr bool propagates() {
  if constexpr (requires { E::ecs_propagate; })
    return E::ecs_propagate;
  else
    return false;
}

}  // namespace detail

template <class F>
Entity World::add_observer(F&& observer) {
  using E = detail::ObservedEvent<F>;
  std::shared_ptr<System> system =
      make_system(std::string("observer of ") + std::string(type_name<E>()), std::forward<F>(observer));
  system->initialize(*this);
  const Entity id = spawn();
  add_observer_entry(type_id<E>(), Entity::null(), {id, std::move(system)});
  return id;
}

template <class F>
Entity World::observe(Entity target, F&& observer) {
  using E = detail::ObservedEvent<F>;
  if (!is_alive(target)) {
    log::error(std::string("cannot observe ") + std::string(type_name<E>()) +
               " on an entity that does not exist");
    return Entity::null();
  }
  std::shared_ptr<System> system =
      make_system(std::string("observer of ") + std::string(type_name<E>()), std::forward<F>(observer));
  system->initialize(*this);
  const Entity id = spawn();
  add_observer_entry(type_id<E>(), target, {id, std::move(system)});
  return id;
}

template <class E>
void World::trigger(E event) {
  Trigger<E> t(event, Entity::null(), false);
  run_observers(type_id<E>(), Entity::null(), &t);
}

template <class E>
bool World::trigger_targets(E event, Entity target) {
  Trigger<E> t(event, target, detail::propagates<E>());
  Entity current = target;
  for (;;) {
    run_observers(type_id<E>(), current, &t);
    if (!t.propagating()) return !detail::propagates<E>();
    const auto up = parent(current);
    if (!up) return true;
    current = *up;
    t.set_target(current);
  }
}

template <class C>
void detail::fire_on_remove(World& world, Entity e) {
  world.trigger_targets(OnRemove<C>{}, e);
}

template <class C>
void World::component_added(Entity e, bool added) {
  if (added && has_observers(type_id<OnAdd<C>>())) trigger_targets(OnAdd<C>{}, e);
  if (has_observers(type_id<OnInsert<C>>())) trigger_targets(OnInsert<C>{}, e);
}

}  // namespace ecs
