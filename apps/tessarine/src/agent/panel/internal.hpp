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

// The focused document's session is editing one of its shared-chat messages.
inline bool editing_shared(const ecs::World& world) {
  const auto* state = world.get_resource<session::State>();
  if (state == nullptr || !state->current) return false;
  const auto found = state->sessions.find(*state->current);
  return found != state->sessions.end() && found->second.editing_shared_message();
}

}  // namespace tessarine::agent::panel
