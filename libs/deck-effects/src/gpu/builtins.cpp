// The four built-in effects on the GPU, and the box passes, Gaussian and
// alpha spread that the families and the compositor use too. They reproduce
// the CPU kernels: same box radii, same edge rule, same colour formulas.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deck_effects/cpu.hpp"
#include "deck_effects/gpu/renderer.hpp"

namespace deck_effects::gpu {
namespace {

std::uint32_t groups(std::uint32_t n, std::uint32_t size) { return (n + size - 1) / size; }

std::array<std::uint32_t, 3> tiles(const PoolTex& t) { return {groups(t.width, 16), groups(t.height, 16), 1}; }

}  // namespace

PoolTex EffectRenderer::boxes(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool,
                              PoolTex tex, std::span<const std::uint32_t> horizontal,
                              std::span<const std::uint32_t> vertical) {
  PoolTex cur = std::move(tex);
  const auto pass = [&](std::uint32_t r, bool across) {
    auto out = pool.acquire(device, cur.width, cur.height);
    if (!out) return;  // the pass is left out; the blur is weaker, never wrong in size
    const std::uint32_t b = std::clamp(4 * r, 32U, 256U);
    const GpuParams block = GpuParams::zero().with_u(0, r).with_u(2, b);
    const auto wg = across ? std::array<std::uint32_t, 3>{groups(cur.height, 64), groups(cur.width, b), 1}
                           : std::array<std::uint32_t, 3>{groups(cur.width, 64), groups(cur.height, b), 1};
    auto done = dispatch_view(device, encoder, across ? Builtin::BoxH : Builtin::BoxV, block, cur, cur.view, *out, wg);
    if (!done) {
      pool.release(std::move(*out));
      return;
    }
    pool.release(std::move(cur));
    cur = std::move(*out);
  };
  for (auto r : horizontal)
    if (r > 0) pass(r, true);
  for (auto r : vertical)
    if (r > 0) pass(r, false);
  return cur;
}

PoolTex EffectRenderer::gaussian(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool,
                                 PoolTex tex, double sigma) {
  if (!(sigma > 0.05)) return tex;
  const auto r = cpu::box_radii(3, sigma);
  return boxes(device, encoder, pool, std::move(tex), r, r);
}

std::optional<PoolTex> EffectRenderer::spread_shadow(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder,
                                                     TexturePool& pool, const PoolTex& src, float length) {
  const float erode = length < 0 ? 1.0F : 0.0F;
  const float a = std::min(std::abs(length), static_cast<float>(std::max(src.width, src.height)));
  if (!(a > 0)) return std::nullopt;
  const float whole = std::floor(a);
  const float frac = a - whole;
  std::optional<PoolTex> result;
  bool failed = false;
  const auto pass = [&](bool x_axis, float step, float mix) {
    if (failed) return;
    auto tmp = pool.acquire(device, src.width, src.height);
    if (!tmp) {
      failed = true;
      return;
    }
    GpuParams block = GpuParams::zero();
    block.f[0] = x_axis ? step : 0;
    block.f[1] = x_axis ? 0 : step;
    block.f[2] = mix;
    block.f[3] = erode;
    const PoolTex& source = result ? *result : src;
    auto done = dispatch_view(device, encoder, Builtin::ShadowSpread, block, source, source.view, *tmp, tiles(*tmp));
    if (!done) {
      pool.release(std::move(*tmp));
      failed = true;
      return;
    }
    if (result) pool.release(std::move(*result));
    result = std::move(*tmp);
  };
  for (bool x_axis : {true, false}) {
    float done = 0;
    while (done < whole) {
      const float step = std::min(whole - done, 2 * done + 1);
      pass(x_axis, step, 1);
      done += step;
    }
    if (frac > 0) pass(x_axis, 1, frac);
  }
  if (failed && result) {
    pool.release(std::move(*result));
    result.reset();
  }
  return result;
}

PoolTex EffectRenderer::apply_inputs(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool,
                                     const Params& params, const EffectCtx& ctx, PoolTex input,
                                     std::span<const std::optional<::gpu::TextureView>> images) {
  ++effects_;
  const std::string_view id = params.id();
  if (const Family* f = family(id)) {
    Run run{*this, device, encoder, pool, images, ctx};
    return family_gpu(*f)(run, params, std::move(input));
  }
  const float density = ctx.density;
  // One kernel into a fresh texture of the input's size; on failure the
  // caller keeps what it has.
  const auto single = [&](Builtin kernel, const GpuParams& block, const PoolTex& src,
                          const ::gpu::TextureView& aux) -> std::optional<PoolTex> {
    auto out = pool.acquire(device, src.width, src.height);
    if (!out) return std::nullopt;
    if (!dispatch_view(device, encoder, kernel, block, src, aux, *out, tiles(*out))) {
      pool.release(std::move(*out));
      return std::nullopt;
    }
    return std::move(*out);
  };

  if (id == "gaussian_blur") {
    const double sigma = static_cast<double>(params.get("sigma")) * density;
    if (!(sigma > 0.05)) return input;
    const auto r = cpu::box_radii(3, sigma);
    return boxes(device, encoder, pool, std::move(input), r, r);
  }
  if (id == "hue_saturation") {
    GpuParams block = GpuParams::zero().with_u(1, params.get("colorize") >= 0.5F ? 1 : 0);
    block.f[0] = params.get("hue") / 360;
    block.f[1] = params.get("saturation") / 100;
    block.f[2] = params.get("lightness") / 100;
    block.f[4] = params.get("colorizeHue") / 360;
    block.f[5] = params.get("colorizeSaturation") / 100;
    block.f[6] = params.get("colorizeLightness") / 100;
    auto out = single(Builtin::HueSaturation, block, input, input.view);
    if (!out) return input;
    pool.release(std::move(input));
    return std::move(*out);
  }
  if (id == "glow") {
    const std::uint32_t flag = params.get("basedOnAlpha") >= 0.5F ? 1 : 0;
    auto bright = single(Builtin::GlowBright, GpuParams::zero().with_u(1, flag).with(0, params.get("threshold") / 100),
                         input, input.view);
    if (!bright) return input;
    const double sigma = std::max(static_cast<double>(params.get("radius")) * density * 0.384, 0.5);
    const auto r = cpu::box_radii(3, sigma);
    PoolTex blurred = boxes(device, encoder, pool, std::move(*bright), r, r);
    auto out = single(Builtin::GlowCombine, GpuParams::zero().with_u(1, flag).with(0, params.get("intensity")), input,
                      blurred.view);
    pool.release(std::move(blurred));
    if (!out) return input;
    pool.release(std::move(input));
    return std::move(*out);
  }
  if (id == "drop_shadow") {
    GpuParams s = GpuParams::zero();
    s.f[0] = cpu::k::srgb_to_linear1(params.get("red"));
    s.f[1] = cpu::k::srgb_to_linear1(params.get("green"));
    s.f[2] = cpu::k::srgb_to_linear1(params.get("blue"));
    s.f[3] = params.get("opacity");
    s.f[4] = params.get("offsetX") * density;
    s.f[5] = params.get("offsetY") * density;
    std::optional<PoolTex> spread = spread_shadow(device, encoder, pool, input, params.get("spread") * density);
    const PoolTex& m = spread ? *spread : input;
    auto shadow = single(Builtin::ShadowMask, s, m, m.view);
    if (spread) pool.release(std::move(*spread));
    if (!shadow) return input;
    const double sigma = static_cast<double>(params.get("blur")) * 0.5 * density;
    PoolTex blurred = std::move(*shadow);
    if (sigma > 0.05) {
      const auto r = cpu::box_radii(3, sigma);
      blurred = boxes(device, encoder, pool, std::move(blurred), r, r);
    }
    auto out = single(Builtin::ShadowCombine, GpuParams::zero(), input, blurred.view);
    pool.release(std::move(blurred));
    if (!out) return input;
    pool.release(std::move(input));
    return std::move(*out);
  }
  std::fprintf(stderr, "unknown effect %.*s\n", static_cast<int>(id.size()), id.data());
  std::abort();
}

}  // namespace deck_effects::gpu
