// The reduce-motion preference the animating systems consult: the user's
// choice, and the operating system's setting behind `System`.
#pragma once

#include <cstdint>
#include <string_view>

namespace tsr_design::motion {

enum class ReduceMotion : std::uint8_t { System, On, Off };

// "system", "on", "off".
std::string_view id(ReduceMotion value);
// Exactly "on" or "off"; every other text (other case included) is `System`.
ReduceMotion from_id(std::string_view text);

struct Motion {
  static constexpr const char* ecs_type_name = "tsr_design::motion::Motion";
  bool system_reduced = false;
  ReduceMotion preference = ReduceMotion::System;

  bool reduced() const;
  // The progress an animation of `duration` seconds makes in `dt` seconds:
  // 1 when motion is reduced or the duration is not positive, else
  // dt / duration, unclamped. A NaN duration is not "not positive".
  float step(float dt, float duration) const;
};

}  // namespace tsr_design::motion
