// What the session's own files share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tessarine/agent/session.hpp"

namespace tessarine::agent::session {

// Answers the call that waited for a file with the pick (none: cancelled).
void complete_pick(Picking waiting, std::optional<platform::Picked> picked, State& state, Session& session,
                   Dispatch& dispatch, Tooling& tooling);

// An RGBA picture scaled to the largest size within max_width x
// max_height, its aspect ratio kept (small pictures grow).
struct Fitted {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
inline constexpr std::uint32_t kReferenceSide = 1536;
Fitted fit(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, std::uint32_t max_width,
           std::uint32_t max_height);

// Empties a text field (text, caret, composition).
void clear(ui::EditableText& field);
// Without white space at either end.
std::string_view trimmed(std::string_view text);

// Generate (held for the composer by the work system), Authorize, Insert,
// Refine and Dismiss; false for every other action.
bool art_action(const tsr_agent::Action& action, Front& front);
// A held generation intent put into the composer.
void apply_intent(tsr_agent::GenerationIntent intent, Front& front);

}  // namespace tessarine::agent::session
