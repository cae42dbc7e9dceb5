// The "distort" family: twelve coordinate warps (bulge, pinch, twirl, hole,
// spherize, ripple, wave, circle splash, light tunnel, polar coordinates,
// kaleidoscope, displace) sharing one inverse mapping: every output texel
// reads the source at the position `warp` gives, or stays transparent where
// the warp has no source. The CPU operation is here; the GPU operation,
// running the entry "distort" of the WGSL module "distort", lives in
// deck_effects_gpu (deck_effects/gpu/families.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::distort {

extern const Family FAMILY;

// bulge 0, pinch 1, twirl 2, hole 3, spherize 4, ripple 5, wave 6,
// circle_splash 7, light_tunnel 8, polar_coordinates 9, kaleidoscope 10,
// displace 11; another effect is a fault of the program ("distortion") and
// stops it.
std::uint32_t kind(const EffectInfo& info);

// The layer position to read for output position `l` of a layer of `size`
// points, the parameter values `p` in catalogue order; none where the warp
// has no source.
std::optional<cpu::Vec2> warp(std::uint32_t kind, std::span<const float> p, cpu::Vec2 size,
                              cpu::Vec2 l);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

float padding(const Params& params, LayerSize size);

}  // namespace deck_effects::fx::distort
