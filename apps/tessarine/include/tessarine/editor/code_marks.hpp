#pragma once
// The code steps' marks in the editor views while step-editing mode is on.
#include "ecs/ecs.hpp"

namespace tessarine::editor::code_marks {

// Editor render phase: each view's `EditorDecor::code` from the code steps'
// line decorations at the state the preview shows.
void sync_decor(ecs::World& world);
// After the layout: the code gutter's quads at the code row's lines; they
// go when the decorations do.
void draw(ecs::World& world);

}  // namespace tessarine::editor::code_marks
