// The NTSC family's settings: the emulation's record filled from the
// effect's parameters, lengths scaled by s (working pixels per layer unit).
#pragma once

#include "deck_effects/params.hpp"
#include "ntsc/ntsc.hpp"

namespace deck_effects::fx::ntsc {

::ntsc::Settings settings(const Params& params, float s);

}  // namespace deck_effects::fx::ntsc
