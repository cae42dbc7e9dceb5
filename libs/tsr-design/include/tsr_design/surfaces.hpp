// The two looks of every popover: the panel surface and its rows.
#pragma once

#include "ecs/ecs.hpp"

namespace tsr_design::surfaces {

// Column, 1 px border, radius 10, clipped; background 4, border 53,
// shadow 5, stacked at 1001.
void popup_surface(ecs::World& world, ecs::Entity node);
// Centred children, no shrinking, radius 5; transparent, hover 24,
// selected 27, `Selected` as given.
void popup_row(ecs::World& world, ecs::Entity node, bool selected);

}  // namespace tsr_design::surfaces
