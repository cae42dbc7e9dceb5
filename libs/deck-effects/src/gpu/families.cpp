// The GPU operations of the families and the paint inputs.
// They run the same passes as the CPU operations, in the same order.
#include "deck_effects/gpu/families.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "deck_effects/fx/adjustments.hpp"
#include "deck_effects/fx/blur.hpp"
#include "deck_effects/fx/color.hpp"
#include "deck_effects/fx/distort.hpp"
#include "deck_effects/fx/generate.hpp"
#include "deck_effects/fx/grade.hpp"
#include "deck_effects/fx/halftone.hpp"
#include "deck_effects/fx/restore.hpp"
#include "deck_effects/fx/retro.hpp"
#include "deck_effects/fx.hpp"
#include "deck_effects/fx/paint.hpp"
#include "deck_effects/fx/reveal.hpp"
#include "deck_effects/fx/shadow.hpp"
#include "deck_effects/fx/stylize.hpp"
#include "deck_effects/fx/warp.hpp"
#include "deck_model/effect_data.hpp"

namespace deck_effects::fx {

namespace paint {

gpu::GpuParams gpu_params(const Params& params, gpu::GpuParams block) {
  for (std::size_t i = 0; i < settings.size(); ++i) block.f[first_slot + i] = setting(params, i);
  return block;
}

std::optional<std::pair<::gpu::TextureView, std::uint32_t>> gpu_input(gpu::Run& run,
                                                                      const Params& params) {
  const float style = std::round(params.get("fillStyle"));
  if (style == 1 || style == 2) {
    const std::vector<Stop> clean = stops(params);
    if (clean.empty() || clean.size() > run.device.limits().max_texture_dimension_2d)
      return std::nullopt;
    std::vector<std::array<float, 4>> texels;
    texels.reserve(clean.size() * 2);
    for (const Stop& s : clean) texels.push_back(s.second);
    for (const Stop& s : clean) texels.push_back({s.first, 0, 0, 0});
    auto view = run.data_texture(static_cast<std::uint32_t>(clean.size()), texels);
    if (!view) return std::nullopt;
    return std::pair{*view, 1U};
  }
  if (style == 3) {
    if (auto image = run.input(0)) return std::pair{*image, 2U};
  }
  return std::nullopt;
}

}  // namespace paint

namespace shadow {
namespace {

// Seeds the field at the threshold in float slot 39 and runs the
// jump-flooding steps for `reach` texels, ping-ponging pool textures.
::gpu::Result<gpu::PoolTex> field(gpu::Run& run, const gpu::GpuParams& block, const gpu::PoolTex& source,
                                  float reach) {
  auto cur = run.kernel("outline_seed", block, source, source);
  if (!cur) return cur;
  for (std::uint32_t step : jfa_steps(reach)) {
    auto next = run.kernel("outline_jfa", block.with_u(1, step), *cur, *cur);
    run.release(std::move(*cur));
    if (!next) return next;
    cur = std::move(next);
  }
  return cur;
}

// The result in place of the input, which goes back to the pool; the input
// itself when a step failed.
gpu::PoolTex finish(gpu::Run& run, gpu::PoolTex input, ::gpu::Result<gpu::PoolTex> result) {
  if (!result) return input;
  run.release(std::move(input));
  return std::move(*result);
}

gpu::PoolTex inner_shadow(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params);
  auto mask = run.kernel("inner_mask", block, input, input);
  if (!mask) return input;
  gpu::PoolTex m = std::move(*mask);
  if (params.get("spread") > 0) {
    if (auto spread = run.spread(m, -params.get("spread") * run.ctx.density)) {
      run.release(std::move(m));
      m = std::move(*spread);
    }
  }
  m = run.gaussian(std::move(m), static_cast<double>(params.get("blur")) * 0.5 * run.ctx.density);
  auto out = run.kernel("inner_combine", block, input, m);
  run.release(std::move(m));
  return finish(run, std::move(input), std::move(out));
}

gpu::PoolTex stroke(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const float style = std::round(params.get("fillStyle"));
  if (style == 3 && !run.input(0)) return input;
  const gpu::GpuParams block = paint::gpu_params(params, gpu::GpuParams::from_params(params).with(39, 0.5F));
  auto f = field(run, block, input, run.ctx.density * params.get("size"));
  if (!f) return input;
  if (params.get("fillStyle") < 0.5F) {
    auto out = run.kernel("stroke_combine", block, input, *f);
    run.release(std::move(*f));
    return finish(run, std::move(input), std::move(out));
  }
  auto coverage = run.kernel("stroke_combine", block.with_u(0, 1), input, *f);
  run.release(std::move(*f));
  if (!coverage) return input;
  const auto fill = paint::gpu_input(run, params);
  auto painted =
      fill ? run.kernel_view("stroke_paint", block.with_u(2, fill->second), *coverage, fill->first)
           : run.kernel("stroke_paint", block, *coverage, *coverage);
  run.release(std::move(*coverage));
  if (!painted) return input;
  auto out = run.kernel("stroke_merge", block, input, *painted);
  run.release(std::move(*painted));
  return finish(run, std::move(input), std::move(out));
}

gpu::PoolTex outline_fire(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with(39, 0.125F);
  auto f = field(run, block, input, run.ctx.density * 68);
  if (!f) return input;
  auto out = run.kernel("fire_combine", block, input, *f);
  run.release(std::move(*f));
  return finish(run, std::move(input), std::move(out));
}

}  // namespace

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::string_view id = params.id();
  if (id == "inner_shadow") return inner_shadow(run, params, std::move(input));
  if (id == "stroke") return stroke(run, params, std::move(input));
  if (id == "outline_fire") return outline_fire(run, params, std::move(input));
  std::fprintf(stderr, "shadow family effect %.*s\n", static_cast<int>(id.size()), id.data());
  std::abort();
}

}  // namespace shadow

namespace reveal {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, kind(*params.info));
  auto out = run.kernel("reveal", block, input, input);
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace reveal

namespace blur {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::string_view id = params.id();
  if (id == "box_blur") {
    const std::uint32_t r[] = {box_radius(params, run.ctx.density)};
    return run.boxes(std::move(input), r, r);
  }
  const gpu::GpuParams block = gpu::GpuParams::from_params(params);
  const auto mode = mix_mode(id);
  if (!mode) {
    const std::string_view entry = id == "disc_blur" ? std::string_view("lens_blur") : id;
    auto out = run.kernel(entry, block, input, input);
    if (!out) return input;
    run.release(std::move(input));
    return std::move(*out);
  }
  auto copy = run.copy(input);
  if (!copy) return input;
  gpu::PoolTex blurred = run.gaussian(std::move(*copy), mix_sigma(params, run.ctx.density));
  auto out = run.kernel("blur_mix", block.with_u(0, *mode), input, blurred);
  run.release(std::move(blurred));
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace blur

namespace color {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, kind(*params.info));
  auto out = run.kernel("adjust_color", block, input, input);
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace color

namespace adjustments {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  if (is_identity(params)) return input;
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, kind(*params.info));
  auto adjusted = run.kernel("adjustment", block, input, input);
  if (!adjusted) return input;
  run.release(std::move(input));
  gpu::PoolTex cur = std::move(*adjusted);
  if (kind(*params.info) != 0) return cur;
  const std::pair<float, float> passes[] = {{params.at(6), texture_sigma}, {params.at(7), clarity_sigma}};
  for (const auto& [amount, sigma] : passes) {
    if (!(amount > 0)) continue;
    auto copy = run.copy(cur);
    if (!copy) continue;
    gpu::PoolTex blurred = run.gaussian(std::move(*copy), static_cast<double>(sigma * run.ctx.density));
    auto next = run.kernel("basic_detail", gpu::GpuParams::zero().with(0, amount), cur, blurred);
    run.release(std::move(blurred));
    if (!next) continue;
    run.release(std::move(cur));
    cur = std::move(*next);
  }
  return cur;
}

}  // namespace adjustments

namespace grade {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::uint32_t k = kind(*params.info);
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, k);
  ::gpu::Result<gpu::PoolTex> out = std::unexpected(::gpu::Error{});
  if (k == 2) {
    const auto table = run.input(0);
    if (!table) return input;
    out = run.kernel_view("grade", block, input, *table);
  } else {
    const auto data = grade_data(params);
    std::optional<::gpu::TextureView> view;
    if (data && data->width <= run.device.limits().max_texture_dimension_2d) {
      if (auto made = run.data_texture(data->width, data->texels)) view = *made;
    }
    out = view ? run.kernel_view("grade", block.with_u(1, 1), input, *view) : run.kernel("grade", block, input, input);
  }
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace grade

namespace restore {
namespace {

// The frame's mean by the reduction pyramid, then painted over the frame.
gpu::PoolTex average(gpu::Run& run, gpu::PoolTex input) {
  const auto [x0, y0, x1, y1] = pixel_frame(run.ctx, input.width, input.height);
  if (x1 <= x0 || y1 <= y0) return input;
  const std::uint32_t w = x1 - x0;
  const std::uint32_t h = y1 - y0;
  std::optional<gpu::PoolTex> level;
  std::uint32_t lw = w;
  std::uint32_t lh = h;
  std::uint32_t stride = 1;
  do {
    const gpu::GpuParams block = gpu::GpuParams::zero()
                                     .with_u(0, w)
                                     .with_u(1, h)
                                     .with_u(2, stride)
                                     .with_u(4, level ? 0 : x0)
                                     .with_u(5, level ? 0 : y0);
    lw = (lw + 1) / 2;
    lh = (lh + 1) / 2;
    auto next = run.sized_kernel("average_reduce", block, level ? *level : input, {lw, lh});
    if (level) run.release(std::move(*level));
    if (!next) return input;
    level = std::move(*next);
    stride *= 2;
  } while (lw > 1 || lh > 1);
  auto out = run.kernel("restore", gpu::GpuParams::zero(), input, *level);
  run.release(std::move(*level));
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::uint32_t k = kind(*params.info);
  if (k == 0) return average(run, std::move(input));
  const auto st = settings(params, k);
  const gpu::GpuParams block = gpu::GpuParams::zero().with_u(0, k).with(0, st[0]).with(1, st[1]).with(2, st[2]);
  const auto radius = low_radius(k, st);
  if (!radius) {
    gpu::PoolTex cur = std::move(input);
    for (int pass = 0; pass < static_cast<int>(st[2]); ++pass) {
      auto next = run.kernel("restore", block, cur, cur);
      if (!next) break;
      run.release(std::move(cur));
      cur = std::move(*next);
    }
    return cur;
  }
  if (is_identity(k, st)) return input;
  auto copy = run.copy(input);
  if (!copy) return input;
  gpu::PoolTex low = run.gaussian(std::move(*copy), static_cast<double>(*radius * run.ctx.density));
  auto out = run.kernel("restore", block, input, low);
  run.release(std::move(low));
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace restore

namespace halftone {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, kind(*params.info));
  auto out = run.kernel("halftone", block, input, input);
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace halftone

namespace retro {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::uint32_t k = kind(*params.info);
  // Diffusion and the font ASCII art are drawn on the CPU after a read-back.
  if (k == 0 && uses_diffusion(params)) return input;
  if (k == 1 && (params.get("font") >= 0.5F || params.data("glyphAtlas") != nullptr)) return input;
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, k);
  auto out = run.kernel("retro", block, input, input);
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace retro

namespace ntsc {

gpu::PoolTex gpu(gpu::Run& /*run*/, const Params& /*params*/, gpu::PoolTex input) { return input; }

}  // namespace ntsc

namespace distort {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, kind(*params.info));
  auto out = run.kernel("distort", block, input, input);
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace distort

namespace warp {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::uint32_t k = kind(*params.info);
  const gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, k);
  ::gpu::Result<gpu::PoolTex> out = std::unexpected(::gpu::Error{});
  if (const auto* data = k == 9 ? strokes(params) : nullptr) {
    if (data->strokes.empty()) return input;
    // Two texels a stroke, as many strokes a row as the device allows.
    const std::size_t d = run.device.limits().max_texture_dimension_2d;
    const std::size_t count = std::min(data->strokes.size(), (d / 2) * d);
    const std::size_t per_row = std::min(d / 2, count);
    const std::size_t rows = (count + per_row - 1) / per_row;
    const float scale = radius_scale(*data, run.ctx.layer_size());
    std::vector<std::array<float, 4>> texels(per_row * 2 * rows, {0, 0, 0, 0});
    for (std::size_t i = 0; i < count; ++i) {
      const StrokeRow row = stroke_row(data->strokes[i], scale);
      const std::size_t at = (i / per_row) * per_row * 2 + 2 * (i % per_row);
      texels[at] = row[0];
      texels[at + 1] = row[1];
    }
    auto view = run.data_texture(static_cast<std::uint32_t>(per_row * 2), texels);
    if (!view) return input;
    out = run.kernel_view("warp", block.with_u(0, 11).with_u(1, static_cast<std::uint32_t>(count)), input, *view);
  } else if (k != 10) {
    out = run.kernel("warp", block, input, input);
  } else {
    const auto map = run.input(0);
    if (!map) return input;
    out = run.kernel_view("warp", block, input, *map);
  }
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace warp

namespace stylize {
namespace {

// Hands `input` back, its replacement taking its place when the step made one.
gpu::PoolTex step(gpu::Run& run, gpu::PoolTex input, ::gpu::Result<gpu::PoolTex> next) {
  if (!next) return input;
  run.release(std::move(input));
  return std::move(*next);
}

gpu::PoolTex median_oil(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  if (params.get("intensity") == 0) return input;
  const gpu::GpuParams block = gpu::GpuParams::from_params(params);
  auto copy = run.copy(input);
  if (!copy) return input;
  gpu::PoolTex painted = std::move(*copy);
  for (std::uint32_t i = 0; i < median_passes(params); ++i)
    painted = step(run, std::move(painted), run.kernel("oil_median", block, painted, painted));
  painted = step(run, std::move(painted), run.kernel("oil_posterize", block, painted, painted));
  if (params.get("detail") > 0) {
    if (auto low = run.copy(painted)) {
      const double sigma = std::clamp(params.get("brushSize") * 0.35F, 0.5F, 4.0F) * run.ctx.density;
      gpu::PoolTex blurred = run.gaussian(std::move(*low), sigma);
      const gpu::GpuParams amount = gpu::GpuParams::zero().with(0, params.get("detail") * 0.8F);
      painted = step(run, std::move(painted), run.kernel("basic_detail", amount, painted, blurred));
      run.release(std::move(blurred));
    }
  }
  auto out = run.kernel("oil_mix", block, input, painted);
  run.release(std::move(painted));
  return step(run, std::move(input), std::move(out));
}

}  // namespace

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  if (is_median_oil(params)) return median_oil(run, params, std::move(input));
  const gpu::GpuParams block = gpu::GpuParams::from_params(params);
  if (params.id() == "bevel") {
    auto copy = run.copy(input);
    if (!copy) return input;
    const float sigma = std::hypot(params.get("size") * 0.5F, params.get("soften")) * run.ctx.density;
    gpu::PoolTex relief = run.gaussian(std::move(*copy), sigma);
    auto out = run.kernel("bevel", block, input, relief);
    run.release(std::move(relief));
    return step(run, std::move(input), std::move(out));
  }
  auto out = run.kernel("stylize", block.with_u(0, kind(params.id())), input, input);
  return step(run, std::move(input), std::move(out));
}

}  // namespace stylize

namespace generate {

gpu::PoolTex gpu(gpu::Run& run, const Params& params, gpu::PoolTex input) {
  const std::uint32_t k = kind(*params.info);
  gpu::GpuParams block = gpu::GpuParams::from_params(params).with_u(0, k).with(39, params.time);
  ::gpu::Result<gpu::PoolTex> out = std::unexpected(::gpu::Error{});
  if (k == 0) {
    const float style = std::round(params.get("fillStyle"));
    if (style == 3 && !run.input(0)) return input;
    block = paint::gpu_params(params, block);
    const auto fill = paint::gpu_input(run, params);
    out = fill ? run.kernel_view("generate", block.with_u(2, fill->second), input, fill->first)
               : run.kernel("generate", block, input, input);
  } else {
    out = run.kernel("generate", block, input, input);
  }
  if (!out) return input;
  run.release(std::move(input));
  return std::move(*out);
}

}  // namespace generate

}  // namespace deck_effects::fx
