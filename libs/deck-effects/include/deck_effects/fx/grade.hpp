// The "grade" family: tonal remapping of the encoded colour. `curves`
// (monotone tone curves for a master and three channels, or authored
// control points reduced to one table), `gradient_map` (luminance onto a
// colour gradient) and `lut` (a 3D colour lookup table read from a ".cube"
// file, whose parser `cube_to_image` is here too). The CPU operation is
// here; the GPU operation, running the entry "grade" of the WGSL module
// "grade", lives in deck_effects_gpu (deck_effects/gpu/families.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_effects::fx::grade {

extern const Family FAMILY;

// curves 0, gradient_map 1, lut 2; another effect is a fault of the program
// ("grade") and stops it.
std::uint32_t kind(const EffectInfo& info);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

// One monotone cubic curve on [0, 1] (Fritsch-Carlson tangents).
struct ToneCurve {
  std::vector<std::array<float, 2>> points;  // sorted by x, no two equal x
  std::vector<float> tangents;

  // Non-finite points dropped, the rest clamped to [0, 1]; without any, the
  // five fallback values at x = 0, 0.25, 0.5, 0.75, 1. Of points with equal
  // x the first stays.
  static ToneCurve make(std::span<const std::array<float, 2>> points, std::array<float, 5> fallback);
  float sample(float x) const;
};

// The fixed five-point curve through (0.25 k, y[k]) at x.
float curve(std::array<float, 5> y, float x);

// The data texture of an effect with authored data: `gradient_map`'s clean
// stops (colours in row 0, (position, 0, 0, 0) in row 1) or `curves`' table
// of 1024 entries; none otherwise.
struct DataTexture {
  std::uint32_t width = 0;
  std::vector<cpu::Texel> texels;
};
std::optional<DataTexture> grade_data(const Params& params);

// The curve table's size.
inline constexpr std::uint32_t table_size = 1024;

// A LUT image as a ".cube" file gives it: N blue slices of N x N side by
// side, 8-bit RGBA.
struct LutImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
// Parses the text of a ".cube" file; an error text names what is wrong.
std::expected<LutImage, std::string> cube_to_image(std::string_view text);
// The LUT's texels as the kernels read them: colour decoded from sRGB bytes
// as the compositor's sRGB view does, alpha byte / 255.
cpu::Image lut_texels(const LutImage& lut);
// The cube size of a LUT image of w x h texels, when it holds one.
std::optional<std::uint32_t> lut_size(std::uint32_t w, std::uint32_t h);

}  // namespace deck_effects::fx::grade
