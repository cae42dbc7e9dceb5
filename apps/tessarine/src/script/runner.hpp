// The runner's own pieces shared by its source files.
#pragma once

#include <optional>
#include <string>

#include "tessarine/script/script.hpp"

namespace tessarine::script {

// The synthetic picking pointer, spawned on the runner's first frame.
ecs::Entity spawn_pointer(ecs::World& world);

// Frames at the end of a script within which every shot must be on disk.
inline constexpr std::uint32_t kShotFrames = 600;

// Writes a keyframe step's commands to the timeline, the selection between
// the dock's own commands and those acting on the selected keys; the
// failure's sentence when the step cannot run (and then writes nothing).
std::optional<std::string> write_keyframe_commands(ecs::World& world, const steps::Keyframes& step);

// The verb a step was written with, as its result lines name it.
std::string verb_of(std::string_view step_text);

}  // namespace tessarine::script
