// Small helpers the shell's and the stage's per-frame systems share over UI nodes.
#pragma once

#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "ui/node.hpp"

namespace tessarine::layout::nodes {

// A new node under `parent`.
inline ecs::Entity child(ecs::World& world, ecs::Entity parent, ui::Node node) {
  const ecs::Entity e = world.spawn(std::move(node));
  world.set_parent(e, parent);
  return e;
}

template <class M>
std::vector<ecs::Entity> marked(ecs::World& world) {
  std::vector<ecs::Entity> out;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
  return out;
}

// Applies `edit` to a copy of the node's style and writes it back only when
// something changed, so an unchanged node stays unmarked.
template <class F>
void edit_node(ecs::World& world, ecs::Entity e, F&& edit) {
  auto node = world.get_mut<ui::Node>(e);
  if (!node) return;
  ui::Node next = node->read();
  edit(next);
  if (!(next == node->read())) node->get() = std::move(next);
}

}  // namespace tessarine::layout::nodes
