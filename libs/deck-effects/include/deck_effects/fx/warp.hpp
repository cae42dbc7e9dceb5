// The "warp" family: eleven effects that move pixels without changing their
// colour: the radial warps `vortex` and `zig_zag`, the noise of `glass`, the
// tilings of category Tile & Mirror (`triangle_kaleidoscope`, `snowflake`,
// `tessera`, `pinwheel`, `shutters`, `brickwork`), `liquify` (four parameter
// brushes, or the editor's strokes from the "strokes" data) and
// `displacement_map` (shifts read from the effect's first image input).
// Every member is an inverse mapping sampled bilinearly. The CPU operation is
// here; the GPU operation, running the entry "warp" of the WGSL module
// "warp", lives in deck_effects_gpu (deck_effects/gpu/families.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/cpu.hpp"

namespace deck_model::effect_data {
struct LiquifyStroke;
struct LiquifyStrokes;
}  // namespace deck_model::effect_data

namespace deck_effects::fx::warp {

extern const Family FAMILY;

// vortex 0, zig_zag 1, glass 2, triangle_kaleidoscope 3, snowflake 4,
// tessera 5, pinwheel 6, shutters 7, brickwork 8, liquify 9,
// displacement_map 10; another effect is a fault of the program ("warp")
// and stops it. Liquify with stroke data runs as 11 on the GPU.
std::uint32_t kind(const EffectInfo& info);

// The source position for output layer position `l` of kinds 0 to 9; none
// where the output is transparent. Kinds 10 and up return `l`.
std::optional<cpu::Vec2> warp(std::uint32_t kind, std::span<const float> p, cpu::Vec2 size,
                              cpu::Vec2 l, float density);
// Keeps a position at least half a texel inside the layer.
cpu::Vec2 clamp_frame(cpu::Vec2 position, cpu::Vec2 size, float density);

// Start x, y and end x, y as fractions of the layer; radius (fraction of the
// shorter side, scaled), strength, mode, 0.
using StrokeRow = std::array<std::array<float, 4>, 2>;
StrokeRow stroke_row(const deck_model::effect_data::LiquifyStroke& stroke, float radius_scale);
// How the strokes' radii follow a layer resized since they were drawn.
float radius_scale(const deck_model::effect_data::LiquifyStrokes& strokes, cpu::Vec2 size);
// The stroke data under "strokes", if any.
const deck_model::effect_data::LiquifyStrokes* strokes(const Params& params);
cpu::Vec2 apply_stroke(cpu::Vec2 position, cpu::Vec2 size, const StrokeRow& row);

// The bilinear map colour at a map texel position, its indices wrapped
// around the map or clamped to its edge.
cpu::Texel map_sample(const cpu::Image& map, cpu::Vec2 position, bool wrap);
// The source position of `displacement_map` for output position `l`.
cpu::Vec2 displaced(std::span<const float> p, cpu::Vec2 size, const cpu::Image& map, cpu::Vec2 l);

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images);

float padding(const Params& params, LayerSize size);

}  // namespace deck_effects::fx::warp
