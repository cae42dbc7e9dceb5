// Tests of systems that read the UI layout: gives an entity the computed
// size and place the layout would have given it.
#pragma once

#include "ecs/ecs.hpp"
#include "ui/node.hpp"

namespace ui_test {

// `size` logical px about `centre`, at scale 1.
inline void lay_out(ecs::World& world, ecs::Entity e, ui::Vec2 size, ui::Vec2 centre) {
  ui::ComputedNode c;
  c.size = size;
  c.inverse_scale_factor = 1;
  world.insert(e, c);
  ui::UiGlobalTransform t;
  t.affine = ui::Affine2::from_translation(centre);
  world.insert(e, t);
}

}  // namespace ui_test
