/*
 * Computes a procedural noise colour for one layer point, optionally steered by the source pixel
 * there. pattern() maps the point into noise space, shifts it by the input colour and by a warp,
 * and calls shaped(), which samples field() and applies the tone controls. field() picks one of
 * the generators, which work in about -1 to 1, and shaped() brings that to 0 to 1. The colour mode
 * finally turns the value into a colour. Parameters travel as one flat span indexed by the enum
 * below, and nothing is kept between calls.
 */
#include "deck_effects/fx/noise.hpp"

#include <algorithm>
#include <cmath>

namespace deck_effects::fx::noise {
namespace {

using cpu::Vec2;
using Rgb = std::array<float, 3>;
constexpr float tau = 6.28318530718F;

// Parameter indices of the `noise` row.
enum : std::size_t {
  // First of three consecutive sRGB slots; light starts three more in the same way. Only colour
  // mode 6 reads them.
  dark = 0,
  light = 3,
  contrast = 8,
  seed_slot = 9,
  // Counts from 1; pattern() subtracts 1 before calling field().
  kind_slot = 14,
  input_mode = 15,
  color_mode = 16,
  noise_scale = 17,
  strength = 18,
  brightness = 19,
  octaves_slot = 20,
  lacunarity = 21,
  persistence = 22,
  // Read twice: as the general warp in pattern() and as the distortion strength of kind 10 in
  // field().
  warp_slot = 23,
  influence = 24,
  invert = 25,
};

// The cast cuts towards zero, so callers must pass floored values: -0.5 would land in cell 0
// instead of -1.
std::array<std::int32_t, 2> cell_of(float x, float y) {
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// The hash picks an angle, and the result is the dot product of that unit vector with the offset
// q. It is therefore 0 at the lattice point itself.
float gradient(std::array<std::int32_t, 2> cell, Vec2 q, std::uint32_t seed) {
  const float a = cpu::k::hash2(cell, seed) * tau;
  return q[0] * std::cos(a) + q[1] * std::sin(a);
}

// The falloff reaches 0 at distance 0.707 (squared 0.5), so a corner's influence ends smoothly
// instead of leaving a seam.
float corner(std::array<std::int32_t, 2> c, Vec2 d, std::uint32_t seed) {
  const float t = std::max(0.5F - (d[0] * d[0] + d[1] * d[1]), 0.0F);
  return t * t * t * t * gradient(c, d, seed);
}

// Each cell holds one point placed by hash keys 1 and 2, and the 3 x 3 cells around p are searched
// for the nearest. With `cells` the result is a flat random value per nearest point; otherwise it
// falls with distance, from 1 at the point through 0 at 0.5 to -1 at 1 and beyond.
float worley(Vec2 p, std::uint32_t seed, bool cells) {
  const float bx = std::floor(p[0]);
  const float by = std::floor(p[1]);
  float nearest = 10;
  float value = 0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      const auto c = cell_of(bx + static_cast<float>(x), by + static_cast<float>(y));
      const float dx = static_cast<float>(c[0]) + cpu::k::hash2k(c, seed, 1) - p[0];
      const float dy = static_cast<float>(c[1]) + cpu::k::hash2k(c, seed, 2) - p[1];
      // Squared distances suffice for comparing, so the root is taken once at the end.
      const float d2 = dx * dx + dy * dy;
      if (d2 < nearest) {
        nearest = d2;
        value = cpu::k::hash2k(c, seed, 3) * 2 - 1;
      }
    }
  return cells ? value : std::clamp(1 - 2 * std::sqrt(nearest), -1.0F, 1.0F);
}

// Sums octaves of perlin, each with its own seed: f 7 plain, 8 folded, 9 ridged. The plain and
// folded sums divide by the total amplitude, so they need at least one octave and a non-zero gain.
float fractal(Vec2 p, std::uint32_t seed, std::int32_t f, std::int32_t octaves, float lac,
              float gain) {
  const bool ridged = f == 9;
  float frequency = 1;
  float amplitude = ridged ? 1 : gain;
  float sum = 0;
  float total = ridged ? 1 : 0;
  float weight = 1;
  for (std::int32_t i = 0; i < octaves; ++i) {
    const float signal =
        perlin({p[0] * frequency, p[1] * frequency}, seed + static_cast<std::uint32_t>(i));
    float value = signal;
    // Folding turns the zero crossings into valleys at -1.
    if (f == 8) value = std::abs(signal) * 2 - 1;
    if (ridged) {
      // Ridges peak where the signal crosses 0. Each octave is weighted by half the previous
      // value, so fine detail gathers on the ridges: signal 0.2 gives 0.64 in the first octave and
      // a weight of 0.32 for the next.
      const float ridge = 1 - std::abs(signal);
      value = ridge * ridge * weight;
      weight = value * 0.5F;
    }
    sum += amplitude * value;
    // For the plain form this is the largest possible sum: gain 0.5 and three octaves give 0.875.
    // The ridged total is no such bound, hence the clamp after the loop.
    total += ridged ? amplitude * amplitude * gain : amplitude;
    frequency *= lac;
    amplitude *= gain;
  }
  if (ridged) return std::clamp(sum * 2 / total - 1, -1.0F, 1.0F);
  return sum / total;
}

float open(Vec2 p, std::uint32_t seed) { return simplex(cpu::k::rotate2(p, tau / 8), seed + 19); }

// Needs at least one stop and ascending positions. Values outside the range take the end colours.
// For cool_warm, t 0.575 lies halfway between 0.45 and 0.7, so red is 0.515.
Rgb ramp(std::span<const std::pair<float, Rgb>> stops, float t) {
  if (t <= stops.front().first) return stops.front().second;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].first) {
      const auto& [p0, c0] = stops[i - 1];
      const auto& [p1, c1] = stops[i];
      const float u = (t - p0) / (p1 - p0);
      return {cpu::k::mixf(c0[0], c1[0], u), cpu::k::mixf(c0[1], c1[1], u),
              cpu::k::mixf(c0[2], c1[2], u)};
    }
  return stops.back().second;
}

// The ramps' colours are returned as they stand, without the sRGB decoding that mode 6 applies to
// its two parameters.
constexpr std::pair<float, Rgb> cool_warm[] = {{0, {0.05F, 0.08F, 0.23F}},
                                               {0.45F, {0.08F, 0.48F, 0.76F}},
                                               {0.7F, {0.95F, 0.77F, 0.42F}},
                                               {1, {1, 0.96F, 0.82F}}};
constexpr std::pair<float, Rgb> fire[] = {{0, {0.02F, 0, 0}},
                                          {0.35F, {0.55F, 0.02F, 0}},
                                          {0.7F, {1, 0.38F, 0.03F}},
                                          {1, {1, 0.94F, 0.55F}}};
constexpr std::pair<float, Rgb> terrain[] = {{0, {0.03F, 0.11F, 0.2F}},
                                             {0.32F, {0, 0.32F, 0.35F}},
                                             {0.52F, {0.28F, 0.48F, 0.22F}},
                                             {0.74F, {0.55F, 0.43F, 0.26F}},
                                             {1, {0.96F, 0.94F, 0.86F}}};

}  // namespace

Vec2 add(Vec2 a, Vec2 b) { return {a[0] + b[0], a[1] + b[1]}; }

float perlin(Vec2 p, std::uint32_t seed) {
  const float fx = std::floor(p[0]);
  const float fy = std::floor(p[1]);
  const auto c = cell_of(fx, fy);
  const float qx = p[0] - fx;
  const float qy = p[1] - fy;
  // The quintic fade has zero first and second derivatives at 0 and 1, so neighbouring cells join
  // without visible creases.
  const float wx = qx * qx * qx * (qx * (6 * qx - 15) + 10);
  const float wy = qy * qy * qy * (qy * (6 * qy - 15) + 10);
  const float a =
      cpu::k::mixf(gradient(c, {qx, qy}, seed), gradient({c[0] + 1, c[1]}, {qx - 1, qy}, seed), wx);
  const float b = cpu::k::mixf(gradient({c[0], c[1] + 1}, {qx, qy - 1}, seed),
                               gradient({c[0] + 1, c[1] + 1}, {qx - 1, qy - 1}, seed), wx);
  // Unit gradients in two dimensions reach only about 0.707, so the square root of 2 stretches the
  // result to -1 to 1.
  return std::clamp(cpu::k::mixf(a, b, wy) * 1.41421356F, -1.0F, 1.0F);
}

float simplex(Vec2 p, std::uint32_t seed) {
  // Skewing the plane turns the triangular grid into squares, so floor can find the cell; unskew
  // below carries its origin back.
  const float skew = (p[0] + p[1]) * 0.3660254F;
  const float cx = std::floor(p[0] + skew);
  const float cy = std::floor(p[1] + skew);
  const float unskew = (cx + cy) * 0.21132487F;
  const Vec2 q{p[0] - cx + unskew, p[1] - cy + unskew};
  const auto c = cell_of(cx, cy);
  // The diagonal splits the cell into two triangles, and the larger offset tells which middle
  // corner belongs to this one.
  const std::array<std::int32_t, 2> step =
      q[0] > q[1] ? std::array<std::int32_t, 2>{1, 0} : std::array<std::int32_t, 2>{0, 1};
  // Each corner's offset is the first one less its step, plus 0.21132487 per unit step. For the
  // far corner that makes -1 + 2 * 0.21132487 = -0.57735026.
  const float sum = corner(c, q, seed) +
                    corner({c[0] + step[0], c[1] + step[1]},
                           {q[0] - static_cast<float>(step[0]) + 0.21132487F,
                            q[1] - static_cast<float>(step[1]) + 0.21132487F},
                           seed) +
                    corner({c[0] + 1, c[1] + 1}, {q[0] - 0.57735026F, q[1] - 0.57735026F}, seed);
  return std::clamp(70 * sum, -1.0F, 1.0F);
}

// Values of f without a case, including 0, fall back to perlin.
float field(Vec2 p, std::uint32_t seed, std::int32_t f, std::span<const float> params) {
  const auto octaves = static_cast<std::int32_t>(std::round(params[octaves_slot]));
  const float lac = params[lacunarity];
  const float gain = params[persistence];
  switch (f) {
    case 1:
      return open(p, seed);
    case 2:
      return simplex(p, seed);
    case 3:
      return (simplex(p, seed + 7) + simplex(cpu::k::rotate2(p, tau / 12), seed + 23)) * 0.5F;
    case 4:
      return cpu::k::value_noise(p, seed) * 2 - 1;
    case 5:
    case 6:
      return worley(p, seed, f == 6);
    case 7:
    case 8:
    case 9:
      return fractal(p, seed, f, octaves, lac, gain);
    case 10: {
      // Two fractal fields with different seeds and shifts supply the x and y offsets, so the
      // distortion doesn't run along one diagonal. Their octaves stop at 8.
      const Vec2 q{p[0] * lac, p[1] * lac};
      const std::int32_t few = std::min(octaves, 8);
      const float x =
          fractal(add(q, {12414.0F / 65536, 65124.0F / 65536}), seed + 41, 7, few, lac, gain);
      const float y =
          fractal(add(q, {26519.0F / 65536, 18128.0F / 65536}), seed + 42, 7, few, lac, gain);
      // The lower limit keeps this kind distorted even when the warp parameter is 0.
      const float w = std::max(params[warp_slot], 0.15F);
      return fractal(add(p, {x * w, y * w}), seed, 7, octaves, lac, gain);
    }
    case 11:
      return cpu::k::fract((std::floor(p[0]) + std::floor(p[1])) * 0.5F) > 0 ? 1.0F : -1.0F;
    case 12: {
      // Distance to the nearest whole radius, as a triangle wave: 1 on the ring, 0 a quarter away,
      // -1 halfway between rings.
      const float r = cpu::k::fract(std::sqrt(p[0] * p[0] + p[1] * p[1]));
      return 1 - std::min(r, 1 - r) * 4;
    }
    default:
      return perlin(p, seed);
  }
}

float shaped(Vec2 p, std::uint32_t seed, std::int32_t f, std::span<const float> params) {
  const float raw = std::clamp(field(p, seed, f, params) * 0.5F + 0.5F, 0.0F, 1.0F);
  const float t = params[invert] >= 0.5F ? 1 - raw : raw;
  const float v = std::clamp((t - 0.5F) * params[contrast] + 0.5F + params[brightness], 0.0F, 1.0F);
  return std::clamp(0.5F + (v - 0.5F) * params[strength], 0.0F, 1.0F);
}

Pattern pattern(std::span<const float> params, Vec2 l, Vec2 size, const cpu::Texel& s) {
  const Rgb u = cpu::k::unpremul(s);
  const Rgb c{std::clamp(u[0], 0.0F, 1.0F), std::clamp(u[1], 0.0F, 1.0F),
              std::clamp(u[2], 0.0F, 1.0F)};
  const float y = cpu::k::luma(c);
  // Dividing both axes by the longer side keeps the pattern from stretching; the 1 avoids dividing
  // by zero on an empty layer. For size 200 x 100 and scale 8, the point (200, 50) becomes (4, 0).
  const float span = std::max({size[0], size[1], 1.0F});
  Vec2 p{(l[0] - size[0] / 2) / span * params[noise_scale],
         (l[1] - size[1] / 2) / span * params[noise_scale]};
  const float mode = std::round(params[input_mode]);
  const float i = params[influence];
  // Mid values of 0.5 don't move the point. Mode 1 shifts along one fixed direction by luma, mode
  // 2 shifts x by red and y by green.
  if (mode == 1) p = add(p, {(y - 0.5F) * 2 * i, -0.73F * (y - 0.5F) * 2 * i});
  if (mode == 2) p = add(p, {(c[0] - 0.5F) * 2 * i, (c[1] - 0.5F) * 2 * i});
  // Negative seeds become 0 first, since converting a negative float to an unsigned integer is
  // undefined.
  const auto seed = static_cast<std::uint32_t>(std::max(std::round(params[seed_slot]), 0.0F));
  if (params[warp_slot] > 0) {
    // q is taken before p changes, so both offsets start from the same point; separate seeds and a
    // shift keep them unrelated.
    const Vec2 q{p[0] * 0.65F, p[1] * 0.65F};
    p = add(p, {open(q, seed + 10007) * params[warp_slot],
                open(add(q, {31.43F, -17.91F}), seed + 20011) * params[warp_slot]});
  }
  const auto f = static_cast<std::int32_t>(std::round(params[kind_slot])) - 1;
  float t = shaped(p, seed, f, params);
  if (mode == 3) t *= cpu::k::mixf(1, y, i);
  switch (static_cast<int>(std::round(params[color_mode]))) {
    case 1: {
      // Dividing by the largest channel keeps the source's hue and leaves brightness to t; the
      // 0.001 covers black.
      const float top = std::max({c[0], c[1], c[2], 0.001F});
      return {{c[0] / top * t, c[1] / top * t, c[2] / top * t}, t};
    }
    case 2:
      // Each channel samples the same field at a different place. These are fresh samples, so the
      // luma scaling of input mode 3 reaches only the returned t.
      return {{shaped(add(p, {17.17F, -3.91F}), seed, f, params),
               shaped(add(p, {-9.53F, 21.11F}), seed, f, params),
               shaped(add(p, {31.79F, 8.37F}), seed, f, params)},
              t};
    case 3:
      return {ramp(cool_warm, t), t};
    case 4:
      return {ramp(fire, t), t};
    case 5:
      return {ramp(terrain, t), t};
    case 6: {
      const Rgb a = cpu::k::srgb_to_linear({params[dark], params[dark + 1], params[dark + 2]});
      const Rgb b = cpu::k::srgb_to_linear({params[light], params[light + 1], params[light + 2]});
      return {
          {cpu::k::mixf(a[0], b[0], t), cpu::k::mixf(a[1], b[1], t), cpu::k::mixf(a[2], b[2], t)},
          t};
    }
    default:
      return {{t, t, t}, t};
  }
}

}  // namespace deck_effects::fx::noise
