// Sampling a channel at a time: the segment curves, the named easings and
// what happens before the first and after the last key. Pure functions that
// never fail; an empty key list gives 0.
#pragma once

#include "deck_anim/types.hpp"

namespace deck_anim::evaluator {

using types::AnimationChannel;
using types::EasingFunction;
using types::EasingMode;
using types::Keyframe;

// The channel's value at t. A NaN t reads as the first key's time.
double value(const AnimationChannel& channel, double t);

// The segment that starts at first and ends at (next_time, next_value).
double interpolated(const Keyframe& first, double next_time, double next_value, double t);

// Continuous extrapolation before the first key (before = true) or after the
// last one.
double extrapolated(const AnimationChannel& channel, bool before, double t);

// Eased progress for u in [0, 1] (clamped); 0 and 1 map to themselves.
double easing(EasingFunction function, EasingMode mode, double u);

}  // namespace deck_anim::evaluator
