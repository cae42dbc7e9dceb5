#pragma once

#include "ecs/world.hpp"

// Components of a camera entity set and removed only when that changes them.
namespace deck_runtime::camera_fx::components {

template <class C>
void put(ecs::World& world, ecs::Entity e, const C& value) {
  const C* now = world.get<C>(e);
  if (!now || !(*now == value)) world.insert(e, value);
}
template <class C>
void drop(ecs::World& world, ecs::Entity e) {
  if (world.has<C>(e)) (void)world.remove<C>(e);
}

}  // namespace deck_runtime::camera_fx::components
