/*
 * Hides, cuts or dissolves a layer pixel by pixel on the CPU, and registers the WGSL module that
 * does the same on the GPU. cpu turns the effect id into a number through kind, then either
 * multiplies the source texel by a coverage factor (wipes, iris, corner mask) or returns a newly
 * built texel (scatter, transporter, liquid metal). Positions are in layer units, and ctx.density
 * converts to texels where an edge is antialiased. padding reports how far an effect can push
 * pixels outside the layer, so its formulas have to follow those in scatter and liquid_metal.
 */
#include "deck_effects/fx/reveal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "reveal_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::reveal {
namespace {

constexpr std::string_view reveal_entries[] = {"reveal"};
// The reveal source calls slot, sstep, hash2k, fbm and layer_pos without defining them, so it
// compiles only when joined with the common source.
constexpr ShaderModuleSpec modules[] = {
    {"reveal", wgsl::Joined<wgsl::reveal, wgsl::common>::value, reveal_entries},
};

constexpr float tau = 2 * std::numbers::pi_v<float>;

float length2(float x, float y) { return std::sqrt(x * x + y * y); }

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180; }

// Projects the pixel onto the wipe direction and fades it in across a band of width f. h is half
// the layer's extent along that direction. The band starts just before the layer and ends just
// past it, so 0 shows everything and 1 hides everything. For a 100 wide layer at 0 degrees with
// softness 0.1, h is 50 and f is 10; progress 0.5 gives e = -5, a band from -5 to 5 around the
// centre.
float linear_wipe(const Params& p, cpu::Vec2 l, cpu::Vec2 size) {
  const float a = radians(p.at(1));
  const float dx = std::cos(a);
  const float dy = std::sin(a);
  const float h = 0.5F * (std::abs(dx) * size[0] + std::abs(dy) * size[1]);
  // The lower bound keeps the two smoothstep edges apart when softness is 0.
  const float f = std::max(p.at(2) * 2 * h, 0.001F);
  const float e = -h - f + std::clamp(p.at(0), 0.0F, 1.0F) * (2 * h + f);
  return cpu::k::smoothstep(e, e + f, (l[0] - size[0] * 0.5F) * dx + (l[1] - size[1] * 0.5F) * dy);
}

// Keeps a disc around a centre given as a fraction of the layer size. big is the distance to the
// farthest corner, with absolute values so that a centre outside the layer works too. At progress
// 0 the soft band begins at big, leaving every corner visible; at 1 the radius is 0 and nothing
// remains.
float iris_wipe(const Params& p, cpu::Vec2 l, cpu::Vec2 size) {
  const float cx = p.at(0) * size[0];
  const float cy = p.at(1) * size[1];
  const float big = length2(std::max(std::abs(cx), std::abs(size[0] - cx)),
                            std::max(std::abs(cy), std::abs(size[1] - cy)));
  const float f = std::max(p.at(3) * big, 0.001F);
  const float r = (1 - std::clamp(p.at(2), 0.0F, 1.0F)) * (big + f);
  return 1 - cpu::k::smoothstep(r - f, r, length2(l[0] - cx, l[1] - cy));
}

// Maps a height to a brightness with hard bands, like a horizon mirrored in metal. t is a triangle
// wave that repeats every 2 units of v. Brightness falls from 0.92 at t = 0 to 0.32 at 0.45 and
// 0.04 at 0.5, jumps to 0.94 at 0.56, then settles at 0.49 at t = 1.
float chrome(float v) {
  using cpu::k::smoothstep;
  const float t = std::abs(cpu::k::fract(v * 0.5F) * 2 - 1);
  return 0.92F - 0.6F * smoothstep(0, 0.45F, t) - 0.28F * smoothstep(0.45F, 0.5F, t) +
         0.9F * smoothstep(0.5F, 0.56F, t) * (1 - 0.5F * smoothstep(0.56F, 1, t));
}

// Converting a float outside the target range is undefined in C++, so the value is clamped first.
// The upper bound is the largest float below 2^32.
std::uint32_t seed_of(float v) {
  return static_cast<std::uint32_t>(std::min(std::max(v, 0.0F), 4294967040.0F));
}

}  // namespace

const Family FAMILY{"reveal", rows::reveal, modules, &padding, &cpu};

// These numbers are shared with the switch in cpu and the one in the WGSL entry point, so all
// three have to change together. An unknown id aborts.
std::uint32_t kind(const EffectInfo& info) {
  const std::string_view id = info.id;
  if (id == "linear_wipe") return 0;
  if (id == "iris_wipe") return 1;
  if (id == "scatter") return 2;
  if (id == "transporter") return 3;
  if (id == "liquid_metal") return 4;
  if (id == "round_corners") return 5;
  if (id == "radial_wipe") return 6;
  std::fprintf(stderr, "reveal\n");
  std::abort();
}

// Signed distance to the mask's outline, negative inside. The ellipse branch is an approximation
// that is good near the outline; the k1 test avoids dividing by zero at the centre. The other
// branch is a rounded box: for a 100 by 50 layer with radius 10, the point (100, 25) gives dx = 10
// and dy = -15, hence 10 + 0 - 10 = 0, right on the edge.
float mask_distance(cpu::Vec2 l, cpu::Vec2 size, bool ellipse, float radius) {
  const float hx = size[0] * 0.5F;
  const float hy = size[1] * 0.5F;
  const float qx = l[0] - hx;
  const float qy = l[1] - hy;
  if (ellipse) {
    const float k0 = length2(qx / hx, qy / hy);
    const float k1 = length2(qx / (hx * hx), qy / (hy * hy));
    if (k1 < 0.000001F) return -std::min(hx, hy);
    return k0 * (k0 - 1) / k1;
  }
  const float r = std::clamp(radius, 0.0F, std::min(hx, hy));
  const float dx = std::abs(qx) - (hx - r);
  const float dy = std::abs(qy) - (hy - r);
  return length2(std::max(dx, 0.0F), std::max(dy, 0.0F)) + std::min(std::max(dx, dy), 0.0F) - r;
}

// Keeps the sector that runs clockwise from straight up through (1 - completion) of a turn. At
// 0.25 the first 270 degrees stay and the top left quarter is gone. The early returns matter
// because the antialiased seam at angle 0 would otherwise leave a faint line at both ends of the
// range.
float radial_coverage(cpu::Vec2 l, cpu::Vec2 size, float density, float completion) {
  if (completion <= 0) return 1;
  if (completion >= 1) return 0;
  const float qx = l[0] - size[0] * 0.5F;
  const float qy = l[1] - size[1] * 0.5F;
  const float angle = cpu::k::fract(std::atan2(qx, -qy) / tau) * tau;
  // Angle times radius in texels is an arc length, so the edge stays about one texel wide at any
  // distance. The minimum of 1 stops it from collapsing at the centre.
  const float edge = ((1 - completion) * tau - angle) * std::max(length2(qx, qy) * density, 1.0F);
  return cpu::k::smoothstep(-0.5F, 0.5F, edge);
}

// Works backwards: for each of 12 directions it asks which cell would have landed on this pixel,
// and samples the layer there. With a = 0 the reach is 0, so every direction points at the pixel
// itself and just the one its cell hashes to contributes.
cpu::Texel scatter(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx,
                   cpu::Vec2 l) {
  const float a = std::clamp(p.at(0), 0.0F, 1.0F);
  const float size = std::max(p.at(1), 0.5F);
  // padding uses the same a * sqrt(a) curve, and the two must agree or flying pieces get cut off.
  // At a = 0.25 the reach is 0.125 of the full distance.
  const float reach = p.at(2) * a * std::sqrt(a);
  const float base = radians(p.at(3));
  const std::uint32_t seed = seed_of(p.at(5));
  cpu::Texel acc{0, 0, 0, 0};
  for (std::uint32_t k = 0; k < 12; ++k) {
    const float direction = base + ((static_cast<float>(k) + 0.5F) / 12 - 0.5F) * tau * p.at(4);
    const float speed = 0.35F + 0.65F * cpu::k::fract(static_cast<float>(k) * 0.618034F);
    const cpu::Vec2 home{l[0] - std::cos(direction) * reach * speed,
                         l[1] - std::sin(direction) * reach * speed};
    const std::array<std::int32_t, 2> cell{static_cast<std::int32_t>(std::floor(home[0] / size)),
                                           static_cast<std::int32_t>(std::floor(home[1] / size))};
    // A cell flies in one direction only, picked by its hash. Without this test it would show up
    // in all 12.
    if (static_cast<std::uint32_t>(std::floor(cpu::k::hash2k(cell, seed, 0) * 12)) != k) continue;
    // The fade starts at a different amount for each cell and ends at most at 0.7 + 0.3 = 1, so
    // every cell is gone when a reaches 1.
    const float hk = cpu::k::hash2k(cell, seed, 1) * 0.7F;
    const float v = 1 - cpu::k::smoothstep(hk, hk + 0.3F, a);
    // Composites front to back: earlier directions cover later ones through the remaining 1 -
    // acc[3].
    acc = cpu::k::add(acc, cpu::k::scale(cpu::k::sample_layer(ctx, image, home), v * (1 - acc[3])));
  }
  return acc;
}

cpu::Texel transporter(const cpu::Texel& s, const Params& p, cpu::Vec2 l) {
  const float a = std::clamp(p.at(0), 0.0F, 1.0F);
  const float size = std::max(p.at(1), 0.5F);
  const float phase = std::max(p.at(2), 0.0F);
  const auto tint = cpu::k::srgb_to_linear({p.at(3), p.at(4), p.at(5)});
  const std::uint32_t seed = seed_of(p.at(6));
  const auto col = static_cast<std::int32_t>(std::floor(l[0] / size));
  // Columns start at different times, up to 0.5 apart. The 1.8 is the sum of 1, that 0.5 and the
  // 0.3 by which solid lags. At a = 0 solid is therefore 1 in every column and no sparks show; at
  // a = 1 lead is at most 0 and the texel is empty.
  const float lead = (1 - a) * 1.8F - cpu::k::hash2k({col, 0}, seed, 0) * 0.5F;
  const float pre = std::clamp(lead, 0.0F, 1.0F);
  const float solid = std::clamp(lead - 0.3F, 0.0F, 1.0F);
  const std::array<std::int32_t, 2> cell{col,
                                         static_cast<std::int32_t>(std::floor(l[1] / (2 * size)))};
  const float i = std::floor(phase);
  const std::uint32_t iu = seed_of(i);
  // Blends two hashes taken at consecutive whole phases, so the flicker stays continuous when
  // phase passes an integer.
  const float n = cpu::k::mixf(cpu::k::hash2k(cell, seed + iu, 1),
                               cpu::k::hash2k(cell, seed + iu + 1, 1), phase - i);
  // Cubing the noise leaves few bright cells: 0.5 drops to 0.125. Sparks need pre above 0 and
  // solid below 1, which confines them to the transition.
  const float spark = n * n * n * cpu::k::smoothstep(0, 0.15F, pre) * (1 - solid) * 1.6F;
  return {s[0] * solid + tint[0] * spark * s[3], s[1] * solid + tint[1] * spark * s[3],
          s[2] * solid + tint[2] * spark * s[3], std::clamp(s[3] * (solid + spark), 0.0F, 1.0F)};
}

cpu::Texel liquid_metal(const cpu::Image& image, const Params& p, const gpu::EffectCtx& ctx,
                        cpu::Vec2 l) {
  const float a = std::clamp(p.at(0), 0.0F, 1.0F);
  const float flow = p.at(3);
  const float scale = std::max(p.at(2), 1.0F);
  const auto tint = cpu::k::srgb_to_linear({p.at(4), p.at(5), p.at(6)});
  const cpu::Vec2 u{l[0] / scale, l[1] / scale};
  // Two noise fields, remapped from 0..1 to -1..1, shift the sampling point by up to p.at(1), the
  // distance padding reserves as ripple. The shift does not depend on a, which blends just the
  // metal shading.
  const float wx = cpu::k::fbm({u[0] + 0.6F * flow, u[1]}, 11, 2, 0.5F) * 2 - 1;
  const float wy = cpu::k::fbm({u[0] + 31.7F, u[1] + 0.6F * flow}, 23, 2, 0.5F) * 2 - 1;
  const cpu::Vec2 q{l[0] + wx * p.at(1), l[1] + wy * p.at(1)};
  const auto at = [&](float dx, float dy) {
    return cpu::k::sample_layer(ctx, image, {q[0] + dx, q[1] + dy});
  };
  const cpu::Texel s2 = at(0, 0);
  // The alpha difference across 3 layer units acts as a surface slope. It is positive where alpha
  // grows to the right or downwards, so the rim light falls on left and top edges.
  const float gx = at(1.5F, 0)[3] - at(-1.5F, 0)[3];
  const float gy = at(0, 1.5F)[3] - at(0, -1.5F)[3];
  const float height = ctx.layer_size()[1];
  const float v =
      q[1] / std::max(height, 1.0F) + gy * 0.35F + gx * 0.1F +
      (cpu::k::fbm({u[0] * 1.5F + flow, u[1] * 1.5F + 0.3F * flow}, 37, 2, 0.5F) - 0.5F) * 0.5F +
      0.1F;
  const float rim = std::clamp((gx + gy) * 0.6F, 0.0F, 1.0F) * 0.5F;
  const float c = chrome(v);
  const cpu::Texel metal{(tint[0] * c + rim) * s2[3], (tint[1] * c + rim) * s2[3],
                         (tint[2] * c + rim) * s2[3], s2[3]};
  return cpu::k::mix(s2, metal, a);
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t member = kind(*params.info);
  const cpu::Vec2 size = ctx.layer_size();
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const cpu::Texel& s = image.get(x, y);
    const cpu::Vec2 l = cpu::k::layer_pos(ctx, x, y);
    float k = 1;
    switch (member) {
      case 0:
        k = linear_wipe(params, l, size);
        break;
      case 1:
        k = iris_wipe(params, l, size);
        break;
      case 2:
        return scatter(image, params, ctx, l);
      case 3:
        return transporter(s, params, l);
      case 4:
        return liquid_metal(image, params, ctx, l);
      case 5: {
        const float sd = mask_distance(l, size, std::round(params.at(1)) >= 1, params.at(0));
        // Coverage is 0.5 on the outline and runs from 1 to 0 over one texel.
        k = std::clamp(0.5F - sd * ctx.density, 0.0F, 1.0F);
        break;
      }
      default:
        k = radial_coverage(l, size, ctx.density, params.at(0));
        break;
    }
    // Scaling all four premultiplied channels fades colour and alpha together.
    return cpu::k::scale(s, k);
  });
}

float padding(const Params& params, LayerSize /*size*/) {
  const std::string_view id = params.id();
  if (id == "liquid_metal") return params.get("ripple");
  if (id == "scatter") {
    const float a = std::clamp(params.get("amount"), 0.0F, 1.0F);
    return params.get("distance") * a * std::sqrt(a);
  }
  // The other effects only dim or recolour texels in place, so they need no room outside the
  // layer.
  return 0;
}

}  // namespace deck_effects::fx::reveal
