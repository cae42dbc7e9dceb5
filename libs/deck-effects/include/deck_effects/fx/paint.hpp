// Paint: the shared colour source of effects that fill an area (the stroke,
// the colour fill): a solid colour, a two-colour or multi-stop linear or
// radial gradient, or a tiled pattern image, and the eight blend modes for
// laying paint over a layer. Settings are read from the effect's own
// parameters by name; an effect without one gets the default of `settings`.
// The GPU half (`gpu_params`, `gpu_input`) lives in deck_effects_gpu; the
// WGSL package with the same functions is appended to the modules that paint.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/params.hpp"

namespace deck_effects::fx::paint {

struct Setting {
  std::string_view name;
  float default_value;
};
// The thirteen settings in the order of GPU float slots 24 to 36.
inline constexpr std::array<Setting, 13> settings{{
    {"fillStyle", 0},  // 0 solid, 1 linear gradient, 2 radial gradient, 3 pattern
    {"colorAlpha", 1},
    {"endRed", 0},
    {"endGreen", 0},
    {"endBlue", 0},
    {"endAlpha", 1},
    {"startX", 0},
    {"startY", 0.5F},
    {"endX", 1},
    {"endY", 0.5F},
    {"gradientRadius", 0.5F},  // fraction of the layer's shorter side
    {"patternScale", 1},       // layer points per pattern texel
    {"blendMode", 0},
}};
inline constexpr std::size_t first_slot = 24;

// The effect's value of setting i, else its default.
float setting(const Params& params, std::size_t i);

// (position, RGBA) with every value in [0, 1], colours sRGB-encoded.
using Stop = std::pair<float, cpu::Texel>;

// The authored `gradientStops` without non-finite stops, clamped, in
// position order (stable, so equal positions keep their authored order).
std::vector<Stop> stops(const Params& params);
// The colour at t over stops in position order: before the first stop its
// colour, from the last one on its colour, else a mix of the two around t.
cpu::Texel gradient_lookup(std::span<const Stop> stops, float t);

// The paint at layer point l of a layer of `size` points: straight linear
// RGBA, except a pattern texel, which is returned as stored. Without a
// pattern image (or with an empty one) the pattern style is transparent.
cpu::Texel color_at(const Params& params, cpu::Vec2 l, cpu::Vec2 size, std::span<const Stop> stops,
                    const cpu::Image* pattern);

// Top colour b over base colour a, per channel: 0 normal, 1 multiply,
// 2 screen, 3 overlay, 4 darken, 5 lighten, 6 difference, 7 add (unclamped);
// any other mode is normal.
std::array<float, 3> blend(std::array<float, 3> a, std::array<float, 3> b, std::int32_t mode);

}  // namespace deck_effects::fx::paint
