// The GPU halves of the families built so far: each family's operation as
// `gpu::family_gpu` hands it out, and the paint inputs of the effects that
// paint. Every operation consumes its input texture: it returns it, or a new
// texture after releasing it; a failed step gives the input back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "deck_effects/gpu/renderer.hpp"
#include "deck_effects/params.hpp"

namespace deck_effects::fx {

namespace shadow {
// The passes of the CPU operation with the entries of the "outline" module.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace shadow

namespace reveal {
// One dispatch of "reveal" with the kind in unsigned slot 0.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace reveal

namespace blur {
// The renderer's box passes for `box_blur`, one dispatch of the sampling
// blurs' entry, or a Gaussian copy and "blur_mix" with the mode in u[0].x.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace blur

namespace color {
// One dispatch of "adjust_color" with the kind in unsigned slot 0.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace color

namespace adjustments {
// Nothing for an identity, else "adjustment" with the kind in unsigned slot
// 0, then for `basic` the texture and clarity passes of "basic_detail".
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace adjustments

namespace grade {
// "grade" with the kind in unsigned slot 0 and, bound as `aux`, the data
// texture (flag 1 in unsigned slot 1) or the LUT image; `lut` without an
// image input returns its input.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace grade

namespace restore {
// `average` by the "average_reduce" pyramid and one "restore" paint; the
// others "restore" over a Gaussian copy (or z passes over their own input).
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace restore

namespace retro {
// One dispatch of "retro" with the member in unsigned slot 0; error
// diffusion and font ASCII art return their input (they are read back).
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace retro

namespace ntsc {
// The input itself: the look is drawn on the CPU after a read-back.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace ntsc

namespace halftone {
// One dispatch of "halftone" with the member in unsigned slot 0.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace halftone

namespace distort {
// One dispatch of "distort" with the member in unsigned slot 0.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace distort

namespace warp {
// One dispatch of "warp" with the kind in unsigned slot 0: the source as
// `aux` too, the map image for displacement_map (its input without one), or
// for liquify strokes kind 11, their count in unsigned slot 1 and their rows
// in a data texture (its input for an empty list).
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace warp

namespace stylize {
// "stylize" with the member in unsigned slot 0; "bevel" over a blurred copy;
// the median oil paint's passes, with "basic_detail" for its detail.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace stylize

namespace generate {
// One dispatch of "generate" with the kind in unsigned slot 0 and the effect
// time in float slot 39; `fill` adds its paint settings and input. A pattern
// fill without an image returns its input.
gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input);
}  // namespace generate

namespace paint {
// The thirteen paint settings written into float slots 24 to 36.
gpu::GpuParams gpu_params(const Params& params, gpu::GpuParams block);
// What to bind as `aux` and its input kind: 1 the gradient texture of the
// clean stops (when there are any and they fit a texture row), 2 the
// effect's first image input for the pattern style; none otherwise, and the
// kernel falls back to the two-colour gradient.
std::optional<std::pair<::gpu::TextureView, std::uint32_t>> gpu_input(gpu::Run& run,
                                                                      const Params& params);
}  // namespace paint

}  // namespace deck_effects::fx
