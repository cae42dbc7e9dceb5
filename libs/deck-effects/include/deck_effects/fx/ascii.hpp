// ASCII art with font glyphs: a layer redrawn as a grid of characters from a
// glyph atlas (supplied in the effect's data, built from a system font, or
// the bitmap font the program carries), each cell showing the glyph that
// best matches it by brightness, edge direction or both, in ink over an
// optional paper. CPU only: the runner reads such an instance back. The
// legacy 5 x 7 look is the retro family's own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "deck_effects/cpu.hpp"
#include "deck_effects/params.hpp"
#include "deck_model/effect_data.hpp"

namespace deck_effects::fx::ascii {

struct Glyph {
  std::vector<float> coverage;  // width x height, row-major, 0 to 1
  std::array<float, 2> direction{0, 0};
  char32_t character = U' ';
  float intensity = 0;  // the sum of the coverage
};

cpu::Image render(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx);

// The index in `glyphs` of the glyph with the strictly highest score of
// `metric` for the cell's `samples` (w x h of them); the first on ties.
std::size_t select(std::span<const float> samples, std::span<const Glyph> glyphs, std::uint32_t w,
                   std::uint32_t h, int metric);
// The vector along the edges of a w x h grid: (-(sum of the bottom row minus
// the top row), sum of the right column minus the left column).
std::array<float, 2> direction(std::span<const float> grid, std::uint32_t w, std::uint32_t h);
// The Laplacian of the blurred grey of `image` (grey in every channel).
cpu::Image edge_image(const cpu::Image& image, bool naive, float density);

// The atlas of the 7 x 13 bitmap font the program carries: the 95
// printable ASCII characters, space included. Built once.
const deck_model::effect_data::GlyphAtlas& BITOCRA();
// The 95-character atlas of an installed family at a pixel size, or nothing
// when the family is not installed (a substitute counts as missing, a
// metric alias fontconfig declares for it does not) or cannot be read.
std::optional<deck_model::effect_data::GlyphAtlas> system_atlas(std::string_view family,
                                                                float size);

// The bitmap font text parsed into an atlas (codes 32 to 126).
deck_model::effect_data::GlyphAtlas parse_bdf(std::string_view text);

}  // namespace deck_effects::fx::ascii
