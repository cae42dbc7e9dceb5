/*
 * Restyles a layer by resampling it: mosaics, edge detection, channel shifts, jitter, painting and
 * a bevel. cpu sends the bevel and the median form of oil paint to their own multi-pass functions;
 * the other effects run through kernel, which picks a branch by the index from kind and handles
 * one pixel at a time. Parameters arrive as a flat list, so the meaning of p[n] depends on the
 * effect and on its parameter order. Texels are premultiplied, and code that works on colour alone
 * divides alpha out first and multiplies it back. padding has to match the sampling distances used
 * in kernel and bevel.
 */
#include "deck_effects/fx/stylize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "deck_effects/fx/adjustments.hpp"
#include "deck_effects/padding.hpp"
#include "rows.hpp"
#include "stylize_wgsl.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::stylize {
namespace {

constexpr std::string_view stylize_entries[] = {"stylize", "bevel", "oil_median", "oil_posterize",
                                                "oil_mix"};
constexpr ShaderModuleSpec modules[] = {
    {"stylize", wgsl::Joined<wgsl::stylize, wgsl::common>::value, stylize_entries},
};

using cpu::Texel;
using cpu::Vec2;
using Rgb = std::array<float, 3>;
constexpr float pi = std::numbers::pi_v<float>;

float radians(float degrees) { return degrees * pi / 180; }
Texel premul(Rgb c, float a) { return {c[0] * a, c[1] * a, c[2] * a, a}; }
std::uint32_t seed_of(float v) { return static_cast<std::uint32_t>(std::max(std::round(v), 0.0F)); }
// Rounds to steps + 1 evenly spaced levels, with 0 and 1 included. With steps = 4, 0.4 becomes
// floor(2.1) / 4 = 0.5. steps must be above 0.
float posterize(float c, float steps) {
  return std::floor(std::clamp(c, 0.0F, 1.0F) * steps + 0.5F) / steps;
}

// The mean of 4 x 4 samples over a square of width w around c.
Texel box_average(const gpu::EffectCtx& ctx, const cpu::Image& image, Vec2 c, float w) {
  Texel sum{0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      // Samples sit at the centres of a 4 by 4 grid, at -0.375, -0.125, 0.125 and 0.375 of w.
      const Vec2 at{c[0] + ((static_cast<float>(i) + 0.5F) / 4 - 0.5F) * w,
                    c[1] + ((static_cast<float>(j) + 0.5F) / 4 - 0.5F) * w};
      sum = cpu::k::add(sum, cpu::k::sample_layer(ctx, image, at));
    }
  return cpu::k::scale(sum, 1.0F / 16);
}

// p is read by position, and its layout changes with k. The branches for 0 to 3 share a cell
// origin and replace each pixel by an average taken near its cell's centre.
Texel kernel(std::uint32_t k, std::span<const float> p, const gpu::EffectCtx& ctx,
             const cpu::Image& image, std::uint32_t x, std::uint32_t y) {
  const Vec2 l = cpu::k::layer_pos(ctx, x, y);
  const Vec2 size = ctx.layer_size();
  const Texel here = image.get(x, y);
  if (k <= 3) {
    // The origin follows the effect's own parameters, so it starts at p[1] for 0 and 1, at p[2]
    // for 2 and at p[3] for 3. It is a fraction of the layer plus an offset counted in cells.
    const std::size_t n = std::max<std::size_t>(1, k);
    const Vec2 origin{p[n] * size[0] + p[n + 2] * p[0], p[n + 1] * size[1] + p[n + 3] * p[0]};
    const Vec2 q{l[0] - origin[0], l[1] - origin[1]};
    const auto at = [&](Vec2 c, float w) {
      return box_average(ctx, image, {c[0] + origin[0], c[1] + origin[1]}, w);
    };
    // Keeps the divisions by the cell size away from zero.
    const float s = std::max(p[0], 0.5F);
    if (k == 0)
      return at({(std::floor(q[0] / s) + 0.5F) * s, (std::floor(q[1] / s) + 0.5F) * s}, s);
    if (k == 1) {
      // Hexagons come from two rectangular grids, s wide and sqrt(3) * s high, the second shifted
      // by half a cell both ways. Choosing the nearer of the two centres splits the plane into
      // regular hexagons.
      const Vec2 r{s, 1.7320508F * s};
      const Vec2 a{(std::floor(q[0] / r[0]) + 0.5F) * r[0],
                   (std::floor(q[1] / r[1]) + 0.5F) * r[1]};
      const Vec2 b{(std::floor((q[0] - 0.5F * r[0]) / r[0]) + 0.5F) * r[0] + 0.5F * r[0],
                   (std::floor((q[1] - 0.5F * r[1]) / r[1]) + 0.5F) * r[1] + 0.5F * r[1]};
      const bool near_b =
          std::hypot(q[0] - b[0], q[1] - b[1]) < std::hypot(q[0] - a[0], q[1] - a[1]);
      return at(near_b ? b : a, 0.8F * s);
    }
    if (k == 2) return at(feature(q, s, seed_of(p[1]), 1).point, 0.25F * p[0]);
    // The jitter of 0.7 holds the dots nearer their cell centres than the full jitter used for
    // crystals.
    const Feature f = feature(q, s, seed_of(p[2]), 0.7F);
    const float rr = 0.5F * s * p[1];
    // Half a texel in layer units, which makes the dot's edge one texel wide. Outside the dots the
    // result is transparent.
    const float aa = 0.5F / ctx.density;
    const float cov = 1 - cpu::k::smoothstep(rr - aa, rr + aa, f.distance);
    return cpu::k::scale(at(f.point, 0.25F * s), cov);
  }
  if (k == 4) {
    // The Sobel taps move apart with density, so lines keep a similar width in layer units. In s
    // the first index is the column and the second the row.
    const float d = std::max(1.0F, std::round(ctx.density));
    Texel s[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        s[i][j] =
            cpu::k::sample(image, {static_cast<float>(x) + 0.5F + static_cast<float>(i - 1) * d,
                                   static_cast<float>(y) + 0.5F + static_cast<float>(j - 1) * d});
    Texel g{};
    for (int c = 0; c < 4; ++c) {
      const float gx =
          (s[2][0][c] + 2 * s[2][1][c] + s[2][2][c]) - (s[0][0][c] + 2 * s[0][1][c] + s[0][2][c]);
      const float gy =
          (s[0][2][c] + 2 * s[1][2][c] + s[2][2][c]) - (s[0][0][c] + 2 * s[1][0][c] + s[2][0][c]);
      g[c] = std::sqrt(gx * gx + gy * gy) * p[0];
    }
    // Alpha grows where the edge itself has alpha, so an outline can appear just outside the
    // shape; padding reserves 1 for it.
    const float a = std::clamp(std::max(here[3], g[3]), 0.0F, 1.0F);
    return {std::clamp(g[0], 0.0F, 1.0F) * a, std::clamp(g[1], 0.0F, 1.0F) * a,
            std::clamp(g[2], 0.0F, 1.0F) * a, a};
  }
  if (k == 5) {
    Vec2 off = cpu::k::rotate2({p[0], 0}, radians(p[1]));
    if (p[2] >= 0.5F) {
      const float half = 0.5F * std::hypot(size[0], size[1]);
      // In radial mode the shift grows with distance from the centre and equals p[0] at the
      // corners.
      off = {(l[0] - size[0] / 2) / half * p[0], (l[1] - size[1] / 2) / half * p[0]};
    }
    const Texel r = cpu::k::sample_layer(ctx, image, {l[0] + off[0], l[1] + off[1]});
    const Texel g = cpu::k::sample_layer(ctx, image, l);
    const Texel b = cpu::k::sample_layer(ctx, image, {l[0] - off[0], l[1] - off[1]});
    // Red and blue are taken from opposite sides while green stays put. Using the largest alpha
    // keeps each premultiplied channel within the alpha of the result.
    return {r[0], g[1], b[2], std::max({r[3], g[3], b[3]})};
  }
  if (k == 6) {
    const float grain = std::max(p[1], 0.25F);
    // All pixels of a grain cell share one hash and so move together, by up to p[0] on each axis.
    const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(std::floor(l[0] / grain)),
                                           static_cast<std::int32_t>(std::floor(l[1] / grain))};
    const std::uint32_t seed = seed_of(p[2]);
    const float jx = cpu::k::hash2k(cell, seed, 3) * 2 - 1;
    const float jy = cpu::k::hash2k(cell, seed, 4) * 2 - 1;
    return cpu::k::sample_layer(ctx, image, {l[0] + jx * p[0], l[1] + jy * p[0]});
  }
  // Averages the four quadrants around the pixel and favours the ones with little variation in
  // brightness. This smooths flat areas while edges stay sharp, because a quadrant that crosses an
  // edge gets little weight.
  if (k == 7) {
    const float r = p[0];
    Texel sum{0, 0, 0, 0};
    float weights = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      const float sx = (quadrant & 1) != 0 ? 1.0F : -1.0F;
      const float sy = (quadrant & 2) != 0 ? 1.0F : -1.0F;
      Texel mean{0, 0, 0, 0};
      float my = 0;
      float my2 = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          const Texel t = cpu::k::sample_layer(ctx, image,
                                               {l[0] + sx * static_cast<float>(i) / 3 * r,
                                                l[1] + sy * static_cast<float>(j) / 3 * r});
          const float y0 = cpu::k::luma({t[0], t[1], t[2]});
          mean = cpu::k::add(mean, t);
          my += y0;
          my2 += y0 * y0;
        }
      mean = cpu::k::scale(mean, 1.0F / 16);
      my /= 16;
      my2 /= 16;
      // Rounding can push the variance slightly below zero, hence the floor at 0.
      const float v = std::max(my2 - my * my, 0.0F);
      // The 0.001 prevents division by zero in flat areas. A flat quadrant weighs 1,000,000 and
      // one with variance 0.009 weighs 10,000, a hundred times less.
      const float w = 1 / ((0.001F + v) * (0.001F + v));
      sum = cpu::k::add(sum, cpu::k::scale(mean, w));
      weights += w;
    }
    const Texel painted = cpu::k::scale(sum, 1 / weights);
    Rgb colour = cpu::k::unpremul(painted);
    if (p[1] >= 2) {
      // p[1] counts levels, and posterize wants the number of intervals. The test above guarantees
      // at least 1.
      const float steps = std::round(p[1]) - 1;
      for (float& c : colour) c = posterize(c, steps);
    }
    const Rgb own = cpu::k::unpremul(here);
    for (std::size_t c = 0; c < 3; ++c)
      colour[c] = std::max(cpu::k::mixf(colour[c], own[c], 0.8F * p[2]), 0.0F);
    return cpu::k::mix(here, premul(colour, painted[3]), p[3]);
  }
  return here;
}

// Takes the median of each colour channel over a 3 by 3 block one layer unit apart, and keeps the
// pixel's own alpha. Running it repeatedly widens the effect.
cpu::Image median_pass(const cpu::Image& image, const gpu::EffectCtx& ctx) {
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> Texel {
    const Texel here = image.get(x, y);
    const Rgb own = cpu::k::unpremul(here);
    const Vec2 l = cpu::k::layer_pos(ctx, x, y);
    std::array<Rgb, 9> v{};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const Texel t = cpu::k::sample_layer(
            ctx, image, {l[0] + static_cast<float>(i - 1), l[1] + static_cast<float>(j - 1)});
        // A nearly transparent sample has no meaningful colour, so the pixel's own stands in and
        // the median is not drawn towards black at the edges.
        v[static_cast<std::size_t>(j * 3 + i)] = t[3] <= 0.00001F ? own : cpu::k::unpremul(t);
      }
    Rgb median{};
    for (std::size_t c = 0; c < 3; ++c) {
      std::array<float, 9> a{};
      for (std::size_t n = 0; n < 9; ++n) a[n] = v[n][c];
      // Sorts only the first five places, which is enough because the median of nine values is
      // a[4].
      for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t j = i + 1; j < 9; ++j)
          if (a[j] < a[i]) std::swap(a[i], a[j]);
      median[c] = a[4];
    }
    return premul(median, here[3]);
  });
}

// Runs the median passes, reduces the colours to a few levels, optionally applies detail against a
// blurred copy, and blends the result over the input by p[3]. At p[3] = 0 all of that is skipped.
cpu::Image median_oil(const cpu::Image& image, std::span<const float> p, const gpu::EffectCtx& ctx,
                      std::uint32_t passes) {
  if (p[3] == 0) return image;
  cpu::Image painted = image;
  for (std::uint32_t i = 0; i < passes; ++i) painted = median_pass(painted, ctx);
  const float steps = std::max(std::round(p[1]), 2.0F) - 1;
  painted = cpu::k::per_pixel(painted, [&](std::uint32_t x, std::uint32_t y) {
    const Texel t = painted.get(x, y);
    const Rgb c = cpu::k::unpremul(t);
    return premul({posterize(c[0], steps), posterize(c[1], steps), posterize(c[2], steps)}, t[3]);
  });
  if (p[2] > 0) {
    // The clamp is applied in layer units and density after it, so the limits hold at any
    // resolution.
    const double sigma = std::clamp(p[5] * 0.35F, 0.5F, 4.0F) * ctx.density;
    const cpu::Image low = cpu::gaussian_blur(painted, false, sigma, sigma);
    for (std::size_t i = 0; i < painted.pixels.size(); ++i)
      painted.pixels[i] = adjustments::detail(painted.pixels[i], low.pixels[i], p[2] * 0.8F);
  }
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    return cpu::k::mix(image.get(x, y), painted.get(x, y), p[3]);
  });
}

// Two Gaussian blurs in a row equal one whose sigma is the root of the summed squares. A size of 6
// and softening of 4 give hypot(3, 4) = 5. padding repeats this formula without density, so keep
// the two in step.
float bevel_sigma(std::span<const float> p, float density) {
  return std::hypot(p[2] * 0.5F, p[8]) * density;
}

// Treats the blurred alpha as a height map, derives a normal from its slope and lights it from the
// direction given by p[0] and p[1].
cpu::Image bevel(const cpu::Image& image, std::span<const float> p, const gpu::EffectCtx& ctx) {
  const float sigma = bevel_sigma(p, ctx.density);
  const cpu::Image relief = sigma <= 0.05F ? image : cpu::gaussian_blur(image, false, sigma, sigma);
  // A wider blur flattens the slopes, so the relief strength is multiplied by the size to make up
  // for it. The sign flip turns a raised edge into a sunken one.
  float k = 0.5F * p[2] * ctx.density * p[3];
  if (p[7] >= 0.5F) k = -k;
  const float az = radians(p[0]);
  const float alt = radians(p[1]);
  // The y component is negated because image rows run downwards while the angle is measured
  // upwards.
  const std::array<float, 3> light{std::cos(az) * std::cos(alt), -std::sin(az) * std::cos(alt),
                                   std::sin(alt)};
  const Rgb hi_colour = cpu::k::srgb_to_linear({p[9], p[10], p[11]});
  const Rgb sh_colour = cpu::k::srgb_to_linear({p[12], p[13], p[14]});
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> Texel {
    const Texel s = image.get(x, y);
    const auto ix = static_cast<std::int32_t>(x);
    const auto iy = static_cast<std::int32_t>(y);
    const float hx = cpu::k::load0(relief, ix + 1, iy)[3] - cpu::k::load0(relief, ix - 1, iy)[3];
    const float hy = cpu::k::load0(relief, ix, iy + 1)[3] - cpu::k::load0(relief, ix, iy - 1)[3];
    const std::array<float, 3> n0{-hx * k, -hy * k, 1};
    const float len = std::sqrt(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2]);
    // A flat surface has normal (0, 0, 1) and receives sin(alt). Subtracting that makes flat areas
    // 0, so they keep their colour; positive values are highlights and negative ones shadows.
    const float shade =
        (n0[0] * light[0] + n0[1] * light[1] + n0[2] * light[2]) / len - std::sin(alt);
    const float hi = std::max(shade, 0.0F) * p[4];
    const float sh = std::max(-shade, 0.0F) * p[5];
    // With p[6] on, the light also paints outside the shape, weighted by the missing alpha.
    // Otherwise alpha stays as it was.
    const float extra = p[6] >= 0.5F ? std::min(hi + sh, 1.0F) * (1 - s[3]) : 0.0F;
    const Rgb& extra_colour = hi > 0 ? hi_colour : sh_colour;
    Texel out{};
    for (std::size_t c = 0; c < 3; ++c) {
      // Shadow multiplies the colour towards sh_colour, then the highlight raises what is left
      // towards the alpha, the upper limit of a premultiplied channel.
      const float base = s[c] * (1 - sh * (1 - sh_colour[c]));
      out[c] = base + hi * hi_colour[c] * (s[3] - base) + extra * extra_colour[c];
    }
    out[3] = s[3] + extra;
    return out;
  });
}

}  // namespace

const Family FAMILY{"stylize", rows::stylize, modules, &padding, &cpu};

// The position in this list is the number that kernel branches on, so reordering it changes which
// effect runs. An id outside the list aborts, bevel included.
std::uint32_t kind(std::string_view id) {
  constexpr std::string_view ids[] = {"pixellate",   "hex_pixellate", "crystallize",
                                      "pointillize", "edges",         "chromatic_aberration",
                                      "diffuse",     "oil_paint"};
  for (std::uint32_t i = 0; i < std::size(ids); ++i)
    if (id == ids[i]) return i;
  std::fprintf(stderr, "stylize kernel effect\n");
  std::abort();
}

// Finds the nearest of the jittered points, one per cell of size s, by checking the pixel's cell
// and its eight neighbours. The same cell and seed give the same point, so pixels that share a
// nearest point form one facet. Point and distance come back in the units of p, and s must not be
// 0.
Feature feature(Vec2 p, float s, std::uint32_t seed, float jitter) {
  const Vec2 q{p[0] / s, p[1] / s};
  const float bx = std::floor(q[0]);
  const float by = std::floor(q[1]);
  Feature best{{0, 0}, 1e9F};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const std::array<std::int32_t, 2> c{static_cast<std::int32_t>(bx) + dx,
                                          static_cast<std::int32_t>(by) + dy};
      // jitter sets how far a point can stray from its cell centre: 0 pins it there, and 1 spreads
      // it over the whole cell.
      const Vec2 f{static_cast<float>(c[0]) + 0.5F + (cpu::k::hash2k(c, seed, 1) - 0.5F) * jitter,
                   static_cast<float>(c[1]) + 0.5F + (cpu::k::hash2k(c, seed, 2) - 0.5F) * jitter};
      const float d = std::hypot(q[0] - f[0], q[1] - f[1]) * s;
      if (d < best.distance) best = {{f[0] * s, f[1] * s}, d};
    }
  return best;
}

bool is_median_oil(const Params& params) {
  return params.id() == "oil_paint" && params.get("algorithm") >= 0.5F;
}

// One pass per two units of brush size, rounded up and capped at 8: a size of 5 gives 3 passes and
// a size of 0 gives none.
std::uint32_t median_passes(const Params& params) {
  return static_cast<std::uint32_t>(
      std::clamp(std::ceil(params.get("brushSize") * 0.5F), 0.0F, 8.0F));
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  // Has to come before kind, which aborts on this id.
  if (params.id() == "bevel") return bevel(image, params.values, ctx);
  if (is_median_oil(params)) return median_oil(image, params.values, ctx, median_passes(params));
  const std::uint32_t k = kind(params.id());
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) {
    return kernel(k, params.values, ctx, image, x, y);
  });
}

float padding(const Params& params, LayerSize size) {
  const std::string_view id = params.id();
  if (id == "pixellate" || id == "hex_pixellate" || id == "crystallize" || id == "pointillize")
    return params.get("size");
  // The median form keeps each pixel's own alpha, so it cannot grow beyond the layer. The other
  // form samples as far as the radius.
  if (id == "oil_paint") return is_median_oil(params) ? 0 : params.get("radius");
  if (id == "edges") return 1;
  if (id == "diffuse") return std::abs(params.get("amount"));
  if (id == "chromatic_aberration") {
    const float amount = std::abs(params.get("amount"));
    if (params.get("radial") < 0.5F) return amount;
    const float h = 0.5F * std::hypot(size[0], size[1]);
    // Written as a negation so that a NaN size also takes this way out, before the division by h.
    if (!(h > 0)) return amount;
    return std::max(h * outward_factor(amount / h), amount);
  }
  if (id == "bevel")
    return params.get("style") >= 0.5F
               ? std::hypot(params.get("size") * 0.5F, params.get("soften")) * 3 + 1
               : 0;
  return 0;
}

}  // namespace deck_effects::fx::stylize
