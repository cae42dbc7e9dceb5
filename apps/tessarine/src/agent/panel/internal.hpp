// What the panel's sources share among themselves.
#pragma once

#include <optional>

#include "ecs/ecs.hpp"
#include "tessarine/agent/session.hpp"
#include "tsr_agent/agent.hpp"

namespace tessarine::state {
class Studio;
}

namespace tessarine::agent::panel {

// The choice lists, the composer's shown values, the effort bars and the
// chips' value texts for the session.
void fill_values(ecs::World& world, const session::State& state, const session::Session& s,
                 const tsr_agent::Preferences& preferences, const std::optional<session::Choice>& choice);

}  // namespace tessarine::agent::panel
