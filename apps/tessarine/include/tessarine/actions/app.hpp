// The application-level commands the dispatcher leaves alone: the editing
// chords a menu sends (Cut, Copy, Paste, Select All) replayed as key presses
// for whatever holds the keyboard, the inspector's pane and alignment
// commands as form edits, the Add Effect picker, full screen, closing the
// focused window and the user guide.
#pragma once

#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/actions.hpp"

namespace tessarine::actions::app {

// Where Help › User Guide points.
inline constexpr std::string_view kUserGuide = "https://tessarine.app/guide/";

// The last system of the command chain.
void handle_app_commands(ecs::World& world, ecs::Local<ecs::MessageCursor<Command>> cursor);

}  // namespace tessarine::actions::app
