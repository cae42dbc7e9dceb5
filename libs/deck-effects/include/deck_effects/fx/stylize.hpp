// The "stylize" family: cells (`pixellate`, `hex_pixellate`, `crystallize`,
// `pointillize`), Sobel `edges`, colour fringes (`chromatic_aberration`),
// scattered grain (`diffuse`), painted strokes (`oil_paint`, by Kuwahara
// quadrants or by median passes and posterizing) and a lit relief (`bevel`).
// The CPU operation is here; the GPU operation, running the entries of the
// WGSL module "stylize" (and the adjustments module's "basic_detail" for the
// median oil paint's detail), lives in deck_effects_gpu
// (deck_effects/gpu/families.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::stylize {

extern const Family FAMILY;

// pixellate 0, hex_pixellate 1, crystallize 2, pointillize 3, edges 4,
// chromatic_aberration 5, diffuse 6, oil_paint 7; another effect (bevel
// included) is a fault of the program ("stylize kernel effect") and stops it.
std::uint32_t kind(std::string_view id);

struct Feature {
  cpu::Vec2 point;  // layer units
  float distance;
};
// The nearest jittered point of the 3 x 3 cells of size s around p / s; the
// first on ties.
Feature feature(cpu::Vec2 p, float s, std::uint32_t seed, float jitter);

// The median oil paint runs its own passes: the effect is `oil_paint` with
// `algorithm` >= 0.5.
bool is_median_oil(const Params& params);
// The median oil paint's number of median passes, at most 8.
std::uint32_t median_passes(const Params& params);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

float padding(const Params& params, LayerSize size);

}  // namespace deck_effects::fx::stylize
