// Which effect configurations only the CPU draws: these take the read-back
// path, and only the desktop renderer has it.
#pragma once

#include "deck_effects/params.hpp"

namespace deck_effects::gpu {

// "ntsc"; "dither" with an error-diffusion method; "ascii" with a font
// other than the first or with glyph-atlas data.
bool requires_desktop(const Params& params);
// requires_desktop, or "stroke" with dashes on and a gap above 0.
bool needs_readback(const Params& params);

}  // namespace deck_effects::gpu
