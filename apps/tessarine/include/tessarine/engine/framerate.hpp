// Frame-rate control while presenting: the event loop woken at most at the
// presentation's frame rate, and its settings from before put back after.
#pragma once

#include <cstdint>
#include <optional>

#include "ecs/ecs.hpp"
#include "deck_runtime/camera_fx.hpp"
#include "ecs/event_loop.hpp"

namespace tessarine::engine::framerate {

// The event loop's settings from before the presentation limited them.
struct SavedLoop {
  std::optional<ecs::EventLoopSettings> saved;
};

// Frames per second the running presentation is limited to: its own
// choice (255 is none), else the preference `preference`; 0 is no limit.
std::uint8_t target_rate(std::uint8_t presentation_rate, std::uint8_t preference);
// The settings' frame-rate limit in frames per second; 0 without settings.
std::uint8_t preferred_rate(const ecs::World& world);

// One frame of the limit, with the copy kept between frames.
void apply_limit(ecs::World& world, SavedLoop& memory);
void apply(ecs::World& world, ecs::Local<SavedLoop> memory);

// Frame times against the target rate; the live 3D quality drops a level
// when most frames of a 1.5 s window miss the budget.
struct FrameQuality {
  float seconds = 0.0F;
  std::uint32_t frames = 0;
  std::uint32_t slow = 0;
  deck_runtime::camera_fx::RenderQuality quality{};

  void reset_sums() {
    seconds = 0.0F;
    frames = 0;
    slow = 0;
  }
  void observe(bool active, float frame_seconds, float target_fps);
};

// The presentation sampler between frames: the sampler and when the
// runtime presentation it watches was added, so a new one starts afresh.
struct PresentationSampler {
  FrameQuality sampler;
  std::optional<ecs::Tick> added;
};

// The sampler over the running presentation: its render quality lowered
// when the machine cannot keep up.
void adapt_presentation(ecs::World& world, ecs::Local<PresentationSampler> memory);
void adapt_with(ecs::World& world, PresentationSampler& memory);

}  // namespace tessarine::engine::framerate
