// Frame-rate control while presenting: the event loop woken at most at the
// presentation's frame rate, and its settings from before put back after.
#pragma once

#include <cstdint>
#include <optional>

#include "ecs/ecs.hpp"
#include "ecs/event_loop.hpp"

namespace tessarine::engine::framerate {

// The event loop's settings from before the presentation limited them.
struct SavedLoop {
  std::optional<ecs::EventLoopSettings> saved;
};

// Frames per second the running presentation is limited to: its own
// choice, else the preference (0 while no preferences are read); 0 is no
// limit.
std::uint8_t target_rate(std::uint8_t presentation_rate);

// One frame of the limit, with the copy kept between frames.
void apply_limit(ecs::World& world, SavedLoop& memory);
void apply(ecs::World& world, ecs::Local<SavedLoop> memory);

}  // namespace tessarine::engine::framerate
