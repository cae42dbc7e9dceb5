// A secondary click on the slide preview: the stage picks the element it
// meant (locked ones included), adjusts the selection and the keyboard focus
// and asks the menu system for the element menu or the stage menu.
#pragma once

#include "ecs/ecs.hpp"
#include "tsr_design/context.hpp"

namespace tessarine::stage::context {

struct ContextState {
  ecs::MessageCursor<tsr_design::context::ContextClick> cursor;
};

// Stage phase, right after the pointer.
void context(ecs::World& world, ecs::Local<ContextState> state);

}  // namespace tessarine::stage::context
