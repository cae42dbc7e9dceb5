/*
 * Draws effects that follow the outline of a layer's alpha: a shadow inside it, a stroke along it
 * and flames around it. The inner shadow shifts, erodes and blurs a copy of the alpha. Stroke and
 * fire both start from distance_field, which runs the passes listed by jfa_steps and stores, for
 * each texel, offsets to the nearest texel inside and outside the shape. cpu selects the effect by
 * id, and padding must reserve at least the distance that effect draws outside the layer.
 * Parameters are in layer units and are multiplied by ctx.density to get texels.
 */
#include "deck_effects/fx/shadow.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "deck_effects/fx/contour.hpp"
#include "deck_effects/fx/paint.hpp"
#include "outline_wgsl.hpp"
#include "paint_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::shadow {
namespace {

constexpr std::string_view outline_entries[] = {"inner_mask",   "inner_combine",  "outline_seed",
                                                "outline_jfa",  "stroke_combine", "stroke_paint",
                                                "stroke_merge", "fire_combine"};
constexpr ShaderModuleSpec modules[] = {
    {"outline", wgsl::Joined<wgsl::outline, wgsl::paint, wgsl::common>::value, outline_entries},
};

// The id is a string_view, which need not end in a null character, so its length is passed as the
// precision.
[[noreturn]] void unreachable(std::string_view id) {
  std::fprintf(stderr, "shadow family effect %.*s\n", static_cast<int>(id.size()), id.data());
  std::abort();
}

float length2(float x, float y) { return std::sqrt(x * x + y * y); }

// One three-tap minimum along an axis, blended in by `weight`.
cpu::Image erode_pass(const cpu::Image& image, bool x_axis, std::int32_t step, float weight) {
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const auto xi = static_cast<std::int32_t>(x);
    const auto yi = static_cast<std::int32_t>(y);
    const std::int32_t dx = x_axis ? step : 0;
    const std::int32_t dy = x_axis ? 0 : step;
    const float a = image.get(x, y)[3];
    const float m = std::min(
        {a, cpu::k::load0(image, xi - dx, yi - dy)[3], cpu::k::load0(image, xi + dx, yi + dy)[3]});
    // Only alpha carries the mask. A weight of 0.25 moves it a quarter of the way towards the
    // minimum.
    return {0, 0, 0, a + (m - a) * weight};
  });
}

// Shrinks the alpha by r texels per axis: steps that each reach as far as
// everything eroded so far plus one, then the fraction blended in.
cpu::Image erode(cpu::Image mask, float r) {
  const float whole = std::floor(r);
  const float frac = r - whole;
  for (bool x_axis : {true, false}) {
    float done = 0;
    while (done < whole) {
      // After eroding by done, a texel already holds the minimum over 2 * done + 1 neighbours, so
      // a step of that size still leaves no gap between the three taps. A radius of 10 takes steps
      // of 1, 3 and 6 instead of ten single ones.
      const float step = std::min(whole - done, 2 * done + 1);
      mask = erode_pass(mask, x_axis, static_cast<std::int32_t>(step), 1);
      done += step;
    }
    if (frac > 0) mask = erode_pass(mask, x_axis, 1, frac);
  }
  return mask;
}

// The shadow is the complement of the shifted, shrunken and blurred alpha: it is strong where that
// mask no longer covers the layer. The order matters, since eroding after the blur would cut into
// the soft edge.
cpu::Image inner_shadow(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx) {
  const float density = ctx.density;
  const auto c = cpu::k::srgb_to_linear({p.get("red"), p.get("green"), p.get("blue")});
  // The clamp keeps the value inside the int32 range before the cast; a larger float would make
  // the conversion undefined.
  const auto ox =
      static_cast<std::int32_t>(std::round(std::clamp(p.get("offsetX") * density, -1e8F, 1e8F)));
  const auto oy =
      static_cast<std::int32_t>(std::round(std::clamp(p.get("offsetY") * density, -1e8F, 1e8F)));
  cpu::Image mask = cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    return {0, 0, 0,
            cpu::k::load0(image, static_cast<std::int32_t>(x) - ox,
                          static_cast<std::int32_t>(y) - oy)[3]};
  });
  // Limits the erosion to the longer image side, which also keeps the integer step in range.
  const float r =
      std::min(p.get("spread") * density, static_cast<float>(std::max(image.width, image.height)));
  if (r > 0) mask = erode(std::move(mask), r);
  // The blur parameter counts as two standard deviations: a blur of 10 at density 2 gives a sigma
  // of 10 texels.
  const double sigma = static_cast<double>(p.get("blur")) * 0.5 * density;
  mask = cpu::gaussian_blur(mask, false, sigma, sigma);
  const float opacity = p.get("opacity");
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const float k = (1 - std::clamp(mask.get(x, y)[3], 0.0F, 1.0F)) * opacity;
    // Mixes the premultiplied source towards the shadow colour times the source alpha. Alpha is
    // left alone, so the shadow cannot spill outside the shape.
    return {c[0] * k * s[3] + s[0] * (1 - k), c[1] * k * s[3] + s[1] * (1 - k),
            c[2] * k * s[3] + s[2] * (1 - k), s[3]};
  });
}

// Combines a premultiplied stroke with the source by position. 0 puts the stroke behind the
// source, 1 puts it on top, and other values draw it on top but clip it to the source alpha, which
// stays unchanged.
cpu::Texel merge(const cpu::Texel& s, const cpu::Texel& layer, std::int32_t position) {
  if (position == 0) return cpu::k::add(s, cpu::k::scale(layer, 1 - s[3]));
  if (position == 1) return cpu::k::add(layer, cpu::k::scale(s, 1 - layer[3]));
  const float keep = 1 - layer[3];
  return {layer[0] * s[3] + s[0] * keep, layer[1] * s[3] + s[1] * keep,
          layer[2] * s[3] + s[2] * keep, s[3]};
}

// Turns the distance field into a signed distance, then into band coverage, optional dashes and a
// fill colour. Fill style 3 needs the first extra image as its pattern; without it the input is
// returned unchanged.
cpu::Image stroke(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx,
                  std::span<const std::optional<cpu::Image>> images) {
  const float style = std::round(p.get("fillStyle"));
  const cpu::Image* pattern = !images.empty() && images[0] ? &*images[0] : nullptr;
  if (style == 3 && !pattern) return image;
  const float density = ctx.density;
  const float w = p.get("size") * density;
  const cpu::Image field = distance_field(image, 0.5F, w);
  const auto position = static_cast<std::int32_t>(std::round(p.get("position")));
  const float opacity = p.get("opacity");
  const bool dashed = p.get("dashEnabled") >= 0.5F && p.get("dashGap") > 0;
  const float dash_length = p.get("dashLength");
  const float period = dash_length + p.get("dashGap");
  const float phase = p.get("dashPhase");
  std::optional<contour::Contour> outline;
  // Tracing the contour is needed just for dashes, and the later dereference of outline relies on
  // the same dashed flag.
  if (dashed) outline = contour::Contour::from_alpha(image);
  const std::vector<paint::Stop> stops = paint::stops(p);
  const cpu::Vec2 size = ctx.layer_size();
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const cpu::Texel& f = field.get(x, y);
    const bool is_in = s[3] >= 0.5F;
    // Negative inside, positive outside. Offsets run from texel centre to texel centre, while the
    // edge lies between the two, hence the half texel.
    float sd = is_in ? -(length2(f[2], f[3]) - 0.5F) : length2(f[0], f[1]) - 0.5F;
    // Close to the edge the source alpha is more precise than whole texel offsets. An alpha of 0.5
    // maps to distance 0, so the stroke follows the antialiased outline.
    if (std::abs(sd) < 1) sd = 0.5F - std::clamp(s[3], 0.0F, 1.0F);
    float coverage = 0;
    // The outer stroke also covers the whole interior, and the inner one also covers the exterior.
    // merge hides the surplus, by drawing the source on top in one case and by clipping to its
    // alpha in the other, so no seam opens at the edge.
    if (position == 0) {
      coverage = std::clamp(w - sd + 0.5F, 0.0F, 1.0F);
    } else if (position == 1) {
      coverage = std::clamp(0.5F * w - std::abs(sd) + 0.5F, 0.0F, 1.0F);
    } else {
      coverage = std::clamp(sd + w + 0.5F, 0.0F, 1.0F);
    }
    float dash = 1;
    if (dashed) {
      // The offset leads to the nearest texel on the other side of the edge, so that arclength can
      // place this pixel along the contour.
      const cpu::Vec2 offset = is_in ? cpu::Vec2{f[2], f[3]} : cpu::Vec2{f[0], f[1]};
      const std::optional<float> arc = outline->arclength(x, y, offset);
      if (!arc) {
        dash = 0;
      } else {
        // The arc length is converted to layer units before the phase is added. fmod keeps the
        // sign of its first argument, so a negative phase needs the correction below. With dash 6
        // and gap 4, arc 23 gives m = 3, inside a dash, while arc 28 gives m = 8, inside a gap.
        float m = std::fmod(*arc / density + phase, period);
        if (m < 0) m += std::abs(period);
        dash = std::clamp((dash_length - m) * density + 0.5F, 0.0F, 1.0F);
      }
    }
    if (coverage * dash <= 0) return s;
    const cpu::Texel fill = paint::color_at(p, cpu::k::layer_pos(ctx, x, y), size, stops, pattern);
    const float a = coverage * opacity * dash * fill[3];
    return merge(s, {fill[0] * a, fill[1] * a, fill[2] * a, a}, position);
  });
}

// Places flames on texels outside the shape, using their distance to it and noise that scrolls
// with time. The low alpha threshold of 0.125 makes soft edges count as shape. The limit of 68
// layer units appears in the field reach, in the early return and in padding, and has to stay
// equal in all three.
cpu::Image outline_fire(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx) {
  const float density = ctx.density;
  const cpu::Image field = distance_field(image, 0.125F, 68 * density);
  const float amount = p.get("amount");
  const float time = p.get("time");
  const bool flame_only = p.get("flameOnly") >= 0.5F;
  using cpu::k::smoothstep;
  using cpu::k::value_noise;
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const cpu::Texel base = flame_only ? cpu::Texel{0, 0, 0, 0} : s;
    const float ox = field.get(x, y)[0];
    const float oy = field.get(x, y)[1];
    const float texels = length2(ox, oy);
    const float distance = std::max(0.0F, texels - 0.5F) / density;
    if (s[3] >= 0.125F || distance >= 68 || amount == 0) return base;
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    // The vertical part of the direction to the shape: 1 right above it, 0 beside or below it.
    // Flames above grow tallest.
    const float up = std::clamp(oy / std::max(texels, 1.0F), 0.0F, 1.0F);
    // Adding time to y makes the noise pattern travel upwards, since y points down.
    const cpu::Vec2 flow{l[0], l[1] + 76 * time};
    const float sway = value_noise({flow[0] * 0.022F, flow[1] * 0.037F}, 131) - 0.5F;
    const float broad = value_noise({(flow[0] + 17 * sway) * 0.067F, flow[1] * 0.025F}, 37);
    const float detail = value_noise({flow[0] * 0.16F, flow[1] * 0.09F}, 73);
    const float tongues = smoothstep(0.12F, 0.86F, 0.76F * broad + 0.24F * detail);
    // Local flame height, at most 49 units at amount 1. With up and tongues both 0 it shrinks to
    // 49 * 0.27 * 0.2, about 2.6 units.
    const float height =
        49 * (0.76F + 0.24F * amount) * cpu::k::mixf(0.27F, 1, up) * cpu::k::mixf(0.2F, 1, tongues);
    // 1 at the outline, 0 at the flame tip and negative beyond it.
    const float heat = 1 - distance / height;
    const float body = smoothstep(-0.04F, 0.32F, heat);
    const float halo = (1 - smoothstep(0, 21, distance)) * 0.29F;
    // Embers live in a grid of 11 by 13 units that rises faster than the flames, 88 against 76
    // units per unit of time. Hashes give each cell a spark position and a brightness, and cells
    // whose third hash is below 0.75 stay dark.
    const cpu::Vec2 grid{l[0] / 11, (l[1] + 88 * time) / 13};
    const float cx = std::floor(grid[0]);
    const float cy = std::floor(grid[1]);
    const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(cx),
                                           static_cast<std::int32_t>(cy)};
    const float centre_x = 0.22F + 0.56F * cpu::k::hash2k(cell, 173, 1);
    const float centre_y = 0.22F + 0.56F * cpu::k::hash2k(cell, 173, 2);
    const float ember =
        (1 - smoothstep(0.035F, 0.15F, length2(grid[0] - cx - centre_x, grid[1] - cy - centre_y))) *
        smoothstep(0.75F, 0.98F, cpu::k::hash2k(cell, 173, 3)) * up * smoothstep(8, 18, distance) *
        (1 - smoothstep(35, 66, distance));
    const float hot = std::max(smoothstep(0.66F, 1, heat), 1 - smoothstep(0.25F, 2.8F, distance));
    const float orange = std::max(smoothstep(0, 0.72F, heat), ember);
    const float g = 0.026F + 0.27F * orange + 0.53F * hot;
    const float b = 0.003F + 0.39F * hot;
    const float alpha = std::clamp((0.88F * body + halo + ember) * amount, 0.0F, 1.0F);
    const float keep = 1 - base[3];
    // The fire goes behind base, so it fills only what base leaves uncovered. Its red is 1 at full
    // alpha, which is why the first channel adds alpha itself.
    return {base[0] + alpha * keep, base[1] + g * alpha * keep, base[2] + b * alpha * keep,
            base[3] + alpha * keep};
  });
}

}  // namespace

const Family FAMILY{"shadow", rows::shadow, modules, &padding, &cpu};

// Jump flooding steps: the first power of two that is at least the reach plus 2, halved down to 1,
// then one more pass of 1 to repair leftover errors. A reach of 5 gives 8, 4, 2, 1, 1, and a reach
// of 0 or less gives 2, 1, 1.
std::vector<std::uint32_t> jfa_steps(float reach) {
  // Far beyond any texture side; keeps the shift below from overflowing.
  constexpr float cap = 1 << 24;
  const float n = reach > 0 ? std::ceil(std::min(reach, cap)) : 0.0F;
  const auto need = static_cast<std::uint32_t>(n) + 2;
  std::uint32_t s = 1;
  while (s < need) s <<= 1U;
  std::vector<std::uint32_t> out;
  for (; s != 0; s >>= 1U) out.push_back(s);
  out.push_back(1);
  return out;
}

// Channels 0 and 1 hold the offset in texels to the nearest texel at or above threshold, channels
// 2 and 3 the offset to the nearest one below it. A texel is its own nearest in one of the pairs,
// so that pair starts at 0 and the other at far, meaning nothing found yet.
cpu::Image distance_field(const cpu::Image& image, float threshold, float reach) {
  cpu::Image cur = cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    if (image.get(x, y)[3] >= threshold) return {0, 0, far, far};
    return {far, far, 0, 0};
  });
  const auto w = static_cast<std::int32_t>(image.width);
  const auto h = static_cast<std::int32_t>(image.height);
  for (std::uint32_t step : jfa_steps(reach)) {
    const auto s = static_cast<std::int32_t>(std::min<std::uint32_t>(step, 1U << 30U));
    // cur is replaced only after the pass has returned, so all neighbours are read from the
    // previous pass.
    cur = cpu::k::per_pixel(cur, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
      cpu::Texel best = cur.get(x, y);
      float bi = best[0] * best[0] + best[1] * best[1];
      float bo = best[2] * best[2] + best[3] * best[3];
      for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          // Uses 64 bits so that position plus step cannot overflow before the bounds check.
          const std::int64_t qx = std::int64_t{static_cast<std::int32_t>(x)} + std::int64_t{dx} * s;
          const std::int64_t qy = std::int64_t{static_cast<std::int32_t>(y)} + std::int64_t{dy} * s;
          if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
          const cpu::Texel& n =
              cur.get(static_cast<std::uint32_t>(qx), static_cast<std::uint32_t>(qy));
          const auto ddx = static_cast<float>(dx * s);
          const auto ddy = static_cast<float>(dy * s);
          // The neighbour's offset in channels c and c + 1, kept when nearer.
          const auto offer = [&](std::size_t c, float& kept) {
            // A neighbour that has found nothing has no usable offset to pass on.
            if (n[c] >= far) return;
            const float cx = n[c] + ddx;
            const float cy = n[c + 1] + ddy;
            const float l = cx * cx + cy * cy;
            // The strict comparison keeps the first candidate on a tie, so the scan order decides
            // between equal distances.
            if (l < kept) {
              best[c] = cx;
              best[c + 1] = cy;
              kept = l;
            }
          };
          offer(0, bi);
          offer(2, bo);
        }
      return best;
    });
  }
  return cur;
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> images) {
  const std::string_view id = params.id();
  if (id == "inner_shadow") return inner_shadow(image, params, ctx);
  if (id == "stroke") return stroke(image, params, ctx, images);
  if (id == "outline_fire") return outline_fire(image, params, ctx);
  unreachable(id);
}

float padding(const Params& params, LayerSize /*size*/) {
  const std::string_view id = params.id();
  // An outer or centred stroke reserves its full size plus one texel-wide margin unit; an inner
  // stroke is clipped to the layer and needs nothing.
  if (id == "stroke")
    return std::round(params.get("position")) <= 1 ? params.get("size") + 1 : 0.0F;
  if (id == "outline_fire") return params.get("amount") > 0 ? 68.0F : 0.0F;
  return 0;
}

}  // namespace deck_effects::fx::shadow
