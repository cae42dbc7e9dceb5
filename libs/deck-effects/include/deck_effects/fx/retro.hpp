// The "retro" family: `dither` (ordered dithering per texel, or error
// diffusion over the whole layer, to a small fixed palette), the legacy
// `ascii` (a 5 x 7 glyph per character cell by brightness, 4 x 4
// supersampled) and `signal` (an analog video look: smear, echo, chroma
// offset and drift, static, jitter and a tear band). Ordered dithering, the
// legacy ascii and signal are per-texel and match the entry "retro" of the
// WGSL module "retro"; error diffusion and the font ASCII art run on the
// CPU only, through the read-back path.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::retro {

// The record lives in deck_effects/fx.hpp; these are its operations.
// dither 0, ascii 1, signal 2; any other effect stops the program ("retro").
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);
float padding(const Params& params, LayerSize size);

// The per-texel functions, premultiplied results.
cpu::Texel dither(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                  std::uint32_t x, std::uint32_t y);
cpu::Texel ascii(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                 std::uint32_t x, std::uint32_t y);
cpu::Texel signal(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
                  std::uint32_t x, std::uint32_t y);
// Error diffusion over cells of `size` points, texels outside the layer
// copied.
cpu::Image diffuse(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx);

// The last step of both dither paths: `colour` in 0-255 sRGB units, alpha
// `a`, the source texel `source`.
cpu::Texel dither_output(const cpu::Texel& source, std::array<float, 3> colour,
                         const Params& params, float a);
// The nearest palette entry (0-255 units) of the effect's palette to
// `colour` (same units); the earlier entry on equal distances.
std::array<float, 3> nearest(const Params& params, std::array<float, 3> colour);
// The Bayer threshold of cell (x, y) in an n x n matrix (n = 2, 4, 8).
float bayer(std::uint32_t x, std::uint32_t y, std::uint32_t n);

float lin2srgb1(float v);

}  // namespace deck_effects::fx::retro
