// The noise model of the `noise` effect's extended kinds: thirteen fields on
// a 2D domain (Perlin, simplex variants, value, Worley distance and cells,
// fractal, billow, ridged, turbulence, checkerboard, rings), shaped by
// contrast, brightness, strength and inversion, optionally steered by the
// layer's own texels and coloured in one of seven ways. The generate
// family's WGSL module carries the same functions with the same constants.
// Parameters are read by their index in the `noise` row.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::noise {

cpu::Vec2 add(cpu::Vec2 a, cpu::Vec2 b);
// Gradient noise over unit cells; [-1, 1].
float perlin(cpu::Vec2 p, std::uint32_t seed);
// 2D simplex noise; [-1, 1].
float simplex(cpu::Vec2 p, std::uint32_t seed);
// The raw field of kind f (the `kind` choice minus one); [-1, 1].
float field(cpu::Vec2 p, std::uint32_t seed, std::int32_t f, std::span<const float> params);
// The field shaped by invert, contrast, brightness and strength; [0, 1].
float shaped(cpu::Vec2 p, std::uint32_t seed, std::int32_t f, std::span<const float> params);

struct Pattern {
  std::array<float, 3> rgb;  // straight linear colour
  float t;                   // the shaped value, [0, 1]
};
// The noise at layer position l of a layer of `size` points over the source
// texel s (premultiplied linear).
Pattern pattern(std::span<const float> params, cpu::Vec2 l, cpu::Vec2 size, const cpu::Texel& s);

}  // namespace deck_effects::fx::noise
