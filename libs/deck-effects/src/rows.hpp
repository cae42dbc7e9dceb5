// The catalogue's rows by family, defined in rows_a.cpp and rows_b.cpp.
#pragma once

#include <span>

#include "deck_effects/catalogue.hpp"

namespace deck_effects::rows {

extern const std::span<const EffectInfo> builtin, blur, restore, shadow, color, adjustments, grade, distort, warp,
    stylize, retro, ntsc, halftone, generate, reveal;

}  // namespace deck_effects::rows
