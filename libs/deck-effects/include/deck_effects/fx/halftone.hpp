// The "halftone" family: a layer re-drawn as a printed screen of round dots
// (`dot_screen`), parallel lines (`line_screen`), concentric rings
// (`circular_screen`), cross-hatching (`hatched_screen`) or four rotated dot
// screens of cyan, magenta, yellow and black ink (`cmyk_halftone`). Every
// texel follows from the colour at the centre of its screen cell. The CPU
// operation is here; the GPU operation, running the entry "halftone" of the
// WGSL module "halftone", lives in deck_effects_gpu
// (deck_effects/gpu/families.hpp). No padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::halftone {

extern const Family FAMILY;

// dot_screen 0, line_screen 1, circular_screen 2, hatched_screen 3,
// cmyk_halftone 4; another effect is a fault of the program ("halftone")
// and stops it.
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

// The sRGB encoding of max(v, 0).
float lin2srgb1(float v);
// A dot's coverage at distance `dist` (cell units) from its centre for an
// ink amount, the edge `e` cells wide either side; a dot narrower than its
// edge fades with its area, so no ink covers nothing.
float dot_coverage(float ink, float dist, float e);
// A line's coverage at signed distance t across it.
float line_coverage(float ink, float t, float e);

}  // namespace deck_effects::fx::halftone
