// The "color" family: seventeen per-texel colour operations (tone and colour
// corrections, levels, threshold, monochrome and duotone looks, colour
// balance, posterize and solarize, a vignette) and two keyers that cut out a
// coloured backdrop. The CPU operation is here; the GPU operation, running
// the entry "adjust_color" of the WGSL module "adjust", lives in
// deck_effects_gpu (deck_effects/gpu/families.hpp). No padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::color {

extern const Family FAMILY;

using Rgb = std::array<float, 3>;

// The kind number (unsigned slot 0) in registry order: invert 0 ...
// delta_keyer 16. Another effect is a fault of the program ("colour
// adjustment") and stops it.
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

// The sRGB encoding of max(v, 0), not capped at 1.
float lin2srgb1(float v);
// The levels curve of one value with the five values from `group`:
// input black, input white, gamma, output black, output white.
float level(float x, std::span<const float> group);
// The adjusted straight linear colour of kinds 0 to 7 and 9 to 14; x has its
// negative channels replaced by 0 first. l is the layer position, size the
// layer size (the vignette's).
Rgb adjust(std::uint32_t kind, std::span<const float> p, Rgb x, cpu::Vec2 l, cpu::Vec2 size);
// The threshold's colour for the straight colour x of a texel of that alpha.
Rgb threshold(std::span<const float> p, Rgb x, float alpha);
// The chroma key's coverage: 0 on the key colour, 1 far from it.
float key_alpha(std::span<const float> p, Rgb x);
// The difference keyer's texel; `screen` is the decoded key colour.
cpu::Texel delta_key(std::span<const float> p, Rgb screen, const cpu::Texel& texel, Rgb x);

}  // namespace deck_effects::fx::color
