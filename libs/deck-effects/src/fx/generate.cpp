/*
 * Draws generated effects on the CPU: fills, gradients, checkerboards, stripes, noise, grain and a
 * two-colour field. It also declares the family that pairs this path with the WGSL module.
 * Parameters arrive as one flat run of float slots whose meaning depends on the effect, so a slot
 * number makes sense only together with the kind that kind() derives from the effect id. For each
 * pixel, cpu finds the layer position, computes a colour and a coverage in linear light, and
 * passes them to composite, which merges them with the premultiplied source. Grain, masked noise
 * and the field build their result without composite. The shader reads the same slots with the
 * same formulas, so a change on one side needs its twin on the other.
 */
#include "deck_effects/fx/generate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "deck_effects/fx/noise.hpp"
#include "deck_effects/fx/paint.hpp"
#include "deck_effects/padding.hpp"
#include "generate_wgsl.hpp"
#include "paint_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::generate {
namespace {

// Must match the name of the @compute function in the WGSL text.
constexpr std::string_view generate_entries[] = {"generate"};
// The generate text calls noise_pattern from the noise text, plus helpers such as slot and
// paint_color that neither of the two defines, so the remaining parts have to be joined in.
constexpr ShaderModuleSpec modules[] = {
    {"generate", wgsl::Joined<wgsl::generate, wgsl::noise, wgsl::paint, wgsl::common>::value,
     generate_entries},
};

using cpu::Texel;
using cpu::Vec2;
using Rgb = std::array<float, 3>;
constexpr float pi = std::numbers::pi_v<float>;

float radians(float degrees) { return degrees * pi / 180; }
// Reads slots i to i + 2 as one sRGB colour and returns it in linear light, the space in which the
// blends below work. The span is not bounds-checked, so i + 2 must be a valid slot.
Rgb col(std::span<const float> p, std::size_t i) {
  return cpu::k::srgb_to_linear({p[i], p[i + 1], p[i + 2]});
}
Rgb mix3(Rgb a, Rgb b, float t) {
  return {cpu::k::mixf(a[0], b[0], t), cpu::k::mixf(a[1], b[1], t), cpu::k::mixf(a[2], b[2], t)};
}
// Negative values become 0 before the cast, because converting a negative float to an unsigned
// integer is undefined. 2.5 gives 3 and -4 gives 0.
std::uint32_t seed_of(float v) { return static_cast<std::uint32_t>(std::max(std::round(v), 0.0F)); }
// Uses floor rather than truncation, so negative input also lands in 0..1: -0.25 gives 0.75.
float fract(float v) { return v - std::floor(v); }

// Repeatable hash of a lattice point. d is the dot product of q with its own reversed components,
// each shifted by 31.32, and is then added to every component, as in gn_hash3 of the shader.
float hash3(std::array<float, 3> x) {
  const std::array<float, 3> q{fract(x[0] * 0.1031F), fract(x[1] * 0.1031F), fract(x[2] * 0.1031F)};
  const float d = q[0] * (q[2] + 31.32F) + q[1] * (q[1] + 31.32F) + q[2] * (q[0] + 31.32F);
  return fract((q[0] + d + q[1] + d) * (q[2] + d));
}

// Bilinear blend of the four lattice corners around a cell at one fixed z. The weights in w must
// already be smoothed. base_field calls this for two neighbouring z layers and blends them itself.
float plane(std::array<float, 3> c, std::array<float, 3> w) {
  const float a = hash3(c);
  const float b = hash3({c[0] + 1, c[1], c[2]});
  const float d = hash3({c[0], c[1] + 1, c[2]});
  const float e = hash3({c[0] + 1, c[1] + 1, c[2]});
  return cpu::k::mixf(cpu::k::mixf(a, b, w[0]), cpu::k::mixf(d, e, w[0]), w[1]);
}

}  // namespace

const Family FAMILY{"generate", rows::generate, modules, &no_padding, &cpu};

// The position in ids is the kind number that cpu, pattern and the shader compare against, so
// reordering or inserting an entry would send effects to the wrong branch. An id outside the list
// aborts the process.
std::uint32_t kind(const EffectInfo& info) {
  constexpr std::string_view ids[] = {"fill",         "linear_gradient", "radial_gradient",
                                      "checkerboard", "stripes",         "noise",
                                      "grain",        "base_field"};
  for (std::uint32_t i = 0; i < std::size(ids); ++i)
    if (info.id == ids[i]) return i;
  std::fprintf(stderr, "generator\n");
  std::abort();
}

float square(float x, float e) {
  return std::clamp((0.25F - std::abs(x - std::floor(x) - 0.5F)) / (2 * e) + 0.5F, 0.0F, 1.0F);
}

// Plain noise as a value in 0..1, used by cpu as a mask and by pattern as a blend factor. Slot 6
// is the feature size, held at 0.5 or more so that the division stays finite.
float noise_t(std::span<const float> p, Vec2 l) {
  const float scale = std::max(p[6], 0.5F);
  const Vec2 q{l[0] / scale, l[1] / scale};
  const std::uint32_t seed = seed_of(p[9]);
  float n = cpu::k::fbm(q, seed, static_cast<std::int32_t>(std::round(p[7])), 0.5F);
  const float style = std::round(p[10]);
  // Styles 1 and 2 fold the noise around its middle and are complements of each other: n = 0.4
  // gives 0.8 in style 1 and 0.2 in style 2.
  if (style == 1) n = 1 - std::abs(2 * n - 1);
  if (style == 2) n = std::abs(2 * n - 1);
  // Style 3 discards the fbm value and takes the distance to the nearest of the points scattered
  // one per cell. The point of a neighbouring cell can be closer than the pixel's own, hence the 3
  // by 3 search.
  if (style == 3) {
    const float bx = std::floor(q[0]);
    const float by = std::floor(q[1]);
    float best = 9;
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x) {
        const std::array<std::int32_t, 2> c{static_cast<std::int32_t>(bx) + x,
                                            static_cast<std::int32_t>(by) + y};
        const float dx = static_cast<float>(c[0]) + cpu::k::hash2k(c, seed, 1) - q[0];
        const float dy = static_cast<float>(c[1]) + cpu::k::hash2k(c, seed, 2) - q[1];
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
      }
    n = std::clamp(best, 0.0F, 1.0F);
  }
  // Contrast around the midpoint: with slot 8 at 2, n = 0.7 becomes 0.9, while 0.5 stays where it
  // is.
  return std::clamp((n - 0.5F) * p[8] + 0.5F, 0.0F, 1.0F);
}

// Colour for kinds 1 and 2, with each other kind treated as plain noise. The last two numbers of
// the result are slot indices, not values: first the opacity slot, then the blend mode slot, which
// cpu looks up in p.
PatternResult pattern(std::uint32_t kind, std::span<const float> p, Vec2 l, Vec2 size) {
  if (kind == 1) {
    const float a = radians(p[6]);
    const Vec2 d{std::cos(a), std::sin(a)};
    // Length of the layer's projection onto the gradient direction, so t runs from 0 to 1 exactly
    // across the layer at any angle. For a 200 by 100 layer at 0 degrees the extent is 200, and x
    // = 150 gives 50 / 200 + 0.5 = 0.75.
    const float extent = std::abs(size[0] * d[0]) + std::abs(size[1] * d[1]);
    const float t = std::clamp(
        ((l[0] - size[0] / 2) * d[0] + (l[1] - size[1] / 2) * d[1]) / std::max(extent, 0.0001F) +
            0.5F,
        0.0F, 1.0F);
    return {mix3(col(p, 0), col(p, 3), t), 1, 7, 8};
  }
  if (kind == 2) {
    // Slot 8 scales half the layer diagonal: a 300 by 400 layer with slot 8 at 1 has radius 250.
    // The lower bound avoids a division by zero.
    const float r = std::max(p[8] * 0.5F * std::hypot(size[0], size[1]), 0.0001F);
    const float t =
        std::clamp(std::hypot(l[0] - p[6] * size[0], l[1] - p[7] * size[1]) / r, 0.0F, 1.0F);
    return {mix3(col(p, 0), col(p, 3), t), 1, 9, 10};
  }
  return {mix3(col(p, 0), col(p, 3), noise_t(p, l)), 1, 11, 12};
}

// Sums octaves of 3D value noise, shapes the sum by height in the layer, and picks one of two
// colours by a hard threshold. The result is premultiplied and takes nothing from the source
// pixel. uv[1] is flipped, so it is 1 at the top edge.
Texel base_field(Vec2 l, Vec2 size, std::span<const float> p, float time) {
  const Vec2 uv{l[0] / std::max(size[0], 1.0F), 1 - l[1] / std::max(size[1], 1.0F)};
  // The x axis is scaled by the aspect ratio so that noise cells stay square on wide layers. Time
  // scrolls x and y and moves through z, which changes the shape of the noise rather than its
  // place.
  std::array<float, 3> q{uv[0] * p[0] * size[0] / std::max(size[1], 1.0F) + p[3] * time,
                         uv[1] * p[0] + p[4] * time, p[2] * time};
  float sum = 0;
  float total = 0;
  float amplitude = 0.5F;
  // A fractional count rounds up to a whole octave at full weight: 2.3 runs three. At zero or
  // below the loop is skipped and relief becomes 0.
  const auto octaves = static_cast<int>(std::ceil(p[1]));
  for (int o = 0; o < octaves; ++o) {
    const std::array<float, 3> cell{std::floor(q[0]), std::floor(q[1]), std::floor(q[2])};
    std::array<float, 3> w{};
    for (std::size_t i = 0; i < 3; ++i) {
      const float f = q[i] - cell[i];
      // Smoothstep weight, flat at both ends, which hides the cell borders. f = 0.25 gives 0.0625
      // * 2.5 = 0.15625.
      w[i] = f * f * (3 - 2 * f);
    }
    const float v = cpu::k::mixf(plane(cell, w), plane({cell[0], cell[1], cell[2] + 1}, w), w[2]);
    sum += amplitude * v;
    total += amplitude;
    // The shift matters as much as the scale: without it the point 0 would map to itself, and the
    // octaves would line up there.
    for (float& c : q) c = c * 2.03F + 19.7F;
    amplitude *= 0.5F;
  }
  const float relief = total > 0 ? sum / total : 0;
  const float fieldv =
      std::pow(std::clamp(uv[1], 0.0F, 1.0F), p[7]) * (p[6] + p[5] * relief) * p[8];
  // at is the first slot of a colour whose alpha sits three slots later: 13 to 16 at or above the
  // threshold, 9 to 12 below it.
  const std::size_t at = fieldv >= 0.5F + 0.02F / 1.3F ? 13 : 9;
  const Rgb c = col(p, at);
  const float a = p[at + 3];
  return {c[0] * a, c[1] * a, c[2] * a, a};
}

// s is premultiplied and rgb is not. Mode 0 lays the colour over the source, mode 1 does so but
// keeps the source alpha, and other modes replace the source. With alpha 0.25 over a source alpha
// of 0.5, mode 0 gives 0.25 + 0.5 * 0.75 = 0.625 and mode 1 stays at 0.5.
Texel composite(const Texel& s, Rgb rgb, float mode, float alpha) {
  const Texel c{rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha, alpha};
  const float m = std::round(mode);
  if (m == 0)
    return {c[0] + s[0] * (1 - alpha), c[1] + s[1] * (1 - alpha), c[2] + s[2] * (1 - alpha),
            c[3] + s[3] * (1 - alpha)};
  if (m == 1)
    return {c[0] * s[3] + s[0] * (1 - alpha), c[1] * s[3] + s[1] * (1 - alpha),
            c[2] * s[3] + s[2] * (1 - alpha), s[3]};
  return c;
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images) {
  const std::uint32_t k = kind(*params.info);
  const std::span<const float> p = params.values;
  const Vec2 size = ctx.layer_size();
  const cpu::Image* fill_image = !images.empty() && images[0] ? &*images[0] : nullptr;
  // Fill style 3 without an image has nothing to draw, so the input comes back as it is.
  if (k == 0 && std::round(params.get("fillStyle")) == 3 && !fill_image) return image;
  // Built once here, since the stops do not vary from pixel to pixel. Kinds other than 0 do not
  // read them.
  const std::vector<paint::Stop> stops = k == 0 ? paint::stops(params) : std::vector<paint::Stop>{};
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> Texel {
    const Texel s = image.get(x, y);
    const Vec2 l = cpu::k::layer_pos(ctx, x, y);
    // Grain is handled ahead of the layer bounds test, so it also affects visible pixels that lie
    // outside the layer rectangle.
    if (k == 6) {
      if (s[3] <= 0) return s;
      const float grain = std::max(p[1], 0.25F);
      // floor comes before the cast so that cells left of or above the origin stay distinct: -0.5
      // goes to cell -1, where a bare cast would merge it with cell 0.
      const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(std::floor(l[0] / grain)),
                                             static_cast<std::int32_t>(std::floor(l[1] / grain))};
      const std::uint32_t seed = seed_of(p[3]);
      const float g0 = cpu::k::hash2k(cell, seed, 0);
      const Rgb g = p[2] >= 0.5F
                        ? Rgb{g0, g0, g0}
                        : Rgb{g0, cpu::k::hash2k(cell, seed, 1), cpu::k::hash2k(cell, seed, 2)};
      const Rgb u = cpu::k::unpremul(s);
      Texel out{0, 0, 0, s[3]};
      for (std::size_t c = 0; c < 3; ++c) {
        // The noise is centred on zero and added to the sRGB-encoded value, then decoded and
        // premultiplied again. With slot 0 at 0.2, a g of 0.75 adds 0.05.
        const float v = std::clamp(
            cpu::k::linear_to_srgb1(std::max(u[c], 0.0F)) + (g[c] - 0.5F) * p[0], 0.0F, 1.0F);
        out[c] = cpu::k::srgb_to_linear1(v) * s[3];
      }
      return out;
    }
    // Half-open bounds: a position exactly on the right or bottom edge counts as outside and keeps
    // the source pixel.
    if (l[0] < 0 || l[1] < 0 || l[0] >= size[0] || l[1] >= size[1]) return s;
    switch (k) {
      case 0: {
        const Texel paint = paint::color_at(params, l, size, stops, fill_image);
        const float alpha = paint[3] * p[3];
        const Rgb blended = paint::blend(cpu::k::unpremul(s), {paint[0], paint[1], paint[2]},
                                         static_cast<std::int32_t>(std::round(p[19])));
        return composite(s, blended, p[4], alpha);
      }
      case 3: {
        const float sz = std::max(p[6], 0.5F);
        // Softness in pattern units. With a size of 20, density 2 and slot 7 at 1, e is 0.0125.
        // square receives half of that, because q advances only 0.5 per tile, and the ramp comes
        // out 0.5 layer units wide.
        const float e = 0.5F / (sz * ctx.density * std::max(p[7], 0.05F));
        const float qx = (l[0] - p[10] * size[0]) / sz * 0.5F;
        const float qy = (l[1] - p[11] * size[1]) / sz * 0.5F;
        const float a = square(qx, e / 2);
        const float b = square(qy, e / 2);
        // Soft exclusive or: 1 when just one axis is high, 0 when both or neither are, which gives
        // the alternating tiles. A half-covered edge in one axis gives 0.5 whatever the other axis
        // holds.
        const float t = a + b - 2 * a * b;
        return composite(s, mix3(col(p, 0), col(p, 3), t), p[9],
                         cpu::k::mixf(p[12], p[13], t) * p[8]);
      }
      case 4: {
        const float w = std::max(p[6], 0.5F);
        const float e = 0.5F / (w * ctx.density * std::max(p[8], 0.05F));
        // Rotating the position by the negative angle turns the stripes by the positive one. After
        // that only the x component matters, and a full period is two stripe widths.
        const Vec2 r =
            cpu::k::rotate2({l[0] - p[11] * size[0], l[1] - p[12] * size[1]}, -radians(p[7]));
        const float t = square(r[0] / w / 2, e / 2);
        return composite(s, mix3(col(p, 0), col(p, 3), t), p[10],
                         cpu::k::mixf(p[13], p[14], t) * p[9]);
      }
      case 5: {
        // Below 0.5 the noise is painted as colour. From 0.5 up to 1.5 it scales the source pixel,
        // and from 1.5 on its inverse does, so no new colour enters.
        const float mask = p[13];
        if (p[14] >= 0.5F) {
          const noise::Pattern n = noise::pattern(p, l, size, s);
          if (mask >= 0.5F) return cpu::k::scale(s, mask < 1.5F ? n.t : 1 - n.t);
          return composite(s, n.rgb, p[12], p[11]);
        }
        if (mask >= 0.5F) {
          const float t = noise_t(p, l);
          return cpu::k::scale(s, mask < 1.5F ? t : 1 - t);
        }
        break;
      }
      case 7:
        return base_field(l, size, p, params.time);
      default:
        break;
    }
    // Reached by kinds 1 and 2, and by kind 5 when it is neither extended nor a mask. r.mode and
    // r.opacity are indices into p.
    const PatternResult r = pattern(k, p, l, size);
    return composite(s, r.rgb, p[r.mode], r.a * p[r.opacity]);
  });
}

}  // namespace deck_effects::fx::generate
