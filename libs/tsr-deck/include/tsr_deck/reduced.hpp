// Reduced motion: transitions and build steps rewritten for a user who asks
// for less movement. A camera flight becomes a cut, a blend a short linear
// dissolve, and every build a 0.2 s fade that starts with its step.
#pragma once

#include <vector>

#include "deck_model/cue.hpp"
#include "tsr_model/anim/build.hpp"

namespace tsr_deck::reduced {

deck_model::Transition transition(const deck_model::Transition& transition);
// `transition` when `reduce` is set, else the transition unchanged.
deck_model::Transition when(bool reduce, deck_model::Transition transition);
// Code cues start with their step and last at most 0.2 s; emphasis builds
// go; other builds but "appear" become plain fades; a step left with
// nothing to play and no media element of its own goes.
std::vector<tsr_model::anim::Step> steps(std::vector<tsr_model::anim::Step> steps);

}  // namespace tsr_deck::reduced
