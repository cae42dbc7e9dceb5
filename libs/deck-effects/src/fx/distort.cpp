/*
 * Bends a layer by working backwards: for each output pixel, warp computes the layer position to
 * read, and cpu samples the image there or leaves the pixel clear when there is none. kind turns
 * the effect's id into the number that selects the formula, here and in the WGSL module. Lengths
 * are given as fractions of the layer's shorter side and angles in degrees. padding is worked out
 * separately from the same parameters and tells how far the result may reach past the layer, so it
 * has to be kept in step with warp.
 */
#include "deck_effects/fx/distort.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "deck_effects/padding.hpp"
#include "distort_wgsl.hpp"
#include "rows.hpp"
#include "wgsl.hpp"

namespace deck_effects::fx::distort {
namespace {

constexpr std::string_view distort_entries[] = {"distort"};
constexpr ShaderModuleSpec modules[] = {
    {"distort", wgsl::Joined<wgsl::distort, wgsl::geometry, wgsl::common>::value, distort_entries},
};

constexpr float pi = std::numbers::pi_v<float>;
constexpr float tau = 2 * pi;

float radians(float degrees) { return degrees * pi / 180; }
float length(cpu::Vec2 v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
// With a unit dir, s is a distance in the same units as c.
cpu::Vec2 along(cpu::Vec2 c, cpu::Vec2 dir, float s) {
  return {c[0] + dir[0] * s, c[1] + dir[1] * s};
}

}  // namespace

const Family FAMILY{"distort", rows::distort, modules, &padding, &cpu};

// The position in this list is the case number in warp and in the WGSL text, so new ids belong at
// the end. An unknown id aborts.
std::uint32_t kind(const EffectInfo& info) {
  constexpr std::string_view ids[] = {
      "bulge",        "pinch",   "twirl",         "hole",         "spherize",
      "ripple",       "wave",    "circle_splash", "light_tunnel", "polar_coordinates",
      "kaleidoscope", "displace"};
  for (std::uint32_t i = 0; i < std::size(ids); ++i)
    if (info.id == ids[i]) return i;
  std::fprintf(stderr, "distortion\n");
  std::abort();
}

std::optional<cpu::Vec2> warp(std::uint32_t kind, std::span<const float> p, cpu::Vec2 size,
                              cpu::Vec2 l) {
  const float m = std::min(size[0], size[1]);
  // These three would otherwise find something to read at any output position; padding gives them
  // no extra room.
  if ((kind == 8 || kind == 9 || kind == 10) &&
      (l[0] < 0 || l[1] < 0 || l[0] > size[0] || l[1] > size[1]))
    return std::nullopt;
  // For 6 and 11 the first two slots hold other values, not a centre.
  const cpu::Vec2 c =
      kind == 6 || kind == 11 ? cpu::Vec2{0, 0} : cpu::Vec2{p[0] * size[0], p[1] * size[1]};
  const cpu::Vec2 d{l[0] - c[0], l[1] - c[1]};
  const float r = length(d);
  // At the centre there is no direction, and a zero vector avoids dividing by zero.
  const cpu::Vec2 dir = r > 0 ? cpu::Vec2{d[0] / r, d[1] / r} : cpu::Vec2{0, 0};
  switch (kind) {
    // Reading closer to the centre than the output pixel enlarges what is there. With p[3] = 0.5,
    // halfway out f is 1 - 0.5 * 0.75 = 0.625. At the rim f reaches 1, so the inside joins the
    // untouched outside without a break.
    case 0: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      const float t = r / r0;
      if (t >= 1) return l;
      const float f = 1 - p[3] * (1 - t * t);
      return cpu::Vec2{c[0] + d[0] * f, c[1] + d[1] * f};
    }
    // A positive p[3] makes the exponent less than 1, so pixels read from further out and the
    // content shrinks. With p[3] = 1, t = 0.25 reads at half the radius.
    case 1: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      const float t = r / r0;
      if (t >= 1 || r <= 0) return l;
      return along(c, dir, r0 * std::pow(t, 1 / (1 + p[3])));
    }
    // The turn fades with the square of the distance to the rim: 90 degrees at the centre is 22.5
    // halfway out and 0 at the edge.
    case 2: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      const float t = r / r0;
      if (t >= 1) return l;
      const float k = 1 - t;
      const cpu::Vec2 q = cpu::k::rotate2(d, -radians(p[3]) * k * k);
      return cpu::Vec2{c[0] + q[0], c[1] + q[1]};
    }
    // Just outside the rim the layer's centre is read, and the displacement dies off with
    // distance: at twice the radius the source lies at 1.5 radii.
    case 3: {
      const float r0 = p[2] * m;
      if (r <= r0) return std::nullopt;
      return along(c, dir, r - r0 * r0 / r);
    }
    // The sign of p[3] selects the curve. At t = 0.5 and full strength, asin gives 1/3 and
    // enlarges the middle, while sin gives about 0.71 and shrinks it. The early return keeps t in
    // the range asin accepts.
    case 4: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      const float t = r / r0;
      if (t >= 1 || r <= 0) return l;
      const float a = p[3];
      const float t2 = a >= 0 ? cpu::k::mixf(t, std::asin(t) / (pi / 2), a)
                              : cpu::k::mixf(t, std::sin(t * pi / 2), -a);
      return along(c, dir, std::clamp(t2, 0.0F, 1.0F) * r0);
    }
    // Two modes share this case: straight waves across the layer when p[6] is set, otherwise rings
    // around the centre that fade out at p[5].
    case 5: {
      if (p[6] >= 0.5F) {
        // Without this, a zero frequency would still move the whole layer by the sine of the
        // phase.
        if (p[3] == 0) return l;
        const float a = -radians(p[7]);
        const cpu::Vec2 w{std::cos(a), std::sin(a)};
        const float s = ((l[0] - size[0] / 2) * w[0] + (l[1] - size[1] / 2) * w[1]) / m;
        const float wave = std::sin(s * p[3] * tau - radians(p[4]));
        const float shift = wave * p[2] * m;
        // The shift is perpendicular to w, the direction in which the phase advances.
        return cpu::Vec2{l[0] + w[1] * shift, l[1] - w[0] * shift};
      }
      if (r <= 0) return l;
      const float r0 = std::max(p[5] * m, 0.0001F);
      const float fade = std::max(1 - r / r0, 0.0F);
      const float wave = std::sin(tau * p[3] * r / m - radians(p[4]));
      // Starts from l, not from the centre, since the wave is a small radial shift of the pixel's
      // own position.
      return along(l, dir, p[2] * m * wave * fade * fade);
    }
    case 6: {
      const float ph = radians(p[4]);
      return cpu::Vec2{l[0] + p[0] * m * std::sin(tau * p[1] * l[1] / size[1] + ph),
                       l[1] + p[2] * m * std::sin(tau * p[3] * l[0] / size[0] + ph)};
    }
    // Only the distance beyond the circle is scaled. With a radius of 100 and p[3] = 0.5, a pixel
    // at 300 reads at 200; with p[3] = 1 everything outside reads the rim and forms streaks.
    case 7: {
      const float r0 = p[2] * m;
      if (r <= r0 || r <= 0) return l;
      return along(c, dir, r0 + (r - r0) * (1 - p[3]));
    }
    // Pixels outside the circle read from within it. At twice the radius with p[4] = 1 the source
    // lies at half the radius, turned by p[3] degrees; each further radius adds the same turn.
    case 8: {
      const float r0 = std::max(p[2] * m, 0.0001F);
      if (r <= r0) return l;
      const float k = (r - r0) / r0;
      const float rr = r0 * std::pow(r0 / r, std::max(p[4], 0.0F));
      const cpu::Vec2 q = cpu::k::rotate2(dir, radians(p[3]) * k);
      return along(c, q, rr);
    }
    case 9: {
      const float rot = radians(p[2]);
      const cpu::Vec2 half{size[0] / 2, size[1] / 2};
      // Here the angle chooses the column and the distance chooses the row. Dividing by half the
      // size per axis turns the circle into an ellipse that fits the layer. Without rotation, the
      // middle of the right edge of a centred layer has angle 0 and distance 1, so it reads column
      // 0 at the bottom.
      if (p[3] < 0.5F) {
        const cpu::Vec2 e{d[0] / half[0], d[1] / half[1]};
        const float a = std::atan2(e[1], e[0]) - rot;
        const float u = cpu::k::fract(a / tau + 1);
        return cpu::Vec2{u * size[0], length(e) * size[1]};
      }
      // The opposite mapping: the column becomes an angle and the row a distance, so the whole top
      // row reads the centre.
      const float a = l[0] / size[0] * tau + rot;
      const float q = l[1] / size[1];
      return cpu::Vec2{c[0] + std::cos(a) * q * half[0], c[1] + std::sin(a) * q * half[1]};
    }
    case 10: {
      const float n = std::max(std::round(p[2]), 2.0F);
      const float rot = radians(p[3]);
      const float seg = tau / n;
      float a = std::atan2(d[1], d[0]) - rot;
      // Folds the angle into one wedge, and the next line mirrors its second half so that
      // neighbouring wedges meet without a seam. With six wedges of 60 degrees, 100 becomes 40 and
      // then 20.
      a -= seg * std::floor(a / seg);
      if (a > seg / 2) a = seg - a;
      const float rr = r / std::max(p[4], 0.001F);
      return cpu::Vec2{c[0] + std::cos(a + rot) * rr, c[1] + std::sin(a + rot) * rr};
    }
    case 11: {
      const cpu::Vec2 q{l[0] / m * p[1], l[1] / m * p[1]};
      const auto o = static_cast<std::int32_t>(std::round(p[2]));
      // A negative float must be raised to 0 before the cast, as converting it to unsigned is
      // undefined.
      const auto s = static_cast<std::uint32_t>(std::max(std::round(p[3]), 0.0F));
      const float nx = cpu::k::fbm(q, s, o, 0.5F);
      // The moved position and changed seed give the vertical shift its own noise; the same sample
      // for both would push every pixel along one diagonal.
      const float ny = cpu::k::fbm({q[0] + 17.3F, q[1] + 41.9F}, s + 7, o, 0.5F);
      // Noise of 0.5 leaves a pixel in place, and noise of 0 or 1 moves it by p[0] shorter sides,
      // which is the amount padding reserves.
      const float a = 2 * p[0] * m;
      return cpu::Vec2{l[0] + (nx - 0.5F) * a, l[1] + (ny - 0.5F) * a};
    }
    default:
      return l;
  }
}

cpu::Image cpu(const cpu::Image& image, const Params& params, const gpu::EffectCtx& ctx,
               std::span<const std::optional<cpu::Image>> /*images*/) {
  const std::uint32_t k = kind(*params.info);
  const cpu::Vec2 size = ctx.layer_size();
  return cpu::k::per_pixel(image, [&](std::uint32_t x, std::uint32_t y) -> cpu::Texel {
    const auto from = warp(k, params.values, size, cpu::k::layer_pos(ctx, x, y));
    if (!from) return {0, 0, 0, 0};
    return cpu::k::sample_layer(ctx, image, *from);
  });
}

// Returns a distance in layer units. Parameters are looked up by name here, while warp reads them
// by position.
float padding(const Params& params, LayerSize size) {
  const std::string_view id = params.id();
  const float m = std::min(size[0], size[1]);
  const Vec2 c = center_px(params, size);
  // These leave every pixel beyond their radius as it was, so only the part of the circle that
  // hangs over the layer's edge matters.
  if (id == "bulge" || id == "pinch" || id == "twirl" || id == "spherize")
    return circle_overhang(size, c, params.get("radius") * m);
  if (id == "circle_splash") {
    const Vec2 far = reach(size, c);
    const float e = std::max(std::hypot(far[0], far[1]) - params.get("radius") * m, 0.0F);
    // Zero while the centre is within the layer; a centre at x = -20 needs at least 20 to be
    // reached.
    const float outside = std::max({0.0F, -c[0], c[0] - size[0], -c[1], c[1] - size[1]});
    return std::max(e * outward_factor(params.get("amount")), outside);
  }
  // The sine and the fade stay within 1, so the amplitude bounds the shift.
  if (id == "ripple") return std::abs(params.get("amplitude")) * m;
  if (id == "displace") return std::abs(params.get("amount")) * m;
  // The content at the centre is pushed out furthest, by exactly one radius.
  if (id == "hole") return params.get("radius") * m;
  if (id == "wave")
    return std::max(std::abs(params.get("amplitudeX")), std::abs(params.get("amplitudeY"))) * m;
  // Reached by the effects that warp confines to the layer's own rectangle.
  return 0;
}

}  // namespace deck_effects::fx::distort
