// The automation driver's agent turn: a real design run of the active
// document's agent session, answered by recorded replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "json_text/value.hpp"

namespace tessarine::agent::session {

inline constexpr std::string_view kNoSessionYet =
    "The Agent has no session for this document yet: give it a frame first";
inline constexpr std::string_view kAlreadyWorking = "The Agent of this document is already working";

// None when the run started, else why not.
std::optional<std::string> script_turn(ecs::World& world, std::string_view prompt, const json_text::Value& replies,
                                       std::uint64_t delay_ms);

}  // namespace tessarine::agent::session
