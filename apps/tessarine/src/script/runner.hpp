// The runner's own pieces shared by its source files.
#pragma once

#include <string>

#include "tessarine/script/script.hpp"

namespace tessarine::script {

// The synthetic picking pointer, spawned on the runner's first frame.
ecs::Entity spawn_pointer(ecs::World& world);

// Frames at the end of a script within which every shot must be on disk.
inline constexpr std::uint32_t kShotFrames = 600;

// The verb a step was written with, as its result lines name it.
std::string verb_of(std::string_view step_text);

}  // namespace tessarine::script
