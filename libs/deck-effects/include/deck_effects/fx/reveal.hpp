// The "reveal" family: effects that show or hide a layer progressively
// (`linear_wipe`, `iris_wipe`, `scatter`, `transporter`, `liquid_metal`,
// `radial_wipe`) and `round_corners`, which shares their coverage
// machinery. Each is a pure function of its parameters and the input, so a
// progress value always gives the same picture. One CPU pass here; the GPU
// entry "reveal" of the WGSL module "reveal" computes the same, its GPU
// operation living in deck_effects_gpu (deck_effects/gpu/families.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::reveal {

extern const Family FAMILY;

// The shader's kind number (unsigned slot 0): linear_wipe 0, iris_wipe 1,
// scatter 2, transporter 3, liquid_metal 4, round_corners 5, radial_wipe 6.
// Another effect is a fault of the program ("reveal") and stops it.
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
// `liquid_metal` its ripple, `scatter` distance x amount^1.5, the others 0.
float padding(const Params& params, LayerSize size);

// The pixels of the members that compute their own, at layer position l.
cpu::Texel scatter(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                   cpu::Vec2 l);
cpu::Texel transporter(const cpu::Texel& s, const Params& params, cpu::Vec2 l);
cpu::Texel liquid_metal(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                        cpu::Vec2 l);

// Signed distance in points (negative inside) to the layer's rectangle with
// corners rounded by `radius`, or to the ellipse inscribed in it.
float mask_distance(cpu::Vec2 l, cpu::Vec2 size, bool ellipse, float radius);
// Coverage of the sector still shown when `completion` of the turn is
// hidden, clockwise from twelve o'clock, anti-aliased over about a texel.
float radial_coverage(cpu::Vec2 l, cpu::Vec2 size, float density, float completion);

}  // namespace deck_effects::fx::reveal
