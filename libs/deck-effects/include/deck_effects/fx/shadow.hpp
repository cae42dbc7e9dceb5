// The "shadow" family: effects that follow the outline of a layer's alpha.
// `inner_shadow` darkens the inside edge, `stroke` draws a solid, gradient
// or pattern outline outside, centred on or inside the edge (dashes through
// the read-back path), `outline_fire` lets flames rise from the silhouette.
// Stroke and flame share a jump-flooded distance field. The CPU operation is
// here; the GPU operation, running the WGSL module "outline", lives in
// deck_effects_gpu (deck_effects/gpu/families.hpp). The drop shadow is a
// built-in of the runner, not part of this family.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::shadow {

extern const Family FAMILY;

// "No such texel found yet" in a distance-field channel.
inline constexpr float far = 30000;

// Jump-flooding step lengths for a reach in texels: the smallest power of two
// of at least ceil(reach) + 2, halved down to 1, then 1 once more.
std::vector<std::uint32_t> jfa_steps(float reach);

// Per texel the offset in texels to the nearest texel with alpha >= threshold
// (channels 0, 1) and to the nearest one below it (channels 2, 3), found as
// far as `reach`; `far` where none was found.
cpu::Image distance_field(const cpu::Image& image, float threshold, float reach);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
// Layer units drawn beyond the layer.
float padding(const Params& params, LayerSize size);

}  // namespace deck_effects::fx::shadow
