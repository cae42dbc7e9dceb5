// What the session's own files share.
#pragma once

#include <optional>

#include "tessarine/agent/session.hpp"

namespace tessarine::agent::session {

// Answers the call that waited for a file with the pick (none: cancelled).
void complete_pick(Picking waiting, std::optional<platform::Picked> picked, State& state, Session& session,
                   Dispatch& dispatch, Tooling& tooling);

}  // namespace tessarine::agent::session
