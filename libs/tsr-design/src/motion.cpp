/*
 * Converts the reduce-motion preference to and from text and decides from it how far an animation
 * moves per frame.
 */
#include "tsr_design/motion.hpp"

namespace tsr_design::motion {

std::string_view id(ReduceMotion value) {
  switch (value) {
    case ReduceMotion::On: return "on";
    case ReduceMotion::Off: return "off";
    case ReduceMotion::System: break;
  }
  return "system";
}

// Unknown or empty text falls back to System, and the match is case-sensitive.
ReduceMotion from_id(std::string_view text) {
  if (text == "on") return ReduceMotion::On;
  if (text == "off") return ReduceMotion::Off;
  return ReduceMotion::System;
}

bool Motion::reduced() const {
  switch (preference) {
    case ReduceMotion::On: return true;
    case ReduceMotion::Off: return false;
    case ReduceMotion::System: break;
  }
  return system_reduced;
}

// Returns the share of the animation this frame covers: dt 0.1 over duration 0.4 gives 0.25.
// Reduced motion or a duration of zero or less gives 1, a finished step, and so avoids a division
// by zero.
float Motion::step(float dt, float duration) const {
  if (duration <= 0 || reduced()) return 1.0f;
  return dt / duration;
}

}  // namespace tsr_design::motion
