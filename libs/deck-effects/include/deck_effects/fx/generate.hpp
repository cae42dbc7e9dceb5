// The "generate" family: effects that paint new content into a layer:
// `fill` (the paint package's solid, gradient or pattern paint with a blend
// mode), `linear_gradient`, `radial_gradient`, `checkerboard`, `stripes`,
// `noise` (legacy value noise, or the extended kinds of fx::noise), `grain`
// (perturbs the layer's colours, also outside it) and `base_field` (an
// animated two-colour field). Each composes over, inside or instead of the
// layer. The CPU operation is here; the GPU operation, running the entry
// "generate" of the WGSL module "generate", lives in deck_effects_gpu
// (deck_effects/gpu/families.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::generate {

extern const Family FAMILY;

// fill 0, linear_gradient 1, radial_gradient 2, checkerboard 3, stripes 4,
// noise 5, grain 6, base_field 7; another effect is a fault of the program
// ("generator") and stops it.
std::uint32_t kind(const EffectInfo& info);

// A straight colour with the indices of the effect's opacity and mode.
struct PatternResult {
  std::array<float, 3> rgb;
  float a;
  std::size_t opacity;
  std::size_t mode;
};
// The colour of kinds 1, 2 and 5 (legacy noise) at layer position l.
PatternResult pattern(std::uint32_t kind, std::span<const float> p, cpu::Vec2 l, cpu::Vec2 size);
// 1 over the middle half of each period, 0 over the outer half, with
// linear edges 2e periods wide.
float square(float x, float e);
// The legacy noise's value at l.
float noise_t(std::span<const float> p, cpu::Vec2 l);
// The animated field at l at effect time `time`: the black or the white
// colour, premultiplied.
cpu::Texel base_field(cpu::Vec2 l, cpu::Vec2 size, std::span<const float> p, float time);
// Straight `rgb` at alpha `alpha` over (0), inside (1) or instead of (2 and
// others) s.
cpu::Texel composite(const cpu::Texel& s, std::array<float, 3> rgb, float mode, float alpha);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

}  // namespace deck_effects::fx::generate
