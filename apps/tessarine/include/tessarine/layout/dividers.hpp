// The three dividers of a document window: the navigator edge (the
// navigator's width), the preview divider between stage and editor (their
// height shares) and the inspector divider (the width shared by the
// workspace and the inspector dock). Dragging writes only the chrome
// record; the panel layout turns it into sizes. A double click puts the
// default back.
#pragma once

#include "ecs/ecs.hpp"

namespace tessarine::layout {

void spawn_preview_divider(ecs::World& world, ecs::Entity parent);
void spawn_inspector_divider(ecs::World& world, ecs::Entity parent);
void spawn_navigator_edge(ecs::World& world, ecs::Entity parent);

}  // namespace tessarine::layout
