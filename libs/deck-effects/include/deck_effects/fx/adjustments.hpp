// The "adjustments" family: photographic corrections (`basic` with its
// texture and clarity detail passes, `selective_color`, `shadow_recovery`,
// `highlight_recovery`, `mask_to_alpha`, `replace_color`), each worked
// texel by texel. The CPU operation is here; the GPU operation, running the
// WGSL module "adjustments" (entries "adjustment" and "basic_detail"),
// lives in deck_effects_gpu (deck_effects/gpu/families.hpp). No padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::adjustments {

extern const Family FAMILY;

using Rgb = std::array<float, 3>;

// basic 0, selective_color 1, shadow_recovery 2, highlight_recovery 3,
// mask_to_alpha 4, replace_color 5; another effect is a fault of the
// program ("adjustments") and stops it.
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

// Kinds 0 to 3 with every value 0 leave the image as it is, on both paths.
bool is_identity(const Params& params);
// The deviations in texels of the texture and clarity detail passes.
inline constexpr float texture_sigma = 1.4F;
inline constexpr float clarity_sigma = 10.0F;

// The recovery curve of a straight linear colour.
Rgb recover(Rgb c, float shadows, float highlights);
// The encoded colour e (in [0, 1]) shifted by the band of its hue; none when
// the texel stays as it is.
std::optional<Rgb> selective(std::span<const float> p, Rgb e);
// The encoded colour e moved from the source colour towards the target by
// hue distance; none when the texel stays as it is.
std::optional<Rgb> replace(std::span<const float> p, Rgb e);
// One detail pass: s sharpened against its blurred copy b by `amount`.
cpu::Texel detail(const cpu::Texel& s, const cpu::Texel& b, float amount);

}  // namespace deck_effects::fx::adjustments
