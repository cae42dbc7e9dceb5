// How a presentation is to be started: displays, presenter view, full
// screen, webcam, sound, frame-rate limit and automatic advance. Plain
// values carried by the presenting commands; applying them belongs to the
// player and its options sheet.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <utility>

#include "ecs/world.hpp"

namespace tsr_app_commands::presentation {

// The value of each variant is its frame rate, not its position.
enum class FrameRateLimit : std::uint8_t {
  Off = 0,
  Fps24 = 24,
  Fps25 = 25,
  Fps30 = 30,
  Fps60 = 60
};

// The frame rate: 0 for `Off`.
constexpr std::uint8_t fps(FrameRateLimit limit) { return static_cast<std::uint8_t>(limit); }
// The variant of that rate; every other number, 0 included, is `Off`.
FrameRateLimit from_fps(std::uint32_t fps);
// "Off", "Fps24", ...
std::string_view debug_name(FrameRateLimit limit);
// The limits in offered order with their labels ("Off", "24 fps", ...).
std::span<const std::pair<FrameRateLimit, std::string_view>> frame_rate_limits();
std::ostream& operator<<(std::ostream& os, FrameRateLimit limit);

struct AutoplayOptions {
  bool enabled = false;
  std::chrono::nanoseconds slide{0};
  std::chrono::nanoseconds build{0};
  bool looping = false;
  friend bool operator==(const AutoplayOptions&, const AutoplayOptions&) = default;
};

struct PresentationOptions {
  std::optional<ecs::Entity> audience_display;
  std::optional<ecs::Entity> presenter_display;
  bool presenter = false;
  std::optional<std::chrono::nanoseconds> presenter_duration;
  bool fullscreen = false;
  bool webcam = false;
  bool play_sound = false;
  FrameRateLimit frame_rate = FrameRateLimit::Off;
  AutoplayOptions autoplay;
  friend bool operator==(const PresentationOptions&, const PresentationOptions&) = default;
};

std::ostream& operator<<(std::ostream& os, const AutoplayOptions& options);
std::ostream& operator<<(std::ostream& os, const PresentationOptions& options);

}  // namespace tsr_app_commands::presentation
