#pragma once
// Find and replace in the editor views (the systems are declared with the
// views); what the developer dump reads of it.
#include <optional>
#include <string>

#include "ecs/ecs.hpp"

namespace tessarine::editor::find {

// The active view's find state in one line: "find open · query \"x\" · …".
std::optional<std::string> describe(const ecs::World& world);

// Every match of an open find bar's query that lies in a mounted row is
// tinted over its text, the current one stronger; they go when the bar
// closes or its query empties.
void draw_matches(ecs::World& world);

}  // namespace tessarine::editor::find
