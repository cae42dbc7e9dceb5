// The status bar: the 24-px strip at the bottom of a document window with
// the vim mode, the caret and slide positions, the status message (with an
// alert icon for errors), the issues button, the build count and the save
// state. Built once; the chrome update writes its texts, colours and
// visibility, and the panel layout shows or hides the whole bar.
#pragma once

#include "ecs/ecs.hpp"

namespace tessarine::layout::status {

// Returns the bar's entity.
ecs::Entity spawn_status_bar(ecs::World& world, ecs::Entity parent);

}  // namespace tessarine::layout::status
