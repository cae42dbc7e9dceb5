// The "restore" family: effects that clean up, soften, sharpen or re-draw a
// layer from its own detail (`smart_blur`, `surface_blur`, `sharpen`,
// `frequency_separation`, `noise_reduction`, `deband`, `comic`,
// `edge_work`), all one per-texel kernel comparing each texel with a blurred
// copy (the low image) and its neighbours, and `average`, which fills the
// layer's frame with its mean colour. The CPU operation is here; the GPU
// operation, running the WGSL module "restore" (entries "restore" and
// "average_reduce", the mean by a reduction pyramid), lives in
// deck_effects_gpu (deck_effects/gpu/families.hpp). No padding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::restore {

extern const Family FAMILY;

// average 0, smart_blur 1, surface_blur 2, sharpen 3, frequency_separation 4,
// noise_reduction 5, deband 6, comic 7, edge_work 8; another effect is a
// fault of the program ("restore") and stops it.
std::uint32_t kind(const EffectInfo& info);
// The kernel's three settings (x, y, z) for a member.
std::array<float, 3> settings(const Params& params, std::uint32_t kind);
// The low image's blur radius in layer points; none for the members that
// read their own input as the low image (smart_blur, noise_reduction).
std::optional<float> low_radius(std::uint32_t kind, std::array<float, 3> settings);
// surface_blur, sharpen or deband with an x setting of exactly 0.
bool is_identity(std::uint32_t kind, std::array<float, 3> settings);

// The frame rounded to whole texels (a texel belongs when its centre lies
// inside), clamped to the image: x0, y0, x1, y1.
std::array<std::uint32_t, 4> pixel_frame(const gpu::EffectCtx& ctx, std::uint32_t width, std::uint32_t height);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
// One pass of the per-texel kernel (members 1 to 8) over `source` with its
// low image.
cpu::Image render(const cpu::Image& source, const cpu::Image& low, std::uint32_t kind, std::array<float, 3> settings,
                  const gpu::EffectCtx& ctx);
// The mean of the frame's texels in every texel of the frame.
cpu::Image average_cpu(const cpu::Image& image, const gpu::EffectCtx& ctx);

}  // namespace deck_effects::fx::restore
