// The "blur" family: the box blur; the sampling blurs (`motion_blur`,
// `zoom_blur`, `spin_blur`, `lens_blur`, `disc_blur`), each texel averaging
// samples along a line, a ray, an arc or a disc; and the blur mixes
// (`tilt_shift`, `focus`, `unsharp_mask`, `high_pass`, `bloom`, `gloom`),
// which combine the layer with a Gaussian-blurred copy. The CPU operation is
// here; the GPU operation, running the WGSL module "blurs", lives in
// deck_effects_gpu (deck_effects/gpu/families.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::blur {

extern const Family FAMILY;

// Sampling blurs never take more than this many samples per texel.
inline constexpr std::uint32_t max_samples = 96;

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
float padding(const Params& params, LayerSize size);

// The blur-mix mode: tilt_shift 0, focus 1, unsharp_mask 2, high_pass 3,
// bloom 4, gloom 5; none for the other blurs.
std::optional<std::uint32_t> mix_mode(std::string_view id);
// The blur mixes' deviation in texels: half of `blur` (tilt_shift, focus)
// or of `radius`, times the density.
double mix_sigma(const Params& params, float density);
// The box blur's radius in texels.
std::uint32_t box_radius(const Params& params, float density);
// The lens blur's weight of a sample: 1 + 8 highlights Y^4 of its straight
// colour, Y clamped to [0, 1].
float lens_weight(float highlights, const cpu::Texel& sample);
// One texel of a blur mix from the sharp texel s and the blurred one b at
// layer position l.
cpu::Texel blur_mix(std::uint32_t mode, const Params& params, const cpu::Texel& s, const cpu::Texel& b,
                    cpu::Vec2 l, cpu::Vec2 size);

}  // namespace deck_effects::fx::blur
