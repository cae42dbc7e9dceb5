// Painting in the render world: extraction of what the nodes draw,
// preparation of instance data, and the draw into each camera's target.
#pragma once

#include "ecs/ecs.hpp"

namespace ui::detail {

void add_render(ecs::App& app);

}  // namespace ui::detail
